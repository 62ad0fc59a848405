// Printer image texts (layout in PrinterImageText.h).
//
// Divisions: small helpers; the header reader; the HEX, ZPL and BLC data
// readers (one function each, every byte checked, every write inside the
// picture); the three writers.
#include "platform/ui/gfx/PrinterImageText.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace Gfx {

namespace {

// Each text starts with one of these tags, all kTagLength bytes long.
constexpr char kHexTag[] = "HEX,";
constexpr char kZplTag[] = "ZPL,";
constexpr char kBlcTag[] = "BLC,";
constexpr size_t kTagLength = 4;

// The default covers Blc and any other value. This matches PrinterImageKindOf, which answers Blc
// for every text without a HEX or ZPL tag.
const char* TextKindName(PrinterImageKind kind)
{
    switch (kind) {
    case PrinterImageKind::Hex: return "hex";
    case PrinterImageKind::Zpl: return "zpl";
    default: return "blc";
    }
}

// Each refusal starts with the kind's name, as in "zpl text: data past the last row".
Failure RefuseText(PrinterImageKind kind, const std::string& why)
{
    return Failure{std::string(TextKindName(kind)) + " text: " + why};
}

// Compares only the first four bytes; a text shorter than the tag never matches.
bool StartsWithTag(std::span<const uint8_t> text, const char* tag)
{
    return text.size() >= kTagLength && std::equal(text.begin(), text.begin() + kTagLength, tag);
}

// Answers -1 for any byte that is no hex digit. The HEX reader uses -2 for the end of data, so the
// two cases stay apart.
int TextHexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsTextLineBreak(uint8_t c) { return c == '\r' || c == '\n'; }

// Data bytes of one image row in a text: the Dib's padding is never written.
int32_t TextRowBytes(const Dib& dib) { return (dib.GetWidth() * dib.GetBitCount() + 7) / 8; }

// Height comes before width, each padded to at least three digits. Example: a picture 200 wide and
// 8 high with tag HEX, and option 00 gives "HEX,008,200,00,".
std::string TextHeader(const char* tag, const char* option, const Dib& dib)
{
    char header[64];
    std::snprintf(header, sizeof header, "%s%03d,%03d,%s,", tag, dib.GetHeight(), dib.GetWidth(), option);
    return header;
}

// ---- Header --------------------------------------------------------------

// A decimal field up to the next comma (empty counts as 0), at most cap; pos
// moves past the comma.
Outcome<int32_t> ReadNumberField(PrinterImageKind kind, std::span<const uint8_t> text, size_t& pos, int32_t cap,
    const char* name)
{
    int64_t value = 0;
    size_t end = pos;
    for (; end < text.size() && text[end] != ','; ++end) {
        if (text[end] < '0' || text[end] > '9')
            return RefuseText(kind, std::string(name) + " is not a decimal number");
        value = value * 10 + (text[end] - '0');
        if (value > cap) // checked per digit, so no digit count can overflow
            return RefuseText(kind, std::string(name) + " is over the limit of " + std::to_string(cap));
    }
    // A field with no comma runs to the end of the text and is refused, so data can always follow
    // the header.
    if (end == text.size())
        return RefuseText(kind, std::string("no comma after the ") + name);
    pos = end + 1;
    return static_cast<int32_t>(value);
}

// ---- HEX data -------------------------------------------------------------

Status DecodeHexData(Dib& dib, std::span<const uint8_t> data)
{
    // Reads two hex digits for each data byte, rows top-down. Each row takes rowBytes bytes: width
    // 10 at 1 bit gives (10 + 7) / 8 = 2 bytes, or 4 digits a row. Line breaks may stand anywhere.
    const int32_t rowBytes = TextRowBytes(dib);
    size_t pos = 0;
    // Answers 0-15 for a digit, -1 for any other byte and -2 at the end of the data.
    auto nextDigit = [&]() -> int {
        while (pos < data.size() && IsTextLineBreak(data[pos]))
            ++pos;
        if (pos == data.size())
            return -2;
        return TextHexValue(data[pos++]);
    };
    for (int32_t y = 0; y < dib.GetHeight(); ++y) {
        uint8_t* row = dib.GetRowFromTop(y);
        for (int32_t x = 0; x < rowBytes; ++x) {
            const int high = nextDigit();
            // When the high digit already failed, low takes its value. An end of data (-2) is then
            // reported as such and not as a bad digit.
            const int low = high < 0 ? high : nextDigit();
            if (high == -2 || low == -2)
                return RefuseText(PrinterImageKind::Hex, "data ends in row " + std::to_string(y));
            if (high < 0 || low < 0)
                return RefuseText(PrinterImageKind::Hex, "byte " + std::to_string(pos - 1) + " is no hexadecimal digit");
            // Example: the text F0 is stored as 0x0F.
            row[x] = static_cast<uint8_t>(~((high << 4) | low)); // 1 bits are black in the text
        }
    }
    return Done{}; // text after the last row is ignored
}

// ---- ZPL data -------------------------------------------------------------

Status DecodeZplData(Dib& dib, std::span<const uint8_t> data)
{
    constexpr PrinterImageKind kZpl = PrinterImageKind::Zpl;
    // Every byte starts as 0xFF, so nibbles the data never writes keep that value.
    std::fill(dib.GetBits().begin(), dib.GetBits().end(), uint8_t{0xFF});
    // Two nibbles to each data byte: width 10 gives 2 bytes, so 4 nibbles a row.
    const int32_t rowNibbles = TextRowBytes(dib) * 2;
    int32_t row = 0;
    int32_t nibble = 0;  // next nibble within the row
    int64_t repeat = 0;  // the repeat letters' sum so far; 0: none
    for (size_t pos = 0; pos < data.size(); ++pos) {
        const uint8_t c = data[pos];
        if (IsTextLineBreak(c))
            continue;
        // The letters g to z add multiples of 20, g adding 20 and z adding 400. Letters
        // accumulate, so gH before a digit writes it 20 + 2 = 22 times.
        if (c >= 'g' && c <= 'z') {
            repeat += int64_t{c - 'f'} * 20;
            continue;
        }
        // The letters G to Z add 1 to 20, G adding 1 and Z adding 20.
        if (c >= 'G' && c <= 'Z') {
            repeat += c - 'F';
            continue;
        }
        if (c == ':') {
            // The row above, again; the printer language moves on to the next row.
            if (row == 0)
                return RefuseText(kZpl, "':' in the first row has no row above it");
            if (row >= dib.GetHeight())
                return RefuseText(kZpl, "':' past the last row");
            // The whole row above is copied. Nibbles already written in the current row are
            // overwritten, and a pending repeat is dropped.
            std::copy_n(dib.GetRowFromTop(row - 1), rowNibbles / 2, dib.GetRowFromTop(row));
            ++row;
            nibble = 0;
            repeat = 0;
            continue;
        }
        const int value = TextHexValue(c);
        if (value < 0)
            return RefuseText(kZpl, "byte " + std::to_string(pos) + " is no code");
        // Inverted as in HEX text, so the digit F is stored as 0.
        const auto stored = static_cast<uint8_t>(~value & 0x0F);
        // A pending repeat applies to this digit only and is cleared after it. Nibbles flow across
        // row ends, so one run can fill several rows. The row check inside the loop refuses a run
        // that reaches past the picture.
        for (int64_t n = repeat == 0 ? 1 : repeat; n > 0; --n) {
            if (row >= dib.GetHeight())
                return RefuseText(kZpl, "data past the last row");
            uint8_t& byte = dib.GetRowFromTop(row)[nibble / 2];
            // An even nibble goes into the high half of its byte and an odd one into the low half;
            // the other half is kept.
            byte = nibble % 2 == 0 ? static_cast<uint8_t>((byte & 0x0F) | (stored << 4))
                                   : static_cast<uint8_t>((byte & 0xF0) | stored);
            if (++nibble == rowNibbles) {
                nibble = 0;
                ++row;
            }
        }
        repeat = 0;
    }
    return Done{}; // rows not reached stay white
}

// ---- BLC data -------------------------------------------------------------

constexpr uint16_t kBlankCell = 0xFFFF;
// A repeat byte is followed by a count: the next cell is written 1 + count times.
constexpr uint8_t kRepeatCode = 247;
// Codes 128 to 159 each stand for one fixed cell, given by PatternCell.
constexpr uint8_t kFirstPattern = 128;
constexpr uint8_t kLastPattern = 159;

// The count part a byte stands for; 0 for any other byte.
int32_t CountPart(uint8_t code)
{
    // Traced: 160 gives 1 and 239 gives 80; 240 gives 160 and 246 gives 640. Parts in a row add
    // up, so 246 160 means 641.
    if (code >= 160 && code <= 239)
        return code - 159;
    if (code >= 240 && code <= 246)
        return (code - 238) * 80;
    return 0;
}

// The cell of a pattern code (128-159).
uint16_t PatternCell(uint8_t code)
{
    // For codes 128 to 143, the low four bits choose which rows of the cell are full. Example: 130
    // (k = 2, binary 0010) sets only nibble 2, giving 0x00F0.
    if (code < 144) { // nibble i (0 top) is F when bit 3 - i of the code's low bits is set
        const int k = code - kFirstPattern;
        uint16_t cell = 0;
        for (int i = 0; i < 4; ++i)
            if ((k >> (3 - i)) & 1)
                cell = static_cast<uint16_t>(cell | (0xF << (12 - 4 * i)));
        return cell;
    }
    if (code == 144)
        return 0x5A5A;
    if (code == kLastPattern)
        return 0xA5A5;
    // Codes 145 to 158 give four equal nibbles: 145 gives 0x1111 and 158 gives 0xEEEE.
    return static_cast<uint16_t>(0x1111 * (code - 144));
}

// Tries all 32 codes in order, and the first match wins. It answers nullopt for any cell that no
// pattern makes.
std::optional<uint8_t> PatternCode(uint16_t cell)
{
    for (int code = kFirstPattern; code <= kLastPattern; ++code)
        if (PatternCell(static_cast<uint8_t>(code)) == cell)
            return static_cast<uint8_t>(code);
    return std::nullopt;
}

// How many nibbles a character stands for (0: none) and their value.
int NibbleRun(uint8_t c, int& value)
{
    // A hex digit stands for one nibble of its value. K to Z stand for two nibbles of 0 to 15 (K
    // is 0, Z is 15), and k to z for three. These letters lie past F and f, so they never clash
    // with digits.
    value = TextHexValue(c);
    if (value >= 0)
        return 1;
    if (c >= 'K' && c <= 'Z') {
        value = c - 'K';
        return 2;
    }
    if (c >= 'k' && c <= 'z') {
        value = c - 'k';
        return 3;
    }
    return 0;
}

// The cursor over a picture's cells: bands of four rows from the top, cells
// left to right; a picture whose height is no multiple of 4 has its last
// band cut.
class BlcCells {
public:
    // Bands round up: height 10 gives 3 bands, the last covering rows 8 and 9. Cells per band
    // round down: width 10 gives 2, so pixels 8 and 9 of each row are never written.
    explicit BlcCells(Dib& dib)
        : m_dib(dib)
        , m_perBand(dib.GetWidth() / 4)
        , m_bands((int64_t{dib.GetHeight()} + 3) / 4)
    {
    }

