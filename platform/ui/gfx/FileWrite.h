// Writing a whole file so that a crash or a failure never leaves it half written.
#pragma once

#include "platform/ui/gfx/Outcome.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace Gfx {

// Writes the bytes to a new temporary file beside the target, flushes it to
// disk, renames it over the target and flushes the folder. On failure the
// old file (if any) is left as it was and the temporary is removed.
[[nodiscard]] Status WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes);

} // namespace Gfx
