// A program line of FRD, FWR, FSK or FUP runs two ways: through the token
// list and its instruction object, or from its filled arguments by the file
// family's direct runner. Each case runs one line under test several times
// in a loop (its arguments change with the loop's counter), once with each
// way forced for that line, and both ways must leave the same record: per
// run the way out of the line (on, the "yes" target or the "no" target),
// the results 99, 96 and 95 and the variables the line reads into, and at
// the end every variable from 95 on, every box and the data file's bytes.
// The counts of the ways the line took show that each way really ran.
#include "FileScriptFixture.h"

#include "foundation/TDataFileCache.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/FileCalls.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using Way = TVekInterpreter::LineWay;

struct FileLineCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files; // project files before the run
    std::vector<std::string> Setup; // lines before the loop
    std::string Line; // the line under test; Z9 is the loop's counter (0, 1, ...)
    uint32_t Runs = 4;
    std::vector<std::string> After = {}; // lines after it in the loop
    const char* File = "GI.dat"; // whose bytes are compared
    bool DiskFull = false; // every write at an offset fails (written through)
    bool Direct = true; // the line runs directly (its count fits, its filled values fit the fill buffer)
};

// A delimited file: plain records, empty fields, an empty record, a record
// longer than a page of the cache, and a last line without its terminator.
const std::string kDelimited = "0;ITEM0;17\r\n"
                               ";;\r\n"
                               "\r\n"
                               "2;" + std::string(5000, 'x') + ";9\r\n"
                               "3;ITEM3;\r\n"
                               "4;last";

// A sorted fixed-width file of one key field (7), a name (10) and a
// quantity (5): keys 0, 2, 4, 6.
const std::string kKeyed = "0000000;ITEM0     ;00010\r\n"
                           "0000002;ITEM2     ;00012\r\n"
                           "0000004;ITEM4     ;00014\r\n"
                           "0000006;ITEM6     ;00016\r\n";

const std::string kKeyedDefinition = "FDF|KY||K|||;|1|7|10|5";
const std::string kKeyedLayout = "FDS|KY|F|R;Z||L;B||R;Z|";

