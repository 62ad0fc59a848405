// The simulator control: the live state of one simulated terminal, shared by
// every process that runs on it (runtime, agent, tools, tests, a window).
//
// Developers drive it to test their applications (docs/SIMULATOR.md): they
// inject bar-code labels, press and release the trigger, change battery, AC
// power and WLAN quality, and read back the lights, beeps, backlight and
// keyboard state that the application caused. The stand-in vendor libraries
// read and write the same state.
//
// Storage: a fixed-layout file "simulator.state" in the terminal's run folder,
// mapped shared into each process and guarded by a process-shared robust
// mutex (a holder that dies does not wedge the others). It is created and
// seeded from the TerminalProfile by the first process that opens it; Reset
// seeds it again. An edit of the profile applies at once: reading a value
// that the profile gives (power, WLAN, backlight intensity, keyboard) first
// takes over every such value that the edit changed, as if it had been set;
// values the edit left alone keep what was set since. Every change bumps a change counter that WaitForChange
// blocks on (a futex on the shared page), so a stand-in in one process wakes
// when a tool in another injects a label.
//
// Thread-safe; an object may be shared by any threads of its process. Objects
// are held by shared_ptr; the mapping ends with the last holder.
#pragma once

#include "platform/Result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct SimulatorState; // the shared layout, private to SimulatorControl.cpp

class SimulatorControl {
public:
    static constexpr size_t kMaxLabelBytes = 4096;   // one label's data, as the scan service holds it
    static constexpr size_t kMaxQueuedLabels = 16;   // injected labels not yet read
    static constexpr int kLedCount = 8;              // lights numbered 0..7
    static constexpr size_t kMaxAttributeBytes = 64; // one scan-service attribute

    struct Label {
        uint8_t Type = 0; // the scan service's label type (its decoder code character)
        std::string Data; // the label's 8-bit data
    };
    struct Led {
        int32_t Mode = 0; // 0 off, 1 on, 2 blink
        int32_t OnMs = 0;
        int32_t OffMs = 0;
    };
    struct Beep {
        int32_t FrequencyHz = 0;
        int32_t DurationMs = 0;
    };
    struct KeyEvent {
        uint8_t VirtualKey = 0;
        uint32_t Flags = 0; // 2 key up; 4 silent
    };
    static constexpr size_t kMaxKeyEvents = 16; // the newest synthesised keys kept

    struct Attribute {
        char Type = 0; // the scan service's type letter (B, C, D, L, I, W, F)
        std::string Bytes;
    };

    // The control of the current terminal root, opened once per run folder and
    // kept for the process. InvalidData (13) when the state file is damaged
    // beyond use, or an error of creating or mapping it.
    [[nodiscard]] static Result<std::shared_ptr<SimulatorControl>> ForCurrentTerminal();

    // Opens (creating and seeding when needed) the state file in runFolder.
    [[nodiscard]] static Result<std::shared_ptr<SimulatorControl>> Open(const std::filesystem::path& runFolder);

    ~SimulatorControl();
    SimulatorControl(const SimulatorControl&) = delete;
    SimulatorControl& operator=(const SimulatorControl&) = delete;

    // Seeds every value again from the current profile; drops queued labels.
    void Reset();

    // --- Scanner ---------------------------------------------------------------
    // Queues a label as if it had been scanned. InvalidParameter (87) for empty
    // data or data beyond kMaxLabelBytes; DiskFull (39) when the queue is full.
    [[nodiscard]] Status InjectLabel(uint8_t type, std::string_view data);
    [[nodiscard]] std::optional<Label> TakeLabel();
    [[nodiscard]] size_t GetQueuedLabelCount() const;
    void ClearLabels();
    void SetTriggerPressed(bool pressed);   // counts presses
    [[nodiscard]] bool IsTriggerPressed() const;
    [[nodiscard]] uint32_t GetTriggerPressCount() const;
    void SetScanEnabled(bool enabled);
    [[nodiscard]] bool IsScanEnabled() const;
    [[nodiscard]] std::optional<Attribute> GetAttribute(uint32_t id) const;
    [[nodiscard]] Status SetAttribute(uint32_t id, const Attribute& attribute);
    // Host attributes by their three-letter name ("XUA", "MHA", "RAW"); 8 bytes.
    [[nodiscard]] std::optional<std::string> GetHostAttributes(std::string_view name) const;
    [[nodiscard]] Status SetHostAttributes(std::string_view name, std::string_view bytes);

    // --- RFID reader ---------------------------------------------------------------
    // Queues a tag as if the reader had read it; the RFID reader's library
    // hands it on while a read is pending. InvalidParameter (87) for an empty
    // tag or one beyond kMaxTagBytes; DiskFull (39) when the queue is full.
    static constexpr size_t kMaxTagBytes = 256;
    static constexpr size_t kMaxQueuedTags = 16;
    [[nodiscard]] Status InjectRfidTag(std::string_view tag);
    [[nodiscard]] std::optional<std::string> TakeRfidTag();
    [[nodiscard]] size_t GetQueuedRfidTagCount() const;
    // Whether the reader has a read pending (set by the reader's library).
    void SetRfidReading(bool reading);
    [[nodiscard]] bool IsRfidReading() const;

