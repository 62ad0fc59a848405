#include "platform/ui/gfx/PixelPool.h"
#include "platform/ui/gfx/Surface.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Gfx;

namespace {

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

struct Live {
    std::byte* Block;
    size_t Bytes;
    unsigned char Mark;
};

// Every live block lies inside the pool, page-aligned, apart from the others,
// and still holds what was written into it.
void ExpectApartAndKept(const PixelPool& pool, const std::vector<Live>& live)
{
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_TRUE(pool.Owns(live[i].Block));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(live[i].Block) % kPage, 0u);
        for (size_t j = i + 1; j < live.size(); ++j) {
            const bool apart = live[i].Block + live[i].Bytes <= live[j].Block ||
                               live[j].Block + live[j].Bytes <= live[i].Block;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
        const auto kept = std::all_of(live[i].Block, live[i].Block + live[i].Bytes,
                                      [&](std::byte b) { return b == std::byte{live[i].Mark}; });
        EXPECT_TRUE(kept) << i;
    }
}

} // namespace

// A sequence of requests and returns as surfaces come and go: blocks never
// overlap, a zeroed block shows nothing of the blocks before it, returned
// room is joined again (the whole pool can be had once all is back), and a
// request without room answers nothing.
TEST(PixelPool, BlocksStayApartAndReturnedRoomJoinsAgain)
{
    PixelPool pool(64 * kPage);
    struct Step {
        int Free;      // index into the live blocks to return first; -1: none
        size_t Bytes;  // 0: no request
        bool Zeroed;
        bool Granted;
    } steps[] = {
        {-1, 10 * kPage, false, true},      // 0-9
        {-1, 1, true, true},                // 10: a byte takes a page
        {-1, 20 * kPage + 1, false, true},  // 11-31
        {-1, 33 * kPage, true, false},      // 32 pages left
        {-1, 32 * kPage, true, true},       // the rest, fresh
        {-1, 1, false, false},              // full
        {1, 0, false, false},               // the page in the middle back
        {-1, 2 * kPage, true, false},       // one page is not two
        {-1, kPage, true, true},            // reused: zeroed over the litter
        {0, 0, false, false},               // the first ten back ...
        {0, 0, false, false},               // ... and the 21 after them: 0-9 and 11-31 apart
        {-1, 12 * kPage, true, true},       // first fit: not in 0-9, from 11 on
        {-1, 8 * kPage, false, true},       // in 0-9
    };
    std::vector<Live> live;
    unsigned char mark = 1;
    for (size_t s = 0; s < std::size(steps); ++s) {
        SCOPED_TRACE("step " + std::to_string(s));
        const Step& step = steps[s];
        if (step.Free >= 0) {
            ASSERT_LT(static_cast<size_t>(step.Free), live.size());
            EXPECT_TRUE(pool.Free(live[static_cast<size_t>(step.Free)].Block));
            live.erase(live.begin() + step.Free);
        }
        if (step.Bytes > 0) {
            auto* block = static_cast<std::byte*>(pool.Allocate(step.Bytes, step.Zeroed));
            EXPECT_EQ(block != nullptr, step.Granted);
            if (block != nullptr) {
                if (step.Zeroed) {
                    EXPECT_TRUE(std::all_of(block, block + step.Bytes, [](std::byte b) { return b == std::byte{0}; }));
                }
                std::memset(block, mark, step.Bytes);
                live.push_back({block, step.Bytes, mark++});
            }
        }
        ExpectApartAndKept(pool, live);
    }
    for (const Live& block : live)
        EXPECT_TRUE(pool.Free(block.Block));
    void* whole = pool.Allocate(64 * kPage, true);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(std::all_of(static_cast<std::byte*>(whole), static_cast<std::byte*>(whole) + 64 * kPage,
                            [](std::byte b) { return b == std::byte{0}; }));
    EXPECT_TRUE(pool.Free(whole));

    // Pointers that are not the pool's are left to their owner.
    void* heap = std::malloc(16);
    EXPECT_FALSE(pool.Owns(heap));
    EXPECT_FALSE(pool.Free(heap));
    std::free(heap);
    EXPECT_EQ(pool.Allocate(0, true), nullptr);
    EXPECT_EQ(pool.Allocate(65 * kPage, true), nullptr);
}

// Large surfaces beyond the pool's room come from the heap: each one still
// keeps its own pixels, and those made after some are freed reuse the room.
TEST(PixelPool, SurfacesPastItsRoomComeFromTheHeap)
{
    struct Made {
        Surface Pixels;
        Color Fill;
    };
    std::vector<Made> surfaces;
    uint32_t next = 1;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 9; ++i, ++next) { // 9 screens of 300 KiB: more than the pool holds
            const Color fill(0x010203 * next);
            surfaces.push_back({Surface::Create(240, 320, fill), fill});
        }
        size_t pooled = 0;
        for (size_t i = 0; i < surfaces.size(); ++i) {
            SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(i));
            const Surface& surface = surfaces[i].Pixels;
            pooled += PixelPool::ForSurfaces().Owns(surface.GetPixels()) ? 1 : 0;
            ASSERT_EQ(surface.GetColor(0, 0), surfaces[i].Fill);
            const uint32_t expected = surface.GetPixel(0, 0);
            size_t differing = 0;
            for (int32_t y = 0; y < 320; ++y)
                for (int32_t x = 0; x < 240; ++x)
                    differing += surface.GetPixel(x, y) != expected ? 1 : 0;
            EXPECT_EQ(differing, 0u);
        }
        EXPECT_GT(pooled, 0u);
        EXPECT_LT(pooled, surfaces.size());
        // Some from the pool and some from the heap go; the next round reuses their room.
        surfaces.erase(surfaces.begin(), surfaces.begin() + 4);
        surfaces.erase(surfaces.begin() + 2, surfaces.end());
    }
}
