// The calls on windows by handle.
//
// Divisions: helpers; state; geometry and z-order; text, font and colours;
// focus and capture; painting; timers, broadcast and the message loop.
//
// Each call changes the tree under its lock and sends its notifications
// after releasing it (a handler may call back into the tree).
#include "platform/ui/WindowCalls.h"

#include "platform/Thread.h"
#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowTree.h"

#include <algorithm>

namespace Ui {
namespace {

// ---------------------------------------------------------------------------
// Helpers

// Runs read on the window's state under the tree lock; fallback when it has gone.
template <typename Read, typename Value>
Value ReadState(WindowHandle window, Value fallback, Read read)
{
    // The read runs with the lock held, so it must not call anything that takes the tree lock
    // again, because std::mutex is not recursive. What it returns is copied out before the lock is
    // released, so callers get a snapshot.
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    return state ? read(*state) : fallback;
}

// Tells the window's owner; waits for it when that is another thread.
void Notify(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    // A None target is skipped, so callers can pass both halves of a lost pair, or a None previous
    // focus, without checking them. The send's result is dropped.
    if (window != WindowHandle::None)
        (void)Platform::SendMessage(window, number, wParam, lParam); // may re-enter the UI
}

bool IsAncestorOrSelf(const WindowState& ancestor, std::shared_ptr<WindowState> state)
{
    // Walks up through the weak parent links until a top-level window, whose Parent is empty, ends
    // the walk. Identity is by address, and a null start (a handle Find no longer knows) answers
    // false.
    for (; state; state = state->Parent.lock()) {
        if (state.get() == &ancestor)
            return true;
    }
    return false;
}

// Takes focus and capture away from a window (and its children) that can no
// longer hold them. Lock held; answers who lost what.
std::pair<WindowHandle, WindowHandle> DropFocusAndCapture(WindowTree& tree, const WindowState& state)
{
    std::pair<WindowHandle, WindowHandle> lost{WindowHandle::None, WindowHandle::None};
    // Example: hiding a dialog whose child edit holds the focus clears the focus and reports the
    // edit's handle in first. Focus is only cleared here; it is not moved to another window.
    if (tree.Focus != WindowHandle::None && IsAncestorOrSelf(state, tree.Find(tree.Focus))) {
        lost.first = tree.Focus;
        tree.Focus = WindowHandle::None;
    }
    if (tree.Capture != WindowHandle::None && IsAncestorOrSelf(state, tree.Find(tree.Capture))) {
        lost.second = tree.Capture;
        tree.Capture = WindowHandle::None;
    }
    return lost;
}

void NotifyLost(std::pair<WindowHandle, WindowHandle> lost)
{
    // Runs after the lock is released. WM_KILLFOCUS goes out with wParam 0 because the focus now
    // rests nowhere, then WM_CAPTURECHANGED follows. A None half sends nothing.
    Notify(lost.first, WM_KILLFOCUS, 0, 0);
    Notify(lost.second, WM_CAPTURECHANGED, 0, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// State

bool IsWindow(WindowHandle window)
{
    // Find can return a window whose Destroyed flag is set, so a found window counts only while
    // that flag is clear.
    return ReadState(window, false, [](const WindowState& state) { return !state.Destroyed; });
}

namespace {

// Sets or clears one style bit (WS_VISIBLE, WS_DISABLED); a window that can
// no longer take input loses focus and capture; then the owner hears of it
// through number (WParam 1 for "now shown / enabled"). Answers the bit's old
// state, false for a window that has gone.
template <typename Changed>
bool ChangeStyleBit(WindowHandle window, uint32_t bit, bool set, bool losesInput, uint32_t number, Changed changed)
{
    bool wasSet = false;
    std::pair<WindowHandle, WindowHandle> lost{WindowHandle::None, WindowHandle::None};
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        auto state = tree.Find(window);
        if (!state)
            return false;
        wasSet = (state->Style & bit) != 0;
        // An unchanged bit returns early, with no damage, no loss of focus or capture, and no
        // message.
        if (wasSet == set)
            return wasSet;
        WindowTree::DamageScreen(*state); // where it was, when hiding
        state->Style = set ? state->Style | bit : state->Style & ~bit;
        // The caller decides whether the change takes input away: hiding and disabling pass true,
        // showing and enabling pass false.
        if (losesInput)
            lost = DropFocusAndCapture(tree, *state);
        // changed runs with the lock still held, so it may touch the state and the tree's statics
        // but must not send messages.
        changed(*state);
        WindowTree::DamageScreen(*state); // where it is, when showing
    }
    NotifyLost(lost);
    // Example for wParam: WS_VISIBLE set gives 1 and cleared gives 0. For WS_DISABLED the sense
    // flips, so disabling (set true) gives 0 and enabling gives 1. The owners of lost focus and
    // capture hear before this message goes out.
    Notify(window, number, (bit == WS_VISIBLE) == set ? 1 : 0, 0);
    return wasSet;
}

} // namespace

bool ShowWindow(WindowHandle window, ShowMode mode)
{
    const bool show = mode == ShowMode::Show;
    // Only hiding takes focus and capture away. The answer is the old WS_VISIBLE bit.
    return ChangeStyleBit(window, WS_VISIBLE, show, !show, WM_SHOWWINDOW, [&](WindowState& state) {
        if (show) {
            WindowTree::AddDirty(state, std::nullopt, true);
            // IsShown also checks every ancestor, so a window shown under a hidden parent keeps
            // its whole-client dirty entry but is not marked for paint here.
            if (WindowTree::IsShown(state))
                WindowTree::MarkShownForPaint(state);
        }
    });
}

bool IsWindowVisible(WindowHandle window)
{
    return ReadState(window, false, [](const WindowState& state) { return WindowTree::IsShown(state); });
}

bool EnableWindow(WindowHandle window, bool enable)
{
    // WS_DISABLED is set when enable is false, and only disabling drops focus and capture. The
    // answer is the old WS_DISABLED bit, so true means the window was disabled.
    return ChangeStyleBit(window, WS_DISABLED, !enable, !enable, WM_ENABLE, [](WindowState&) {});
}

bool IsWindowEnabled(WindowHandle window)
{
    return ReadState(window, false, [](const WindowState& state) { return WindowTree::IsEnabledAll(state); });
}

uint32_t GetWindowStyle(WindowHandle window)
{
    return ReadState(window, 0u, [](const WindowState& state) { return state.Style; });
}

bool ModifyWindowStyle(WindowHandle window, uint32_t remove, uint32_t add)
{
    // Any bit outside the low 16 and the two scroll-bar bits, in either remove or add, fails the
    // whole call before the tree is touched.
    constexpr uint32_t kModifiable = 0x0000FFFF | WS_VSCROLL | WS_HSCROLL;
    if (((remove | add) & ~kModifiable) != 0)
        return false;
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    if (!state)
        return false;
    // Remove is applied before add, so a bit named in both ends up set. Only a real change marks
    // the window dirty. No message is sent, so the lock is simply held to the end.
    const uint32_t style = (state->Style & ~remove) | add;
    if (style != state->Style) {
        state->Style = style;
        WindowTree::AddDirty(*state, std::nullopt, true);
    }
    return true;
}

WindowHandle GetParent(WindowHandle window)
{
    return ReadState(window, WindowHandle::None, [](const WindowState& state) {
        // Parent is a weak link, so a top-level window, or one whose parent has gone, answers
        // None.
        auto parent = state.Parent.lock();
        return parent ? parent->Handle : WindowHandle::None;
    });
}

uint32_t GetWindowControlId(WindowHandle window)
{
    return ReadState(window, 0u, [](const WindowState& state) { return state.ControlId; });
}

WindowHandle GetChildById(WindowHandle parent, uint32_t controlId)
{
    return ReadState(parent, WindowHandle::None, [&](const WindowState& state) {
        // Only direct children are searched, from the top of the z-order down, so the first match
        // wins when several children share an id.
        for (const auto& child : state.Children) {
            if (child->ControlId == controlId)
                return child->Handle;
        }
        return WindowHandle::None;
    });
}

bool SetWindowUserData(WindowHandle window, intptr_t data)
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    if (!state)
        return false;
    // Stored under the lock without telling the window.
    state->UserData = data;
    return true;
}

intptr_t GetWindowUserData(WindowHandle window)
{
    return ReadState(window, intptr_t{0}, [](const WindowState& state) { return state.UserData; });
}

std::wstring GetWindowClassName(WindowHandle window)
{
    return ReadState(window, std::wstring(), [](const WindowState& state) { return state.ClassName; });
}

// ---------------------------------------------------------------------------
// Geometry and z-order

bool MoveWindow(WindowHandle window, const Gfx::Rect& bounds, Repaint repaint)
{
    // Moved and sized are decided under the lock from the old bounds. Their messages go out only
    // after the lock is released.
    bool moved = false;
    bool sized = false;
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        auto state = tree.Find(window);
        if (!state)
            return false;
        const Gfx::Rect old = state->Bounds;
        // Example: bounds that keep width and height but change Left give moved only, so just
        // WM_MOVE is sent; changing only the width sends just WM_SIZE.
        moved = old.Left != bounds.Left || old.Top != bounds.Top;
        sized = old.Width() != bounds.Width() || old.Height() != bounds.Height();
        // Screen damage is taken at the old bounds here and again at the new ones after the
        // update, so both the uncovered area and the newly covered area repaint.
        WindowTree::DamageScreen(*state);
        state->Bounds = bounds;
        if (sized) {
            // The dirty list was in the old client area; start again.
            state->Dirty.clear();
            WindowTree::AddDirty(*state, std::nullopt, true);
        } else if (repaint == Repaint::Yes) {
            WindowTree::AddDirty(*state, std::nullopt, true);
        }
        WindowTree::DamageScreen(*state);
    }
    if (moved)
        Notify(window, WM_MOVE, 0, MakePointParam(bounds.Left, bounds.Top));
    if (sized)
        Notify(window, WM_SIZE, 0, MakePointParam(bounds.Width(), bounds.Height()));
    return true;
}

bool SetWindowZOrder(WindowHandle window, ZOrder order)
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    if (!state)
        return false;
    // A window with no live parent counts as top-level. Only such windows may change their topmost
    // flag, and the flag is set before the new position is chosen.
    const bool topLevel = !state->Parent.lock();
    if (order == ZOrder::Topmost || order == ZOrder::NotTopmost) {
        if (!topLevel)
            return false;
        state->Topmost = order == ZOrder::Topmost;
    }
    auto& siblings = tree.SiblingsOf(*state);
    // The window is taken out first, so the searches below see only its siblings.
    std::erase(siblings, state);
    auto at = siblings.end();
    if (order == ZOrder::Bottom) {
        // Below everything, but a topmost window stays above the others.
        at = state->Topmost ? std::find_if(siblings.begin(), siblings.end(), [](const auto& s) { return !s->Topmost; })
                            : siblings.end();
    } else {
        // Top goes to the front, except that a top-level window that is not topmost goes just
        // below the last topmost one. Example: in [T1, T2, A, B] with only the T windows topmost,
        // moving B to the top gives [T1, T2, B, A]. If every sibling is topmost, find_if returns
        // end and the window is appended.
        at = siblings.begin();
        if (topLevel && !state->Topmost)
            at = std::find_if(siblings.begin(), siblings.end(), [](const auto& s) { return !s->Topmost; });
    }
    siblings.insert(at, state);
    // Only the window's own area is damaged, and no message is sent for a z-order change.
    WindowTree::DamageScreen(*state);
    return true;
}

