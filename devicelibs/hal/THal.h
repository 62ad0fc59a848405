// The hardware object behind the hardware abstraction library's exports:
// the generic behaviour of a terminal (backlight settings, power time-outs,
// storage names, beep volume, LEDs through the core LED service). The
// terminal's class (THalSymbol) replaces what its vendor services do better.
//
// One object per process, created at library load and deleted at unload
// through the virtual destructor. Runtime threads call it; it holds no lock.
// Asynchronous beeps of the software beeper play on its beep thread.
// Not thread-safe beyond that; not for anything but the exports.
#pragma once

#include "SoftwareBeeper.h"

#include "platform/terminal/HalMessage.h"

#include <cstdint>
#include <memory>
#include <string>

class THal {
public:
    THal();
    virtual ~THal();
    THal(const THal&) = delete;
    THal& operator=(const THal&) = delete;

    virtual int Initialize();
    // Stops the software beeper that Initialize started.
    virtual int Uninitialize();
    virtual int SetBacklight(int on);
    virtual int GetBacklightBrightness();
    virtual int SetBacklightBrightness(int level);
    virtual int SetBacklightTimeOut(int timeout);
    virtual int SetACBacklightTimeOut(int timeout);
    virtual int SetBatteryBacklightTimeOut(int timeout);
    virtual int GetACBacklightTimeOut();
    virtual int GetBatteryBacklightTimeOut();
    virtual int SetFullScreen(uintptr_t window, int full);
    virtual int GetKeyboardMode() = 0;
    virtual int SetKeyboardMode(int mode) = 0;
    virtual int RegisterKeyboardNotification(uintptr_t window, uint32_t argument) = 0;
    virtual int UnregisterKeyboardNotification(uintptr_t window) = 0;
    virtual int GetESN(wchar_t* buffer, int size) { return 0; }
    virtual int GetStorageCardName(wchar_t* buffer);
    virtual int GetFlashCardName(wchar_t* buffer);
    virtual int GetRamDiskName(wchar_t* buffer);
    virtual int CheckSupportedPlatform(uintptr_t parent);
    virtual int GetInternalModem(wchar_t* buffer) = 0;
    virtual int SetActiveSyncAutoConnect(int on);
    virtual int RestoreActiveSyncAutoConnect();
    virtual int GetConnectionsMask() { return 0; }
    virtual int GetConnectionStatus(int* status) { return 0; }
    virtual int SetDefaultBeepVolume(int percent);
    virtual int GetDefaultBeepVolume();
    virtual int Beep(int frequencyHz, int durationMs, int repeats, uint8_t asynchronous);
    virtual int BeepSequence(const int* frequencies, const int* durations, const int* repeats, int count,
        uint8_t asynchronous);
    virtual int SetAudioInputGain(int percent, int which) { return 0; }
    virtual int GetAudioInputGain(int which) { return -1; }
    // The sound device's wave output volume, in percent; kind is ignored.
    virtual int SetAudioVolume(int percent, int kind);
    virtual int GetAudioVolume(int kind);
    virtual int EnableMicBoost(int on) { return -1; }
    virtual int IsMicBoostEnabled() { return -1; }
    virtual int GetPlatformName(wchar_t* buffer, int size);
    // The 4 bytes the host protocols put before STX, or none (this terminal
    // has no header of its own).
    virtual const uint8_t* GetLinkLitePacketHeader() { return nullptr; }
    virtual int SetBatterySuspendTimeout(int seconds);
    virtual int GetBatterySuspendTimeout();
    virtual int Led2(const wchar_t* name, int mode, int onMs, int offMs) { return 0; }
    virtual int Led(int number, int mode, int onMs, int offMs);
    virtual int TerminalPreTranslateMessage(const HalMessage* message) { return 0; }
    virtual int RegisterKeyStateNotification(uintptr_t window, uint32_t argument) { return 0; }
    virtual int UnregisterKeyStateNotification(uintptr_t window) { return 0; }
    virtual int ReadKeyState(uint32_t* state, uint32_t* second) { return 0; }
    virtual int SetKeyState(uint32_t state, uint32_t mask, uint32_t flag) { return 0; }
    virtual int SetOEMParameter(const wchar_t* name, const wchar_t* value) { return 0; }
    virtual int GetOEMParameter(const wchar_t* name, wchar_t* buffer, int size) { return 0; }
    virtual int GetWLANAdapterName(wchar_t* buffer) { return 0; }
    virtual int SetStatusBluetoothScanSVC(uint8_t state) { return 0; }
    virtual int GetStatusBluetoothScanSVC() { return -1; }
    virtual int GetPhoneSignal(uintptr_t, uintptr_t) { return 0; }

protected:
    // Sets the named event when it already exists (its owner created it).
    static bool SignalExistingEvent(const char* name);
    // Opens or creates the named event and sets it.
    static bool SignalEvent(const char* name);

    int m_beepVolume = 127;          // 0..127
    bool m_softwareBeeper = false;   // tones through the wave output
    std::unique_ptr<SoftwareBeeper> m_beeper; // made by Initialize when available
    int m_initialAutoConnect = 1;
};
