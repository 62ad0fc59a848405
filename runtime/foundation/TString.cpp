/*
 * Helpers and methods for a borrowed byte slice. They search, trim, parse numbers and match
 * picture masks without ever writing to the text. RangeEnd clips every ranged read, and
 * MatchesClass decides each mask position. Trimming moves only m_data and m_length.
 */
#include "foundation/TString.h"

#include "foundation/TException.h"

#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The end of the range [start, start + count) cut at the slice's end.
uint32_t RangeEnd(uint32_t start, int32_t count, uint32_t length)
{
    // The sum is done in 64 bits so a large count cannot wrap. Example: start 2, count 5, length 4
    // returns 4, and count -1 also returns 4.
    if (count < 0 || uint64_t(start) + uint64_t(count) > length) {
        return length;
    }
    return start + uint32_t(count);
}

bool MatchesClass(char cls, char byte)
{
    switch (cls) {
    case '?':
        return true;
    case '"':
        // Only ASCII letters count. Bytes from 0x80 upward never match.
        return IsLetter(byte);
    case '$':
        return IsDigit(byte);
    case '@':
        return IsDigit(byte) || byte == '.' || byte == ',' || byte == '+' || byte == '-';
    case '_':
        return IsLetter(byte) || IsDigit(byte);
    default:
        return byte == cls;
    }
}

} // namespace

TString::TString(std::string_view text)
    : m_data(text.data())
    , m_length(static_cast<uint32_t>(text.size()))
{
    if (text.size() > UINT32_MAX) {
        throw TXCeptMemory(TXCeptMemory::kBeyondBlock);
    }
}

int32_t TString::Find(char byte, uint32_t start) const
{
    // A start at or past the length skips the loop and returns -1.
    for (uint32_t i = start; i < m_length; ++i) {
        if (m_data[i] == byte) {
            return int32_t(i);
        }
    }
    return -1;
}

int32_t TString::FindString(const char* needle, int32_t needleLength) const
{
    // With -1 the needle must be zero-terminated.
    const size_t n = needleLength < 0 ? std::strlen(needle) : size_t(needleLength);
    if (n == 0) {
        return 0;
    }
    if (m_length == 0 || n > m_length) {
        return -1;
    }
    // Because n is at most m_length here, i + n <= m_length cannot underflow.
    for (uint32_t i = 0; i + n <= m_length; ++i) {
        if (std::memcmp(m_data + i, needle, n) == 0) {
            return int32_t(i);
        }
    }
    return -1;
}

void TString::TrimLeadingZeros()
{
    // "007" becomes "7", " 0 5" becomes "5", and "000" becomes empty.
    while (m_length > 0 && (*m_data == ' ' || *m_data == '0')) {
        ++m_data;
        --m_length;
    }
}

void TString::TrimRight()
{
    while (m_length > 0 && m_data[m_length - 1] == ' ') {
        --m_length;
    }
}

bool TString::IsDigits(uint32_t start, int32_t count) const
{
    // A start equal to the length gives an empty range, which is true.
    if (start > m_length) {
        return false;
    }
    const uint32_t end = RangeEnd(start, count, m_length);
    for (uint32_t i = start; i < end; ++i) {
        if (!IsDigit(m_data[i])) {
            return false;
        }
    }
    return true;
}

uint32_t TString::ToNumber(uint32_t start, int32_t count) const
{
    // A range with a non-digit returns 0, just as "0" does.
    if (!IsDigits(start, count)) {
        return 0;
    }
    const uint32_t end = RangeEnd(start, count, m_length);
    uint32_t value = 0;
    for (uint32_t i = start; i < end; ++i) {
        value = value * 10 + uint32_t(m_data[i] - '0'); // wraps by design
    }
    return value;
}

float TString::ToFloat() const
{
    // Record fields use '.' whatever the host's locale says.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    // strtod_l needs terminated text, hence the copy. Null data of length 0 reads as "".
    const std::string terminated(m_data ? m_data : "", m_length);
    return static_cast<float>(strtod_l(terminated.c_str(), nullptr, cLocale));
}

bool TString::MatchPattern(const char* mask, uint32_t maskLength) const
{
    if (maskLength == 0) {
        return true;
    }
    for (uint32_t i = 0; i < maskLength; ++i) {
        if (mask[i] == '*') {
            maskLength = i + 1; // what follows the first '*' is never reached
            break;
        }
    }
    const char last = mask[maskLength - 1];
    // Example: mask "$$>" has minimum 2, so "1" fails here while "12" and "1234" go on to match
    // digit by digit.
    const uint32_t minimum = (last == '*' || last == '>') ? maskLength - 1 : maskLength;
    if (m_length < minimum) {
        return false;
    }
    uint32_t next = 0; // the next mask character to take
    bool repeating = false; // a '>' was reached: cls holds for every further byte
    char cls = '?';
    for (uint32_t i = 0; i < m_length; ++i) {
        if (!repeating) {
            // If the slice outlasts a mask with no '>' or '*', it fails. Mask "$$" against "123"
            // fails at byte 2.
            if (next >= maskLength) {
                return false;
            }
            // next is not advanced past '>', so repeating stays set for the rest of the slice. A
            // leading '>' becomes '*' and accepts everything.
            if (mask[next] == '>') {
                repeating = true;
                cls = next == 0 ? '*' : mask[next - 1];
            } else {
                cls = mask[next++];
            }
        }
        if (cls == '*') {
            return true;
        }
        if (!MatchesClass(cls, m_data[i])) {
            return false;
        }
    }
    // The minimum check above guarantees that every mask character before a final '*' or '>' was
    // used.
    return true;
}

bool TString::MatchPattern(std::string_view mask) const
{
    return MatchPattern(mask.data(), static_cast<uint32_t>(mask.size()));
}
