/*
 * Covers how FontLibrary maps face, weight and italic to font files, shares fonts between equal
 * descriptions, reports metrics and extents, and reports a missing pinned file. Painter text
 * drawing is checked through Grid pictures of small surfaces. Thread tests fill glyph caches from
 * several threads at once. They also compare fonts that share one file's face at different sizes
 * against fonts each loaded from a private copy of that file. SetFaceFiles and ResetFaceMap change
 * the library's global state, so each test that pins a face resets the map before its assertions
 * can end the test.
 */
#include "platform/ui/gfx/FontLibrary.h"
#include "platform/ui/gfx/Painter.h"

#include "Grid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <tuple>

using namespace Gfx;
using GfxTest::Grid;

namespace {

// A failed creation is recorded as a non-fatal failure and comes back as null, so callers stop
// with ASSERT_TRUE(font).
std::shared_ptr<const Font> MakeFont(std::wstring face, int32_t height, int32_t weight = 400)
{
    FontDescription description;
    description.Face = std::move(face);
    description.Height = height;
    description.Weight = weight;
    auto font = FontLibrary::CreateFont(description);
    EXPECT_TRUE(font.Ok()) << font.GetError();
    return font ? font.Value() : nullptr;
}

TEST(FontLibrary, TahomaTenPointHasTheRuntimesLineMetrics)
{
    auto font = MakeFont(L"Tahoma", -13);
    ASSERT_TRUE(font);
    const TextMetrics& metrics = font->GetMetrics();
    // With height -13 the cell is 16 pixels high: ascent 13 plus descent 3. Internal leading is
    // the 3 pixels by which the cell exceeds 13.
    EXPECT_EQ(metrics.Height, 16);
    EXPECT_EQ(metrics.Ascent, 13);
    EXPECT_EQ(metrics.Descent, 3);
    EXPECT_EQ(metrics.InternalLeading, 3);
    EXPECT_EQ(metrics.AveCharWidth, 6);
    EXPECT_EQ(metrics.BreakChar, L' ');
    EXPECT_NE(font->GetFilePath().find("tahoma.ttf"), std::string::npos);
}

TEST(FontLibrary, MapsFacesToPinnedFiles)
{
    struct Case {
        std::wstring Face;
        int32_t Weight;
        bool Italic;
        const char* File;
    };
    // Bold and italic Tahoma stay on the one file. Unknown and empty faces fall back to
    // tahoma.ttf. Courier New and Arial map to per-style files.
    const Case cases[] = {
        {L"Tahoma", 400, false, "tahoma.ttf"},
        {L"tahoma", 700, false, "tahoma.ttf"}, // emboldened by the renderer
        {L"Tahoma", 400, true, "tahoma.ttf"}, // slanted by the renderer
        {L"Courier New", 400, false, "LiberationMono-Regular.ttf"},
        {L"Courier New", 700, true, "LiberationMono-BoldItalic.ttf"},
        {L"Arial", 400, true, "LiberationSans-Italic.ttf"},
        {L"No Such Face", 400, false, "tahoma.ttf"},
        {L"", 400, false, "tahoma.ttf"},
    };
    for (const Case& c : cases) {
        FontDescription description;
        description.Face = c.Face;
        description.Weight = c.Weight;
        description.Italic = c.Italic;
        auto font = FontLibrary::CreateFont(description);
        ASSERT_TRUE(font.Ok()) << font.GetError();
        // The path is matched by substring because it includes the directory the file is found in.
        EXPECT_NE(font.Value()->GetFilePath().find(c.File), std::string::npos)
            << std::string(c.Face.begin(), c.Face.end()) << " -> " << font.Value()->GetFilePath();
    }
}

TEST(FontLibrary, EqualDescriptionsShareOneFont)
{
    // Faces that differ only in case give the identical shared object (pointer equality), while a
    // different height gives a different object.
    EXPECT_EQ(MakeFont(L"Tahoma", -11), MakeFont(L"TAHOMA", -11));
    EXPECT_NE(MakeFont(L"Tahoma", -11), MakeFont(L"Tahoma", -12));
}

TEST(FontLibrary, MissingPinnedFileIsAClearError)
{
    FontLibrary::SetFaceFiles(L"Pinned Elsewhere", {"/nonexistent/font.ttf", "", "", "", "fonts-example"});
    FontDescription description;
    description.Face = L"Pinned Elsewhere";
    auto font = FontLibrary::CreateFont(description);
    // The face map is reset before the assertions, so a failure cannot leave the pinned face in
    // place for later tests.
    FontLibrary::ResetFaceMap();
    ASSERT_FALSE(font.Ok());
    EXPECT_NE(font.GetError().find("/nonexistent/font.ttf"), std::string::npos) << font.GetError();
    // The error must name both the missing path and the last entry given to SetFaceFiles.
    EXPECT_NE(font.GetError().find("fonts-example"), std::string::npos) << font.GetError();
}

TEST(FontLibrary, PositiveHeightIsTheCellHeight)
{
    auto font = MakeFont(L"Tahoma", 16);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetMetrics().Height, 16);
}

