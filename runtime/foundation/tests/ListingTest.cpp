/*
 * Tests the linked list TList, the semicolon row TStringFields with its multi-key table
 * TStringsFields, the wide-to-ANSI conversion, and the folder and zip listings those tables write
 * to a file. The Listing fixture makes a folder with known contents, years and attributes and
 * keeps each entry's expected row. A case therefore names its rows in order, and Expected() adds
 * the checksum column and CRLF. A listing row holds type, name, size, local date and attribute
 * flags separated by semicolons, plus a checksum column chosen by mode. The zip case builds its
 * archive with python3 and is skipped without it.
 */
#include "foundation/TException.h"
#include "foundation/TFileSearch.h"
#include "foundation/TList.h"
#include "foundation/TStringFields.h"
#include "foundation/TStringsFields.h"
#include "foundation/UnicodeToAnsi.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Text.h"
#include "foundation/tests/ZipTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

// --- The list, rows and the text conversion ------------------------------

std::vector<int> Items(const VekList::TList<int>& list)
{
    // Reads the list both ways: Next from the head and Previous from the tail must give the same
    // items, and their number must match GetCount.
    std::vector<int> items;
    for (auto* node = list.GetHead(); node != nullptr; node = node->Next)
        items.push_back(node->Item);
    std::vector<int> backwards;
    for (auto* node = list.GetTail(); node != nullptr; node = node->Previous)
        backwards.insert(backwards.begin(), node->Item);
    EXPECT_EQ(items, backwards) << "the back links disagree with the forward links";
    EXPECT_EQ(items.size(), list.GetCount());
    return items;
}

TEST(VekList, SwapExchangesNodesWhereverTheyStand)
{
    struct Case {
        uint32_t A;
        uint32_t B;
        std::vector<int> After;
    };
    // Each case swaps the nodes at two indexes of a list holding 0, 1, 2, 3. The cases cover
    // adjacent nodes either way round, head with tail, nodes apart, and a node with itself.
    const Case cases[] = {
        { 0, 1, { 1, 0, 2, 3 } }, // adjacent, at the head
        { 1, 0, { 1, 0, 2, 3 } }, // the same pair given the other way round
        { 2, 3, { 0, 1, 3, 2 } }, // adjacent, at the tail
        { 0, 3, { 3, 1, 2, 0 } }, // head and tail
        { 1, 3, { 0, 3, 2, 1 } }, // apart, one at the tail
        { 2, 2, { 0, 1, 2, 3 } }, // a node with itself
    };
    for (const Case& c : cases) {
        VekList::TList<int> list;
        for (int i = 0; i < 4; ++i)
            list.Add(i, false);
        list.Swap(list.GetAt(c.A), list.GetAt(c.B));
        EXPECT_EQ(Items(list), c.After) << c.A << " <-> " << c.B;
    }
}

TEST(VekList, AddFindRemoveAndEquals)
{
    VekList::TList<int> list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    auto* first = list.Add(7, false);
    list.Add(8, false);
    // With replace set, Add finds an equal item and answers its node instead of appending. Without
    // it, the duplicate is appended.
    EXPECT_EQ(list.Add(7, true), first); // replace: the existing node
    list.Add(7, false);                  // no replace: a second node
    EXPECT_EQ(Items(list), (std::vector<int> { 7, 8, 7 }));
    EXPECT_EQ(list.Find(8), list.GetAt(1));
    EXPECT_EQ(list.GetAt(3), nullptr);
    // Equals compares items in order, so 8 alone differs from 8, 7 until the 7 is added.
    EXPECT_TRUE(list.Remove(7)); // the first one only
    EXPECT_EQ(Items(list), (std::vector<int> { 8, 7 }));
    EXPECT_FALSE(list.Remove(9));

    VekList::TList<int> other;
    other.Add(8, false);
    EXPECT_FALSE(list.Equals(other));
    other.Add(7, false);
    EXPECT_TRUE(list.Equals(other));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
}

