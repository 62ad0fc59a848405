// Window objects: creation, destruction, dispatch and painting sessions.
//
// Divisions: the tree's helpers; the dispatch exception hook; creating and
// destroying; dispatch; painting.
#include "platform/ui/Window.h"

#include "platform/Thread.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/PaintContext.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/WindowTree.h"
#include "platform/ui/gfx/FontLibrary.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

namespace Ui {

// ---------------------------------------------------------------------------
// The tree's helpers

WindowTree& WindowTree::Get()
{
    // A function-local static is set up once even when several threads make the first call.
    // Because the tree is reached through a pointer that is never deleted, no destructor runs for
    // it at process exit.
    static WindowTree* tree = new WindowTree(); // outlives every thread's windows
    return *tree;
}

// Every caller in this file holds tree.Lock, because the map is shared by all threads. An unknown
// handle gives null rather than inserting an entry, as operator[] would.
std::shared_ptr<WindowState> WindowTree::Find(WindowHandle window)
{
    auto found = Windows.find(static_cast<uintptr_t>(window));
    return found == Windows.end() ? nullptr : found->second;
}

// The client area is in window coordinates. A border takes one pixel from each side, so a 10x6
// bordered window gives {1,1,9,5}. A 2x2 bordered window inflates to {1,1,1,1}, which is empty, so
// the result is the plain empty rectangle.
Gfx::Rect WindowTree::ClientInWindow(const WindowState& state)
{
    Gfx::Rect client{0, 0, state.Bounds.Width(), state.Bounds.Height()};
    if (state.Style & WS_BORDER)
        client = client.Inflate(-1, -1);
    if (client.IsEmpty())
        return Gfx::Rect{};
    return client;
}

// A top-level window's Bounds are already in screen coordinates. A child's Bounds are shifted by
// its parent's client origin on screen, found recursively. For example, a bordered parent at
// (100,50) puts a child with bounds starting at (10,10) at screen (111,61).
Gfx::Rect WindowTree::ScreenRect(const WindowState& state)
{
    Gfx::Rect rect = state.Bounds;
    if (auto parent = state.Parent.lock()) {
        const Gfx::Rect client = ClientScreenRect(*parent);
        rect = rect.Offset(client.Left, client.Top);
    }
    return rect;
}

// Combines the window's screen position with its client offset, so the result is the client area
// in screen coordinates.
Gfx::Rect WindowTree::ClientScreenRect(const WindowState& state)
{
    const Gfx::Rect screen = ScreenRect(state);
    const Gfx::Rect client = ClientInWindow(state);
    return {screen.Left + client.Left, screen.Top + client.Top, screen.Left + client.Right,
            screen.Top + client.Bottom};
}

// A window counts as shown only when it and every ancestor carry WS_VISIBLE. A parent whose state
// has expired ends the walk as if the window were top-level.
bool WindowTree::IsShown(const WindowState& state)
{
    if (!(state.Style & WS_VISIBLE))
        return false;
    auto parent = state.Parent.lock();
    return !parent || IsShown(*parent);
}

// Same walk as IsShown: WS_DISABLED on any ancestor disables the whole chain.
bool WindowTree::IsEnabledAll(const WindowState& state)
{
    if (state.Style & WS_DISABLED)
        return false;
    auto parent = state.Parent.lock();
    return !parent || IsEnabledAll(*parent);
}

// Returns a reference into the tree itself, so the caller must keep holding tree.Lock while using
// or changing the vector.
std::vector<std::shared_ptr<WindowState>>& WindowTree::SiblingsOf(const WindowState& state)
{
    if (auto parent = state.Parent.lock())
        return parent->Children;
    return TopLevel;
}

// The rectangle is in client coordinates and is clipped to the client area; nullopt stands for the
// whole client area. A rectangle lying wholly outside the client area adds nothing and does not
// set the erase flag.
void WindowTree::AddDirty(WindowState& state, std::optional<Gfx::Rect> rect, bool erase)
{
    const Gfx::Rect client = ClientInWindow(state);
    const Gfx::Rect whole{0, 0, client.Width(), client.Height()};
    const Gfx::Rect area = rect ? rect->Intersect(whole) : whole;
    if (area.IsEmpty())
        return;
    // The erase request is sticky: once any invalidation asked for erasing, the next WM_PAINT
    // erases, even if later invalidations did not ask.
    state.EraseWanted = state.EraseWanted || erase;
    // A rectangle already covered adds nothing; past the bound the whole
    // window is dirty, which is never wrong, only slower.
    for (const Gfx::Rect& dirty : state.Dirty) {
        // Only full containment is skipped. Rectangles that merely overlap are still stored
        // separately and are unioned at paint time.
        if (dirty.Intersect(area) == area)
            return;
    }
    // With 8 rectangles already stored, a ninth that is not covered by any of them replaces the
    // whole list with the single whole-client rectangle.
    if (state.Dirty.size() >= Window::kMaxDirtyRects)
        state.Dirty.assign(1, whole);
    else
        state.Dirty.push_back(area);
    // A hidden window collects dirt without a pending flag. MarkShownForPaint raises the flag
    // later, when the window is shown.
    if (IsShown(state))
        (void)Platform::SetWindowPaintPending(state.Handle, true);
}

// The walk stops at any child without WS_VISIBLE, because none of that child's descendants can be
// shown either.
void WindowTree::MarkShownForPaint(const WindowState& state)
{
    if (!(state.Style & WS_VISIBLE))
        return;
    if (!state.Dirty.empty())
        (void)Platform::SetWindowPaintPending(state.Handle, true);
    for (const auto& child : state.Children)
        MarkShownForPaint(*child);
}

// Damages the whole window rectangle, border included, so the compositor redraws that area of the
// screen.
void WindowTree::DamageScreen(const WindowState& state)
{
    if (IsShown(state))
        Display::Damage(ScreenRect(state));
}

// ---------------------------------------------------------------------------
// The dispatch exception hook

namespace {

std::mutex g_hookLock;
DispatchExceptionHook g_exceptionHook; // guarded by g_hookLock

// The hook is copied under the lock and called outside it, so a hook may itself call
// SetDispatchExceptionHook without deadlocking.
void ReportDispatchException(const Message& message, std::exception_ptr error)
{
    DispatchExceptionHook hook;
    {
        std::lock_guard guard(g_hookLock);
        hook = g_exceptionHook;
    }
    if (hook) {
        try {
            hook(message, error);
        } catch (...) {
            // A failing hook must not end the process either.
        }
        return;
    }
    // Without a hook, the report goes to stderr. An exception that is not a std::exception keeps
    // the generic text.
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        what = exception.what();
    } catch (...) {
    }
    std::fprintf(stderr, "vekui: exception in the handler of message 0x%X: %s\n",
                 static_cast<unsigned>(message.Number), what.c_str());
}

// Asks the owner thread to destroy one of its windows.
uint32_t DestroyRequestMessage()
{
    // Registered once per process; static initialisation is thread-safe, so every thread compares
    // against the same number.
    static const uint32_t number = Platform::RegisterWindowMessage("VekUi Destroy");
    return number;
}

// Asks the owner thread for a window's own dump fields (Dump.cpp sends it).
uint32_t DescribeMessage()
{
    static const uint32_t number = Platform::RegisterWindowMessage("VekUi Describe");
    return number;
}

} // namespace

