// Input injection, hit-testing, key state and hot keys.
#include "platform/ui/Input.h"

#include "platform/Clock.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/WindowTree.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Ui {
namespace {

struct HotKey {
    WindowHandle Window = WindowHandle::None;
    int Id = 0;
    uint32_t Modifiers = 0; // MOD_* without MOD_KEYUP
    bool OnRelease = false;
    uint32_t VirtualKey = 0;
};

// Two key tables: Keys changes as soon as a key is injected, while Handled changes only when
// TranslateMessage sees the key message, so the two differ while key messages wait in a queue. The
// last-tap fields are read only by the Down case of InjectStylus to detect a double tap.
struct InputState {
    std::mutex Lock;
    std::array<uint16_t, 256> Keys{};      // guarded by Lock: as injected; bit 15 down, bit 0 toggled
    std::array<uint16_t, 256> Handled{};   // guarded by Lock: as the key messages went through
    std::vector<HotKey> HotKeys;           // guarded by Lock
    bool StylusDown = false;               // guarded by Lock
    WindowHandle LastTapWindow = WindowHandle::None; // guarded by Lock
    Gfx::Point LastTapPoint;               // guarded by Lock: screen coordinates
    uint64_t LastTapMs = 0;                // guarded by Lock: on the one clock
};

InputState& TheInput()
{
    // Created on first use (the C++ runtime makes that thread-safe) and never deleted, so the
    // state stays usable by code that runs during static destruction.
    static InputState* input = new InputState();
    return *input;
}

// The window keys go to: the focus, else the top of the visible top-level windows.
WindowHandle KeyWindow()
{
    WindowTree& tree = WindowTree::Get();
    // Focus and TopLevel are read under the tree's lock; the first visible entry of TopLevel is
    // taken when nothing has the focus, and None when no top-level window is visible.
    std::lock_guard guard(tree.Lock);
    if (tree.Focus != WindowHandle::None)
        return tree.Focus;
    for (const auto& state : tree.TopLevel) {
        if (state->Style & WS_VISIBLE)
            return state->Handle;
    }
    return WindowHandle::None;
}

uint32_t ModifiersDown(const InputState& input)
{
    // Reads bit 15 of the injected state, so Keys must be up to date first. Only VK_LWIN counts
    // for MOD_WIN. Example: Ctrl and Shift down gives MOD_CONTROL | MOD_SHIFT = 0x6.
    const auto down = [&](uint32_t key) { return (input.Keys[key] & 0x8000) != 0; };
    return (down(VK_MENU) ? MOD_ALT : 0) | (down(VK_CONTROL) ? MOD_CONTROL : 0) |
           (down(VK_SHIFT) ? MOD_SHIFT : 0) | (down(VK_LWIN) ? MOD_WIN : 0);
}

// Deepest visible window under a screen point among these siblings. Lock held.
std::shared_ptr<WindowState> HitTest(const std::vector<std::shared_ptr<WindowState>>& siblings, Gfx::Point point)
{
    // Siblings are scanned in vector order and the first visible one containing the point wins.
    // The search goes into children only when the point is in the client area, so a point on a
    // frame or border answers the window itself, as does a client point with no visible child
    // under it.
    for (const auto& state : siblings) {
        if (!(state->Style & WS_VISIBLE) || !WindowTree::ScreenRect(*state).Contains(point))
            continue;
        if (WindowTree::ClientScreenRect(*state).Contains(point)) {
            if (auto child = HitTest(state->Children, point))
                return child;
        }
        return state;
    }
    return nullptr;
}

// Release keeps only the toggle bit; a press from up sets bit 15 and flips bit 0; a press while
// already down changes nothing. Example: 0 -> press 0x8001 -> release 0x0001 -> press 0x8000.
void ApplyKey(std::array<uint16_t, 256>& keys, uint32_t virtualKey, bool release)
{
    uint16_t& state = keys[virtualKey & 0xFF];
    if (release)
        state &= 0x0001;
    else if (!(state & 0x8000))
        state = static_cast<uint16_t>(0x8000 | ((state & 1) ^ 1)); // repeats do not toggle
}

bool InjectKey(uint32_t virtualKey, uint8_t scanCode, bool release)
{
    // Masked to index the 256-entry tables; hot keys are stored with the same mask, so the
    // comparison below agrees with RegisterHotKey.
    virtualKey &= 0xFF;
    InputState& input = TheInput();
    intptr_t keyParam = 0;
    WindowHandle hotKeyWindow = WindowHandle::None;
    intptr_t hotKeyParam = 0;
    int hotKeyId = 0;
    bool swallowed = false;
    {
        std::lock_guard guard(input.Lock);
        // Read before ApplyKey so that bit 30 of LParam reports the state before this message; a
        // release always sets it.
        const bool wasDown = (input.Keys[virtualKey] & 0x8000) != 0;
        keyParam = MakeKeyParam(1, scanCode, release || wasDown, release);
        ApplyKey(input.Keys, virtualKey, release);
        // Taken after applying this key, so pressing Shift counts Shift as held, and releasing it
        // does not.
        const uint32_t modifiers = ModifiersDown(input);
        // RegisterHotKey keeps key and modifiers unique, so the break after the first match is
        // enough.
        for (const HotKey& hotKey : input.HotKeys) {
            if (hotKey.VirtualKey != virtualKey || hotKey.Modifiers != modifiers)
                continue;
            // Both the press and the release of a hot key are swallowed; only the one matching
            // OnRelease posts WM_HOTKEY. With MOD_KEYUP the press posts nothing and the release
            // posts.
            swallowed = true;
            if (hotKey.OnRelease == release) {
                hotKeyWindow = hotKey.Window;
                hotKeyId = hotKey.Id;
                // Virtual key in the high 16 bits, modifiers plus MOD_KEYUP (for a release hot
                // key) in the low bits.
                hotKeyParam = static_cast<intptr_t>((virtualKey << 16) | hotKey.Modifiers |
                                                    (hotKey.OnRelease ? MOD_KEYUP : 0));
            }
            break;
        }
    }
    // Posting happens after input.Lock is released.
    if (swallowed) {
        if (hotKeyWindow != WindowHandle::None)
            return Platform::PostInputMessage(hotKeyWindow, WM_HOTKEY, static_cast<uintptr_t>(hotKeyId), hotKeyParam);
        return true;
    }
    // The key state has already changed even when no window takes the key.
    const WindowHandle target = KeyWindow();
    return target != WindowHandle::None &&
           Platform::PostInputMessage(target, release ? WM_KEYUP : WM_KEYDOWN, virtualKey, keyParam);
}

} // namespace

