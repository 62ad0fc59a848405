// Defining, writing and reading data files through scripts: fixed-width files
// with key fields and delimited files, checked by their exact bytes and the
// variables the script filled.
#include "FileScriptFixture.h"

#include "instructions/FileFamily.h"

#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "instructions/TVekFctFile.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

class FileRecords : public VekTest::FileScriptFixture {
};

TEST_F(FileRecords, WritesAFixedWidthFileInKeyOrderAndReadsItBack)
{
    RunScript({
        "FDF|CU||||||1|3|5|4",
        "FDS|CU|F|R;Z||L|xx|L;*|dflt",
        "FWR|CU|F|7|bob|ab",
        "VMV|A0|&96",
        "FWR|CU|F|3|al|&!",
        "VMV|A1|&96",
        "FWR|CU|P|1|7|2|zed",
        "VMV|A2|&96",
        "FWR|CU|F|5",
        "VMV|A3|&96",
        "FRD|CU|F|B0|B1",
        "FRD|CU|P|2|B2||B3",
        "FRD|CU|F|B4|B5|B6|B7",
        "FWR|CU|F|1|&?|&!",
        "VMV|A4|&96",
    });
    // Equal keys keep their order of writing; fields not given hold their
    // defaults, filled and aligned as described.
    EXPECT_EQ(ProjectFile("CU.dat"), "001|xx   |dflt\r\n"
                                     "003|al   |dflt\r\n"
                                     "005|xx   |dflt\r\n"
                                     "007|bob  |ab**\r\n"
                                     "007|zed  |dflt\r\n");
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"A0", "000001"}, {"A1", "000001"}, {"A2", "000003"}, {"A3", "000002"}, {"A4", "000001"},
        {"B0", "005"}, {"B1", "xx   dflt"}, {"B2", "xx   "}, {"B3", "dflt"},
        {"B4", "005"}, {"B5", "xx   "}, {"B6", "dflt"}, {"B7", ""},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Variable(name), value) << name;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FileRecords, WritesAndReadsADelimitedFile)
{
    RunScript({
        "FDF|DL|||||;|0|0",
        "FDS|DL|F|L|none",
        "FWR|DL|F|p;q;r",
        "FWR|DL|F|&!",
        "FWR|DL|P|1|xyz",
        "VMV|A0|&96",
        "FRD|DL|F|C0",
        "FWR|DL|F|p;q;r",
        "FRD|DL|F|C1|C2",
        "FRD|DL|P|3|C3",
        "FWR|DL|F|a|b",
        "VMV|A1|&99",
    });
    EXPECT_EQ(ProjectFile("DL.dat"), "p;q;r\r\nnone\r\nxyz\r\np;q;r\r\n");
    EXPECT_EQ(Variable("A0"), "000003");
    EXPECT_EQ(Variable("C0"), "xyz");
    EXPECT_EQ(Variable("C1"), "p");
    EXPECT_EQ(Variable("C2"), "qr");
    EXPECT_EQ(Variable("C3"), "r");
    // Two values on a delimited file: refused, and the failure is reported.
    EXPECT_EQ(Variable("A1"), "1");
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Bad number of parameters"});
}

TEST_F(FileRecords, DefinitionsSetPathSeparatorAndTerminator)
{
    RunScript({
        "FDF|12||||||0|4",
        "FWR|12|F|ab",
        "FDF|AB||||||0|4",
        "FWR|AB|F|cd",
        "FDF|XY|\\Temp\\xy.txt|||||0|2|2",
        "FWR|XY|F|e|f",
        "FDF|T1|||||;|0|2|2",
        "FWR|T1|F|a|b",
        "FDF|T2|||||;x#|0|2|2",
        "FWR|T2|F|a|b",
        "FDF|T3|||||Nxab|0|2|2",
        "FWR|T3|F|a|b",
        "FDF|RZ||||||0|4|3",
        "FDS|RZ|P||R;Z;;N||2|R;B;7;S|x",
        "FWR|RZ|F|12|a",
    });
    EXPECT_EQ(ProjectFile("12.vek"), "ab  \r\n");
    EXPECT_EQ(ProjectFile("AB.dat"), "cd  \r\n");
    EXPECT_EQ(ReadHost("Temp/xy.txt"), "e |f \r\n");
    EXPECT_EQ(ProjectFile("T1.dat"), "a ;b \r\n");
    EXPECT_EQ(ProjectFile("T2.dat"), "a ;b #");
    EXPECT_EQ(ProjectFile("T3.dat"), "a b ab");
    EXPECT_EQ(ProjectFile("RZ.dat"), "0012|  a\r\n");
    EXPECT_TRUE(Errors().empty());
}

