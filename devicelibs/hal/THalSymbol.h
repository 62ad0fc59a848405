// The hardware object of the terminal: THal with the terminal's own services
// (display, beeper, keyboard driver, RCM, audio input, sensor, ADC scanning
// service), bound by name at construction; each missing library or function
// makes the operations that need it answer their failure value.
//
// Model flags come from the OEM text at Initialize and stay fixed. Runtime
// threads call the operations; asynchronous beeps play on the object's beep
// thread, which Uninitialize (or the destructor) stops. On a headless
// terminal the blinking lights toggle on platform timers (the timer thread),
// each re-arming itself with the on or off time; Led and Uninitialize stop them.
#pragma once

#include "THal.h"

#include "../common/VendorBinding.h"

#include "platform/Event.h"
#include "platform/Timer.h"
#include "platform/terminal/AdcApi.h"
#include "platform/terminal/CoreApi.h"
#include "platform/terminal/SymbolApi.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class THalSymbol : public THal {
public:
    THalSymbol();
    ~THalSymbol() override;

    int Initialize() override;
    int Uninitialize() override;
    int SetBacklight(int on) override;
    int GetBacklightBrightness() override;
    int SetBacklightBrightness(int level) override;
    int GetKeyboardMode() override;
    int SetKeyboardMode(int mode) override;
    int RegisterKeyboardNotification(uintptr_t window, uint32_t argument) override;
    int UnregisterKeyboardNotification(uintptr_t window) override;
    int GetESN(wchar_t* buffer, int size) override;
    int GetInternalModem(wchar_t* buffer) override;
    int GetConnectionsMask() override;
    int GetConnectionStatus(int* status) override;
    int SetDefaultBeepVolume(int percent) override;
    int GetDefaultBeepVolume() override;
    int BeepSequence(const int* frequencies, const int* durations, const int* repeats, int count,
        uint8_t asynchronous) override;
    int SetAudioInputGain(int percent, int which) override;
    int GetAudioInputGain(int which) override;
    int EnableMicBoost(int on) override;
    int IsMicBoostEnabled() override;
    int Led2(const wchar_t* name, int mode, int onMs, int offMs) override;
    int Led(int number, int mode, int onMs, int offMs) override;
    int TerminalPreTranslateMessage(const HalMessage* message) override;
    int RegisterKeyStateNotification(uintptr_t window, uint32_t argument) override;
    int UnregisterKeyStateNotification(uintptr_t window) override;
    int ReadKeyState(uint32_t* state, uint32_t* second) override;
    int SetKeyState(uint32_t state, uint32_t mask, uint32_t flag) override;
    int SetOEMParameter(const wchar_t* name, const wchar_t* value) override;
    int GetOEMParameter(const wchar_t* name, wchar_t* buffer, int size) override;
    int GetWLANAdapterName(wchar_t* buffer) override;
    int SetStatusBluetoothScanSVC(uint8_t state) override;
    int GetStatusBluetoothScanSVC() override;

    // Text of an RS232 host record ("RS232;9600;8;N;1") and a baud code's rate.
    [[nodiscard]] static std::wstring Rs232Text(const uint8_t (&host)[8]);
    [[nodiscard]] static const wchar_t* BaudText(uint8_t code); // empty for unknown codes
    // The keyboard country of an index (0..18); null beyond the table.
    [[nodiscard]] static const wchar_t* CountryText(int index);

