// The screen: its size, the compositor and the damage list.
#include "platform/ui/Display.h"

#include "platform/terminal/TerminalProfile.h"
#include "platform/ui/WindowTree.h"
#include "platform/ui/gfx/Painter.h"

#include <mutex>
#include <optional>
#include <vector>

namespace Ui {
namespace {

// Process-wide screen state; every field is read and written only with Lock held.
struct Screen {
    std::mutex Lock;                  // after the tree lock, never before it
    std::optional<Gfx::Size> Size;    // guarded by Lock: nullopt until first asked
    std::vector<Gfx::Rect> Damage;    // guarded by Lock: screen coordinates
    uint64_t Generation = 0;          // guarded by Lock
};

Screen& TheScreen()
{
    // Created on the first call (static initialisation runs once, even across threads) and never
    // freed.
    static Screen* screen = new Screen();
    return *screen;
}

// Caller holds screen.Lock. The first call reads the terminal profile; a side outside 1..4096,
// e.g. a width of 0 or 5000, falls back to 240 x 320. The result is cached, so the profile is read
// only once.
Gfx::Size SizeLocked(Screen& screen)
{
    if (!screen.Size) {
        const Platform::TerminalProfile profile = Platform::TerminalProfile::LoadWithoutHostFacts();
        Gfx::Size size{profile.ScreenWidth, profile.ScreenHeight};
        if (size.Width < 1 || size.Height < 1 || size.Width > 4096 || size.Height > 4096)
            size = {240, 320};
        screen.Size = size;
    }
    return *screen.Size;
}

// Draws a window and its children, bottom of the z-order first. clip is in
// screen coordinates. Tree lock held.
void ComposeWindow(Gfx::Painter& painter, const WindowState& state, const Gfx::Rect& clip)
{
    // Returning here also leaves out every child of a hidden window.
    if (!(state.Style & WS_VISIBLE))
        return;
    const Gfx::Rect screen = WindowTree::ScreenRect(state);
    const Gfx::Rect visible = screen.Intersect(clip);
    if (visible.IsEmpty())
        return;
    painter.Save();
    painter.IntersectClip(visible);
    // A window with no pixels is filled white over its UnpaintedSize, measured from its top-left
    // corner.
    if (state.Pixels.IsEmpty()) // never painted: white
        painter.FillRect({screen.Left, screen.Top, screen.Left + state.UnpaintedSize.Width,
                             screen.Top + state.UnpaintedSize.Height},
            Gfx::kWhite);
    else
        painter.Blit({screen.Left, screen.Top}, state.Pixels, state.Pixels.GetBounds());
    painter.Restore();
    // Children are clipped to the parent's client area within the incoming clip, so they never
    // draw outside it.
    const Gfx::Rect childClip = WindowTree::ClientScreenRect(state).Intersect(clip);
    // Reverse order draws the back of the list first, so the front child ends up on top.
    for (auto it = state.Children.rbegin(); it != state.Children.rend(); ++it)
        ComposeWindow(painter, **it, childClip);
}

} // namespace

Gfx::Size Display::GetScreenSize()
{
    Screen& screen = TheScreen();
    std::lock_guard guard(screen.Lock);
    return SizeLocked(screen);
}

bool Display::SetScreenSize(Gfx::Size size)
{
    if (size.Width < 1 || size.Height < 1 || size.Width > 4096 || size.Height > 4096)
        return false;
    {
        Screen& screen = TheScreen();
        std::lock_guard guard(screen.Lock);
        screen.Size = size;
    }
    // Called after the lock is released because Damage takes the same non-recursive mutex itself.
    Damage({0, 0, size.Width, size.Height});
    return true;
}

Gfx::Surface Display::Compose()
{
    WindowTree& tree = WindowTree::Get();
    // The tree lock is taken before GetScreenSize takes the screen lock, keeping the order that
    // Screen::Lock requires.
    std::lock_guard guard(tree.Lock);
    const Gfx::Size size = GetScreenSize();
    Gfx::Surface surface = Gfx::Surface::Create(size.Width, size.Height, Gfx::kBlack);
    Gfx::Painter painter(surface);
    const Gfx::Rect whole{0, 0, size.Width, size.Height};
    for (auto it = tree.TopLevel.rbegin(); it != tree.TopLevel.rend(); ++it)
        ComposeWindow(painter, **it, whole);
    return surface;
}

void Display::Damage(const Gfx::Rect& screenArea)
{
    Screen& screen = TheScreen();
    std::lock_guard guard(screen.Lock);
    const Gfx::Size size = SizeLocked(screen);
    const Gfx::Rect whole{0, 0, size.Width, size.Height};
    const Gfx::Rect area = screenArea.Intersect(whole);
    if (area.IsEmpty())
        return;
    // An area that is already fully covered by one existing rectangle is dropped without bumping
    // Generation.
    for (const Gfx::Rect& damaged : screen.Damage) {
        if (damaged.Intersect(area) == area)
            return;
    }
    // Once 16 rectangles are held, the list collapses to a single whole-screen rectangle.
    if (screen.Damage.size() >= kMaxDamageRects)
        screen.Damage.assign(1, whole);
    else
        screen.Damage.push_back(area);
    ++screen.Generation;
}

bool Display::HasDamage()
{
    Screen& screen = TheScreen();
    std::lock_guard guard(screen.Lock);
    return !screen.Damage.empty();
}

uint64_t Display::GetDamageGeneration()
{
    Screen& screen = TheScreen();
    std::lock_guard guard(screen.Lock);
    return screen.Generation;
}

bool Display::Refresh(Presenter& presenter)
{
    Gfx::Rect area;
    {
        Screen& screen = TheScreen();
        std::lock_guard guard(screen.Lock);
        // The union is the bounding box of all damage, so it can include parts that were not
        // damaged. The list is cleared before Compose, so damage added during composing is kept.
        for (const Gfx::Rect& damaged : screen.Damage)
            area = area.Union(damaged);
        screen.Damage.clear();
    }
    if (area.IsEmpty())
        return false;
    // Damage that comes in meanwhile stays for the next refresh.
    const Gfx::Surface screen = Compose();
    // Clipped to the composed surface, since the screen may have been resized after the damage was
    // recorded.
    presenter.Present(screen, area.Intersect(screen.GetBounds()));
    return true;
}

} // namespace Ui
