/*
 * Tests of delimited records, where a terminator ends each record and a separator splits its
 * fields, so records vary in length and are found by scanning. They check counting, a terminator
 * split across scan chunks, the fields of a record, the one-scan field read against the base
 * class's per-field read, writes that grow or shrink the file, records of more than 255 fields,
 * moving back and forth, and new, deleted and inserted records. DelimitedOffsetTableTest then
 * checks that the table of record starts, filled by the count, gives the same starts as a plain
 * scan, and that it is rebuilt or dropped after the file changes.
 */
#include "DataFileFixture.h"

#include "foundation/TVekDatabaseUnStructured.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using VekTest::DataFileFixture;

class TVekDatabaseUnStructuredTest : public DataFileFixture {
protected:
    // Describe with no widths makes a delimited layout; the reference dynamic_cast throws
    // std::bad_cast if Open returns another class.
    TVekDatabaseUnStructured& OpenDelimited(std::string_view content, std::string_view terminator = "\r\n")
    {
        Describe({}, '|', terminator);
        return dynamic_cast<TVekDatabaseUnStructured&>(Open(content));
    }
};

TEST_F(TVekDatabaseUnStructuredTest, CountsOnlyTerminatedRecords)
{
    struct Case {
        const char* Content;
        const char* Terminator;
        uint32_t Count;
    };
    // Only a whole terminator ends a record. A lone CR stays inside the record, "a\r\r\n" is one
    // record ending at the CR LF, a last line without a terminator does not count, and with no
    // terminator nothing is counted.
    const Case cases[] = {
        {"", "\r\n", 0},
        {"a\r\nbb\r\nccc\r\n", "\r\n", 3},
        {"a\r\nbb\r\nccc\r\nlast", "\r\n", 3}, // a last line without terminator
        {"a\rb\r\n", "\r\n", 1},               // a CR alone ends nothing
        {"a\r\r\nb\r\n", "\r\n", 2},
        {"a\nb\nc", "\n", 2},
        {"abc", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Content);
        m_description->SetCountKnown(false);
        TVekDatabaseUnStructured& file = OpenDelimited(c.Content, c.Terminator);
        EXPECT_EQ(file.GetRecordCount(), c.Count);
        // GetRecordCount and CountRecords must agree in every case.
        EXPECT_EQ(file.CountRecords(), c.Count);
        m_file.reset();
    }
}

TEST_F(TVekDatabaseUnStructuredTest, ATerminatorSplitAcrossChunksCountsOnce)
{
    // Record 0 is 511 x's and CR LF, so its CR is the 512th byte and its LF the 513th. A scan in
    // 512-byte chunks meets the terminator split in two, yet record 1 must start at offset 513,
    // not one byte off.
    const std::string first = std::string(511, 'x'); // CR is byte 512, LF byte 513
    TVekDatabaseUnStructured& file = OpenDelimited(first + "\r\nnext|2\r\n");
    EXPECT_EQ(file.GetRecordCount(), 2u);
    EXPECT_EQ(file.FindRecordStart(1), 513u);
    ASSERT_TRUE(file.GoToRecord(1));
    EXPECT_EQ(Field(0), "next");
    // The record length includes the terminator: "next|2" is 6 bytes plus 2, and record 0 is 511
    // plus 2.
    EXPECT_EQ(file.GetRecordLength(), 8u);
    ASSERT_TRUE(file.GoToRecord(0));
    EXPECT_EQ(file.GetFieldWidth(0), 511u);
    EXPECT_EQ(file.GetRecordLength(), 513u);
}

