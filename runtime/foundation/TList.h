// VekList::TList: the runtime's generic doubly linked list.
//
// A list of nodes {item, next, previous} with a count, a head and a tail. The
// node holds its item by value: a list of texts holds the texts, a table holds
// owning pointers to its rows, a sort order holds plain values. Nodes stay put
// while the list changes around them, so a node returned by Add, Find or GetAt
// stays valid until it is removed or the list is cleared; Swap moves nodes,
// never items.
//
// Every operation is virtual so that a derived list can change what "holds the
// item" means (Holds) or how a node is appended (AddNode).
//
// Used by one thread at a time; the creator destroys it, which deletes every
// node and with it every item the nodes hold. Not a general container: no
// iterators, no sizes past 32 bits.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

namespace VekList {

template <typename T>
class TList {
public:
    struct Node {
        T Item;
        Node* Next = nullptr;
        Node* Previous = nullptr;
    };

    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    virtual ~TList() { DeleteNodes(); }

    // Appends a ready node at the tail.
    virtual void AddNode(Node* node)
    {
        node->Next = nullptr;
        node->Previous = m_tail;
        if (m_tail != nullptr)
            m_tail->Next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
    }

    // Deletes every node; head, tail and count start again.
    virtual void Clear() { DeleteNodes(); }

    // With replace, a node that already holds the item takes it and is
    // returned; otherwise a new node is appended. Null when no node can be
    // allocated (the item is then dropped).
    virtual Node* Add(T item, bool replace)
    {
        if (replace) {
            if (Node* existing = Find(item)) {
                existing->Item = std::move(item);
                return existing;
            }
        }
        Node* node = new (std::nothrow) Node { std::move(item) };
        if (node == nullptr)
            return nullptr;
        AddNode(node);
        return node;
    }

    // The first node holding the item, or null.
    [[nodiscard]] virtual Node* Find(const T& item) const
    {
        for (Node* node = m_head; node != nullptr; node = node->Next) {
            if (Holds(node->Item, item))
                return node;
        }
        return nullptr;
    }

    // The node at index from the head, or null.
    [[nodiscard]] virtual Node* GetAt(uint32_t index) const
    {
        Node* node = m_head;
        for (uint32_t i = 0; node != nullptr && i < index; ++i)
            node = node->Next;
        return node;
    }

    // Unlinks and deletes the first node holding the item. False when none does.
    virtual bool Remove(const T& item)
    {
        Node* node = Find(item);
        if (node == nullptr)
            return false;
        Unlink(node);
        delete node;
        return true;
    }

    // Same length and the same items in the same order.
    [[nodiscard]] virtual bool Equals(const TList& other) const
    {
        if (m_count != other.m_count)
            return false;
        for (Node *a = m_head, *b = other.m_head; a != nullptr; a = a->Next, b = b->Next) {
            if (!(a->Item == b->Item))
                return false;
        }
        return true;
    }

    // Exchanges the positions of two nodes of this list, neighbours, head and
    // tail included (adjacent nodes too).
    virtual void Swap(Node* a, Node* b)
    {
        if (a == nullptr || b == nullptr || a == b)
            return;
        if (b->Next == a)
            std::swap(a, b); // a directly before b from here on
        if (a->Next == b) {
            Node* before = a->Previous;
            Node* after = b->Next;
            LinkAfter(before, b);
            b->Next = a;
            a->Previous = b;
            a->Next = after;
            LinkBefore(after, a);
            return;
        }
        Node* aPrevious = a->Previous;
        Node* aNext = a->Next;
        Node* bPrevious = b->Previous;
        Node* bNext = b->Next;
        LinkAfter(aPrevious, b);
        b->Next = aNext;
        LinkBefore(aNext, b);
        LinkAfter(bPrevious, a);
        a->Next = bNext;
        LinkBefore(bNext, a);
    }

    [[nodiscard]] uint32_t GetCount() const { return m_count; }
    [[nodiscard]] Node* GetHead() const { return m_head; }
    [[nodiscard]] Node* GetTail() const { return m_tail; }

protected:
    // Whether a stored item counts as the item looked for.
    [[nodiscard]] virtual bool Holds(const T& stored, const T& item) const { return stored == item; }

    // Takes a node out of the chain without deleting it.
    void Unlink(Node* node)
    {
        if (node->Previous != nullptr)
            node->Previous->Next = node->Next;
        else
            m_head = node->Next;
        if (node->Next != nullptr)
            node->Next->Previous = node->Previous;
        else
            m_tail = node->Previous;
        node->Next = node->Previous = nullptr;
        --m_count;
    }

private:
    // Makes node follow previous (null: node becomes the head).
    void LinkAfter(Node* previous, Node* node)
    {
        node->Previous = previous;
        if (previous != nullptr)
            previous->Next = node;
        else
            m_head = node;
    }

    // Makes node precede next (null: node becomes the tail).
    void LinkBefore(Node* next, Node* node)
    {
        node->Next = next;
        if (next != nullptr)
            next->Previous = node;
        else
            m_tail = node;
    }

    void DeleteNodes()
    {
        Node* node = m_head;
        while (node != nullptr) {
            Node* next = node->Next;
            delete node;
            node = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
    }

    uint32_t m_count = 0;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};

} // namespace VekList
