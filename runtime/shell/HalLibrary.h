// The runtime's one binding of the hardware abstraction library
// ("VekHAL.dll") and the call sites that read texts from it.
//
// Every use of an export first calls BindHalLibrary, then calls the entry
// when it is bound, and otherwise takes its own default. A missing library is
// tried once per run.
#pragma once

#include "shell/HalEntryTable.h"

#include <cstddef>
#include <string>

class CHalBinding;

inline constexpr char kHalLibraryName[] = "VekHAL.dll";

// Binds on the first call; then whether the library is loaded.
bool BindHalLibrary();
// The process-wide binding (bound or not).
[[nodiscard]] CHalBinding& GetHalBinding();
[[nodiscard]] const HalEntryTable& GetHalEntries();
// The library's version text; "n/a" when it gave none.
[[nodiscard]] std::wstring GetHalVersion();

// The terminal's electronic serial number from VEKHAL_GetESN; "?" when the
// library or the export is missing or the call fails.
void ReadHalText(std::wstring& text);
void ReadHalText(CHalBinding& hal, std::wstring& text);

// The terminal's link header from VEKHAL_GetLinkLitePacketHeader: the 4
// bytes it points to, or empty when the library or the export is missing or
// it answers none.
inline constexpr size_t kHalLinkHeaderBytes = 4;
[[nodiscard]] std::string GetHalLinkHeader();
[[nodiscard]] std::string GetHalLinkHeader(CHalBinding& hal);

// VEKHAL_GetConnectionStatus formatted as an unsigned number; "?" when the
// library or the export is missing or the call fails.
[[nodiscard]] std::wstring GetConnectionStatusText();
[[nodiscard]] std::wstring GetConnectionStatusText(CHalBinding& hal);
