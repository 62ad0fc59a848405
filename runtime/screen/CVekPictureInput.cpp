/*
 * Implements the picture input as three nested windows that share one CVekPictureInput. The border
 * only paints its colour and passes characters on. The control lays out and scrolls the canvas and
 * arms the imager while it has the focus. The canvas shows the picture taken. Create must run
 * first: it builds the border on the parent, the control inside it, the canvas placed by LayOut,
 * and any scroll bars. Focus submits a read aimed at the canvas; when the canvas hears 0x504 it
 * drops its picture, reloads the capture file on its next paint and notifies the owner.
 */
#include "screen/CVekPictureInput.h"

#include "screen/CVekInputShape.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ControlMessages.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

// Child ids of the two scroll bars and of the canvas inside the control.
constexpr uint32_t kPictureVerticalBarId = 1;
constexpr uint32_t kPictureHorizontalBarId = 2;
constexpr uint32_t kPictureCanvasId = 3;

// The default picture every canvas shows before it has one: the resource
// library's picture 1024, loaded once by the first canvas and kept for the
// run (none where the library or the picture is absent).
const CVekBitmap* DefaultCanvasPicture()
{
    // call_once makes the load happen a single time. A failed load leaves the pointer null for the
    // rest of the run and is not retried.
    static std::once_flag once;
    static CVekBitmap* picture = nullptr;
    std::call_once(once, [] {
        auto loaded = std::make_unique<CVekBitmap>();
        if (loaded->LoadResource(1024))
            picture = loaded.release(); // kept to the end of the process
    });
    return picture;
}

} // namespace

// --- Border ----------------------------------------------------------------------------------------------------

CVekPictureInputBorder::~CVekPictureInputBorder()
{
    Destroy();
}

// Before the window exists the colour is only stored; it shows at the first paint.
void CVekPictureInputBorder::SetColor(uint32_t color)
{
    m_color = color;
    if (IsCreated())
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekPictureInputBorder::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    painter.FillRect(Ui::GetClientRect(GetHandle()), m_color);
}

// Characters the border receives are posted to the control, so they reach its OnChar and the owner
// the same way as typed ones.
void CVekPictureInputBorder::OnChar(wchar_t character, intptr_t keyParam)
{
    (void)Platform::PostMessage(m_input.GetHandle(), Ui::WM_CHAR, static_cast<uintptr_t>(character), keyParam);
}

// --- Canvas ----------------------------------------------------------------------------------------------------

CVekPictureInputVirtualSpace::~CVekPictureInputVirtualSpace()
{
    Destroy();
}

void CVekPictureInputVirtualSpace::Reload()
{
    // Dropping the picture and setting the flag defers the file read to the next OnPaint.
    m_picture.reset();
    m_reload = true;
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekPictureInputVirtualSpace::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect canvas = Ui::GetClientRect(GetHandle());
    // The flag is cleared whether or not the file loaded, so a failed read shows the default
    // picture until the next Reload.
    if (m_reload && !m_picture) {
        auto loaded = std::make_unique<CVekBitmap>();
        if (loaded->LoadFile(m_input.GetCapture().File))
            m_picture = std::move(loaded);
        m_reload = false;
    }
    // Without a picture, the default is stretched over the whole canvas; the canvas is grey when
    // there is no default either.
    if (!m_picture) {
        if (const CVekBitmap* fallback = DefaultCanvasPicture())
            painter.DrawDib(canvas, fallback->GetDib(), Gfx::Rect{});
        else
            painter.FillRect(canvas, CVekPictureInput::kEmptyColor);
        return;
    }
    painter.FillRect(canvas, CVekPictureInput::kEmptyColor);
    // The picture is scaled by the smaller ratio, which keeps its shape, and centred on grey.
    // Example: a 1280 x 720 picture on a 640 x 480 canvas scales by min(0.5, 0.667) = 0.5 to 640 x
    // 360, drawn at x 0, y (480 - 360) / 2 = 60.
    const float scale = std::min(static_cast<float>(canvas.Width()) / static_cast<float>(m_picture->GetWidth()),
        static_cast<float>(canvas.Height()) / static_cast<float>(m_picture->GetHeight()));
    const auto x = static_cast<int32_t>((static_cast<float>(canvas.Width())
                                            - static_cast<float>(m_picture->GetWidth()) * scale) * 0.5F);
    const auto y = static_cast<int32_t>((static_cast<float>(canvas.Height())
                                            - static_cast<float>(m_picture->GetHeight()) * scale) * 0.5F);
    (void)m_picture->Draw(painter, x, y, Gfx::Rect{}, scale, scale);
}

