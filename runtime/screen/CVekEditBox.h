// CVekEditBox: the edit box of an input field, inside its frame window
// (CVekInputShape). It filters the characters typed into it by its input
// mode and tells its screen object every character (0x600, filtered or
// not), the focus leaving it (0x601) and its timer 100 (0x607); the screen
// object decides when the input ends.
//
// Input modes: 0 any character but Enter; 1 digits and Backspace; 2 a signed
// decimal number (AcceptsCharacter). Characters the runtime types into the
// box itself carry the injected bit (0x80 of the repeat count) and pass
// even when the keyboard is not a source of the field.
//
// A box that reads the scanner switches the scanner's trigger with its
// focus: taking the focus stops a read beam, or starts one when the box is
// "scanner inverse"; the key 0xB000 starts one; the release of the
// scanner's trigger key is passed to the scanner. Pending reads end with the
// box.
//
// Enabled, the platform edit draws it; disabled, it draws its text itself in
// the style's colours and takes no character. Message 0x605 switches it
// (word parameter non-zero: enable); disabling drops the frame.
//
// Owned by its screen object, which it reports to; created, used and
// destroyed on the user-interface thread.
#pragma once

#include "screen/CVekControlStyle.h"
#include "screen/CVekInputDevices.h"
#include "screen/CVekInputShape.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/controls/Edit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVekEditBox : public Ui::Edit {
public:
    enum InputMode : int32_t { kAnyCharacter = 0, kDigits = 1, kSignedNumber = 2 };

    // Notifications to the owner; the character's data word is the
    // character, with kNotifyInjected when the runtime typed it.
    static constexpr uint32_t kNotifyCharacter = 0x600;
    static constexpr uint32_t kNotifyFocusLeft = 0x601;
    static constexpr uint32_t kNotifyTimer = 0x607;
    static constexpr uintptr_t kNotifyInjected = 0x10000;
    // The bit of a character message's repeat count that marks the runtime's own.
    static constexpr intptr_t kInjectedBit = 0x80;
    // Enables (word parameter non-zero) or disables the control.
    static constexpr uint32_t UM_ENABLE_CONTROL = 0x605;
    static constexpr uintptr_t kTimerId = 100;
    // The key that starts the scanner's read beam in a box that reads it.
    static constexpr uint32_t kScanKey = 0xB000;

    explicit CVekEditBox(IVekControlOwner* owner);
    ~CVekEditBox() override;

    // The frame window over rect (parent coordinates), the edit inside it.
    // A single-line box sits on the bottom of a taller rect. False when a
    // window cannot be made.
    bool Create(bool enabled, const Gfx::Rect& rect, const CVekInputStyleRef& style, bool multiLine, bool password,
        bool upperCase, Ui::WindowHandle parent, uint32_t id);

    // Whether a character is put into the text in a mode, given the text and
    // the caret's character position (none: unknown).
    [[nodiscard]] static bool AcceptsCharacter(int32_t mode, std::wstring_view text, std::optional<size_t> caret,
        wchar_t character);

    void SetInputMode(int32_t mode) { m_mode = mode; }
    [[nodiscard]] int32_t GetInputMode() const { return m_mode; }
    // Whether typed (not injected) characters go into the text.
    void SetKeyboardAllowed(bool allowed) { m_keyboardAllowed = allowed; }
    [[nodiscard]] bool IsKeyboardAllowed() const { return m_keyboardAllowed; }

    // Shows the text, the modified flag cleared.
    void SetTextUnmodified(const std::wstring& text);
    // Enables or disables (as message 0x605 does).
    void SetEnabled(bool enabled);
    // Shows or hides the frame window (and so the box).
    void Show(bool shown);
    [[nodiscard]] CVekInputShape& GetFrame() { return m_frame; }
    [[nodiscard]] const CVekControlStyle& GetStyle() const { return m_style; }
    // The terminal's devices the box switches and ends reads of (none: it
    // touches no device); they outlive the box.
    void SetDevices(IVekInputDevices* devices) { m_devices = devices; }
    // The box reads the scanner: its focus switches the trigger (inverse:
    // the focus starts a read beam); the release of triggerKey (0: none)
    // goes to the scanner.
    void SetScannerSwitch(bool inverse, uint32_t triggerKey);
    [[nodiscard]] bool IsScannerSwitched() const { return m_scanner; }
    // The soft input panel the field asks for (kept for its owner).
    void SetSoftInputRequest(CVekSoftInputRequest request) { m_softInput = request; }
    [[nodiscard]] CVekSoftInputRequest GetSoftInputRequest() const { return m_softInput; }
    // Whether the box was made automatically wide (kept for its owner).
    void SetAutomaticWidth(bool automatic) { m_automaticWidth = automatic; }
    [[nodiscard]] bool IsAutomaticWidth() const { return m_automaticWidth; }

protected:
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnKeyUp(uint32_t virtualKey, intptr_t keyParam) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnKillFocus(Ui::WindowHandle next) override;
    void OnTimer(uintptr_t id) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;
    [[nodiscard]] Ui::ControlColors QueryColors(uint32_t message, Ui::ControlColors defaults) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    IVekControlOwner* m_owner;
    CVekControlStyle m_style;
    CVekInputShape m_frame{m_style};
    int32_t m_mode = kAnyCharacter;
    bool m_keyboardAllowed = true;
    bool m_password = false;
    bool m_automaticWidth = false;
    IVekInputDevices* m_devices = nullptr;
    bool m_scanner = false;        // the focus switches the scanner's trigger
    bool m_scannerInverse = false; // ... starting a read beam
    uint32_t m_triggerKey = 0;
    CVekSoftInputRequest m_softInput;
};