    [[nodiscard]] bool IsPast() const { return m_band >= m_bands; }

    // Works in 64 bits, so large counts cannot overflow. Example: with 5 cells a band at column 3,
    // skipping 4 gives column 7, which wraps to column 2 of the next band.
    void Skip(int64_t cells)
    {
        m_column += cells % m_perBand;
        m_band += cells / m_perBand;
        if (m_column >= m_perBand) {
            m_column -= m_perBand;
            ++m_band;
        }
    }

    // False when the picture is already full.
    [[nodiscard]] bool Put(uint16_t cell)
    {
        if (IsPast())
            return false;
        // A cell is one nibble wide, so two cells share each byte, the even column taking the high
        // half.
        const auto byteIndex = static_cast<size_t>(m_column / 2);
        const bool highHalf = m_column % 2 == 0;
        for (int i = 0; i < 4; ++i) {
            // Rows of a cut last band that lie past the height are left alone.
            const int64_t y = m_band * 4 + i;
            if (y >= m_dib.GetHeight())
                break;
            const auto nibble = static_cast<uint8_t>((cell >> (12 - 4 * i)) & 0xF);
            uint8_t& byte = m_dib.GetRowFromTop(static_cast<int32_t>(y))[byteIndex];
            byte = highHalf ? static_cast<uint8_t>((byte & 0x0F) | (nibble << 4))
                            : static_cast<uint8_t>((byte & 0xF0) | nibble);
        }
        if (++m_column == m_perBand) {
            m_column = 0;
            ++m_band;
        }
        return true;
    }

private:
    Dib& m_dib;
    int64_t m_perBand; // at least 1 (checked by the caller)
    int64_t m_bands;
    int64_t m_column = 0;
    int64_t m_band = 0;
};

// Repeats the same steps until the data ends. It reads a count of blank cells and skips them. Then
// it reads either a pattern code, optionally led by a repeat byte and count, or a run of nibble
// characters, of which each four make a cell.
Status DecodeBlcData(Dib& dib, std::span<const uint8_t> data)
{
    constexpr PrinterImageKind kBlc = PrinterImageKind::Blc;
    // A cell is four pixels wide. A narrower picture would make the cells per band 0, and Skip
    // divides by that.
    if (dib.GetWidth() < 4)
        return RefuseText(kBlc, "width " + std::to_string(dib.GetWidth()) + " holds no cell");
    // Skipped cells are never written, so they keep 0xFF, which is the blank cell.
    std::fill(dib.GetBits().begin(), dib.GetBits().end(), uint8_t{0xFF});
    BlcCells cells(dib);
    size_t pos = 0;
    const size_t size = data.size();
    // Sums count parts up to the first other byte. It answers 0 when there are none, and Skip(0)
    // changes nothing.
    auto readCount = [&] {
        int64_t sum = 0;
        while (pos < size && CountPart(data[pos]) != 0)
            sum += CountPart(data[pos++]);
        return sum;
    };
    // Built once and returned from each place where the cells overflow.
    const Failure full = RefuseText(kBlc, "more cells than the picture holds");
    for (;;) {
        cells.Skip(readCount());
        // Data that ends just as the cursor passes the last cell is accepted. Any byte left after
        // that is refused.
        if (cells.IsPast()) {
            if (pos == size)
                return Done{};
            return full;
        }
        if (pos == size)
            return Done{};
        uint8_t code = data[pos++];
        int64_t repeat = 1;
        // Example: 247 161 130 writes the cell of code 130 three times (1 + 2).
        if (code == kRepeatCode) {
            repeat += readCount();
            if (pos == size)
                return RefuseText(kBlc, "a repeat count without its cell at the end");
            code = data[pos++];
        }
        if (code >= kFirstPattern && code <= kLastPattern) {
            for (int64_t n = 0; n < repeat; ++n)
                if (!cells.Put(PatternCell(code)))
                    return full;
            continue;
        }
        // Nibble characters up to the first other byte, which is the next code;
        // each four make a cell, the first of them written repeat times.
        --pos;
        // The byte was a nibble character and not a code, so pos stepped back to read it as the
        // first nibble.
        uint16_t cell = 0;
        int filled = 0;
        int64_t nibbles = 0;
        int value = 0;
        // Ends at the first byte that is neither a hex digit nor a run letter. That byte is left
        // for the outer loop as the next code.
        for (int run; pos < size && (run = NibbleRun(data[pos], value)) != 0; ++pos) {
            for (int i = 0; i < run; ++i) {
                cell = static_cast<uint16_t>((cell << 4) | value);
                ++nibbles;
                if (++filled < 4)
                    continue;
                for (int64_t n = 0; n < repeat; ++n)
                    if (!cells.Put(cell))
                        return full;
                // A repeat byte's count applies to the first whole cell only.
                repeat = 1;
                filled = 0;
            }
        }
        // No nibble was read, so the byte at pos was neither a count, a pattern nor a nibble
        // character.
        if (nibbles == 0)
            return RefuseText(kBlc, "byte " + std::to_string(pos) + " is no code");
        // Example: ABCDEF is 6 nibbles, one cell with 2 left over, and is refused.
        if (filled != 0)
            return RefuseText(kBlc, std::to_string(nibbles) + " nibbles are no whole number of cells");
    }
}

// ---- Writers --------------------------------------------------------------

// Count parts for n: 246 (640) while more than 640 remain, then the eighties, then the rest.
void PutCount(std::vector<uint8_t>& codes, int64_t n)
{
    // Example: for 700, one 246 stands for 640. The remaining 60 has no eighty, so 159 + 60 = 219
    // follows. A count of 0 writes nothing.
    for (; n > 640; n -= 640)
        codes.push_back(246);
    if (n / 80 != 0)
        codes.push_back(static_cast<uint8_t>(238 + n / 80));
    if (n % 80 != 0)
        codes.push_back(static_cast<uint8_t>(159 + n % 80));
}

// Blank cells are written only as a count, which the reader skips, leaving them white. Other cells
// get a repeat byte and count when there are several, then a pattern code or four upper-case
// digits. Example: 0x1234 three times gives 247, 161, '1', '2', '3', '4'.
void PutCellRun(std::vector<uint8_t>& codes, uint16_t cell, int64_t length)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (cell == kBlankCell) {
        PutCount(codes, length);
        return;
    }
    if (length > 1) {
        codes.push_back(kRepeatCode);
        PutCount(codes, length - 1);
    }
    if (const auto pattern = PatternCode(cell)) {
        codes.push_back(*pattern);
        return;
    }
    for (int shift = 12; shift >= 0; shift -= 4)
        codes.push_back(static_cast<uint8_t>(kDigits[(cell >> shift) & 0xF]));
}