TEST_F(TVekDatabaseUnStructuredTest, FieldsOfARecord)
{
    TVekDatabaseUnStructured& file = OpenDelimited("A|BC|\r\n\r\nXYZ\r\n");
    // A trailing separator gives an empty third field. Field 3 does not exist and has width 0.
    EXPECT_EQ(file.GetFieldCount(), 3u);
    EXPECT_EQ(file.GetFieldWidth(0), 1u);
    EXPECT_EQ(file.GetFieldWidth(1), 2u);
    EXPECT_EQ(file.GetFieldWidth(2), 0u);
    EXPECT_EQ(file.GetFieldWidth(3), 0u);
    EXPECT_EQ(Field(1), "BC");
    EXPECT_EQ(Field(2), "");
    char record[16];
    ASSERT_EQ(file.ReadRecord(record, sizeof record), 7u);
    EXPECT_EQ(std::string(record, 7), "A|BC|\r\n");
    ASSERT_TRUE(file.GoToRecord(1)); // an empty record: no fields
    // An empty record still has one field of width 0, and it is 2 bytes long: just its terminator.
    EXPECT_EQ(file.GetFieldCount(), 1u);
    EXPECT_EQ(file.GetRecordLength(), 2u);
    EXPECT_EQ(Field(0), "");
    ASSERT_TRUE(file.GoToRecord(2));
    EXPECT_EQ(file.GetFieldCount(), 1u);
    EXPECT_EQ(Field(0), "XYZ");
    // The separator is read from the description on each call: set to 'N', the same record becomes
    // one field that holds the separators.
    m_description->SetSeparator('N');
    ASSERT_TRUE(file.GoToRecord(0));
    EXPECT_EQ(file.GetFieldCount(), 1u);
    EXPECT_EQ(Field(0), "A|BC|");
}

