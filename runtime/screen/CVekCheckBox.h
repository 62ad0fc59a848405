// CVekCheckBox: a check box, or one radio button of a radio group: a mark
// box at the left or right edge, vertically centred, and a one-line caption
// beside it.
//
// Mark kinds (from the style's mark code):
//
//   kind  box        mark when checked          check box code   radio code
//   0     rectangle  a cross                    1                -
//   1     ellipse    filled ellipse             3                1
//   2     rectangle  a tick                     any other        -
//   3     rectangle  filled inner rectangle     -                any other
//   4     diamond    filled diamond             -                3
//
// A stylus release reports 0x603 with the window's handle to the owner,
// which decides the new state (SetChecked); keys and characters go to the
// parent window.
//
// Owned by its screen object; created, painting and destroyed on the
// user-interface thread.
#pragma once

#include "screen/CVekControlStyle.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <string>

// A check-box or radio-button style as the control takes it.
struct CVekMarkStyleRef {
    const CVekStyles::CTextStyle* Text = nullptr; // none: the built-in text style
    bool BoxLeft = true;
    int32_t MarkCode = 1;
    int32_t MarkSize = 16; // pixels; 0 counts as 10
    uint32_t CheckColor = 0;
};

class CVekCheckBox : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekCheckBox";
    static constexpr uint32_t kNotifyTapped = 0x603;
    enum MarkKind : int32_t { kCross = 0, kDot = 1, kTick = 2, kSquare = 3, kDiamond = 4 };

    explicit CVekCheckBox(IVekControlOwner* owner = nullptr);
    ~CVekCheckBox() override;
    void SetOwner(IVekControlOwner* owner) { m_owner = owner; }

    // A check box, created hidden.
    bool Create(std::wstring caption, bool enabled, const Gfx::Rect& rect, const CVekMarkStyleRef& style,
        Ui::WindowHandle parent, uint32_t id);
    // A radio button, visible as the flag says.
    bool CreateRadioButton(std::wstring caption, bool visible, bool enabled, const Gfx::Rect& rect,
        const CVekMarkStyleRef& style, Ui::WindowHandle parent, uint32_t id);

    [[nodiscard]] bool IsChecked() const { return m_checked; }
    // Repaints only a change.
    void SetChecked(bool checked);
    [[nodiscard]] const std::wstring& GetCaption() const { return m_caption; }
    [[nodiscard]] int32_t GetMarkKind() const { return m_markKind; }
    [[nodiscard]] const CVekControlStyle& GetStyle() const { return m_style; }

    // The mark kind a style's code gives.
    [[nodiscard]] static int32_t CheckBoxMark(int32_t code);
    [[nodiscard]] static int32_t RadioButtonMark(int32_t code);

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnStylusUp(Gfx::Point point) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    bool CreateWindow(std::wstring caption, bool visible, bool enabled, const Gfx::Rect& rect,
        const CVekMarkStyleRef& style, Ui::WindowHandle parent, uint32_t id);
    void DrawMark(Gfx::Painter& painter, const Gfx::Rect& box) const;

    IVekControlOwner* m_owner;
    CVekControlStyle m_style;
    std::wstring m_caption;
    uint32_t m_checkColor = 0;
    Gfx::Size m_markSize{10, 10};
    int32_t m_markKind = kCross;
    bool m_boxLeft = true;
    bool m_checked = false;
};
