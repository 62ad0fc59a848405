// CVekSpinInput: a number between a minimum and a maximum, stepped with the
// up and down buttons of a 12-pixel column at its right (or the Up, Down,
// Home and End keys) and, when keyboard entry is allowed, typed into its
// inner edit (CVekSpinInputEdit). The value is shown with a fixed number of
// decimals; setting it clamps it to the limits and tells the owner (0x603).
// Enter with a value inside the limits tells the owner 0x604.
//
// Stepping past a limit wraps to the other one when wrap is set, else stays
// at the limit. The frame shows only while the inner edit has the focus;
// losing the focus sets the value again from the text (clamped).
//
// Owned by its screen object; user-interface thread.
#pragma once

#include "screen/CVekControlStyle.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"
#include "platform/ui/controls/Edit.h"

#include <cstdint>
#include <string>

class CVekSpinInput;

class CVekSpinInputEdit : public Ui::Edit {
public:
    explicit CVekSpinInputEdit(CVekSpinInput& owner) : m_owner(&owner) {}
    ~CVekSpinInputEdit() override;
    bool Create(Ui::WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, bool enabled);

protected:
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnKillFocus(Ui::WindowHandle next) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    friend class CVekSpinInput;
    CVekSpinInput* m_owner;
};

class CVekSpinInput : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekSpinInput";
    static constexpr uint32_t kNotifyValueSet = 0x603;
    static constexpr uint32_t kNotifyEnter = 0x604;
    static constexpr uint32_t UM_ENABLE_CONTROL = 0x605;
    static constexpr int32_t kButtonWidth = 12;
    static constexpr uintptr_t kRepeatTimer = 100;
    static constexpr uint32_t kFirstRepeatMs = 125;
    static constexpr uint32_t kRepeatMs = 50;

    explicit CVekSpinInput(IVekControlOwner* owner);
    ~CVekSpinInput() override;

    bool Create(bool enabled, const Gfx::Rect& rect, const CVekInputStyleRef& style, double minimum, double maximum,
        double step, int32_t decimals, bool keyboardAllowed, bool wrap, Ui::WindowHandle parent, uint32_t id);

    // Clamps, shows with the decimals and tells the owner 0x603.
    void SetValue(double value);
    // The text as a number ("," read as ".").
    [[nodiscard]] double GetValue() const;
    [[nodiscard]] std::wstring GetText() const;
    [[nodiscard]] int32_t GetDecimals() const { return m_decimals; }
    [[nodiscard]] bool IsWithinLimits(double value) const { return value >= m_minimum && value <= m_maximum; }
    [[nodiscard]] CVekSpinInputEdit& GetEdit() { return m_edit; }
    [[nodiscard]] int32_t GetCurrentFrameKind() const { return m_currentFrame; }
    void SetEnabled(bool enabled);

    // The value one step up or down from value, before SetValue clamps it:
    // past a limit, the other limit when wrap is set.
    [[nodiscard]] static double Step(double value, double step, double minimum, double maximum, bool wrap, bool up);
    // The text the value shows: "%.*f".
    [[nodiscard]] static std::wstring FormatValue(double value, int32_t decimals);
    // Whether a typed character is refused by the rules of a number between
    // the limits (the separators, the sign); Enter and the stepping keys
    // are not characters here.
    [[nodiscard]] static bool RefusesCharacter(wchar_t character, std::wstring_view text, size_t selectionStart,
        size_t selectionEnd, double minimum);

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnStylusUp(Gfx::Point point) override;
    void OnTimer(uintptr_t id) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    friend class CVekSpinInputEdit;
    void StepOnce(bool up);
    void OnEditChar(wchar_t character, intptr_t keyParam);
    // True when the key was one of the spin input's own.
    bool OnEditKey(uint32_t virtualKey);
    void OnEditFocus(bool focused);
    void Notify(uint32_t code);

    IVekControlOwner* m_owner;
    CVekControlStyle m_style;
    CVekSpinInputEdit m_edit{*this};
    int32_t m_currentFrame = CVekControlStyle::kNoFrame;
    Gfx::Rect m_upButton;
    Gfx::Rect m_downButton;
    bool m_upPressed = false;
    bool m_downPressed = false;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_step = 1;
    int32_t m_decimals = 0;
    bool m_keyboardAllowed = false;
    bool m_wrap = false;
};