// Touching the canvas gives the control the focus, which in turn arms the imager.
void CVekPictureInputVirtualSpace::OnStylusDown(Gfx::Point)
{
    (void)Ui::SetFocus(m_input.GetHandle());
}

void CVekPictureInputVirtualSpace::OnDoubleTap(Gfx::Point)
{
    // The settings open over the top-level window; without a scanner a double tap does nothing.
    if (auto scanner = m_input.GetScanner())
        (void)scanner->ShowImagerSettings(static_cast<uintptr_t>(CVekPictureInput::GetMainWindowOf(GetHandle())));
}

intptr_t CVekPictureInputVirtualSpace::OnOtherMessage(const Ui::Message& message)
{
    // The canvas is the target the control gave the read, so 0x504 arrives here. It is ignored
    // while no scanner is loaded.
    if (message.Number != kPictureTaken || !m_input.GetScanner())
        return 0;
    Reload();
    if (IVekControlOwner* owner = m_input.GetOwner())
        (void)owner->OnNotify(CVekPictureInput::kNotifyPicture, 0);
    return 0;
}

// --- Picture input ---------------------------------------------------------------------------------------------

CVekPictureInput::CVekPictureInput(IVekControlOwner* owner, ScannerSource scanner)
    : m_owner(owner)
    , m_scanner(std::move(scanner))
    , m_border(*this)
    , m_canvas(*this)
{
}

CVekPictureInput::~CVekPictureInput()
{
    Destroy();
}

Ui::WindowHandle CVekPictureInput::GetMainWindowOf(Ui::WindowHandle window)
{
    Ui::WindowHandle top = window;
    // Climbs parents until one has none; a window without a parent is its own main window.
    for (Ui::WindowHandle parent = Ui::GetParent(top); parent != Ui::WindowHandle::None; parent = Ui::GetParent(top))
        top = parent;
    return top;
}

CVekPictureInput::Layout CVekPictureInput::LayOut(CanvasMode mode, Gfx::Size control, int32_t barSize)
{
    Layout layout;
    // Fit takes the largest 4:3 rectangle. A control narrower than 4:3 keeps its width, otherwise
    // it keeps its height. Example: 400 x 400 gives 400 x 300 at (0, 50); 800 x 400 gives 533 x
    // 400 at (133, 0). No scroll bars are used.
    if (mode == CanvasMode::Fit) {
        Gfx::Size canvas = control;
        if (control.Width * 3 < control.Height * 4)
            canvas.Height = static_cast<int32_t>(control.Width * 0.75);
        else
            canvas.Width = static_cast<int32_t>(control.Height * 4.0 / 3.0);
        const int32_t x = (control.Width - canvas.Width) / 2;
        const int32_t y = (control.Height - canvas.Height) / 2;
        layout.Canvas = Gfx::Rect{x, y, x + canvas.Width, y + canvas.Height};
        layout.Visible = control;
        return layout;
    }
    // Scrolled: a bar is needed where the control is smaller than 640 x 480. Example with 16-pixel
    // bars: a 660 x 470 control needs the vertical bar, and 660 - 16 = 644 still fits 640, so no
    // horizontal bar is needed; the visible 644 x 470 puts the canvas at (2, 0).
    layout.Vertical = control.Height < kCanvasHeight;
    layout.Horizontal = control.Width < kCanvasWidth;
    // Each bar takes room from the other direction.
    if (layout.Vertical && !layout.Horizontal)
        layout.Horizontal = control.Width - barSize < kCanvasWidth;
    if (layout.Horizontal && !layout.Vertical)
        layout.Vertical = control.Height - barSize < kCanvasHeight;
    layout.Visible = Gfx::Size{control.Width - (layout.Vertical ? barSize : 0),
        control.Height - (layout.Horizontal ? barSize : 0)};
    // A dimension with room centres the canvas; one without room starts it at 0 and relies on
    // scrolling.
    const int32_t x = layout.Visible.Width >= kCanvasWidth ? (layout.Visible.Width - kCanvasWidth) / 2 : 0;
    const int32_t y = layout.Visible.Height >= kCanvasHeight ? (layout.Visible.Height - kCanvasHeight) / 2 : 0;
    layout.Canvas = Gfx::Rect{x, y, x + kCanvasWidth, y + kCanvasHeight};
    return layout;
}

