// Arguments that scripts write as fields separated by ";" (picture sources,
// picture options, colour lists).
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

// The fields of text, at most limit of them (what follows is dropped); an
// empty text is one empty field.
[[nodiscard]] std::vector<std::string_view> SplitSemicolonFields(std::string_view text,
    size_t limit = std::numeric_limits<size_t>::max());
