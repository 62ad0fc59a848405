// Limits of expression values in this runtime: no text an expression builds
// (a concatenation, a padding, a replacement) may pass this length, so no
// expression can make the runtime allocate without bound. Beyond it the
// evaluation fails with "Value out of bound".
#pragma once

#include <cstdint>

inline constexpr uint64_t kMaxExpressionTextLength = 16u * 1024u * 1024u;