TEST(FontLibrary, BoldIsWiderThanRegular)
{
    auto regular = MakeFont(L"Tahoma", -13);
    auto bold = MakeFont(L"Tahoma", -13, 700);
    ASSERT_TRUE(regular && bold);
    EXPECT_GT(bold->GetTextExtent(L"Wide text").Width, regular->GetTextExtent(L"Wide text").Width);
}

TEST(FontLibrary, ExtentCountsTheCharactersThatFit)
{
    // Every character has the same advance in a fixed-pitch font, so every extent below is a
    // multiple of one advance.
    auto font = MakeFont(L"Courier New", -13); // fixed pitch: every advance equal
    ASSERT_TRUE(font);
    const int32_t advance = font->GetTextExtent(L"x").Width;
    ASSERT_GT(advance, 0);
    std::vector<int32_t> widths;
    // A limit of exactly 3 advances fits 3 characters. The width list is cumulative, one entry per
    // character, and the returned extent is the whole string's width whatever fits.
    const TextExtent extent = font->GetTextExtentEx(L"abcdef", advance * 3, &widths);
    EXPECT_EQ(extent.FitCount, 3);
    EXPECT_EQ(extent.Extent.Width, advance * 6);
    EXPECT_EQ(widths, (std::vector<int32_t>{advance, advance * 2, advance * 3, advance * 4, advance * 5, advance * 6}));
    // One pixel less than 3 advances fits 2. A limit of -1 imposes no limit and fits all 6. An
    // empty string measures 0 wide and one line high.
    EXPECT_EQ(font->GetTextExtentEx(L"abcdef", advance * 3 - 1).FitCount, 2);
    EXPECT_EQ(font->GetTextExtentEx(L"abcdef", -1).FitCount, 6);
    EXPECT_EQ(font->GetTextExtentEx(L"", 10).Extent, (Size{0, font->GetMetrics().Height}));
}

TEST(PainterText, TextOutDrawsGlyphsOnAnOpaqueCell)
{
    // The grey background lets the grid tell untouched pixels from the opaque cell behind the
    // glyphs. Here that cell spans columns 1 to 11 and rows 1 to 16, exactly the font's 16-pixel
    // height.
    Surface surface = Surface::Create(14, 18, 0x808080);
    Painter painter(surface);
    painter.SetFont(MakeFont(L"Tahoma", -13));
    painter.TextOut({1, 1}, L"Hi");
    EXPECT_EQ(Grid(surface), "oooooooooooooo\n"
                             "o...........oo\n"
                             "o...........oo\n"
                             "o...........oo\n"
                             "o...........oo\n"
                             "o#.....#..#.oo\n"
                             "o#.....#....oo\n"
                             "o#.....#..#.oo\n"
                             "o#.....#..#.oo\n"
                             "o#######..#.oo\n"
                             "o#.....#..#.oo\n"
                             "o#.....#..#.oo\n"
                             "o#.....#..#.oo\n"
                             "o#.....#..#.oo\n"
                             "o...........oo\n"
                             "o...........oo\n"
                             "o...........oo\n"
                             "oooooooooooooo\n");
}

TEST(PainterText, UnderlineAndStrikeOutRunUnderTheWholeText)
{
    struct Case {
        bool Underline;
        bool StrikeOut;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        // Fields in order: height, weight, italic, underline, strike-out, face.
        FontDescription description{-13, 400, false, c.Underline, c.StrikeOut, L"Tahoma"};
        auto font = FontLibrary::CreateFont(description);
        ASSERT_TRUE(font.Ok()) << font.GetError();
        const Font& f = *font.Value();
        Surface surface = Surface::Create(40, 18, kWhite);
        Painter painter(surface);
        painter.SetFont(font.Value());
        painter.TextOut({2, 1}, L"a b");
        const int32_t width = f.GetTextExtent(L"a b").Width;
        // The text's top is row 1, its baseline lies Ascent below that, and the line lies the
        // font's offset from the baseline.
        const int32_t row = 1 + f.GetMetrics().Ascent + (c.Underline ? f.GetUnderlineOffset() : f.GetStrikeOutOffset());
        // The line spans the text's extent exactly, through the blank too.
        EXPECT_EQ(Grid(surface, {0, row, 40, row + 1}),
                  ".." + std::string(size_t(width), '#') + std::string(size_t(38 - width), '.') + "\n")
            << c.Underline;
    }
}

