#include "input/TesterInput.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "shell/CHotKeys.h"
#include "shell/KeyCodes.h"
#include "shell/ParseKeyName.h"

#include "foundation/MainWindow.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"
#include "screen/TVekDisplayContext.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The scan code typed characters without a key of their own arrive with.
constexpr uint8_t kTypedCharacterScanCode = 0x7F;

std::atomic<uint32_t> g_openBoxes{0};
std::atomic<uint32_t> g_openErrorBoxes{0};
std::mutex g_errorBoxLock;
std::string g_errorBoxText; // guarded by g_errorBoxLock: the newest error box, on one line

// Asked of the main window on its own thread: does the script wait for input?
uint32_t GetInputProbeMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK InputProbe");
    return message;
}

std::string Ok()
{
    return "OK\n";
}

std::string Fail(std::string_view why)
{
    return "ERR " + std::string(why) + "\n";
}

// Presses and releases key with the modifiers held around it, as a keyboard
// would send them.
bool PressWithModifiers(uint32_t virtualKey, bool shift, bool control, bool windows)
{
    std::vector<uint32_t> modifiers;
    if (windows)
        modifiers.push_back(Ui::VK_LWIN);
    if (control)
        modifiers.push_back(Ui::VK_CONTROL);
    if (shift)
        modifiers.push_back(Ui::VK_SHIFT);
    bool ok = true;
    for (uint32_t modifier : modifiers)
        ok = Ui::InjectKeyDown(modifier) && ok;
    ok = Ui::InjectKeystroke(virtualKey) && ok;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        ok = Ui::InjectKeyUp(*it) && ok;
    return ok;
}

// The focus lies in one of the runtime's message boxes.
bool FocusIsInMessageBox()
{
    for (Ui::WindowHandle window = Ui::GetFocus(); window != Ui::WindowHandle::None; window = Ui::GetParent(window)) {
        if (Ui::GetWindowClassName(window) == L"CVekMessageBox")
            return true;
    }
    return false;
}

// A label the simulated terminal holds for a scanner that reads, or a tag
// for an RFID reader that reads, is input not yet taken.
bool HasUntakenLabel()
{
    static auto control = Platform::SimulatorControl::ForCurrentTerminal();
    if (!control.Ok())
        return false;
    const Platform::SimulatorControl& simulator = *control.Value();
    return (simulator.IsScanEnabled() && simulator.GetQueuedLabelCount() > 0)
        || (simulator.IsRfidReading() && simulator.GetQueuedRfidTagCount() > 0);
}

} // namespace

bool InjectKeyCodeAsKeystroke(uint32_t code)
{
    if (code == 0)
        return false;
    if ((code & 0xFF000000) == kKeyApplication)
        return PressWithModifiers(0xC0 + ((code >> 16) & 0x0F), false, false, true);
    if ((code & 0x80000000) != 0 || (code & 0xFC000000) != 0)
        return false; // a runtime action: no key makes it
    bool shift = false;
    bool control = false;
    const uint32_t virtualKey = KeyCodeToVirtualKey(code, shift, control);
    if (virtualKey == 0 || virtualKey > 0xFF)
        return false;
    // A character that is a control character made with control (^A is 1)
    // is typed with control; every other key as the code says.
    return PressWithModifiers(virtualKey, shift, control, false);
}

uint32_t KeyCodeOfTesterName(std::wstring_view name)
{
    if (name.size() == 1)
        return static_cast<uint32_t>(name[0]);
    return ParseKeyName(name);
}