private:
    struct Tone {
        int FrequencyHz;
        int DurationMs;
        int Repeats;
    };
    struct Adc;
    void PlayTones(const std::vector<Tone>& tones, bool stopOnRequest);
    void BeepThread();
    void StopBeepThread();
    bool ReadGain(AudioExGain& gain);
    bool ReadHost(const char* host, uint8_t (&bytes)[8]);
    std::optional<std::wstring> GetScanServiceMode(std::wstring_view kind);
    int SetScanServiceMode(std::wstring_view kind, std::wstring_view value);
    void SendKey(uint8_t virtualKey, bool down);
    int SwitchLight(int light, bool on);
    // A display escape on the screen's display context; false when refused.
    bool DisplayEscape(int32_t escape, const void* in, int32_t inSize, void* out, int32_t outSize);
    bool SetDisplayPower(bool on);
    [[nodiscard]] bool HasUsbNetworkAdapter();
    void StopBlinker(int light);
    void ArmBlinker(int light, uint64_t generation);
    void Toggle(int light, uint64_t generation);
    void SetWakeUpFlags(bool on);
    void KeepModel(const std::wstring& oem);

    // A light blinking on a headless terminal. The running timer is never
    // destroyed from its own callback: a re-armed blinker keeps the finished
    // one as Retired until the next toggle or stop.
    struct Blinker {
        std::unique_ptr<Platform::Timer> Current; // guarded by m_blinkLock
        std::unique_ptr<Platform::Timer> Retired; // guarded by m_blinkLock
        int OnMs = 0;
        int OffMs = 0;
        bool On = false;
        uint64_t Generation = 0; // bumped by every stop; a stale toggle does nothing
    };

    // Model flags (fixed at Initialize; the MC35 flag at construction).
    bool m_mc35 = false;
    bool m_keyStateKeyboard = false;
    bool m_mc30Keys = false;
    bool m_headless = false;
    bool m_functionKeyAlpha = false;
    bool m_mc9090Numeric = false;
    uint8_t m_alphaBit = 1;
    uint8_t m_numericBit = 16;
    uint32_t m_enterDownMs = 0; // when Enter went down on a headless terminal

    uint32_t m_displayWords[2] = {}; // the MC35's display settings, words 2 and 3
    int m_savedIntensity = -1;       // the MC1000's backlight intensity; -1 none
    std::optional<uint32_t> m_savedLedWlan, m_savedLedBattery; // headless: restored at Uninitialize

    // The display library, loaded at its first use (Display), set once under
    // m_displayOnce.
    const Platform::Library& Display();
    std::once_flag m_displayOnce;
    Platform::Library m_display;
    Platform::Library m_keyboard, m_rcm, m_audio, m_audioEx, m_sensor, m_keypad, m_lanUsb;
    // The IP helper library, loaded at the first question about the network
    // adapters and kept while the HAL lives: the status bar asks at every
    // repaint. Set once under m_ipHelperOnce, read freely after.
    std::once_flag m_ipHelperOnce;
    Platform::Library m_ipHelper;
    CoreGetAdaptersInfoFunction m_getAdapters = nullptr;
    uint32_t m_volumeLevels = 0;
    bool m_muted = false;
    uint32_t m_triggerHandle = 0;
    uintptr_t m_sensorHandle = static_cast<uintptr_t>(-1);
    std::unique_ptr<Adc> m_adc;
    AdcHandle m_adcHandle = static_cast<AdcHandle>(-1);

    std::mutex m_beepLock;
    std::condition_variable m_beepWake;
    std::deque<std::vector<Tone>> m_beepQueue; // guarded by m_beepLock
    bool m_beepStop = false;                   // guarded by m_beepLock; the stop event
    bool m_beepQuit = false;                   // guarded by m_beepLock
    bool m_beepReady = false;                  // guarded by m_beepLock; from Initialize to the stop
    // Set with m_beepStop and m_beepQuit (under m_beepLock): the pauses and
    // tones of a sequence wait on them, so that neither a newer sequence nor
    // the shutdown waits for a tone to end, also on the manual clock.
    Platform::Event m_beepStopEvent{Platform::ResetMode::Manual};
    Platform::Event m_beepQuitEvent{Platform::ResetMode::Manual};
    std::thread m_beepThread;

    std::mutex m_blinkLock;
    std::array<Blinker, 3> m_blinkers; // lights 1..3
};
