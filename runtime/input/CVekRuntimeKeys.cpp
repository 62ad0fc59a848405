// Divisions: the object and its maps; DoHotKeys and delivery; the message
// loop's keys and the application keys; the tables' host.
#include "input/CVekRuntimeKeys.h"

#include "comms/IVekCommThread.h"
#include "input/CVekVoiceKeys.h"

#include "interpreter/RunHotKeyCommand.h"
#include "interpreter/TVekInterpreter.h"
#include "shell/DoHotKeyLists.h"
#include "shell/HalLibrary.h"
#include "shell/KeyCodes.h"
#include "shell/PlatformFunctions.h"

#include "foundation/MainWindow.h"
#include "platform/MessageQueue.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kBit31 = 0x80000000;
// The kind of screen object a scan is offered to: the input box.
constexpr int32_t kInputBoxKind = 1;
// The kind of the camera, which the trigger makes snap a picture.
constexpr int32_t kCameraKind = 16;

// The key a mapped code stands for in a key message: the whole code for a
// runtime action, the key of a character (a control form's letter for a
// control character), else the virtual key in bits 16-23.
uint32_t KeyOfMappedCode(uint32_t code)
{
    if ((code & kBit31) != 0)
        return code;
    if ((code & 0xFFFF) != 0)
        return CharacterKeyEntry(static_cast<uint8_t>(code & 0xFF)) & 0xFF;
    return (code >> 16) & 0xFF;
}

// A hot-key table's time-out handed to the main window's thread: wParam the
// table, lParam the generation of its timer.
uint32_t TimeoutMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK HotKeyTimeout");
    return message;
}

} // namespace

// --- The object and its maps --------------------------------------------------------------

CVekRuntimeKeys::CVekRuntimeKeys(CVekDeviceWrappers& devices)
    : m_inputKeys(CHotKeys::kTimerParametrizedInput, CHotKeys::CommandMode::Input, *this),
      m_keyboardWaitKeys(CHotKeys::kTimerInputKeyboard, CHotKeys::CommandMode::KeyboardWait, *this),
      m_devices(devices),
      m_deviceVoiceKeys(std::make_shared<CVekVoiceKeys>(devices))
{
}

CVekRuntimeKeys::~CVekRuntimeKeys()
{
    // The time-outs end before anything their callbacks reach goes.
    m_keyboardWaitKeys.Disarm();
    m_inputKeys.Disarm();
}

void CVekRuntimeKeys::SetKeyMapping(KeyMap map, uint32_t from, uint32_t to)
{
    std::lock_guard guard(m_mapLock);
    (map == KeyMap::Defined ? m_definedMap : m_activeMap)[from] = to;
}

void CVekRuntimeKeys::ClearKeyMap(KeyMap map)
{
    std::lock_guard guard(m_mapLock);
    (map == KeyMap::Defined ? m_definedMap : m_activeMap).clear();
}

void CVekRuntimeKeys::ApplyKeyboardMapping()
{
    std::lock_guard guard(m_mapLock);
    m_activeMap.clear();
    for (const auto& [from, to] : m_definedMap) {
        if (from != 0 && to != 0)
            m_activeMap[from] = to;
    }
}

bool CVekRuntimeKeys::TranslateKey(uint32_t& code) const
{
    std::lock_guard guard(m_mapLock);
    const auto& map = m_activeMap.empty() ? m_definedMap : m_activeMap;
    const auto found = map.find(code);
    if (found == map.end())
        return false;
    code = found->second;
    return true;
}

// --- DoHotKeys and delivery ----------------------------------------------------------------

