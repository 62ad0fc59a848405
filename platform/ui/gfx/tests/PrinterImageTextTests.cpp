#include "platform/ui/gfx/PrinterImageText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace Gfx;

namespace {

// A one-bit picture from rows of '#' (black) and '.' (white), top row first.
Dib FromRows(const std::vector<std::string>& rows)
{
    auto dib = Dib::Create(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), 1);
    EXPECT_TRUE(dib.Ok());
    std::fill(dib->GetBits().begin(), dib->GetBits().end(), uint8_t{0xFF});
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                dib->SetColor(static_cast<int32_t>(x), static_cast<int32_t>(y), kBlack);
    return std::move(dib.Value());
}

Dib White(int32_t width, int32_t height)
{
    return FromRows(std::vector<std::string>(size_t(height), std::string(size_t(width), '.')));
}

// Every pixel inside the picture is the same (padding bits are not compared).
void ExpectSamePixels(const Dib& a, const Dib& b)
{
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
            ASSERT_EQ(a.GetColor(x, y), b.GetColor(x, y)) << "pixel " << x << ", " << y;
}

std::string Decoded(const std::string& text)
{
    auto dib = DecodePrinterImage(text);
    if (!dib)
        return "error";
    std::string rows;
    for (int32_t y = 0; y < dib->GetHeight(); ++y) {
        for (int32_t x = 0; x < dib->GetWidth(); ++x)
            rows += dib->GetColor(x, y) == kBlack ? '#' : '.';
        rows += '/';
    }
    return rows;
}

// A picture of pseudo-random cells (so every code kind shows up).
Dib Noise(int32_t width, int32_t height)
{
    auto dib = Dib::Create(width, height, 1);
    uint32_t state = 12345;
    for (auto& byte : dib->GetBits()) {
        state = state * 1103515245u + 12345u;
        const uint32_t pick = (state >> 16) % 4;
        byte = pick == 0 ? 0xFF : pick == 1 ? 0x00 : static_cast<uint8_t>(state >> 8);
    }
    return std::move(dib.Value());
}

} // namespace

