// The arguments of one function call in an expression tree: owned nodes in
// call order. Room for 5 at creation, grown 5 at a time. Owned by its
// CParseTreeNodeFunction (or by the parser while the call is read).
#pragma once

#include "interpreter/CParseTreeNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class CParseTreeNodeArray {
public:
    CParseTreeNodeArray() { m_items.reserve(kGrowth); }

    void Append(std::unique_ptr<CParseTreeNode> node)
    {
        if (m_items.size() == m_items.capacity())
            m_items.reserve(m_items.capacity() + kGrowth);
        m_items.push_back(std::move(node));
    }

    [[nodiscard]] uint32_t GetCount() const { return static_cast<uint32_t>(m_items.size()); }
    // The argument at index (below GetCount()).
    [[nodiscard]] const CParseTreeNode& Get(uint32_t index) const { return *m_items[index]; }

private:
    static constexpr size_t kGrowth = 5;

    std::vector<std::unique_ptr<CParseTreeNode>> m_items;
};