const std::vector<FileLineCase> kCases = {
    // FWR
    {"FWR of delimited records", {}, {"FDF|GI||K|||;|0|0"}, "FWR|GI|F|&Z9;ITEM&Z9;17"},
    {"FWR of an empty record and of the default", {}, {"FDF|GI||K|||;|0|0"}, "FWR|GI|F|", 2,
        {"FWR|GI|F|&!"}},
    {"FWR of a record longer than a cache page (filled past the fill buffer: its object way)", {},
        {"FDF|GI||K|||;|0|0", "VMV|A6|0123456789abcdef", "VMV|A6|&A6&A6", "VMV|A6|&A6&A6", "VMV|A6|&A6&A6",
            "VMV|A6|&A6&A6", "VMV|A6|&A6&A6", "VMV|A6|&A6&A6", "VMV|A6|&A6&A6"},
        "FWR|GI|F|&Z9;&A6;&A6", 4, {}, "GI.dat", false, false},
    {"FWR of records across cache pages", {},
        {"FDF|GI||K|||;|0|0", "VMV|A6|0123456789abcdef", "VMV|A6|&A6&A6", "VMV|A6|&A6&A6", "VMV|A6|&A6&A6",
            "VMV|A6|&A6&A6"},
        "FWR|GI|F|&Z9;&A6;&A6;&A6", 20},
    {"FWR with more values than a delimited file takes", {}, {"FDF|GI||K|||;|0|0"}, "FWR|GI|F|a|b"},
    {"FWR by position", {}, {"FDF|GI||K|||;|0|0"}, "FWR|GI|P|0|&Z9;p"},
    {"FWR by position of a field a delimited file lacks", {}, {"FDF|GI||K|||;|0|0"}, "FWR|GI|P|1|&Z9;p|2|x"},
    {"FWR of keyed fixed records in key order", {{"KY.dat", kKeyed}}, {kKeyedDefinition, kKeyedLayout},
        "FWR|KY|F|&Z9|new&Z9|&?", 6, {}, "KY.dat"},
    {"FWR of fixed records by position", {{"KY.dat", kKeyed}}, {kKeyedDefinition, kKeyedLayout},
        "FWR|KY|P|3|5|1|1&Z9", 4, {}, "KY.dat"},
    {"FWR of a field a fixed file lacks", {{"KY.dat", kKeyed}}, {kKeyedDefinition}, "FWR|KY|F|1|2|3|4", 3,
        {}, "KY.dat"},
    {"FWR on a full disk", {}, {"FDF|GI||K|||;|0|0"}, "FWR|GI|F|&Z9;full", 3, {}, "GI.dat", true},
    {"FWR without a value", {}, {"FDF|GI||K|||;|0|0"}, "FWR|GI", 2, {}, "GI.dat", false, false},
    // FRD
    {"FRD in order through empty fields, a long record and past the end", {{"GI.dat", kDelimited}},
        {"FDF|GI||K|||;|0|0"}, "FRD|GI|F|A3|A4|A5", 8, {"FSK|GI|N|+1|+1"}},
    {"FRD of the rest of the record into the last variable", {{"GI.dat", kDelimited}},
        {"FDF|GI||K|||;|0|0"}, "FRD|GI|F|A3|A4", 7, {"FSK|GI|N|+1|+1"}},
    {"FRD into more variables than fields and into system ones", {{"GI.dat", kDelimited}},
        {"FDF|GI||K|||;|0|0"}, "FRD|GI|F|A3|A4|A5|A6|98", 7, {"FSK|GI|N|+1|+1"}},
    {"FRD by position", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FRD|GI|P|3|A3|1|A4|0|A5", 7,
        {"FSK|GI|N|+1|+1"}},
    {"FRD by a position the record lacks", {{"KY.dat", kKeyed}}, {kKeyedDefinition}, "FRD|KY|P|&Z9|A3", 5,
        {}, "KY.dat"},
    {"FRD of a fixed file", {{"KY.dat", kKeyed}}, {kKeyedDefinition, kKeyedLayout}, "FRD|KY|F|A3|A4|A5", 5,
        {"FSK|KY|N|+1|+1"}, "KY.dat"},
    {"FRD of a logical file never defined", {}, {}, "FRD|ZZ|F|A3|A4", 3, {}, "ZZ.dat"},
    {"FRD of a closed file", {{"GI.dat", kDelimited}}, {"FDF|GI||A|||;|0|0"}, "FRD|GI|F|A3|A4", 3,
        {"FCL|GI"}},
    {"FRD of a missing file", {}, {"FDF|GI||K|||;|0|0"}, "FRD|GI|F|A3", 3},
    {"FRD in an unknown mode", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FRD|GI|X|A3", 3},
    {"FRD by position of pairs not whole", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"},
        "FRD|GI|P|1|A3|2", 3},
    // FSK
    {"FSK next and past the end", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FSK|GI|N|yes|no", 8},
    {"FSK previous from the last", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0", "FSK|GI|L|+1|+1"},
        "FSK|GI|P|yes|no", 8},
    {"FSK by record number, 0 the current one", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"},
        "FSK|GI|&Z9|yes|no", 8},
    {"FSK by a number that is none", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FSK|GI|1x|yes|no", 3},
    {"FSK by record number with keys", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"},
        "FSK|GI|2|k|yes|no", 3},
    {"FSK by key, half of the keys missing", {{"KY.dat", kKeyed}}, {kKeyedDefinition, kKeyedLayout},
        "FSK|KY|F|&Z9|yes|no", 9, {}, "KY.dat"},
    {"FSK by key from the last, with patterns", {{"KY.dat", kKeyed}}, {kKeyedDefinition, kKeyedLayout},
        "FSK|KY|L|*&Z9|ITEM*|yes|no", 8, {}, "KY.dat"},
    {"FSK by key from the current record", {{"KY.dat", kKeyed}}, {kKeyedDefinition, kKeyedLayout},
        "FSK|KY|N|*||yes|no", 6, {}, "KY.dat"},
    {"FSK by key in the current mode", {{"KY.dat", kKeyed}}, {kKeyedDefinition}, "FSK|KY|C|1|yes|no", 3, {},
        "KY.dat"},
    {"FSK on an empty file", {{"EM.dat", ""}}, {"FDF|EM||K|||;|0|0"}, "FSK|EM|F|yes|no", 3, {}, "EM.dat"},
    {"FSK of a logical file never defined", {}, {}, "FSK|ZZ|F|yes|no", 3, {}, "ZZ.dat"},
    {"FSK to an unknown label", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FSK|GI|N|yes|nowhere", 8},
    {"FSK by line numbers", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FSK|GI|N|+1|+0", 8},
    {"FSK without its targets", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FSK|GI|N|yes", 3,
        {}, "GI.dat", false, false},
    // FUP
    {"FUP of delimited records, longer and shorter", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"},
        "FUP|GI|F|new&Z9", 8, {"FSK|GI|N|+1|+1"}},
    {"FUP that keeps and that defaults", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FUP|GI|F|&?", 3,
        {"FUP|GI|F|&!", "FSK|GI|N|+1|+1"}},
    {"FUP by position without field 1", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FUP|GI|P|2|x", 3},
    {"FUP of fixed records, keys moved", {{"KY.dat", kKeyed}}, {kKeyedDefinition, kKeyedLayout},
        "FUP|KY|F|&Z9|&?|99", 5, {"FSK|KY|N|+1|+1"}, "KY.dat"},
    {"FUP of fixed records by position, the key kept", {{"KY.dat", kKeyed}}, {kKeyedDefinition, kKeyedLayout},
        "FUP|KY|P|2|up&Z9|3|&!", 5, {"FSK|KY|N|+1|+1"}, "KY.dat"},
    {"FUP of an empty file and past the end", {{"EM.dat", ""}}, {"FDF|EM||K|||;|0|0"}, "FUP|EM|F|x&Z9", 3,
        {"FWR|EM|F|w", "FSK|EM|N|+1|+1"}, "EM.dat"},
    {"FUP on a full disk", {{"GI.dat", kDelimited}}, {"FDF|GI||K|||;|0|0"}, "FUP|GI|F|&Z9;full", 3,
        {"FSK|GI|N|+1|+1"}, "GI.dat", true},
};

// Every write at an offset fails as on a full disk.
int64_t FullDiskWriteAt(int, const void*, size_t, int64_t)
{
    errno = ENOSPC;
    return -1;
}

struct Outcome {
    std::vector<std::string> Variables; // 95 to 359
    std::vector<std::wstring> Errors;
    std::string Bytes;
    TVekInterpreter::LineWayCounts Counts;
};

class FileForcedWays : public VekTest::FileScriptFixture {
protected:
    void TearDown() override
    {
        TDataFileCache::SetWriteBehind(true);
        FileScriptFixture::TearDown();
    }

    Outcome Run(const FileLineCase& c, Way way)
    {
        (void)Platform::GetRunFolder();
        std::error_code error;
        std::filesystem::remove_all(Root() / kProject, error);
        std::filesystem::create_directories(Root() / kProject, error);
        for (const auto& [name, content] : c.Files)
            MakeProjectFile(name, content);
        std::vector<std::string> lines = c.Setup;
        lines.push_back("VMV|Z9|0");
        lines.push_back("BLB|again");
        lines.push_back("VMV|A3|-|A4|-|A5|-");
        lines.push_back(c.Line);
        const auto lineNumber = static_cast<uint32_t>(lines.size());
        lines.push_back("VMV|Y0|on|Y1|&99&96");
        lines.push_back("BIF|0|=|0|rec|rec");
        lines.push_back("BLB|yes");
        lines.push_back("VMV|Y0|yes|Y1|&99&96");
        lines.push_back("BIF|0|=|0|rec|rec");
        lines.push_back("BLB|no");
        lines.push_back("VMV|Y0|no|Y1|&99&96");
        lines.push_back("BLB|rec");
        lines.push_back("VMV|X0|&X0&Z9 &Y0 &Y1 [&95] [&A3] [&A4] [&A5];");
        lines.insert(lines.end(), c.After.begin(), c.After.end());
        lines.push_back("VEV|Z9|&Z9+1");
        lines.push_back("BIF|&Z9|<|" + std::to_string(c.Runs) + "|again|+1");

        Outcome outcome;
        const size_t errorsBefore = Errors().size();
        TDataFileCache::SetWriteBehind(!c.DiskFull);
        Platform::FileCalls calls = Platform::GetSystemFileCalls();
        if (c.DiskFull)
            calls.WriteAt = &FullDiskWriteAt;
        {
            Platform::ScopedFileCalls scoped(calls);
            m_beforeStart = [&](TVekInterpreter& interpreter) {
                interpreter.ForceLineWay(lineNumber, way, &outcome.Counts);
            };
            RunScript(lines);
            for (uint32_t n = 95; n < 360; ++n)
                outcome.Variables.push_back(m_interpreter->GetVariables().GetVariable(n)->GetText());
            m_interpreter.reset(); // its thread joined (the counts complete), its files closed
        }
        outcome.Errors = Errors();
        outcome.Errors.erase(outcome.Errors.begin(), outcome.Errors.begin() + static_cast<ptrdiff_t>(errorsBefore));
        outcome.Bytes = ProjectFile(c.File);
        return outcome;
    }
};

TEST_F(FileForcedWays, RecordLinesLeaveTheSameEitherWay)
{
    for (const FileLineCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        const Outcome object = Run(c, Way::Object);
        const Outcome direct = Run(c, Way::Direct);
        EXPECT_FALSE(object.Variables[330 - 95].empty()); // X0: every run recorded
        EXPECT_EQ(direct.Variables, object.Variables);
        EXPECT_EQ(direct.Errors, object.Errors);
        EXPECT_EQ(direct.Bytes, object.Bytes);
        // The ways forced were the ways taken: directly from the line's
        // second run on (its first meeting only hashes it).
        EXPECT_EQ(object.Counts.Object, c.Runs);
        EXPECT_EQ(object.Counts.Direct + object.Counts.Bound, 0u);
        EXPECT_EQ(direct.Counts.Bound, 0u);
        EXPECT_EQ(direct.Counts.Object + direct.Counts.Direct, c.Runs);
        EXPECT_EQ(direct.Counts.Direct, c.Direct ? c.Runs - 1 : 0u);
    }
}

} // namespace
