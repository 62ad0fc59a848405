// Sending a file to a device or a link "for printing": the file, or a part
// of it, goes out in blocks of at most 1024 bytes after a conversion that
// four switches govern:
//   variables     "&" and two characters: the value of the script variable
//                 of that name (a name that names none: the "&" is dropped)
//   hex escapes   "\" and two upper-case hex digits: the byte of that value
//                 (a backslash that escapes nothing is dropped)
//   carriage returns and line feeds: kept or dropped.
// The file is read in pieces of 1024 bytes; a full piece keeps its last two
// bytes for the next one, so a reference or an escape is never cut; at the
// very end they are copied as they are. A value longer than the output block
// goes out on its own, after what was buffered before it.
//
// Used by the auxiliary devices and the communication thread's print
// command, on the thread that prints.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct PrintSwitches {
    bool Variables = true;
    bool HexEscapes = true;
    bool KeepCarriageReturns = true;
    bool KeepLineFeeds = true;
};

// The value of the variable a two-character name names, or none.
using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;
// Sends converted bytes: false ends the print as failed. May throw; the
// exception passes to the caller.
using PrintWrite = std::function<bool(std::span<const uint8_t> bytes)>;
// Called after each piece of the file with the bytes read so far: false
// stops the print.
using PrintProgress = std::function<bool(uint64_t read)>;

enum class PrintOutcome {
    Done, // the part was sent (an offset past the end sends nothing)
    Failed, // the file cannot be read or positioned, or a write failed
    Stopped, // the progress call asked to stop
};

// Sends length bytes (-1: to the end of the file) from offset. path is a
// terminal path.
PrintOutcome PrintConverted(std::wstring_view path, uint32_t offset, int64_t length, const PrintSwitches& switches,
    const VariableLookup& lookup, const PrintWrite& write, const PrintProgress& progress = {});
