/*
 * Runs one watch thread over an unsorted list of shared entries guarded by one mutex. Start adds
 * an entry and wakes the thread. Run cancels the socket whose deadline passed first, then drops
 * its entry. A Watch's End removes its entry, then reads Expired under the same lock and keeps it.
 */
#include "foundation/SocketDeadlines.h"

#include <algorithm>
#include <utility>

SocketDeadlines::~SocketDeadlines()
{
    std::unique_ptr<Platform::Thread> thread;
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        // The thread is taken out under the lock. Join then runs without the lock, which Run needs
        // in order to wake and see m_stopping.
        thread = std::move(m_thread);
    }
    m_changed.notify_all();
    if (thread)
        (void)thread->Join(Platform::kInfinite); // ends at once: it waits on m_changed alone
}

SocketDeadlines::Watch SocketDeadlines::Start(Platform::Socket& socket, uint32_t timeoutMs)
{
    auto entry = std::make_shared<Entry>();
    entry->Socket = &socket;
    entry->At = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::lock_guard guard(m_lock);
        if (!m_thread && !m_stopping) {
            auto thread
                = Platform::Thread::Create([this] { return Run(); }, Platform::Thread::StartMode::Running);
            if (thread.Ok())
                m_thread = std::move(thread.Value());
        }
        // Without a thread the deadline counts as passed at once. The entry is never listed, so
        // End finds nothing to erase.
        if (!m_thread) {
            entry->Expired = true;
            socket.Cancel();
            return Watch(this, std::move(entry));
        }
        m_entries.push_back(entry);
    }
    m_changed.notify_all();
    return Watch(this, std::move(entry));
}

uint32_t SocketDeadlines::Run()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        // A linear search each pass: the earliest deadline is searched again after every wake.
        const auto first = std::min_element(m_entries.begin(), m_entries.end(),
            [](const std::shared_ptr<Entry>& a, const std::shared_ptr<Entry>& b) { return a->At < b->At; });
        if (first == m_entries.end()) {
            m_changed.wait(lock); // until a Start or the destructor
            continue;
        }
        if (const auto at = (*first)->At; std::chrono::steady_clock::now() < at) {
            // Until the earliest deadline, or a change of the watches (a
            // new one may come earlier). A copy: the entry may go meanwhile.
            m_changed.wait_until(lock, at);
            continue;
        }
        (*first)->Expired = true;
        (*first)->Socket->Cancel();
        // Expired, Cancel and erase all happen under the lock, so an End either removed the entry
        // before this or sees Expired true.
        m_entries.erase(first);
    }
    return 0;
}

void SocketDeadlines::End(const std::shared_ptr<Entry>& entry)
{
    std::lock_guard guard(m_lock);
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), entry), m_entries.end());
}

bool SocketDeadlines::HasExpired(const std::shared_ptr<Entry>& entry)
{
    std::lock_guard guard(m_lock);
    return entry->Expired;
}

SocketDeadlines::Watch::Watch(Watch&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_entry(std::move(other.m_entry)),
      m_expired(other.m_expired)
{
}

SocketDeadlines::Watch& SocketDeadlines::Watch::operator=(Watch&& other) noexcept
{
    if (this != &other) {
        // The watch this one held ends first, so its socket is not left under a deadline.
        End();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_entry = std::move(other.m_entry);
        m_expired = other.m_expired;
    }
    return *this;
}

SocketDeadlines::Watch::~Watch()
{
    End();
}

void SocketDeadlines::Watch::End()
{
    // A default-made, moved-from or already ended watch has nothing to stop, so a second End does
    // nothing.
    if (m_owner == nullptr || !m_entry)
        return;
    m_owner->End(m_entry);
    // Read after the removal, when the thread can no longer change Expired, so the kept answer is
    // final.
    m_expired = m_owner->HasExpired(m_entry);
    m_owner = nullptr;
    m_entry.reset();
}

bool SocketDeadlines::Watch::HasExpired() const
{
    if (m_owner == nullptr || !m_entry)
        return m_expired;
    return m_owner->HasExpired(m_entry);
}
