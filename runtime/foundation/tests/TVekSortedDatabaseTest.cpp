/*
 * Exercises TVekSortedDatabase over a delimited file described by DataFileFixture: sorting in
 * memory and in the file, choosing between binary and linear search, and keeping new records in
 * key order as they are written. Describe sets the field widths, delimiter, terminator and number
 * of key fields, Open builds the database from given bytes, and Bytes reads the host file back.
 * Each reopen with new contents first closes the previous file through m_file.reset() and, where
 * the contents change, clears the description's known count. A fake write call interrupts both
 * sorts to check that the file is left as it was.
 */
#include "DataFileFixture.h"

#include "foundation/TException.h"
#include "foundation/TVekSortedDatabase.h"
#include "platform/FileCalls.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using VekTest::DataFileFixture;

class TVekSortedDatabaseTest : public DataFileFixture {
protected:
    // Two fields: a 3-wide key and a 2-wide value.
    TVekSortedDatabase& OpenSorted(std::string_view content, uint32_t keyFields = 1)
    {
        // Widths 3 and 2, '|' between fields and "\r\n" after each record; keyFields of the
        // leading fields are the sort key. The dynamic_cast throws std::bad_cast if Open gives
        // some other database.
        Describe({3, 2}, '|', "\r\n", keyFields);
        return dynamic_cast<TVekSortedDatabase&>(Open(content));
    }

    std::vector<std::string> HostNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Root())) {
            // The ".vekrun" entry is skipped so that only data files and any leftover temporaries
            // are listed.
            if (entry.path().filename() != ".vekrun")
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    static std::string Join(const std::vector<std::string>& records)
    {
        std::string bytes;
        for (const std::string& record : records)
            bytes += record;
        return bytes;
    }
};

TEST_F(TVekSortedDatabaseTest, GapSequenceStartsBelowANinthOfTheRecords)
{
    // The expected gaps follow h = 3h + 1 (1, 4, 13, 40, 121, ...), growing while h is at most
    // count / 9: for 1000, 1000 / 9 = 111, and 40 grows to 121, which passes 111 and is the
    // result. Counts 0 and 1 give 0.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {8, 1}, {9, 4}, {13, 4}, {36, 13}, {100, 13}, {1000, 121}, {100000, 29524},
    };
    for (const auto& [count, gap] : cases)
        EXPECT_EQ(TVekSortedDatabase::FirstGap(count), gap) << count;
}

TEST_F(TVekSortedDatabaseTest, SortOrdersWholeRecordsAndRewritesMovedTerminators)
{
    // Equal keys end in the order of their other fields; a moved record gets
    // the description's terminator, an unmoved one keeps its bytes.
    TVekSortedDatabase& file = OpenSorted("AAA|01\n\nCCC|02\r\nBBB|09\r\nBBB|01\r\nAAA|00\r\n");
    file.Sort();
    EXPECT_EQ(Bytes(), "AAA|00\r\nAAA|01\r\nBBB|01\r\nBBB|09\r\nCCC|02\r\n");
    m_file.reset();

    for (const char* content : {"", "ZZZ|99\n\n"}) {
        m_description->SetCountKnown(false);
        TVekSortedDatabase& small = OpenSorted(content);
        small.Sort();
        EXPECT_EQ(Bytes(), content); // 0 or 1 records: unchanged
        m_file.reset();
    }
}

TEST_F(TVekSortedDatabaseTest, SortInMemoryAndInTheFileGiveTheSameBytes)
{
    // The fixed seed repeats the same 1000 records each run, and six letters over three places
    // give many equal keys, so the value field often breaks the tie; with equal widths and
    // terminators, std::sort on whole record strings gives the expected order.
    std::mt19937 random(7);
    std::vector<std::string> records;
    for (int i = 0; i < 1000; ++i) {
        std::string key(3, 'A');
        for (char& c : key)
            c = static_cast<char>('A' + random() % 6);
        records.push_back(key + "|" + std::to_string(10 + random() % 90) + "\r\n");
    }
    std::string content = Join(records);
    std::vector<std::string> sorted = records;
    std::sort(sorted.begin(), sorted.end());

    TVekSortedDatabase& inMemory = OpenSorted(content);
    inMemory.Sort();
    EXPECT_EQ(Bytes(), Join(sorted));
    m_file.reset();

    m_description->SetCountKnown(false);
    TVekSortedDatabase& inFile = OpenSorted(content);
    inFile.SortInFile();
    EXPECT_EQ(Bytes(), Join(sorted));
}

// The first write stores half its bytes, then the disk is full.
int g_writeCalls = 0;
// Only the first call with more than one byte writes anything, and then only half; every other
// call fails with ENOSPC.
int64_t HalfThenDiskFull(int fd, const void* buffer, size_t count)
{
    if (++g_writeCalls == 1 && count > 1)
        return ::write(fd, buffer, count / 2);
    errno = ENOSPC;
    return -1;
}

