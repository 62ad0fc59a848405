// The runtime's calls into the terminal information library
// ("VekTerminal.dll"), through one process-wide CTerminalInfoLibrary. Each
// answers the export's text, or "?" when the library, its "Init", the export
// or the answer is missing; CallGetPlatformID answers -1 then.
#pragma once

#include <string>

inline constexpr char kTerminalLibraryName[] = "VekTerminal.dll";

[[nodiscard]] std::wstring CallGetOSVersion();
[[nodiscard]] std::wstring CallGetOSType();
[[nodiscard]] std::wstring CallGetOEMPlatform();
[[nodiscard]] std::wstring CallGetVEKPlatform();
[[nodiscard]] std::wstring CallGetManufacturer();
[[nodiscard]] int CallGetPlatformID();
