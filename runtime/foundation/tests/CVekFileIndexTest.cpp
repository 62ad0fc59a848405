/*
 * Tests a record filter and the index built from it over a data file that the fixture describes.
 * CVekFileLogicalCompare parses one condition made of two operands and an operator. When both
 * operands are constants, it decides its own result at once. The condition and a file opener go to
 * CVekFileIndex, which reads the file on Build, or on the first Find, and keeps the positions of
 * passing records in pages of 1024. Matching turns an index into a plain vector of record numbers,
 * so each case compares vectors.
 */
#include "DataFileFixture.h"

#include "foundation/CVekFileIndex.h"
#include "foundation/CVekFileLogicalCompare.h"

#include <string>
#include <vector>

namespace {

using VekTest::DataFileFixture;

class CVekFileIndexTest : public DataFileFixture {
protected:
    // Each open by the index gets a fresh data file from the fixture's current description. The
    // name the index passes is ignored, so the index reads whatever Describe and MakeFile last set
    // up.
    CVekFileIndex::DataFileOpener Opener()
    {
        return [this](std::wstring_view) { return OpenDataFile(*m_description); };
    }

    // The records an index of the condition lists.
    std::vector<int64_t> Matching(const CVekFileLogicalCompare& condition)
    {
        // A constant condition keeps no positions, so its entry numbers are the records
        // themselves. Any other condition maps each entry to its record through GetPosition.
        CVekFileIndex index(L"d", condition, Opener());
        EXPECT_TRUE(index.Build());
        std::vector<int64_t> records;
        for (uint32_t entry = 0; entry < index.GetEntryCount(); ++entry)
            records.push_back(condition.IsConstant() ? entry : index.GetPosition(entry));
        return records;
    }
};

// Result codes: 0 accepted, 1 unknown operator, 2 bad first operand, 3 bad second operand.
// Operators must match their case exactly, so 'eq' and '==' are refused. A field needs a number
// from 1 with nothing after it. A bare 'C' is accepted as a constant with empty text.
TEST(CVekFileLogicalCompare, AddConditionNamesTheFirstFault)
{
    struct Case {
        const wchar_t* First;
        const wchar_t* Operator;
        const wchar_t* Second;
        int32_t Result;
    };
    const Case cases[] = {
        {L"F1", L"EQ", L"CABC", 0},
        {L"F1", L"eq", L"CABC", 1},
        {L"F1", L"==", L"CABC", 1},
        {L"F0", L"EQ", L"CABC", 2},
        {L"X1", L"EQ", L"CABC", 2},
        {L"", L"EQ", L"CABC", 2},
        {L"F", L"EQ", L"C1", 2},
        {L"F1x", L"EQ", L"C1", 2},
        {L"F1", L"EQ", L"X1", 3},
        {L"F1", L"EQ", L"F0", 3},
        {L"C", L">=", L"F12", 0},
    };
    for (const Case& c : cases) {
        CVekFileLogicalCompare condition;
        EXPECT_EQ(condition.AddCondition(c.First, c.Second, c.Operator), c.Result) << c.First << c.Operator << c.Second;
        EXPECT_EQ(condition.IsConstant(), c.Result != 0); // a failed condition stays the new one: every record passes
    }
}

// GetNumber reads the leading number and ignores what follows. Blanks around it are skipped, a
// comma is the decimal mark, and text without a number gives 0. 'nan' also gives 0, and '--3'
// still gives -3.
TEST(CVekFileLogicalCompare, NumbersOfTexts)
{
    const std::pair<const wchar_t*, double> cases[] = {
        {L"  12  ", 12}, {L"-1,5", -1.5}, {L"1,5", 1.5}, {L"2abc", 2}, {L"abc", 0}, {L"", 0},
        {L"--3", -3}, {L"4-", 4}, {L"nan", 0}, {L".5", 0.5},
    };
    for (const auto& [text, number] : cases)
        EXPECT_DOUBLE_EQ(CVekFileLogicalCompare::GetNumber(text), number) << text;
}

// Symbol operators compare as numbers, so 2 < 10 holds. Letter operators compare as texts. Each
// AddCondition replaces the condition before it, so GetConstantResult and IsFirstFieldText follow
// the latest one.
TEST(CVekFileLogicalCompare, ConditionsOfTwoConstantsAreDecidedOnce)
{
    CVekFileLogicalCompare condition;
    EXPECT_TRUE(condition.IsConstant());
    EXPECT_TRUE(condition.Evaluate(nullptr, 0)); // the new condition passes everything
    ASSERT_EQ(condition.AddCondition(L"C2", L"C10", L"<"), 0);
    EXPECT_TRUE(condition.IsConstant());
    EXPECT_TRUE(condition.GetConstantResult());
    ASSERT_EQ(condition.AddCondition(L"C2", L"C10", L"LT"), 0); // as texts "2" is after "10"
    EXPECT_FALSE(condition.GetConstantResult());
    ASSERT_EQ(condition.AddCondition(L"F1", L"CA", L"EQ"), 0);
    EXPECT_TRUE(condition.IsFirstFieldText());
    ASSERT_EQ(condition.AddCondition(L"F2", L"CA", L"EQ"), 0);
    EXPECT_FALSE(condition.IsFirstFieldText());
}

// Fixed-width and delimited files of the same four records.
struct FileKind {
    const char* Name;
    bool Fixed;
    const char* Content;
};
// Both files hold the same four records: 0 is ABC/0, 1 is ABD/-1.5, 2 is AB/2 and 3 is ABC/-2. The
// fixed file pads the text field with blanks on the right and the number field on the left.
const FileKind kKinds[] = {
    {"fixed", true, "ABC  |    0\r\nABD  | -1,5\r\nAB   |    2\r\nABC  |   -2\r\n"},
    {"delimited", false, "ABC|0\r\nABD|-1,5\r\nAB|2\r\nABC|-2\r\n"},
};

// Letter operators compare F1 as text, where 'AB' sorts before 'ABC' and 'ABD' after it. Symbol
// operators compare F2 as a number, so -1,5 lies between -2 and 0.
TEST_F(CVekFileIndexTest, EveryOperatorOnBothFileKinds)
{
    struct Case {
        const wchar_t* First;
        const wchar_t* Operator;
        const wchar_t* Second;
        std::vector<int64_t> Records;
    };
    const Case cases[] = {
        {L"F1", L"EQ", L"CABC", {0, 3}},
        {L"F1", L"NE", L"CABC", {1, 2}},
        {L"F1", L"GT", L"CABC", {1}},
        {L"F1", L"LT", L"CABC", {2}},
        {L"F1", L"GE", L"CABC", {0, 1, 3}},
        {L"F1", L"LE", L"CABC", {0, 2, 3}},
        {L"F2", L"=", L"C0", {0}},
        {L"F2", L"<>", L"C0", {1, 2, 3}},
        {L"F2", L">", L"C-1,5", {0, 2}},
        {L"F2", L"<", L"C0", {1, 3}},
        {L"F2", L">=", L"C-1,5", {0, 1, 2}},
        {L"F2", L"<=", L"C-1,5", {1, 3}},
        {L"CABC", L"LT", L"F1", {1}},        // a constant first: the operator is mirrored
        {L"C0", L">=", L"F2", {0, 1, 3}},
        {L"F1", L"EQ", L"CABCDEFG", {}},     // cut to the field on a fixed file, compared whole on a delimited one
        {L"F1", L"EQ", L"F1", {0, 1, 2, 3}},
    };
    for (const FileKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        // Only the fixed kind gets two 5-byte fields, and SetField sets a blank for the field at
        // index 1.
        if (kind.Fixed) {
            Describe({5, 5});
            SetField(1, 1, ' ');
        } else {
            Describe({});
        }
        MakeFile("d.dat", kind.Content);
        m_description->SetCountKnown(false);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::wstring(c.First) + L" " + c.Operator + L" " + c.Second);
            CVekFileLogicalCompare condition;
            ASSERT_EQ(condition.AddCondition(c.First, c.Second, c.Operator), 0);
            std::vector<int64_t> expected = c.Records;
            if (!kind.Fixed && std::wstring(c.Second) == L"CABCDEFG")
                expected = {};
            EXPECT_EQ(Matching(condition), expected);
        }
    }
}

