/*
 * Checks Painter's drawing rules pixel by pixel on small white surfaces: pen and brush for
 * rectangles, lines, polylines, ellipses, round rectangles and polygons, dashed pens and
 * background mode, saving and restoring origin, clip and tools, clipping and inversion, block
 * copies with raster ops, stretching, key colours and mono masks, then extreme coordinates and
 * Surface creation and cloning. Expected pictures are Grid strings, one character per pixel, where
 * the fills used here show as '.' white, '#' black, 'o' grey, 'r' red and 'b' blue. Rectangles are
 * {left, top, right, bottom} with right and bottom exclusive.
 */
#include "platform/ui/gfx/Painter.h"

#include "Grid.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace Gfx;
using GfxTest::Grid;

namespace {

// Red sits in the low byte and blue in the high byte, as the grids show; the inversion and
// raster-op values below depend on this layout.
constexpr Color kRed = 0x0000FF;
constexpr Color kBlue = 0xFF0000;
constexpr Color kGrey = 0x808080;

// Each test gets a fresh 10 x 8 white surface; m_painter is declared after m_surface, so the
// surface is built before the Painter that draws on it.
class PainterTest : public ::testing::Test {
protected:
    Surface m_surface = Surface::Create(10, 8, kWhite);
    Painter m_painter{m_surface};
};

TEST_F(PainterTest, RectangleOutlinesWithThePenAndFillsWithTheBrush)
{
    m_painter.SetBrush(Brush::Solid(kGrey));
    // With the default one-pixel black pen, {1, 1, 7, 6} outlines columns 1 to 6 and rows 1 to 5;
    // the brush fills only the inside, columns 2 to 5 and rows 2 to 4.
    m_painter.Rectangle({1, 1, 7, 6});
    EXPECT_EQ(Grid(m_surface), "..........\n"
                               ".######...\n"
                               ".#oooo#...\n"
                               ".#oooo#...\n"
                               ".#oooo#...\n"
                               ".######...\n"
                               "..........\n"
                               "..........\n");
}

TEST_F(PainterTest, RectangleWithoutPenFillsOnePixelLessRightAndBottom)
{
    m_painter.SetPen(Pen::None());
    m_painter.SetBrush(Brush::Solid(kRed));
    // Without a pen the fill alone stops one pixel sooner: {1, 1, 5, 4} fills columns 1 to 3 and
    // rows 1 to 2, where a pen outline would reach column 4 and row 3.
    m_painter.Rectangle({1, 1, 5, 4});
    EXPECT_EQ(Grid(m_surface, {0, 0, 6, 5}), "......\n"
                                             ".rrr..\n"
                                             ".rrr..\n"
                                             "......\n"
                                             "......\n");
}

TEST_F(PainterTest, WidePenIsCentredOnTheOutline)
{
    m_painter.SetPen(Pen::Solid(kBlack, 3));
    m_painter.SetBrush(Brush::None());
    // The thin outline would run along columns 2 and 7 and rows 2 and 6; a 3-pixel pen adds one
    // pixel on each side, covering columns 1 to 8 and rows 1 to 7, and leaves only columns 4 and 5
    // of row 4 clear.
    m_painter.Rectangle({2, 2, 8, 7});
    EXPECT_EQ(Grid(m_surface), "..........\n"
                               ".########.\n"
                               ".########.\n"
                               ".########.\n"
                               ".###..###.\n"
                               ".########.\n"
                               ".########.\n"
                               ".########.\n");
}

TEST_F(PainterTest, LinesLeaveOutTheirEndPoint)
{
    // Each line stops one pixel short: {0, 0} to {4, 0} sets columns 0 to 3, the diagonal sets (0,
    // 2) to (3, 5), and the upward vertical sets rows 7 down to 4 but not 3.
    m_painter.Line({0, 0}, {4, 0});
    m_painter.Line({0, 2}, {4, 6});
    m_painter.Line({9, 7}, {9, 3});
    EXPECT_EQ(Grid(m_surface), "####......\n"
                               "..........\n"
                               "#.........\n"
                               ".#........\n"
                               "..#......#\n"
                               "...#.....#\n"
                               ".........#\n"
                               ".........#\n");
    // The current position moves to the end point even though that pixel was left undrawn.
    EXPECT_EQ(m_painter.GetPosition(), (Point{9, 3}));
}

TEST_F(PainterTest, PolylineJoinsWithoutDoublePixelsAndLeavesOutTheLastPoint)
{
    m_painter.SetPen(Pen::Solid(kBlack));
    const std::vector<Point> points{{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    // Each segment leaves out its end, and the next segment starts on it, so the corners (5, 1)
    // and (5, 4) are set once; the final point (1, 4) stays white, giving row 4 columns 2 to 5.
    m_painter.Polyline(points);
    EXPECT_EQ(Grid(m_surface, {0, 0, 7, 6}), ".......\n"
                                             ".#####.\n"
                                             ".....#.\n"
                                             ".....#.\n"
                                             "..####.\n"
                                             ".......\n");
}

TEST_F(PainterTest, DashedPenFillsGapsWithTheBackgroundOnlyWhenOpaque)
{
    m_painter.SetPen(Pen::Dashed(kBlack));
    m_painter.SetBackgroundColor(kRed);
    // The dash shows six pixels on and three off; in the default opaque mode the gap takes the red
    // background, while the transparent mode on row 1 leaves it white.
    m_painter.Line({0, 0}, {10, 0});
    m_painter.SetBackgroundMode(BackgroundMode::Transparent);
    m_painter.Line({0, 1}, {10, 1});
    EXPECT_EQ(Grid(m_surface, {0, 0, 10, 2}), "######rrr#\n"
                                              "######...#\n");
}

TEST_F(PainterTest, EllipseIsSymmetricAndFilled)
{
    Surface surface = Surface::Create(9, 7, kWhite);
    Painter painter(surface);
    painter.SetBrush(Brush::Solid(kGrey));
    // A 9 x 7 box has its centre on pixel (4, 3), so the expected grid mirrors both ways; the grey
    // brush fills everything inside the black outline.
    painter.Ellipse({0, 0, 9, 7});
    EXPECT_EQ(Grid(surface), "..#####..\n"
                             ".#ooooo#.\n"
                             "#ooooooo#\n"
                             "#ooooooo#\n"
                             "#ooooooo#\n"
                             ".#ooooo#.\n"
                             "..#####..\n");
}

TEST_F(PainterTest, RoundRectRoundsOnlyTheCorners)
{
    m_painter.SetBrush(Brush::None());
    // Corner size {4, 4} removes only each corner pixel on this box; the edges run at full length
    // between the corners, and the missing brush leaves the inside white.
    m_painter.RoundRect({0, 0, 10, 8}, {4, 4});
    EXPECT_EQ(Grid(m_surface), ".########.\n"
                               "#........#\n"
                               "#........#\n"
                               "#........#\n"
                               "#........#\n"
                               "#........#\n"
                               "#........#\n"
                               ".########.\n");
}

TEST_F(PainterTest, PolygonFillsWithTheBrushAndOutlinesWithThePen)
{
    m_painter.SetBrush(Brush::Solid(kBlue));
    const std::vector<Point> triangle{{1, 1}, {7, 1}, {1, 7}};
    // The outline includes the closing edge from (1, 7) back to (1, 1), so column 1 is black down
    // to row 7; the blue fill covers only pixels strictly inside the three edges.
    m_painter.Polygon(triangle);
    EXPECT_EQ(Grid(m_surface), "..........\n"
                               ".#######..\n"
                               ".#bbbb#...\n"
                               ".#bbb#....\n"
                               ".#bb#.....\n"
                               ".#b#......\n"
                               ".##.......\n"
                               ".#........\n");
}

TEST_F(PainterTest, SaveAndRestoreBringBackOriginClipAndTools)
{
    m_painter.Save();
    m_painter.Translate(2, 1);
    // The clip is set and reported in logical coordinates; with the origin at (2, 1) it covers
    // device columns 2 to 4 and rows 1 to 2, which is where the blue fill lands.
    m_painter.IntersectClip({0, 0, 3, 2});
    m_painter.SetPen(Pen::Solid(kRed));
    EXPECT_EQ(m_painter.GetClip(), (Rect{0, 0, 3, 2}));
    m_painter.FillRect({-5, -5, 20, 20}, kBlue); // only the clip is filled
    // Restore brings back everything Save took: origin, clip and the pen, which returns to the
    // default one-pixel black.
    m_painter.Restore();
    EXPECT_EQ(m_painter.GetOrigin(), (Point{0, 0}));
    EXPECT_EQ(m_painter.GetClip(), m_surface.GetBounds());
    EXPECT_EQ(m_painter.GetPen(), Pen::Solid(kBlack));
    m_painter.Restore(); // nothing saved: no change
    EXPECT_EQ(m_painter.GetSaveDepth(), 0u);
    EXPECT_EQ(Grid(m_surface, {0, 0, 6, 4}), "......\n"
                                             "..bbb.\n"
                                             "..bbb.\n"
                                             "......\n");
}

TEST_F(PainterTest, ClipNeverGrowsBeyondTheSurface)
{
    // Clipping only intersects: a rectangle enclosing the surface leaves the clip at the surface
    // bounds, and a disjoint one empties it, after which fills and single pixels draw nothing.
    m_painter.IntersectClip({-10, -10, 100, 100});
    EXPECT_EQ(m_painter.GetClip(), m_surface.GetBounds());
    m_painter.IntersectClip({20, 20, 30, 30});
    EXPECT_TRUE(m_painter.GetClip().IsEmpty());
    m_painter.FillRect({0, 0, 10, 8}, kBlack);
    m_painter.SetPixel({1, 1}, kBlack);
    EXPECT_EQ(Grid(m_surface).find_first_not_of(".\n"), std::string::npos);
}

TEST_F(PainterTest, InvertRectFlipsEveryColourBitTwiceBack)
{
    m_painter.FillRect({0, 0, 10, 8}, kRed);
    m_painter.InvertRect({1, 1, 3, 2});
    // Inversion flips the 24 colour bits, so 0x0000FF becomes 0xFFFF00; {1, 1, 3, 2} covers (1, 1)
    // and (2, 1) but not (3, 1), which stays red.
    EXPECT_EQ(m_painter.GetPixel({1, 1}), Color(0xFFFF00));
    EXPECT_EQ(m_painter.GetPixel({3, 1}), kRed);
    m_painter.InvertRect({1, 1, 3, 2});
    EXPECT_EQ(m_painter.GetPixel({1, 1}), kRed);
}

TEST(PainterBlit, RasterOpsCombineSourceAndTarget)
{
    struct Case {
        RasterOp Op;
        Color Expected;
    };
    const Color target = 0x0F0F0F;
    const Color source = 0x00FF33;
    // Target 0x0F0F0F with source 0x00FF33: And gives 0x000F03, Or 0x0FFF3F, Xor 0x0FF03C, NotCopy
    // the inverted source 0xFF00CC, and InvertTarget ignores the source for 0xF0F0F0.
    const Case cases[] = {
        {RasterOp::Copy, source},      {RasterOp::And, 0x000F03},           {RasterOp::Or, 0x0FFF3F},
        {RasterOp::Xor, 0x0FF03C},     {RasterOp::NotCopy, 0xFF00CC},       {RasterOp::InvertTarget, 0xF0F0F0},
    };
    for (const Case& c : cases) {
        Surface to = Surface::Create(2, 1, target);
        Surface from = Surface::Create(1, 1, source);
        Painter painter(to);
        painter.Blit({1, 0}, from, {0, 0, 1, 1}, c.Op);
        EXPECT_EQ(to.GetColor(1, 0), c.Expected) << int(c.Op);
        // The 1 x 1 source touches only (1, 0); (0, 0) must keep the target colour.
        EXPECT_EQ(to.GetColor(0, 0), target) << int(c.Op);
    }
}

TEST(PainterBlit, ClipsSourceAndTargetTogetherWithoutShifting)
{
    Surface from = Surface::Create(4, 4, kWhite);
    from.Fill({0, 0, 2, 2}, kRed);
    from.Fill({2, 2, 4, 4}, kBlue);
    Surface to = Surface::Create(5, 5, kBlack);
    Painter painter(to);
    painter.Translate(-1, 0);
    // With the origin at -1, the logical clip {1, 0, 6, 3} is device {0, 0, 5, 3}, so rows 3 and 4
    // are cut away.
    painter.IntersectClip({1, 0, 6, 3});
    // The source rectangle overhangs its surface to the left by one pixel.
    painter.Blit({1, 0}, from, {-1, 0, 4, 4});
    // Destination {1, 0} is device column 0, paired with source column -1, which lies outside the
    // source; that column stays black, and source column 0 still lands on device column 1, so
    // clipping trims both sides without moving the picture.
    EXPECT_EQ(Grid(to), "#rr..\n"
                        "#rr..\n"
                        "#..bb\n"
                        "#####\n"
                        "#####\n");
}

TEST(PainterBlit, CopyWithinOneSurfaceScrollsInEitherDirection)
{
    for (const int32_t dy : {-1, 1}) {
        Surface surface = Surface::Create(3, 4, kWhite);
        surface.Fill({0, 0, 3, 1}, kRed);
        surface.Fill({0, 1, 3, 2}, kBlue);
        surface.Fill({0, 2, 3, 3}, kGrey);
        Painter painter(surface);
        // Source rows 1 and 2 (blue, grey) overlap the destination; for dy = 1, writing blue into
        // row 2 before reading row 2 would make row 3 blue too, so the expected grey row 3 shows
        // that each row is read before it is overwritten.
        painter.Blit({0, 1 + dy}, surface, {0, 1, 3, 3});
        EXPECT_EQ(Grid(surface), dy < 0 ? "bbb\nooo\nooo\n...\n" : "rrr\nbbb\nbbb\nooo\n") << dy;
    }
}

TEST(PainterBlit, StretchDoublesAndHalvesByNearestPixel)
{
    Surface from = Surface::Create(2, 2, kWhite);
    from.Fill({0, 0, 1, 1}, kRed);
    from.Fill({1, 1, 2, 2}, kBlue);
    Surface to = Surface::Create(5, 4, kBlack);
    Painter painter(to);
    // Doubling maps each source pixel onto a 2 x 2 block; column 4 of the 5-wide target lies
    // outside the destination and stays black.
    painter.StretchBlit({0, 0, 4, 4}, from, {0, 0, 2, 2});
    EXPECT_EQ(Grid(to), "rr..#\n"
                        "rr..#\n"
                        "..bb#\n"
                        "..bb#\n");
    Surface small = Surface::Create(2, 2, kBlack);
    Painter shrink(small);
    // Halving keeps one pixel of each 2 x 2 block: red at (0, 0), blue at (1, 1), and white from
    // the other two blocks.
    shrink.StretchBlit({0, 0, 2, 2}, to, {0, 0, 4, 4});
    EXPECT_EQ(Grid(small), "r.\n"
                           ".b\n");
}

TEST(PainterBlit, TransparentBlitLeavesOutTheKeyColour)
{
    Surface from = Surface::Create(2, 2, 0xFF00FF);
    from.Fill({0, 0, 1, 2}, kRed);
    Surface to = Surface::Create(4, 2, kWhite);
    Painter painter(to);
    // The 2 x 2 source is stretched to 4 x 2, so its red column fills columns 0 and 1; source
    // pixels equal to the key 0xFF00FF are skipped and leave the white target showing.
    painter.TransparentBlit({0, 0, 4, 2}, from, {0, 0, 2, 2}, 0xFF00FF);
    EXPECT_EQ(Grid(to), "rr..\n"
                        "rr..\n");
}

TEST(PainterBlit, MonoMaskUsesTextColourForZeroAndBackgroundForOne)
{
    // Bits are read from the most significant end, one per pixel: 0110 gives red, blue, blue, red,
    // because a zero takes the text colour and a one the background.
    const uint8_t bits[] = {0b01100000, 0b10010000};
    Surface to = Surface::Create(4, 2, kGrey);
    Painter painter(to);
    painter.SetTextColor(kRed);
    painter.SetBackgroundColor(kBlue);
    painter.DrawMonoMask({0, 0}, bits, 1, {0, 0, 4, 1});
    painter.SetBackgroundMode(BackgroundMode::Transparent);
    // In transparent mode the one bits of 1001 leave the grey target untouched, so row 1 reads
    // grey, red, red, grey.
    painter.DrawMonoMask({0, 1}, bits + 1, 1, {0, 0, 4, 1});
    EXPECT_EQ(Grid(to), "rbbr\n"
                        "orro\n");
}

} // namespace

namespace {

TEST(PainterLimits, HugeCoordinatesDrawWhatCrossesTheSurfaceWithoutOverflow)
{
    Surface surface = Surface::Create(4, 3, kWhite);
    Painter painter(surface);
    // Translating by half the int32 range must not overflow; SetOrigin then puts the origin back
    // at (0, 0), so the calls below pass the raw int32 limits.
    painter.Translate(INT32_MAX / 2, INT32_MIN / 2);
    painter.SetOrigin({0, 0});
    painter.SetPen(Pen::None());
    painter.SetBrush(Brush::Solid(kGrey));
    painter.Rectangle({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}); // covers everything
    EXPECT_EQ(Grid(surface), "oooo\n"
                             "oooo\n"
                             "oooo\n");
    painter.SetPen(Pen::Solid(kBlack, 5));
    // A 5-pixel pen on an ellipse and a line that span the whole int32 range must not overflow;
    // only row 1, which the line crosses, is checked.
    painter.Ellipse({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    painter.Line({INT32_MIN, 1}, {INT32_MAX, 1});
    EXPECT_EQ(Grid(surface, {0, 1, 4, 2}), "####\n");
    Surface source = Surface::Create(2, 2, kRed);
    // Source rectangles reaching far outside the 2 x 2 source must be clipped without overflow;
    // their output is not checked.
    painter.Blit({1, 0}, source, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    painter.StretchBlit({INT32_MIN, 0, INT32_MAX, 3}, source, {INT32_MIN, 0, 2, 2});
    Rect everywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    painter.DrawText(L"wide", everywhere, TextFormat::Center | TextFormat::VCenter | TextFormat::SingleLine);
    Rect measured{INT32_MAX - 1, 0, INT32_MAX, 0};
    // CalcRect measures the text into the rectangle; starting from INT32_MAX - 1, the measured
    // right edge must come back no greater than kCoordinateLimit.
    painter.DrawText(L"wide", measured, TextFormat::CalcRect);
    EXPECT_LE(measured.Right, Painter::kCoordinateLimit);
}

// Large surfaces get their pages in one call before the fill, small ones
// are filled the plain way: either way every pixel holds the fill, around the
// size where the one changes to the other and across page boundaries.
TEST(SurfaceCreate, EveryPixelHoldsTheFillOnEitherSideOfTheLargeSize)
{
    // At four bytes per pixel (the stride checked below is Width * 4), 127 x 128 is 65,024 bytes,
    // 128 x 128 exactly 65,536 and 129 x 128 is 65,536 + 512.
    const struct {
        int32_t Width;
        int32_t Height;
        Color Fill;
    } cases[] = {
        {1, 1, kRed},
        {127, 128, kWhite},  // just under 64 KiB
        {128, 128, kBlue},   // exactly 64 KiB
        {129, 128, kGrey},   // just over, ending inside a page
        {240, 320, kWhite},  // a screen
        {241, 321, kBlack},  // a block that starts and ends inside pages
        {16384, 1, kRed},    // one long row
        {1024, 600, kWhite}, // larger than the pool of large surfaces: from the heap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        Surface surface = Surface::Create(c.Width, c.Height, c.Fill);
        ASSERT_EQ(surface.GetSize(), (Size{c.Width, c.Height}));
        // The reference starts in a colour other than the fill (black, or white when the fill is
        // black) and is then painted over, so any pixel that Create left unfilled would differ
        // from it.
        const Surface plain = [&] {
            Surface reference = Surface::Create(c.Width, c.Height, c.Fill == kBlack ? kWhite : kBlack);
            Painter(reference).FillRect(reference.GetBounds(), c.Fill);
            return reference;
        }();
        size_t differing = 0;
        for (int32_t y = 0; y < c.Height; ++y) {
            for (int32_t x = 0; x < c.Width; ++x)
                differing += surface.GetPixel(x, y) != plain.GetPixel(x, y) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
        Painter(surface).FillRect({c.Width - 1, c.Height - 1, c.Width, c.Height}, kGrey); // the last pixel is writable
        EXPECT_EQ(surface.GetColor(c.Width - 1, c.Height - 1), kGrey);
    }
}

// Black surfaces take memory the system zeroed and copies write every
// pixel over memory never filled: neither may show what a block held before,
// whether it comes back from the heap (small sizes) or fresh from the system.
TEST(SurfaceCreate, BlackAndCopiesShowNothingOfTheMemoryTheyReuse)
{
    const Size sizes[] = {{1, 1}, {7, 3}, {64, 64}, {240, 320}, {16384, 2}, {1024, 600}};
    for (const Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.Width) + "x" + std::to_string(size.Height));
        // Three rounds, so that blocks freed in one round can be handed out again in the next.
        for (int round = 0; round < 3; ++round) {
            { Surface litter = Surface::Create(size.Width, size.Height, kRed); } // freed at once: the next block may be it
            Surface black = Surface::Create(size.Width, size.Height, kBlack);
            ASSERT_EQ(black.GetSize(), size);
            size_t notBlack = 0;
            for (int32_t y = 0; y < size.Height; ++y)
                for (int32_t x = 0; x < size.Width; ++x)
                    notBlack += black.GetPixel(x, y) != 0 ? 1 : 0;
            EXPECT_EQ(notBlack, 0u);

            Painter(black).FillRect({0, 0, size.Width, 1}, kBlue); // a copy has more than one colour to get right
            { Surface litter = Surface::Create(size.Width, size.Height, kGrey); }
            const Surface copy = black.Clone();
            ASSERT_EQ(copy.GetSize(), size);
            // The stride equals Width * 4, so rows carry no padding; a 7 x 3 clone has 28 bytes
            // per row.
            EXPECT_EQ(copy.GetStrideBytes(), size.Width * 4);
            size_t differing = 0;
            for (int32_t y = 0; y < size.Height; ++y)
                for (int32_t x = 0; x < size.Width; ++x)
                    differing += copy.GetPixel(x, y) != black.GetPixel(x, y) ? 1 : 0;
            EXPECT_EQ(differing, 0u);
        }
    }
    // A zero width and a side one past kMaxSide both give an empty surface instead of pixels.
    EXPECT_TRUE(Surface::CreateForOverwrite(0, 5).IsEmpty());
    EXPECT_TRUE(Surface::CreateForOverwrite(Surface::kMaxSide + 1, 1).IsEmpty());
}

} // namespace
