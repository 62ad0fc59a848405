// Finding the terminal's WLAN adapter: the interface table's first IEEE
// 802.11 interface (type 71) by its name; otherwise the first adapter of the
// adapters' table whose name is one of the known WLAN adapter names (any
// case), as that known name. Both tables come from the terminal's IP helper
// library ("iphlpapi.dll"); a missing library or function finds nothing.
//
// Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace VekAgent {

// The known WLAN adapter names of the radios the terminals carry.
inline constexpr std::array<std::wstring_view, 11> kKnownWlanAdapters { L"WLAN", L"BCMCF", L"SDCCF", L"PEGAS",
    L"P300", L"WLAGS", L"SWL", L"CF8385PN", L"PCCARD\\PHOTON1", L"DSFLTR", L"SDCCF10G1" };

// Copies the adapter's name (cut to size - 1 characters, terminated) into
// name; true when one was found.
[[nodiscard]] bool FindWlanAdapter(wchar_t* name, size_t size);

} // namespace VekAgent