// The record's fields read in one scan against the plain way (the count, then
// a scan per field's width and per field's bytes), on every record of files
// whose separators, terminators and record ends would tell the two apart.
TEST_F(TVekDatabaseUnStructuredTest, AllFieldsInOneScanMatchAScanPerField)
{
    struct Case {
        const char* Name;
        std::string Content;
        char Separator;
        const char* Terminator;
    };
    const std::string longField(700, 'L'); // longer than a scan's chunk
    const Case cases[] = {
        {"plain fields", "a|bb|ccc\r\n1|2|3\r\n", '|', "\r\n"},
        {"empty fields and records", "||\r\n\r\n|x|\r\nx||y\r\n", '|', "\r\n"},
        {"a last line without terminator", "a|b\r\nc|d|e", '|', "\r\n"},
        {"a field across scan chunks", "a|" + longField + "|z\r\n" + longField + "\r\n", '|', "\r\n"},
        {"a CR alone inside a field", "a\rb|c\r\n", '|', "\r\n"},
        {"the separator is the terminator's first byte", "a\rb\r\n\r\n\rc\r\r\n", '\r', "\r\n"},
        {"no separator", "a|b\r\n;;\r\n", TFileDescription::kNoSeparator, "\r\n"},
        {"one-byte terminator", "a;b\nc;;\n;\n", ';', "\n"},
        {"no terminator", "a;b;c", ';', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Describe({}, c.Separator, c.Terminator);
        auto& file = dynamic_cast<TVekDatabaseUnStructured&>(Open(c.Content));
        const uint32_t count = file.GetRecordCount();
        // Read one record after the other into the same vector, as FRD does:
        // what a longer record left there never shows in a shorter one.
        std::vector<std::string> kept{"left", "from", "before", std::string(40, 'K')};
        // Every record, then what follows the last (a line without its
        // terminator, or nothing).
        for (uint32_t record = 0; record <= count; ++record) {
            SCOPED_TRACE(record);
            if (record < count) {
                ASSERT_TRUE(file.GoToRecord(record));
            } else {
                // GoToRecord cannot reach the place after the last record, so the index count and
                // the start from FindRecordStart(count) are set on the description by hand.
                const std::optional<uint32_t> tail = file.FindRecordStart(count);
                ASSERT_TRUE(tail.has_value());
                m_description->SetCurrentRecord(count);
                m_description->SetCurrentPosition(*tail);
            }
            const std::vector<std::string> fast = file.ReadFieldTexts();
            // The qualified call skips virtual dispatch and runs the base class's per-field read.
            const std::vector<std::string> plain = file.TVekDatabase::ReadFieldTexts();
            EXPECT_EQ(fast, plain);
            // The overload that fills an existing vector must leave exactly the plain result,
            // however many entries, or however long, it held before.
            file.ReadFieldTexts(kept);
            EXPECT_EQ(kept, plain);
            if (record < count) {
                // The field count is compared on whole records only, not on the tail.
                EXPECT_EQ(fast.size(), file.GetFieldCount());
            }
        }
        // Closing the file and resetting the description's kept file, count, record and position
        // lets the next case start at record 0 of its own file.
        m_file.reset();
        m_description->SetKeptFile(nullptr);
        m_description->SetCountKnown(false);
        m_description->SetCurrentRecord(0);
        m_description->SetCurrentPosition(0);
    }
}

TEST_F(TVekDatabaseUnStructuredTest, WritingAFieldGrowsOrShrinksTheFile)
{
    TVekDatabaseUnStructured& file = OpenDelimited("0|1\r\nA|BC|\r\nlast|x\r\n");
    ASSERT_TRUE(file.GoToRecord(1));
    // A write replaces the field's bytes and moves the rest of the file: "XYZ" over "A" grows it
    // by 2 bytes, and "Q" over "BC" shrinks it by 1.
    EXPECT_EQ(file.WriteField(0, "XYZ", 3), 3);
    EXPECT_EQ(Bytes(), "0|1\r\nXYZ|BC|\r\nlast|x\r\n");
    EXPECT_EQ(file.WriteField(1, "Q", 1), 1);
    EXPECT_EQ(Bytes(), "0|1\r\nXYZ|Q|\r\nlast|x\r\n");
    // Field 2 is the empty field after the trailing separator, so "end" fills it, just before the
    // terminator.
    EXPECT_EQ(file.WriteField(2, "end", 3), 3);
    EXPECT_EQ(Bytes(), "0|1\r\nXYZ|Q|end\r\nlast|x\r\n");
    // An empty text removes the field's bytes but keeps its separator.
    EXPECT_EQ(file.WriteField(0, "", 0), 0);
    EXPECT_EQ(Bytes(), "0|1\r\n|Q|end\r\nlast|x\r\n");
    // Record 2 moved with each write and still reads as before.
    ASSERT_TRUE(file.GoToRecord(2));
    EXPECT_EQ(Field(1), "x");
}

TEST_F(TVekDatabaseUnStructuredTest, AFieldTheRecordLacksIsNotWritten)
{
    TVekDatabaseUnStructured& file = OpenDelimited("A|B\r\nnext|1\r\n");
    // Field 2 of a two-field record and field 300 both give -1, and no separator or field is
    // added.
    EXPECT_EQ(file.WriteField(2, "C", 1), -1);
    EXPECT_EQ(file.WriteField(300, "C", 1), -1);
    EXPECT_EQ(Bytes(), "A|B\r\nnext|1\r\n");
}

TEST_F(TVekDatabaseUnStructuredTest, RecordsHoldMoreThan255Fields)
{
    std::string record;
    for (int field = 0; field < 300; ++field)
        record += (field ? "|" : "") + std::to_string(field);
    TVekDatabaseUnStructured& file = OpenDelimited(record + "\r\n");
    EXPECT_EQ(file.GetFieldCount(), 300u);
    // Field 256 reads "256" and not field 0, so the field index is not held in a single byte.
    EXPECT_EQ(Field(256), "256"); // no wrap to field 0
    EXPECT_EQ(Field(299), "299");
    EXPECT_EQ(file.WriteField(299, "end", 3), 3);
    // The record's last 3 bytes, "299", become "end" before the terminator.
    EXPECT_EQ(Bytes(), record.substr(0, record.size() - 3) + "end\r\n");
}

TEST_F(TVekDatabaseUnStructuredTest, GoingBackAndForthFindsTheRecords)
{
    std::string content;
    // Record i has field 1 of i dots, so each record is one byte longer than the one before, and
    // its width tells which record was reached.
    for (int i = 0; i < 8; ++i)
        content += "rec" + std::to_string(i) + "|" + std::string(static_cast<size_t>(i), '.') + "\r\n";
    TVekDatabaseUnStructured& file = OpenDelimited(content);
    for (uint32_t record : {5u, 2u, 7u, 0u, 6u, 6u, 1u}) {
        ASSERT_TRUE(file.GoToRecord(record));
        EXPECT_EQ(Field(0), "rec" + std::to_string(record));
        EXPECT_EQ(file.GetFieldWidth(1), record);
    }
    // Record 8 is past the last one; the failed move leaves record 1, the last one reached,
    // current.
    EXPECT_FALSE(file.GoToRecord(8));
    EXPECT_EQ(file.GetCurrentRecord(), 1u);
    const TVekFileKey key(1, "...*");
    uint32_t index = 0;
    // Key "...*" matches a field of at least three dots. Forward from 0 the first match is record
    // 3, which becomes current; backward from 7 the start record itself matches.
    ASSERT_TRUE(file.Find(0, TVekDatabase::kForward, &key, 1, index));
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(Field(0), "rec3");
    ASSERT_TRUE(file.Find(7, TVekDatabase::kBackward, &key, 1, index));
    EXPECT_EQ(index, 7u);
}

TEST_F(TVekDatabaseUnStructuredTest, NewDeletedAndInsertedRecords)
{
    TVekDatabaseUnStructured& file = OpenDelimited("a|1\r\nb|2\r\nc|3\r\n");
    // NewRecord gives the record count, 3, as the new index, and the whole-record write adds
    // "d|4\r\n" at the end.
    EXPECT_EQ(file.NewRecord(), 3u);
    file.WriteRecord("d|4\r\n", 5, true);
    EXPECT_EQ(Bytes(), "a|1\r\nb|2\r\nc|3\r\nd|4\r\n");
    EXPECT_EQ(file.GetRecordCount(), 4u);
    ASSERT_TRUE(file.GoToRecord(1));
    file.DeleteRecord(TVekDatabase::kDeleteMode);
    EXPECT_EQ(Bytes(), "a|1\r\nc|3\r\nd|4\r\n");
    EXPECT_EQ(file.GetRecordCount(), 3u);
    // After record 1 is deleted, the current record is the one that followed it.
    EXPECT_EQ(Field(0), "c");
    // Insert mode with 7 opens 7 bytes at record 1, which the 5 written bytes and the 2-byte
    // terminator fill.
    file.DeleteRecord(TVekDatabase::kInsertMode, 7);
    file.WriteRecord("bb|22", 5, false);
    EXPECT_EQ(Bytes(), "a|1\r\nbb|22\r\nc|3\r\nd|4\r\n");
    EXPECT_EQ(file.GetRecordCount(), 4u);
    file.WriteBlankRecord(); // no fixed room to blank: nothing changes
    EXPECT_EQ(Bytes(), "a|1\r\nbb|22\r\nc|3\r\nd|4\r\n");
}

TEST_F(TVekDatabaseUnStructuredTest, OneByteTerminators)
{
    TVekDatabaseUnStructured& file = OpenDelimited("a|1\nbb|22\n", "\n");
    ASSERT_TRUE(file.GoToRecord(1));
    EXPECT_EQ(Field(1), "22");
    // With a one-byte terminator, the write shrinks "22" to "3" and the LF stays in place.
    EXPECT_EQ(file.WriteField(1, "3", 1), 1);
    EXPECT_EQ(Bytes(), "a|1\nbb|3\n");
}

} // namespace