bool IsUpperHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Runs of equal digits become letters: three (k..z) while three remain, then two (K..Z).
void PackDigitRuns(const std::vector<uint8_t>& codes, std::string& out)
{
    // Bytes that are not upper-case digits pass through unchanged and end a run: counts, patterns
    // and 247. Runs may span neighbouring cells, since the reader takes nibbles in one stream.
    for (size_t i = 0; i < codes.size();) {
        const uint8_t c = codes[i];
        if (!IsUpperHexDigit(c)) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < codes.size() && codes[i + run] == c)
            ++run;
        i += run;
        const int value = TextHexValue(c);
        // Example: five A digits give u for three (k + 10), then U for two.
        for (; run >= 3; run -= 3)
            out.push_back(static_cast<char>('k' + value));
        if (run == 2)
            out.push_back(static_cast<char>('K' + value));
        else if (run == 1)
            out.push_back(static_cast<char>(c));
    }
}

// A run of n equal nibbles: z per 400, the twenties in g..y, the rest in G..Y
// (a lone 1 only after a lower-case letter), then the digit.
void PutNibbleRun(std::string& out, int value, int64_t n)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    bool lower = false;
    // Example: 45 gives h (40) and K (5), then the digit. A run of 1 is the bare digit, which the
    // reader takes once.
    for (; n >= 400; n -= 400) {
        out.push_back('z');
        lower = true;
    }
    if (n / 20 != 0) {
        out.push_back(static_cast<char>('f' + n / 20));
        lower = true;
    }
    const int64_t rest = n % 20;
    if (rest >= 2 || (rest == 1 && lower))
        out.push_back(static_cast<char>('F' + rest));
    out.push_back(kDigits[value]);
}

} // namespace