    // --- Bluetooth radio ----------------------------------------------------------
    // The radio's power (the Bluetooth library initialises only while it is
    // on), the remote device in range (the one a link can reach; empty: none),
    // whether the library's serial link is up, and the default remote device
    // the library keeps. Addresses are at most kMaxBluetoothAddressBytes.
    static constexpr size_t kMaxBluetoothAddressBytes = 17; // "00:11:22:33:44:55"
    void SetBluetoothRadioOn(bool on); // off also drops the link
    [[nodiscard]] bool IsBluetoothRadioOn() const;
    [[nodiscard]] Status SetBluetoothPeer(std::string_view address); // InvalidParameter when too long
    [[nodiscard]] std::string GetBluetoothPeer() const;
    void SetBluetoothLinkUp(bool up);
    [[nodiscard]] bool IsBluetoothLinkUp() const;
    [[nodiscard]] Status SetBluetoothDefaultAddress(std::string_view address);
    [[nodiscard]] std::string GetBluetoothDefaultAddress() const;

    // --- GPRS modem ----------------------------------------------------------------
    // The modem's power (the GPRS library initialises only while it is on), the
    // network's coverage, and the packet-data connection the library made with
    // its access point name. Losing the modem or the network drops the connection.
    static constexpr size_t kMaxAccessPointBytes = 63;
    void SetGprsModemOn(bool on);
    [[nodiscard]] bool IsGprsModemOn() const;
    void SetGprsNetwork(bool covered);
    [[nodiscard]] bool HasGprsNetwork() const;
    // Connects when the modem is on and the network covers: the access point
    // is cut to kMaxAccessPointBytes. False when it cannot connect.
    [[nodiscard]] bool ConnectGprs(std::string_view accessPoint);
    void DisconnectGprs();
    [[nodiscard]] bool IsGprsConnected() const;
    [[nodiscard]] std::string GetGprsAccessPoint() const; // empty while not connected

    // --- Power -------------------------------------------------------------------
    void SetBatteryPercent(int32_t percent); // clamped to 0..100
    [[nodiscard]] int32_t GetBatteryPercent() const;
    void SetAcOnline(bool online);
    [[nodiscard]] bool IsAcOnline() const;

    // --- WLAN --------------------------------------------------------------------
    void SetWlanQuality(int32_t quality);
    [[nodiscard]] int32_t GetWlanQuality() const;
    void SetWlanAssociated(bool associated);
    [[nodiscard]] bool IsWlanAssociated() const;

    // --- Display, keyboard, lights, sound (written by the stand-ins) -------------
    void SetBacklightOn(bool on);
    [[nodiscard]] bool IsBacklightOn() const;
    void SetBacklightIntensity(int32_t intensity);
    [[nodiscard]] int32_t GetBacklightIntensity() const;
    void SetKeyLightOn(bool on);
    [[nodiscard]] bool IsKeyLightOn() const;
    void SetKeyboardState(int32_t state);
    [[nodiscard]] int32_t GetKeyboardState() const;
    void SetAlphaMode(bool alpha);
    [[nodiscard]] bool IsAlphaMode() const;
    void SetLed(int number, const Led& led); // numbers outside 0..kLedCount-1 are ignored
    [[nodiscard]] Led GetLed(int number) const;
    void RecordBeep(const Beep& beep);
    [[nodiscard]] uint32_t GetBeepCount() const;
    [[nodiscard]] Beep GetLastBeep() const;
    void RecordKeyEvent(uint8_t virtualKey, uint32_t flags);
    [[nodiscard]] std::vector<KeyEvent> GetKeyEvents() const; // oldest first
    void ClearKeyEvents();
    void SetBeeperVolume(int32_t level);
    [[nodiscard]] int32_t GetBeeperVolume() const;
    // The display's power (what the display escapes switch on a terminal
    // without backlight control) and its three settings words.
    void SetDisplayPowerOn(bool on);
    [[nodiscard]] bool IsDisplayPowerOn() const;
    void SetDisplaySettings(const std::array<uint32_t, 3>& words);
    [[nodiscard]] std::array<uint32_t, 3> GetDisplaySettings() const;
    // The keypad driver's key map mode (0 alpha; bits 0x20 and 0x8000 numeric).
    void SetKeyMapMode(int32_t mode);
    [[nodiscard]] int32_t GetKeyMapMode() const;
    // The soft input panel is up (a terminal whose profile gives it one).
    void SetSoftInputShown(bool shown);
    [[nodiscard]] bool IsSoftInputShown() const;
    // The wave output's volume (the sound device's, not one open playback's):
    // left channel in the low 16 bits, right in the high 16; 0xFFFF is full.
    void SetWaveOutVolume(uint32_t volume);
    [[nodiscard]] uint32_t GetWaveOutVolume() const;

    // --- Change notification -----------------------------------------------------
    [[nodiscard]] uint32_t GetChangeCount() const;
    // Blocks until the change count differs from seenCount. Not timed: a waiter
    // that wants to stop calls Wake (which bumps the count) from another thread.
    void WaitForChange(uint32_t seenCount) const;
    void Wake();

private:
    SimulatorControl(int fd, SimulatorState* state);
    class Lock;
    void Seed();
    void ApplyProfileEdits() const;
    void Changed() const;

    int m_fd;
    SimulatorState* m_state; // the shared mapping
};

} // namespace Platform
