/*
 * Draws button items into two cached surfaces, one per state, through DrawFace and DrawItem, and
 * the window blits the one for its state on paint. A stylus press reports to the owner, returns
 * the focus, then shows the pressed image while capture is held. Releasing or losing capture
 * returns the button to the normal image. Keys and characters are posted to the parent, hot keys
 * go to the main window, and DescribeButtonItem writes the item's dump fields.
 */
#include "screen/CVekButton.h"

#include "screen/CVekInputShape.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/Painter.h"

namespace {

constexpr Gfx::Size kRoundCorner{10, 10};

// Draws the face and frame of the kind into the image and answers the
// rectangle left inside the frame.
Gfx::Rect DrawFace(Gfx::Painter& painter, const Gfx::Rect& area, int32_t kind, bool pressed, uint32_t fill,
    uint32_t frame)
{
    // The whole area is filled first, so kind 0 is just a flat face.
    painter.FillRect(area, fill);
    if (kind == 0)
        return area;
    painter.SetBrush(Gfx::Brush::Solid(fill));
    // Pressed outlines take the fill colour and vanish into the face; kind 3 replaces this pen
    // with a dashed frame-coloured one.
    painter.SetPen(Gfx::Pen::Solid(pressed ? fill : frame, 1));
    Gfx::Rect face = area;
    switch (kind) {
    case 2:
        // Pressed kind 2: a frame-coloured rounded rectangle covers the area, and the face becomes
        // {Left+2, Top+2, Right, Bottom} on top of it.
        if (pressed) {
            painter.SetBrush(Gfx::Brush::Solid(frame));
            painter.RoundRect(area, kRoundCorner);
            face = Gfx::Rect{area.Left, area.Top, area.Right - 2, area.Bottom - 2}.Offset(2, 2);
            painter.SetBrush(Gfx::Brush::Solid(fill));
        }
        painter.RoundRect(face, kRoundCorner);
        break;
    case 3:
        painter.SetPen(Gfx::Pen::Dashed(frame));
        painter.Rectangle(face);
        break;
    case 4:
    case 5: {
        // Example, an 80 x 30 area with kind 4: the face is 0,0,77,27 and the shadow 3,3,80,30.
        // Pressed, the face moves onto the shadow's place.
        const int32_t shift = kind == 4 ? 3 : 2;
        face = Gfx::Rect{area.Left, area.Top, area.Right - shift, area.Bottom - shift};
        if (pressed) {
            face = face.Offset(shift, shift);
        } else {
            painter.SetBrush(Gfx::Brush::Solid(frame));
            painter.SetPen(Gfx::Pen::Solid(frame, 1));
            const Gfx::Rect shadow = face.Offset(shift, shift);
            if (kind == 4)
                painter.Rectangle(shadow);
            else
                painter.RoundRect(shadow, kRoundCorner);
            painter.SetBrush(Gfx::Brush::Solid(fill));
            painter.SetPen(Gfx::Pen::Solid(frame, 1));
        }
        if (kind == 4)
            painter.Rectangle(face);
        else
            painter.RoundRect(face, kRoundCorner);
        break;
    }
    // Kind 1 and any unlisted kind get a plain rectangle.
    default: painter.Rectangle(face); break;
    }
    // The content rectangle lies 1 pixel inside the face.
    return face.Inflate(-1, -1);
}

} // namespace

CVekButton::CVekButton(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekButton::~CVekButton()
{
    // The capture is released first if this button holds it, so it does not outlive the window.
    if (IsCreated() && Ui::GetCapture() == GetHandle())
        Ui::ReleaseCapture();
    Destroy();
}

bool CVekButton::Create(bool enabled, const Gfx::Rect& rect, const CVekButtonStyleRef& style, std::wstring caption,
    int32_t captionPosition, std::unique_ptr<CVekBitmap> picture, Ui::WindowHandle parent, uint32_t id)
{
    m_item.Caption = std::move(caption);
    m_item.Picture = std::move(picture);
    // The item rectangle is in the button's own client coordinates, so it starts at (0, 0).
    m_item.Rect = {0, 0, rect.Width(), rect.Height()};
    m_item.Style = std::make_shared<CVekControlStyle>(CVekInputStyleRef{style.Text, style.FrameKind, style.FrameColor});
    m_item.FrameKind = style.FrameKind;
    m_item.FrameColor = style.FrameColor;
    m_item.Position = captionPosition;
    // Clearing both images makes the next paint redraw them with the new caption, picture and
    // style.
    m_item.Images[0] = {};
    m_item.Images[1] = {};
    // No visible style is set, so the window starts hidden.
    const uint32_t windowStyle = Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED);
    // A second Create reuses the existing window and only moves it; the caption then stays as
    // window text from the first call.
    if (!IsCreated() && !Ui::Window::Create({kClassName, windowStyle, rect, parent, id, m_item.Caption}))
        return false;
    (void)Ui::MoveWindow(GetHandle(), rect, Ui::Repaint::Yes);
    return true;
}