int32_t CVekRuntimeKeys::DoHotKeys(uint32_t code, uint32_t flag)
{
    (void)flag; // only the voice keys read it, and the runtime has no voice engine loaded
    if (code == 0)
        return 0;
    if (code == kKeyTrigger || code == kKeyTriggerNotification) {
        if (code == kKeyTrigger) {
            if (auto scanner = m_devices.GetScanner())
                (void)scanner->Trigger(0);
        }
        // The trigger snaps a picture while the camera waits.
        if (IVekWaitingInput* waiting = m_waiting.load(); waiting != nullptr && waiting->GetWaitingKind() == kCameraKind)
            waiting->SnapPicture();
    } else if (code == kKeyBrighter || code == kKeyDarker) {
        if (BindHalLibrary()) {
            const HalEntryTable& hal = GetHalEntries();
            const int level = hal.VEKHAL_GetBacklightBrightness ? hal.VEKHAL_GetBacklightBrightness() : -1;
            if (hal.VEKHAL_SetBacklightBrightness) {
                if (code == kKeyBrighter && level < 5)
                    (void)hal.VEKHAL_SetBacklightBrightness(level + 1);
                else if (code == kKeyDarker && level >= 2)
                    (void)hal.VEKHAL_SetBacklightBrightness(level - 1);
            }
        }
    }
    if (code == kKeyToolbarToggle) {
        std::function<void()> toggle;
        {
            std::lock_guard guard(m_hookLock);
            toggle = m_toolbarToggle;
        }
        if (toggle)
            toggle();
    }
    // The voice keys act only while a voice library is loaded; without one
    // they go to the tables like every other key.
    if (std::shared_ptr<IVekVoiceKeys> voice = GetVoiceKeys()) {
        if (code == kKeyVolumeUp || code == kKeyVolumeDown) {
            const int volume = StepAudioVolume(code == kKeyVolumeUp);
            voice->SpeakText(std::to_wstring(volume));
            return 1;
        }
        if (code == kKeyFieldValue) {
            if (IVekWaitingInput* waiting = m_waiting.load())
                waiting->SpeakContent();
            return 1;
        }
        if (voice->OnVoiceKey(code, flag))
            return 1;
    }
    return DoHotKeyLists(code, m_keyboardWaitKeys, &m_inputKeys);
}

int CVekRuntimeKeys::StepAudioVolume(bool up)
{
    int volume = HalGetAudioVolume(1);
    volume = up ? std::min(volume + 10, 100) : std::max(volume - 10, 0);
    const int tens = (volume + 5) / 10;
    (void)HalSetAudioVolume(tens * 10, 1);
    return tens * 10;
}

void CVekRuntimeKeys::SetToolbarToggle(std::function<void()> toggle)
{
    std::lock_guard guard(m_hookLock);
    m_toolbarToggle = std::move(toggle);
}

void CVekRuntimeKeys::SetVoiceKeys(std::shared_ptr<IVekVoiceKeys> voice)
{
    std::lock_guard guard(m_hookLock);
    m_voiceKeys = std::move(voice);
}

std::shared_ptr<IVekVoiceKeys> CVekRuntimeKeys::GetVoiceKeys() const
{
    {
        std::lock_guard guard(m_hookLock);
        if (m_voiceKeys)
            return m_voiceKeys;
    }
    // The device wrappers own the voice library the script loaded.
    return m_devices.GetVoice() ? m_deviceVoiceKeys : nullptr;
}

void CVekRuntimeKeys::SendKeyToFocus(uint32_t code, uint32_t flag)
{
    if ((code & (kBit31 | kKeyControl | kKeyShift)) != 0) {
        (void)DoHotKeys(code, flag);
        return;
    }
    const Ui::WindowHandle focus = Ui::GetFocus();
    if (focus == Ui::WindowHandle::None)
        return;
    // A character arrives as the character (the window system would make it
    // from a key press only with the keyboard's own shift state), marked so
    // that the message loop offers it to the hot keys first, in its turn
    // behind the keys delivered before it; a key without one as its press
    // and release.
    if ((code & 0xFFFF) != 0) {
        (void)Platform::PostInputMessage(focus, Ui::WM_CHAR, code & 0xFFFF, 1 | kDeliveredKeyBit);
        return;
    }
    bool shift = false;
    bool control = false;
    const uint32_t virtualKey = KeyCodeToVirtualKey(code, shift, control);
    if (virtualKey == 0)
        return;
    (void)Platform::PostInputMessage(focus, Ui::WM_KEYDOWN, virtualKey, 1);
    (void)Platform::PostInputMessage(focus, Ui::WM_KEYUP, virtualKey, static_cast<intptr_t>(0xC0000001u));
}

// --- The message loop's keys and the application keys ----------------------------------

bool CVekRuntimeKeys::OfferKey(uint32_t code, bool hotKeysMayRun)
{
    // The waiting object's own keys (Escape empties a field) come first.
    if (IVekWaitingInput* waiting = m_waiting.load(); waiting != nullptr && !waiting->OfferKey(code))
        return true;
    return hotKeysMayRun && DoHotKeys(code, 0) != 0;
}

