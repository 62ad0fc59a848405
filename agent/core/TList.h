// The agent's doubly linked list, base of every agent collection.
//
// Holds pointers or values. A pointer list never deletes what its pointers
// designate (a typed collection that owns them overrides Clear); a value list
// owns copies of its values. Equality (Find, Remove, Equals, Add with
// replace): identity for pointers; for values the element's IsSame when it
// has one, else ==.
//
// The operations are virtual so that a typed collection's override is used
// also through a base reference. No lock: TListThreadSafe and TQueue add one.
// Lists are linear; the agent's collections hold a handful of elements.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace VekAgent {

template <typename T>
class TList {
public:
    class TNode {
    public:
        explicit TNode(const T& item) : m_item(item) {}
        T& GetItem() { return m_item; }
        const T& GetItem() const { return m_item; }
        TNode* GetNext() const { return m_next; }
        TNode* GetPrevious() const { return m_previous; }

    private:
        friend class TList;
        T m_item;
        TNode* m_next = nullptr;
        TNode* m_previous = nullptr;
    };

    TList() = default;
    virtual ~TList() { TList::Clear(); }
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;

    // Links a ready node at the tail.
    virtual void AddNode(TNode* node)
    {
        node->m_previous = m_tail;
        node->m_next = nullptr;
        if (m_tail)
            m_tail->m_next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
    }

    virtual void Clear()
    {
        TNode* node = m_head;
        while (node) {
            TNode* next = node->m_next;
            delete node;
            node = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
    }

    // With replace: find-or-add (an equal element is kept; a connection is
    // refreshed from the new value). Without: always a new node at the tail
    // (or in order, for a sorted list). Answers the node that holds the item.
    virtual TNode* Add(const T& item, bool replace)
    {
        if (replace) {
            if (TNode* found = Find(item)) {
                if constexpr (std::is_pointer_v<T>)
                    found->m_item = item;
                else if constexpr (requires(T& a, const T& b) { a.UpdateFrom(b); })
                    found->m_item.UpdateFrom(item);
                return found;
            }
        }
        TNode* node = new TNode(item);
        AddNode(node);
        return node;
    }

    virtual TNode* Find(const T& item)
    {
        for (TNode* node = m_head; node; node = node->m_next)
            if (Same(node->m_item, item))
                return node;
        return nullptr;
    }

    virtual TNode* GetAt(int32_t index)
    {
        if (index < 0)
            return nullptr;
        TNode* node = m_head;
        for (int32_t at = 0; node && at < index; ++at)
            node = node->m_next;
        return node;
    }

    virtual bool Remove(const T& item)
    {
        TNode* node = TList::Find(item);
        if (!node)
            return false;
        Unlink(node);
        delete node;
        return true;
    }

    virtual bool Equals(const TList& other)
    {
        if (m_count != other.m_count)
            return false;
        for (TNode *a = m_head, *b = other.m_head; a && b; a = a->m_next, b = b->m_next)
            if (!Same(a->m_item, b->m_item))
                return false;
        return true;
    }

    // Exchanges the positions of two distinct nodes of this list.
    virtual void Swap(TNode* a, TNode* b)
    {
        if (!a || !b || a == b)
            return;
        if (b->m_next == a)
            std::swap(a, b); // adjacent: a now directly precedes b
        if (a->m_next == b) {
            TNode* before = a->m_previous;
            TNode* after = b->m_next;
            Link(before, b);
            Link(b, a);
            Link(a, after);
            return;
        }
        TNode* aPrevious = a->m_previous;
        TNode* aNext = a->m_next;
        TNode* bPrevious = b->m_previous;
        TNode* bNext = b->m_next;
        Link(aPrevious, b);
        Link(b, aNext);
        Link(bPrevious, a);
        Link(a, bNext);
    }

    TNode* GetHead() const { return m_head; }
    TNode* GetTail() const { return m_tail; }
    int32_t GetCount() const { return m_count; }

    static bool Same(const T& a, const T& b)
    {
        if constexpr (std::is_pointer_v<T>)
            return a == b;
        else if constexpr (requires(const T& x, const T& y) {
                               { x.IsSame(y) } -> std::convertible_to<bool>;
                           })
            return a.IsSame(b);
        else
            return a == b;
    }

protected:
    // Takes a node out of the chain without deleting it.
    void Unlink(TNode* node)
    {
        Link(node->m_previous, node->m_next);
        if (!node->m_previous)
            m_head = node->m_next;
        if (!node->m_next)
            m_tail = node->m_previous;
        node->m_next = node->m_previous = nullptr;
        --m_count;
    }

    // Inserts node before at (at the tail when at is null).
    void InsertBefore(TNode* at, TNode* node)
    {
        if (!at) {
            TList::AddNode(node);
            return;
        }
        Link(at->m_previous, node);
        Link(node, at);
        ++m_count;
    }

private:
    // Joins two neighbours; a null side makes the other the head or tail.
    void Link(TNode* first, TNode* second)
    {
        if (first)
            first->m_next = second;
        else
            m_head = second;
        if (second)
            second->m_previous = first;
        else
            m_tail = first;
    }

    int32_t m_count = 0;
    TNode* m_head = nullptr;
    TNode* m_tail = nullptr;
};

} // namespace VekAgent
