// CVekInputShape: the frame window round an input control. It paints the
// control's frame kind in the frame colour over the style's background and
// passes on to the framed control what reaches it: characters, keys and the
// focus.
//
// Created hidden; the owning control shows it (enabling an edit box, or its
// screen object's show). Owned by the control whose style it paints, and
// destroyed with it. User-interface thread.
#pragma once

#include "screen/CVekControlStyle.h"

#include "platform/ui/Window.h"

#include <cstdint>

class CVekInputShape : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekInputShape";

    explicit CVekInputShape(const CVekControlStyle& style);
    ~CVekInputShape() override;

    // Over bounds of parent, hidden, disabled unless enabled, at the top of
    // its siblings.
    bool Create(Ui::WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, bool enabled);
    // The control the frame passes characters, keys and the focus on to.
    void SetFramed(Ui::WindowHandle framed) { m_framed = framed; }
    [[nodiscard]] Ui::WindowHandle GetFramed() const { return m_framed; }
    // The frame kind drawn (the style's at first); repaints.
    void SetFrameKind(int32_t kind);
    [[nodiscard]] int32_t GetFrameKind() const { return m_frameKind; }

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    const CVekControlStyle* m_style;
    Ui::WindowHandle m_framed = Ui::WindowHandle::None;
    int32_t m_frameKind;
};

// Hot keys that reach a control go on to the main window (the top-level
// window above it), whatever control has the focus.
void ForwardHotKeyToMainWindow(Ui::WindowHandle control, int id, uint32_t modifiers, uint32_t virtualKey);
