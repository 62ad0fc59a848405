// A TList that keeps its elements in ascending order of the elements' own
// Compare (true when this element orders before the other). Elements with
// equal keys keep the order in which they were added. Used for the plug-in
// lists; no lock.
#pragma once

#include "core/TList.h"

namespace VekAgent {

template <typename T>
class TSortedList : public TList<T> {
public:
    using TNode = typename TList<T>::TNode;

    void AddNode(TNode* node) override
    {
        for (TNode* at = this->GetHead(); at; at = at->GetNext()) {
            if (Before(node->GetItem(), at->GetItem())) {
                this->InsertBefore(at, node);
                return;
            }
        }
        TList<T>::AddNode(node);
    }

private:
    static bool Before(const T& added, const T& existing)
    {
        if constexpr (std::is_pointer_v<T>)
            return added->Compare(existing);
        else
            return added.Compare(existing);
    }
};

} // namespace VekAgent
