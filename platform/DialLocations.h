// The terminal's dialling locations: how numbers are dialled from where the
// terminal is. Kept in the registry under HKEY_CURRENT_USER
// "ControlPanel\Dial": "CurrentLoc" (the current location's number),
// "HighLocID" (the number the next location gets) and, under "Locations",
// one multi-text value per location named by its number in decimal: the
// location's name, then its dial patterns (local, long distance,
// international).
//
// The runtime's dial-up connections and the agent's RAS set-up share these.
// Every call reads and writes the registry itself (thread-safe as the
// registry is); a damaged or oversized location is never taken.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// The current location's name; false when there is none or it is damaged.
[[nodiscard]] bool GetCurrentDialLocation(std::wstring& name);
// Makes the location of that name current; false when there is none.
[[nodiscard]] bool SelectDialLocation(std::wstring_view name);
// Adds a location numbered by "HighLocID" whose patterns dial numbers as
// they are written ("G"), optionally making it current; "HighLocID" is then
// raised by one. False when "HighLocID" is missing or a write fails.
enum class MakeCurrent { No, Yes };
[[nodiscard]] bool AddDialLocation(std::wstring_view name, MakeCurrent makeCurrent);
// Deletes the location of that name; "HighLocID" is lowered when it was the
// last one, and "CurrentLoc" falls back to 0 when it was current.
[[nodiscard]] bool DeleteDialLocation(std::wstring_view name);

} // namespace Platform