WindowHandle GetRelatedWindow(WindowHandle window, Relation relation)
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    if (!state) {
        // An unknown handle answers None, except None itself, which stands for the top-level list:
        // Last gives its bottom window and every other relation gives its top one.
        if (window != WindowHandle::None || tree.TopLevel.empty())
            return WindowHandle::None;
        return relation == Relation::Last ? tree.TopLevel.back()->Handle : tree.TopLevel.front()->Handle;
    }
    if (relation == Relation::Parent) {
        auto parent = state->Parent.lock();
        return parent ? parent->Handle : WindowHandle::None;
    }
    if (relation == Relation::Child)
        return state->Children.empty() ? WindowHandle::None : state->Children.front()->Handle;
    const auto& siblings = tree.SiblingsOf(*state);
    // A found window sits in its own sibling list, so at points at it. Next moves down the
    // z-order, toward the back of the list, and Previous moves up.
    auto at = std::find(siblings.begin(), siblings.end(), state);
    switch (relation) {
    case Relation::First:
        return siblings.front()->Handle;
    case Relation::Last:
        return siblings.back()->Handle;
    case Relation::Next:
        return at + 1 == siblings.end() ? WindowHandle::None : (*(at + 1))->Handle;
    case Relation::Previous:
        return at == siblings.begin() ? WindowHandle::None : (*(at - 1))->Handle;
    default:
        return WindowHandle::None;
    }
}

