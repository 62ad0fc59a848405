// A byte-string slice: a pointer and a length into single-byte text owned
// elsewhere (a statement, a record, a frame). Slices never copy: the text must
// outlive every slice cut from it. Only ToFloat copies, into a temporary.
//
// A plain value, used on one thread at a time; the owner of the text decides
// its lifetime. Not a string class: it never allocates, never terminates its
// text and never grows. Positions are 0-based.
#pragma once

#include <cstdint>
#include <string_view>

class TString {
public:
    TString() = default;
    TString(const char* data, uint32_t length)
        : m_data(data)
        , m_length(length)
    {
    }
    // Throws TXCeptMemory code 2 for a text of 4 GB or more.
    explicit TString(std::string_view text);

    [[nodiscard]] const char* GetData() const { return m_data; }
    [[nodiscard]] uint32_t GetLength() const { return m_length; }
    [[nodiscard]] bool IsEmpty() const { return m_length == 0; }
    [[nodiscard]] std::string_view View() const { return { m_data, m_length }; }

    // Index of the first byte at or after start, -1 when absent or when start
    // is not below the length.
    [[nodiscard]] int32_t Find(char byte, uint32_t start = 0) const;
    // Index of the first whole occurrence of the needle (needleLength -1: its
    // terminated length); 0 for an empty needle; -1 when the slice is empty or
    // the needle does not occur.
    [[nodiscard]] int32_t FindString(const char* needle, int32_t needleLength = -1) const;

    // Drops leading blanks and '0's (a slice of zeros becomes empty).
    void TrimLeadingZeros();
    // Drops trailing blanks.
    void TrimRight();

    // The byte at index, 0 past the end.
    [[nodiscard]] char At(uint32_t index) const { return index < m_length ? m_data[index] : '\0'; }

    // True when every byte of [start, start + count) cut at the end of the
    // slice is a decimal digit (count -1: the rest). A start beyond the length
    // gives false; an empty range gives true.
    [[nodiscard]] bool IsDigits(uint32_t start = 0, int32_t count = -1) const;
    // The decimal value of the range when IsDigits holds for it, else 0. No
    // sign; the value wraps at 32 bits.
    [[nodiscard]] uint32_t ToNumber(uint32_t start = 0, int32_t count = -1) const;
    // The slice read as a C decimal floating-point text (leading blanks, sign,
    // digits, point, exponent; stops at the first byte that does not fit) in
    // the "C" locale whatever the process locale, rounded to single precision.
    [[nodiscard]] float ToFloat() const;

    // True when the slice matches the picture mask:
    //   '?' any byte      '"' a letter A-Z a-z   '$' a digit
    //   '@' a digit or . , + -                   '_' a letter or a digit
    //   '*' the rest of the slice (the mask ends at its first '*')
    //   '>' the previous class for every further byte ('*' when first)
    //   anything else: that very byte.
    // An empty mask matches everything; a slice shorter than the mask (less
    // a final '*' or '>') does not match.
    [[nodiscard]] bool MatchPattern(const char* mask, uint32_t maskLength) const;
    [[nodiscard]] bool MatchPattern(std::string_view mask) const;

private:
    const char* m_data = nullptr; // not owned, not terminated
    uint32_t m_length = 0; // bytes
};