TEST(VekList, SortOrderCountsFieldAndDirectionOnly)
{
    TStringsFields::FieldOrderList order;
    // Entries are field, direction, numeric. Replace matches on the first two, so the second entry
    // takes the first's place and leaves Numeric 0 at the head, while the third starts a new key.
    order.Add({ 3, 1, 1 }, true);
    order.Add({ 3, 1, 0 }, true); // same field and direction: replaces
    order.Add({ 3, 0, 1 }, true); // other direction: a new key
    EXPECT_EQ(order.GetCount(), 2u);
    EXPECT_EQ(order.GetHead()->Item.Numeric, 0);
}

TEST(StringFields, SplitsAtEverySeparatorAndJoinsWithinItsLimit)
{
    // Every semicolon ends a field, so a trailing one gives a fourth, empty field. An index past
    // the end answers an empty string.
    TStringFields row(L"a;;b;");
    ASSERT_EQ(row.GetCount(), 4u);
    EXPECT_EQ(row.GetField(0), L"a");
    EXPECT_EQ(row.GetField(1), L"");
    EXPECT_EQ(row.GetField(2), L"b");
    EXPECT_EQ(row.GetField(3), L"");
    EXPECT_EQ(row.GetField(9), L"");
    std::wstring joined;
    ASSERT_TRUE(row.Join(joined));
    EXPECT_EQ(joined, L"a;;b;");

    // Empty text is one empty field, not none.
    EXPECT_EQ(TStringFields(L"").GetCount(), 1u);
    // kMaxJoinedLength - 2 characters plus ";y" join to exactly kMaxJoinedLength, 510 here. One
    // character more makes Join fail and leave its output as it was.
    std::wstring fits(TStringFields::kMaxJoinedLength - 2, L'x');
    ASSERT_TRUE(TStringFields(fits + L";y").Join(joined)); // exactly 510
    EXPECT_EQ(joined.size(), 510u);
    joined = L"kept";
    EXPECT_FALSE(TStringFields(fits + L";yz").Join(joined)); // 511
    EXPECT_EQ(joined, L"kept");
}

TEST(StringFields, UnicodeToAnsiFitsOrThrows)
{
    // Six bytes hold five characters and the terminating zero. "café" fits as four bytes, a
    // character with no single-byte form becomes '?', and six characters throw TXCeptMemory with
    // code 122 and leave the buffer as an empty string.
    char buffer[6];
    EXPECT_STREQ(UnicodeToAnsi(buffer, L"caf\u00e9", sizeof buffer), "caf\xe9");
    EXPECT_STREQ(UnicodeToAnsi(buffer, L"12345", sizeof buffer), "12345"); // zero in the last byte
    EXPECT_STREQ(UnicodeToAnsi(buffer, L"\u4e2d", sizeof buffer), "?");
    try {
        UnicodeToAnsi(buffer, L"123456", sizeof buffer);
        ADD_FAILURE() << "no exception";
    } catch (const TXCeptMemory& e) {
        EXPECT_EQ(e.GetCode(), 122u);
        EXPECT_STREQ(buffer, "");
    }
}

TEST(StringFields, SortKeysAreMajorToMinorAndStable)
{
    TStringsFields table;
    for (const wchar_t* text : { L"F;b;10", L"F;a;9", L"D;z;0", L"F;B;2", L"F;a;10" })
        table.Add(std::make_unique<TStringFields>(text), false);
    // A middle value of 1 sorts ascending and 0 descending; a last value of 1 compares as numbers.
    // Trace: D;z;0 comes first on field 0. Among the F rows, the two a rows tie on name and go by
    // size descending, 10 before 9 as numbers, though "10" sorts before "9" as text. b and B tie
    // on name when case is ignored, and b;10 leads B;2 by size.
    table.GetSortOrder().Add({ 0, 1, 0 }, true); // folders first
    table.GetSortOrder().Add({ 1, 1, 0 }, true); // name, letter case ignored
    table.GetSortOrder().Add({ 2, 0, 1 }, true); // then size, numeric, descending
    table.Sort();
    std::vector<std::wstring> order;
    for (auto* node = table.GetHead(); node != nullptr; node = node->Next) {
        std::wstring joined;
        ASSERT_TRUE(node->Item->Join(joined));
        order.push_back(joined);
    }
    EXPECT_EQ(order,
        (std::vector<std::wstring> { L"D;z;0", L"F;a;10", L"F;a;9", L"F;b;10", L"F;B;2" }));
}

