/*
 * Checks the table of logical files built over a TPathAliases. Lookups ignore case and drop a
 * ".dat" or ".vek" extension, while any other extension stays part of the name. A lookup with true
 * creates a missing entry, taking its path from the aliases and its separator and terminator from
 * the table's current defaults. CloseAll drops each entry's kept file and known count, and
 * DeleteEntries empties the table. The fixture sets DEFAULT, where names without a folder go, and
 * DATA, for the prefixed cases.
 */
#include "foundation/TLogicalFiles.h"

#include "foundation/OpenDataFile.h"
#include "foundation/TPathAliases.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

namespace {

class TLogicalFilesTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        // The base fixture prepares the temporary terminal root that HostExists inspects later; it
        // runs before the aliases are set.
        TemporaryTerminalRoot::SetUp();
        m_aliases.SetAlias(L"DEFAULT", L"\\My Documents\\");
        m_aliases.SetAlias(L"DATA", L"\\Data\\");
    }

    TPathAliases m_aliases;
};

TEST_F(TLogicalFilesTest, NamesFindOneEntryWithoutExtensionOrCase)
{
    TLogicalFiles table(m_aliases);
    // With false nothing is created, so an empty table gives nullptr.
    EXPECT_EQ(table.Find(L"CU", false), nullptr);
    // With true the entry is created, and its logical name loses the ".dat".
    TFileDescription* entry = table.Find(L"CU.dat", true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetLogicalName(), L"CU");
    EXPECT_EQ(table.Find(L"cu", false), entry);
    EXPECT_EQ(table.Find(L"CU", true), entry);
    // Both case and a ".vek" extension are ignored, so this is still the same single entry.
    EXPECT_EQ(table.Find(L"Cu.VEK", false), entry);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_NE(table.Find(L"CU.txt", true), entry); // another extension is part of the name
    EXPECT_EQ(table.GetCount(), 2u);
}

TEST_F(TLogicalFilesTest, NewEntriesTakeTheirPathAndTheDefaults)
{
    TLogicalFiles table(m_aliases);
    struct Case {
        const wchar_t* Name;
        const wchar_t* Path;
    };
    // Each case creates one entry, which is why the count below is 6. Two-character names get
    // ".vek" when they are digits and ".dat" otherwise.
    const Case cases[] = {
        {L"AB", L"\\My Documents\\AB.dat"},
        {L"12", L"\\My Documents\\12.vek"},
        {L"orders", L"\\My Documents\\orders.dat"},
        {L"orders.txt", L"\\My Documents\\orders.txt"},
        {L"DATA:stock", L"\\Data\\stock.dat"},
        {L"<DATA>x.dat", L"\\Data\\x.dat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.GetFullPath(c.Name, true), c.Path) << c.Name;
    // The count of 6 proves that the false call made no entry.
    EXPECT_EQ(table.GetFullPath(L"\\Temp\\loose.txt", false), L"\\Temp\\loose.txt"); // no entry made
    EXPECT_EQ(table.GetCount(), 6u);

    // "new" is created only after these defaults change, and it takes them.
    table.SetDefaultSeparator(';');
    table.SetDefaultTerminator("\n");
    TFileDescription* entry = table.Find(L"new", true);
    EXPECT_EQ(entry->GetSeparator(), ';');
    EXPECT_EQ(entry->GetTerminator(), "\n");
    EXPECT_FALSE(entry->IsFixedLayout());
    // These are the settings a fresh entry starts with; field 0 was never set.
    EXPECT_EQ(entry->GetCharacterMode(), 2);
    EXPECT_EQ(entry->GetFieldSettings(0).Fill, ' ');
    EXPECT_EQ(entry->GetFieldSettings(0).NumberSetting, -1);
}

TEST_F(TLogicalFilesTest, CloseAllClosesKeptFilesAndDeleteEntriesEmptiesTheTable)
{
    TLogicalFiles table(m_aliases);
    TFileDescription* entry = table.Find(L"ab", true);
    {
        std::unique_ptr<TVekDatabase> file = OpenDataFile(*entry);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetRecordCount(), 0u);
    }
    EXPECT_NE(entry->GetKeptFile(), nullptr);
    EXPECT_TRUE(entry->IsCountKnown());
    // The host file is created under the DEFAULT folder, with the name in the case it was given.
    EXPECT_TRUE(HostExists("My Documents/ab.dat"));
    table.CloseAll();
    EXPECT_EQ(entry->GetKeptFile(), nullptr);
    EXPECT_FALSE(entry->IsCountKnown());
    // The pointer in entry is not used after this point.
    table.DeleteEntries();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.Find(L"ab", false), nullptr);
    table.CloseAll(); // nothing to close

    // An entry made after the table was emptied is closed too.
    TFileDescription* again = table.Find(L"cd", true);
    {
        std::unique_ptr<TVekDatabase> file = OpenDataFile(*again);
        ASSERT_NE(file, nullptr);
    }
    ASSERT_NE(again->GetKeptFile(), nullptr);
    table.CloseAll();
    EXPECT_EQ(again->GetKeptFile(), nullptr);
    EXPECT_FALSE(again->IsCountKnown());
}

TEST(TFileDescription, ResetRestoresFieldSettingsAndFreesNames)
{
    TFileDescription description(L"x", '|', "\r\n");
    // Field 3 gets non-default settings and a name so that Reset has something to undo.
    ASSERT_TRUE(description.SetFieldSettings(3, {1, '0', 4, 0}));
    ASSERT_TRUE(description.SetFieldName(3, "PRICE"));
    description.Reset();
    EXPECT_EQ(description.GetFieldSettings(3).Alignment, 0);
    EXPECT_EQ(description.GetFieldSettings(3).Fill, ' ');
    EXPECT_EQ(description.GetFieldSettings(3).Type, 2);
    EXPECT_EQ(description.GetFieldName(3), "");
    // A field whose name was never set also reads as empty.
    EXPECT_EQ(description.GetFieldName(99), "");
}

} // namespace
