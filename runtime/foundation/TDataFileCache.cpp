#include "foundation/TDataFileCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> g_cacheEnabled{true};
std::atomic<bool> g_writeBehind{true};
std::atomic<uint32_t> g_holding{0}; // caches that hold bytes

} // namespace

TDataFileCache::~TDataFileCache()
{
    FlushKeepingFailure();
}

void TDataFileCache::SetWriteBehind(bool enabled)
{
    g_writeBehind.store(enabled);
}

bool TDataFileCache::IsWriteBehind()
{
    return g_writeBehind.load(std::memory_order_relaxed);
}

uint32_t TDataFileCache::GetHoldingCount()
{
    return g_holding.load(std::memory_order_acquire);
}

Platform::Status TDataFileCache::TakeFailure()
{
    return std::exchange(m_failure, Platform::Status());
}

void TDataFileCache::FlushKeepingFailure()
{
    if (!IsHolding())
        return;
    if (Platform::Status flushed = Flush(); !flushed)
        m_failure = flushed;
}

Platform::Status TDataFileCache::Flush()
{
    if (!IsHolding())
        return {};
    Platform::File& file = *m_heldFile;
    std::sort(m_held.begin(), m_held.end());
    const Platform::FileChangeCounts before = Platform::GetFileChangeCounts();
    Platform::Status result;
    uint64_t runs = 0;
    for (size_t i = 0; i < m_held.size() && result;) {
        // A run: the held bytes of this page, and of each next page while
        // they join up (this page's end to the next one's start).
        Page& first = m_pages.at(m_held[i]);
        const uint64_t start = m_held[i] * kPageBytes + first.HeldFrom;
        size_t last = i;
        while (last + 1 < m_held.size() && last + 1 - i < kMaxJoinedPages && m_held[last + 1] == m_held[last] + 1
            && m_pages.at(m_held[last]).HeldTo == kPageBytes && m_pages.at(m_held[last + 1]).HeldFrom == 0)
            ++last;
        const uint8_t* bytes = first.Bytes.get() + first.HeldFrom;
        uint32_t size = first.HeldTo - first.HeldFrom;
        if (last > i) {
            m_run.assign(bytes, bytes + size);
            for (size_t j = i + 1; j <= last; ++j) {
                const Page& page = m_pages.at(m_held[j]);
                m_run.insert(m_run.end(), page.Bytes.get(), page.Bytes.get() + page.HeldTo);
            }
            bytes = m_run.data();
            size = static_cast<uint32_t>(m_run.size());
        }
        result = file.WriteAt(start, bytes, size);
        ++runs;
        i = last + 1;
    }
    for (const uint64_t index : m_held) {
        Page& page = m_pages.at(index);
        page.HeldFrom = page.HeldTo = 0;
    }
    m_held.clear();
    m_heldFile = nullptr;
    m_run.clear();
    g_holding.fetch_sub(1, std::memory_order_acq_rel);
    // Each write moved the counts by one; anything more (or a failure, after
    // which part of it may be there) and the pages are not trusted.
    const Platform::FileChangeCounts after = Platform::GetFileChangeCounts();
    const bool onlyOurs = before == m_counts && after.Process == before.Process + runs
        && after.TerminalKnown == before.TerminalKnown && (!after.TerminalKnown || after.Terminal == before.Terminal + runs);
    if (!result || !onlyOurs)
        Drop();
    m_counts = after;
    return result;
}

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
    FlushKeepingFailure();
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
    Drop(); // held bytes first: they were written before the change came
    m_counts = Platform::GetFileChangeCounts();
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
    if (Platform::Status failed = TakeFailure(); !failed)
        return failed.GetError();
    if (!IsEnabled()) {
        if (Platform::Status flushed = Flush(); !flushed)
            return flushed.GetError();
        return file.GetLength();
    }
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
    if (m_pages.size() + pages > kMaxPages) {
        // Bounded: start again rather than track ages (held bytes first).
        if (Platform::Status flushed = Flush(); !flushed)
            return flushed;
        m_pages.clear();
    }
    // Neither the run nor the pages are cleared first: only the bytes read
    // are ever copied or served (a page's Valid says how many).
    // One buffer for every run, kept: a fresh one each time would be fresh
    // memory of the system's each time, every page of it a fault.
    const size_t runBytes = size_t(pages) * kPageBytes;
    if (m_fillBuffer.size() < runBytes)
        m_fillBuffer.resize(std::max<size_t>(runBytes, m_fillBuffer.size() * 2));
    uint8_t* const run = m_fillBuffer.data();
    Platform::Result<uint32_t> got = file.ReadAt(first * kPageBytes, run, static_cast<uint32_t>(runBytes));
    if (!got)
        return got.GetError();
    for (uint32_t i = 0; i < pages; ++i) {
        const uint64_t start = uint64_t(i) * kPageBytes;
        if (start > *got || (start == *got && i > 0))
            break; // past the end: only the page where the file ends stays, to say so
        // A page held already is newer than the file's (and any other is
        // the same as the file's).
        auto [page, made] = m_pages.try_emplace(first + i);
        if (!made)
            continue;
        page->second.Bytes = std::make_unique_for_overwrite<uint8_t[]>(kPageBytes);
        page->second.Valid = static_cast<uint32_t>(std::min<uint64_t>(kPageBytes, *got - start));
        std::memcpy(page->second.Bytes.get(), run + start, page->second.Valid);
    }
    // A short read that found bytes (or a file empty from its start) ends
    // where the file ends; nothing found past the end tells only that the
    // file is shorter. While bytes are held the length known is the one
    // they make.
    if (!IsHolding() && *got < runBytes && (*got > 0 || first == 0))
        m_length = first * kPageBytes + *got;
    m_nextPage = first + pages;
    return {};
}

