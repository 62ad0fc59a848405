// Control: what every standard control shares on top of Ui::Window.
//
// A control is a child window (or, rarely, a top-level one) of a fixed class
// name that draws itself wholly in OnPaint, takes its font from the window
// font (the system's default font when none is set), asks its owner (the
// parent) for its colours before painting and reports to the owner with
// WM_COMMAND (ControlMessages.h). Text, font and enabled-state changes
// repaint it.
//
// Owned by its creator, on the thread that created it (its owner thread);
// destroying the object destroys the window. Subclasses that override
// OnSetText, OnSetFont or OnEnable call the base.
#pragma once

#include "platform/ui/Window.h"
#include "platform/ui/controls/ControlColors.h"
#include "platform/ui/controls/ControlMessages.h"

#include <memory>
#include <string>

namespace Ui {

class Control : public Window {
public:
    ~Control() override;

    // Owner thread only, like every operation below that is not a message.
    [[nodiscard]] uint32_t GetControlId() const;
    // The window told of what happens: the parent, unless another was set.
    [[nodiscard]] WindowHandle GetOwner() const;
    void SetOwner(WindowHandle owner) { m_owner = owner; }
    [[nodiscard]] std::wstring GetText() const;
    [[nodiscard]] bool IsEnabled() const;
    [[nodiscard]] bool HasFocus() const;

    // The font the control draws with.
    [[nodiscard]] std::shared_ptr<const Gfx::Font> GetFont() const;

protected:
    Control() = default;

    // Creates the window of the class; style holds WS_* and the class's own bits.
    bool CreateControl(const std::wstring& className, WindowHandle parent, uint32_t id, const Gfx::Rect& bounds,
                       uint32_t style, const std::wstring& text);

    // WM_COMMAND with the code to the owner (nothing without one). False when
    // the owner destroyed the control meanwhile: then touch nothing of it.
    [[nodiscard]] bool NotifyOwner(uint16_t code);
    // Sends the owner a message; false as NotifyOwner.
    [[nodiscard]] bool SendToOwner(uint32_t number, uintptr_t wParam, intptr_t lParam);
    // The colours to paint with: the window's own colours over the defaults,
    // then the owner's answer to the query message (WM_CTLCOLOR*). Virtual so
    // that a control class can answer for itself.
    [[nodiscard]] virtual ControlColors QueryColors(uint32_t message, ControlColors defaults);
    // Marks the whole control for repainting.
    void Redraw();

    void OnSetText(const std::wstring& text) override;
    void OnSetFont(bool redraw) override;
    void OnEnable(bool enabled) override;

private:
    // False once the object is gone; a notification holds a copy.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    WindowHandle m_owner = WindowHandle::None;
};

// Draws a 3-D frame of two pixels inside the rectangle: raised (light at the
// top left, shadow at the bottom right) or sunken. Answers the rectangle
// inside the frame.
enum class Relief { Raised, Sunken, Flat };
Gfx::Rect DrawRelief(Gfx::Painter& painter, const Gfx::Rect& rect, Relief relief);

// Draws a solid arrow head pointing that way, centred in the rectangle and
// sized to it (scroll-bar arrows, drop-down and spin buttons).
enum class ArrowDirection { Up, Down, Left, Right };
void DrawArrow(Gfx::Painter& painter, const Gfx::Rect& rect, ArrowDirection direction, Gfx::Color color);

} // namespace Ui