std::vector<WindowHandle> GetTopLevelWindows()
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    std::vector<WindowHandle> handles;
    // Handles are copied under the lock, so the caller can send or post to them without holding
    // it.
    for (const auto& state : tree.TopLevel)
        handles.push_back(state->Handle);
    return handles;
}

Gfx::Rect GetWindowRect(WindowHandle window)
{
    return ReadState(window, Gfx::Rect{}, [](const WindowState& state) { return WindowTree::ScreenRect(state); });
}

Gfx::Rect GetClientRect(WindowHandle window)
{
    return ReadState(window, Gfx::Rect{}, [](const WindowState& state) {
        const Gfx::Rect client = WindowTree::ClientInWindow(state);
        // Only the client area's size is kept; its offset inside the border is dropped, so the
        // origin here is 0, 0.
        return Gfx::Rect{0, 0, client.Width(), client.Height()};
    });
}

Gfx::Point ClientToScreen(WindowHandle window, Gfx::Point point)
{
    const Gfx::Rect client =
        ReadState(window, Gfx::Rect{}, [](const WindowState& state) { return WindowTree::ClientScreenRect(state); });
    // The client's screen rectangle is read in one locked step, then the point is shifted by that
    // rectangle's top-left corner.
    return {point.X + client.Left, point.Y + client.Top};
}