TEST(PainterText, ItalicSlantsGlyphsWithoutChangingAdvances)
{
    auto upright = MakeFont(L"Tahoma", -13);
    FontDescription description{-13, 400, true, false, false, L"Tahoma"};
    auto italic = FontLibrary::CreateFont(description);
    ASSERT_TRUE(italic.Ok() && upright);
    const Glyph& slanted = italic.Value()->GetGlyph(U'l');
    // Slanting changes the glyph's ink but not its advance, so italic text lays out exactly like
    // upright text.
    EXPECT_EQ(slanted.Advance, upright->GetGlyph(U'l').Advance);
    const auto leftmostInk = [&](int32_t row) {
        for (int32_t x = 0; x < slanted.Width; ++x)
            if (slanted.IsSet(x, row))
                return x;
        return -1;
    };
    // The topmost row's first ink lies right of the bottom row's first ink.
    EXPECT_GT(leftmostInk(0), leftmostInk(slanted.Height - 1)); // the top leans right
}

TEST(PainterText, FontsMeasureTheSameFromSeveralThreads)
{
    auto font = MakeFont(L"Courier New", -11);
    ASSERT_TRUE(font);
    const std::wstring text = L"The quick brown fox 0123456789";
    const int32_t expected = font->GetTextExtent(text).Width;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    // Each of the 4 threads fetches a range shifted by its index, so the ranges overlap and the
    // threads race to add the same characters to the cache.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (wchar_t c = L'!'; c < L'~'; ++c)
                (void)font->GetGlyph(static_cast<char32_t>(c + i)); // fills the cache concurrently
            if (font->GetTextExtent(text).Width != expected)
                ++mismatches;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// A painter fetches its default font only when text first needs it: a
// fresh painter, one restored to a state saved before any text, and one
// given the default font draw alike, and a font set to none stays none.
TEST(PainterText, TheDefaultFontComesWhenTextFirstNeedsIt)
{
    // Draws "Ag" at (1, 0) on a white 60 × 16 surface after letting the case prepare the painter.
    const auto draw = [](const std::function<void(Painter&)>& prepare) {
        Surface surface = Surface::Create(60, 16, kWhite);
        Painter painter(surface);
        prepare(painter);
        painter.TextOut({1, 0}, L"Ag");
        return surface;
    };
    const auto sameAs = [](const Surface& a, const Surface& b) {
        for (int32_t y = 0; y < a.GetHeight(); ++y)
            for (int32_t x = 0; x < a.GetWidth(); ++x)
                if (a.GetPixel(x, y) != b.GetPixel(x, y))
                    return false;
        return true;
    };
    const Surface given = draw([](Painter& painter) { painter.SetFont(FontLibrary::GetDefaultFont()); });
    const Surface fresh = draw([](Painter&) {});
    // Save comes before any text is drawn, so Restore brings back a state that never held a font.
    const Surface restored = draw([](Painter& painter) {
        painter.Save();
        painter.SetFont(MakeFont(L"Courier New", -11));
        painter.Restore();
    });
    // An explicitly null font must draw nothing at all.
    const Surface none = draw([](Painter& painter) { painter.SetFont(nullptr); });
    EXPECT_FALSE(sameAs(given, Surface::Create(60, 16, kWhite))); // the default font draws something
    EXPECT_TRUE(sameAs(fresh, given));
    EXPECT_TRUE(sameAs(restored, given));
    EXPECT_TRUE(sameAs(none, Surface::Create(60, 16, kWhite)));

    Surface surface = Surface::Create(4, 4);
    Painter painter(surface);
    // A fresh painter's GetFont returns the library's default font, and measuring text uses that
    // font too.
    EXPECT_EQ(painter.GetFont(), FontLibrary::GetDefaultFont());
    EXPECT_EQ(painter.GetTextExtent(L"Ag"), FontLibrary::GetDefaultFont()->GetTextExtent(L"Ag"));
    painter.SetFont(nullptr);
    EXPECT_EQ(painter.GetFont(), nullptr);
    // With no font, text measures as an empty size.
    EXPECT_EQ(painter.GetTextExtent(L"Ag"), (Size{}));
}

// The fonts of one file share one open face, each with a size of its own.
// Every size must render and measure exactly as a font made alone from a
// file of its own does, when the sizes are used in turn and from several
// threads at once.
TEST(FontLibrary, SizesOfOneFileDrawAsFontsMadeAloneDo)
{
    const struct {
        int32_t Height;
        int32_t Weight;
        bool Italic;
    } cases[] = {
        {-8, 400, false}, {-11, 400, false}, {-11, 700, false}, {-13, 400, false},
        {-13, 400, true}, {16, 400, false},  {-20, 700, true},  {-40, 400, false},
    };
    const std::u32string characters = U"AgW@1ij.";
    const auto same = [](const Glyph& a, const Glyph& b) {
        return a.Advance == b.Advance && a.OffsetX == b.OffsetX && a.OffsetY == b.OffsetY && a.Width == b.Width &&
               a.Height == b.Height && a.Mask == b.Mask;
    };
    const auto describe = [](const std::wstring& face, const auto& c) {
        FontDescription description;
        description.Face = face;
        description.Height = c.Height;
        description.Weight = c.Weight;
        description.Italic = c.Italic;
        return description;
    };

    // Each reference from a copy of the file of its own, so no face is shared.
    const std::string tahoma = FontLibrary::GetFaceFiles(L"Tahoma").Regular;
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "vek-font-sizes";
    std::filesystem::create_directories(folder);
    std::vector<std::shared_ptr<const Font>> alone;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::filesystem::path copy = folder / ("alone" + std::to_string(i) + ".ttf");
        std::filesystem::copy_file(tahoma, copy, std::filesystem::copy_options::overwrite_existing);
        const std::wstring face = L"alone " + std::to_wstring(i);
        FontLibrary::SetFaceFiles(face, {copy.string(), "", "", "", "test"});
        auto font = FontLibrary::CreateFont(describe(face, cases[i]));
        ASSERT_TRUE(font.Ok()) << font.GetError();
        alone.push_back(font.Value());
    }
    // Drops the pinned test faces, so the fonts made next come from the library's own Tahoma
    // mapping.
    FontLibrary::ResetFaceMap();

    const auto makeShared = [&] {
        std::vector<std::shared_ptr<const Font>> fonts;
        for (const auto& c : cases) {
            auto font = FontLibrary::CreateFont(describe(L"Tahoma", c));
            EXPECT_TRUE(font.Ok()) << font.GetError();
            fonts.push_back(font ? font.Value() : nullptr);
        }
        return fonts;
    };

    // In turn: each character through every size before the next character.
    const std::vector<std::shared_ptr<const Font>> shared = makeShared();
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(shared[i]);
        SCOPED_TRACE("height " + std::to_string(cases[i].Height));
        const TextMetrics& a = shared[i]->GetMetrics();
        const TextMetrics& b = alone[i]->GetMetrics();
        EXPECT_EQ(std::tie(a.Height, a.Ascent, a.Descent, a.InternalLeading, a.ExternalLeading, a.AveCharWidth,
                           a.MaxCharWidth),
                  std::tie(b.Height, b.Ascent, b.Descent, b.InternalLeading, b.ExternalLeading, b.AveCharWidth,
                           b.MaxCharWidth));
    }
    // Each character goes through every size before the next character is taken, so the shared
    // face switches size between every two glyphs.
    for (char32_t character : characters)
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_TRUE(same(shared[i]->GetGlyph(character), alone[i]->GetGlyph(character)))
                << "height " << cases[i].Height << " character " << static_cast<uint32_t>(character);

    // At once: fresh fonts (the face map reset emptied the cache), every
    // thread rendering every size.
    FontLibrary::ResetFaceMap();
    // Fresh fonts are created, so every glyph below is rendered now instead of taken from a cache.
    const std::vector<std::shared_ptr<const Font>> racing = makeShared();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (char32_t c = U'!'; c < U'~'; ++c)
                for (size_t i = 0; i < std::size(cases); ++i) {
                    // Each thread starts its walk at a different character and wraps within the 93
                    // codes from '!' to '}'. Thread 1, for example, starts at '!' + 23, which is
                    // '8'.
                    const char32_t character = U'!' + (c - U'!' + t * 23) % (U'~' - U'!');
                    if (racing[i] && !same(racing[i]->GetGlyph(character), alone[i]->GetGlyph(character)))
                        ++mismatches;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Deletes the private font copies once every comparison is done.
    std::filesystem::remove_all(folder);
}

} // namespace
