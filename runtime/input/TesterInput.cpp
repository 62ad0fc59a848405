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

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::atomic<uint32_t> g_openBoxes{0};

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

bool TypeText(std::wstring_view text)
{
    for (wchar_t character : text) {
        const auto code = static_cast<uint32_t>(character);
        // Only a key that gives this very character back is typed as that
        // key; the rest (accented letters, the pound sign ...) arrive as
        // characters.
        bool shift = false;
        bool control = false;
        const uint32_t virtualKey = code < 0x100 ? KeyCodeToVirtualKey(code, shift, control) : 0;
        if (virtualKey != 0 && !control && TranslateVirtualKey(static_cast<int32_t>(virtualKey), shift, false) == code) {
            if (!PressWithModifiers(virtualKey, shift, false, false))
                return false;
        } else if (!Ui::InjectText(std::wstring_view(&character, 1))) {
            return false;
        }
    }
    return true;
}

MessageBoxInputScope::MessageBoxInputScope()
{
    ++g_openBoxes;
}

MessageBoxInputScope::~MessageBoxInputScope()
{
    --g_openBoxes;
}

uint32_t GetOpenMessageBoxCount()
{
    return g_openBoxes.load();
}

bool IsScriptWaitingForInput()
{
    if (g_openBoxes.load() > 0 && FocusIsInMessageBox())
        return true;
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // A statement still executing may yet show the form it waits on.
    if (interpreter == nullptr || interpreter->IsReadyToFetch() || interpreter->HasPendingStatement()
        || interpreter->IsExecutingStatement())
        return false;
    if (interpreter->GetDisplayContext().GetWaitingObject() != 0)
        return true;
    CHotKeys* keys = interpreter->GetHost().GetKeyboardWaitKeys();
    return keys != nullptr && keys->IsArmed();
}

bool WaitUntilWaitingForInput(uint32_t timeoutMs)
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
    while (remaining() > 0) {
        const Platform::WindowHandle window = GetMainWindowHandle();
        bool waiting = false;
        if (window != Platform::WindowHandle::None && Platform::WaitForIdle(remaining()) && !HasUntakenLabel()) {
            auto answer = Platform::SendMessage(window, GetInputProbeMessage(), 0, 0);
            waiting = answer.Ok() && answer.Value() != 0;
        }
        settled = waiting ? settled + 1 : 0;
        if (settled == 2)
            return true;
        if (!waiting) {
            // The script is busy (or still starting): look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return false;
}

std::optional<std::string> ExecuteTesterCommand(std::string_view command, std::string_view argument)
{
    if (command == "press") {
        const std::wstring names = Platform::Utf8ToWide(argument);
        std::vector<uint32_t> codes;
        for (size_t start = 0; start < names.size();) {
            const size_t end = std::min(names.find(L' ', start), names.size());
            if (end > start) {
                const std::wstring_view name = std::wstring_view(names).substr(start, end - start);
                const uint32_t code = KeyCodeOfTesterName(name);
                if (code == 0)
                    return Fail("unknown key name " + Platform::WideToUtf8(name));
                codes.push_back(code);
            }
            start = end + 1;
        }
        if (codes.empty())
            return Fail("press needs key names");
        for (uint32_t code : codes) {
            if (!InjectKeyCodeAsKeystroke(code))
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
        return WaitUntilWaitingForInput(static_cast<uint32_t>(std::min<unsigned long>(ms, 3600000)))
            ? Ok()
            : Fail("the runtime did not wait for input in time");
    }
    return std::nullopt;
}

bool HandleInputMessage(const Ui::Message& message, intptr_t& result)
{
    if (message.Number == GetInputProbeMessage()) {
        result = IsScriptWaitingForInput() ? 1 : 0;
        return true;
    }
    return false;
}