bool InjectKeyDown(uint32_t virtualKey, uint8_t scanCode)
{
    return InjectKey(virtualKey, scanCode, false);
}

bool InjectKeyUp(uint32_t virtualKey, uint8_t scanCode)
{
    return InjectKey(virtualKey, scanCode, true);
}

bool InjectKeystroke(uint32_t virtualKey, uint8_t scanCode)
{
    // Both halves always run, so a failed press still leaves the key up in Keys.
    const bool down = InjectKeyDown(virtualKey, scanCode);
    const bool up = InjectKeyUp(virtualKey, scanCode);
    return down && up;
}

bool InjectText(std::wstring_view text, uint8_t scanCode)
{
    // The target is chosen once for the whole text. Key states and hot keys are not touched. The
    // first failed post stops the loop, and the characters already posted stay queued.
    const WindowHandle target = KeyWindow();
    if (target == WindowHandle::None)
        return false;
    for (wchar_t character : text) {
        if (!Platform::PostInputMessage(target, WM_CHAR, static_cast<uintptr_t>(character), MakeKeyParam(1, scanCode, false, false)))
            return false;
    }
    return true;
}

WindowHandle WindowFromPoint(Gfx::Point point)
{
    WindowTree& tree = WindowTree::Get();
    std::lock_guard guard(tree.Lock);
    auto hit = HitTest(tree.TopLevel, point);
    return hit ? hit->Handle : WindowHandle::None;
}

