/*
 * Tests how TPathAliases turns logical names into full paths. It covers extensions for
 * two-character names, aliases in angle brackets or before ":" or ";", aliases whose paths name
 * other aliases, special folders, and names relative to the system folder or the base folder. Any
 * cycle among aliases makes GetFullPath return the argument unchanged. Alias names are stored
 * upper-cased and compared without case. The base folder is global state, so the fixture saves it,
 * fixes it for the expected paths, and restores it in TearDown.
 */
#include "foundation/TPathAliases.h"

#include "foundation/LogicalPaths.h"
#include "foundation/RuntimeFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TPathAliasesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The base folder is shared by every test, so it is saved here and put back in TearDown.
        m_savedBase = GetBaseFolder();
        // Every expected path below assumes this base folder, with the system folder being the
        // base plus "System\".
        SetBaseFolder(kDefaultBaseFolder);
        m_aliases.SetAlias(L"DEFAULT", L"\\My Documents\\");
        m_aliases.SetAlias(L"data", L"\\Data\\");
        // A and B refer to each other, a two-step cycle.
        m_aliases.SetAlias(L"A", L"<B>");
        m_aliases.SetAlias(L"B", L"<A>");
        m_aliases.SetAlias(L"A3", L"<B3>");
        m_aliases.SetAlias(L"B3", L"<C3>");
        // "a3" names A3 because case is ignored, which closes a three-step cycle.
        m_aliases.SetAlias(L"C3", L"<a3>");
        m_aliases.SetAlias(L"SUB", L"<DATA>sub\\");
        m_aliases.SetAlias(L"SUB2", L"<SUB>");
        // These expansions start relative, so they go through the relative branch.
        m_aliases.SetAlias(L"SYS", L".\\");
        m_aliases.SetAlias(L"UP", L"..\\");
        m_aliases.SetAlias(L"FOO", L"\\Foo\\");
        m_aliases.SetAlias(L"X", L"\\Xf\\");
    }

    void TearDown() override { SetBaseFolder(m_savedBase); }

    TPathAliases m_aliases;
    std::wstring m_savedBase;
};

struct PathCase {
    const wchar_t* Name;
    bool Literal;
    const wchar_t* Expected;
};

TEST_F(TPathAliasesTest, ResolvesEveryKindOfLogicalName)
{
    // Literal true suppresses the added extension, and a one-character literal such as "Q" gives
    // the DEFAULT folder when no alias matches. An unknown alias or prefix falls back to DEFAULT.
    // "<DATA" without its closing bracket is an ordinary relative name. A non-literal "." and "A"
    // stay as they are, even though A is an alias. Blank input trims to an empty string.
    const PathCase cases[] = {
        // Two-character names get the program or data extension, after trimming.
        {L"AB", false, L"\\My Documents\\AB.dat"},
        {L"12", false, L"\\My Documents\\12.vek"},
        {L"1A", false, L"\\My Documents\\1A.dat"},
        {L"  AB \t", false, L"\\My Documents\\AB.dat"},
        {L"AB", true, L"\\My Documents\\AB"},
        // Aliases in angle brackets, whatever separators follow them.
        {L"<DATA>\\x.txt", false, L"\\Data\\x.txt"},
        {L"<DATA>x.txt", false, L"\\Data\\x.txt"},
        {L"<DATA>:\\x.txt", false, L"\\Data\\x.txt"},
        {L"<data>;x.txt", false, L"\\Data\\x.txt"},
        {L"<NOPE>\\x.txt", false, L"\\My Documents\\x.txt"},
        {L"<>x.txt", false, L"\\My Documents\\x.txt"},
        // An alias whose path refers to another alias, in brackets or as a prefix.
        {L"<SUB>x", false, L"\\Data\\sub\\x"},
        {L"<SUB2>z", false, L"\\Data\\sub\\z"},
        {L"SUB:x", false, L"\\Data\\sub\\x"},
        // An expansion that starts relative goes on as a relative name.
        {L"<SYS>x", false, L"\\Program Files\\VEK\\System\\x"},
        {L"<UP>y", false, L"\\Program Files\\VEK\\y"},
        // Cycles give back the argument exactly as it came.
        {L"<A>", false, L"<A>"},
        {L"  <A>x ", false, L"  <A>x "},
        {L"<A3>\\f.txt", false, L"<A3>\\f.txt"},
        // Special folders; unknown ones and folderless views are plain aliases.
        {L"<%PERSONAL%>notes.txt", false, L"\\My Documents\\notes.txt"},
        {L"<%personal%>\\notes.txt", false, L"\\My Documents\\notes.txt"},
        {L"<%WINDOWS%>x", false, L"\\Windows\\x"},
        {L"<%PROGRAM_FILES%>x", false, L"\\Program Files\\x"},
        {L"<%FOO%>x", false, L"\\Foo\\x"},
        {L"<%DRIVES%>x", false, L"\\My Documents\\x"},
        {L"<%>x", false, L"\\My Documents\\x"},
        // Alias prefixes before ":" or ";".
        {L"DATA:orders.txt", false, L"\\Data\\orders.txt"},
        {L"data;orders.txt", false, L"\\Data\\orders.txt"},
        {L"DATA:\\orders.txt", false, L"\\Data\\orders.txt"},
        {L"NOPE:orders.txt", false, L"\\My Documents\\orders.txt"},
        {L"NOPE:\\orders.txt", false, L"\\My Documents\\orders.txt"},
        {L":\\x", false, L"\\My Documents\\x"},
        // Relative to the system folder and to the base folder.
        {L".\\init.vek", false, L"\\Program Files\\VEK\\System\\init.vek"},
        {L"..\\x", false, L"\\Program Files\\VEK\\x"},
        {L".", true, L"\\Program Files\\VEK\\System\\"},
        {L"..", true, L"\\Program Files\\VEK\\"},
        {L".", false, L"."},
        // Absolute names stay; other names go under DEFAULT.
        {L"\\Temp\\a.txt", false, L"\\Temp\\a.txt"},
        {L"Temp\\a.txt", false, L"\\My Documents\\Temp\\a.txt"},
        {L"<DATA", false, L"\\My Documents\\<DATA"},
        // Short names.
        {L"A", false, L"A"},
        {L"", false, L""},
        {L"   ", false, L""},
        {L"X", true, L"\\Xf\\"},
        {L"Q", true, L"\\My Documents\\"},
    };
    // For the failure message, each wide character is narrowed to char; every name here is ASCII.
    for (const PathCase& c : cases) {
        EXPECT_EQ(m_aliases.GetFullPath(c.Name, c.Literal), c.Expected)
            << "name \"" << std::string(c.Name, c.Name + wcslen(c.Name)) << "\" literal "
            << c.Literal;
    }
}

