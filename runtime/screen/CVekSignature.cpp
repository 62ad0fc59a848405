/*
 * Collects stylus strokes in a child window as one flat list of points, where kStrokeEnd entries
 * separate the strokes, and draws them over a background picture scaled to the box or over a
 * framed fill. Stylus down opens a stroke and takes the capture. Each move while the stylus is
 * down adds a new distinct point. Stylus up, or losing the capture, closes the stroke with
 * kStrokeEnd. DrawStrokes serves both painting, in the ink colour, and GetBitmap, which draws
 * black strokes on a white surface and copies it into a one-bit DIB.
 */
#include "screen/CVekSignature.h"

#include "screen/CVekInputShape.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <iterator>

CVekSignature::CVekSignature(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekSignature::~CVekSignature()
{
    // The capture is released only while a stroke is open and this window still holds it, and
    // before Destroy, so the window never goes away still owning it.
    if (m_drawing && IsCreated() && Ui::GetCapture() == GetHandle())
        Ui::ReleaseCapture();
    Destroy();
}

bool CVekSignature::Create(const Gfx::Rect& rect, const Look& look, std::unique_ptr<CVekBitmap> background,
    CVekBitmap::ScaleMode mode, Ui::WindowHandle parent, uint32_t id)
{
    m_look = look;
    // Pens and tap dots need a positive width, so 0 or -3 becomes 1.
    m_look.PenWidth = std::max(m_look.PenWidth, 1);
    // A null or empty picture is dropped, and painting then falls back to the framed fill.
    m_background = background && !background->IsEmpty() ? std::move(background) : nullptr;
    // A picture of another size is scaled to the box with white fill at 24 bits, e.g. 100x40 into
    // a 200x80 box. If scaling fails, the box is left with no picture.
    if (m_background && (m_background->GetWidth() != rect.Width() || m_background->GetHeight() != rect.Height())) {
        CVekBitmap scaled =
            CVekBitmap::CreateScaled(*m_background, rect.Width(), rect.Height(), mode, Gfx::kWhite, 24);
        m_background = scaled.IsEmpty() ? nullptr : std::make_unique<CVekBitmap>(std::move(scaled));
    }
    // Create may run again on an existing window, which is then only moved and resized to rect.
    if (!IsCreated() && !Ui::Window::Create({kClassName, Ui::WS_CHILD, rect, parent, id, L""}))
        return false;
    (void)Ui::MoveWindow(GetHandle(), rect, Ui::Repaint::Yes);
    return true;
}

void CVekSignature::Clear()
{
    m_points.clear();
    // Clearing the flag ends any stroke in progress, so later moves cannot add to the emptied
    // list.
    m_drawing = false;
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

Gfx::Rect CVekSignature::ClearButtonRect() const
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // A kClearButtonSize square in the top-right corner: a client of 0,0,200,80 gives
    // 184,0,200,16.
    return {client.Right - kClearButtonSize, client.Top, client.Right, client.Top + kClearButtonSize};
}

void CVekSignature::OnStylusDown(Gfx::Point point)
{
    // A tap on the clear button only clears: it takes no capture and starts no stroke.
    if (m_look.ClearButton && ClearButtonRect().Contains(point)) {
        Clear();
        return;
    }
    (void)Ui::SetCapture(GetHandle());
    // The capture is taken even for a point outside the client, so the matching stylus up still
    // comes here and releases it.
    if (!Ui::GetClientRect(GetHandle()).Contains(point))
        return;
    m_drawing = true;
    m_points.push_back(point);
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekSignature::OnStylusMove(Gfx::Point point, bool down)
{
    // A repeat of the last point is skipped. A tap therefore still ends with its first point,
    // which the dot check in OnStylusUp needs.
    if (!m_drawing || !down || (!m_points.empty() && m_points.back() == point))
        return;
    m_points.push_back(point);
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekSignature::OnStylusUp(Gfx::Point point)
{
    // The stroke ends before the capture goes (letting it go ends a stroke too).
    if (m_drawing) {
        m_drawing = false;
        // A tap leaves a dot: a segment one pen width long.
        if (!m_points.empty() && m_points.back() == point)
            m_points.push_back({point.X + m_look.PenWidth, point.Y});
        // The marker closes the stroke, so DrawStrokes starts the next one with MoveTo. A tap at
        // (30,40) with pen 3 stores (30,40), (33,40), kStrokeEnd.
        m_points.push_back(kStrokeEnd);
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
    }
    if (Ui::GetCapture() == GetHandle())
        Ui::ReleaseCapture();
}

void CVekSignature::OnCaptureChanged(Ui::WindowHandle next)
{
    // When the capture moves elsewhere mid-stroke, the stroke is closed without adding a dot.
    if (next != GetHandle() && m_drawing) {
        m_drawing = false;
        m_points.push_back(kStrokeEnd);
    }
}

void CVekSignature::OnChar(wchar_t character, intptr_t)
{
    // Each typed character goes to the owner as kNotifyCharacter, with the character as the
    // parameter.
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyCharacter, static_cast<uintptr_t>(character));
}

void CVekSignature::DrawStrokes(Gfx::Painter& painter, uint32_t colour) const
{
    painter.SetPen(Gfx::Pen::Solid(colour, m_look.PenWidth));
    bool started = false;
    // The first point after the start or after a marker is a MoveTo, and the rest are LineTo. A
    // stroke of one point would draw nothing, hence the tap dot.
    for (const Gfx::Point& point : m_points) {
        if (point == kStrokeEnd) {
            started = false;
            continue;
        }
        if (!started) {
            painter.MoveTo(point);
            started = true;
        } else {
            painter.LineTo(point);
        }
    }
}

void CVekSignature::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    if (m_background) {
        (void)m_background->Draw(painter, 0, 0, {}, 1.0F, 1.0F);
    } else {
        painter.FillRect(client, m_look.Ink);
        painter.FillRect(client.Inflate(-1, -1), m_look.Background);
    }
    if (m_look.ClearButton) {
        const Gfx::Rect button = ClearButtonRect();
        // The pen goes top-right to bottom-left, up the left edge, down to bottom-right, then back
        // along the bottom edge.
        const Gfx::Point mark[] = {{button.Right - 1, button.Top}, {button.Left, button.Bottom - 1},
            {button.Left, button.Top}, {button.Right - 1, button.Bottom - 1}, {button.Left, button.Bottom - 1}};
        painter.SetPen(Gfx::Pen::Solid(m_look.Ink, 1));
        painter.Polyline(mark);
    }
    DrawStrokes(painter, m_look.Ink);
}

CVekBitmap CVekSignature::GetBitmap() const
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // A one-bit image of the client size, at least 1x1 so an empty client still gets one. If
    // creation fails, an empty bitmap is returned.
    auto dib = Gfx::Dib::Create(std::max(client.Width(), 1), std::max(client.Height(), 1), 1);
    if (!dib.Ok())
        return {};
    // Only the strokes are drawn, in black on white, so the picture, colours and clear button
    // never appear in the result.
    Gfx::Surface surface = Gfx::Surface::Create(dib->GetWidth(), dib->GetHeight(), Gfx::kWhite);
    Gfx::Painter painter(surface);
    DrawStrokes(painter, Gfx::kBlack);
    dib->CopyFromSurface(surface);
    return CVekBitmap(std::move(dib.Value()));
}

void CVekSignature::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("pen-width", m_look.PenWidth);
    writer.ColorField("ink-color", m_look.Ink);
    writer.ColorField("back-color", m_look.Background);
    writer.Field("clear-button", m_look.ClearButton ? 1 : 0);
    writer.Field("picture", m_background ? 1 : 0);
    // Strokes are counted by their end markers, so an open stroke is not counted. The point count
    // excludes the markers.
    const auto strokes = std::count(m_points.begin(), m_points.end(), kStrokeEnd);
    writer.Field("strokes", static_cast<int64_t>(strokes));
    writer.Field("points", static_cast<int64_t>(m_points.size()) - strokes);
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}

void CVekSignature::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    // Hot keys are passed on to the main window rather than handled here.
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}