// A definition that stops before its key count and widths is a definition
// without fields, as one that stops right after the key count: the arguments
// given take effect, the ones left out their defaults, and an earlier
// definition of the name is replaced whole.
TEST_F(FileRecords, AShortDefinitionDefinesAFileWithoutFields)
{
    struct Case {
        const char* Definition;
        const wchar_t* Path;
        int32_t Policy;
        char Separator;
        const char* Terminator;
    };
    const Case cases[] = {
        {"FDF|SH", L"SH.dat", TFileDescription::kCloseAlways, '|', "\r\n"},
        {"FDF|SH|\\Temp\\sh.txt", L"Temp\\sh.txt", TFileDescription::kCloseAlways, '|', "\r\n"},
        {"FDF|SH||W", L"SH.dat", 0, '|', "\r\n"},
        {"FDF|SH||K|5|6|;x#", L"SH.dat", TFileDescription::kKeepOpen, ';', "#"},
        {"FDF|SH||A|||;|0", L"SH.dat", TFileDescription::kCloseAlways, ';', "\r\n"},
    };
    std::vector<std::wstring> errors;
    for (const Case& c : cases) {
        RunScript({"FDF|SH||||||1|2|3", c.Definition, "VMV|A0|&99", "FWR|SH|F|a", "VMV|A1|&99"});
        TFileDescription* entry = m_interpreter->GetLogicalFiles().Find(L"SH", false);
        ASSERT_NE(entry, nullptr) << c.Definition;
        EXPECT_EQ(entry->GetFieldCount(), 0u) << c.Definition;
        EXPECT_EQ(entry->GetKeyFieldCount(), 0u) << c.Definition;
        EXPECT_EQ(entry->GetClosePolicy(), c.Policy) << c.Definition;
        EXPECT_EQ(entry->GetSeparator(), c.Separator) << c.Definition;
        EXPECT_EQ(entry->GetTerminator(), c.Terminator) << c.Definition;
        const std::wstring& path = entry->GetFullPath();
        EXPECT_EQ(path.substr(path.size() - std::wcslen(c.Path)), c.Path) << c.Definition;
        EXPECT_EQ(Variable("A0"), "0") << c.Definition;
        // A value for a file without fields is one value too many.
        EXPECT_EQ(Variable("A1"), "1") << c.Definition;
        errors.emplace_back(L"Bad number of parameters");
        EXPECT_EQ(Errors(), errors) << c.Definition;
    }
}

TEST_F(FileRecords, RefusesBadArgumentsWithTheArgumentsNumber)
{
    RunScript({
        "FDF|CU||||||1|3|5",
        "FWR|CU|F|1|2|3",
        "FRD|CU|X|B0",
        "FRD|CU|P|1",
        "FRD|CU|P|-1|B0",
        "FRD|CU|P|3|B0",
        "FWR|CU|P|-2|x",
        "FWR|CU|P|1|1|5|x",
        "FDS|CU|F|Q|x",
        "FDS|CU|F|L;;;X|x",
        "FDS|CU|P|-1|L|x",
        "FDS|CU|F|L|x|L|y|L|z",
        "FDS|CU|P|1|L",
        "FDS|CU|Y|L|x",
        "FDF|XX||||||11|1",
        "FDF|XX||||||2|1",
        "FDF|XX||||||0|3|0",
        "FDF|XX||||||0|3|-1",
        "FDF|XX||||||0|"
            "1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|"
            "1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1",
    });
    const std::vector<std::wstring> expected = {
        L"Bad number of parameters", // three values for two fields
        L"Invalid parameter #2",
        L"Bad number of parameters", // mode "P" takes pairs
        L"Invalid parameter #3",     // a negative field number
        L"Invalid parameter #3",     // past the last field
        L"Invalid parameter #3",
        L"Invalid parameter #5",
        L"Invalid parameter #3", // alignment letter
        L"Invalid parameter #3", // type letter
        L"Invalid parameter #3",
        L"Invalid parameter #7", // a third field the file lacks
        L"Bad number of parameters",
        L"Invalid parameter #2",
        L"Invalid parameter #7", // eleven key fields
        L"Bad number of parameters", // more key fields than widths
        L"Invalid parameter #9",
        L"Invalid parameter #9",
        L"Bad number of parameters", // 65 widths
    };
    EXPECT_EQ(Errors(), expected);
    EXPECT_EQ(ProjectFile("CU.dat"), "");
}