// Setting an empty hook brings back the stderr report in ReportDispatchException.
void SetDispatchExceptionHook(DispatchExceptionHook hook)
{
    std::lock_guard guard(g_hookLock);
    g_exceptionHook = std::move(hook);
}

// ---------------------------------------------------------------------------
// Creating and destroying

Window::Window() : m_alive(std::make_shared<bool>(true)) {}

// The flag is cleared before Destroy so that DestroyOnOwner leaves the members of a dying object
// alone. Any dispatch frame still on the stack also sees that the object is gone.
Window::~Window()
{
    *m_alive = false;
    if (IsCreated())
        Destroy();
}

// The object may only be used on its owner thread, so other threads get null even for a live
// handle.
Window* Window::FromHandle(WindowHandle window)
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto state = tree.Find(window);
    if (!state || state->OwnerThreadId != Platform::GetCurrentThreadId())
        return nullptr;
    return state->Object;
}

bool Window::Create(const WindowCreation& creation)
{
    if (IsCreated())
        return false;
    // The state is filled in before the tree lock is taken. The handle comes from registering this
    // object as the message handler.
    auto state = std::make_shared<WindowState>();
    state->Object = this;
    state->OwnerThreadId = Platform::GetCurrentThreadId();
    state->ClassName = creation.ClassName;
    state->Style = creation.Style;
    state->Bounds = creation.Bounds;
    state->ControlId = creation.ControlId;
    state->Text = creation.Text;
    state->Handle = Platform::RegisterWindow(*this);
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        std::shared_ptr<WindowState> parent;
        if (creation.Parent != WindowHandle::None) {
            parent = tree.Find(creation.Parent);
            // The handle registered above is given back, so a failed Create leaves nothing behind.
            if (!parent) {
                (void)Platform::UnregisterWindow(state->Handle);
                return false;
            }
        }
        state->Parent = parent;
        state->Topmost = !parent && creation.Topmost;
        // Kept at least 1x1, matching the minimum surface size used at paint time.
        state->UnpaintedSize = {std::max(1, state->Bounds.Width()), std::max(1, state->Bounds.Height())};
        auto& siblings = tree.SiblingsOf(*state);
        // New windows go on top of their siblings (below topmost ones unless topmost).
        auto at = siblings.begin();
        // The front of a sibling list is the top. Children and topmost windows go first. Another
        // top-level window goes just after the last topmost one: with [T1, T2, A], a new window
        // lands at index 2.
        if (!state->Topmost && !parent) {
            at = std::find_if(siblings.begin(), siblings.end(), [](const auto& s) { return !s->Topmost; });
        }
        siblings.insert(at, state);
        tree.Windows[static_cast<uintptr_t>(state->Handle)] = state;
        // Every new window starts wholly dirty and asks for erasing. The paint-pending flag is
        // raised only if the window is already shown.
        WindowTree::AddDirty(*state, std::nullopt, true);
        WindowTree::DamageScreen(*state);
    }
    m_handle = state->Handle;
    m_state = state;
    m_surface = {}; // made white at the first paint session
    // The WM_CREATE handler may delete this object; the copy of the flag outlives it.
    auto alive = m_alive;
    const intptr_t answer = HandleMessage(Message{m_handle, WM_CREATE, 0, 0}); // may re-enter the tree
    if (!*alive)
        return false;
    // DestroyOnOwner also sends WM_DESTROY, so a window whose WM_CREATE answered -1 still hears of
    // its destruction.
    if (answer == -1) {
        DestroyOnOwner();
        return false;
    }
    // A WM_CREATE handler may have destroyed the window itself, in which case creation reports
    // false.
    return IsCreated();
}