TEST(PrinterImageText, TextsOfTheWritersAndReadersBothWays)
{
    struct Case {
        const char* name;
        Dib picture;
        PrinterImageKind kind;
        std::string text;
    };
    const Case cases[] = {
        {"white 48 x 40 as BLC: 120 blank cells as 80 + 40", White(48, 40), PrinterImageKind::Blc,
            std::string("BLC,040,048,1,\xEF\xC7")},
        {"white 16 x 2 as HEX", White(16, 2), PrinterImageKind::Hex, "HEX,002,016,00,00000000"},
        {"black byte as HEX is ff", FromRows({"########"}), PrinterImageKind::Hex, "HEX,001,008,00,ff"},
        {"black cells as BLC: repeat, count 3, pattern 128", FromRows(std::vector<std::string>(8, "########")),
            PrinterImageKind::Blc, std::string("BLC,008,008,1,\xF7\xA2\x80")},
        {"cells 00A0 and 0ABC packed to K A K A B C",
            FromRows({"########", "####.#.#", ".#.#.#..", "####..##"}), PrinterImageKind::Blc,
            "BLC,004,008,1,KAKABC"},
        {"2000 blank cells as 640 three times and 80", White(400, 80), PrinterImageKind::Blc,
            std::string("BLC,080,400,1,\xF6\xF6\xF6\xEF")},
        {"white ZPL is one run", White(16, 3), PrinterImageKind::Zpl, "ZPL,003,016,00,R0"},
        {"a 1000-pixel width keeps all its digits", White(1000, 1), PrinterImageKind::Hex,
            "HEX,001,1000,00," + std::string(250, '0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string written;
        switch (c.kind) {
        case PrinterImageKind::Hex: written = EncodeHexText(c.picture); break;
        case PrinterImageKind::Zpl: written = EncodeZplText(c.picture); break;
        default: {
            auto blc = EncodeBlcText(c.picture);
            ASSERT_TRUE(blc.Ok()) << blc.GetError();
            written = blc.Value();
        }
        }
        EXPECT_EQ(written, c.text);
        auto read = DecodePrinterImage(c.text);
        ASSERT_TRUE(read.Ok()) << read.GetError();
        EXPECT_EQ(read->GetBitCount(), 1);
        ExpectSamePixels(read.Value(), c.picture);
    }
}

TEST(PrinterImageText, ZplRunsAreWrittenAsRepeatLetters)
{
    // n black nibbles then one or two white ones: the text's run letters for n.
    const std::pair<int, const char*> cases[] = {
        {1, "F"}, {2, "HF"}, {20, "gF"}, {21, "gGF"}, {45, "hKF"}, {400, "zF"}, {401, "zGF"}, {820, "zzgF"},
    };
    for (const auto& [n, letters] : cases) {
        SCOPED_TRACE(n);
        const int bytes = n / 2 + 1;
        auto dib = Dib::Create(bytes * 8, 1, 1);
        ASSERT_TRUE(dib.Ok());
        std::fill(dib->GetBits().begin(), dib->GetBits().end(), uint8_t{0xFF});
        for (int i = 0; i < n; ++i)
            dib->GetRowFromTop(0)[i / 2] &= static_cast<uint8_t>(i % 2 == 0 ? 0x0F : 0xF0);
        const int white = bytes * 2 - n;
        char header[32];
        std::snprintf(header, sizeof header, "ZPL,001,%03d,00,", bytes * 8);
        const std::string text = std::string(header) + letters + (white == 2 ? "H0" : "0");
        EXPECT_EQ(EncodeZplText(dib.Value()), text);
        auto read = DecodePrinterImage(text);
        ASSERT_TRUE(read.Ok()) << read.GetError();
        ExpectSamePixels(read.Value(), dib.Value());
    }
}

TEST(PrinterImageText, ReadersTakeWhatOtherWritersPut)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HEX,001,008,00,FF", "########/"},
        {"HEX,002,004,00,f0\r\n0F", "####/..../"},
        {"HEX,001,008,00,0fjunk after the last row", "....####/"},
        {"ZPL,003,008,00,FF::", "########/########/########/"}, // ':' repeats the row above and moves on
        {"ZPL,002,008,00,0F", "....####/......../"},             // rows not reached stay white
        {"ZPL,002,008,00,\r\nGf\n0:", "####..../####..../"},
        {"XYZ,004,004,1,\x80", "####/####/####/####/"},          // any other tag reads as BLC
        {"BLC,004,004,1,\x81", "####/####/####/..../"},          // pattern 000F
        {"BLC,004,008,1,\xA0\x88", "......../....####/....####/....####/"}, // one cell skipped, then F000
        {"BLC,004,004,1,kF", "####/####/####/..../"},            // three 0 nibbles and F
        {"BLC,008,004,1,\xF7\xA0\x90", "#.#./.#.#/#.#./.#.#/#.#./.#.#/#.#./.#.#/"}, // 5A5A twice
    };
    for (const auto& [text, rows] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Decoded(text), rows);
    }
}

TEST(PrinterImageText, PatternCodesStandForTheirCells)
{
    // The cell's four rows from the top as nibbles in a 4 x 4 picture (1 bits white).
    const std::pair<uint8_t, uint16_t> cases[] = {
        {128, 0x0000}, {129, 0x000F}, {130, 0x00F0}, {136, 0xF000}, {143, 0xFFFF},
        {144, 0x5A5A}, {145, 0x1111}, {158, 0xEEEE}, {159, 0xA5A5},
    };
    for (const auto& [code, cell] : cases) {
        SCOPED_TRACE(int(code));
        auto dib = DecodePrinterImage(std::string("BLC,004,004,1,") + static_cast<char>(code));
        ASSERT_TRUE(dib.Ok()) << dib.GetError();
        uint16_t read = 0;
        for (int y = 0; y < 4; ++y)
            read = static_cast<uint16_t>((read << 4) | (dib->GetRowFromTop(y)[0] >> 4));
        EXPECT_EQ(read, cell);
    }
}

