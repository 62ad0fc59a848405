#include "platform/ui/gfx/PixelPool.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace Gfx {
namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14
#endif

// The size of a huge page on the machines we run on; the block is aligned to
// it so that the system can back it with one.
constexpr size_t kHugePage = size_t(2) << 20;

size_t PageSize()
{
    static const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

size_t RoundUp(size_t bytes, size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

PixelPool::PixelPool(size_t bytes) : m_bytes(RoundUp(std::max<size_t>(bytes, 1), PageSize())) {}

PixelPool::~PixelPool()
{
    if (std::byte* base = m_base.load()) {
        ASAN_UNPOISON_MEMORY_REGION(base, m_bytes);
        ::munmap(base, m_bytes);
    }
}

bool PixelPool::ReserveLocked()
{
    if (m_base.load() != nullptr)
        return true;
    if (m_tried)
        return false;
    m_tried = true;
    // Room to align the block, trimmed afterwards.
    const size_t reserved = m_bytes + kHugePage;
    void* mapped = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    auto* start = static_cast<std::byte*>(mapped);
    auto* base = reinterpret_cast<std::byte*>(RoundUp(reinterpret_cast<uintptr_t>(start), kHugePage));
    if (base > start)
        ::munmap(start, static_cast<size_t>(base - start));
    const size_t tail = static_cast<size_t>(start + reserved - (base + m_bytes));
    if (tail > 0)
        ::munmap(base + m_bytes, tail);
    // A system without huge pages for it gives ordinary pages: still right.
    (void)::madvise(base, m_bytes, MADV_HUGEPAGE);
    ASAN_POISON_MEMORY_REGION(base, m_bytes);
    m_free.emplace(0, m_bytes);
    m_base.store(base);
    return true;
}

void* PixelPool::Allocate(size_t bytes, bool zeroed)
{
    if (bytes == 0 || bytes > m_bytes)
        return nullptr;
    const size_t length = RoundUp(bytes, PageSize());
    size_t offset = 0;
    size_t touchedBefore = 0;
    std::byte* base = nullptr;
    {
        std::lock_guard guard(m_lock);
        if (!ReserveLocked())
            return nullptr;
        auto room = std::find_if(m_free.begin(), m_free.end(), [&](const auto& range) { return range.second >= length; });
        if (room == m_free.end())
            return nullptr;
        offset = room->first;
        const size_t left = room->second - length;
        m_free.erase(room);
        if (left > 0)
            m_free.emplace(offset + length, left);
        m_used.emplace(offset, length);
        touchedBefore = m_touchedEnd;
        m_touchedEnd = std::max(m_touchedEnd, offset + length);
        base = m_base.load();
    }
    std::byte* block = base + offset;
    ASAN_UNPOISON_MEMORY_REGION(block, length);
    // What was handed out before may hold anything; past it the memory is
    // the system's zeroed pages, taken in one call rather than page by page.
    if (zeroed && offset < touchedBefore)
        std::memset(block, 0, std::min(length, touchedBefore - offset));
    if (offset + length > touchedBefore) {
        const size_t fresh = std::max(offset, touchedBefore);
        (void)::madvise(base + fresh, offset + length - fresh, MADV_POPULATE_WRITE);
    }
    return block;
}

bool PixelPool::Owns(const void* block) const
{
    const std::byte* base = m_base.load();
    const auto* at = static_cast<const std::byte*>(block);
    return base != nullptr && at >= base && at < base + m_bytes;
}

bool PixelPool::Free(void* block)
{
    if (!Owns(block))
        return false;
    std::lock_guard guard(m_lock);
    const auto offset = static_cast<size_t>(static_cast<std::byte*>(block) - m_base.load());
    const auto used = m_used.find(offset);
    if (used == m_used.end())
        return true; // not a block of ours: nothing to give back
    size_t start = offset;
    size_t length = used->second;
    m_used.erase(used);
    ASAN_POISON_MEMORY_REGION(block, length);
    // Joined with the free ranges on either side.
    auto next = m_free.lower_bound(start);
    if (next != m_free.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == start) {
            start = previous->first;
            length += previous->second;
            m_free.erase(previous);
        }
    }
    if (next != m_free.end() && start + length == next->first) {
        length += next->second;
        m_free.erase(next);
    }
    m_free.emplace(start, length);
    return true;
}

PixelPool& PixelPool::ForSurfaces()
{
    // One huge page: a screen's surface and the compositor's with room to spare.
    static auto* pool = new PixelPool(kHugePage);
    return *pool;
}

} // namespace Gfx