bool Window::Destroy()
{
    if (!IsCreated())
        return false;
    // Goes through the destroy request message, so the owner thread does the work even when called
    // from elsewhere.
    return DestroyWindow(m_handle);
}

void Window::DestroyOnOwner()
{
    if (!IsCreated())
        return;
    const WindowHandle handle = m_handle;
    auto alive = m_alive;
    // The local copy keeps the state alive after m_state is reset and the map entry is erased.
    std::shared_ptr<WindowState> state = m_state;
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        if (state->Destroyed)
            return; // already on its way (a handler destroyed it again)
        state->Destroyed = true;
    }
    (void)HandleMessage(Message{handle, WM_DESTROY, 0, 0}); // may re-enter the tree
    // Children go after their parent heard of it, each on its own owner thread.
    std::vector<WindowHandle> children;
    {
        // Child handles are collected under the lock, but the children are destroyed after
        // releasing it. DestroyWindow may wait on another owner thread, and that thread needs the
        // lock to destroy its own window.
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        for (const auto& child : state->Children)
            children.push_back(child->Handle);
    }
    for (WindowHandle child : children)
        DestroyWindow(child);
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        // Damaging the screen while the state still has its parent makes the compositor redraw
        // what this window covered.
        WindowTree::DamageScreen(*state);
        auto& siblings = tree.SiblingsOf(*state);
        std::erase(siblings, state);
        tree.Windows.erase(static_cast<uintptr_t>(handle));
        // Focus and capture are cleared so they never name a handle that has left the map.
        if (tree.Focus == handle)
            tree.Focus = WindowHandle::None;
        if (tree.Capture == handle)
            tree.Capture = WindowHandle::None;
        // Anyone still holding the state can no longer reach the object through it.
        state->Object = nullptr;
    }
    (void)Platform::UnregisterWindow(handle);
    // If WM_DESTROY deleted the object, or the destructor is running, the members are not touched.
    if (*alive) {
        m_handle = WindowHandle::None;
        m_state.reset();
        m_hooks.clear();
    }
}