Gfx::Point ScreenToClient(WindowHandle window, Gfx::Point point)
{
    const Gfx::Rect client =
        ReadState(window, Gfx::Rect{}, [](const WindowState& state) { return WindowTree::ClientScreenRect(state); });
    return {point.X - client.Left, point.Y - client.Top};
}

// ---------------------------------------------------------------------------
// Text, font and colours

bool SetWindowText(WindowHandle window, const std::wstring& text)
{
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        auto state = tree.Find(window);
        if (!state)
            return false;
        // The text is stored before WM_SETTEXT goes out, so a handler that reads it sees the new
        // value; the message carries none of the text itself.
        state->Text = text;
    }
    Notify(window, WM_SETTEXT, 0, 0);
    return true;
}

std::wstring GetWindowText(WindowHandle window)
{
    return ReadState(window, std::wstring(), [](const WindowState& state) { return state.Text; });
}

bool SetWindowFont(WindowHandle window, const std::optional<Gfx::FontDescription>& font, Repaint repaint)
{
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        auto state = tree.Find(window);
        if (!state)
            return false;
        state->Font = font;
        if (repaint == Repaint::Yes)
            WindowTree::AddDirty(*state, std::nullopt, true);
    }
    // lParam is 1 when a repaint was asked for and 0 otherwise. The dirty mark was already made
    // under the lock.
    Notify(window, WM_SETFONT, 0, repaint == Repaint::Yes ? 1 : 0);
    return true;
}

std::optional<Gfx::FontDescription> GetWindowFont(WindowHandle window)
{
    return ReadState(window, std::optional<Gfx::FontDescription>(),
                     [](const WindowState& state) { return state.Font; });
}

bool SetWindowColors(WindowHandle window, std::optional<Gfx::Color> text, std::optional<Gfx::Color> background)
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    if (!state)
        return false;
    state->TextColor = text;
    state->BackgroundColor = background;
    // New colours always repaint the whole client area with erase, and no message is sent.
    WindowTree::AddDirty(*state, std::nullopt, true);
    return true;
}

std::optional<Gfx::Color> GetWindowTextColor(WindowHandle window)
{
    return ReadState(window, std::optional<Gfx::Color>(), [](const WindowState& state) { return state.TextColor; });
}

std::optional<Gfx::Color> GetWindowBackgroundColor(WindowHandle window)
{
    return ReadState(window, std::optional<Gfx::Color>(),
                     [](const WindowState& state) { return state.BackgroundColor; });
}

// ---------------------------------------------------------------------------
// Focus and capture

