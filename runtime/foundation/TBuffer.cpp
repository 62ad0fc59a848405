#include "foundation/TBuffer.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "interpreter/CParseTreeNode.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kNumberCapacity = 64;
constexpr uint64_t kGrowthSlack = 128;

// The digits of whole (below 1e6), behind a '-' when negative, terminated;
// answers the length.
uint32_t WriteWholeNumber(char* text, bool negative, uint32_t whole)
{
    char* out = text;
    if (negative)
        *out++ = '-';
    out = WriteDecimalDigits(out, whole);
    *out = '\0';
    return static_cast<uint32_t>(out - text);
}

} // namespace

char* TBuffer::Allocate(uint64_t bytes)
{
    if (bytes > UINT32_MAX) {
        throw TXCeptMemory(TXCeptMemory::kBeyondBlock);
    }
    // Growing always asks for more than the inline block holds, so a text
    // already there never gets it again.
    if (bytes <= kInlineBytes) {
        return m_inline;
    }
    auto* data = static_cast<char*>(std::malloc(bytes));
    if (!data) {
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    }
    return data;
}

void TBuffer::Release()
{
    if (m_data != m_inline) {
        std::free(m_data);
    }
}

void TBuffer::TakeFrom(TBuffer& other) noexcept
{
    if (other.m_data == other.m_inline) {
        // The whole block in a few fixed moves, cheaper than measuring it.
        std::memcpy(m_inline, other.m_inline, kInlineBytes);
        m_data = m_inline;
        other.m_data = nullptr;
    } else {
        m_data = std::exchange(other.m_data, nullptr);
    }
    m_length = std::exchange(other.m_length, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
}

TBuffer::TBuffer(double value)
    : m_data(Allocate(kNumberCapacity))
    , m_capacity(kNumberCapacity)
{
    // Whole numbers (counters, indexes) are the common case. "%g" writes a
    // value in plain form while its decimal exponent is below the 6 digits of
    // precision, so a whole number below 1e6 is just its digits (and its sign:
    // -0.0 writes "-0"). NaN fails the range test and keeps the C library.
    const double magnitude = std::fabs(value);
    if (magnitude < 1e6 && magnitude == std::floor(magnitude)) {
        m_length = WriteWholeNumber(m_data, std::signbit(value), static_cast<uint32_t>(magnitude));
        return;
    }
    // "%g" has at most 6 significant digits: the longest text, "-1.23457e-308",
    // fits. to_chars with precision 6 writes what printf's "%g" writes in the
    // C locale, whatever locale the process runs in, at a fraction of its cost.
    const std::to_chars_result written
        = std::to_chars(m_data, m_data + m_capacity - 1, value, std::chars_format::general, 6);
    m_length = static_cast<uint32_t>(written.ptr - m_data);
    m_data[m_length] = '\0';
}

TBuffer::TBuffer(std::string_view text)
    : m_data(Allocate(uint64_t(text.size()) + 1))
    , m_length(static_cast<uint32_t>(text.size()))
    , m_capacity(m_length + 1)
{
    if (m_length > 0) {
        std::memcpy(m_data, text.data(), m_length);
    }
    m_data[m_length] = '\0';
}

TBuffer::TBuffer(TBuffer&& other) noexcept
{
    TakeFrom(other);
}

TBuffer& TBuffer::operator=(TBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        TakeFrom(other);
    }
    return *this;
}

TBuffer::~TBuffer()
{
    Release();
}

void TBuffer::Grow(uint64_t n)
{
    const uint64_t capacity = uint64_t(m_capacity) + n + kGrowthSlack;
    char* data = Allocate(capacity);
    if (m_data) {
        std::memcpy(data, m_data, m_length + 1);
    } else {
        data[0] = '\0'; // a moved-from buffer starts again empty
    }
    Release();
    m_data = data;
    m_capacity = static_cast<uint32_t>(capacity);
}

void TBuffer::Append(const TBuffer& other)
{
    const uint32_t otherLength = other.m_length;
    const uint64_t need = uint64_t(m_length) + otherLength + 1;
    if (m_capacity < need) {
        Grow(otherLength);
    }
    // Read other only now: when it is this buffer, Grow has moved its text.
    std::memmove(m_data + m_length, other.m_data, otherLength);
    m_length += otherLength;
    m_data[m_length] = '\0';
}

void TBuffer::PadLeft(uint32_t n, char fill)
{
    if (m_length >= n) {
        m_length = n;
        m_data[m_length] = '\0';
        return;
    }
    // n bytes and the terminator must fit: growing only when the capacity is
    // below n would write the terminator one byte past a block of exactly n.
    if (m_capacity < uint64_t(n) + 1) {
        Grow(n);
    }
    const uint32_t shift = n - m_length;
    std::memmove(m_data + shift, m_data, m_length + 1);
    std::memset(m_data, fill, shift);
    m_length = n;
}

void TBuffer::TrimLeft()
{
    uint32_t skip = 0;
    while (skip < m_length && (m_data[skip] == ' ' || m_data[skip] == '\t')) {
        ++skip;
    }
    if (skip > 0) {
        std::memmove(m_data, m_data + skip, m_length - skip + 1);
        m_length -= skip;
    }
}

void TBuffer::ReplaceAll(std::string_view findText, std::string_view replacementText)
{
    if (m_length == 0 || findText.empty() || findText.size() > m_length) {
        return;
    }
    // Own copies: the texts may be views into this very buffer, which moves.
    const std::string find(findText);
    const std::string replacement(replacementText);
    const uint64_t findLength = find.size();
    const uint64_t replacementLength = replacement.size();
    uint64_t at = 0;
    while (at + findLength <= m_length) {
        if (std::memcmp(m_data + at, find.data(), findLength) != 0) {
            ++at;
            continue;
        }
        if (replacementLength > findLength) {
            const uint64_t extra = replacementLength - findLength;
            if (m_capacity < m_length + extra + 1) {
                Grow(extra);
            }
        }
        // Move the tail (with its terminator) to its new place, then insert.
        std::memmove(
            m_data + at + replacementLength, m_data + at + findLength, m_length - at - findLength + 1);
        if (replacementLength > 0) {
            std::memcpy(m_data + at, replacement.data(), replacementLength);
        }
        m_length = static_cast<uint32_t>(m_length - findLength + replacementLength);
        at += replacementLength;
    }
}

std::optional<TBuffer> TBuffer::EvaluateToDataNode(const CParseTreeNode* node)
{
    if (node == nullptr) {
        return std::nullopt;
    }
    if (node->IsText()) {
        return node->EvaluateText();
    }
    return TBuffer(node->EvaluateNumber());
}
