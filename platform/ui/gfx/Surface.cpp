#include "platform/ui/gfx/Surface.h"

#include "platform/ui/gfx/PixelPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace Gfx {
namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14
#endif

// Surfaces from this size on (a screen's) take the pool of large surfaces
// (PixelPool.h) while it has room; the pages of the others come one by one.
constexpr size_t kWorthBytes = 64 * 1024;

// Asks the system for the whole pages of a fresh block in one call rather
// than one fault per page as the fill reaches them: a fault is dear on a
// virtual machine, and a screen-sized surface spans some eighty pages. A
// system without the call (or a block already there) is filled the plain way.
void MapPagesAtOnce(void* block, size_t bytes)
{
    if (bytes < kWorthBytes)
        return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > start)
        (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

} // namespace

Surface::Surface(Surface&& other) noexcept
    : m_owned(std::move(other.m_owned)), m_pixels(std::exchange(other.m_pixels, nullptr)),
      m_width(std::exchange(other.m_width, 0)), m_height(std::exchange(other.m_height, 0)),
      m_strideBytes(std::exchange(other.m_strideBytes, 0))
{
}

Surface& Surface::operator=(Surface&& other) noexcept
{
    if (this != &other) {
        m_owned = std::move(other.m_owned);
        m_pixels = std::exchange(other.m_pixels, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_strideBytes = std::exchange(other.m_strideBytes, 0);
    }
    return *this;
}

Surface::~Surface() = default;

void Surface::FreePixels::operator()(uint32_t* pixels) const noexcept
{
    if (!PixelPool::ForSurfaces().Free(pixels))
        std::free(pixels);
}

Surface Surface::Allocate(int32_t width, int32_t height, Start start)
{
    Surface surface;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return surface;
    const size_t count = size_t(width) * size_t(height);
    const size_t bytes = count * sizeof(uint32_t);
    void* block = bytes >= kWorthBytes ? PixelPool::ForSurfaces().Allocate(bytes, start == Start::Zeroed) : nullptr;
    if (block == nullptr) {
        // calloc writes no zero on a block fresh from the system (a large one
        // always is), which is already zeroed.
        block = start == Start::Zeroed ? std::calloc(count, sizeof(uint32_t)) : std::malloc(bytes);
        if (block == nullptr)
            return surface;
        MapPagesAtOnce(block, bytes);
    }
    surface.m_owned.reset(static_cast<uint32_t*>(block));
    surface.m_pixels = surface.m_owned.get();
    surface.m_width = width;
    surface.m_height = height;
    surface.m_strideBytes = width * 4;
    return surface;
}

Surface Surface::Create(int32_t width, int32_t height, Color fill)
{
    const uint32_t pixel = PixelFromColor(fill);
    Surface surface = Allocate(width, height, pixel == 0 ? Start::Zeroed : Start::Unwritten);
    if (pixel != 0 && !surface.IsEmpty())
        std::fill_n(surface.m_pixels, size_t(width) * size_t(height), pixel);
    return surface;
}

Surface Surface::CreateForOverwrite(int32_t width, int32_t height)
{
    return Allocate(width, height, Start::Unwritten);
}

Surface Surface::Wrap(uint32_t* pixels, int32_t width, int32_t height, int32_t strideBytes)
{
    Surface surface;
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        strideBytes < width * 4 || strideBytes % 4 != 0)
        return surface;
    surface.m_pixels = pixels;
    surface.m_width = width;
    surface.m_height = height;
    surface.m_strideBytes = strideBytes;
    return surface;
}

Surface Surface::Clone() const
{
    if (IsEmpty())
        return {};
    Surface copy = CreateForOverwrite(m_width, m_height);
    if (copy.IsEmpty())
        return copy;
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(copy.Row(y), Row(y), size_t(m_width) * 4);
    return copy;
}

Color Surface::GetColor(int32_t x, int32_t y) const
{
    if (!GetBounds().Contains({x, y}))
        return kBlack;
    return ColorFromPixel(GetPixel(x, y));
}

void Surface::Fill(const Rect& rect, Color color)
{
    const Rect area = rect.Intersect(GetBounds());
    const uint32_t pixel = PixelFromColor(color);
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        std::fill(Row(y) + area.Left, Row(y) + area.Right, pixel);
}

} // namespace Gfx
