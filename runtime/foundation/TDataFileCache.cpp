#include "foundation/TDataFileCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

std::atomic<bool> g_cacheEnabled{true};

} // namespace

void TDataFileCache::SetEnabled(bool enabled)
{
    g_cacheEnabled.store(enabled);
}

bool TDataFileCache::IsEnabled()
{
    return g_cacheEnabled.load(std::memory_order_relaxed);
}

void TDataFileCache::Drop()
{
    m_pages.clear();
    m_length.reset();
    m_nextPage = UINT64_MAX;
    m_readAhead = 1;
}

void TDataFileCache::CheckChangeCount()
{
    const Platform::FileChangeCounts now = Platform::GetFileChangeCounts();
    if (now == m_counts)
        return;
    Drop();
    m_counts = now;
}

bool TDataFileCache::Validate(Platform::File& /*file*/)
{
    if (!IsEnabled()) {
        Drop();
        return false;
    }
    CheckChangeCount();
    if (m_counts.TerminalKnown)
        return true; // every process of the system counts its changes there: none came
    // Without the shared count nothing tells of another process's change:
    // keep nothing from one run of operations to the next.
    Drop();
    return false;
}

Platform::Result<uint64_t> TDataFileCache::GetLength(Platform::File& file)
{
    if (!IsEnabled())
        return file.GetLength();
    CheckChangeCount();
    if (m_length)
        return *m_length;
    Platform::Result<uint64_t> length = file.GetLength();
    if (!length)
        return length.GetError();
    m_length = *length;
    return *m_length;
}

Platform::Status TDataFileCache::Fill(Platform::File& file, uint64_t first, uint32_t pages)
{
    if (m_pages.size() + pages > kMaxPages)
        m_pages.clear(); // bounded: start again rather than track ages
    // Neither the run nor the pages are cleared first: only the bytes read
    // are ever copied or served (a page's Valid says how many).
    const size_t runBytes = size_t(pages) * kPageBytes;
    const std::unique_ptr<uint8_t[]> run = std::make_unique_for_overwrite<uint8_t[]>(runBytes);
    Platform::Result<uint32_t> got = file.ReadAt(first * kPageBytes, run.get(), static_cast<uint32_t>(runBytes));
    if (!got)
        return got.GetError();
    for (uint32_t i = 0; i < pages; ++i) {
        const uint64_t start = uint64_t(i) * kPageBytes;
        if (start > *got || (start == *got && i > 0))
            break; // past the end: only the page where the file ends stays, to say so
        Page page;
        page.Bytes = std::make_unique_for_overwrite<uint8_t[]>(kPageBytes);
        page.Valid = static_cast<uint32_t>(std::min<uint64_t>(kPageBytes, *got - start));
        std::memcpy(page.Bytes.get(), run.get() + start, page.Valid);
        m_pages[first + i] = std::move(page);
    }
    // A short read that found bytes (or a file empty from its start) ends
    // where the file ends; nothing found past the end tells only that the
    // file is shorter.
    if (*got < runBytes && (*got > 0 || first == 0))
        m_length = first * kPageBytes + *got;
    m_nextPage = first + pages;
    return {};
}

Platform::Result<uint32_t> TDataFileCache::Read(Platform::File& file, uint64_t offset, void* buffer, uint32_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (!IsEnabled())
        return file.ReadAt(offset, out, count);
    CheckChangeCount();
    if (count >= kMaxReadAheadPages * kPageBytes)
        return file.ReadAt(offset, out, count); // a large read gains nothing from pages
    uint32_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        const uint64_t index = at / kPageBytes;
        auto page = m_pages.find(index);
        if (page == m_pages.end()) {
            // Forward reads double the run, up to the read-ahead; a jump reads one page.
            m_readAhead = index == m_nextPage ? std::min(m_readAhead * 2, kMaxReadAheadPages) : 1;
            // The pages the rest of this read covers (a read across a page edge needs both).
            const uint32_t covered = static_cast<uint32_t>((at + (count - done) - 1) / kPageBytes - index + 1);
            if (Platform::Status filled = Fill(file, index, std::max(m_readAhead, std::min(covered, kMaxReadAheadPages)));
                !filled)
                return filled.GetError();
            page = m_pages.find(index);
            if (page == m_pages.end())
                break; // the file ends before this page
        }
        const uint32_t within = static_cast<uint32_t>(at % kPageBytes);
        if (within >= page->second.Valid)
            break; // the end of the file
        const uint32_t n = std::min(count - done, page->second.Valid - within);
        std::memcpy(out + done, page->second.Bytes.get() + within, n);
        done += n;
        if (page->second.Valid < kPageBytes && within + n == page->second.Valid)
            break; // the file ends in this page
    }
    return done;
}

void TDataFileCache::Update(uint64_t offset, const uint8_t* data, uint32_t count)
{
    const uint64_t end = offset + count;
    for (uint64_t index = offset / kPageBytes; index * kPageBytes < end; ++index) {
        auto page = m_pages.find(index);
        if (page == m_pages.end())
            continue;
        const uint64_t pageStart = index * kPageBytes;
        const uint64_t from = std::max(offset, pageStart);
        const uint64_t to = std::min(end, pageStart + kPageBytes);
        if (from - pageStart > page->second.Valid) {
            m_pages.erase(page); // a hole between the page's end and the write: read it again
            continue;
        }
        std::memcpy(page->second.Bytes.get() + (from - pageStart), data + (from - offset), static_cast<size_t>(to - from));
        page->second.Valid = std::max(page->second.Valid, static_cast<uint32_t>(to - pageStart));
    }
}

Platform::Status TDataFileCache::Write(Platform::File& file, uint64_t offset, const void* data, uint32_t count)
{
    if (!IsEnabled())
        return file.WriteAt(offset, data, count);
    CheckChangeCount();
    const Platform::FileChangeCounts before = m_counts;
    Platform::Status written = file.WriteAt(offset, data, count);
    const Platform::FileChangeCounts after = Platform::GetFileChangeCounts();
    if (!written || count == 0) {
        if (!written)
            Drop(); // part of it may be there
        m_counts = after;
        return written;
    }
    // The write moved each count by one; more means another change came
    // between: trust nothing.
    const bool onlyOurs = after.Process == before.Process + 1 && after.TerminalKnown == before.TerminalKnown
        && (!after.TerminalKnown || after.Terminal == before.Terminal + 1);
    if (!onlyOurs) {
        Drop();
        m_counts = after;
        return written;
    }
    m_counts = after;
    // A write past the end leaves a hole of zeros after the page where the
    // file ended, which that page does not hold.
    if (m_length && offset > *m_length) {
        m_pages.erase(*m_length / kPageBytes);
    } else if (!m_length) {
        for (auto page = m_pages.begin(); page != m_pages.end();) {
            if (page->second.Valid < kPageBytes && page->first < offset / kPageBytes)
                page = m_pages.erase(page);
            else
                ++page;
        }
    }
    Update(offset, static_cast<const uint8_t*>(data), count);
    if (m_length)
        m_length = std::max(*m_length, offset + count);
    return written;
}