PrinterImageKind PrinterImageKindOf(std::string_view text)
{
    // Any text without a HEX or ZPL tag is Blc, including one with no tag at all.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (StartsWithTag(bytes, kHexTag))
        return PrinterImageKind::Hex;
    if (StartsWithTag(bytes, kZplTag))
        return PrinterImageKind::Zpl;
    return PrinterImageKind::Blc;
}

bool IsPrinterImageText(std::span<const uint8_t> text)
{
    // Unlike PrinterImageKindOf, this requires one of the three tags.
    return StartsWithTag(text, kHexTag) || StartsWithTag(text, kZplTag) || StartsWithTag(text, kBlcTag);
}

Outcome<Dib> DecodePrinterImage(std::span<const uint8_t> text, const ImageLimits& limits)
{
    const PrinterImageKind kind =
        PrinterImageKindOf(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    // A text of four bytes or more has its first four taken as the tag. A shorter text is read
    // from its start.
    size_t pos = text.size() >= kTagLength ? kTagLength : 0;
    if (pos == text.size())
        return RefuseText(kind, "nothing after the tag");
    auto height = ReadNumberField(kind, text, pos, limits.MaxHeight, "height");
    if (!height)
        return Failure{height.GetError()};
    auto width = ReadNumberField(kind, text, pos, limits.MaxWidth, "width");
    if (!width)
        return Failure{width.GetError()};
    // The option field is passed over whatever it holds; the data starts after its comma.
    const auto option = std::find(text.begin() + static_cast<ptrdiff_t>(pos), text.end(), uint8_t{','});
    if (option == text.end())
        return RefuseText(kind, "no comma after the option");
    const std::span<const uint8_t> data(option + 1, text.end());
    // Both fields are already within their caps; zero sizes are refused before the area check.
    if (*height == 0 || *width == 0)
        return RefuseText(kind, "size " + std::to_string(*height) + " x " + std::to_string(*width) + " is empty");
    // Taken in 64 bits: 50000 x 50000 (2.5e9) would overflow 32 bits.
    if (int64_t{*height} * *width > limits.MaxPixels)
        return RefuseText(kind, "size " + std::to_string(*height) + " x " + std::to_string(*width) +
                                " is over the limit of " + std::to_string(limits.MaxPixels) + " pixels");
    // One bit a pixel, the depth that all three readers write.
    auto created = Dib::Create(*width, *height, 1);
    if (!created)
        return Failure{created.GetError()};
    Dib& dib = created.Value();
    Status decoded = kind == PrinterImageKind::Hex ? DecodeHexData(dib, data)
        : kind == PrinterImageKind::Zpl            ? DecodeZplData(dib, data)
                                                   : DecodeBlcData(dib, data);
    if (!decoded)
        return Failure{decoded.GetError()};
    // The Dib was filled in place through dib, so created holds the decoded picture.
    return created;
}

Outcome<Dib> DecodePrinterImage(std::string_view text, const ImageLimits& limits)
{
    return DecodePrinterImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        limits);
}

