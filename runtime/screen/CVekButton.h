// CVekButton: the form's push button, and the button item that the button,
// the button menu (CVekButtonMenu.h) and the message box draw their buttons
// through.
//
// An item keeps two images of its own size, drawn on first use: the normal
// one and the pressed one (DrawItem). The face is filled with the style's
// background colour (normal) or text colour (pressed) and framed by kind:
//
//   kind  normal                                  pressed
//   0     no frame                                no frame
//   1     rectangle (any kind not listed too)     rectangle
//   2     rounded rectangle (corners 10 x 10)     the face 2 pixels smaller on
//                                                 a rounded frame-coloured one
//   3     dashed rectangle                        dashed rectangle
//   4     the face 3 pixels smaller over a        the face moved onto the
//         frame-coloured shadow at (3, 3)         shadow
//   5     as 4, rounded, by 2 pixels              as 4, rounded, by 2 pixels
//
// The picture and the caption share the rest by the caption position: 0 no
// caption (the picture at 2, 2), 1 caption left of the picture, 2 right of
// it, 3 above it, 4 below it. The caption is one centred line that ends
// in an ellipsis after a whole word when it is too long.
//
// A button reports its press (0x604) on the stylus press, not on the
// release, and gives the focus back to the window that had it: a form's
// buttons never keep the focus. Keys and characters go to the parent window.
//
// Owned by its screen object (the menu's items by the menu); created,
// painting and destroyed on the user-interface thread.
#pragma once

#include "screen/CVekBitmap.h"
#include "screen/CVekControlStyle.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"
#include "platform/ui/gfx/Surface.h"

#include <cstdint>
#include <memory>
#include <string>

// A push-button style as a button takes it: the text style, frame kind and colour.
struct CVekButtonStyleRef {
    const CVekStyles::CTextStyle* Text = nullptr; // none: the built-in text style
    int32_t FrameKind = 1;
    uint32_t FrameColor = 0;
};

struct CVekButtonItem {
    enum CaptionPosition : int32_t { kNoCaption = 0, kLeft = 1, kRight = 2, kAbove = 3, kBelow = 4 };
    enum State : int32_t { kPressed = 0, kNormal = 1 };

    std::wstring Caption;
    std::wstring PictureName; // a menu item's action text
    std::unique_ptr<CVekBitmap> Picture;
    Gfx::Rect Rect; // in the owner's client coordinates
    std::shared_ptr<const CVekControlStyle> Style;
    uint32_t FrameColor = 0;
    int32_t FrameKind = 1;
    int32_t Position = kRight;
    Gfx::Surface Images[2]; // by state; empty until drawn
};

class CVekButton : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekButton";
    static constexpr uint32_t kNotifyPressed = 0x604;

    explicit CVekButton(IVekControlOwner* owner = nullptr);
    ~CVekButton() override;
    void SetOwner(IVekControlOwner* owner) { m_owner = owner; }

    // Created hidden; the item is the whole client area.
    bool Create(bool enabled, const Gfx::Rect& rect, const CVekButtonStyleRef& style, std::wstring caption,
        int32_t captionPosition, std::unique_ptr<CVekBitmap> picture, Ui::WindowHandle parent, uint32_t id);

    // Draws the item's image of the state anew (replacing the cached one) and answers it.
    static const Gfx::Surface& DrawItem(CVekButtonItem& item, CVekButtonItem::State state);
    // The cached image of the state, drawn when there is none.
    static const Gfx::Surface& GetItemImage(CVekButtonItem& item, CVekButtonItem::State state);

    [[nodiscard]] const CVekButtonItem& GetItem() const { return m_item; }
    [[nodiscard]] bool IsPressed() const { return m_pressed; }

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnStylusUp(Gfx::Point point) override;
    void OnCaptureChanged(Ui::WindowHandle next) override;
    void OnDoubleTap(Gfx::Point point) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    void Release();

    IVekControlOwner* m_owner;
    CVekButtonItem m_item;
    bool m_pressed = false;
    Ui::WindowHandle m_previousFocus = Ui::WindowHandle::None;
};

// The dump fields of a frame kind and caption position.
void DescribeButtonItem(Ui::DumpWriter& writer, const CVekButtonItem& item);
