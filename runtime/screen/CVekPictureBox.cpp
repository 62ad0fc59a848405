/*
 * Shows one picture in a child window, either scaled once at creation into the box less its frame,
 * or as a sheet of equal cells stepped through by a timer. Create settles everything up front: it
 * takes the picture, counts the frames (zero means still), sizes the box, replaces a still picture
 * by its scaled copy, then creates or moves the window and starts or stops timer 100. Each tick
 * goes through Step, which advances m_frame and m_forward and invalidates. OnPaint draws the frame
 * rings and the background, then the current cell or the whole picture at the inner corner.
 */
#include "screen/CVekPictureBox.h"

#include "screen/CFormBackground.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>

CVekPictureBox::CVekPictureBox(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekPictureBox::~CVekPictureBox()
{
    // Destroy runs in the destructor body, so the window is gone while the picture and look it
    // paints from still exist.
    Destroy();
}

int32_t CVekPictureBox::FrameInset() const
{
    // A frame width below 1 counts as 1. Example: a double frame of width 2 insets 3 * 2 = 6
    // pixels per side, so a 100 x 80 box keeps an inner 88 x 68.
    const int32_t width = std::max(m_look.FrameWidth, 1);
    switch (m_look.Frame) {
    case FrameKind::Single: return width;
    case FrameKind::Double: return 3 * width; // frame, gap, frame
    default: return 0;
    }
}

bool CVekPictureBox::Create(std::unique_ptr<CVekBitmap> picture, bool enabled, const Look& look,
    const Gfx::Rect& rect, Ui::WindowHandle parent, uint32_t id, const Animation& animation)
{
    // An empty picture is treated as none, which paints a plain white box.
    m_picture = picture && !picture->IsEmpty() ? std::move(picture) : nullptr;
    m_look = look;
    m_animation = animation;
    Gfx::Rect box = rect;
    // A rectangle with no width or height takes the picture's size at its top-left corner.
    if (box.Width() <= 0 || box.Height() <= 0) {
        const int32_t width = m_picture ? m_picture->GetWidth() : 10;
        const int32_t height = m_picture ? m_picture->GetHeight() : 10;
        box = Gfx::Rect::FromSize(rect.Left, rect.Top, width, height);
    }
    m_frameCount = 0;
    // Only whole cells count: a 300 x 100 sheet of 100 x 50 cells has 2 rows of 3, so 6 frames. A
    // sheet smaller than one cell gives 0, and the box stays still. The product is taken in 64
    // bits and capped at INT32_MAX.
    if (m_picture && animation.CellWidth > 0 && animation.CellHeight > 0 && animation.FramesPerSecond > 0) {
        const int64_t count = int64_t{m_picture->GetHeight() / animation.CellHeight} *
            (m_picture->GetWidth() / animation.CellWidth);
        m_frameCount = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    }
    if (IsAnimated()) {
        // A first frame outside 1..count starts at 1. An animated box is exactly one cell in size,
        // whatever rectangle was given.
        m_frame = animation.FirstFrame < 1 || animation.FirstFrame > m_frameCount ? 1 : animation.FirstFrame;
        m_forward = true;
        box = Gfx::Rect::FromSize(box.Left, box.Top, animation.CellWidth, animation.CellHeight);
    } else if (m_picture) {
        const int32_t inset = FrameInset();
        const int32_t width = box.Width() - 2 * inset;
        const int32_t height = box.Height() - 2 * inset;
        // Only a still picture is rescaled, and only when the inner area is positive and differs
        // from the picture's size. The copy replaces the original, so a later paint draws it
        // unscaled at the inner corner.
        if (width > 0 && height > 0 && (width != m_picture->GetWidth() || height != m_picture->GetHeight())) {
            // A transparent box passes the key colour as the ground for the scaled copy.
            const uint32_t ground = IsTransparent() ? kTransparentKey : *m_look.Background;
            CVekBitmap scaled = CVekBitmap::CreateScaled(*m_picture, width, height, m_look.Scaling, ground, 24);
            // If scaling fails, the original picture is kept.
            if (!scaled.IsEmpty()) {
                // The spare parts of a transparent box stay see-through.
                if (IsTransparent() && !scaled.GetTransparentColor())
                    scaled.SetTransparentColor(kTransparentKey);
                *m_picture = std::move(scaled);
            }
        }
    }
    const uint32_t windowStyle = Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED);
    // A second Create reuses the existing window and only moves it to the new box.
    if (!IsCreated() && !Ui::Window::Create({kClassName, windowStyle, box, parent, id, L""}))
        return false;
    (void)Ui::MoveWindow(GetHandle(), box, Ui::Repaint::Yes);
    // Example: 25 frames per second gives a 40 ms timer. A disabled or still box has its timer
    // killed, so re-creating a box this way stops its animation.
    if (IsAnimated() && enabled)
        (void)Ui::SetTimer(GetHandle(), kAnimationTimer, static_cast<uint32_t>(1000 / animation.FramesPerSecond));
    else
        (void)Ui::KillTimer(GetHandle(), kAnimationTimer);
    return true;
}