bool CVekPictureInput::Create(bool enabled, CanvasMode mode, const CVekCaptureSettings& capture, const Gfx::Rect& rect,
    Ui::WindowHandle parent, uint32_t id)
{
    m_mode = mode;
    m_capture = capture;
    const uint32_t disabled = enabled ? 0 : Ui::WS_DISABLED;
    // The border is created on the parent without WS_VISIBLE, so nothing shows until the screen
    // object shows it.
    if (!m_border.Create({CVekPictureInputBorder::kClassName, Ui::WS_CHILD | disabled, rect, parent, id, L""}))
        return false;
    // The control sits kBorder pixels inside the border on every side, in the border's own
    // coordinates.
    const Gfx::Rect inner{kBorder, kBorder, rect.Width() - kBorder, rect.Height() - kBorder};
    if (!Ui::Window::Create({kClassName, Ui::WS_CHILD | Ui::WS_VISIBLE | disabled, inner, m_border.GetHandle(), id,
            L""}))
        return false;
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
    const Layout layout = LayOut(mode, Gfx::Size{inner.Width(), inner.Height()}, Ui::ScrollBar::kSize);
    m_canvasRect = layout.Canvas;
    // Only a scrolled canvas moves; a fitted one fits.
    if (mode == CanvasMode::Scrolled) {
        // The maxima are how far the visible area falls short of the canvas: the 644 x 470 example
        // gives (0, 10), and the start (0, 5) centres it. A fitted canvas does not set the maxima
        // here; on a new control they are (0, 0), so it starts at 0.
        m_scrollMax = Gfx::Point{std::max(0, kCanvasWidth - layout.Visible.Width),
            std::max(0, kCanvasHeight - layout.Visible.Height)};
    }
    m_scroll = Gfx::Point{m_scrollMax.X / 2, m_scrollMax.Y / 2}; // the canvas starts centred
    if (!m_canvas.Create({CVekPictureInputVirtualSpace::kClassName, Ui::WS_CHILD | Ui::WS_VISIBLE, m_canvasRect,
            GetHandle(), kPictureCanvasId, L""}))
        return false;
    // The canvas is moved to its start position before the bars are made.
    PlaceCanvas();
    // The vertical bar lies right of the visible area and the horizontal bar below it. With a
    // range of 0..canvas - 1 and a page of the visible size, the thumb can travel to canvas -
    // visible, which equals m_scrollMax.
    auto makeBar = [&](Ui::ScrollBar& bar, bool vertical, uint32_t barId) {
        const Gfx::Rect bounds = vertical
            ? Gfx::Rect{layout.Visible.Width, 0, inner.Width(), layout.Visible.Height}
            : Gfx::Rect{0, layout.Visible.Height, layout.Visible.Width, inner.Height()};
        if (!bar.Create(GetHandle(), barId, bounds, Ui::WS_VISIBLE | (vertical ? Ui::SBS_VERT : Ui::SBS_HORZ)))
            return false;
        Ui::ScrollInfo info;
        info.Min = 0;
        info.Max = (vertical ? kCanvasHeight : kCanvasWidth) - 1;
        info.Page = vertical ? layout.Visible.Height : layout.Visible.Width;
        info.Pos = vertical ? m_scroll.Y : m_scroll.X;
        (void)bar.SetInfo(info, Ui::Repaint::No);
        return true;
    };
    if (layout.Vertical && !makeBar(m_vertical, true, kPictureVerticalBarId))
        return false;
    if (layout.Horizontal && !makeBar(m_horizontal, false, kPictureHorizontalBarId))
        return false;
    // The border starts white; focus turns it red.
    m_border.SetColor(kBorderColor);
    return true;
}

void CVekPictureInput::PlaceCanvas()
{
    // m_canvasRect stays at scroll position 0; the window is shifted left and up by the scroll
    // offsets.
    const Gfx::Rect placed{m_canvasRect.Left - m_scroll.X, m_canvasRect.Top - m_scroll.Y,
        m_canvasRect.Right - m_scroll.X, m_canvasRect.Bottom - m_scroll.Y};
    (void)Ui::MoveWindow(m_canvas.GetHandle(), placed, Ui::Repaint::Yes);
}