Platform::Result<uint32_t> TDataFileCache::Read(Platform::File& file, uint64_t offset, void* buffer, uint32_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (Platform::Status failed = TakeFailure(); !failed)
        return failed.GetError();
    if (!IsEnabled() || count >= kMaxReadAheadPages * kPageBytes) {
        // The plain way, or a large read that gains nothing from pages.
        if (Platform::Status flushed = Flush(); !flushed)
            return flushed.GetError();
        if (IsEnabled())
            CheckChangeCount();
        return file.ReadAt(offset, out, count);
    }
    CheckChangeCount();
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

bool TDataFileCache::Hold(Platform::File& file, uint64_t offset, const uint8_t* data, uint32_t count)
{
    if (!IsHolding() && m_held.capacity() == 0)
        m_held.reserve(kMaxHeldPages);
    if (m_held.size() + (count / kPageBytes + 2) > kMaxHeldPages)
        return false; // enough held: to the file with it
    if (!m_length) {
        Platform::Result<uint64_t> length = file.GetLength();
        if (!length)
            return false;
        m_length = *length;
    }
    if (offset > *m_length)
        return false; // a hole of zeros: the file makes it
    const uint64_t end = offset + count;
    const uint64_t firstIndex = offset / kPageBytes;
    const uint64_t lastIndex = (end - 1) / kPageBytes;
    // Every page the write touches, before anything changes: the ones of the
    // file read (one system call at most, when the record was not read), the
    // ones past its end made empty.
    if (m_pages.size() + (lastIndex - firstIndex + 1) > kMaxPages)
        return false;
    for (uint64_t index = firstIndex; index <= lastIndex; ++index) {
        if (m_pages.contains(index))
            continue;
        if (index * kPageBytes >= *m_length) {
            Page& page = m_pages[index];
            page.Bytes = std::make_unique_for_overwrite<uint8_t[]>(kPageBytes);
            continue;
        }
        if (!Fill(file, index, 1) || !m_pages.contains(index))
            return false;
    }
    if (offset - firstIndex * kPageBytes > m_pages.at(firstIndex).Valid)
        return false; // the page ends before the write starts
    for (uint64_t index = firstIndex; index <= lastIndex; ++index) {
        Page& page = m_pages.at(index);
        const uint64_t pageStart = index * kPageBytes;
        const uint32_t from = static_cast<uint32_t>(std::max(offset, pageStart) - pageStart);
        const uint32_t to = static_cast<uint32_t>(std::min(end, pageStart + kPageBytes) - pageStart);
        std::memcpy(page.Bytes.get() + from, data + (pageStart + from - offset), to - from);
        page.Valid = std::max(page.Valid, to);
        if (page.HeldTo == 0) {
            page.HeldFrom = from;
            page.HeldTo = to;
            m_held.push_back(index);
        } else {
            page.HeldFrom = std::min(page.HeldFrom, from);
            page.HeldTo = std::max(page.HeldTo, to);
        }
    }
    if (m_heldFile == nullptr) {
        m_heldFile = &file;
        g_holding.fetch_add(1, std::memory_order_acq_rel);
    }
    m_length = std::max(*m_length, end);
    return true;
}

Platform::Status TDataFileCache::Write(Platform::File& file, uint64_t offset, const void* data, uint32_t count,
    bool hold)
{
    if (Platform::Status failed = TakeFailure(); !failed)
        return failed;
    if (!IsEnabled()) {
        if (Platform::Status flushed = Flush(); !flushed)
            return flushed;
        return file.WriteAt(offset, data, count);
    }
    CheckChangeCount();
    if (count == 0)
        return {};
    if (hold && m_mayHold && IsWriteBehind() && count < kMaxReadAheadPages * kPageBytes
        && offset <= UINT64_MAX - count && (m_heldFile == nullptr || m_heldFile == &file)
        && Hold(file, offset, static_cast<const uint8_t*>(data), count))
        return {};
    if (Platform::Status flushed = Flush(); !flushed)
        return flushed;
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
