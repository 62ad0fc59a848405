// The terminal profile: the static facts of the simulated terminal.
//
// An INI file in the terminal root ("terminal.ini") names what the stand-in
// vendor libraries answer: maker and OEM text, operating-system version,
// identity numbers, battery and AC power, display, keyboard, WLAN radio,
// storage volumes and the scanner's decoders. Every value that the file does
// not give defaults to a plain Linux fact where one exists (/sys power supply,
// /etc/machine-id, network adapters), else to the reference terminal's (maker,
// model, platform and operating-system version: a supported terminal) or a
// neutral value. The facts that change while the terminal runs (battery, trigger,
// labels, lights) live in the SimulatorControl, which is seeded from here.
//
// A value object: load it, read it, throw it away. Not for writing back; the
// profile is the developer's file.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

class TerminalProfile {
public:
    // The profile of the current terminal root. A missing or unreadable file
    // gives the Linux defaults (an unreadable one is also reported through
    // LoadError so tools can say so).
    [[nodiscard]] static TerminalProfile Load();

    // A profile from one file: FileNotFound (2) when it is missing,
    // InvalidData (13) when it is larger than kMaxProfileBytes or not an INI file.
    [[nodiscard]] static Result<TerminalProfile> LoadFrom(const std::filesystem::path& file);

    // The defaults alone (what a profile without any value answers).
    [[nodiscard]] static TerminalProfile Defaults();

    // The profile of the current terminal root without the host's facts:
    // for the questions that need none of them (identity texts, operating-
    // system version, display, keyboard, scanner), which are asked often.
    // PresetId, PlatformId, UnitId, BatteryPercent, AcOnline, WlanMac and
    // NetworkAdapters then hold only what the file gives (else none, full
    // power, the fallback radio address, no adapter): use Load for those.
    [[nodiscard]] static TerminalProfile LoadWithoutHostFacts();

    // "<terminal root>/terminal.ini".
    [[nodiscard]] static std::filesystem::path GetPath();

    // A number that changes with the content of the current terminal's
    // profile (0 when there is none): how an edit is noticed.
    [[nodiscard]] static uint64_t GetFingerprint();

    static constexpr uintmax_t kMaxProfileBytes = 64 * 1024;

    // [Identity]
    std::string OemText;          // Oem: the OEM information text ("Symbol MC9090-G")
    std::string PlatformType;     // PlatformType: "PocketPC", "SmartPhone", "Linux" ...
    uint32_t OsMajor = 0;         // OsVersion: "major.minor.build"
    uint32_t OsMinor = 0;
    uint32_t OsBuild = 0;
    std::vector<uint8_t> PresetId;   // PresetId (hex): first part of the device identifier
    std::vector<uint8_t> PlatformId; // PlatformId (hex): second part of the device identifier
    std::vector<uint8_t> UniqueId;   // UniqueId (hex, 20 bytes); empty: derived from the device id
    std::vector<uint8_t> UnitId;     // UnitId (hex, 8 bytes): the RCM unit id
    std::string Esn;              // Esn: the electronic serial number text
    std::string MakerSerial;      // MakerSerial: what other makers' identity libraries answer
    int32_t ModelNumber = -1;     // ModelNumber: the model query's answer; -1 none

    // [Power]
    int32_t BatteryPercent = 100; // 0..100
    bool AcOnline = true;

    // [Display]
    int32_t ScreenWidth = 240;
    int32_t ScreenHeight = 320;
    int32_t BacklightLevels = 5;    // intensity levels of the display driver
    int32_t BacklightIntensity = 4; // 0..levels-1
    bool SoftInputPanel = false;    // SoftInputPanel: the screen has a soft input panel

    // [Keyboard]
    int32_t KeyboardState = 0;    // State: the keyboard driver's key-state word
    bool AlphaMode = false;       // Mode=alpha|numeric

    // [Wlan]
    bool WlanPresent = true;      // Present: false leaves the radio driver without an adapter
    bool WlanAssociated = true;
    int32_t WlanQuality = 20;     // 0..31
    std::vector<uint8_t> WlanMac; // Mac: "00-A0-F8-12-34-56"; 6 bytes

    // [Network]
    // Adapters: "name:description,..." (at most kMaxNetworkAdapters); default
    // the host's adapters. "RNDISFN" or a description "USB Cable..." is a
    // terminal in its USB cradle.
    static constexpr size_t kMaxNetworkAdapters = 16;
    std::vector<std::pair<std::string, std::string>> NetworkAdapters;

    // [Phone]
    std::string PhoneSerial;      // Serial: the cellular line's serial number; empty: no cellular line

    // [Storage]
    std::vector<std::string> Volumes; // root folders that count as mounted volumes

    // [Scanner]
    std::string SupportedDecoders; // decoder codes the scanner supports
    std::string EnabledDecoders;   // decoder codes enabled at start
    int32_t ReaderType = 1;        // 2 is an imager with a focus setting
    int32_t ConfigurationItem2 = 0; // [Rcm] ConfigItem2: answer of configuration item 2
    int32_t ScannerHostType = 5;   // HostType: the scan service's host interface (5 RS232)
    std::vector<uint8_t> HostRs232; // HostRS232 (hex, 8 bytes): RS232 host attributes
    std::vector<uint8_t> HostUsb;   // HostUSB (hex, 8 bytes): USB host attributes
    std::vector<uint8_t> HostRaw;   // HostRaw (hex, 8 bytes): raw serial host attributes
};

} // namespace Platform
