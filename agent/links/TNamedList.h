// A list that owns the objects it points to and finds them by name (case
// ignored): the base of the core's protocol and interface lists. T has
// GetName() answering wide text.
#pragma once

#include "core/TList.h"
#include "platform/Text.h"

#include <string_view>

namespace VekAgent {

template <typename T> class TNamedList : public TList<T*> {
public:
    using typename TList<T*>::TNode;

    TNamedList() = default;
    ~TNamedList() override { TNamedList::Clear(); }

    // Deletes every object and empties the list.
    void Clear() override
    {
        for (TNode* node = this->GetHead(); node; node = node->GetNext())
            delete node->GetItem();
        TList<T*>::Clear();
    }

    // The object whose name equals name ignoring case, else null.
    [[nodiscard]] T* FindByName(std::wstring_view name) const
    {
        for (TNode* node = this->GetHead(); node; node = node->GetNext())
            if (Platform::EqualsNoCase(node->GetItem()->GetName(), name))
                return node->GetItem();
        return nullptr;
    }
};

} // namespace VekAgent