// --- Folder listings ----------------------------------------------------

class Listing : public VekTest::ZipTerminalRoot {
protected:
    void SetUp() override
    {
        // Five files with distinct years and one subfolder. ro.txt is made read-only after its
        // date is set, and .hidden shows the hidden flag through its leading dot, as its row's
        // flags show.
        ZipTerminalRoot::SetUp();
        MakeFolder("List/Sub");
        AddFile("a.dat", "", 2012);
        AddFile("b.txt", "123456789", 2011);
        AddFile("README", "abc", 2010);
        AddFile("ro.txt", "xy", 2013);
        AddFile(".hidden", "h", 2014);
        m_dates["Sub"] = SetYear(L"\\List\\Sub", 2009);
        ASSERT_TRUE(Platform::SetFileAttributes(L"\\List\\ro.txt", Platform::FileAttribute::ReadOnly).Ok());
        // Compact rows hold type, name, size (or <DIR> for a folder), the local date, and the
        // flags read-only, archive, hidden and system. Each plain file here carries the archive
        // flag; the folder carries none.
        m_lines = {
            { "Sub", "D;Sub;<DIR>;" + m_dates["Sub"] + ";----" },
            { "a.dat", "F;a.dat;0;" + m_dates["a.dat"] + ";-a--" },
            { "b.txt", "F;b.txt;9;" + m_dates["b.txt"] + ";-a--" },
            { "README", "F;README;3;" + m_dates["README"] + ";-a--" },
            { "ro.txt", "F;ro.txt;2;" + m_dates["ro.txt"] + ";ra--" },
            { ".hidden", "F;.hidden;1;" + m_dates[".hidden"] + ";-ah-" },
        };
    }

    void AddFile(const std::string& name, const std::string& content, int year)
    {
        MakeFile("List/" + name, content);
        m_dates[name] = SetYear(L"\\List\\" + Platform::AnsiToWide(name), year);
    }

    // Sets the entry's last-write time to 2 May of year, 10:20:30 UTC, and
    // answers it as the listing shows it (the terminal's local time).
    static std::string SetYear(const std::wstring& path, int year)
    {
        Platform::FileTime time;
        // The time is converted back with FileTimeToLocalTm, so the expected text holds in
        // whatever time zone the test runs. tm_year counts from 1900 and tm_mon from 0.
        EXPECT_TRUE(Platform::UtcToFileTime({ year, 5, 2, 10, 20, 30, 0, 0 }, time));
        EXPECT_TRUE(Platform::SetFileTimes(path, nullptr, &time, &time).Ok());
        std::tm local {};
        EXPECT_TRUE(FileTimeToLocalTm(time, local));
        char text[96];
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
            local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        return text;
    }

