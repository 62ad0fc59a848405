// The resources the hardware abstraction library carries for the runtime:
// by kind ("BITMAP", "STRING", "JPEG") and number, as the terminal's module
// resources were. Bitmap 1000 is the terminal's picture that the splash box
// shows: a 24-bit bitmap file drawn once, on first use, in the terminal's
// colours. Pictures from 5000 on are form backgrounds (kind "JPEG", in any
// format the runtime's picture readers take): 5000 is the same picture.
//
// Thread-safe; the bytes live as long as the library.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace HalResources {

inline constexpr uint32_t kSplashBitmap = 1000;
inline constexpr uint32_t kTerminalBackground = 5000;

// The resource's bytes; empty when the library has no such resource.
[[nodiscard]] std::span<const uint8_t> Find(std::string_view kind, uint32_t id);

} // namespace HalResources
