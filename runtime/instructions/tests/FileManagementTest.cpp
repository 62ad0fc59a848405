// Whole-file management through scripts: append, copy (whole, by pattern and
// by key), erase, rename, full paths and directory listings.
#include "FileScriptFixture.h"

#include "foundation/ZipLibrary.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Adds only a helper that checks many script variables at once; the rest of each test runs through
// the inherited fixture's RunScript.
class FileManagement : public VekTest::FileScriptFixture {
protected:
    void ExpectVariables(const std::vector<std::pair<const char*, const char*>>& expected)
    {
        // Streams the variable's name into each failure message, so a mismatch names the variable
        // that differs.
        for (const auto& [name, value] : expected)
            EXPECT_EQ(Variable(name), value) << name;
    }
};

TEST_F(FileManagement, AppendsCopiesRenamesAndErasesFiles)
{
    MakeProjectFile("AA.dat", "one\r\ntwo\r\n");
    MakeProjectFile("BB.dat", "zero\r\n");
    MakeProjectFile("notes.txt", "text");
    // The values saved with VMV are checked at the end: &99 holds "0" on success or "1" plus the
    // error text, and &98 holds a six-digit count. For example, copying AA gives "0" and "000002",
    // so A2 is "0000002".
    RunScript({
        "FAP|AA|BB",
        "VMV|A0|&99",
        "FAP|MI|BB",
        "VMV|A1|&99&95",
        // A whole copy of a two-character data file counts its records.
        "FCP|AA|CC",
        "VMV|A2|&99&98",
        "FCP|notes.txt|copy.txt",
        "VMV|A3|&99&98",
        "FCP|MI|DD|+1|+1",
        "VMV|A4|&99&98&95",
        "FRN|copy.txt|moved.txt",
        "VMV|A5|&99",
        "FRN|MI|XX",
        "VMV|A6|&99&95",
        "FER|CC",
        "VMV|A7|&99",
        "FER|CC",
        "VMV|A8|&99&95",
        "FPH|<DATA>\\x.txt|A9",
        // A file copied or appended onto itself is refused and kept whole.
        "FCP|AA|AA.dat|+1|+1",
        "VMV|B1|&99&98&95",
        "FAP|AA|AA",
        "VMV|B2|&99&95",
        "FPH|ZZ|B0",
    });
    // The first append onto BB.dat adds AA's two records after "zero". The append from the absent
    // MI leaves BB.dat unchanged.
    EXPECT_EQ(ProjectFile("BB.dat"), "zero\r\none\r\ntwo\r\n");
    EXPECT_EQ(ProjectFile("AA.dat"), "one\r\ntwo\r\n");
    EXPECT_EQ(ProjectFile("moved.txt"), "text");
    // copy.txt is gone because FRN moved it to moved.txt.
    EXPECT_FALSE(HostExists(std::string(kProject) + "copy.txt"));
    // The first FER removed CC.dat, so the second FER reports File Not Found in A8.
    EXPECT_FALSE(HostExists(std::string(kProject) + "CC.dat"));
    // The FPH results show that a bare name resolves into the default project folder, while <DATA>
    // resolves into the Data folder.
    ExpectVariables({
        {"A0", "0"}, {"A1", "1The file does not exist"}, {"A2", "0000002"}, {"A3", "0000000"},
        {"A4", "1000000The file does not exist"}, {"A5", "0"}, {"A6", "1File Not Found"}, {"A7", "0"},
        {"A8", "1File Not Found"}, {"A9", "\\Program Files\\VEK\\Data\\x.txt"},
        {"B0", "\\Program Files\\VEK\\Projects\\Default\\ZZ"}, {"B1", "1000000Access Denied"},
        {"B2", "1Access Denied"},
    });
}

