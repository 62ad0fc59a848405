// A list that shares ownership of the objects it holds and finds them by name
// (case ignored): the base of the core's device, protocol and interface
// lists. A connection or listener that uses an object keeps its own
// reference, so removing the object from the list never frees it under a
// user. T has GetName() answering wide text.
#pragma once

#include "core/TList.h"
#include "platform/Text.h"

#include <memory>
#include <string_view>

namespace VekAgent {

template <typename T> class TNamedList : public TList<std::shared_ptr<T>> {
public:
    using typename TList<std::shared_ptr<T>>::TNode;

    TNamedList() = default;
    ~TNamedList() override { TNamedList::Clear(); }

    // The object whose name equals name ignoring case, else null.
    [[nodiscard]] std::shared_ptr<T> FindByName(std::wstring_view name) const
    {
        for (TNode* node = this->GetHead(); node; node = node->GetNext())
            if (Platform::EqualsNoCase(node->GetItem()->GetName(), name))
                return node->GetItem();
        return nullptr;
    }
};

} // namespace VekAgent