const Gfx::Surface& CVekButton::DrawItem(CVekButtonItem& item, CVekButtonItem::State state)
{
    const bool pressed = state == CVekButtonItem::kPressed;
    // Index 0 is the pressed image and 1 the normal one, matching the State values.
    Gfx::Surface& image = item.Images[pressed ? 0 : 1];
    // At least 1 x 1, so an item with a zero side still gets a surface; a failed surface is
    // answered empty and retried on the next GetItemImage.
    image = Gfx::Surface::Create(std::max(item.Rect.Width(), 1), std::max(item.Rect.Height(), 1));
    if (image.IsEmpty())
        return image;
    Gfx::Painter painter(image);
    const CVekControlStyle& style = *item.Style;
    // Pressed swaps the colours: the face takes the text colour and the caption the background
    // colour.
    const uint32_t fill = pressed ? style.GetTextColor() : style.GetBackColor();
    const Gfx::Rect area{0, 0, item.Rect.Width(), item.Rect.Height()};
    Gfx::Rect content = DrawFace(painter, area, item.FrameKind, pressed, fill, item.FrameColor);

    const bool hasCaption = item.Position != CVekButtonItem::kNoCaption && !item.Caption.empty();
    Gfx::Rect caption = content.Inflate(-2, -2);
    if (item.Picture != nullptr && !item.Picture->IsEmpty()) {
        const int32_t width = item.Picture->GetWidth();
        const int32_t height = item.Picture->GetHeight();
        // Centred on the spare side; a picture larger than the item is cut
        // equally on both sides (the offset goes negative).
        const int32_t centreX = content.Left + (content.Width() - width) / 2;
        const int32_t centreY = content.Top + (content.Height() - height) / 2;
        Gfx::Point at{centreX, centreY};
        if (hasCaption) {
            // The picture is pushed to the side opposite the caption and the caption rectangle is
            // cut at the picture's edge; kLeft places it flush right and ends the caption 2 pixels
            // before it.
            switch (item.Position) {
            case CVekButtonItem::kLeft:
                at = {content.Right - width, centreY};
                caption.Right = at.X - 2;
                break;
            case CVekButtonItem::kRight:
                at = {content.Left + 2, centreY};
                caption.Left = at.X + width;
                break;
            case CVekButtonItem::kAbove:
                at = {centreX, content.Bottom - height};
                caption.Bottom = at.Y;
                break;
            case CVekButtonItem::kBelow:
                at = {centreX, content.Top + 2};
                caption.Top = at.Y + height;
                break;
            // A caption position outside 1..4 with a caption puts the picture at (2, 2) and leaves
            // the caption rectangle whole.
            default: at = {2, 2}; break;
            }
        }
        painter.Save();
        // Clipping keeps an oversized picture inside the item; Save and Restore undo the clip and
        // colours before the caption is drawn.
        painter.IntersectClip(area);
        painter.SetTextColor(Gfx::kBlack); // a one-bit picture: black on white
        painter.SetBackgroundColor(Gfx::kWhite);
        painter.SetBackgroundMode(Gfx::BackgroundMode::Opaque);
        (void)item.Picture->Draw(painter, at.X, at.Y, Gfx::Rect{}, 1.0f, 1.0f);
        // Only the part of the picture inside the item is inverted.
        if (pressed)
            painter.InvertRect(Gfx::Rect::FromSize(at.X, at.Y, width, height).Intersect(area));
        painter.Restore();
    }
    if (hasCaption) {
        painter.SetFont(style.GetText().GetFont());
        painter.SetTextColor(pressed ? style.GetBackColor() : style.GetTextColor());
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        (void)painter.DrawText(item.Caption, caption,
            Gfx::TextFormat::Center | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine |
                Gfx::TextFormat::NoPrefix | Gfx::TextFormat::WordEllipsis);
    }
    return image;
}

