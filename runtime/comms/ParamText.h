// Parameter texts of protocols, connections and devices: ";"-separated
// pieces applied in order to numbered parameters from 1. An empty piece
// keeps its number and sets nothing, so "512;;3000" sets 1 and 3.
#pragma once

#include <cstdint>
#include <string_view>

template <typename SetParam> void ForEachParam(std::string_view text, SetParam&& set)
{
    uint32_t index = 1;
    for (;;) {
        const size_t separator = text.find(';');
        const std::string_view piece = text.substr(0, separator);
        if (!piece.empty())
            set(index, piece);
        if (separator == std::string_view::npos)
            return;
        text.remove_prefix(separator + 1);
        ++index;
    }
}