// Going back to a far record starts from the offset table the count noted;
// every record lands where a plain scan of the bytes finds it, in any order
// of visits, and a file changed behind the table is scanned again.
class DelimitedOffsetTableTest : public TVekDatabaseUnStructuredTest {
protected:
    // Records of varying length, so that a wrong stride shows.
    static std::string Content(uint32_t count, const char* tag)
    {
        std::string content;
        for (uint32_t i = 0; i < count; ++i)
            content += std::string(tag) + std::to_string(i) + "|" + std::string(i % 7, 'x') + "\r\n";
        return content;
    }
    // Record starts as a plain scan of the bytes finds them.
    static std::vector<uint32_t> PlainStarts(const std::string& content)
    {
        std::vector<uint32_t> starts{0};
        // The list starts at 0 and adds the offset after each CR LF, so n records give n + 1
        // entries, the last being the file's size.
        for (size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at + 2))
            starts.push_back(static_cast<uint32_t>(at + 2));
        return starts; // the last entry is one past the last record
    }
};

TEST_F(DelimitedOffsetTableTest, FarRecordsLandWhereAPlainScanFindsThem)
{
    const std::string content = Content(1000, "r");
    const std::vector<uint32_t> plain = PlainStarts(content);
    TVekDatabaseUnStructured& file = OpenDelimited(content);
    ASSERT_EQ(file.GetRecordCount(), 1000u);
    // The count leaves one start for every kOffsetStride records, plus one more.
    EXPECT_EQ(m_description->GetRecordOffsets().Starts.size(), 1000u / TFileDescription::kOffsetStride + 1);
    // Forward, far back, near back, exactly on a stride, the last, one past it.
    const uint32_t visits[] = {999, 3, 998, 500, 31, 32, 33, 960, 0, 64, 1000, 999, 1};
    for (uint32_t record : visits) {
        SCOPED_TRACE(record);
        // Record 1000 is the end of the file, which FindRecordStart still gives; record 1001 lies
        // past it and gives no start.
        ASSERT_EQ(file.FindRecordStart(record), std::optional<uint32_t>(plain[record]));
        if (record < 1000) {
            ASSERT_TRUE(file.GoToRecord(record));
            EXPECT_EQ(Field(0), "r" + std::to_string(record));
        }
    }
    EXPECT_EQ(file.FindRecordStart(1001), std::nullopt);
}