const Gfx::Surface& CVekButton::GetItemImage(CVekButtonItem& item, CVekButtonItem::State state)
{
    const Gfx::Surface& image = item.Images[state == CVekButtonItem::kPressed ? 0 : 1];
    // A state's image is drawn at most once until it is cleared or DrawItem is called again.
    return image.IsEmpty() ? DrawItem(item, state) : image;
}

void CVekButton::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Surface& image = GetItemImage(m_item, m_pressed ? CVekButtonItem::kPressed : CVekButtonItem::kNormal);
    if (!image.IsEmpty())
        painter.Blit({0, 0}, image, image.GetBounds());
}

void CVekButton::OnSetFocus(Ui::WindowHandle previous)
{
    // Remembered so a stylus press can hand the focus straight back.
    m_previousFocus = previous;
}

void CVekButton::OnStylusDown(Gfx::Point)
{
    // The press is reported at once, and the focus goes back where it was.
    if (m_previousFocus != Ui::WindowHandle::None && Ui::IsWindow(m_previousFocus))
        (void)Ui::SetFocus(m_previousFocus);
    // The owner's action may clear the form and destroy this button: the
    // handle tells whether it is still there.
    const Ui::WindowHandle self = GetHandle();
    // The owner hears of the press before the pressed image appears and before capture is taken.
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyPressed, 0);
    if (!Ui::IsWindow(self))
        return;
    // Capture keeps the stylus release and capture loss coming here even when the stylus leaves
    // the button.
    m_pressed = true;
    (void)Ui::SetCapture(GetHandle());
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekButton::Release()
{
    // Does nothing when not pressed, so a capture change that follows OnStylusUp does no second
    // repaint.
    if (!m_pressed)
        return;
    m_pressed = false;
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekButton::OnStylusUp(Gfx::Point)
{
    if (!m_pressed)
        return;
    Release();
    if (Ui::GetCapture() == GetHandle())
        Ui::ReleaseCapture();
}

void CVekButton::OnCaptureChanged(Ui::WindowHandle)
{
    Release();
}

void CVekButton::OnDoubleTap(Gfx::Point)
{
    // A double tap reports a press again, without the pressed image, focus return or capture.
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyPressed, 0);
}

// Posted, not handled here, so the parent receives the key as if it had the focus.
void CVekButton::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    (void)Platform::PostMessage(Ui::GetParent(GetHandle()), Ui::WM_KEYDOWN, virtualKey, keyParam);
}

void CVekButton::OnChar(wchar_t character, intptr_t keyParam)
{
    (void)Platform::PostMessage(Ui::GetParent(GetHandle()), Ui::WM_CHAR, static_cast<uintptr_t>(character), keyParam);
}

void DescribeButtonItem(Ui::DumpWriter& writer, const CVekButtonItem& item)
{
    writer.TextField("caption", item.Caption);
    static const char* const kPositions[] = {"none", "left", "right", "above", "below"};
    // A position outside 0..4 is written as "none".
    writer.Field("caption-at", item.Position >= 0 && item.Position <= 4 ? kPositions[item.Position] : "none");
    writer.Field("frame", item.FrameKind);
    writer.ColorField("frame-color", item.FrameColor);
    // The picture is recorded only by its size, as width x height.
    if (item.Picture != nullptr && !item.Picture->IsEmpty())
        writer.Field("picture", std::to_string(item.Picture->GetWidth()) + "x" +
                std::to_string(item.Picture->GetHeight()));
}

void CVekButton::DescribeTo(Ui::DumpWriter& writer) const
{
    DescribeButtonItem(writer, m_item);
    writer.Field("pressed", m_pressed ? 1 : 0);
    // The owner adds its own fields after the item's.
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}

void CVekButton::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    // Hot keys are never handled by the button itself; they go on to the main window.
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}
