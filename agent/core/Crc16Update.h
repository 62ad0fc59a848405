// The 16-bit checksum of the host protocol's frames: the runtime's CRC-16
// (reflected polynomial 0xA001), shared rather than written twice. With
// running value 0xFFFF and partial false it is CRC-16/USB; with 0 and partial
// true, CRC-16/ARC. Partial true hands back the register for a further call.
#pragma once

#include "foundation/Checksums.h"

#include <cstddef>
#include <cstdint>

[[nodiscard]] inline uint16_t Crc16Update(const void* data, size_t length, uint16_t running,
                                          bool partial)
{
    // The agent's frames are far below 4 GiB; longer data is taken in pieces.
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0xFFFFFFFFu) {
        running = Crc16(bytes, 0xFFFFFFFFu, running, 1);
        bytes += 0xFFFFFFFFu;
        length -= 0xFFFFFFFFu;
    }
    return Crc16(bytes, static_cast<uint32_t>(length), running, partial ? 1 : 0);
}
