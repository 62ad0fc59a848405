// The directory instructions run by scripts in a temporary terminal root:
// folders made, inspected, copied, moved and deleted, checked by the files
// on the host and the script's variables.
#include "MathTimerFixture.h"

#include "platform/FileSystem.h"
#include "platform/FileTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VekTest::InstructionScriptFixture;

class DirectoryInstructions : public InstructionScriptFixture {
protected:
    // \Work\src: three files, 13 bytes, two of them in sub-folders.
    void MakeSourceTree()
    {
        MakeFile("Work/src/a.txt", "alpha");
        MakeFile("Work/src/sub/b.txt", "beta!");
        MakeFile("Work/src/sub/deeper/c.bin", std::string("\0\1\2", 3));
    }

    void ExpectSourceTreeAt(const std::string& folder)
    {
        EXPECT_EQ(ReadHost(folder + "/a.txt"), "alpha");
        EXPECT_EQ(ReadHost(folder + "/sub/b.txt"), "beta!");
        EXPECT_EQ(ReadHost(folder + "/sub/deeper/c.bin"), std::string("\0\1\2", 3));
    }
};

TEST_F(DirectoryInstructions, InitiateMakesEveryFolderOfThePathAndAcceptsAnExistingOne)
{
    ASSERT_TRUE(Run("FDI|\\Work\\new\\x\\y\r\nVMV|A0|&99\r\n"
                    "FDI|\\Work\\new\\x\\y\r\nVMV|A1|&99\r\n"
                    "FDI|\r\nVMV|A2|&99|A3|&98\r\n"));
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "Work/new/x/y"));
    EXPECT_EQ(Variable("A0") + Variable("A1"), "00");
    EXPECT_EQ(Variable("A2"), "1");
    EXPECT_EQ(Variable("A3"), "CreateDirectory failed");
}

TEST_F(DirectoryInstructions, CheckReportsAnExistingFolderAndTakesItsLine)
{
    MakeSourceTree();
    Platform::FileTime stamp;
    ASSERT_TRUE(Platform::TerminalLocalToFileTime(Platform::LocalTime{2024, 3, 5, 14, 7, 9, 0, 0}, stamp));
    ASSERT_TRUE(Platform::SetFileTimes(L"\\Work\\src", nullptr, nullptr, &stamp).Ok());
    // Line 1 jumps two lines on when the folder exists, three when not.
    ASSERT_TRUE(Run("FDK|\\Work\\src|+2|+3|A0|A1|A2|A3\r\n"
                    "VMV|B0|missing\r\n"
                    "VMV|B1|exists|B2|&99\r\n"));
    EXPECT_EQ(Variable("B0"), "");
    EXPECT_EQ(Variable("B1"), "exists");
    EXPECT_EQ(Variable("B2"), "0");
    EXPECT_EQ(Variable("A1"), "000003");
    EXPECT_EQ(Variable("A2"), "000013");
    EXPECT_EQ(Variable("A3"), "20240305140709");
    const std::string free = Variable("A0");
    EXPECT_GE(free.size(), 6u);
    EXPECT_EQ(free.find_first_not_of("0123456789"), std::string::npos) << free;
}

TEST_F(DirectoryInstructions, CheckReportsAMissingFolderAndTakesTheOtherLine)
{
    ASSERT_TRUE(Run("FDK|\\Work\\none|+2|+3|A0|A1|A2|A3\r\n"
                    "VMV|B0|exists\r\n"
                    "VMV|B1|missing\r\n"
                    "VMV|B2|landed|B3|&99|B4|&98\r\n"));
    EXPECT_EQ(Variable("B0") + Variable("B1"), "");
    EXPECT_EQ(Variable("B2"), "landed");
    EXPECT_EQ(Variable("B3"), "1");
    // The free space of a folder that is not there cannot be read either;
    // the last failure's message stays.
    EXPECT_EQ(Variable("B4"), "Failed to retrieve available space");
    EXPECT_EQ(Variable("A0"), "?");
    EXPECT_EQ(Variable("A1"), "00000");
    EXPECT_EQ(Variable("A2"), "00000");
    EXPECT_EQ(Variable("A3"), "00000000000000");
}

