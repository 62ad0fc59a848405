/*
 * TStringDictionary maps wide-string keys to values. It ignores case, including accented letters,
 * and keeps its keys sorted. Its array starts at 32 slots and grows by 32. Lookup returns the
 * caller's fallback when a key is missing. Clear either keeps the grown array or shrinks it back
 * to 32.
 */
#include "foundation/TStringDictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TStringDictionary, KeysIgnoreCase)
{
    TStringDictionary dictionary;
    // When the key is missing, the fallback comes back.
    EXPECT_EQ(dictionary.Lookup(L"MB_OK", L"OK"), L"OK"); // empty table
    dictionary.Set(L"mb_ok", L"Fine");
    EXPECT_EQ(dictionary.Lookup(L"MB_OK", L"OK"), L"Fine");
    EXPECT_EQ(dictionary.Lookup(L"Mb_Ok", L""), L"Fine");
    // The same key in another case replaces the value instead of adding a second key.
    dictionary.Set(L"MB_OK", L"Good");
    EXPECT_EQ(dictionary.GetCount(), 1);
    EXPECT_EQ(dictionary.Lookup(L"mb_ok", L"OK"), L"Good");
    dictionary.Set(L"cl\x00E9", L"key"); // accented keys fold too
    EXPECT_EQ(dictionary.Lookup(L"CL\x00C9", L""), L"key");
    EXPECT_EQ(dictionary.Lookup(L"MB_CANCEL", L"Cancel"), L"Cancel");
}

TEST(TStringDictionary, KeepsKeysSortedAndGrowsBy32)
{
    TStringDictionary dictionary;
    EXPECT_EQ(dictionary.GetCapacity(), 32);
    // 33 distinct keys in a scrambled order, prefixes included.
    for (int i = 0; i < 33; ++i) {
        // 17 and 33 share no factor, so n takes each value from 0 to 32 exactly once, in scrambled
        // order. The keys K…, KA… and KAA… are prefixes of each other.
        const int n = (i * 17) % 33;
        dictionary.Set(L"K" + std::wstring(size_t(n % 3), L'A') + std::to_wstring(n), std::to_wstring(n));
    }
    EXPECT_EQ(dictionary.GetCount(), 33);
    // The 33rd key overflows 32 slots, and the array grows to 64.
    EXPECT_EQ(dictionary.GetCapacity(), 64);
    for (int i = 1; i < dictionary.GetCount(); ++i) {
        // Strictly increasing keys show both that the keys are sorted and that none are
        // duplicated.
        EXPECT_LT(dictionary.GetKeyAt(i - 1), dictionary.GetKeyAt(i));
    }
    for (int n = 0; n < 33; ++n) {
        // Lower-case lookups find the upper-case keys.
        EXPECT_EQ(dictionary.Lookup(L"k" + std::wstring(size_t(n % 3), L'a') + std::to_wstring(n), L"?"),
            std::to_wstring(n));
    }
    dictionary.Set(L"AB", L"1");
    dictionary.Set(L"A", L"2");
    EXPECT_EQ(dictionary.GetKeyAt(0), L"A"); // a prefix sorts first
    EXPECT_EQ(dictionary.GetKeyAt(1), L"AB");
}

TEST(TStringDictionary, ClearKeepsOrResetsTheArray)
{
    TStringDictionary dictionary;
    for (int i = 0; i < 40; ++i) {
        dictionary.Set(std::to_wstring(i), L"v");
    }
    // KeepArray empties the table but keeps the 64 slots grown by 40 keys.
    dictionary.Clear(TStringDictionary::ClearMode::KeepArray);
    EXPECT_EQ(dictionary.GetCount(), 0);
    EXPECT_EQ(dictionary.GetCapacity(), 64);
    EXPECT_EQ(dictionary.Lookup(L"1", L"gone"), L"gone");
    for (int i = 0; i < 40; ++i) {
        dictionary.Set(std::to_wstring(i), L"v");
    }
    dictionary.Clear(TStringDictionary::ClearMode::ResetArray);
    EXPECT_EQ(dictionary.GetCapacity(), 32);
    dictionary.Set(L"x", L"y");
    EXPECT_EQ(dictionary.Lookup(L"X", L""), L"y");
}

TEST(TStringDictionary, AssignWideStringIgnoresNull)
{
    std::wstring owned = L"old";
    // A null source returns 0 and leaves the target as it was; a non-null one returns 1 and
    // copies.
    EXPECT_EQ(AssignWideString(owned, nullptr), 0);
    EXPECT_EQ(owned, L"old");
    EXPECT_EQ(AssignWideString(owned, L"new"), 1);
    EXPECT_EQ(owned, L"new");
}

} // namespace
