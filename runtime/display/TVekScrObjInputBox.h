// The input box (BI): a field on the form that reads one text into a script
// variable from the keyboard, the bar-code scanner or the RFID reader,
// through an edit box (CVekEditBox).
//
// The text is accepted when it is valid (its length between the minimum and
// a non-zero maximum, and matching the pattern when there is one; scans of
// some composite and two-dimensional types need no check): the value built
// from it (upper case, the part from the start position, filled to the
// maximum length) goes into the target variable, 92 receives its length
// ("000012"), 97 "?"; 89, 90 and 98 say where it came from ("KB", "RFID",
// the symbology name and its AIM code). Then the script goes on. An invalid
// text beeps (440 Hz) and the input stays open.
//
// A scan ends the input when the end mode says so (bit 1), else it only
// fills the box. With scan hand-over the scan that ends a keyboard field is
// kept for the next field that reads the scanner.
//
// After its input the box stays as a plain field: leaving it or setting its
// text stores the text straight into the variable.
//
// User-interface thread, owned by its screen.
#pragma once

#include "display/TVekScrBlockObject.h"

#include "screen/CVekEditBox.h"

#include <cstdint>
#include <optional>
#include <string>

class TVekVariableTable;

// What the instruction read from its arguments.
struct TVekInputBoxSettings {
    std::string Target;         // the target variable's name as the statement gave it
    int32_t Sources = 3;        // bit 0 keyboard, bit 1 scanner
    int32_t EditMode = 0;       // CVekEditBox::InputMode
    bool Password = false;
    bool UpperCase = false;
    uint32_t MinLength = 0;
    uint32_t MaxLength = 0;     // 0: none
    std::string Pattern;        // empty: no check
    int32_t EndMode = 2;        // bit 0 full box ends, bit 1 a scan ends
    bool HandOver = false;
    int32_t KeyboardMode = -1;  // -1 unchanged, 0 numeric, 1 alphanumeric
    bool KeepCaret = false;
    bool ScannerInverse = false;   // the focus starts the scanner's read beam
    CVekSoftInputRequest SoftInput; // kept by the edit box
    bool MultiLine = false;
    uint32_t StartPosition = 1; // 1-based
    uint32_t Count = 0;         // 0: to the end
    int32_t FillCharacter = -1; // -1: none
    int32_t Alignment = 0;      // 0 none, 1 fill on the left, 2 on the right
    std::optional<std::wstring> InitialText;
};

class TVekScrObjInputBox : public TVekScrBlockObject {
public:
    static constexpr int32_t kKind = 1;
    enum SourceKind : int32_t { kScanner = 0, kKeyboard = 1, kVoice = 2, kRfid = 3 };
    static constexpr int32_t kNoScanType = 255;

    // Blocks the script; the edit box is made by Create.
    TVekScrObjInputBox(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables,
        TVekInputBoxSettings settings);
    ~TVekScrObjInputBox() override;

    // Makes the edit box over rect (hidden until the deferred show) and starts
    // the input: sources, text, variables, focus, the input hot keys; a scan
    // handed over by the previous field is taken at once. False when the
    // window cannot be made.
    bool Create(const Gfx::Rect& rect, const CVekInputStyleRef& style, bool enabled, bool shown,
        bool automaticWidth);

    [[nodiscard]] CVekEditBox& GetEditBox() { return m_edit; }
    [[nodiscard]] int32_t GetSourceKind() const { return m_source; }

    // Whether text is a valid input for settings after a scan of scanType.
    [[nodiscard]] static bool IsValidText(const TVekInputBoxSettings& settings, std::string_view text,
        int32_t scanType);
    // The value stored from text (bytes): upper case, the part from the start
    // position, filled, line ends removed.
    [[nodiscard]] static std::string BuildValue(const TVekInputBoxSettings& settings, std::string text);

    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t OnKey(uint32_t code) override;
    // Characters arrive marked as injected; control letters as the control
    // characters 1 to 26; a clear empties the box.
    int32_t InjectInput(const TInjectedInput& input) override;
    int32_t SetValue(std::wstring_view text) override;
    // Words the voice engine recognised: the box's text, accepted as if the
    // user had typed them and pressed Enter.
    int32_t OnVoice(std::wstring_view words) override;
    void Show(bool shown) override;
    void BeginInput() override;

    // The scan hand-over flag shared by every input box (for tests).
    static void ResetScanHandOver();

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;
    [[nodiscard]] Platform::WindowHandle GetInputWindow() const override;

private:
    int32_t OnScan();
    int32_t OnCharacter(wchar_t character, bool injected);
    int32_t OnRfid();
    // Accepts the text when it is valid (1), else beeps (0).
    int32_t Accept();
    // The value into the target variable (store) or variable 91.
    void StoreResult(bool store);
    void SetSourceVariables();
    void SetScanVariables(int32_t type);
    void WriteVariable(std::string_view name, std::string_view bytes);
    void WriteNumbered(uint32_t number, std::string_view bytes);
    [[nodiscard]] unsigned CodePage() const;
    void SelectAll();

    TVekVariableTable* m_variables;
    TVekInputBoxSettings m_settings;
    CVekEditBox m_edit{this};
    int32_t m_source = kKeyboard;
    std::wstring m_initialText;
    std::optional<std::wstring> m_scanBuffer; // the raw data of the last scan or tag
    int32_t m_lastScanType = kNoScanType;
};