uint32_t VirtualKeyOfName(std::string_view name)
{
    const std::string text = Platform::AnsiToUpper(name);
    if (!text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789ABCDEFX") == std::string::npos
        && std::isdigit(static_cast<unsigned char>(text[0]))) {
        char* end = nullptr;
        const bool hex = text.rfind("0X", 0) == 0;
        const unsigned long number = std::strtoul(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
        if (*end == '\0' && end != text.c_str() + (hex ? 2 : 0))
            return number > 0 && number < 256 ? static_cast<uint32_t>(number) : 0;
    }
    if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0])))
        return static_cast<uint8_t>(text[0]);
    static constexpr struct {
        const char* Name;
        uint32_t Key;
    } kNames[] = {{"RETURN", Ui::VK_RETURN}, {"ENTER", Ui::VK_RETURN}, {"ESCAPE", Ui::VK_ESCAPE},
        {"LEFT", Ui::VK_LEFT}, {"UP", Ui::VK_UP}, {"RIGHT", Ui::VK_RIGHT}, {"DOWN", Ui::VK_DOWN},
        {"BACK", Ui::VK_BACK}, {"TAB", Ui::VK_TAB}, {"SPACE", Ui::VK_SPACE}, {"DELETE", Ui::VK_DELETE}};
    for (const auto& entry : kNames) {
        if (text == entry.Name)
            return entry.Key;
    }
    if (text.size() >= 2 && text.size() <= 3 && text[0] == 'F' && std::isdigit(static_cast<unsigned char>(text[1]))) {
        const unsigned long function = std::strtoul(text.c_str() + 1, nullptr, 10);
        if (function >= 1 && function <= 24 && (text.size() == 2 || std::isdigit(static_cast<unsigned char>(text[2]))))
            return Ui::VK_F1 + static_cast<uint32_t>(function) - 1;
    }
    return 0;
}

bool TypeText(std::wstring_view text)
{
    for (wchar_t character : text) {
        const auto code = static_cast<uint32_t>(character);
        // Only a key that gives this very character back is typed as that
        // key; the rest (accented letters, the pound sign ...) arrive as
        // characters, as the terminal's keyboard sends those of its own keys
        // that the key tables do not know: with a scan code, so the key maps
        // apply to them.
        bool shift = false;
        bool control = false;
        const uint32_t virtualKey = code < 0x100 ? KeyCodeToVirtualKey(code, shift, control) : 0;
        if (virtualKey != 0 && !control && TranslateVirtualKey(static_cast<int32_t>(virtualKey), shift, false) == code) {
            if (!PressWithModifiers(virtualKey, shift, false, false))
                return false;
        } else if (!Ui::InjectText(std::wstring_view(&character, 1), kTypedCharacterScanCode)) {
            return false;
        }
    }
    return true;
}

MessageBoxInputScope::MessageBoxInputScope(MessageBoxKind kind, std::wstring_view caption, std::wstring_view text)
    : m_kind(kind)
{
    if (m_kind == MessageBoxKind::RuntimeError) {
        std::string line = "\"" + Platform::WideToUtf8(caption) + "\": ";
        for (wchar_t c : text) {
            if (c == L'\r' || c == L'\n') {
                if (line.back() != ' ')
                    line += ' ';
            } else {
                line += Platform::WideToUtf8(std::wstring_view(&c, 1));
            }
            if (line.size() > 400)
                break;
        }
        std::lock_guard lock(g_errorBoxLock);
        g_errorBoxText = " " + line;
        ++g_openErrorBoxes;
    }
    ++g_openBoxes;
}

MessageBoxInputScope::~MessageBoxInputScope()
{
    --g_openBoxes;
    if (m_kind == MessageBoxKind::RuntimeError)
        --g_openErrorBoxes;
}

uint32_t GetOpenMessageBoxCount()
{
    return g_openBoxes.load();
}

InputWait GetScriptInputWait()
{
    if (g_openBoxes.load() > 0 && FocusIsInMessageBox())
        return g_openErrorBoxes.load() > 0 ? InputWait::ErrorBox : InputWait::Input;
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // A statement still executing may yet show the form it waits on.
    if (interpreter == nullptr || interpreter->IsReadyToFetch() || interpreter->HasPendingStatement()
        || interpreter->IsExecutingStatement())
        return InputWait::None;
    if (interpreter->GetDisplayContext().GetWaitingObject() != 0)
        return InputWait::Input;
    CHotKeys* keys = interpreter->GetHost().GetKeyboardWaitKeys();
    return keys != nullptr && keys->IsArmed() ? InputWait::Input : InputWait::None;
}

