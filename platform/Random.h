// Random bytes from the system's cryptographic source, for challenges and
// keys.
//
// Thread-safe.
#pragma once

#include <cstddef>

namespace Platform {

// Fills count bytes; false when the source cannot give them (the bytes are
// then not to be used).
[[nodiscard]] bool RandomBytes(void* bytes, size_t count);

} // namespace Platform