    // The expected listing bytes: the named rows in order, with the checksum
    // column of mode when there is one.
    std::string Expected(const std::vector<std::string>& names, int32_t mode)
    {
        // Modes 1, 2 and 3 pick index 0, 1 and 2 of the entry's column. Sub's empty strings still
        // add the separator, so in those modes a folder row ends in ";". Modes 0 and 4 add no
        // column.
        static const std::map<std::string, std::vector<std::string>> kChecksums = {
            // CRC-16, CRC-32, SHA-1 of the whole content
            { "Sub", { "", "", "" } },
            { "a.dat", { "FFFF", "FFFFFFFF", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709" } },
            { "b.txt", { "B4C8", "CBF43926", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441" } },
            { "README", { "A8B6", "352441C2", "A9993E364706816ABA3E25717850C26C9CD0D89D" } },
            { "ro.txt", { "AD1D", "8FE62899", "5F8459982F9F619F4B0D9AF2542A2086E56A4BEF" } },
            { ".hidden", { "5141", "916B06E7", "27D5482EEBD075DE44389774FCE28C69F45C8A75" } },
        };
        std::string listing;
        for (const std::string& name : names) {
            listing += m_lines.at(name);
            if (mode >= 1 && mode <= 3)
                listing += ";" + kChecksums.at(name)[static_cast<size_t>(mode - 1)];
            listing += "\r\n";
        }
        return listing;
    }

    // The local date text each entry's row shows, keyed by entry name.
    std::map<std::string, std::string> m_dates;
    std::map<std::string, std::string> m_lines;
};

TEST_F(Listing, OptionsOrdersAndChecksumColumns)
{
    struct Case {
        const wchar_t* Options;
        const wchar_t* Order;
        int32_t Mode;
        std::vector<std::string> Rows;
    };
    // The order letters N, E, S and D sort by name, extension, size and date, with lower case
    // descending, and the folder leads whenever it is listed. Names compare ignoring case: N gives
    // a.dat, b.txt, README, ro.txt, where a case-sensitive order would put README first. "eN" puts
    // the txt files first by name, then dat, then README, which has no extension. Options turn on
    // (+) or off (-) folders D, files F and the flags R, A, H and S; the defaults leave H and S
    // out.
    const Case cases[] = {
        // Defaults: folders and files, hidden and system left out.
        { L"", L"N", 0, { "Sub", "a.dat", "b.txt", "README", "ro.txt" } },
        { L"+DFRA-HS", L"NESD", 0, { "Sub", "a.dat", "b.txt", "README", "ro.txt" } },
        { L"", L"n", 0, { "Sub", "ro.txt", "README", "b.txt", "a.dat" } },
        { L"", L"E", 0, { "Sub", "README", "a.dat", "b.txt", "ro.txt" } },
        { L"", L"eN", 0, { "Sub", "b.txt", "ro.txt", "a.dat", "README" } },
        { L"", L"S", 0, { "Sub", "a.dat", "ro.txt", "README", "b.txt" } },
        { L"-D", L"s", 0, { "b.txt", "README", "ro.txt", "a.dat" } },
        { L"", L"D", 0, { "Sub", "README", "b.txt", "a.dat", "ro.txt" } },
        { L"", L"d", 0, { "Sub", "ro.txt", "a.dat", "b.txt", "README" } },
        { L"", L"xyz", 0, { "Sub", "a.dat", "b.txt", "README", "ro.txt" } }, // unknown letters: search order
        { L"+H-R", L"N", 0, { "Sub", ".hidden", "a.dat", "b.txt", "README" } },
        { L"+h-r", L"N", 0, { "Sub", ".hidden", "a.dat", "b.txt", "README" } },
        { L"-F", L"N", 0, { "Sub" } },
        { L"-A", L"N", 0, { "Sub" } }, // every plain file carries the archive bit
        { L"+S", L"N", 0, { "Sub", "a.dat", "b.txt", "README", "ro.txt" } },
        { L"-DR+H", L"N", 1, { ".hidden", "a.dat", "b.txt", "README" } },
        { L"", L"N", 1, { "Sub", "a.dat", "b.txt", "README", "ro.txt" } },
        { L"", L"N", 2, { "Sub", "a.dat", "b.txt", "README", "ro.txt" } },
        { L"", L"N", 3, { "Sub", "a.dat", "b.txt", "README", "ro.txt" } },
        { L"", L"N", 4, { "Sub", "a.dat", "b.txt", "README", "ro.txt" } }, // no column
    };
    MakeFolder("Out");
    for (const Case& c : cases) {
        // Seeded with 99, so the counters must be overwritten, not added to.
        uint32_t entries = 99;
        uint32_t files = 99;
        uint32_t total = 99;
        ASSERT_TRUE(TStringsFields::LoadDirectory(
            L"\\List\\*.*", c.Options, L"\\Out\\dir.txt", c.Order, entries, files, total, c.Mode));
        const std::string expected = Expected(c.Rows, c.Mode);
        EXPECT_EQ(ReadHost("Out/dir.txt"), expected)
            << "options " << Platform::WideToUtf8(c.Options) << " order " << Platform::WideToUtf8(c.Order)
            << " mode " << c.Mode;
        EXPECT_EQ(entries, c.Rows.size());
    }
}

TEST_F(Listing, FullLayoutKeepsEveryFieldOfTheRow)
{
    // The same rows in the full layout: the extension kept, a folder's own
    // size, the attributes as system, hidden, archive, read-only.
    const std::map<std::string, std::string> rows = {
        { "Sub", "D;Sub;;0;" + m_dates["Sub"] + ";----" },
        { "a.dat", "F;a.dat;dat;0;" + m_dates["a.dat"] + ";--a-" },
        { "b.txt", "F;b.txt;txt;9;" + m_dates["b.txt"] + ";--a-" },
        { "README", "F;README;;3;" + m_dates["README"] + ";--a-" },
        { "ro.txt", "F;ro.txt;txt;2;" + m_dates["ro.txt"] + ";--ar" },
        { ".hidden", "F;.hidden;hidden;1;" + m_dates[".hidden"] + ";-ha-" },
    };
    const std::vector<std::string> names = { "Sub", ".hidden", "a.dat", "b.txt", "README", "ro.txt" };
    for (int32_t mode = 0; mode <= 3; ++mode) {
        // Each row's checksum column, taken from the compact layout's.
        std::string expected;
        for (const std::string& name : names) {
            const std::string compact = Expected({ name }, mode);
            // The compact row's length is where a checksum separator would stand. In mode 0 there
            // is none, find answers npos, and the row ends in CRLF. Otherwise substr keeps
            // ";checksum\r\n", or ";\r\n" for Sub.
            const size_t column = compact.find(';', m_lines.at(name).size());
            expected += rows.at(name)
                + (column == std::string::npos ? std::string("\r\n") : compact.substr(column));
        }
        uint32_t entries = 0;
        uint32_t files = 0;
        uint32_t total = 0;
        // "+H" adds .hidden, which the N order puts ahead of a.dat. Entries count 6 including Sub;
        // files count 5.
        ASSERT_TRUE(TStringsFields::LoadDirectory(L"\\List\\*.*", L"+H", L"\\full.txt", L"N", entries, files,
            total, mode, TStringsFields::Layout::Full));
        EXPECT_EQ(ReadHost("full.txt"), expected) << "mode " << mode;
        EXPECT_EQ(entries, 6u);
        EXPECT_EQ(files, 5u);
    }
}

TEST_F(Listing, CountsEntriesFilesAndBytes)
{
    uint32_t entries = 0;
    uint32_t files = 0;
    uint32_t total = 0;
    ASSERT_TRUE(TStringsFields::LoadDirectory(L"\\List\\*.*", L"+H", L"\\dir.txt", L"N", entries, files, total, 0));
    EXPECT_EQ(entries, 6u);
    EXPECT_EQ(files, 5u);
    EXPECT_EQ(total, 0u + 9 + 3 + 2 + 1);
    // Each call overwrites the counters: with *.txt the total becomes 9 + 2 = 11, not 15 + 11.
    ASSERT_TRUE(TStringsFields::LoadDirectory(L"\\List\\*.txt", L"", L"\\dir.txt", L"N", entries, files, total, 0));
    EXPECT_EQ(ReadHost("dir.txt"), Expected({ "b.txt", "ro.txt" }, 0));
    EXPECT_EQ(total, 11u);
}

TEST_F(Listing, NothingFoundWritesNothingAndAllFilteredWritesAnEmptyFile)
{
    uint32_t entries = 5;
    uint32_t files = 5;
    uint32_t total = 5;
    // No match writes no file and zeroes each counter seeded with 5. A missing folder also answers
    // false.
    EXPECT_FALSE(TStringsFields::LoadDirectory(L"\\List\\*.none", L"", L"\\none.txt", L"N", entries, files, total, 0));
    EXPECT_FALSE(HostExists("none.txt"));
    EXPECT_EQ(entries + files + total, 0u);
    EXPECT_FALSE(TStringsFields::LoadDirectory(L"\\Missing\\*.*", L"", L"\\none.txt", L"N", entries, files, total, 0));
    EXPECT_FALSE(HostExists("none.txt"));

    MakeFile("old.txt", "previous listing");
    // With folders and files both turned off nothing is listed, yet the call answers true and
    // replaces the old file's content with nothing.
    EXPECT_TRUE(TStringsFields::LoadDirectory(L"\\List\\*.*", L"-DF", L"\\old.txt", L"N", entries, files, total, 0));
    EXPECT_EQ(ReadHost("old.txt"), "");
    EXPECT_EQ(entries, 0u);
}

TEST_F(Listing, UnreadableFileGetsAQuestionMarkAndNamesKeepTheirSeparators)
{
    MakeFolder("Odd");
    MakeFile("Odd/semi;colon.txt", "abc");
    MakeFile("Odd/locked.bin", "abc");
    const std::string lockedDate = SetYear(L"\\Odd\\locked.bin", 2015);
    const std::string semiDate = SetYear(L"\\Odd\\semi;colon.txt", 2015);
    // Held open without read sharing, the file cannot be read for its checksum.
    Platform::Result<Platform::File> holder = Platform::File::Open(L"\\Odd\\locked.bin",
        Platform::FileAccess::ReadWrite, Platform::FileShare::None, Platform::FileDisposition::OpenExisting);
    ASSERT_TRUE(holder.Ok());
    uint32_t entries = 0;
    uint32_t files = 0;
    uint32_t total = 0;
    ASSERT_TRUE(TStringsFields::LoadDirectory(L"\\Odd\\*.*", L"+R", L"\\odd.txt", L"S", entries, files, total, 2));
    EXPECT_EQ(ReadHost("odd.txt"),
        "F;locked.bin;3;" + lockedDate + ";-a--;?\r\n"
        + "F;semi;colon.txt;3;" + semiDate + ";-a--;352441C2\r\n");
}

TEST_F(Listing, ALineTooLongThrowsAndKeepsTheEarlierListing)
{
    MakeFolder("Long");
    // A 196 + 4 = 200-character name gives "F;" 2 + name 200 + ";1;" 3 + date 19 + ";-a--" 5 +
    // CRLF 2 = 231 bytes. A SHA-1 column adds ";" and 40 hex digits, making 272.
    MakeFile("Long/" + std::string(196, 'n') + ".txt", "x"); // a line of 231 bytes, 272 with SHA-1
    MakeFile("listing.txt", "earlier");
    uint32_t entries = 0;
    uint32_t files = 0;
    uint32_t total = 0;
    EXPECT_THROW(TStringsFields::LoadDirectory(L"\\Long\\*.*", L"", L"\\listing.txt", L"N", entries, files,
                     total, 3),
        TXCeptMemory);
    // The throw leaves the existing listing file with its earlier content.
    EXPECT_EQ(ReadHost("listing.txt"), "earlier");
    // Without the checksum column the same line fits in 255 bytes.
    EXPECT_TRUE(TStringsFields::LoadDirectory(L"\\Long\\*.*", L"", L"\\listing.txt", L"N", entries, files, total, 0));
    EXPECT_EQ(ReadHost("listing.txt").substr(0, 6), "F;nnnn");
}

// --- Zip listings -------------------------------------------------------

TEST_F(Listing, ZipEntriesWithStoredDatesAttributesAndCrc)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not available";
    // Entries are written in this order, with dup.txt twice. external_attr holds DOS attribute
    // bits: 0x20 archive, 0x01 read-only, 0x02 hidden and 0x04 system. Zip dates carry no time
    // zone, and the expected rows show them unchanged.
    ASSERT_EQ(RunPython("import warnings, zipfile\n"
                        "warnings.simplefilter('ignore') # the duplicate name is meant\n"
                        "with zipfile.ZipFile('l.zip', 'w') as z:\n"
                        "    for name, date, attributes, data in [\n"
                        "            ('b.txt', (2011, 1, 2, 3, 4, 6), 0x20, '123456789'),\n"
                        "            ('dup.txt', (2012, 5, 6, 7, 8, 10), 0x20, 'old'),\n"
                        "            ('a.dat', (2013, 1, 1, 0, 0, 0), 0x21, ''),\n"
                        "            ('dup.txt', (2014, 5, 6, 7, 8, 10), 0x20, 'newer'),\n"
                        "            ('hid.sys', (2010, 1, 1, 0, 0, 0), 0x06, 'h'),\n"
                        "            ('sub/x', (2009, 9, 9, 9, 9, 8), 0x00, 'abc')]:\n"
                        "        info = zipfile.ZipInfo(name, date)\n"
                        "        info.external_attr = attributes\n"
                        "        info.compress_type = zipfile.ZIP_DEFLATED\n"
                        "        z.writestr(info, data)\n"),
        "");
    const std::map<std::string, std::string> lines = {
        { "b.txt", "F;b.txt;9;2011/01/02 03:04:06;-a--" },
        { "dup-old", "F;dup.txt;3;2012/05/06 07:08:10;-a--" },
        { "a.dat", "F;a.dat;0;2013/01/01 00:00:00;ra--" },
        { "dup-new", "F;dup.txt;5;2014/05/06 07:08:10;-a--" },
        { "hid.sys", "F;hid.sys;1;2010/01/01 00:00:00;--hs" },
        { "sub/x", "F;sub/x;3;2009/09/09 09:09:08;----" },
    };
    const std::map<std::string, std::string> crcs = {
        { "b.txt", "CBF43926" }, { "dup-old", "3F5DD4E5" }, { "a.dat", "00000000" },
        { "dup-new", "1BE7C827" }, { "hid.sys", "916B06E7" }, { "sub/x", "352441C2" },
    };
    struct Case {
        const wchar_t* Mask;
        const wchar_t* Options;
        const wchar_t* Order;
        int32_t Mode;
        std::vector<std::string> Rows;
    };
    // In the compact zip listing only mode 2 adds a column, the stored CRC-32, and hidden or
    // system entries are left out by default. "N" keeps the two dup.txt rows in archive order,
    // while "Nd" breaks their name tie by date, 2014 first.
    const Case cases[] = {
        { L"*", L"", L"N", 0, { "a.dat", "b.txt", "dup-old", "dup-new", "sub/x" } },
        { L"*", L"", L"Nd", 2, { "a.dat", "b.txt", "dup-new", "dup-old", "sub/x" } },
        { L"*", L"", L"ND", 1, { "a.dat", "b.txt", "dup-old", "dup-new", "sub/x" } }, // no CRC-16 here
        { L"*", L"+HS-R", L"s", 3, { "b.txt", "dup-new", "dup-old", "sub/x", "hid.sys" } },
        { L"*", L"-DF", L"e", 0, { "b.txt", "dup-old", "dup-new", "a.dat", "sub/x" } }, // D and F do not filter entries
        { L"*.txt", L"-A", L"N", 2, {} },
        { L"d*", L"", L"D", 2, { "dup-old", "dup-new" } },
    };
    for (const Case& c : cases) {
        uint32_t entries = 9;
        uint32_t files = 9;
        uint32_t total = 9;
        ASSERT_TRUE(TStringsFields::LoadZipEntries(
            L"\\l.zip", c.Mask, c.Options, L"\\zip.txt", c.Order, entries, files, total, c.Mode));
        std::string expected;
        uint32_t size = 0;
        for (const std::string& row : c.Rows) {
            expected += lines.at(row) + (c.Mode == 2 ? ";" + crcs.at(row) : "") + "\r\n";
            // find(';', 2) skips "F;" and lands on the separator after the name, so stoul reads
            // the size digits. For example, "F;b.txt;9;..." gives 9.
            size += static_cast<uint32_t>(std::stoul(lines.at(row).substr(lines.at(row).find(';', 2) + 1)));
        }
        EXPECT_EQ(ReadHost("zip.txt"), expected) << "order " << Platform::WideToUtf8(c.Order);
        // A zip listing leaves entries at 0, counts each listed row in files, and totals the
        // content sizes.
        EXPECT_EQ(entries, 0u);
        EXPECT_EQ(files, c.Rows.size());
        EXPECT_EQ(total, size);
    }
    // The full layout: extensions, "shar" attributes, and every checksum
    // column, CRC-16 and SHA-1 read from the entries' content.
    const std::map<std::string, std::string> full = {
        { "b.txt", "F;b.txt;txt;9;2011/01/02 03:04:06;--a-" },
        { "dup-old", "F;dup.txt;txt;3;2012/05/06 07:08:10;--a-" },
        { "a.dat", "F;a.dat;dat;0;2013/01/01 00:00:00;--ar" },
        { "dup-new", "F;dup.txt;txt;5;2014/05/06 07:08:10;--a-" },
        { "hid.sys", "F;hid.sys;sys;1;2010/01/01 00:00:00;sh--" },
        { "sub/x", "F;sub/x;;3;2009/09/09 09:09:08;----" },
    };
    const std::map<std::string, std::vector<std::string>> sums = {
        { "b.txt", { "B4C8", "CBF43926", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441" } },
        { "dup-old", { "C992", "3F5DD4E5", "C00DBBC9DADFBE1E232E93A729DD4752FADE0ABF" } },
        { "a.dat", { "FFFF", "00000000", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709" } },
        { "dup-new", { "9537", "1BE7C827", "1D47386A9777A927AAC611D869A7BAED63609654" } },
        { "hid.sys", { "5141", "916B06E7", "27D5482EEBD075DE44389774FCE28C69F45C8A75" } },
        { "sub/x", { "A8B6", "352441C2", "A9993E364706816ABA3E25717850C26C9CD0D89D" } },
    };
    // In the full layout each mode from 1 to 3 adds its column, and "+HS" brings hid.sys in, for
    // six rows.
    for (int32_t mode = 0; mode <= 3; ++mode) {
        std::string expected;
        for (const char* row : { "a.dat", "b.txt", "dup-old", "dup-new", "hid.sys", "sub/x" })
            expected += full.at(row) + (mode == 0 ? "" : ";" + sums.at(row)[static_cast<size_t>(mode - 1)]) + "\r\n";
        uint32_t entries = 0;
        uint32_t files = 0;
        uint32_t total = 0;
        ASSERT_TRUE(TStringsFields::LoadZipEntries(L"\\l.zip", L"*", L"+HS", L"\\full.txt", L"N", entries, files,
            total, mode, TStringsFields::Layout::Full));
        EXPECT_EQ(ReadHost("full.txt"), expected) << "mode " << mode;
        EXPECT_EQ(files, 6u);
    }

    uint32_t entries = 0;
    uint32_t files = 0;
    uint32_t total = 0;
    // No matching entry, or a missing archive, answers false and writes no file.
    EXPECT_FALSE(TStringsFields::LoadZipEntries(L"\\l.zip", L"*.none", L"", L"\\no.txt", L"N", entries, files, total, 0));
    EXPECT_FALSE(TStringsFields::LoadZipEntries(L"\\none.zip", L"*", L"", L"\\no.txt", L"N", entries, files, total, 0));
    EXPECT_FALSE(HostExists("no.txt"));
}

} // namespace
