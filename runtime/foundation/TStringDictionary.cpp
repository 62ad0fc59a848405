/*
 * Keeps entries sorted by upper-cased key. Lookup and Set both upper-case the key and
 * binary-search with LowerBound, and Set inserts at that position so the order holds. m_capacity
 * tracks the reservation separately and grows by kCapacityStep.
 */
#include "foundation/TStringDictionary.h"

#include "platform/Text.h"

namespace {

// Code points compared as unsigned values; a prefix sorts first.
bool KeyLessOrEqual(const std::wstring& a, const std::wstring& b)
{
    // "AB" against "ABC": the common prefix matches and 2 <= 3, so the result is true.
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<uint32_t>(a[i]);
        const auto y = static_cast<uint32_t>(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() <= b.size();
}

} // namespace

TStringDictionary::TStringDictionary()
{
    m_entries.reserve(size_t(m_capacity));
}

int32_t TStringDictionary::LowerBound(const std::wstring& key) const
{
    // lo and hi are sentinels: key sorts after entry lo and at or before entry hi. An empty table
    // returns 0.
    int32_t lo = -1;
    int32_t hi = GetCount();
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (KeyLessOrEqual(key, m_entries[size_t(mid)].Key)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}

std::wstring TStringDictionary::Lookup(std::wstring_view key, std::wstring_view defaultValue) const
{
    const std::wstring upper = Platform::ToUpper(key);
    const int32_t at = LowerBound(upper);
    if (at < GetCount() && m_entries[size_t(at)].Key == upper) {
        return m_entries[size_t(at)].Value;
    }
    return std::wstring(defaultValue);
}

void TStringDictionary::Set(std::wstring_view key, std::wstring_view value)
{
    std::wstring upper = Platform::ToUpper(key);
    const int32_t at = LowerBound(upper);
    if (at < GetCount() && m_entries[size_t(at)].Key == upper) {
        m_entries[size_t(at)].Value.assign(value);
        return;
    }
    // The 33rd insertion reserves 64 slots.
    if (GetCount() == m_capacity) {
        m_capacity += kCapacityStep;
        m_entries.reserve(size_t(m_capacity));
    }
    m_entries.insert(m_entries.begin() + at, Entry { std::move(upper), std::wstring(value) });
}

void TStringDictionary::Clear(ClearMode mode)
{
    m_entries.clear();
    if (mode == ClearMode::ResetArray) {
        // shrink_to_fit is only a request; the reserve below restores 32 slots either way.
        m_entries.shrink_to_fit();
        m_capacity = kCapacityStep;
        m_entries.reserve(size_t(m_capacity));
    }
}

int AssignWideString(std::wstring& owned, const wchar_t* source)
{
    if (!source) {
        return 0;
    }
    owned.assign(source);
    return 1;
}
