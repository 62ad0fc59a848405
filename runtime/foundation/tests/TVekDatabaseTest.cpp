/*
 * Tests of the fixed-layout data file, run through DataFileFixture: each test describes a layout
 * of field widths, separator, terminator and sort flag, opens a file holding given bytes, calls
 * record and field methods and compares the file's bytes with what they should be. Covered here
 * are record length and count, padding and cutting of fields, refused fields, inserts and deletes
 * that move the whole file, where the current record goes after a delete, key comparison and Find,
 * how OpenDataFile picks a class and makes folders, and layout limits. The last tests check
 * reopening after TLogicalFiles::CloseAll, including CloseAll running on another thread while
 * reads go on.
 */
#include "DataFileFixture.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "foundation/TVekSortedDatabase.h"
#include "foundation/TVekDatabaseUnStructured.h"

#include <string>
#include <thread>
#include <atomic>
#include <cstring>

namespace {

using VekTest::DataFileFixture;

class TVekDatabaseTest : public DataFileFixture {};

// Record i of a file of fixed records of length 100: "R%05d" and dots, CR LF.
std::string NumberedRecords(uint32_t count)
{
    std::string bytes;
    for (uint32_t i = 0; i < count; ++i) {
        // For i = 7 this gives "R00007": 100007 loses its leading 1. Dots fill the record to 98
        // bytes and CR LF makes 100, so record i starts at byte 100 * i; this holds for i below
        // 100000.
        std::string record = "R" + std::to_string(100000 + i).substr(1);
        record.resize(98, '.');
        bytes += record + "\r\n";
    }
    return bytes;
}

TEST_F(TVekDatabaseTest, RecordLengthAndCountFollowTheLayout)
{
    struct Case {
        std::initializer_list<uint32_t> Widths;
        char Separator;
        const char* Terminator;
        uint32_t FileBytes;
        uint32_t Length;
        uint32_t Count;
    };
    // The record length is the widths, plus one byte per separator between fields, plus the
    // terminator: 3 + 1 + 5 + 2 = 11, so 34 bytes hold 3 whole records and 1 byte over. 'N' drops
    // the separator (10); "\n" and "" shrink the terminator (10 and 9); one field of 7 has no
    // separator (9, so 18 bytes are 2 records).
    const Case cases[] = {
        {{3, 5}, '|', "\r\n", 34, 11, 3}, // a partial last record does not count
        {{3, 5}, 'N', "\r\n", 34, 10, 3},
        {{3, 5}, '|', "\n", 30, 10, 3},
        {{3, 5}, '|', "", 27, 9, 3},
        {{3, 5}, '|', "\r\n", 0, 11, 0},
        {{7}, '|', "\r\n", 18, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Length);
        Describe(c.Widths, c.Separator, c.Terminator);
        // Every case reuses the fixture's description, so the known count is cleared and the count
        // comes from this case's file.
        m_description->SetCountKnown(false);
        TVekDatabase& file = Open(std::string(c.FileBytes, 'x'));
        EXPECT_EQ(file.GetRecordLength(), c.Length);
        EXPECT_EQ(file.GetRecordCount(), c.Count);
        m_file.reset();
    }
}

TEST_F(TVekDatabaseTest, FieldWritesCutAndPadByFillAndAlignment)
{
    struct Case {
        char Separator;
        int32_t Alignment;
        char Fill;
        const char* First;
        const char* Second;
        const char* Bytes;
    };
    // Field 0 keeps the default; field 1 gets the case's alignment and fill. Alignment 1 puts the
    // fill before the text ("007") and 0 puts it after ("7  "). A text longer than the width is
    // cut ("ABCDEFG" becomes "ABCDE"), and an empty text is all fill.
    const Case cases[] = {
        {'|', 1, '0', "ABCDEFG", "7", "ABCDE|007\r\n"},
        {'|', 0, ' ', "AB", "7", "AB   |7  \r\n"},
        {'|', 1, ' ', "", "789", "     |789\r\n"},
        {'N', 1, '0', "ABCDE", "12345", "ABCDE123\r\n"},
        {';', 0, '*', "A", "", "A    ;***\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes);
        Describe({5, 3}, c.Separator);
        SetField(1, c.Alignment, c.Fill);
        m_description->SetCountKnown(false);
        TVekDatabase& file = Open("");
        EXPECT_EQ(file.NewRecord(), 0u);
        // WriteField returns the field's width, not the length passed in: it gives 5 for 7 bytes
        // as well as for 0.
        EXPECT_EQ(file.WriteField(0, c.First, static_cast<uint32_t>(strlen(c.First))), 5);
        EXPECT_EQ(Bytes(), std::string(c.Bytes).substr(0, c.Separator == 'N' ? 5 : 6)); // the field and its separator only
        EXPECT_EQ(file.WriteField(1, c.Second, static_cast<uint32_t>(strlen(c.Second))), 3);
        EXPECT_EQ(Bytes(), c.Bytes); // the last field brings the terminator, nothing more
        EXPECT_EQ(Field(1), std::string(c.Bytes).substr(c.Separator == 'N' ? 5 : 6, 3));
        m_file.reset();
    }
}

TEST_F(TVekDatabaseTest, FieldsTheLayoutLacksAreRefusedWithoutWriting)
{
    Describe({3, 5});
    TVekDatabase& file = Open("AAA|BBBBB\r\n");
    // Field 2 lies past a layout of two fields, and field 64 past any layout; both give -1 and the
    // bytes stay unchanged.
    EXPECT_EQ(file.WriteField(2, "X", 1), -1);
    EXPECT_EQ(file.WriteField(64, "X", 1), -1);
    EXPECT_EQ(Field(2), "");
    EXPECT_EQ(file.GetFieldWidth(9), 0u);
    char tiny[3];
    // ReadField keeps room for a closing NUL, which std::string(tiny) relies on: three bytes take
    // "BB" and the NUL.
    EXPECT_EQ(file.ReadField(1, tiny, sizeof tiny), 2u); // bounded by the buffer
    EXPECT_EQ(std::string(tiny), "BB");
    EXPECT_EQ(Bytes(), "AAA|BBBBB\r\n");
}

TEST_F(TVekDatabaseTest, RecordsBlankRecordsAndOverlongRecords)
{
    Describe({3, 5});
    TVekDatabase& file = Open("AAA|BBBBB\r\nCCC|DDDDD\r\n");
    ASSERT_TRUE(file.GoToRecord(1));
    char record[32];
    ASSERT_EQ(file.ReadRecord(record, sizeof record), 11u);
    EXPECT_EQ(std::string(record, 11), "CCC|DDDDD\r\n");
    // A blank record keeps its separator and terminator and fills each field with spaces.
    file.WriteBlankRecord();
    EXPECT_EQ(Bytes(), "AAA|BBBBB\r\n   |     \r\n");
    file.WriteRecord("xyz|12345\r\n", 11, true);
    EXPECT_EQ(Bytes(), "AAA|BBBBB\r\nxyz|12345\r\n");
    ASSERT_TRUE(file.GoToRecord(0));
    // A record length of 11, less the 2-byte terminator, leaves room for 9 bytes, so "012345678"
    // goes in over the separator and the rest is dropped.
    file.WriteRecord("0123456789ABCDEF", 16, false); // never into the next record
    EXPECT_EQ(Bytes(), "012345678\r\nxyz|12345\r\n");
    // BuildRecord adds the terminator but does not pad to the layout's length.
    EXPECT_EQ(file.BuildRecord("ab"), "ab\r\n");
    // Record 2 is past the last one, so the failed move leaves record 0 current.
    EXPECT_FALSE(file.GoToRecord(2));
    EXPECT_EQ(file.GetCurrentRecord(), 0u);
}

TEST_F(TVekDatabaseTest, InsertAndDeleteAtRecordZeroMoveTheWholeFile)
{
    // 700 records make 70000 bytes, more than 65536, so the move needs more than one block.
    for (uint32_t count : {200u, 700u}) { // 20000 bytes, and past the 64 KiB move block
        SCOPED_TRACE(count);
        Describe({98}, '|');
        m_description->SetCountKnown(false);
        m_description->SetCurrentRecord(0);
        const std::string original = NumberedRecords(count);
        TVekDatabase& file = Open(original);
        file.DeleteRecord(TVekDatabase::kInsertMode);
        EXPECT_EQ(file.GetRecordCount(), count + 1);
        // Insert mode opens one record's room at record 0 by moving everything up 100 bytes. The
        // room still holds the old record 0, so that record shows twice until the room is written.
        EXPECT_EQ(Bytes(), original.substr(0, 100) + original); // the room keeps the old bytes
        std::string fresh(98, 'N');
        file.WriteRecord(fresh.data(), 98, false);
        EXPECT_EQ(Bytes(), fresh + "\r\n" + original);
        file.DeleteRecord(TVekDatabase::kDeleteMode);
        EXPECT_EQ(Bytes(), original);
        // The second delete removes the original record 0, leaving count - 1 records with record 0
        // current.
        file.DeleteRecord(TVekDatabase::kDeleteMode);
        EXPECT_EQ(Bytes(), original.substr(100));
        EXPECT_EQ(file.GetRecordCount(), count - 1);
        EXPECT_EQ(file.GetCurrentRecord(), 0u);
        m_file.reset();
    }
}

TEST_F(TVekDatabaseTest, DeletingMovesTheCurrentRecordAsNeeded)
{
    Describe({1});
    TVekDatabase& file = Open("a\r\nb\r\nc\r\n");
    ASSERT_TRUE(file.GoToRecord(2));
    file.DeleteRecord(TVekDatabase::kDeleteMode); // the last of several: the previous becomes current
    EXPECT_EQ(file.GetCurrentRecord(), 1u);
    EXPECT_EQ(Bytes(), "a\r\nb\r\n");
    // Record 1 is now both current and last, so deleting it leaves "a" with record 0 current.
    file.DeleteRecord(TVekDatabase::kDeleteMode);
    file.DeleteRecord(TVekDatabase::kDeleteMode); // the only record
    EXPECT_EQ(Bytes(), "");
    EXPECT_EQ(file.GetRecordCount(), 0u);
    EXPECT_EQ(file.GetCurrentRecord(), 0u);
    file.DeleteRecord(TVekDatabase::kDeleteMode); // nothing left: nothing happens
    EXPECT_EQ(file.GetRecordCount(), 0u);
}

TEST_F(TVekDatabaseTest, DeletingAHalfWrittenNewRecordKeepsTheRecordBeforeIt)
{
    Describe({3, 5});
    TVekDatabase& file = Open("AAA|BBBBB\r\n");
    // NewRecord gives the index just past the last record. Writing only field 0 leaves a partial
    // record made of the field and its separator.
    EXPECT_EQ(file.NewRecord(), 1u);
    ASSERT_EQ(file.WriteField(0, "CCC", 3), 3);
    EXPECT_EQ(Bytes(), "AAA|BBBBB\r\nCCC|");
    // The delete removes only the 4 partial bytes: the one whole record stays and the count stays
    // 1.
    file.DeleteRecord(TVekDatabase::kDeleteMode);
    EXPECT_EQ(Bytes(), "AAA|BBBBB\r\n");
    EXPECT_EQ(file.GetRecordCount(), 1u);
}

TEST_F(TVekDatabaseTest, KeyComparisonNeedsTheWholeFieldOrAStar)
{
    struct Case {
        const char* Key;
        const char* Field;
        bool Exact;
        int32_t Result;
    };
    // Without a star, a key must match the whole field, padding included; a trailing star matches
    // any rest. With Exact set, bytes are compared ('a' 0x61 after 'A' 0x41 gives 1); unset, case
    // is ignored. '?' matches any one byte, since as a plain byte it would sort before 'B'. A
    // longer key sorts after a shorter field.
    const Case cases[] = {
        {"AB", "AB   ", false, -1}, // the padding is not covered
        {"AB*", "AB   ", false, 0},
        {"AB   ", "AB   ", true, 0},
        {"ab*", "AB   ", false, 0},
        {"ab*", "AB   ", true, 1},
        {"A?C", "ABC", true, 0},
        {"A", "B", true, -1},
        {"B", "A", true, 1},
        {"ABC", "AB", true, 1},
        {"*", "", true, 0},
        {"", "AB", false, -1}, // an empty key never matches
        {"", "", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " / " + c.Field);
        EXPECT_EQ(TVekDatabase::CompareKey(TVekFileKey(0, c.Key), c.Field, c.Exact), c.Result);
    }
}

TEST_F(TVekDatabaseTest, FindSearchesBothWaysIgnoringCase)
{
    Describe({5, 1});
    TVekDatabase& file = Open("AB   |1\r\nCD   |2\r\nab   |3\r\nEF   |4\r\n");
    const TVekFileKey ab(0, "ab*");
    uint32_t index = 99;
    // Find takes the start record, the direction, the keys, their count and the index to set on a
    // match. The start record itself is tested, and "ab*" matches both "AB   " at 0 and "ab   " at
    // 2.
    EXPECT_TRUE(file.Find(0, TVekDatabase::kForward, &ab, 1, index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(file.Find(1, TVekDatabase::kForward, &ab, 1, index));
    EXPECT_EQ(index, 2u);
    // A match also makes the found record current.
    EXPECT_EQ(file.GetCurrentRecord(), 2u);
    EXPECT_TRUE(file.Find(1, TVekDatabase::kBackward, &ab, 1, index));
    EXPECT_EQ(index, 0u);
    const TVekFileKey both[] = {TVekFileKey(0, "AB*"), TVekFileKey(1, "3")};
    // Every key must match: record 0 fails on field 1 ("1" is not "3"), so record 2 is found.
    EXPECT_TRUE(file.Find(0, TVekDatabase::kForward, both, 2, index));
    EXPECT_EQ(index, 2u);
    EXPECT_TRUE(file.Find(3, TVekDatabase::kForward, nullptr, 0, index)); // no keys match every record
    EXPECT_EQ(index, 3u);

    index = 99;
    const TVekFileKey missing[] = {TVekFileKey(0, "ZZ*"), TVekFileKey(1, "")};
    EXPECT_FALSE(file.Find(0, TVekDatabase::kForward, missing, 1, index));
    EXPECT_EQ(index, 99u); // nothing stored
    EXPECT_EQ(file.GetCurrentRecord(), 3u); // the last record visited
    EXPECT_FALSE(file.Find(0, TVekDatabase::kForward, &missing[1], 1, index)); // an empty key
    // Direction 2 is neither forward nor backward, and start 9 is past the four records; both
    // calls fail.
    EXPECT_FALSE(file.Find(0, 2, &ab, 1, index));
    EXPECT_FALSE(file.Find(9, TVekDatabase::kBackward, &ab, 1, index));
}

TEST_F(TVekDatabaseTest, OpenDataFileChoosesTheKindAndMakesTheFolders)
{
    Describe({});
    // With no field widths the unstructured class is chosen, with 1 as Describe's fourth argument
    // the sorted class, and otherwise the base class.
    EXPECT_NE(dynamic_cast<TVekDatabaseUnStructured*>(&Open("")), nullptr);
    m_file.reset();
    Describe({3}, '|', "\r\n", 1);
    EXPECT_NE(dynamic_cast<TVekSortedDatabase*>(&Open("")), nullptr);
    m_file.reset();
    Describe({3});
    TVekDatabase& plain = Open("");
    EXPECT_EQ(dynamic_cast<TVekSortedDatabase*>(&plain), nullptr);
    EXPECT_EQ(dynamic_cast<TVekDatabaseUnStructured*>(&plain), nullptr);
    m_file.reset();

    TFileDescription deep(L"x", '|', "\r\n");
    deep.SetFullPath(L"\\Data\\Sub\\x.dat");
    // The missing folders Data and Sub are made under the fixture's root before the file itself.
    EXPECT_NE(OpenDataFile(deep), nullptr);
    EXPECT_TRUE(HostExists("Data/Sub/x.dat"));

    MakeFile("Blocked", "a file where a folder should be");
    TFileDescription blocked(L"y", '|', "\r\n");
    blocked.SetFullPath(L"\\Blocked\\y.dat");
    // A plain file stands where folder Blocked must go, so the open gives null rather than
    // throwing.
    EXPECT_EQ(OpenDataFile(blocked), nullptr);
}

TEST_F(TVekDatabaseTest, AFileHeldElsewhereOpensAsNone)
{
    Describe({3});
    MakeFile("d.dat", "abc\r\n");
    TFile holder(L"\\d.dat", 1); // not shared
    // holder keeps the file open without sharing, so the open gives null instead of an exception.
    EXPECT_EQ(OpenDataFile(*m_description), nullptr);
}

TEST_F(TVekDatabaseTest, ALayoutPastTheRecordLimitIsAFileError)
{
    // Widths of kMaxRecordLength and 5 pass the limit, so the open throws TXCeptFile with code
    // kOther instead of giving null.
    Describe({TFileDescription::kMaxRecordLength, 5});
    MakeFile("d.dat", "x");
    try {
        (void)OpenDataFile(*m_description);
        FAIL() << "opened";
    } catch (const TXCeptFile& error) {
        EXPECT_EQ(error.GetCode(), TXCeptFile::kOther);
    }
    TFileDescription d;
    // A layout has at most 64 fields, so count 65 and field index 64 are both refused.
    EXPECT_FALSE(d.SetFieldCount(65));
    EXPECT_FALSE(d.SetFieldWidth(64, 1));
    // A terminator longer than two bytes keeps only its first two.
    d.SetTerminator("\r\n\r\n");
    EXPECT_EQ(d.GetTerminator(), "\r\n");
}

TEST_F(TVekDatabaseTest, OperationsOpenAgainAfterCloseAll)
{
    TPathAliases aliases;
    aliases.SetAlias(L"DEFAULT", L"\\");
    TLogicalFiles table(aliases);
    TFileDescription& entry = *table.Find(L"d", true);
    entry.SetFixedLayout(true);
    ASSERT_TRUE(entry.SetFieldCount(1));
    ASSERT_TRUE(entry.SetFieldWidth(0, 3));
    MakeFile("d.dat", "abc\r\ndef\r\n");
    std::unique_ptr<TVekDatabase> file = OpenDataFile(entry);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->GoToRecord(1));
    // CloseAll leaves the entry with no kept file and an unknown count, so the next call on file
    // opens d.dat again and counts it anew.
    table.CloseAll();
    EXPECT_EQ(entry.GetKeptFile(), nullptr);
    EXPECT_FALSE(entry.IsCountKnown());
    MakeFile("d.dat", "abc\r\ndef\r\nghi\r\n"); // replaced while closed
    // The count comes from the replaced file, while the current record stays 1, so field 0 reads
    // "def".
    EXPECT_EQ(file->GetRecordCount(), 3u);
    char field[8];
    EXPECT_EQ(file->ReadField(0, field, sizeof field), 3u);
    EXPECT_EQ(std::string(field), "def");
}

TEST_F(TVekDatabaseTest, CloseAllWaitsForRunningOperations)
{
    TPathAliases aliases;
    aliases.SetAlias(L"DEFAULT", L"\\");
    TLogicalFiles table(aliases);
    TFileDescription& entry = *table.Find(L"d", true);
    entry.SetFixedLayout(true);
    ASSERT_TRUE(entry.SetFieldCount(1));
    ASSERT_TRUE(entry.SetFieldWidth(0, 98));
    MakeFile("d.dat", NumberedRecords(300));
    std::unique_ptr<TVekDatabase> file = OpenDataFile(entry);
    ASSERT_NE(file, nullptr);
    std::atomic<bool> done {false};
    // CloseAll runs again and again on another thread while this one reads. done is atomic so that
    // the loop sees when to stop.
    std::thread closer([&] {
        while (!done)
            table.CloseAll();
    });
    int wrong = 0;
    for (int pass = 0; pass < 5; ++pass) {
        for (uint32_t record = 0; record < 300; ++record) {
            TVekDatabase::BatchScope batch(*file);
            char field[100];
            // A read is wrong if the move fails, the field is not 98 bytes, or its first six bytes
            // are not the record's own number; the test expects no wrong reads.
            if (!file->GoToRecord(record) || file->ReadField(0, field, sizeof field) != 98 ||
                std::string(field, 6) != "R" + std::to_string(100000 + record).substr(1))
                ++wrong;
        }
    }
    done = true;
    closer.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
