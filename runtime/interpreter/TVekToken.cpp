#include "interpreter/TVekToken.h"

#include "foundation/CVekLogger.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace {

constexpr uint64_t kMaxTokenLength = TVekToken::kMaxLength;

bool IsUpperLetter(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Skips blanks (spaces only) from position i.
size_t SkipBlanks(std::string_view text, size_t i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

} // namespace

void TVekToken::FitBlock(uint32_t n)
{
    m_view = nullptr; // the block is about to change
    if (n < kInitialCapacity && m_buffer.GetCapacity() > kInitialCapacity) {
        m_buffer.Resize(kInitialCapacity);
        // Should the block then be refused the room it needs, the token
        // still reads within it.
        m_length = std::min(m_length, kInitialCapacity);
    }
    if (n > m_buffer.GetCapacity() || m_buffer.GetData() == nullptr)
        Reserve(0, n);
}

void TVekToken::Assign(const void* bytes, uint32_t n)
{
    m_memo = nullptr;
    m_fill.Memo = nullptr;
    m_view = nullptr;
    // Every statement assigns every token: skip the call when the block fits.
    if (!BlockFitsAsIs(n))
        FitBlock(n);
    if (n != 0)
        std::memcpy(m_buffer.GetData(), bytes, n);
    m_length = n;
}

void TVekToken::KeepViewedBytes()
{
    if (m_view == nullptr)
        return;
    const uint8_t* viewed = std::exchange(m_view, nullptr);
    // The block was sized for these bytes when the view was made.
    if (m_length != 0)
        std::memcpy(m_buffer.GetData(), viewed, m_length);
}

void TVekToken::Reserve(uint32_t offset, uint32_t count)
{
    KeepViewedBytes(); // contents kept
    m_memo = nullptr; // the caller writes the block
    m_fill.Memo = nullptr;
    const uint64_t needed = static_cast<uint64_t>(offset) + count;
    if (needed > m_buffer.GetCapacity()) {
        if (needed + kInitialCapacity > kMaxTokenLength)
            throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
        m_buffer.Resize(static_cast<uint32_t>(needed + kInitialCapacity));
    }
    if (m_buffer.GetData() == nullptr)
        throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
}

void TVekToken::Expand(TVekVariableTable* variables, CVekLogger* trace, std::vector<uint8_t>& scratch)
{
    KeepViewedBytes(); // the expansion is written over the block
    const uint32_t n = m_length;
    const uint8_t* data = m_buffer.GetData();
    // Most tokens hold neither: leave them untouched.
    size_t first = 0;
    while (first < n && data[first] != '&' && data[first] != '\\')
        ++first;
    if (first == n)
        return;

    scratch.assign(data, data + first);
    ExpandInto(data, n, static_cast<uint32_t>(first), variables, trace, scratch);

    const auto length = static_cast<uint32_t>(scratch.size());
    Reserve(0, length);
    if (length != 0)
        std::memcpy(m_buffer.GetData(), scratch.data(), length);
    m_length = length;
}

bool TVekToken::AppendReference(TVekVariableTable* variables, CVekLogger* trace, std::string_view name,
    uint64_t rawRemaining, std::vector<uint8_t>& out)
{
    if (variables == nullptr)
        return false;
    // Plain numbered variables are read in place; every other name goes
    // through a variable object.
    std::span<const uint8_t> peeked;
    bool found = false;
    std::unique_ptr<TVekVariable> variable;
    try {
        found = variables->PeekUserVariable(name, peeked);
        if (!found)
            variable = variables->GetVariableByName(name);
    } catch (const TException&) {
        variable.reset(); // not a variable here: the "&" stays a plain byte
    }
    if (variable) {
        const uint8_t* value = variable->GetData(); // before the length, as always
        peeked = std::span<const uint8_t>(value, variable->GetLength());
        found = true;
    }
    if (!found)
        return false;
    AppendValue(peeked, rawRemaining, out);
    if (trace != nullptr) {
        const std::string traced(name);
        trace->LogHexDump(traced.c_str(), peeked.data(), static_cast<uint32_t>(peeked.size()));
    }
    return true;
}

void TVekToken::AppendValue(std::span<const uint8_t> value, uint64_t rawRemaining, std::vector<uint8_t>& out)
{
    if (out.size() + value.size() + rawRemaining > kMaxTokenLength)
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    out.insert(out.end(), value.begin(), value.end());
}

void TVekToken::ExpandInto(const uint8_t* data, uint32_t n, uint32_t from, TVekVariableTable* variables,
    CVekLogger* trace, std::vector<uint8_t>& out)
{
    size_t i = from;
    while (i < n) {
        const uint8_t c = data[i];
        if (c == '&' && i + 2 < n) {
            const size_t nameLength = ReferenceNameLength(data, n, static_cast<uint32_t>(i));
            const std::string_view name(reinterpret_cast<const char*>(data + i + 1), nameLength);
            if (AppendReference(variables, trace, name, n - i, out)) {
                i += 1 + nameLength;
                continue;
            }
        } else if (c == '\\') {
            if (const int byte = DecodeEscape(data, n, static_cast<uint32_t>(i)); byte >= 0) {
                out.push_back(static_cast<uint8_t>(byte));
                i += 3;
                continue;
            }
        }
        // A plain byte: it and the plain bytes after it go over at once.
        size_t end = i + 1;
        while (end < n && data[end] != '&' && data[end] != '\\')
            ++end;
        out.insert(out.end(), data + i, data + end);
        i = end;
    }
}

uint32_t TVekToken::ReferenceNameLength(const uint8_t* data, uint32_t n, uint32_t at)
{
    // A field-variable name has five characters and begins with two
    // capitals; every other name has two.
    if (IsUpperLetter(data[at + 1]) && IsUpperLetter(data[at + 2]) && at + 5 < n)
        return 5;
    return 2;
}

int TVekToken::DecodeEscape(const uint8_t* data, uint32_t n, uint32_t at)
{
    if (at + 2 >= n)
        return -1;
    const int high = HexValue(data[at + 1]);
    const int low = HexValue(data[at + 2]);
    return high >= 0 && low >= 0 ? high * 16 + low : -1;
}

void TVekToken::AssignExpansion(uint32_t rawLength, const uint8_t* bytes, uint32_t n)
{
    uint8_t* block = PrepareExpansion(rawLength, n);
    if (n != 0)
        std::memcpy(block, bytes, n);
}

uint8_t* TVekToken::ResizeForExpansion(uint32_t rawLength, uint32_t n)
{
    // The block as Assign of the raw bytes and Expand leave it.
    m_view = nullptr;
    if (!BlockFitsAsIs(rawLength))
        FitBlock(rawLength);
    Reserve(0, n);
    m_length = n;
    return m_buffer.GetData();
}

char* TVekToken::GetText(char* buffer) const
{
    if (m_length != 0)
        std::memcpy(buffer, GetData(), m_length);
    buffer[m_length] = 0;
    return buffer;
}

wchar_t* TVekToken::GetWideText(wchar_t* buffer, unsigned codePage) const
{
    const std::wstring wide = GetWideText(codePage);
    // One wide character per byte at most for the single-byte code pages.
    const size_t count = std::min<size_t>(wide.size(), m_length);
    std::wmemcpy(buffer, wide.data(), count);
    buffer[count] = 0;
    return buffer;
}

std::wstring TVekToken::GetWideText(unsigned codePage) const
{
    if (m_length == 0)
        return {};
    return Platform::AnsiToWide(View(), codePage);
}

bool TVekToken::Equals(const void* bytes, uint32_t n) const
{
    return n == m_length && (n == 0 || std::memcmp(bytes, GetData(), n) == 0);
}

int64_t TVekToken::GetInteger() const
{
    const std::string_view text = View();
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    while (i < text.size() && IsDigit(text[i])) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        if (magnitude > (limit - digit) / 10)
            throw TException();
        magnitude = magnitude * 10 + digit;
        ++i;
    }
    i = SkipBlanks(text, i);
    if (i != text.size())
        throw TException();
    if (negative)
        return magnitude == uint64_t(std::numeric_limits<int64_t>::max()) + 1
            ? std::numeric_limits<int64_t>::min()
            : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

float TVekToken::GetFloat(std::string_view text, TVekTokenMemo* memo)
{
    if (memo == nullptr)
        return ReadFloat(text);
    if (memo->FloatState == TVekTokenMemo::kUnknown) {
        try {
            memo->Float = ReadFloat(text);
            memo->FloatState = TVekTokenMemo::kKnown;
        } catch (const TException&) {
            memo->FloatState = TVekTokenMemo::kRefused;
        }
    }
    if (memo->FloatState == TVekTokenMemo::kRefused)
        throw TException();
    return memo->Float;
}

float TVekToken::ReadFloat(std::string_view text)
{
    // An optional sign and digits (loop steps and limits) read directly: a
    // double holds up to 15 digits exactly, and rounds them to the float
    // that strtof gives.
    constexpr size_t kExactDigits = 15;
    if (!text.empty() && text.size() <= kExactDigits) {
        const bool negative = text[0] == '-';
        size_t i = negative || text[0] == '+' ? 1 : 0;
        if (i < text.size()) {
            uint64_t whole = 0;
            while (i < text.size() && IsDigit(text[i]))
                whole = whole * 10 + static_cast<uint64_t>(text[i++] - '0');
            if (i == text.size()) {
                const auto value = static_cast<float>(static_cast<double>(whole));
                return negative ? -value : value;
            }
        }
    }
    size_t i = SkipBlanks(text, 0);
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    while (i < text.size() && IsDigit(text[i]))
        number += text[i++];
    if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
        number += '.';
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            number += text[i++];
    }
    i = SkipBlanks(text, i);
    if (i != text.size())
        throw TException();
    // Digits may be absent on both sides: "", "-" and "." read as 0.
    return std::strtof(number.c_str(), nullptr);
}

double TVekToken::GetDouble() const
{
    std::string text;
    text.reserve(m_length);
    for (char c : View()) {
        if (c == ' ')
            continue;
        text += c == ',' ? '.' : c;
    }
    // strtod stops at the first byte that does not continue a number, so a
    // NUL inside the token ends the number as well.
    return std::strtod(text.c_str(), nullptr);
}

bool TVekToken::IsDecimal(std::string_view text)
{
    size_t i = SkipBlanks(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i == text.size() || (text[i] != ',' && text[i] != '.'))
        return false;
    ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    i = SkipBlanks(text, i);
    return i == text.size();
}

uint32_t TVekToken::GetUInt16() const
{
    const int32_t value = ParseInteger(View());
    if (value < 0 || value > 65535)
        throw TException();
    return static_cast<uint32_t>(value);
}

uint32_t TVekToken::GetUInt32() const
{
    const int64_t value = ParseInteger64(View());
    if (value < 0 || value > 4294967295LL)
        throw TException();
    return static_cast<uint32_t>(value);
}
