// VekRes: the runtime's resource library. It carries pictures for the
// runtime's screens (bitmaps 1101-1146 but 1110, 1126 and 1142; JPEG
// pictures 1126 and 1142) and 100 printer-image texts (strings 101-200, each
// a 48 x 40 one-bit picture in the BLC format), and answers two exports:
//
//   GetDllVersion(buffer)             copies the version, 15 bytes of
//                                     single-byte text with its zero
//   VekFindResource(kind, id, size)   the bytes of a resource ("BITMAP",
//                                     "JPEG", "STRING"; kinds compare without
//                                     regard to case) or null
//
// The bytes live as long as the library; a string comes without a zero.
#include "VekResData.h"

#include <cstring>
#include <strings.h>

#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

VEK_EXPORT char* GetDllVersion(char* buffer)
{
    static const char kVersion[] = "3.30.02-003 w5";
    static_assert(sizeof kVersion == 15);
    if (buffer != nullptr)
        std::memcpy(buffer, kVersion, sizeof kVersion);
    return buffer;
}

VEK_EXPORT const uint8_t* VekFindResource(const char* kind, uint32_t id, uint32_t* size)
{
    if (size != nullptr)
        *size = 0;
    if (kind == nullptr)
        return nullptr;
    for (size_t i = 0; i < VekResData::kEntryCount; ++i) {
        const VekResData::Entry& entry = VekResData::kEntries[i];
        if (entry.Id == id && ::strcasecmp(entry.Kind, kind) == 0) {
            if (size != nullptr)
                *size = static_cast<uint32_t>(entry.Size);
            return entry.Bytes;
        }
    }
    return nullptr;
}
