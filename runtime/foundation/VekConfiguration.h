// The settings record "VEK.cfg" in the runtime folder (the base folder
// followed by "Runtime\"): one binary record of 640 bytes, little-endian,
// written and read in one piece. Stored files rely on this layout exactly.
//
//   offset width  content
//   0      8      magic "VEKCONF" and a zero byte
//   8      4      format version, 9
//   12     4      language (0-4)
//   16     1      date separator byte (0: none)
//   17     3      reserved, zero
//   20     4      date style (4 month first, 3 day first)
//   24     1      decimal separator byte
//   25     3      reserved, zero
//   28     4      clock display (1: 24 hours, 2: 12 hours)
//   32     1      time separator byte
//   33     1      file separator byte
//   34     2      reserved, zero
//   36     4      terminal identifier (0-254)
//   40     4      sub-network identifier (0-254)
//   44     256    text of variable 23, zero-terminated
//   300    64     host address, ANSI, zero-terminated
//   364    64     text of variable 24, zero-terminated
//   428    64     text of variable 13, zero-terminated
//   492    128    text of variable 14, zero-terminated
//   620    18     terminal identifier text, ANSI, zero-padded (all 18
//                 bytes may be text)
//   638    2      reserved, zero
//
// Every other text is cut to its field less one byte, so its terminator always
// fits; on load every text is read up to its terminator or its field's end,
// never further. A number outside its range (language, clock display,
// terminal and sub-network identifiers) loads as its default. A record with another magic or version (8 included) is
// ignored whole.
//
// Used by the thread that starts, stops or changes settings; no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class IVekConfigurationValues;

inline constexpr uint32_t kConfigurationSize = 640;
inline constexpr uint32_t kConfigurationVersion = 9;
inline constexpr wchar_t kConfigurationFileName[] = L"VEK.cfg";
inline constexpr uint32_t kTerminalIdTextWidth = 18;

// What a number outside its range loads as.
inline constexpr int32_t kDefaultLanguage = 3;
inline constexpr int32_t kDefaultClockDisplay = 1;
inline constexpr int32_t kDefaultTerminalId = 0;
inline constexpr int32_t kDefaultSubNetworkId = 0;

using ConfigurationRecord = std::array<uint8_t, kConfigurationSize>;

// The record of the current values (the terminal identifier text refreshed).
[[nodiscard]] ConfigurationRecord EncodeConfiguration(IVekConfigurationValues& values);

// Takes the record over into values and the date and time settings; false,
// and nothing changed, for a wrong magic or version.
bool DecodeConfiguration(const ConfigurationRecord& record, IVekConfigurationValues& values);

// The terminal path of "VEK.cfg".
[[nodiscard]] std::wstring GetConfigurationPath();

// Writes the record of the current values to "VEK.cfg" through ReplaceFile
// (platform/ReplaceFile.h): a temporary file beside it, flushed, then renamed
// over it, so a failure or a crash leaves
// the old record whole. Write failures throw TXCeptFile.
void SaveConfiguration(IVekConfigurationValues& values);

// SaveConfiguration unless "VEK.cfg" already holds the record byte for byte
// (the runtime's end, which would otherwise rewrite and flush an unchanged
// file at every run). True when it wrote; write failures throw TXCeptFile.
bool SaveChangedConfiguration(IVekConfigurationValues& values);

// Reads "VEK.cfg" and takes it over; a missing, short or unreadable file and a
// wrong magic or version leave every setting as it was, quietly. True when
// the record was taken over.
bool LoadConfiguration(IVekConfigurationValues& values);