TEST_F(DirectoryInstructions, CopyAndMoveWholeTrees)
{
    MakeSourceTree();
    ASSERT_TRUE(Run("FDC|\\Work\\src|\\Work\\copy\r\nVMV|A0|&99|A1|&96\r\n"
                    "FDC|\\Work\\src|\\Work\\src\r\nVMV|B0|&99|B1|&96\r\n"
                    "FDC|\\Work\\none|\\Work\\copy2\r\nVMV|C0|&99|C1|&98|C2|&96\r\n"
                    "FDM|\\Work\\copy|\\Work\\moved\r\nVMV|D0|&99|D1|&96\r\n"
                    "FDM|\\Work\\moved\r\nVMV|E0|&99|E1|&98\r\n"));
    EXPECT_EQ(Variable("A0") + "/" + Variable("A1"), "0/000003");
    EXPECT_EQ(Variable("B0") + "/" + Variable("B1"), "0/000000"); // the same folder: nothing to do
    EXPECT_EQ(Variable("C0") + "/" + Variable("C1") + "/" + Variable("C2"),
        "1/Directory does not exists/000000");
    // The move renames the folder: no file is handled one by one.
    EXPECT_EQ(Variable("D0") + "/" + Variable("D1"), "0/000000");
    EXPECT_EQ(Variable("E0") + "/" + Variable("E1"), "1/RecursiveCopyDirectory failed"); // no target
    ExpectSourceTreeAt("Work/src");
    ExpectSourceTreeAt("Work/moved");
    EXPECT_FALSE(std::filesystem::exists(Root() / "Work/copy"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "Work/copy2"));
}

TEST_F(DirectoryInstructions, DeleteRefusesFilesWithoutConsentAndRemovesTreesWithIt)
{
    MakeSourceTree();
    MakeFolder("Work/empty");
    MakeFile("Work/plain.txt", "x");
    ASSERT_TRUE(Run("FDD|\\Work\\src\r\nVMV|A0|&99|A1|&98\r\n"
                    "FDD|\\Work\\src|Y\r\nVMV|B0|&99|B1|&96\r\n"
                    "FDD|\\Work\\empty\r\nVMV|C0|&99|C1|&96\r\n"
                    "FDD|\\Work\\none\r\nVMV|D0|&99\r\n"
                    "FDD|\\Work\\plain.txt|Y\r\nVMV|E0|&99|E1|&98\r\n"));
    EXPECT_EQ(Variable("A0") + "/" + Variable("A1"), "1/Directory is not empty");
    EXPECT_EQ(Variable("B0") + "/" + Variable("B1"), "0/000003");
    EXPECT_EQ(Variable("C0") + "/" + Variable("C1"), "0/000000");
    EXPECT_EQ(Variable("D0"), "0");
    EXPECT_EQ(Variable("E0") + "/" + Variable("E1"), "1/Not a directory");
    EXPECT_FALSE(std::filesystem::exists(Root() / "Work/src"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "Work/empty"));
    EXPECT_EQ(ReadHost("Work/plain.txt"), "x");
}

TEST_F(DirectoryInstructions, DeleteRefusesTheRootHoweverItIsNamed)
{
    MakeSourceTree();
    // "\." and a climb past the top name the root; "\\" names no folder
    // under it at all.
    ASSERT_TRUE(Run("FDD|\\.|Y\r\nVMV|A0|&99|A1|&98\r\n"
                    "FDD|\\Work\\..\\..|Y\r\nVMV|B0|&99|B1|&98\r\n"
                    "FDD|\\\\|Y\r\nVMV|C0|&99\r\n"));
    EXPECT_EQ(Variable("A0") + "/" + Variable("A1"), "1/RemoveDirectory failed");
    EXPECT_EQ(Variable("B0") + "/" + Variable("B1"), "1/RemoveDirectory failed");
    EXPECT_EQ(Variable("C0"), "1");
    ExpectSourceTreeAt("Work/src");
    EXPECT_TRUE(std::filesystem::exists(Root() / "Program Files/VEK/System/system.sys"));
}

TEST_F(DirectoryInstructions, DeleteClosesTheFilesLogicalFilesKeepOpen)
{
    // FOP keeps the data file of a new logical name open in its entry.
    ASSERT_TRUE(Run("FDI|\\Work\\keep\r\nFOP|\\Work\\keep\\kept.dat\r\nVMV|A0|&99\r\n"
                    "FDD|\\Work\\keep|Y\r\nVMV|B0|&99|B1|&96\r\n"));
    EXPECT_EQ(Variable("A0"), "0");
    EXPECT_EQ(Variable("B0") + "/" + Variable("B1"), "0/000001");
    EXPECT_FALSE(std::filesystem::exists(Root() / "Work/keep"));
}

} // namespace
