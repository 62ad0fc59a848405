/*
 * Maps bar-code type numbers to their decoder code, symbology name, type text and AIM code through
 * one constant table that every lookup scans from the top. Searches go by number, by name or by
 * decoder code. The name and code searches skip rows whose name is null or whose code is 0. The
 * text and AIM lookups fall back to fixed strings for numbers with no row.
 */
#include "Symbologies.h"

namespace {

// Numbers are not contiguous: 31, 32, 43 and 48 have no row, while 254 does. RSS (28) has code 0,
// so a label byte of 'L', 'M' or 'N' maps to 40, 41 or 42 and never to 28. Rows 40 to 47 have no
// name, so they cannot be found by name.
constexpr BarcodeType kTypes[] = {
    { 0, '2', "UPA", "UPCA", "E0" },
    { 1, '0', "UE0", "UPCE0", "E0" },
    { 2, '1', "UE1", "UPCE1", "E0" },
    { 3, '5', "E13", "E13", "E0" },
    { 4, '4', "EA8", "E08", "E4" },
    { 5, '8', "D25", "D25", "S0" },
    { 6, '9', "I25", "I25", "I0" },
    { 7, '7', "C39", "C39", "A0" },
    { 8, '6', "COD", "CODABAR", "F0" },
    { 9, '<', "128", "C128", "C0" },
    { 10, ';', "C93", "C93", "G0" },
    { 11, ':', "C11", "C11", "H3" },
    { 12, '3', "MSI", "MSI", "M1" },
    { 13, 0, "C49", "C49", "X0" },
    { 14, '@', "PDF", "PDF", "L2" },
    { 15, '?', "EAN", "E128", "C1" },
    { 16, 'B', "T39", "T39", "X0" },
    { 17, 'H', "MXC", "MXC", "U0" },
    { 18, 'I', "DMX", "DMX", "d1" },
    { 19, 'J', "QRC", "QRC", "Q0" },
    { 20, 'E', "mPDF", "mPDF", "L2" },
    { 21, 0, "PLY", "PLY", "X0" },
    { 22, 0, "TLP", "TLP", "X0" },
    { 23, 0, "M25", "M25", "X0" },
    { 24, 0, "CBL", "CBL", "X0" },
    { 25, 0, "AZC", "AZC", "Z0" },
    { 26, 0, "OCR", "OCR", "X0" },
    { 27, 0, "TLC39", "TLC39", "X0" },
    { 28, 0, "RSS", "RSS", "e0" }, // enabled through the reduced-space decoders L, M and N
    { 29, 'V', "CC-AB", "CC-AB", "X0" },
    { 30, 'W', "CC-C", "CC-C", "X0" },
    { 33, '>', "IATA", "IATA", "S0" },
    { 34, 'a', "PSN", "PSN", "X0" },
    { 35, 'c', "BPO", "BPO", "X0" },
    { 36, 'g', "CPO", "CPO", "X0" },
    { 37, 'f', "DPO", "DPO", "X0" },
    { 38, 'd', "JPO", "JPO", "X0" },
    { 39, 'e', "APO", "APO", "X0" },
    { 40, 'L', nullptr, "RSS14", "e0" },
    { 41, 'M', nullptr, "RSSLIM", "e0" },
    { 42, 'N', nullptr, "RSSEXP", "e0" },
    { 44, 'D', nullptr, "BKL", "E0" },
    { 45, 'C', nullptr, "COUPON", "E0" },
    { 46, 'A', nullptr, "I128", "X0" },
    { 47, 'F', nullptr, "E32", "X0" },
    { 49, 0, "POST", "POST", "X0" },
    { 254, 0, "UPCEAN", "UPC/EAN", "E0" },
};

} // namespace

const BarcodeType* FindBarcodeType(int number)
{
    for (const BarcodeType& type : kTypes) {
        if (type.Number == number)
            return &type;
    }
    return nullptr;
}

const BarcodeType* FindBarcodeTypeByName(std::string_view name)
{
    for (const BarcodeType& type : kTypes) {
        if (type.Name && name == type.Name)
            return &type;
    }
    return nullptr;
}

int BarcodeTypeFromCode(uint8_t code)
{
    for (const BarcodeType& type : kTypes) {
        // The cast compares codes as bytes whatever the signedness of char. The zero test keeps a
        // byte 0 from matching the rows without a code, such as C49, so a 0 byte gives
        // kUnknownBarcodeType.
        if (type.Code != 0 && static_cast<uint8_t>(type.Code) == code)
            return type.Number;
    }
    return kUnknownBarcodeType;
}

char DecoderCodeOfType(int number)
{
    // Numbers outside 0..42 answer 0 even when their row has a code: 44 (BKL, 'D') gives 0, while
    // 42 gives 'N'.
    const BarcodeType* type = number >= 0 && number < kDecoderTableSize ? FindBarcodeType(number) : nullptr;
    return type ? type->Code : 0;
}

const char* BarcodeTypeText(int number)
{
    const BarcodeType* type = FindBarcodeType(number);
    return type ? type->Text : "UNKNOWN";
}

const char* BarcodeTypeAim(int number)
{
    const BarcodeType* type = FindBarcodeType(number);
    return type ? type->Aim : "X0";
}
