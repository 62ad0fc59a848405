// A growable, always terminated single-byte text: the result of the
// expression evaluator's built-in functions (append, pad, trim, replace).
//
// Growth rule: when a change needs more room, the capacity grows by the need
// plus 128 bytes. Sizes are checked in 64 bits: a text that would pass 4 GB
// throws TXCeptMemory code 2; a refused allocation throws code 0 and leaves the
// text as it was. Owned by one caller on one thread; movable, not copyable.
//
// A block of at most 64 bytes (every number, short texts) lives inside the
// object, so the results of most expressions allocate nothing; moving such a
// text copies its bytes. Where the bytes live is not seen from outside: the
// capacity and the growth rule are the same either way.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class CParseTreeNode;

class TBuffer {
public:
    // The "%g" text of value, in a block of 64 bytes.
    explicit TBuffer(double value);
    // A copy of text.
    explicit TBuffer(std::string_view text);
    TBuffer(TBuffer&& other) noexcept;
    TBuffer& operator=(TBuffer&& other) noexcept;
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;
    ~TBuffer();

    // The value of an expression tree: the root's text when its natural kind
    // is text, else the "%g" text of its number; none when there is no tree.
    // The tree stays as it is, so it can be evaluated again. Errors of the
    // evaluation (CExpressionError, the TException family) pass through.
    [[nodiscard]] static std::optional<TBuffer> EvaluateToDataNode(const CParseTreeNode* node);

    [[nodiscard]] const char* GetData() const { return m_data; } // terminated
    [[nodiscard]] std::string_view GetText() const { return { m_data, m_length }; }
    [[nodiscard]] uint32_t GetLength() const { return m_length; }
    [[nodiscard]] uint32_t GetCapacity() const { return m_capacity; }

    // Adds other's text behind this one (other may be this buffer).
    void Append(const TBuffer& other);
    // Shorter than n: moved right and filled in front with fill up to n bytes.
    // Otherwise cut to its first n bytes.
    void PadLeft(uint32_t n, char fill);
    // Removes leading blanks and tabs.
    void TrimLeft();
    // Replaces every occurrence of find by replacement (empty: removes it),
    // scanning on after the inserted text, so it is never scanned again. An
    // empty text, an empty find or a find longer than the text change nothing.
    void ReplaceAll(std::string_view find, std::string_view replacement);

private:
    static constexpr uint32_t kInlineBytes = 64;

    // Capacity + n + 128 bytes; the text and its terminator move along.
    void Grow(uint64_t n);
    // A block of bytes for a new text: the inline one when it fits (reads
    // no member: constructors call it before m_data is set).
    char* Allocate(uint64_t bytes);
    // Frees the block when it is on the heap.
    void Release();
    // Takes other's text (a moved-from other is left empty, without a block).
    void TakeFrom(TBuffer& other) noexcept;

    char* m_data = nullptr; // m_inline or the C heap: text and a terminating zero byte
    uint32_t m_length = 0; // text bytes
    uint32_t m_capacity = 0; // bytes of the block, at least m_length + 1
    char m_inline[kInlineBytes];
};