// Each data byte becomes two lower-case digits, inverted and without line breaks. The reader
// accepts either case.
std::string EncodeHexText(const Dib& dib)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = TextHeader(kHexTag, "00", dib);
    const int32_t rowBytes = TextRowBytes(dib);
    out.reserve(out.size() + size_t(rowBytes) * size_t(dib.GetHeight()) * 2);
    for (int32_t y = 0; y < dib.GetHeight(); ++y) {
        const uint8_t* row = dib.GetRowFromTop(y);
        for (int32_t x = 0; x < rowBytes; ++x) {
            const auto inverted = static_cast<uint8_t>(~row[x]);
            out.push_back(kDigits[inverted >> 4]);
            out.push_back(kDigits[inverted & 0xF]);
        }
    }
    return out;
}

// Runs continue across row ends, which DecodeZplData accepts because its nibble position carries
// on into the next row. No ':' is ever written.
std::string EncodeZplText(const Dib& dib)
{
    std::string out = TextHeader(kZplTag, "00", dib);
    const int32_t rowBytes = TextRowBytes(dib);
    // -1 matches no nibble, so the first nibble always starts a run.
    int value = -1; // the nibble of the run being counted
    int64_t length = 0;
    for (int32_t y = 0; y < dib.GetHeight(); ++y) {
        const uint8_t* row = dib.GetRowFromTop(y);
        for (int32_t x = 0; x < rowBytes * 2; ++x) {
            const auto inverted = static_cast<uint8_t>(~row[x / 2]);
            const int nibble = x % 2 == 0 ? inverted >> 4 : inverted & 0xF;
            if (nibble == value) {
                ++length;
                continue;
            }
            if (length != 0)
                PutNibbleRun(out, value, length);
            value = nibble;
            length = 1;
        }
    }
    if (length != 0)
        PutNibbleRun(out, value, length);
    return out;
}

