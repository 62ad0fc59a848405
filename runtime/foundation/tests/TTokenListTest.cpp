/*
 * Tests TTokenList, where Push adds at position 0, so GetAt counts from the newest item and
 * returns nullptr past the end. Split replaces the list's contents with TString slices that point
 * into the source text, newest field first. A list owns its items by default and deletes them on
 * Clear or destruction. A BorrowsItems list never deletes its items. Remove unlinks the first node
 * holding a pointer and hands an owned item back to the caller.
 */
#include "foundation/TTokenList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fields of a split list in text order (the list holds them newest first).
std::vector<std::string> Fields(const TTokenList<TString>& list)
{
    std::vector<std::string> fields;
    for (uint32_t k = 0; k < list.GetCount(); ++k) {
        // Index count-1-k reverses the newest-first order; with fields A, B, C, k=0 reads position
        // 2, which is A.
        fields.emplace_back(list.GetAt(list.GetCount() - 1 - k)->View());
    }
    return fields;
}

TEST(TTokenList, SplitKeepsEveryFieldNewestFirst)
{
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    // n separators give n+1 fields. Empty text gives one empty field, and adjacent separators keep
    // the empty fields between them.
    const Case cases[] = {
        { "A|B|C", { "A", "B", "C" } },
        { "A|", { "A", "" } },
        { "", { "" } },
        { "|", { "", "" } },
        { "||x||", { "", "", "x", "", "" } },
    };
    for (const Case& c : cases) {
        // The text lives in a named string because the slices point into its bytes.
        const std::string text = c.text;
        TTokenList<TString> list;
        EXPECT_EQ(list.Split(TString(text), '|'), c.fields.size()) << c.text;
        EXPECT_EQ(Fields(list), c.fields) << c.text;
    }
}

TEST(TTokenList, SplitSlicesPointIntoTheTextAndPositionZeroIsTheLastField)
{
    const std::string text = "A|B|C";
    TTokenList<TString> list;
    list.Split(TString(text), '|');
    EXPECT_EQ(list.GetAt(0)->View(), "C");
    EXPECT_EQ(list.GetAt(2)->View(), "A");
    EXPECT_EQ(list.GetAt(2)->GetData(), text.data()); // a slice, not a copy
    EXPECT_EQ(list.GetAt(3), nullptr);
    // A huge index also gives nullptr.
    EXPECT_EQ(list.GetAt(UINT32_MAX), nullptr);
    // A second split replaces the fields (the old ones are deleted: ASan checks).
    list.Split(TString(std::string_view("x")), '|');
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAt(0)->View(), "x");
}

struct Item {
    int value;
};

TEST(TTokenList, BorrowingListLeavesItemsToTheirOwner)
{
    Item a { 1 };
    Item b { 2 };
    Item c { 3 };
    TTokenList<Item, ListOwnership::BorrowsItems> list;
    list.Push(&a);
    list.Push(&b);
    list.Push(&c);
    EXPECT_EQ(list.GetAt(0), &c);
    // Removing b from the middle moves a up to position 1.
    list.Remove(&b);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(1), &a);
    list.Remove(&b); // no longer there: nothing happens
    EXPECT_EQ(list.GetCount(), 2u);
    std::vector<int> order;
    // Iteration runs newest first, giving 3 and then 1.
    for (Item* item : list) {
        order.push_back(item->value);
    }
    EXPECT_EQ(order, (std::vector<int> { 3, 1 }));
    // ClearNodes drops only the nodes; the borrowed items stay untouched.
    list.ClearNodes();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(a.value + c.value, 4); // still alive
}

TEST(TTokenList, RemoveUnlinksOnlyTheFirstNodeOfThatPointer)
{
    Item a { 1 };
    TTokenList<Item, ListOwnership::BorrowsItems> list;
    list.Push(&a);
    list.Push(&a);
    list.Remove(&a);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAt(0), &a);
}

TEST(TTokenList, OwningListDeletesItemsButRemoveHandsThemBack)
{
    TTokenList<Item> list;
    auto* kept = new Item { 7 };
    list.Push(new Item { 1 });
    list.Push(kept);
    list.Push(new Item { 2 });
    // Remove does not delete kept; ownership returns to the caller.
    list.Remove(kept);
    EXPECT_EQ(kept->value, 7);
    delete kept; // ours again
    // Clear deletes the two items still owned.
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    list.Push(new Item { 3 }); // left for the destructor
}

TEST(TTokenList, ContainsAnyComparesPointers)
{
    Item a { 1 };
    Item b { 1 };
    Item c { 2 };
    TTokenList<Item, ListOwnership::BorrowsItems> mine;
    TTokenList<Item, ListOwnership::BorrowsItems> theirs;
    TTokenList<Item, ListOwnership::BorrowsItems> empty;
    mine.Push(&a);
    mine.Push(&c);
    theirs.Push(&b); // equal value, different object
    // Items are matched by address, so b, equal to a in value, does not count.
    EXPECT_FALSE(mine.ContainsAny(theirs));
    theirs.Push(&c);
    EXPECT_TRUE(mine.ContainsAny(theirs));
    // An empty list on either side never matches.
    EXPECT_FALSE(mine.ContainsAny(empty));
    EXPECT_FALSE(empty.ContainsAny(mine));
}

} // namespace