// Unknown handles and windows already being destroyed answer false without sending anything.
bool DestroyWindow(WindowHandle window)
{
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        auto state = tree.Find(window);
        if (!state || state->Destroyed)
            return false;
    }
    // Destroying is the owner's: on the owner thread this runs at once,
    // elsewhere it waits until the owner has done it (or has gone).
    auto sent = Platform::SendMessage(window, DestroyRequestMessage(), 0, 0);
    // A failed send, or any answer but 1 from the owner, counts as not destroyed.
    return sent.Ok() && sent.Value() == 1;
}

// ---------------------------------------------------------------------------
// Dispatch

uint64_t Window::AddMessageHook(MessageHook hook)
{
    if (!IsCreated())
        return 0;
    // Ids start at 1 and only grow, so 0 never names a hook and ids are not reused.
    const uint64_t id = m_nextHookId++;
    m_hooks.emplace_back(id, std::move(hook));
    return id;
}

void Window::RemoveMessageHook(uint64_t id)
{
    // An unknown id, or 0, changes nothing.
    std::erase_if(m_hooks, [&](const auto& item) { return item.first == id; });
}

intptr_t Window::HandleMessage(const Message& message)
{
    // Held across the handler: a handler may delete this object.
    auto alive = m_alive;
    try {
        return RunHooksAndDispatch(message);
    } catch (...) {
        ReportDispatchException(message, std::current_exception());
    }
    // A paint whose handler threw must still end, or WM_PAINT comes back for ever.
    if (*alive && message.Number == WM_PAINT && IsCreated())
        (void)ValidateWindow(m_handle);
    return 0;
}

intptr_t Window::RunHooksAndDispatch(const Message& message)
{
    // The runtime's own requests are served before the hooks, so no hook can consume a destroy or
    // describe request.
    if (message.Number >= Platform::kFirstRegisteredMessage) {
        if (message.Number == DestroyRequestMessage()) {
            DestroyOnOwner();
            return 1;
        }
        if (message.Number == DescribeMessage()) {
            // The sender passes a DumpWriter pointer in WParam.
            DescribeTo(*reinterpret_cast<DumpWriter*>(message.WParam));
            return 1;
        }
    }
    if (!m_hooks.empty()) {
        auto alive = m_alive;
        // Newest first; a hook may remove hooks, so walk a copy.
        auto hooks = m_hooks;
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
            intptr_t result = 0;
            if (it->second(message, result))
                return result;
            // A hook that deleted the object ends the walk; neither the remaining hooks nor
            // Dispatch run.
            if (!*alive)
                return 0;
        }
    }
    return Dispatch(message);
}

intptr_t Window::Dispatch(const Message& message)
{
    // Coordinates are unpacked from LParam only by the cases that need them.
    const auto point = [&] { return Gfx::Point{PointParamX(message.LParam), PointParamY(message.LParam)}; };
    switch (message.Number) {
    case WM_CREATE:
        return OnCreate();
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_PAINT:
        PaintNow();
        return 0;
    case WM_ERASEBKGND: {
        auto* painter = reinterpret_cast<Gfx::Painter*>(message.WParam);
        // Without a painter there is nothing to erase into, so the answer is 0: not erased.
        if (!painter)
            return 0;
        if (OnEraseBackground(*painter))
            return 1;
        // The fill covers the client rectangle; the painter is already translated and clipped to
        // the dirty part.
        const auto background = GetWindowBackgroundColor(m_handle);
        if (!background)
            return 0;
        painter->FillRect(GetClientRect(m_handle), *background);
        return 1;
    }
    case WM_SHOWWINDOW:
        OnShowWindow(message.WParam != 0);
        return 0;
    case WM_ENABLE:
        OnEnable(message.WParam != 0);
        return 0;
    case WM_MOVE:
        OnMove(point());
        return 0;
    case WM_SIZE:
        // The new width and height arrive packed in LParam the same way a point is.
        OnSize(Gfx::Size{PointParamX(message.LParam), PointParamY(message.LParam)});
        return 0;
    case WM_SETTEXT:
        // The text is read back from the tree, so the handler sees the stored value.
        OnSetText(GetWindowText(m_handle));
        return 1;
    case WM_SETFONT:
        OnSetFont(message.LParam != 0);
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(static_cast<WindowHandle>(message.WParam));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(static_cast<WindowHandle>(message.WParam));
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(static_cast<WindowHandle>(message.LParam));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<uint32_t>(message.WParam), message.LParam);
        return 0;
    case WM_KEYUP:
        OnKeyUp(static_cast<uint32_t>(message.WParam), message.LParam);
        return 0;
    case WM_CHAR:
        OnChar(static_cast<wchar_t>(message.WParam), message.LParam);
        return 0;
    case WM_HOTKEY:
        // The low word of LParam holds the modifiers and the high word the virtual key. For
        // example, 0x00410002 gives modifiers 2 and key 0x41.
        OnHotKey(static_cast<int>(message.WParam), static_cast<uint32_t>(message.LParam & 0xFFFF),
                 static_cast<uint32_t>((message.LParam >> 16) & 0xFFFF));
        return 0;
    case WM_LBUTTONDOWN:
        OnStylusDown(point());
        return 0;
    case WM_LBUTTONUP:
        OnStylusUp(point());
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleTap(point());
        return 0;
    case WM_MOUSEMOVE:
        // MK_LBUTTON in WParam tells whether the stylus is down during the move.
        OnStylusMove(point(), (message.WParam & MK_LBUTTON) != 0);
        return 0;
    case WM_TIMER:
        OnTimer(message.WParam);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_COMMAND:
        return OnCommand(message.WParam, message.LParam);
    default:
        return OnOtherMessage(message);
    }
}