bool CVekRuntimeKeys::PreTranslateKey(Ui::Message& message, bool hotKeysMayRun)
{
    if (message.Number == Ui::WM_CHAR) {
        if ((message.LParam & kDeliveredKeyBit) == 0)
            return MapTypedCharacter(message);
        message.LParam &= ~kDeliveredKeyBit;
        return OfferKey(static_cast<uint32_t>(message.WParam), hotKeysMayRun);
    }
    const bool down = message.Number == Ui::WM_KEYDOWN;
    if (!down && message.Number != Ui::WM_KEYUP)
        return false;
    const bool shift = (Ui::GetKeyState(Ui::VK_SHIFT) & 0x8000) != 0;
    const bool control = (Ui::GetKeyState(Ui::VK_CONTROL) & 0x8000) != 0;
    const uint32_t pressed = TranslateVirtualKey(static_cast<int32_t>(message.WParam & 0xFF), shift, control);
    uint32_t code = pressed;
    const bool mapped = code != 0 && TranslateKey(code);
    if (mapped)
        message.WParam = KeyOfMappedCode(code);
    if (!down)
        return (code & kBit31) != 0; // runtime actions have no release
    if (OfferKey(code, hotKeysMayRun))
        return true;
    if ((code & kBit31) != 0)
        return true;
    if (mapped && (pressed & 0xFFFF) == 0 && (code & 0xFFFF) != 0 && (code & kKeyControl) == 0)
        (void)Platform::SendMessage(message.Target, Ui::WM_CHAR, code & 0xFFFF, message.LParam);
    return false;
}

bool CVekRuntimeKeys::MapTypedCharacter(Ui::Message& message) const
{
    // A character a program made (no key behind it) is left as it is.
    if (Ui::KeyParamScanCode(message.LParam) == 0)
        return false;
    const auto character = static_cast<uint32_t>(message.WParam);
    const bool shift = (Ui::GetKeyState(Ui::VK_SHIFT) & 0x8000) != 0;
    const bool control = (Ui::GetKeyState(Ui::VK_CONTROL) & 0x8000) != 0;
    uint32_t code = character;
    if (control) {
        // With Control alone a control character is looked up by the
        // letter it is made with (the control flag beside it).
        code = !shift && character >= 1 && character <= 255 ? kKeyControl + character + 64 : 0;
    }
    if (code == 0 || !TranslateKey(code))
        return false;
    uint32_t mapped = code & 0xFFFF;
    if ((code & kKeyControl) != 0 && mapped >= 'A' && mapped <= 'Z')
        mapped -= 64;
    if (mapped == 0)
        return true; // mapped to no character: swallowed
    message.WParam = mapped;
    return false;
}

void CVekRuntimeKeys::OnHotKey(uint32_t modifiers, uint32_t virtualKey)
{
    uint32_t key = ((virtualKey - kFirstApplicationKey) | 0x2000) << 16;
    if (!TranslateKey(key)) {
        (void)DoHotKeys(key, 0);
        return;
    }
    if ((modifiers & Ui::MOD_KEYUP) != 0)
        return; // a mapped key acts on its press only
    if (m_keyboardWaitKeys.IsArmed() || m_inputKeys.IsArmed())
        SendKeyToFocus(key, 0);
}

void CVekRuntimeKeys::RegisterApplicationKeys(Ui::WindowHandle window)
{
    for (uint32_t key = kFirstApplicationKey; key <= kLastApplicationKey; ++key)
        (void)Ui::RegisterHotKey(window, static_cast<int>(key), kApplicationKeyModifiers, key);
}

void CVekRuntimeKeys::UnregisterApplicationKeys(Ui::WindowHandle window)
{
    for (uint32_t key = kFirstApplicationKey; key <= kLastApplicationKey; ++key)
        (void)Ui::UnregisterHotKey(window, static_cast<int>(key));
}

// --- The tables' host ----------------------------------------------------------------------

void CVekRuntimeKeys::PostHotKeyCommand(std::string_view statement, bool inputMode)
{
    // A key of the input table ends the field that waits: what was typed so
    // far is kept (variable 91) and the key's statement moves the script on.
    if (inputMode)
        EndWaitingInput();
    if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
        (void)RunHotKeyCommand(*interpreter, statement, inputMode);
}

bool CVekRuntimeKeys::DeliverTimeout(CHotKeys& table, uint64_t generation)
{
    // The time-out ends the waiting field and marks variables 97 and 98 on
    // the window's thread, in that order, as the main window's timer would.
    const Platform::WindowHandle window = GetMainWindowHandle();
    return window != Platform::WindowHandle::None
        && Platform::PostMessage(window, TimeoutMessage(), reinterpret_cast<uintptr_t>(&table),
            static_cast<intptr_t>(generation));
}

void CVekRuntimeKeys::EndWaitingInput()
{
    if (IVekWaitingInput* waiting = m_waiting.load())
        waiting->BeginInput();
}

void CVekRuntimeKeys::SetScriptVariable(uint32_t number, std::string_view text)
{
    if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
        interpreter->SetVariableText(number, text);
}

void CVekRuntimeKeys::BringToFront()
{
    const Platform::WindowHandle window = GetMainWindowHandle();
    if (window != Platform::WindowHandle::None)
        (void)Platform::PostMessage(window, Ui::UM_BRING_TO_FRONT, 0, 0);
}