// A constant compared with a fixed field is padded to the field's width before the comparison.
// With the default blanks, 'ABC' matches 'ABC  ' but not 'ABCDE' or 'ABC x'. After SetField(0, 1,
// '0') the constant is padded on the left, as '00ABC'.
TEST_F(CVekFileIndexTest, AConstantIsPaddedToItsFixedField)
{
    Describe({5, 5});
    MakeFile("d.dat", "ABC  |x    \r\nABCDE|x    \r\nABC x|x    \r\n");
    CVekFileLogicalCompare condition;
    ASSERT_EQ(condition.AddCondition(L"F1", L"CABC", L"EQ"), 0);
    EXPECT_EQ(Matching(condition), std::vector<int64_t>{0});
    SetField(0, 1, '0');
    CVekFileLogicalCompare right;
    ASSERT_EQ(right.AddCondition(L"F1", L"CABC", L"EQ"), 0);
    MakeFile("d.dat", "00ABC|x    \r\nABC  |x    \r\n");
    m_description->SetCountKnown(false);
    EXPECT_EQ(Matching(right), std::vector<int64_t>{0});
}

// The new condition passes every record, so the index holds one entry per record and no pages.
// Find answers the record itself, or -1 past the last one.
TEST_F(CVekFileIndexTest, ConstantConditionsMapEntriesToRecords)
{
    Describe({1});
    MakeFile("d.dat", "a\r\nb\r\nc\r\n");
    CVekFileIndex all(L"d", CVekFileLogicalCompare(), Opener());
    EXPECT_TRUE(all.Build());
    EXPECT_EQ(all.GetEntryCount(), 3u);
    EXPECT_EQ(all.GetPageCount(), 0u);
    EXPECT_EQ(all.Find(2), 2);
    EXPECT_EQ(all.Find(3), -1);

    // '1 = 2' is false for every record, so the index builds and stays empty.
    CVekFileLogicalCompare never;
    ASSERT_EQ(never.AddCondition(L"C1", L"C2", L"="), 0);
    CVekFileIndex none(L"d", never, Opener());
    EXPECT_TRUE(none.Build());
    EXPECT_EQ(none.Find(0), -1);

    // A constant condition needs no file, so it builds empty when the opener gives null. A real
    // filter fails to build in that case, and SetIdentity over its zero entries still finds
    // nothing.
    CVekFileIndex unopened(L"d", CVekFileLogicalCompare(), [](std::wstring_view) { return nullptr; });
    EXPECT_TRUE(unopened.Build()); // built and empty
    EXPECT_EQ(unopened.GetEntryCount(), 0u);
    CVekFileLogicalCompare filter;
    ASSERT_EQ(filter.AddCondition(L"F1", L"Cb", L"EQ"), 0);
    CVekFileIndex filteredUnopened(L"d", filter, [](std::wstring_view) { return nullptr; });
    EXPECT_FALSE(filteredUnopened.Build());
    EXPECT_EQ(filteredUnopened.Find(1), -1);
    filteredUnopened.SetIdentity(true);
    EXPECT_EQ(filteredUnopened.Find(0), -1); // identity over no entries
}