void CVekPictureBox::Step()
{
    if (!IsAnimated())
        return;
    // Forward runs 1..n and wraps to 1. With bounce it turns at n to n - 1, runs down to 1, then
    // turns to 2. A one-frame sheet stays on 1 either way, since both turning points are clamped
    // to the count.
    if (m_forward) {
        if (++m_frame > m_frameCount) {
            if (m_animation.Bounce) {
                m_frame = std::max(m_frameCount - 1, 1);
                m_forward = false;
            } else {
                m_frame = 1;
            }
        }
    } else if (--m_frame < 1) {
        m_frame = std::min(2, m_frameCount);
        m_forward = true;
    }
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekPictureBox::OnTimer(uintptr_t id)
{
    if (id == kAnimationTimer)
        Step();
}

void CVekPictureBox::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    if (!m_picture) {
        painter.FillRect(client, Gfx::kWhite);
        return;
    }
    Gfx::Rect inner = client;
    const int32_t width = std::max(m_look.FrameWidth, 1);
    // With a frame, a transparent box fills the gap and the inside with the form background's
    // single colour, not its painted image.
    const uint32_t ground = IsTransparent() ? CFormBackground::Get().GetColor() : *m_look.Background;
    // The rings are nested fills: first the frame colour, then for a double frame the gap in the
    // ground and a second ring, then the inside in the ground. Each fill shrinks inner by the
    // frame width.
    if (m_look.Frame != FrameKind::None) {
        painter.FillRect(inner, m_look.FrameColor);
        inner = inner.Inflate(-width, -width);
        if (m_look.Frame == FrameKind::Double) {
            painter.FillRect(inner, ground);
            inner = inner.Inflate(-width, -width);
            painter.FillRect(inner, m_look.FrameColor);
            inner = inner.Inflate(-width, -width);
        }
        painter.FillRect(inner, ground);
    } else if (IsTransparent()) {
        // The form background behind the box, where it stands in the main window.
        const Gfx::Rect onScreen = Ui::GetWindowRect(GetHandle());
        const Gfx::Rect parent = Ui::GetWindowRect(Ui::GetParent(GetHandle()));
        // The form background is painted at the box's offset from its parent's top-left, so it
        // lines up with what the parent shows around the box.
        CFormBackground::Get().Paint(painter,
            Gfx::Rect::FromSize(onScreen.Left - parent.Left, onScreen.Top - parent.Top, client.Width(), client.Height()),
            {0, 0});
    } else {
        painter.FillRect(client, ground);
    }
    // An animated box draws only cell m_frame of the sheet, at the inner corner.
    if (IsAnimated()) {
        (void)m_picture->DrawFrame(painter, inner.Left, inner.Top, {m_animation.CellWidth, m_animation.CellHeight},
            m_animation.CellWidth, m_animation.CellHeight, m_frame, 0);
        return;
    }
    (void)m_picture->Draw(painter, inner.Left, inner.Top, {}, 1.0F, 1.0F);
}

void CVekPictureBox::DescribeTo(Ui::DumpWriter& writer) const
{
    // Enum values outside these tables are clamped to the table ends before indexing.
    static constexpr const char* kFrames[] = {"none", "single", "double"};
    static constexpr const char* kScaling[] = {"center", "tile", "stretch", "fit"};
    writer.Field("picture", m_picture ? std::to_string(m_picture->GetWidth()) + "x" +
                                            std::to_string(m_picture->GetHeight()) + "x" +
                                            std::to_string(m_picture->GetDib().GetBitCount())
                                      : std::string("none"));
    if (IsTransparent())
        writer.Field("back-kind", "transparent");
    else
        writer.ColorField("back-color", *m_look.Background);
    writer.Field("frame", kFrames[std::clamp(static_cast<int32_t>(m_look.Frame), 0, 2)]);
    if (m_look.Frame != FrameKind::None) {
        writer.ColorField("frame-color", m_look.FrameColor);
        writer.Field("frame-width", std::max(m_look.FrameWidth, 1));
    }
    writer.Field("scale", kScaling[std::clamp(static_cast<int32_t>(m_look.Scaling), 0, 3)]);
    if (IsAnimated()) {
        writer.Field("frames", m_frameCount);
        writer.Field("current", m_frame);
        writer.Field("fps", m_animation.FramesPerSecond);
        writer.Field("bounce", m_animation.Bounce ? 1 : 0);
    }
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}