TEST(PrinterImageText, ReadersRefuseBadTextsWithoutAPicture)
{
    ImageLimits small;
    small.MaxPixels = 1000;
    const std::pair<const char*, ImageLimits> cases[] = {
        {"HEX,", {}},                                          // nothing after the tag
        {"HEX,001", {}},                                       // no comma after the height
        {"HEX,0x1,008,00,ff", {}},                             // not decimal
        {"HEX,001,008", {}},                                   // no comma after the width
        {"HEX,001,008,00", {}},                                // no comma after the option
        {"HEX,,008,00,", {}},                                  // empty height counts as 0
        {"HEX,001,000,00,", {}},                               // no width
        {"HEX,99999999999999999999999,008,00,ff", {}},         // any digit count stays bounded
        {"HEX,4097,008,00,", {}},                              // over the height limit
        {"ZPL,008,4097,00,", {}},                              // over the width limit
        {"HEX,100,100,00,", small},                            // over the pixel limit
        {"HEX,001,008,00,f", {}},                              // half a byte
        {"HEX,002,008,00,ff", {}},                             // a row missing
        {"HEX,001,008,00,fg", {}},                             // not a digit
        {"ZPL,002,008,00,:FF", {}},                            // ':' without a row above
        {"ZPL,001,008,00,FF:", {}},                            // ':' past the last row
        {"ZPL,001,008,00,FFF", {}},                            // data past the last row
        {"ZPL,001,016,00,hF", {}},                             // a run past the last row
        {"ZPL,001,008,00,F-", {}},                             // no code
        {"BLC,004,008,1,000000", {}},                          // six nibbles are no whole cells
        {"BLC,004,004,1,\x80\x80", {}},                        // a cell past the picture
        {"BLC,004,004,1,\xA1\x80", {}},                        // skips past the picture, text left
        {"BLC,004,004,1,\xF7", {}},                            // repeat count without its cell
        {"BLC,004,004,1,\xF7\xA1\x80", {}},                    // repeated past the picture
        {"BLC,004,004,1,!", {}},                               // no code
        {"BLC,004,003,1,\x80", {}},                            // width holds no cell
    };
    for (const auto& [text, limits] : cases) {
        SCOPED_TRACE(text);
        auto dib = DecodePrinterImage(std::string_view(text), limits);
        EXPECT_FALSE(dib.Ok());
        EXPECT_FALSE(dib.GetError().empty());
    }
}

TEST(PrinterImageText, BlcNeedsSidesInMultiplesOfFour)
{
    EXPECT_FALSE(EncodeBlcText(White(30, 30)).Ok());
    EXPECT_FALSE(EncodeBlcText(White(32, 30)).Ok());
    EXPECT_TRUE(EncodeBlcText(White(32, 32)).Ok());
}

TEST(PrinterImageText, EveryWriterReadsBackTheSamePicture)
{
    const Dib noise = Noise(64, 48);
    auto blc = EncodeBlcText(noise);
    ASSERT_TRUE(blc.Ok());
    for (const std::string& text : {EncodeHexText(noise), EncodeZplText(noise), blc.Value()}) {
        SCOPED_TRACE(text.substr(0, 4));
        auto read = DecodePrinterImage(text);
        ASSERT_TRUE(read.Ok()) << read.GetError();
        ExpectSamePixels(read.Value(), noise);
    }
    // A picture whose width is no multiple of 8 keeps its last pixels.
    const Dib odd = Noise(13, 5);
    for (const std::string& text : {EncodeHexText(odd), EncodeZplText(odd)}) {
        auto read = DecodePrinterImage(text);
        ASSERT_TRUE(read.Ok()) << read.GetError();
        ExpectSamePixels(read.Value(), odd);
    }
}