TEST_F(FileManagement, ErasingAProgramUnloadsIt)
{
    MakeProgram("02.vek", "VMV|A2|old\r\n");
    // FWR writes "\7C" escapes, and the file ends up holding "|". The second BRM then runs the new
    // text, so the erased program was not kept loaded.
    RunScript({
        "BRM|02",
        "VMV|A0|&A2",
        "FER|02",
        "FDF|PG|02.vek||||;|0|0",
        "FWR|PG|F|VMV\\7CA2\\7Cnew",
        "BRM|02",
        "VMV|A1|&A2",
    });
    EXPECT_EQ(ProjectFile("02.vek"), "VMV|A2|new\r\n");
    EXPECT_EQ(Variable("A0"), "old");
    EXPECT_EQ(Variable("A1"), "new");
}

TEST_F(FileManagement, CopiesAndErasesFilesByPattern)
{
    MakeProjectFile("a1.txt", "1");
    MakeProjectFile("a2.txt", "22");
    MakeProjectFile("b.log", "3");
    // Only the second FCP fails, because of its extra argument. The FER pattern then removes both
    // backed-up a*.txt files.
    RunScript({
        "FCP|*.txt|\\Backup\\Texts|+1|+2",
        "VMV|A0|&99",
        "FCP|*.txt|\\Backup|+1|+2|x",
        "FER|\\Backup\\Texts\\a*.txt",
        "VMV|A1|&99&98",
    });
    // The erase touched only the backup folder. The sources, and b.log, which *.txt did not match,
    // are still there.
    EXPECT_FALSE(HostExists("Backup/Texts/a1.txt"));
    EXPECT_TRUE(HostExists(std::string(kProject) + "a1.txt"));
    EXPECT_TRUE(HostExists(std::string(kProject) + "b.log"));
    ExpectVariables({{"A0", "0"}, {"A1", "0000002"}});
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Bad number of parameters"});
}

TEST_F(FileManagement, CopiesTheRecordsThatMatchKeys)
{
    // In the A0 copy, the two records keyed "b" replace TG's "old" record. OT's widths are 3 and 3
    // while SR's are 3 and 2, so the A1 copy is refused.
    RunScript({
        "FDF|SR||||||1|3|2",
        "FWR|SR|F|b|x",
        "FWR|SR|F|a|y",
        "FWR|SR|F|b|z",
        "FDF|TG||||||1|3|2",
        "FWR|TG|F|old|o",
        "FCP|SR|TG|+1|+3|b",
        "VMV|A0|&99&98",
        "FDF|OT||||||0|3|3",
        "FCP|SR|OT|+1|+1|b",
        "VMV|A1|&99&95",
        "FCP|SR|TG|+2|+1|c",
        "VMV|A2|&99&98",
    });
    // No record matched "c": the target was emptied.
    EXPECT_EQ(ProjectFile("TG.dat"), "");
    // The refused copy leaves OT.dat without records.
    EXPECT_EQ(ProjectFile("OT.dat"), "");
    ExpectVariables({{"A0", "0000002"}, {"A1", "1The fields does not have the same length"}, {"A2", "0000000"}});
}

TEST_F(FileManagement, CopiedRecordsLandInTheTargetInTheirOrder)
{
    RunScript({
        "FDF|SR||||||1|3|2",
        "FWR|SR|F|b|x",
        "FWR|SR|F|a|y",
        "FWR|SR|F|b|z",
        "FDF|TG||||||0|3|2",
        "FCP|SR|TG|+1|+1|b*",
        "FDF|ST||||||0|3",
        "FCP|SR|ST|+1|+1|b",
        "VMV|A0|&99&95",
    });
    // The records matching b* land in the order they were read, x before z.
    EXPECT_EQ(ProjectFile("TG.dat"), "b  |x \r\nb  |z \r\n");
    // ST has one field and SR has two, so the copy is refused.
    EXPECT_EQ(Variable("A0"), "1The files does not have the same structure");
}