// ---------------------------------------------------------------------------
// Painting

void Window::PaintNow()
{
    // The context takes the dirty list in its constructor. An empty result means the window was
    // hidden or nothing was dirty. Its destructor publishes when this scope ends.
    PaintContext context(*this, PaintContext::Kind::PaintMessage);
    if (context.GetDirty().IsEmpty())
        return;
    OnPaint(context.GetPainter(), context.GetDirty()); // may re-enter the UI; may delete this
}

std::unique_ptr<PaintContext> Window::GetPaintContext()
{
    if (!IsCreated())
        return nullptr;
    // An Outside context covers the whole client area; it never erases and leaves the dirty list
    // untouched.
    return std::unique_ptr<PaintContext>(new PaintContext(*this, PaintContext::Kind::Outside));
}

namespace {

// The window's surface at the window's current size (contents kept where
// they overlap); a window that has not painted yet gets a white one.
Gfx::Surface& PrepareSurface(Gfx::Surface& surface, Gfx::Size size)
{
    // Sizes are clamped to at least 1x1, so a zero-sized window still gets a surface.
    size.Width = std::max(1, size.Width);
    size.Height = std::max(1, size.Height);
    if (surface.IsEmpty()) {
        surface = Gfx::Surface::Create(size.Width, size.Height, Gfx::kWhite);
    } else if (surface.GetSize() != size) {
        // The top-left overlap is kept and new parts are white. Going from 100x50 to 120x40 keeps
        // the left 100 columns of the top 40 rows.
        Gfx::Surface resized = Gfx::Surface::Create(size.Width, size.Height, Gfx::kWhite);
        Gfx::Painter painter(resized);
        painter.Blit({0, 0}, surface, surface.GetBounds());
        surface = std::move(resized);
    }
    return surface;
}

} // namespace

