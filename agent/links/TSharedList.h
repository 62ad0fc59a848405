// A list of shared objects under one lock of its own: the base of the core's
// connection and listener lists. Searches and changes run under the lock;
// what a removal takes out is let go (and, for listeners, stopped) only after
// the lock is released, so tearing an object down never runs under it.
#pragma once

#include "core/TList.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VekAgent {

template <typename T> class TSharedList {
public:
    using TPtr = std::shared_ptr<T>;

    TSharedList() = default;
    TSharedList(const TSharedList&) = delete;
    TSharedList& operator=(const TSharedList&) = delete;

    // The first stored item that same(stored) accepts, after found(stored);
    // else candidate, now stored.
    template <typename Same, typename Found> TPtr FindOrAdd(const TPtr& candidate, Same same, Found found)
    {
        if (!candidate)
            return nullptr;
        std::lock_guard lock(m_lock);
        for (auto* node = m_items.GetHead(); node; node = node->GetNext()) {
            if (same(*node->GetItem())) {
                found(*node->GetItem());
                return node->GetItem();
            }
        }
        m_items.Add(candidate, false);
        return candidate;
    }

    // The first item match accepts, or null.
    template <typename Match> [[nodiscard]] TPtr FindFirst(Match match) const
    {
        std::lock_guard lock(m_lock);
        for (auto* node = m_items.GetHead(); node; node = node->GetNext())
            if (match(*node->GetItem()))
                return node->GetItem();
        return nullptr;
    }

    // Takes out every item match accepts and hands each to removed(item)
    // outside the lock; answers how many.
    template <typename Match, typename Removed> int32_t RemoveWhere(Match match, Removed removed)
    {
        std::vector<TPtr> taken;
        {
            std::lock_guard lock(m_lock);
            for (auto* node = m_items.GetHead(); node;) {
                auto* next = node->GetNext();
                if (match(*node->GetItem())) {
                    taken.push_back(node->GetItem());
                    m_items.Remove(node->GetItem());
                }
                node = next;
            }
        }
        for (const TPtr& item : taken)
            removed(*item);
        return static_cast<int32_t>(taken.size());
    }

    [[nodiscard]] int32_t GetCount() const
    {
        std::lock_guard lock(m_lock);
        return m_items.GetCount();
    }

private:
    mutable std::mutex m_lock; // the list's lock
    TList<TPtr> m_items; // guarded by m_lock
};

} // namespace VekAgent