TEST_F(TVekSortedDatabaseTest, ASortCutShortLeavesTheFileAsItWas)
{
    std::vector<std::string> records;
    // Records run from i = 999 down to 0, so every one must move; i = 123 gives "BCD|43\r\n" (10 +
    // 123 % 90 = 43).
    for (int i = 999; i >= 0; --i)
        records.push_back(std::string{char('A' + i / 100), char('A' + i / 10 % 10), char('A' + i % 10)} + "|"
            + std::to_string(10 + i % 90) + "\r\n");
    // The trailing "TAIL" has no terminator and is expected to stay last, after the sorted
    // records.
    const std::string content = Join(records) + "TAIL"; // and part of a record
    std::vector<std::string> sorted = records;
    std::sort(sorted.begin(), sorted.end());

    const struct {
        const char* Label;
        // A pointer to member lets one loop run both sorts through the same failure.
        void (TVekSortedDatabase::*Sort)();
    } cases[] = {
        {"in memory", &TVekSortedDatabase::Sort},
        {"in the file", &TVekSortedDatabase::SortInFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        m_description->SetCountKnown(false);
        TVekSortedDatabase& file = OpenSorted(content);
        {
            g_writeCalls = 0;
            Platform::FileCalls calls;
            calls.Write = &HalfThenDiskFull;
            // The failing write applies only inside this block, so the sort that follows it uses
            // the normal write.
            Platform::ScopedFileCalls failing(calls);
            EXPECT_THROW((file.*c.Sort)(), TXCeptFile);
        }
        // Beyond the throw, a write must actually have been attempted, the bytes must be unchanged
        // and no temporary file may remain beside d.dat.
        EXPECT_GT(g_writeCalls, 0);
        EXPECT_EQ(Bytes(), content);
        EXPECT_EQ(HostNames(), std::vector<std::string>{"d.dat"}); // no temporary left
        (file.*c.Sort)(); // the file is open again and sorts
        EXPECT_EQ(Bytes(), Join(sorted) + "TAIL");
        m_file.reset();
    }
}

TEST_F(TVekSortedDatabaseTest, KeysUsableForBinarySearch)
{
    struct Case {
        std::vector<const char*> Keys;
        bool Binary;
    };
    // A wildcard may stand anywhere in the last key, but in an earlier key only as its last byte,
    // and only when that key is at least two bytes long; an empty earlier key also forces the
    // linear search.
    const Case cases[] = {
        {{}, true},
        {{"AB*"}, true},
        {{"?B*"}, true},     // anywhere in the last key
        {{"AB*", "C"}, true}, // last in an earlier key of two bytes or more
        {{"*", "C"}, false},
        {{"A*B", "C"}, false},
        {{"A?", "C"}, true},
        {{"AB", ""}, false},
    };
    for (const Case& c : cases) {
        std::vector<TVekFileKey> keys;
        for (size_t k = 0; k < c.Keys.size(); ++k)
            keys.emplace_back(static_cast<int32_t>(k), c.Keys[k]);
        EXPECT_EQ(TVekSortedDatabase::KeysAllowBinarySearch(keys.data(), static_cast<uint32_t>(keys.size())), c.Binary)
            << (c.Keys.empty() ? "" : c.Keys[0]);
    }
}

TEST_F(TVekSortedDatabaseTest, BinarySearchIsExactWhereTheLinearOneIgnoresCase)
{
    // Two key fields, so keys on fields 0 and 1 can both take part in a binary search.
    TVekSortedDatabase& file = OpenSorted("AAA|01\r\nABC|02\r\nBBB|03\r\n", 2);
    uint32_t index = 99;
    const TVekFileKey exact(0, "AB*");
    EXPECT_TRUE(file.Find(0, TVekDatabase::kForward, &exact, 1, index));
    EXPECT_EQ(index, 1u);
    const TVekFileKey lower(0, "ab*"); // binary search: case counts
    // The binary search compares bytes exactly, so "ab*" does not match ABC.
    EXPECT_FALSE(file.Find(0, TVekDatabase::kForward, &lower, 1, index));
    const TVekFileKey starThenValue[] = {TVekFileKey(0, "*"), TVekFileKey(1, "03")};
    // A lone "*" in the first key forces the linear search, which then finds BBB|03 by its value
    // field at index 2.
    EXPECT_TRUE(file.Find(0, TVekDatabase::kForward, starThenValue, 2, index)); // linear
    EXPECT_EQ(index, 2u);
    const TVekFileKey lowerThenValue[] = {TVekFileKey(0, "a*"), TVekFileKey(1, "0?"), TVekFileKey(0, "*")};
    // The linear search ignores case: "a*" matches AAA and "0?" matches 01, giving record 0.
    EXPECT_TRUE(file.Find(0, TVekDatabase::kForward, lowerThenValue, 3, index)); // more keys than key fields: linear
    EXPECT_EQ(index, 0u);
}

TEST_F(TVekSortedDatabaseTest, RunsOfEqualKeysAndFailedSearches)
{
    TVekSortedDatabase& file = OpenSorted("AAA|01\r\nBBB|01\r\nBBB|02\r\nBBB|03\r\nBBB|04\r\nDDD|01\r\n");
    const TVekFileKey key(0, "BBB");
    uint32_t index = 99;
    ASSERT_TRUE(file.Find(0, TVekDatabase::kForward, &key, 1, index));
    EXPECT_EQ(index, 1u); // the first of the run
    ASSERT_TRUE(file.Find(3, TVekDatabase::kForward, &key, 1, index));
    EXPECT_EQ(index, 3u); // the first at or after the start
    // Searching backward from DDD at index 5 gives the last BBB, index 4.
    ASSERT_TRUE(file.Find(5, TVekDatabase::kBackward, &key, 1, index));
    EXPECT_EQ(index, 4u); // the last at or before the start
    ASSERT_TRUE(file.Find(2, TVekDatabase::kBackward, &key, 1, index));
    EXPECT_EQ(index, 2u);
    // A successful Find also makes the found record current.
    EXPECT_EQ(file.GetCurrentRecord(), 2u);

    const TVekFileKey ccc(0, "CCC");
    EXPECT_FALSE(file.Find(0, TVekDatabase::kForward, &ccc, 1, index));
    // A failed search leaves the current record where the key would be inserted.
    EXPECT_EQ(file.GetCurrentRecord(), 5u); // before DDD, where CCC would stand
    const TVekFileKey zzz(0, "ZZZ");
    EXPECT_FALSE(file.Find(0, TVekDatabase::kForward, &zzz, 1, index));
    EXPECT_EQ(file.GetCurrentRecord(), 6u); // one past the last
    m_file.reset();

    m_description->SetCountKnown(false);
    TVekSortedDatabase& empty = OpenSorted("");
    index = 99;
    EXPECT_FALSE(empty.Find(0, TVekDatabase::kForward, &key, 1, index));
    EXPECT_EQ(index, 0u);
}

TEST_F(TVekSortedDatabaseTest, WritingAValueMovesANewRecordToItsPlace)
{
    Describe({3, 3}, '|', "\r\n", 1);
    // Field 1 is right-aligned with a '0' fill, so "9" is stored as "009".
    SetField(1, 1, '0'); // right-aligned, zero-filled: a moved record pads as any write
    TVekDatabase& file = Open("AAA|001\r\nBBB|001\r\nBBB|002\r\nDDD|001\r\n");
    ASSERT_EQ(file.NewRecord(), 4u);
    ASSERT_EQ(file.WriteField(0, "BBB", 3), 3);
    // Writing only the key leaves the new record at the end, without a terminator yet.
    EXPECT_EQ(Bytes(), "AAA|001\r\nBBB|001\r\nBBB|002\r\nDDD|001\r\nBBB|"); // a key field stays in place
    ASSERT_EQ(file.WriteField(1, "9", 1), 3);
    // Writing the value moves the record to index 2, after the first BBB and ahead of BBB|002, so
    // the value field does not decide where it goes; each field write returns the padded width, 3.
    EXPECT_EQ(Bytes(), "AAA|001\r\nBBB|001\r\nBBB|009\r\nBBB|002\r\nDDD|001\r\n"); // right after the first BBB
    EXPECT_EQ(file.GetCurrentRecord(), 2u);
    EXPECT_EQ(file.GetRecordCount(), 5u);

    ASSERT_EQ(file.NewRecord(), 5u);
    ASSERT_EQ(file.WriteField(0, "CCC", 3), 3);
    ASSERT_EQ(file.WriteField(1, "77", 2), 3);
    EXPECT_EQ(Bytes(), "AAA|001\r\nBBB|001\r\nBBB|009\r\nBBB|002\r\nCCC|077\r\nDDD|001\r\n");
    ASSERT_EQ(file.NewRecord(), 6u);
    ASSERT_EQ(file.WriteField(0, "ZZ", 2), 3);
    ASSERT_EQ(file.WriteField(1, "1", 1), 3);
    // "ZZ" is padded with a space to "ZZ " and sorts after DDD, so the record stays last.
    EXPECT_EQ(Bytes(), "AAA|001\r\nBBB|001\r\nBBB|009\r\nBBB|002\r\nCCC|077\r\nDDD|001\r\nZZ |001\r\n");
    EXPECT_EQ(file.GetRecordCount(), 7u);

    ASSERT_TRUE(file.GoToRecord(0));
    ASSERT_EQ(file.WriteField(0, "EEE", 3), 3); // an existing record's key: written in place
    // Changing an existing record's key does not move it, even though EEE now sorts out of order.
    EXPECT_EQ(Bytes().substr(0, 9), "EEE|001\r\n");
    // Field 2 lies past the two described fields, so the write returns -1.
    EXPECT_EQ(file.WriteField(2, "x", 1), -1);
}

} // namespace
