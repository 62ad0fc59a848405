// The application's keys: the voice library's messages to the main window.
#include "input/CVekRuntimeKeys.h"

#include "shell/CVekVoice.h"
#include "shell/HalEntryTable.h"
#include "shell/HalLibrary.h"
#include "shell/PlatformFunctions.h"
#include "shell/ShellSettings.h"

#include "platform/CriticalSection.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <cwchar>

intptr_t CVekRuntimeKeys::OnVoiceMessage(const Ui::Message& message)
{
    const std::shared_ptr<CVekVoice> voice = m_devices.GetVoice();
    switch (message.Number) {
    case UM_VOICE_ACTION: {
        if (!voice || message.WParam == 0)
            return 0;
        const auto* event = reinterpret_cast<const VoiceEvent*>(message.WParam);
        // The position: x in the low 16 bits, y in the high, both signed.
        const auto x = static_cast<int16_t>(static_cast<uint32_t>(message.LParam) & 0xFFFF);
        const auto y = static_cast<int16_t>((static_cast<uint32_t>(message.LParam) >> 16) & 0xFFFF);
        std::wstring words(event->Text, wcsnlen(event->Text, VoiceEvent::kMaxTextChars));
        IVekWaitingInput* waiting = m_waiting.load();
        const bool taken = waiting != nullptr && waiting->OfferVoice(x, y, words);
        if (!taken && event->Kind == VoiceEvent::kKindKeys) {
            for (uint32_t i = 0; i < std::min(event->KeyCount, VoiceEvent::kMaxKeys); ++i) {
                // With no window to type into (a key wait without a field),
                // the keys go to the hot keys as the focus would hand them on.
                if (Ui::GetFocus() == Ui::WindowHandle::None)
                    (void)DoHotKeys(event->Keys[i], 1);
                else
                    SendKeyToFocus(event->Keys[i], 1);
            }
        }
        (void)voice->DeleteEvent(static_cast<VoiceValue>(message.WParam));
        return 1;
    }
    case UM_VOICE_LOAD_PHONETICS: {
        if (!voice)
            return 1;
        // FIXME: the suffix candidates of the project folder are not looked for.
        const auto* name = reinterpret_cast<const wchar_t*>(message.LParam);
        const std::wstring file = name != nullptr && *name != L'\0' ? std::wstring(name) : L"project.phs";
        (void)voice->LoadPhonetics(reinterpret_cast<VoiceValue>(file.c_str()));
        return 1;
    }
    case UM_VOICE_VOLUME_SET:
        (void)HalSetAudioVolume(static_cast<int16_t>(message.LParam & 0xFFFF), 1);
        return 1;
    case UM_VOICE_VOLUME_GET:
        return HalGetAudioVolume(1);
    case UM_BEEP_REQUEST: {
        const int frequency = message.WParam != 0 ? static_cast<int>(message.WParam) : GetBuzzerFrequency();
        (void)BindHalLibrary();
        if (const HalEntryTable& hal = GetHalEntries(); hal.VEKHAL_Beep != nullptr)
            (void)hal.VEKHAL_Beep(frequency, static_cast<int>(message.LParam), 1, 1);
        return 1;
    }
    case UM_VOICE_ECHO_DONE: {
        IVekWaitingInput* waiting = m_waiting.load();
        return waiting != nullptr && waiting->GetWaitingKind() >= 0 ? waiting->OfferEvent(UM_VOICE_ECHO_DONE) : 1;
    }
    case UM_VOICE_AUDIO_EVENT:
        if (voice && voice->GetEntries().OnAudioEvent != nullptr)
            (void)voice->GetEntries().OnAudioEvent(static_cast<VoiceValue>(message.WParam));
        return 1;
    case UM_VOICE_BEGIN_OF_SPEECH: {
        // The input time-out starts again while the user speaks.
        Platform::CriticalSectionGuard guard(m_inputKeys.GetLock());
        if (m_inputKeys.IsArmed())
            m_inputKeys.ArmTimeout(true);
        return 1;
    }
    default:
        // FIXME: the status text (0x2404) and the abnormal-condition tooltip
        // (0x2408) are not shown.
        return 1;
    }
}
