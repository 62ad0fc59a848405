// A singly linked list of item pointers filled at its head, so it holds its
// items newest first. After Split, field k of the text (counted from its start)
// is the item at position count-1-k; position 0 is the last field.
//
// Ownership is part of the type:
// - TTokenList<T> (ListOwnership::OwnsItems) owns its items: Clear and the
//   destructor delete them. Split lists of slices are of this kind.
// - TTokenList<T, ListOwnership::BorrowsItems> keeps pointers to objects owned
//   elsewhere (screen objects, devices, cache entries): it never deletes an
//   item and has no Clear, only ClearNodes.
// Remove never deletes the item it unlinks, in either kind.
//
// Used by one thread at a time (its owner's); not copyable. Not a container
// for random access: GetAt walks from the head.
#pragma once

#include "foundation/TString.h"

#include <concepts>
#include <cstdint>
#include <iterator>

enum class ListOwnership {
    OwnsItems,
    BorrowsItems,
};

template <typename T, ListOwnership Ownership = ListOwnership::OwnsItems> class TTokenList {
    struct Node {
        T* item;
        Node* next;
    };

public:
    TTokenList() = default;
    TTokenList(const TTokenList&) = delete;
    TTokenList& operator=(const TTokenList&) = delete;
    TTokenList(TTokenList&& other) noexcept
        : m_head(other.m_head)
        , m_count(other.m_count)
    {
        other.m_head = nullptr;
        other.m_count = 0;
    }
    ~TTokenList()
    {
        if constexpr (Ownership == ListOwnership::OwnsItems) {
            Clear();
        } else {
            ClearNodes();
        }
    }

    [[nodiscard]] uint32_t GetCount() const { return m_count; }

    // Cuts text at every separator and pushes one slice per field in text
    // order (empty fields kept: n separators give n+1 fields, an empty text
    // one empty field). Deletes the previous items first. Answers the count.
    uint32_t Split(const TString& text, char separator) requires(
        std::same_as<T, TString>&& Ownership == ListOwnership::OwnsItems)
    {
        Clear();
        const char* data = text.GetData();
        uint32_t fieldStart = 0;
        for (uint32_t i = 0; i <= text.GetLength(); ++i) {
            if (i == text.GetLength() || data[i] == separator) {
                Push(new TString(data + fieldStart, i - fieldStart));
                fieldStart = i + 1;
            }
        }
        return m_count;
    }

    // The item at position (0 = head, the newest), or null when position >= count.
    [[nodiscard]] T* GetAt(uint32_t position) const
    {
        Node* node = m_head;
        for (; node && position > 0; --position) {
            node = node->next;
        }
        return node ? node->item : nullptr;
    }

    // Adds the item at the head. An owning list takes ownership.
    void Push(T* item)
    {
        m_head = new Node { item, m_head };
        ++m_count;
    }

    // Unlinks the first node holding this very pointer; the item is not
    // deleted (an owning list hands it back to the caller). No match: nothing.
    void Remove(const T* item)
    {
        for (Node** link = &m_head; *link; link = &(*link)->next) {
            if ((*link)->item == item) {
                Node* gone = *link;
                *link = gone->next;
                delete gone;
                --m_count;
                return;
            }
        }
    }

    // Deletes every item and every node.
    void Clear() requires(Ownership == ListOwnership::OwnsItems)
    {
        while (m_head) {
            Node* node = m_head;
            m_head = node->next;
            delete node->item;
            delete node;
        }
        m_count = 0;
    }

    // Frees the nodes only; the items stay alive with their owners.
    void ClearNodes()
    {
        while (m_head) {
            Node* node = m_head;
            m_head = node->next;
            delete node;
        }
        m_count = 0;
    }

    // True when some item of other is also an item of this list (same pointer).
    template <ListOwnership OtherOwnership>
    [[nodiscard]] bool ContainsAny(const TTokenList<T, OtherOwnership>& other) const
    {
        for (const T* mine : *this) {
            for (const T* theirs : other) {
                if (mine == theirs) {
                    return true;
                }
            }
        }
        return false;
    }

    // Walks the items from the head (newest first).
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T**;
        using reference = T*;

        Iterator() = default;
        explicit Iterator(Node* node)
            : m_node(node)
        {
        }
        T* operator*() const { return m_node->item; }
        Iterator& operator++()
        {
            m_node = m_node->next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            m_node = m_node->next;
            return before;
        }
        bool operator==(const Iterator&) const = default;

    private:
        Node* m_node = nullptr;
    };
    [[nodiscard]] Iterator begin() const { return Iterator(m_head); }
    [[nodiscard]] Iterator end() const { return Iterator(); }

private:
    Node* m_head = nullptr; // the newest node
    uint32_t m_count = 0;
};
