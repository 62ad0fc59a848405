// The headless presenter.
#include "platform/ui/HeadlessPresenter.h"

#include "platform/ui/gfx/Painter.h"
#include "platform/ui/gfx/PngCodec.h"

namespace Ui {

// Keeps its own copy of the screen. When the size differs, the whole surface is copied and area is
// ignored; otherwise only area is blitted, at the same position.
void HeadlessPresenter::Present(const Gfx::Surface& screen, const Gfx::Rect& area)
{
    std::lock_guard guard(m_lock);
    if (m_screen.GetSize() != screen.GetSize()) {
        m_screen = screen.Clone(); // first screen, or the screen size changed
        return;
    }
    Gfx::Painter painter(m_screen);
    painter.Blit({area.Left, area.Top}, screen, area);
}

Gfx::Surface HeadlessPresenter::GetScreen() const
{
    std::lock_guard guard(m_lock);
    // Returns a clone, so later presents do not change the caller's pixels.
    return m_screen.Clone();
}

Gfx::Status HeadlessPresenter::WritePng(const std::filesystem::path& path) const
{
    std::lock_guard guard(m_lock);
    // Still empty until the first Present.
    if (m_screen.IsEmpty())
        return Gfx::Failure{"nothing has been presented yet"};
    return Gfx::WritePngFile(m_screen, path);
}

} // namespace Ui