bool InjectStylus(StylusAction action, Gfx::Point point)
{
    InputState& input = TheInput();
    WindowHandle target = WindowHandle::None;
    Gfx::Point client;
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        // The capture wins over hit-testing, so a window that holds it keeps getting the stylus
        // even when the point is outside it.
        std::shared_ptr<WindowState> state = tree.Find(tree.Capture);
        if (!state)
            state = HitTest(tree.TopLevel, point);
        if (!state || !WindowTree::IsEnabledAll(*state))
            return false;
        target = state->Handle;
        const Gfx::Rect area = WindowTree::ClientScreenRect(*state);
        // May be negative or beyond the client size for a captured window; MakePointParam keeps
        // each as a signed 16-bit value. Example: point (5,30) with client origin (10,20) gives
        // (-5,10).
        client = {point.X - area.Left, point.Y - area.Top};
    }
    uint32_t number = WM_MOUSEMOVE;
    uintptr_t buttons = 0;
    {
        std::lock_guard guard(input.Lock);
        switch (action) {
        case StylusAction::Down: {
            const uint64_t nowMs = Platform::ClockNowMs();
            // Example: a tap at (100,100) at 1000 ms, then one at (103,98) at 1400 ms on the same
            // window, is a double tap (400 <= 500, 3 and 2 <= 4).
            const bool twice = input.LastTapWindow == target && nowMs - input.LastTapMs <= kDoubleTapMs &&
                               std::abs(point.X - input.LastTapPoint.X) <= kDoubleTapDistance &&
                               std::abs(point.Y - input.LastTapPoint.Y) <= kDoubleTapDistance;
            number = twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
            // A third tap starts a new pair.
            input.LastTapWindow = twice ? WindowHandle::None : target;
            // Point and time are kept even after a double tap; LastTapWindow alone decides whether
            // the next tap can pair.
            input.LastTapPoint = point;
            input.LastTapMs = nowMs;
            input.StylusDown = true;
            buttons = MK_LBUTTON;
            break;
        }
        case StylusAction::Move:
            // A move with the stylus up still posts WM_MOUSEMOVE, with no button bits.
            buttons = input.StylusDown ? MK_LBUTTON : 0;
            break;
        case StylusAction::Up:
            // Posted even without an earlier Down, with no button bits.
            number = WM_LBUTTONUP;
            input.StylusDown = false;
            break;
        }
    }
    return Platform::PostInputMessage(target, number, buttons, MakePointParam(client.X, client.Y));
}

uint16_t GetKeyState(uint32_t virtualKey)
{
    InputState& input = TheInput();
    std::lock_guard guard(input.Lock);
    // Follows translated messages, unlike GetAsyncKeyState below, which follows injection.
    return input.Handled[virtualKey & 0xFF];
}

uint16_t GetAsyncKeyState(uint32_t virtualKey)
{
    InputState& input = TheInput();
    std::lock_guard guard(input.Lock);
    return input.Keys[virtualKey & 0xFF];
}

bool RegisterHotKey(WindowHandle window, int id, uint32_t modifiers, uint32_t virtualKey)
{
    if (!IsWindow(window))
        return false;
    InputState& input = TheInput();
    std::lock_guard guard(input.Lock);
    // MOD_KEYUP becomes OnRelease and is stripped from Modifiers, so press and release
    // registrations of the same key and modifiers conflict.
    HotKey wanted{window, id, modifiers & ~MOD_KEYUP, (modifiers & MOD_KEYUP) != 0, virtualKey & 0xFF};
    // The loop stops at the first entry that either has the same key for another owner (false) or
    // the same window and id (replaced in place).
    for (HotKey& hotKey : input.HotKeys) {
        const bool sameKey = hotKey.VirtualKey == wanted.VirtualKey && hotKey.Modifiers == wanted.Modifiers;
        const bool sameId = hotKey.Window == window && hotKey.Id == id;
        if (sameKey && !sameId)
            return false;
        if (sameId) {
            hotKey = wanted; // registering an id again moves it to the new key
            return true;
        }
    }
    input.HotKeys.push_back(wanted);
    return true;
}

