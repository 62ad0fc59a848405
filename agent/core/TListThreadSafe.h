// A TList whose Clear, Add, Find and Remove run under the list's own
// re-entrant lock. GetAt, Equals, Swap and walks over the nodes take no lock:
// a caller that walks the list guards the walk itself (Lock) or relies on
// the locked Remove for each removal.
#pragma once

#include "core/TCriticalSection.h"
#include "core/TList.h"
#include "core/TLock.h"

namespace VekAgent {

template <typename T>
class TListThreadSafe : public TList<T>, public TCriticalSection {
public:
    using TNode = typename TList<T>::TNode;

    ~TListThreadSafe() override { TListThreadSafe::Clear(); }

    void Clear() override
    {
        TLock lock(*this);
        TList<T>::Clear();
    }
    TNode* Add(const T& item, bool replace) override
    {
        TLock lock(*this);
        return TList<T>::Add(item, replace);
    }
    TNode* Find(const T& item) override
    {
        TLock lock(*this);
        return TList<T>::Find(item);
    }
    bool Remove(const T& item) override
    {
        TLock lock(*this);
        return TList<T>::Remove(item);
    }
};

} // namespace VekAgent
