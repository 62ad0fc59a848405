// Memory for large surfaces (a screen's pixels), carved out of one aligned
// block that the system may back with a huge page.
//
// The first write to each fresh page of a surface costs a fault, and on a
// virtual machine a dear one: a screen-sized surface spans some eighty pages,
// and its first fill cost more than all the drawing of a start. A block that
// the system backs with one huge page takes a single fault for all of them.
// The pool is such a block, shared by the large surfaces of the process: a
// request it has no room for answers nothing and the caller takes the heap.
//
// Thread-safe. Blocks are page-aligned and a multiple of the page size.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>

namespace Gfx {

class PixelPool {
public:
    // A pool of `bytes` (rounded up to pages), reserved at the first request.
    explicit PixelPool(size_t bytes);
    ~PixelPool();
    PixelPool(const PixelPool&) = delete;
    PixelPool& operator=(const PixelPool&) = delete;

    // A block of at least `bytes`, zeroed when asked (memory never handed out
    // is zero already); nullptr when the pool has no room or no memory.
    [[nodiscard]] void* Allocate(size_t bytes, bool zeroed);
    // Gives a block of this pool back; false (nothing done) for any other pointer.
    bool Free(void* block);
    [[nodiscard]] bool Owns(const void* block) const;

    // The pool of the process's large surfaces (never destroyed).
    static PixelPool& ForSurfaces();

private:
    bool ReserveLocked();

    mutable std::mutex m_lock;
    const size_t m_bytes;
    std::atomic<std::byte*> m_base{nullptr}; // set once, under m_lock
    bool m_tried = false;                  // guarded by m_lock
    size_t m_touchedEnd = 0;               // guarded by m_lock: past it nothing was handed out
    std::map<size_t, size_t> m_free;       // guarded by m_lock: offset -> length, coalesced
    std::map<size_t, size_t> m_used;       // guarded by m_lock: offset -> length
};

} // namespace Gfx
