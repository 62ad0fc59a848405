/*
 * Implements the base status element: creating its pop-up window, loading pictures under the lock,
 * the show/hide timer cycle and the paint path. Each timer tick runs Refresh, which invalidates
 * the window only when Update reports new content, the element is dirty or the owner's caption
 * changed. OnPaint then draws the background and the subclass content under m_lock and clears the
 * dirty flag. The picture setters take the same lock, so replacing a picture and painting never
 * overlap, and they mark the element dirty so the next round repaints it.
 */
#include "screen/CVekStatusElement.h"

#include "screen/CFormBackground.h"
#include "screen/StatusWindows.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

CVekStatusElement::CVekStatusElement(std::wstring className)
    : m_className(std::move(className))
{
}

CVekStatusElement::~CVekStatusElement()
{
    Destroy();
}

bool CVekStatusElement::SetFramePicture(std::wstring_view terminalPath)
{
    std::lock_guard lock(m_lock);
    m_dirty = true;
    // The old strip is dropped before the load is tried, so a failed load or an empty path leaves
    // no strip and the built-in one draws.
    m_framePicture.reset();
    auto picture = std::make_unique<CVekBitmap>();
    if (terminalPath.empty() || !picture->LoadFile(terminalPath))
        return false;
    // Pixels of kFrameKey show the background through the strip.
    picture->SetTransparentColor(kFrameKey);
    m_framePicture = std::move(picture);
    return true;
}

bool CVekStatusElement::Create(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return Ui::Window::Create(
        {m_className, Ui::WS_POPUP, Gfx::Rect::FromSize(x, y, width, height), Ui::WindowHandle::None, 0, L"",
            true});
}

bool CVekStatusElement::Move(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Not under the lock: moving from another thread waits for the window's
    // own thread, which takes the lock to paint.
    (void)Ui::MoveWindow(GetHandle(), Gfx::Rect::FromSize(x, y, width, height), Ui::Repaint::Yes);
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Topmost);
    // Marked dirty so the next refresh round repaints, even when the content itself did not
    // change.
    m_dirty = true;
    return true;
}

bool CVekStatusElement::SetPicture(std::wstring_view terminalPath)
{
    std::lock_guard lock(m_lock);
    m_dirty = true;
    // An empty path removes the element's own picture and succeeds, and leaves the shared-picture
    // flag as it was.
    if (terminalPath.empty()) {
        m_picture.reset();
        return true;
    }
    auto picture = std::make_unique<CVekBitmap>();
    if (!picture->LoadFile(terminalPath))
        return false;
    m_picture = std::move(picture);
    // Giving the element a picture of its own turns the shared form picture off, so DrawBackground
    // draws this one instead.
    m_useSharedPicture = false;
    return true;
}

void CVekStatusElement::Show()
{
    // Set before the timer so that OnTimer, reading m_shown, keeps re-arming; marking dirty and
    // invalidating paints the element at once rather than on the first tick.
    m_shown = true;
    (void)Ui::SetTimer(GetHandle(), kRefreshTimer, m_intervalMs);
    (void)Ui::ShowWindow(GetHandle(), Ui::ShowMode::Show);
    m_dirty = true;
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekStatusElement::Hide()
{
    // Cleared so a refresh round already running does not re-arm the timer after Hide.
    m_shown = false;
    (void)Ui::KillTimer(GetHandle(), kRefreshTimer);
    (void)Ui::ShowWindow(GetHandle(), Ui::ShowMode::Hide);
}

void CVekStatusElement::Refresh()
{
    // The owner's caption takes part in the change test; with no owner it is empty.
    const std::wstring caption =
        GetStatusOwner() != Ui::WindowHandle::None ? Ui::GetWindowText(GetStatusOwner()) : std::wstring();
    // Update runs every round even when already dirty, so the subclass's stored state keeps up
    // with the terminal.
    const bool changed = Update();
    if (changed || m_dirty || caption != m_caption) {
        // Only the caption is recorded here; m_dirty stays set until OnPaint clears it.
        m_caption = caption;
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
    }
}

void CVekStatusElement::OnTimer(uintptr_t id)
{
    if (id != kRefreshTimer)
        return;
    (void)Ui::KillTimer(GetHandle(), kRefreshTimer);
    Refresh();
    // The timer is stopped before the round and set again after it, so rounds are spaced by the
    // interval counted from the end of the previous round; it is re-armed only while shown.
    if (m_shown)
        (void)Ui::SetTimer(GetHandle(), kRefreshTimer, m_intervalMs);
}

void CVekStatusElement::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    // The whole client rectangle is repainted whatever dirty rectangle the paint asked for.
    const Gfx::Rect area = Ui::GetClientRect(GetHandle());
    std::lock_guard lock(m_lock);
    DrawBackground(painter, area);
    DrawContent(painter, area);
    // Cleared only after drawing, so the next refresh round repaints only if something marks the
    // element again or its content changes.
    m_dirty = false;
}