// The surface is chosen inside the member initialiser because m_painter is built over it; the
// dirty area must be taken from the tree first.
PaintContext::PaintContext(Window& window, Kind kind)
    : m_window(window), m_alive(window.m_alive), m_painter([&]() -> Gfx::Surface& {
          // Take the session's part of the tree state before the painter exists.
          WindowTree& tree = WindowTree::Get();
          std::lock_guard guard(tree.Lock);
          WindowState& state = *window.m_state;
          const Gfx::Rect client = WindowTree::ClientInWindow(state);
          // m_dirty stays empty here, so PaintNow returns without calling OnPaint, and the
          // destructor publishes nothing.
          if (kind == Kind::PaintMessage && !WindowTree::IsShown(state)) {
              // Hidden windows keep their dirty list until shown (ShowWindow marks them again).
              (void)Platform::SetWindowPaintPending(state.Handle, false);
          } else if (kind == Kind::PaintMessage) {
              // Dirty rectangles merge into their bounding box. {0,0,10,10} and {50,50,60,60} give
              // {0,0,60,60}, so OnPaint may redraw the clean area between them.
              for (const Gfx::Rect& dirty : state.Dirty)
                  m_dirty = m_dirty.Union(dirty);
              m_eraseWanted = state.EraseWanted;
              state.Dirty.clear();
              state.EraseWanted = false;
              (void)Platform::SetWindowPaintPending(state.Handle, false);
          } else {
              m_dirty = {0, 0, client.Width(), client.Height()};
          }
          // m_windowArea is the dirty area in window coordinates, which is what gets published.
          // With a border, a client area of {0,0,5,5} becomes {1,1,6,6}.
          m_windowArea = m_dirty.Offset(client.Left, client.Top);
          if (window.m_surface.IsEmpty() && !state.Pixels.IsEmpty())
              window.m_surface = state.Pixels.Clone(); // the first publish took the surface
          // Bounds may have changed since the last session, so the surface is resized here.
          return PrepareSurface(window.m_surface, {state.Bounds.Width(), state.Bounds.Height()});
      }())
{
    WindowState& state = *window.m_state;
    Gfx::Rect client;
    std::optional<Gfx::FontDescription> font;
    std::optional<Gfx::Color> textColor;
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        client = WindowTree::ClientInWindow(state);
        font = state.Font;
        textColor = state.TextColor;
        // The border is drawn in window coordinates, before the painter is translated. Widening
        // the publish area to the whole window makes every paint message republish the border.
        if ((state.Style & WS_BORDER) && kind == Kind::PaintMessage) {
            // The border is the system's: drawn at every paint, outside the client area.
            m_painter.Save();
            m_painter.SetPen(Gfx::Pen::Solid(Gfx::kBlack, 1));
            m_painter.SetBrush(Gfx::Brush::None());
            m_painter.Rectangle({0, 0, state.Bounds.Width(), state.Bounds.Height()});
            m_painter.Restore();
            m_windowArea = m_windowArea.Union({0, 0, state.Bounds.Width(), state.Bounds.Height()});
        }
    }
    // After this, the handler's (0,0) is the client area's top-left, and the clip is the
    // client-coordinate dirty area.
    m_painter.Translate(client.Left, client.Top);
    m_painter.IntersectClip(m_dirty);
    if (font) {
        auto created = Gfx::FontLibrary::CreateFont(*font);
        // A font that cannot be created is ignored, and the painter keeps its default font.
        if (created.Ok())
            m_painter.SetFont(created.Value());
    }
    if (textColor)
        m_painter.SetTextColor(*textColor);
    // m_eraseWanted is only set for paint messages, so Outside contexts never erase.
    if (m_eraseWanted && !m_dirty.IsEmpty()) {
        // May re-enter the UI or delete the window; the destructor checks.
        (void)window.HandleMessage(
            Message{window.m_handle, WM_ERASEBKGND, reinterpret_cast<uintptr_t>(&m_painter), 0});
    }
}

PaintContext::~PaintContext()
{
    // Nothing is published for a deleted object, a destroyed window, or a session that had no
    // area.
    if (!*m_alive || !m_window.IsCreated() || m_windowArea.IsEmpty())
        return;
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    WindowState& state = *m_window.m_state;
    const Gfx::Size size{std::max(1, state.Bounds.Width()), std::max(1, state.Bounds.Height())};
    bool taken = false;
    if (state.Pixels.IsEmpty()) {
        // The first publish. A session that drew the whole window hands its
        // surface over as it is (the next session starts from a copy of it);
        // one that drew a part publishes it over white.
        state.UnpaintedSize = size;
        // The session drew at the old size; publishing is skipped and the later paint redraws.
        if (m_window.m_surface.GetSize() != size)
            return; // moved meanwhile: the move made it dirty again
        const Gfx::Rect whole{0, 0, size.Width, size.Height};
        // A bordered window's paint message always covers the whole window, so its first publish
        // hands over the surface.
        taken = m_windowArea.Intersect(whole) == whole;
        // Moving the surface out leaves m_surface empty, so the next constructor starts from a
        // clone of state.Pixels.
        state.Pixels = taken ? std::move(m_window.m_surface)
                             : Gfx::Surface::Create(size.Width, size.Height, Gfx::kWhite);
    }
    if (!taken) {
        // The tree's copy is brought to the current size before the painted area is copied in.
        PrepareSurface(state.Pixels, size);
        if (m_window.m_surface.GetSize() != state.Pixels.GetSize())
            return; // moved meanwhile: the move made it dirty again
        Gfx::Painter publish(state.Pixels);
        // Only the painted window area is copied, at the same position in the tree's copy.
        publish.Blit({m_windowArea.Left, m_windowArea.Top}, m_window.m_surface, m_windowArea);
    }
    // Only the published area is damaged, moved into screen coordinates.
    if (WindowTree::IsShown(state)) {
        const Gfx::Rect screen = WindowTree::ScreenRect(state);
        Display::Damage(m_windowArea.Offset(screen.Left, screen.Top));
    }
}

} // namespace Ui
