// A sorted table of wide-text keys and values with case-insensitive keys,
// looked up by binary search. The runtime keeps one, the text dictionary,
// through which scripts override texts the runtime shows (the message box's
// button captions "MB_OK", "MB_CANCEL", ...).
//
// Keys are stored upper-cased (Platform::ToUpper) and unique, ordered by code
// point, a key that is a prefix of another first. The entry array starts with
// 32 slots and grows by 32. Used by one thread at a time; its owner destroys
// it. Not a general map: the table is small and insertion shifts entries.
//
// The table owns no system handle: nothing of it would use one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStringDictionary {
public:
    static constexpr int32_t kCapacityStep = 32;

    enum class ClearMode {
        KeepArray, // entries go, the array keeps its capacity
        ResetArray, // the array also returns to 32 slots
    };

    TStringDictionary();

    // The value of key, or defaultValue when the key is absent.
    [[nodiscard]] std::wstring Lookup(std::wstring_view key, std::wstring_view defaultValue) const;
    // Replaces the value of key, or inserts the key at its sorted place.
    void Set(std::wstring_view key, std::wstring_view value);
    void Clear(ClearMode mode);

    [[nodiscard]] int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    [[nodiscard]] int32_t GetCapacity() const { return m_capacity; }
    // The upper-cased key at index (0 <= index < count), in sorted order.
    [[nodiscard]] const std::wstring& GetKeyAt(int32_t index) const
    {
        return m_entries.at(size_t(index)).Key;
    }

private:
    struct Entry {
        std::wstring Key; // upper-cased
        std::wstring Value;
    };

    // The first position whose key is not less than key.
    [[nodiscard]] int32_t LowerBound(const std::wstring& key) const;

    std::vector<Entry> m_entries; // sorted ascending by Key
    int32_t m_capacity = kCapacityStep; // entry slots, grown by kCapacityStep
};

// Replaces owned by a copy of source and answers 1; a null source changes
// nothing and answers 0.
int AssignWideString(std::wstring& owned, const wchar_t* source);