void CVekStatusElement::DrawBackground(Gfx::Painter& painter, const Gfx::Rect& area)
{
    // The form's colour is used only when the element follows it and there is a status owner;
    // otherwise the element's own background colour is used.
    const bool following = m_useRecordColour && GetStatusOwner() != Ui::WindowHandle::None;
    painter.FillRect(area, following ? CFormBackground::Get().GetColor() : m_backgroundColour.load());
    if (m_useSharedPicture && CFormBackground::Get().HasPicture()) {
        // The part of the form's picture under the element's window.
        const Gfx::Rect window = Ui::GetWindowRect(GetHandle());
        CFormBackground::Get().Paint(painter, window, {0, 0});
    } else if (m_picture) {
        (void)m_picture->Draw(painter, 0, 0, {0, 0, 0, 0}, 1.0F, 1.0F);
    }
}

void CVekStatusElement::DrawStripFrame(Gfx::Painter& painter, const CVekBitmap& strip, int32_t count, int32_t index)
{
    // Nothing is drawn for an empty strip, a non-positive count or an index outside 0..count-1.
    if (strip.IsEmpty() || count <= 0 || index < 0 || index >= count)
        return;
    // Frames have equal width and the remainder columns are unused; for example, a strip 130 wide
    // with 13 frames gives 10, and index 3 draws columns 30 to 40.
    const int32_t frameWidth = strip.GetWidth() / count;
    if (frameWidth <= 0)
        return;
    (void)strip.Draw(painter, 0, 0, {index * frameWidth, 0, (index + 1) * frameWidth, strip.GetHeight()}, 1.0F, 1.0F);
}

CVekBitmap CVekStatusElement::NewBitmap(uint32_t resource)
{
    CVekBitmap picture;
    // The transparent colour is set only on a successful load; a failed load returns an empty
    // bitmap, which DrawStripFrame skips.
    if (picture.LoadResource(resource))
        picture.SetTransparentColor(kFrameKey);
    return picture;
}

void CVekStatusElement::DescribeTo(Ui::DumpWriter& writer) const
{
    writer.Field("shown", static_cast<int64_t>(m_shown ? 1 : 0));
    writer.Field("follow-form", static_cast<int64_t>(m_useRecordColour ? 1 : 0));
    writer.ColorField("element-background", m_backgroundColour.load());
    writer.ColorField("fill", m_fillColour.load());
    writer.Field("shared-picture", static_cast<int64_t>(m_useSharedPicture ? 1 : 0));
    // The flags and colours above are atomics read without the lock; only the pictures and
    // DescribeContent are read under it.
    std::lock_guard lock(m_lock);
    writer.Field("picture", static_cast<int64_t>(m_picture ? 1 : 0));
    writer.Field("strip", static_cast<int64_t>(m_framePicture ? 1 : 0));
    DescribeContent(writer);
}
