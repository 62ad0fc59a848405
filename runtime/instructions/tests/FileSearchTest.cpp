// Positioning, searching, updating, deleting and checking records through
// scripts, on a sorted fixed-width file and on a delimited file.
#include "FileScriptFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The fixture shares one sorted test file and two helpers among all the tests that follow: one to
// append script lines and one to check many variables.
class FileSearch : public VekTest::FileScriptFixture {
protected:
    // A sorted file: a 3-digit key (right-aligned, zero-filled) and a name,
    // with a run of three equal keys.
    static std::vector<std::string> SortedFile()
    {
        // The records are written out of key order, as keys 3, 5, 1, 3 and 3. The tests expect the
        // stored file to end up sorted as a, b, c, d, e at positions 1 to 5, with b, c and d
        // forming the run of key 003.
        return {
            "FDF|CU||||||1|3|5",
            "FDS|CU|F|R;Z||L|",
            "FWR|CU|F|3|b",
            "FWR|CU|F|5|e",
            "FWR|CU|F|1|a",
            "FWR|CU|F|3|c",
            "FWR|CU|F|3|d",
        };
    }
    void ExpectVariables(const std::vector<std::pair<const char*, const char*>>& expected)
    {
        // Streaming the name into the failure message shows which variable differs when several
        // are checked at once.
        for (const auto& [name, value] : expected)
            EXPECT_EQ(Variable(name), value) << name;
    }
    // The lines are taken by value so the helper can append to that copy and return it, leaving
    // the caller's list untouched.
    std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more)
    {
        // The setup lines come first, so the file exists and holds its records before any added
        // statement runs.
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    }
};