TEST_F(TPathAliasesTest, FollowsTheBaseFolderTheShellSets)
{
    // This base has no trailing backslash, yet the system folder still comes out as base plus
    // "\System\". TearDown restores the saved base.
    SetBaseFolder(L"\\Apps\\Runtime");
    EXPECT_EQ(GetSystemFolder(), L"\\Apps\\Runtime\\System\\");
    EXPECT_EQ(m_aliases.GetFullPath(L".\\a.vek", false), L"\\Apps\\Runtime\\System\\a.vek");
    EXPECT_EQ(m_aliases.GetFullPath(L"..\\a.vek", false), L"\\Apps\\Runtime\\a.vek");
}

TEST(TPathAliases, WithoutDefaultNamesKeepNoFolder)
{
    // With no DEFAULT alias, names that would fall back to it get no folder at all, and an unknown
    // alias is simply dropped.
    TPathAliases aliases;
    EXPECT_EQ(aliases.GetFullPath(L"AB", false), L"AB.dat");
    EXPECT_EQ(aliases.GetFullPath(L"<NOPE>\\x.txt", false), L"x.txt");
    EXPECT_EQ(aliases.GetFullPath(L"NOPE:x.txt", false), L"x.txt");
    EXPECT_EQ(aliases.GetFullPath(L"\\Temp\\x", false), L"\\Temp\\x");
}

TEST(TPathAliases, StoresNamesUpperCasedAndReplacesByName)
{
    TPathAliases aliases;
    aliases.SetAlias(L"zeta", L"\\Z\\");
    aliases.SetAlias(L"Alpha", L"\\A\\");
    aliases.SetAlias(L"mid", L"\\M\\");
    // "ALPHA" replaces "Alpha", so the count stays at 3.
    aliases.SetAlias(L"ALPHA", L"\\A2\\");
    EXPECT_EQ(aliases.GetCount(), 3u);

    std::wstring path = L"untouched";
    // A failed lookup leaves the output string untouched.
    EXPECT_FALSE(aliases.GetAlias(L"beta", path));
    EXPECT_EQ(path, L"untouched");
    for (const wchar_t* name : {L"alpha", L"ALPHA", L"aLpHa"}) {
        ASSERT_TRUE(aliases.GetAlias(name, path));
        EXPECT_EQ(path, L"\\A2\\");
    }
    ASSERT_TRUE(aliases.GetAlias(L"ZETA", path));
    EXPECT_EQ(path, L"\\Z\\");
    ASSERT_TRUE(aliases.GetAlias(L"Mid", path));
    EXPECT_EQ(path, L"\\M\\");
}

TEST(TPathAliases, ExpandAliasReportsCyclesAndLeavesPlainNames)
{
    TPathAliases aliases;
    aliases.SetAlias(L"SELF", L"<self>");
    // visited collects the aliases expanded so far. It is cleared before the second call because
    // it still holds names from the first.
    TPathAliases::VisitedAliases visited;
    std::wstring name = L"<SELF>x";
    // SELF expands to "<self>", itself in another case, so expansion reports the cycle with false.
    EXPECT_FALSE(aliases.ExpandAlias(name, visited));

    visited.clear();
    name = L"plain<x>";
    // Text that does not start with "<" is left as it is, is not an error, and marks no alias as
    // visited.
    EXPECT_TRUE(aliases.ExpandAlias(name, visited));
    EXPECT_EQ(name, L"plain<x>");
    EXPECT_TRUE(visited.empty());
}

TEST(LogicalPaths, AbsoluteNamesAndSpecialFolders)
{
    EXPECT_TRUE(IsAbsolutePath(L"\\a"));
    // A lone backslash with nothing after it does not count as absolute.
    EXPECT_FALSE(IsAbsolutePath(L"\\"));
    EXPECT_FALSE(IsAbsolutePath(L"a\\b"));
    // Folder names are matched without case.
    EXPECT_EQ(FindSpecialFolderNumber(L"appdata"), 26);
    EXPECT_EQ(FindSpecialFolderNumber(L"Windows"), 36);
    EXPECT_EQ(FindSpecialFolderNumber(L"FOO"), std::nullopt);
    EXPECT_EQ(GetSpecialFolderPath(5), L"\\My Documents");
    EXPECT_EQ(GetSpecialFolderPath(10), std::nullopt); // the recycle bin is a view
    // A number with no entry gives nullopt, the same as a view.
    EXPECT_EQ(GetSpecialFolderPath(99), std::nullopt);
}

} // namespace