TEST_F(FileRecords, SortsAFileByItsKeyAndLeavesOthersAsTheyAre)
{
    MakeProjectFile("SK.dat", "b|2\r\na|9\r\nc|1\r\na|3\r\n");
    MakeProjectFile("UN.dat", "b|2\r\na|9\r\n");
    RunScript({
        "FDF|SK||||||1|1|1",
        "FST|SK",
        "VMV|A0|&99",
        "FDF|UN||||||0|1|1",
        "FST|UN",
        "VMV|A1|&99",
        // A name never defined: a delimited file of the default layout.
        "FWR|NEW|F|first",
        "FST|NEW",
        "VMV|A2|&99&96",
    });
    EXPECT_EQ(ProjectFile("SK.dat"), "a|3\r\na|9\r\nb|2\r\nc|1\r\n");
    EXPECT_EQ(ProjectFile("UN.dat"), "b|2\r\na|9\r\n");
    EXPECT_EQ(ProjectFile("NEW.dat"), "first\r\n");
    EXPECT_EQ(Variable("A0"), "0");
    EXPECT_EQ(Variable("A1"), "0");
    EXPECT_EQ(Variable("A2"), "0000001");
}

// Which instructions leave the file open in its entry, by the open mode of
// the definition.
TEST_F(FileRecords, KeepsTheFileOpenAsTheOpenModeSays)
{
    struct Case {
        const char* Mode;
        const char* Statement;
        bool Kept;
    };
    const Case cases[] = {
        {"A", "FWR|KF|F|x", false}, {"A", "FRD|KF|F|A0", false}, {"A", "FOP|KF", true},
        {"W", "FWR|KF|F|x", false}, {"W", "FRD|KF|F|A0", true},
        {"K", "FWR|KF|F|x", true}, {"K", "FRD|KF|F|A0", true}, {"K", "FCL|KF", false},
    };
    for (const Case& c : cases) {
        RunScript({std::string("FDF|KF||") + c.Mode + "||||0|2", "FWR|KF|F|r", c.Statement});
        TFileDescription* entry = m_interpreter->GetLogicalFiles().Find(L"KF", false);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetKeptFile() != nullptr, c.Kept) << c.Mode << " " << c.Statement;
    }
}

TEST(FileFamily, KnowsItsMnemonicsExactly)
{
    TVekTokenList tokens;
    TVekVariableTable variables;
    TPathAliases aliases;
    TLogicalFiles files(aliases);
    const char* known[] = {"CL", "DF", "DS", "OP", "RD", "ST", "WR"};
    for (const char* letters : known) {
        const auto code = static_cast<uint16_t>((letters[0] << 8) | letters[1]);
        std::unique_ptr<TVekFunction> function(CreateFileFunction(code, tokens, variables, files));
        EXPECT_NE(function, nullptr) << letters;
    }
    for (const char* letters : {"op", "Op", "XX", "WD"}) {
        const auto code = static_cast<uint16_t>((letters[0] << 8) | letters[1]);
        EXPECT_EQ(CreateFileFunction(code, tokens, variables, files), nullptr) << letters;
    }
}

TEST(FileFamily, LogicalNamesAreWidenedAsTheCodePageConvertsThem)
{
    // The quick way for ASCII names in 1252 and UTF-8 against the code
    // page's own conversion, on names each side of it.
    const char* names[] = {"", "GI", "cu.DAT", "A b_1-2.vek", "\x7f~{}", "K\x80", "\xe4t", "\xc3\xa4",
        "\x5c\x7e"};
    for (const unsigned page : {Platform::kAnsiCodePage, Platform::kUtf8CodePage, 932u, 1251u}) {
        for (const char* name : names) {
            EXPECT_EQ(TVekFctFile::WideName(name, page), Platform::AnsiToWide(name, page)) << page << " " << name;
        }
    }
}

TEST(FileFamily, RecordNumbersAreWrittenAsTheFormatterWritesThem)
{
    for (const int32_t value : {0, 1, 9, 42, 99999, 100000, 999999, 1000000, 1234567, INT32_MAX, -1, -9, -12345,
             -99999, -100000, -1234567, INT32_MIN}) {
        char quick[12];
        const uint32_t length = TVekFctFile::FormatSixDigits(value, quick);
        char plain[16];
        const int plainLength = std::snprintf(plain, sizeof plain, "%06d", value);
        EXPECT_EQ(std::string(quick, length), std::string(plain, static_cast<size_t>(plainLength))) << value;
    }
}

} // namespace
