// The scan service's symbology table: the names applications and tools give
// a label's symbology, to the service's label type (the decoder code a read
// label carries). One table for every writer of labels: the runtime's label
// channel devices ("symbology|label" texts) and veksim's scan command.
//
// Names compare without regard to case; a name the table does not hold has
// no type (the runtime sends such labels as type 255).
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform {

struct AdcSymbology {
    std::string_view Name;
    uint8_t Type;
};

inline constexpr std::array<AdcSymbology, 36> kAdcSymbologies { {
    { "UPCA", 50 }, { "UPCE0", 48 }, { "UPCE1", 49 }, { "E13", 53 }, { "E08", 52 }, { "D25", 56 },
    { "I25", 57 }, { "C39", 55 }, { "CODABAR", 54 }, { "C128", 60 }, { "C93", 59 }, { "COUPON", 67 },
    { "C11", 58 }, { "MSI", 51 }, { "PDF", 64 }, { "E128", 63 }, { "T39", 66 }, { "MXC", 72 },
    { "DMX", 73 }, { "QRC", 74 }, { "mPDF", 69 }, { "IATA", 62 }, { "BKL", 68 }, { "I128", 65 },
    { "PSN", 97 }, { "BPO", 99 }, { "CPO", 103 }, { "DPO", 102 }, { "JPO", 100 }, { "APO", 101 },
    { "RSS14", 76 }, { "RSSLIM", 77 }, { "RSSEXP", 78 }, { "CC-AB", 86 }, { "CC-C", 87 }, { "E32", 70 },
} };

[[nodiscard]] inline bool SymbologyNamesEqual(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The label type of a symbology name; none for a name the table lacks.
[[nodiscard]] inline std::optional<uint8_t> FindAdcSymbology(std::string_view name)
{
    for (const AdcSymbology& symbology : kAdcSymbologies) {
        if (SymbologyNamesEqual(name, symbology.Name))
            return symbology.Type;
    }
    return std::nullopt;
}

} // namespace Platform