Outcome<std::string> EncodeBlcText(const Dib& dib)
{
    // Both sides must be multiples of 4, so whole cells cover every pixel.
    if (dib.IsEmpty() || dib.GetWidth() % 4 != 0 || dib.GetHeight() % 4 != 0)
        return Failure{"blc text: size " + std::to_string(dib.GetHeight()) + " x " + std::to_string(dib.GetWidth()) +
                       " is no multiple of 4"};
    std::vector<uint8_t> codes;
    uint16_t runCell = 0;
    int64_t runLength = 0;
    for (int32_t band = 0; band < dib.GetHeight() / 4; ++band) {
        for (int32_t column = 0; column < dib.GetWidth() / 4; ++column) {
            uint16_t cell = 0;
            for (int i = 0; i < 4; ++i) {
                // Cell column c lies in byte c / 2 of each of its four rows, in the high half when
                // c is even.
                const uint8_t byte = dib.GetRowFromTop(band * 4 + i)[column / 2];
                const int nibble = column % 2 == 0 ? byte >> 4 : byte & 0xF;
                cell = static_cast<uint16_t>((cell << 4) | nibble);
            }
            // Equal cells merge into one run, and a run may span bands.
            if (runLength != 0 && cell == runCell) {
                ++runLength;
                continue;
            }
            if (runLength != 0)
                PutCellRun(codes, runCell, runLength);
            runCell = cell;
            runLength = 1;
        }
    }
    // Flushes the last run. The size check ensures at least one cell, so runLength is at least 1.
    PutCellRun(codes, runCell, runLength);
    std::string out = TextHeader(kBlcTag, "1", dib);
    // The header goes first, with option 1, and then the packed codes.
    PackDigitRuns(codes, out);
    return out;
}

} // namespace Gfx