bool UnregisterHotKey(WindowHandle window, int id)
{
    InputState& input = TheInput();
    std::lock_guard guard(input.Lock);
    // False when that window and id had no registration.
    return std::erase_if(input.HotKeys, [&](const HotKey& hotKey) { return hotKey.Window == window && hotKey.Id == id; }) > 0;
}

wchar_t CharacterOfKey(uint32_t virtualKey, bool shifted)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<wchar_t>(shifted ? virtualKey : virtualKey + ('a' - 'A'));
    if (virtualKey >= '0' && virtualKey <= '9') {
        static constexpr wchar_t kShiftedDigits[] = L")!@#$%^&*(";
        // Indexed by digit: '1' shifted gives '!', '0' shifted gives ')'.
        return shifted ? kShiftedDigits[virtualKey - '0'] : static_cast<wchar_t>(virtualKey);
    }
    // Numeric pad digits ignore shift: VK_NUMPAD0 + 3 gives '3'.
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9)
        return static_cast<wchar_t>('0' + (virtualKey - VK_NUMPAD0));
    // The punctuation keys of the US English layout: plain, then shifted.
    static constexpr struct {
        uint32_t VirtualKey;
        wchar_t Plain;
        wchar_t Shifted;
    } kPunctuation[] = {{0xBA, L';', L':'}, {0xBB, L'=', L'+'}, {0xBC, L',', L'<'}, {0xBD, L'-', L'_'},
        {0xBE, L'.', L'>'}, {0xBF, L'/', L'?'}, {0xC0, L'`', L'~'}, {0xDB, L'[', L'{'}, {0xDC, L'\\', L'|'},
        {0xDD, L']', L'}'}, {0xDE, L'\'', L'"'}, {0xE2, L'\\', L'|'}};
    for (const auto& key : kPunctuation) {
        if (key.VirtualKey == virtualKey)
            return shifted ? key.Shifted : key.Plain;
    }
    // These keys give the same character with or without shift; every other key, such as arrows,
    // function keys and modifiers, gives 0.
    switch (virtualKey) {
    case VK_BACK:
        return 0x08;
    case VK_TAB:
        return 0x09;
    case VK_RETURN:
        return 0x0D;
    case VK_ESCAPE:
        return 0x1B;
    case VK_SPACE:
        return L' ';
    case 0x6A: // numeric pad *, +, -, ., /
        return L'*';
    case 0x6B:
        return L'+';
    case 0x6D:
        return L'-';
    case 0x6E:
        return L'.';
    case 0x6F:
        return L'/';
    default:
        return 0;
    }
}

bool TranslateMessage(const Message& message)
{
    if (message.Number != WM_KEYDOWN && message.Number != WM_KEYUP)
        return false;
    bool shifted = false;
    {
        InputState& input = TheInput();
        std::lock_guard guard(input.Lock);
        // Handled changes for every key message, including keys that make no character; Shift is
        // read after this message is applied.
        ApplyKey(input.Handled, static_cast<uint32_t>(message.WParam), message.Number == WM_KEYUP);
        shifted = (input.Handled[VK_SHIFT] & 0x8000) != 0;
    }
    // A key release updates the state but never makes a character.
    if (message.Number == WM_KEYUP)
        return false;
    const wchar_t character = CharacterOfKey(static_cast<uint32_t>(message.WParam), shifted);
    if (character == 0)
        return false;
    // PostMessage rather than PostInputMessage: posted messages are taken before queued input, so
    // WM_CHAR comes right after this key message.
    return Platform::PostMessage(message.Target, WM_CHAR, static_cast<uintptr_t>(character), message.LParam);
}

void ResetInput()
{
    InputState& input = TheInput();
    std::lock_guard guard(input.Lock);
    input.Keys.fill(0);
    input.Handled.fill(0);
    input.HotKeys.clear();
    input.StylusDown = false;
    input.LastTapWindow = WindowHandle::None;
    // LastTapPoint is left as is; with LastTapWindow None the next tap cannot pair anyway.
    input.LastTapMs = 0;
}

} // namespace Ui