void CVekPictureInput::Scroll(bool vertical, uint16_t request, int32_t position)
{
    int32_t& current = vertical ? m_scroll.Y : m_scroll.X;
    const int32_t maximum = vertical ? m_scrollMax.Y : m_scrollMax.X;
    // Arrows move 2 pixels and pages move 10; unknown requests change nothing. The result is
    // clamped, so a line down from 9 with a maximum of 10 stops at 10.
    int32_t next = current;
    switch (request) {
    case Ui::SB_LINEUP: next -= kLineStep; break;
    case Ui::SB_LINEDOWN: next += kLineStep; break;
    case Ui::SB_PAGEUP: next -= kPageStep; break;
    case Ui::SB_PAGEDOWN: next += kPageStep; break;
    case Ui::SB_TOP: next = 0; break;
    case Ui::SB_BOTTOM: next = maximum; break;
    case Ui::SB_THUMBTRACK: case Ui::SB_THUMBPOSITION: next = position; break;
    default: return;
    }
    current = std::clamp(next, 0, maximum);
    Ui::ScrollBar& bar = vertical ? m_vertical : m_horizontal;
    // A direction without a bar has no thumb to update; only the canvas moves.
    if (bar.IsCreated()) {
        Ui::ScrollInfo info;
        info.Mask = Ui::SIF_POS;
        info.Pos = current;
        (void)bar.SetInfo(info, Ui::Repaint::Yes);
    }
    PlaceCanvas();
}

void CVekPictureInput::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    // Around a canvas smaller than the control.
    painter.FillRect(Ui::GetClientRect(GetHandle()), kEmptyColor);
}

void CVekPictureInput::OnChar(wchar_t character, intptr_t)
{
    // "S" opens the scanner's settings and is still passed to the owner like any other character.
    if (character == L'S') {
        if (auto scanner = GetScanner())
            (void)scanner->ShowImagerSettings(static_cast<uintptr_t>(GetMainWindowOf(GetHandle())));
    }
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyCharacter, static_cast<uintptr_t>(character));
}

void CVekPictureInput::OnSetFocus(Ui::WindowHandle)
{
    // A disabled control neither arms the imager nor turns the border red.
    if (!Ui::IsWindowEnabled(GetHandle()))
        return;
    m_border.SetColor(kFocusColor);
    // The capture parameters are set before the read is submitted. The read names the canvas as
    // the window to tell, which is why 0x504 is handled there.
    if (auto scanner = GetScanner()) {
        (void)scanner->SetCaptureParameters(m_capture);
        (void)scanner->SubmitReadImage(static_cast<uintptr_t>(m_canvas.GetHandle()));
    }
}

void CVekPictureInput::OnKillFocus(Ui::WindowHandle)
{
    // Losing the focus cancels any pending read and turns the border white again.
    StopImager();
}

void CVekPictureInput::StopImager()
{
    if (auto scanner = GetScanner())
        (void)scanner->CancelReadImage();
    m_border.SetColor(kBorderColor);
}

void CVekPictureInput::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

intptr_t CVekPictureInput::OnOtherMessage(const Ui::Message& message)
{
    if (message.Number != Ui::WM_VSCROLL && message.Number != Ui::WM_HSCROLL)
        return 0;
    // The request is the low word of WParam and the thumb position is the high word, so thumb
    // positions are limited to 16 bits.
    Scroll(message.Number == Ui::WM_VSCROLL, static_cast<uint16_t>(message.WParam & 0xFFFF),
        static_cast<int32_t>((message.WParam >> 16) & 0xFFFF));
    return 0;
}

void CVekPictureInput::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("canvas", m_mode == CanvasMode::Fit ? "fit" : "scrolled");
    char text[64];
    // The reported canvas position is its current one, shifted by the scroll.
    std::snprintf(text, sizeof text, "%d,%d,%dx%d", m_canvasRect.Left - m_scroll.X, m_canvasRect.Top - m_scroll.Y,
        m_canvasRect.Width(), m_canvasRect.Height());
    writer.Field("canvas-rect", text);
    if (HasScrollBars()) {
        std::snprintf(text, sizeof text, "%d,%d", m_scroll.X, m_scroll.Y);
        writer.Field("scroll", text);
    }
    writer.ColorField("border-color", m_border.GetColor());
    writer.TextField("file", m_capture.File);
    static constexpr const char* kFormats[] = {"bmp", "jpg", "tif", "png"};
    // An image format outside 0..3 is clamped to the nearest name.
    writer.Field("format", kFormats[std::clamp(m_capture.ImageFormat, 0, 3)]);
    std::snprintf(text, sizeof text, "%d,%d,%dx%d", m_capture.Left, m_capture.Top, m_capture.Width, m_capture.Height);
    writer.Field("capture", text);
    writer.Field("quality", m_capture.Quality);
    // Reports "none" until the canvas has read a picture, even while the default picture shows.
    if (const CVekBitmap* picture = m_canvas.GetPicture()) {
        std::snprintf(text, sizeof text, "%dx%d", picture->GetWidth(), picture->GetHeight());
        writer.Field("picture", text);
    } else {
        writer.Field("picture", "none");
    }
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}