WindowHandle SetFocus(WindowHandle window)
{
    WindowHandle previous = WindowHandle::None;
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        previous = tree.Focus;
        if (window != WindowHandle::None) {
            auto state = tree.Find(window);
            // A None target clears the focus. Any other window must be found, not destroyed, and
            // enabled along with every ancestor; a refused window answers None, not the previous
            // focus.
            if (!state || state->Destroyed || !WindowTree::IsEnabledAll(*state))
                return WindowHandle::None;
        }
        // Setting the focus a window already has sends nothing.
        if (previous == window)
            return previous;
        tree.Focus = window;
    }
    // The kill message goes first. Each message names the other window in wParam, and Notify skips
    // whichever side is None.
    Notify(previous, WM_KILLFOCUS, static_cast<uintptr_t>(window), 0);
    Notify(window, WM_SETFOCUS, static_cast<uintptr_t>(previous), 0);
    return previous;
}

WindowHandle GetFocus()
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    return tree.Focus;
}

WindowHandle SetCapture(WindowHandle window)
{
    WindowHandle previous = WindowHandle::None;
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        // Capture needs only a window that Find knows, and None releases it.
        if (window != WindowHandle::None && !tree.Find(window))
            return WindowHandle::None;
        previous = tree.Capture;
        if (previous == window)
            return previous;
        tree.Capture = window;
    }
    // Only the old capture hears, with the new capture in lParam; the new capture gets no message.
    Notify(previous, WM_CAPTURECHANGED, 0, static_cast<intptr_t>(window));
    return previous;
}

void ReleaseCapture()
{
    (void)SetCapture(WindowHandle::None);
}

WindowHandle GetCapture()
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    return tree.Capture;
}

// ---------------------------------------------------------------------------
// Painting

bool InvalidateRect(WindowHandle window, const std::optional<Gfx::Rect>& rect, Erase erase)
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    if (!state)
        return false;
    // No message is sent. AddDirty marks the window for paint only when it is shown.
    WindowTree::AddDirty(*state, rect, erase == Erase::Yes);
    return true;
}

bool ValidateWindow(WindowHandle window)
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    if (!state)
        return false;
    // Both the dirty list and the erase request are dropped. The platform's paint-pending mark is
    // cleared too, so no WM_PAINT remains due.
    state->Dirty.clear();
    state->EraseWanted = false;
    (void)Platform::SetWindowPaintPending(window, false);
    return true;
}

bool GetUpdateRect(WindowHandle window, Gfx::Rect& rect)
{
    // Example: two dirty rectangles at opposite corners give one bounding rectangle that also
    // covers the clean space between them. The union starts from a default Rect, the same value a
    // window that has gone yields.
    rect = ReadState(window, Gfx::Rect{}, [](const WindowState& state) {
        Gfx::Rect bounds;
        for (const Gfx::Rect& dirty : state.Dirty)
            bounds = bounds.Union(dirty);
        return bounds;
    });
    return !rect.IsEmpty();
}

bool UpdateWindow(WindowHandle window)
{
    Gfx::Rect dirty;
    if (!IsWindow(window))
        return false;
    // WM_PAINT is sent, not posted, so painting runs before UpdateWindow returns. A clean window
    // still answers true.
    if (GetUpdateRect(window, dirty))
        Notify(window, WM_PAINT, 0, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Timers, broadcast and the message loop

bool SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMs)
{
    // Passes straight through to the platform's timers; this layer keeps no timer state.
    return Platform::SetTimer(window, id, periodMs);
}

bool KillTimer(WindowHandle window, uintptr_t id)
{
    return Platform::KillTimer(window, id);
}

void BroadcastMessage(uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    // Posts go to a snapshot of the top-level list and do not wait. A window that has gone
    // meanwhile is ignored, and child windows are not reached.
    for (WindowHandle window : GetTopLevelWindows())
        (void)Platform::PostMessage(window, number, wParam, lParam);
}

int RunMessageLoop(const Platform::CancelToken* cancel)
{
    Message message;
    // The loop ends when GetMessage answers false, and the last message it filled is tested below.
    while (Platform::GetMessage(message, cancel)) {
        TranslateMessage(message);
        Platform::DispatchMessage(message); // may re-enter the UI or run a nested loop
    }
    // A WM_QUIT answers its WParam as the exit code unless the token was also cancelled, in which
    // case cancellation wins. Any other ending answers kCancelledLoop.
    if (message.Number == WM_QUIT && !(cancel && cancel->IsCancelled()))
        return static_cast<int>(message.WParam);
    return kCancelledLoop;
}

} // namespace Ui
