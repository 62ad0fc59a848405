// Bar-code symbologies of the scanner library: the type number the runtime
// sees, the scan service's one-character decoder code, the symbology name
// that scripts pass, the type text and the AIM code.
#pragma once

#include <cstdint>
#include <string_view>

struct BarcodeType {
    int Number;
    char Code;          // decoder code; 0 when the symbology has none
    const char* Name;   // symbology name; null when it has none
    const char* Text;   // type text
    const char* Aim;    // AIM code
};

inline constexpr int kUnknownBarcodeType = 255;
inline constexpr int kDecoderTableSize = 43; // type numbers 0..42 have table entries
inline constexpr int kTypeUpcA = 0;
inline constexpr int kTypeEan13 = 3;
inline constexpr int kTypeCode39 = 7;
inline constexpr int kTypeTrioptic39 = 16;
inline constexpr int kTypeRss = 28;

[[nodiscard]] const BarcodeType* FindBarcodeType(int number);
[[nodiscard]] const BarcodeType* FindBarcodeTypeByName(std::string_view name); // case-sensitive
// The type of a label type byte (a decoder code); kUnknownBarcodeType for none.
[[nodiscard]] int BarcodeTypeFromCode(uint8_t code);
// The decoder code of a type number below kDecoderTableSize; 0 for none.
[[nodiscard]] char DecoderCodeOfType(int number);
[[nodiscard]] const char* BarcodeTypeText(int number); // "UNKNOWN" for others
[[nodiscard]] const char* BarcodeTypeAim(int number);  // "X0" for others
