// The resources the library carries, generated at build time by vekresgen
// (VekResGenerator.cpp) from the pictures and texts it draws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VekResData {

struct Entry {
    const char* Kind; // "BITMAP" (a bitmap file), "JPEG", "STRING" (a printer-image text)
    uint32_t Id;
    const uint8_t* Bytes;
    size_t Size;
};

extern const Entry kEntries[];
extern const size_t kEntryCount;

} // namespace VekResData