bool CVekRuntimeKeys::IsOnAcPower()
{
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    return control.Ok() && control.Value()->IsAcOnline();
}

void CVekRuntimeKeys::SubmitScannerRead()
{
    if (auto scanner = m_devices.GetScanner())
        (void)scanner->SubmitRead(static_cast<uintptr_t>(GetMainWindowHandle()));
}

void CVekRuntimeKeys::CancelScannerRead()
{
    if (auto scanner = m_devices.GetScanner())
        (void)scanner->CancelRead();
}

// --- Device events of the main window ------------------------------------------------------

bool CVekRuntimeKeys::HandleDeviceMessage(const Ui::Message& message, intptr_t& result)
{
    result = 0;
    if (message.Number == TimeoutMessage()) {
        auto* table = reinterpret_cast<CHotKeys*>(message.WParam);
        if (table == &m_inputKeys || table == &m_keyboardWaitKeys)
            (void)table->OnTimerDelivered(static_cast<uint64_t>(message.LParam));
        return true;
    }
    switch (message.Number) {
    case UM_SCAN:
        result = OnScanDone(message.WParam, message.LParam);
        return true;
    case UM_TRIGSCAN:
        if (auto scanner = m_devices.GetScanner())
            (void)scanner->Trigger(message.WParam != 0 ? 0 : 1);
        [[fallthrough]];
    case UM_TRIGGER_STATE:
        if (message.WParam != 0) {
            uint32_t code = kKeyTriggerNotification;
            (void)TranslateKey(code);
            SendKeyToFocus(code, 0);
        }
        return true;
    case UM_SCAN_INSERT:
        if (auto scanner = m_devices.GetScanner())
            result = scanner->OnScannerInserted(message.WParam, message.LParam);
        return true;
    case UM_SCAN_REMOVE:
        if (auto scanner = m_devices.GetScanner())
            result = scanner->OnScannerRemoved(message.WParam, message.LParam);
        return true;
    case UM_KEYBOARD_NOTIFICATION: {
        const Platform::WindowHandle window = GetMainWindowHandle();
        if (window != Platform::WindowHandle::None) {
            auto sent = Platform::SendMessage(window, UM_TRIGSCAN, message.WParam, message.LParam);
            result = sent.Ok() ? sent.Value() : 0;
        }
        return true;
    }
    case UM_RFID:
        result = OnRfidDone(message.WParam, message.LParam);
        return true;
    default:
        if (message.Number >= kFirstVoiceMessage && message.Number <= kLastVoiceMessage) {
            result = OnVoiceMessage(message);
            return true;
        }
        return false;
    }
}

intptr_t CVekRuntimeKeys::OnScanDone(uintptr_t wParam, intptr_t lParam)
{
    auto scanner = m_devices.GetScanner();
    if (scanner == nullptr || scanner->OnScanDone(wParam, lParam) == 0)
        return 0;
    std::wstring text;
    int type = 0;
    if (scanner->ReadScanResult(text, type) != 0) {
        std::lock_guard guard(m_scanLock);
        m_scanText = std::move(text);
        m_scanType = type;
    }
    if (IVekWaitingInput* waiting = m_waiting.load();
        waiting != nullptr && waiting->GetWaitingKind() == kInputBoxKind && waiting->OfferEvent(UM_SCAN) != 0)
        return 1;
    SendKeyToFocus(kKeyScan, 0);
    return 0;
}

intptr_t CVekRuntimeKeys::OnRfidDone(uintptr_t wParam, intptr_t lParam)
{
    auto rfid = m_devices.GetRfid();
    if (rfid == nullptr || rfid->OnRFIDDone(wParam, lParam) == 0)
        return 0;
    IVekWaitingInput* waiting = m_waiting.load();
    return waiting != nullptr ? waiting->OfferEvent(UM_RFID) : 0;
}

void CVekRuntimeKeys::OnCheckCradleInsertion()
{
    const int acPower = IsOnAcPower() ? 1 : 0;
    if (acPower == m_acPower)
        return;
    m_acPower = acPower;
    if (acPower != 1)
        return;
    // An infrared link is made again once the terminal stands in its cradle.
    if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning()) {
        if (IVekCommThread* comms = interpreter->GetCommThread())
            comms->ReopenIrCOMMLink();
    }
    SendKeyToFocus(kKeyAcPower, 0);
}

std::wstring CVekRuntimeKeys::GetScanText() const
{
    std::lock_guard guard(m_scanLock);
    return m_scanText;
}

int CVekRuntimeKeys::GetScanType() const
{
    std::lock_guard guard(m_scanLock);
    return m_scanType;
}