TEST_F(FileSearch, SeeksBothEndsOfARunOfEqualKeysAndByPosition)
{
    RunScript(With(SortedFile(), {
        "FSK|CU|F|3|+1|+2",
        "FRD|CU|F|A0|A1",
        "VMV|A2|&96",
        "FSK|CU|L|3|+1|+2",
        "FRD|CU|F|A3|A4",
        "VMV|A5|&96",
        // Nothing after the run: not found, the record stays.
        "FSK|CU|N|3|+2|+1",
        "VMV|A6|&99&96&95",
        "FSK|CU|P|3|+1|+2",
        "VMV|A7|&96",
        "FSK|CU|F|00*|+1|+2",
        "VMV|A8|&96",
        "FSK|CU|L|+1|+2",
        "VMV|A9|&96",
        "FSK|CU|P|+1|+2",
        "VMV|B0|&96",
        "FSK|CU|2|+1|+2",
        "VMV|B1|&96",
        "FSK|CU|9|+2|+1",
        "VMV|B2|&99&96",
        "FSK|CU|-1|+2|+1",
        "VMV|B3|&99&96",
        "FSK|CU||+1|+2",
        "VMV|B4|&99&96",
        "FSK|CU|F|4|+2|+1",
        "VMV|B5|&99&96&95",
        "FSK|CU|F|+1|+2",
        "FSK|CU|P|+2|+1",
        "VMV|B6|&99&96&95",
    }));
    // Each key is zero-filled to 3 digits and each name is padded to 5 characters. Equal keys keep
    // the order in which they were written: b, then c, then d.
    EXPECT_EQ(ProjectFile("CU.dat"), "001|a    \r\n003|b    \r\n003|c    \r\n003|d    \r\n005|e    \r\n");
    // In this trace, F on key 3 gives position 2 and L gives position 4. N finds nothing after the
    // run and stays at 4. Every variable that starts with 1 holds a failed status followed by the
    // position, which is unchanged.
    ExpectVariables({
        {"A0", "003"}, {"A1", "b    "}, {"A2", "000002"},
        {"A3", "003"}, {"A4", "d    "}, {"A5", "000004"},
        {"A6", "1000004The record was not found"},
        {"A7", "000003"}, {"A8", "000001"}, {"A9", "000005"}, {"B0", "000004"}, {"B1", "000002"},
        {"B2", "1000002"}, {"B3", "1000002"}, {"B4", "0000002"},
        {"B5", "1000002The record was not found"},
        {"B6", "1000001The record was not found"},
    });
    // Not-found seeks and out-of-range positions are reported only through status variables, never
    // as error boxes.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FileSearch, RefusesBadSeekArguments)
{
    RunScript(With(SortedFile(), {
        "FSK|CU|C|3|+1|+2",
        "FSK|CU|4|3|+1|+2",
        "FSK|CU|Q|+1|+2",
        "FSK|CU|F|+1",
        "FUP|CU|F|1|2|3",
        "FUP|CU|P|-1|x",
    }));
    // One error box per refused statement, in script order.
    const std::vector<std::wstring> expected = {
        L"Invalid parameter #3", L"Bad number of parameters", L"Invalid parameter #2",
        L"Bad number of parameters", L"Bad number of parameters", L"Invalid parameter #3",
    };
    EXPECT_EQ(Errors(), expected);
}

TEST_F(FileSearch, SeeksAnEmptyOrMissingFileToTheLineOfNotFound)
{
    RunScript({
        "FDF|EM||||||0|3",
        "FSK|EM|F|+2|+1",
        "VMV|A0|&99&95",
    });
    // With no records, the status is 1 and the not-found text is the empty-file message.
    EXPECT_EQ(Variable("A0"), "1The file is empty");
}

TEST_F(FileSearch, UpdatesInPlaceOrMovesARecordWhoseKeyChanged)
{
    RunScript(With(SortedFile(), {
        "FDS|CU|F|R;Z|9|L|none",
        "FSK|CU|F|3|+1|+2",
        "FUP|CU|F|&?|bb",
        "VMV|A0|&99",
        "FSK|CU|F|1|+1|+2",
        "FUP|CU|P|1|4",
        "FSK|CU|L|4|+1|+2",
        "VMV|A1|&96",
        "FSK|CU|L|+1|+2",
        "FUP|CU|P|2|&!",
        "FSK|CU|F|3|+1|+2",
        "FUP|CU|F|&!|&?",
    }));
    // The record with key 3 and name b is rewritten under key 009 as "bb" and moves to the end.
    // The record a moves from key 001 to 004, ahead of e.
    EXPECT_EQ(ProjectFile("CU.dat"),
        "003|c    \r\n003|d    \r\n004|a    \r\n005|none \r\n009|bb   \r\n");
    ExpectVariables({{"A0", "0"}, {"A1", "000004"}});
}

TEST_F(FileSearch, DeletesMatchingRecordsOrTheCurrentOne)
{
    RunScript(With(SortedFile(), {
        "FDL|CU|+1|+2|3",
        "VMV|A0|&99&98&96",
        "FDL|CU|+2|+1|7",
        "VMV|A1|&99&98",
        "FSK|CU|L|+1|+2",
        "FDL|CU",
        "VMV|A2|&98&96",
        "FDL|CU",
        "FDL|CU|+2|+1",
        "VMV|A3|&99",
    }));
    EXPECT_EQ(ProjectFile("CU.dat"), "");
    // A0 is the status 0, then the count of 3 deleted records, then position 1. A1 has 0 deleted.
    // Once the file is empty, a delete with no key fails with status 1.
    ExpectVariables({{"A0", "0000003000001"}, {"A1", "0000000"}, {"A2", "000001000001"}, {"A3", "1"}});
}

TEST_F(FileSearch, UpdatesAndDeletesDelimitedRecords)
{
    RunScript({
        "FDF|DL|||||;|0|0",
        "FDS|DL|F||dflt",
        "FWR|DL|F|one",
        "FWR|DL|F|two",
        "FWR|DL|F|three",
        "FSK|DL|2|+1|+2",
        "FUP|DL|F|second;2",
        "VMV|A0|&96",
        "FSK|DL|F|thr*|+1|+2",
        "FUP|DL|F|&?",
        "FSK|DL|F|one|+1|+2",
        "FUP|DL|P|1|&!",
        "FDL|DL|+1|+1|dflt",
        "VMV|A1|&98",
    });
    // A record at a position is replaced whole by "second;2". The record holding the default
    // "dflt" is the one deleted.
    EXPECT_EQ(ProjectFile("DL.dat"), "second;2\r\nthree\r\n");
    ExpectVariables({{"A0", "000002"}, {"A1", "000001"}});
}

TEST_F(FileSearch, ChecksAFileAndAMissingOne)
{
    // "123456789" (a one-byte terminator "9"): its CRC-16 with register and
    // result complemented is 0xB4C8.
    RunScript({
        "FDF|CK|||||;x9|0|0",
        "FWR|CK|F|12345678",
        "FCK|CK|+1|+2|D0|D1|D2|D3|D4",
        "VMV|A0|&99&97",
        "VMV|A2|&98",
        "FCK|NO|+2|+1|E0|E1|E2|E3|E4",
        "VMV|A1|&99&97&98",
    });
    // The one-byte terminator "9" takes the place of CRLF, making nine bytes. That matches D1
    // (000009) and the CRC in D4: 46280 is 0xB4C8.
    EXPECT_EQ(ProjectFile("CK.dat"), "123456789");
    ExpectVariables({
        {"A0", "0000009"}, {"D1", "000009"}, {"D2", "000001"}, {"D3", "000001"}, {"D4", "46280"},
        {"A1", "1000000000000000"}, {"E0", "00000000000000"}, {"E1", "00000"}, {"E4", "00000"},
    });
    // The file's time, as the clock gives the year.
    EXPECT_EQ(Variable("D0").size(), 14u);
    // D0 is a 14-digit timestamp. Only its century prefix is fixed, so only that is checked.
    EXPECT_EQ(Variable("D0").substr(0, 2), "20");
    // A2 was set from variable 98 after the check, which holds the same file time as D0.
    EXPECT_EQ(Variable("D0"), Variable("A2"));
}

} // namespace