TEST_F(DelimitedOffsetTableTest, AFileChangedBehindTheTableIsScannedAgain)
{
    TVekDatabaseUnStructured& file = OpenDelimited(Content(200, "a"));
    ASSERT_EQ(file.GetRecordCount(), 200u);
    ASSERT_TRUE(file.GoToRecord(150));
    // Another writer puts longer records in (a new size): the old table
    // would point into the middle of records.
    const std::string changed = Content(300, "bbbb");
    // MakeFile rewrites d.dat under the open file, now with 300 records of a longer tag.
    MakeFile("d.dat", changed);
    const std::vector<uint32_t> plain = PlainStarts(changed);
    // The lookup must match the new bytes, and the table's count of 300 shows it was built again
    // from them.
    EXPECT_EQ(file.FindRecordStart(100), std::optional<uint32_t>(plain[100]));
    EXPECT_EQ(m_description->GetRecordOffsets().RecordCount, 300u);
}

TEST_F(DelimitedOffsetTableTest, AWriteOfThisProcessDropsTheTable)
{
    TVekDatabaseUnStructured& file = OpenDelimited(Content(100, "r"));
    ASSERT_EQ(file.GetRecordCount(), 100u);
    ASSERT_FALSE(m_description->GetRecordOffsets().Starts.empty());
    ASSERT_TRUE(file.GoToRecord(10));
    // A 25-byte field in place of "r10" lengthens record 10 and moves every later start; the table
    // is left empty after the write.
    ASSERT_EQ(file.WriteField(0, "a much longer first field", 25), 25);
    EXPECT_TRUE(m_description->GetRecordOffsets().Starts.empty());
    const std::vector<uint32_t> plain = PlainStarts(Bytes());
    // Later lookups, made without a table, still find the starts that a plain scan of the new
    // bytes gives.
    ASSERT_TRUE(file.GoToRecord(90));
    EXPECT_EQ(file.FindRecordStart(40), std::optional<uint32_t>(plain[40]));
    EXPECT_EQ(file.FindRecordStart(90), std::optional<uint32_t>(plain[90]));
}
