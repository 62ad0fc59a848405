// The zip instructions run by scripts in a temporary terminal root with the
// zip library bound: archives built, extracted and pruned, checked by the
// bytes of the files written and the script's variables.
#include "MathTimerFixture.h"

#include "foundation/ZipLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using VekTest::InstructionScriptFixture;

class ZipInstructions : public InstructionScriptFixture {
protected:
    void SetUp() override
    {
        InstructionScriptFixture::SetUp();
        ASSERT_TRUE(BindZipLibrary()) << "vekzlib.so is missing from the program folder";
        MakeFile("Work/in/a.dat", "AAAA");
        MakeFile("Work/in/b.dat", "BBBBBB");
        MakeFile("Work/in/c.txt", "plain text");
        MakeFile("Work/in/sub/d.dat", "deep");
    }

    // The names of the plain files in a host folder of the root.
    std::set<std::string> FilesIn(const std::string& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Root() / folder)) {
            if (entry.is_regular_file())
                names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Writes an archive of the root with Python's zipfile, an independent
    // writer that stores whatever entry names it is given.
    bool MakeArchiveWithPython(const std::string& script)
    {
        const std::filesystem::path file = Root() / "make.py";
        std::ofstream(file) << "import zipfile\n" << script;
        const std::string command = "cd '" + Root().string() + "' && python3 make.py >/dev/null 2>&1";
        const bool made = std::system(command.c_str()) == 0;
        std::filesystem::remove(file);
        return made;
    }
};

TEST_F(ZipInstructions, BuildExtractAndPruneAnArchive)
{
    ASSERT_TRUE(Run(
        // A pattern adds the plain files it matches, no sub-folder.
        "FZA||\\Work\\arc.zip|\\Work\\in\\*.dat|\\Work\\in\\c.txt\r\nVMV|A0|&99\r\n"
        // An entry is never added twice; the other file still is.
        "FZA||\\Work\\arc.zip|\\Work\\in\\a.dat|\\Work\\in\\sub\\d.dat\r\nVMV|A1|&99\r\n"
        "FZA||\\Work\\arc.zip|\\Work\\in\\none.dat\r\nVMV|A2|&99\r\n"
        "FZX||\\Work\\arc.zip|*|\\Work\\all\r\nVMV|B0|&99\r\n"
        // A named entry into a folder given without its backslash, and next
        // to the archive when no target is given.
        "FZX||\\Work\\arc.zip|c.txt|\\Work\\single\r\nVMV|B1|&99\r\n"
        "FZX||\\Work\\arc.zip|B.DAT|\r\nVMV|B2|&99\r\n"
        "FZX||\\Work\\arc.zip|missing.dat|\\Work\\single|*.dat|\\Work\\dats\r\nVMV|B3|&99\r\n"
        "FZD||\\Work\\arc.zip|a.dat|d.dat\r\nVMV|C0|&99\r\n"
        "FZD||\\Work\\arc.zip|not-there.dat\r\nVMV|C1|&99\r\n"
        "FZX||\\Work\\arc.zip|*|\\Work\\left\r\nVMV|C2|&99\r\n"
        "FZD||\\Work\\none.zip|a.dat\r\nVMV|D0|&99\r\n"
        "FZX||\\Work\\none.zip|*|\\Work\\nothing\r\nVMV|D1|&99\r\n"));
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
    EXPECT_EQ(Variable("A0") + Variable("A1") + Variable("A2"), "011");
    EXPECT_EQ(Variable("B0") + Variable("B1") + Variable("B2") + Variable("B3"), "0001");
    EXPECT_EQ(Variable("C0") + Variable("C1") + Variable("C2"), "000");
    EXPECT_EQ(Variable("D0") + Variable("D1"), "11");

    EXPECT_EQ(FilesIn("Work/all"), (std::set<std::string>{"a.dat", "b.dat", "c.txt", "d.dat"}));
    EXPECT_EQ(ReadHost("Work/all/a.dat"), "AAAA");
    EXPECT_EQ(ReadHost("Work/all/b.dat"), "BBBBBB");
    EXPECT_EQ(ReadHost("Work/all/c.txt"), "plain text");
    EXPECT_EQ(ReadHost("Work/all/d.dat"), "deep");
    EXPECT_EQ(FilesIn("Work/single"), std::set<std::string>{"c.txt"});
    EXPECT_EQ(ReadHost("Work/B.DAT"), "BBBBBB");
    EXPECT_EQ(FilesIn("Work/dats"), (std::set<std::string>{"a.dat", "b.dat", "d.dat"}));
    EXPECT_EQ(FilesIn("Work/left"), (std::set<std::string>{"b.dat", "c.txt"}));
    EXPECT_FALSE(std::filesystem::exists(Root() / "Work/none.zip"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "Work/nothing"));
}

TEST_F(ZipInstructions, ExtractRefusesEntriesThatLeaveTheTarget)
{
    ASSERT_TRUE(MakeArchiveWithPython("with zipfile.ZipFile('Work/evil.zip', 'w') as z:\n"
                                      "    for name in ['../up.txt', '..\\\\back.txt', '/abs.txt', 'ok.txt']:\n"
                                      "        z.writestr(name, 'payload')\n"))
        << "python3 with zipfile is needed (scripts/setup.sh installs it)";
    MakeFolder("Work/out");
    ASSERT_TRUE(Run("FZX||\\Work\\evil.zip|*|\\Work\\out\r\nVMV|A0|&99\r\n"
                    "FZX||\\Work\\evil.zip|../up.txt|\\Work\\out\r\nVMV|A1|&99\r\n"
                    "FZX||\\Work\\evil.zip|..\\back.txt|\\Work\\out\r\nVMV|A2|&99\r\n"
                    "FZX||\\Work\\evil.zip|/abs.txt|\\Work\\out|ok.txt|\\Work\\named\r\nVMV|A3|&99\r\n"));
    EXPECT_EQ(Variable("A0") + Variable("A1") + Variable("A2") + Variable("A3"), "1111");
    // The entries that stay inside come out; the others are written nowhere.
    EXPECT_EQ(FilesIn("Work/out"), std::set<std::string>{"ok.txt"});
    EXPECT_EQ(ReadHost("Work/named/ok.txt"), "payload");
    for (const char* escaped : {"Work/up.txt", "Work/back.txt", "up.txt", "back.txt", "abs.txt",
             "Work/out/abs.txt", "Work/abs.txt"})
        EXPECT_FALSE(std::filesystem::exists(Root() / escaped)) << escaped;
}

} // namespace