TEST_F(FileManagement, ListsAFolderWithChecksums)
{
    MakeFile("Listing/b.txt", "123456789");
    MakeFile("Listing/a.txt", "abc");
    MakeFolder("Listing/Sub");
    // A0 joins &99 with three six-digit values: 3 entries, 2 files and 12 = 3 + 9 bytes. Listing
    // the missing \Nowhere sets A1 to "1".
    RunScript({
        "FDR|\\Listing||+FDRA-HS|LS|NESD|CRC32",
        "VMV|A0|&99&98&97&96",
        "FDR|\\Listing|*.txt||L2||SHA",
        "FDR|\\Nowhere||+FDRA-HS|L3",
        "VMV|A1|&99",
    });
    // Host timestamps vary between runs, so they are masked before the listings are compared.
    const std::regex date(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");
    // The folder entry comes first, with no size or checksum. CBF43926 is the standard CRC-32
    // check value for "123456789".
    EXPECT_EQ(std::regex_replace(ProjectFile("LS.dat"), date, "DATE"),
        "D;Sub;;0;DATE;----;\r\n"
        "F;a.txt;txt;3;DATE;--a-;352441C2\r\n"
        "F;b.txt;txt;9;DATE;--a-;CBF43926\r\n");
    EXPECT_EQ(std::regex_replace(ProjectFile("L2.dat"), date, "DATE"),
        "F;a.txt;txt;3;DATE;--a-;A9993E364706816ABA3E25717850C26C9CD0D89D\r\n"
        "F;b.txt;txt;9;DATE;--a-;F7C3BC1D808E04732ADF679965CCC34CA7AE3441\r\n");
    ExpectVariables({{"A0", "0000003000002000012"}, {"A1", "1"}});
}

TEST_F(FileManagement, ListsTheEntriesOfAZipArchiveNamedInsteadOfAFolder)
{
    // Listing a .zip path goes through the bound zip library.
    ASSERT_TRUE(BindZipLibrary()) << "vekzlib.so is missing from the program folder";
    // An archive written by an independent writer, with fixed entry times.
    const std::string script = "import zipfile\n"
                               "with zipfile.ZipFile('" + (Root() / "Archives/data.zip").string() + "', 'w') as z:\n"
                               "    z.writestr(zipfile.ZipInfo('b.txt', (2020, 1, 2, 3, 4, 6)), '123456789')\n"
                               "    z.writestr(zipfile.ZipInfo('a.log', (2019, 12, 31, 23, 59, 58)), 'abc')\n";
    MakeFolder("Archives");
    MakeFile("make.py", script);
    // The entry times are fixed, so the archive listing can be compared byte for byte.
    ASSERT_EQ(std::system(("python3 '" + (Root() / "make.py").string() + "'").c_str()), 0);
    RunScript({
        "FDR|\\Archives\\data.zip||+FDRA-HS|ZL|NESD|CRC32",
        "VMV|A0|&99&98&97&96",
        "FDR|\\Archives\\data.zip|*.txt||Z2",
        "FDR|\\Archives\\data.zip|||Z3||CRC16",
        "FDR|\\Archives\\data.zip|||Z4|n|SHA",
    });
    EXPECT_EQ(ProjectFile("ZL.dat"), "F;a.log;log;3;2019/12/31 23:59:58;----;352441C2\r\n"
                                     "F;b.txt;txt;9;2020/01/02 03:04:06;----;CBF43926\r\n");
    // When no checksum is asked for, the trailing checksum column is left out.
    EXPECT_EQ(ProjectFile("Z2.dat"), "F;b.txt;txt;9;2020/01/02 03:04:06;----\r\n");
    EXPECT_EQ(ProjectFile("Z3.dat"), "F;a.log;log;3;2019/12/31 23:59:58;----;A8B6\r\n"
                                     "F;b.txt;txt;9;2020/01/02 03:04:06;----;B4C8\r\n");
    // With "n", the entries come in the order they were written, b.txt first, instead of by name.
    EXPECT_EQ(ProjectFile("Z4.dat"),
        "F;b.txt;txt;9;2020/01/02 03:04:06;----;F7C3BC1D808E04732ADF679965CCC34CA7AE3441\r\n"
        "F;a.log;log;3;2019/12/31 23:59:58;----;A9993E364706816ABA3E25717850C26C9CD0D89D\r\n");
    // The listing holds two entries and two files, with a total size of 12 bytes.
    EXPECT_EQ(Variable("A0"), "0000002000002000012");
}

} // namespace