InputWait WaitUntilWaitingForInput(uint32_t timeoutMs, const Platform::CancelToken* cancel)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<uint32_t>(left) : 0u;
    };
    // Twice in a row, with the window threads idle in between: a script that
    // goes on between the two looks is caught by the second.
    int settled = 0;
    InputWait last = InputWait::None;
    while (remaining() > 0 && (cancel == nullptr || !cancel->IsCancelled())) {
        const Platform::WindowHandle window = GetMainWindowHandle();
        InputWait wait = InputWait::None;
        if (window != Platform::WindowHandle::None && Platform::WaitForIdle(remaining()) && !HasUntakenLabel()) {
            auto answer = Platform::SendMessage(window, GetInputProbeMessage(), 0, 0, cancel);
            if (answer.Ok())
                wait = static_cast<InputWait>(answer.Value());
        }
        settled = wait != InputWait::None && wait == last ? settled + 1 : (wait != InputWait::None ? 1 : 0);
        last = wait;
        if (settled == 2)
            return wait;
        if (wait == InputWait::None) {
            // The script is busy (or still starting): look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return InputWait::None;
}

std::optional<std::string> ExecuteTesterCommand(
    std::string_view command, std::string_view argument, const Platform::CancelToken* cancel)
{
    if (command == "press") {
        const std::wstring names = Platform::Utf8ToWide(argument);
        struct Key {
            uint32_t Code;       // a runtime key code, or 0
            uint32_t VirtualKey; // else a virtual key by its name
        };
        std::vector<Key> keys;
        for (size_t start = 0; start < names.size();) {
            const size_t end = std::min(names.find(L' ', start), names.size());
            if (end > start) {
                const std::wstring_view name = std::wstring_view(names).substr(start, end - start);
                const uint32_t code = KeyCodeOfTesterName(name);
                const uint32_t virtualKey = code == 0 ? VirtualKeyOfName(Platform::WideToUtf8(name)) : 0;
                if (code == 0 && virtualKey == 0)
                    return Fail("unknown key name " + Platform::WideToUtf8(name));
                keys.push_back({code, virtualKey});
            }
            start = end + 1;
        }
        if (keys.empty())
            return Fail("press needs key names");
        for (const Key& key : keys) {
            const bool pressed = key.Code != 0 ? InjectKeyCodeAsKeystroke(key.Code) : Ui::InjectKeystroke(key.VirtualKey);
            if (!pressed)
                return Fail("no keystroke for that key, or no window takes keys");
        }
        return Ok();
    }
    if (command == "type")
        return TypeText(Platform::Utf8ToWide(argument)) ? Ok() : Fail("no window takes keys");
    if (command == "wait-input") {
        const std::string text(argument);
        char* end = nullptr;
        const unsigned long ms = std::strtoul(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0')
            return Fail("wait-input needs milliseconds");
        switch (WaitUntilWaitingForInput(static_cast<uint32_t>(std::min<unsigned long>(ms, 3600000)), cancel)) {
        case InputWait::Input:
            return Ok();
        case InputWait::ErrorBox: {
            std::lock_guard lock(g_errorBoxLock);
            return Fail("error box" + g_errorBoxText);
        }
        case InputWait::None:
            break;
        }
        return Fail("the runtime did not wait for input in time");
    }
    return std::nullopt;
}

bool HandleInputMessage(const Ui::Message& message, intptr_t& result)
{
    if (message.Number == GetInputProbeMessage()) {
        result = static_cast<intptr_t>(GetScriptInputWait());
        return true;
    }
    return false;
}