// Every even record of the 2100 matches, giving 1050 entries: 1024 in the first page and 26 in the
// second. Find maps a record to its entry, so record 2048 is entry 1024. Odd records are not in
// the index and give -1.
TEST_F(CVekFileIndexTest, MatchesFillPagesOf1024)
{
    Describe({1});
    std::string content;
    for (int i = 0; i < 2100; ++i)
        content += (i % 2 == 0) ? "y\r\n" : "n\r\n";
    MakeFile("d.dat", content);
    CVekFileLogicalCompare condition;
    ASSERT_EQ(condition.AddCondition(L"F1", L"Cy", L"EQ"), 0);
    CVekFileIndex index(L"d", condition, Opener());
    EXPECT_EQ(index.Find(2048), 1024); // builds on first need
    EXPECT_TRUE(index.IsBuilt());
    EXPECT_EQ(index.GetEntryCount(), 1050u);
    EXPECT_EQ(index.GetPageCount(), 2u);
    EXPECT_EQ(index.GetPosition(1023), 2046);
    EXPECT_EQ(index.GetPosition(1024), 2048); // the first slot of the second page
    EXPECT_EQ(index.GetPosition(1049), 2098);
    EXPECT_EQ(index.GetPosition(1050), -1);
    EXPECT_EQ(index.Find(2049), -1);
    // SetIdentity makes Find answer the record itself, but only below the entry count, which is
    // why 2049 is refused and 7 is answered. A new Build turns identity off again.
    index.SetIdentity(true);
    EXPECT_EQ(index.Find(2049), -1); // beyond the entries
    EXPECT_EQ(index.Find(7), 7);
    EXPECT_TRUE(index.Build());
    EXPECT_FALSE(index.IsIdentity());
}

// Building reads every record, yet the description's current record, set to 1, is the same
// afterwards.
TEST_F(CVekFileIndexTest, TheBuildKeepsTheFilesCurrentRecord)
{
    Describe({1});
    MakeFile("d.dat", "a\r\nb\r\nc\r\n");
    m_description->SetCurrentRecord(1);
    CVekFileLogicalCompare condition;
    ASSERT_EQ(condition.AddCondition(L"F1", L"Cc", L"NE"), 0);
    EXPECT_EQ(Matching(condition), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(m_description->GetCurrentRecord(), 1u);
}

} // namespace
