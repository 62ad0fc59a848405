// Lists end to end: scripts with list boxes, menus, combo boxes and file
// lists run by the runtime program headless on the manual clock, driven by
// keys, typed letters and taps, read back through the window dump and
// screenshots.
#include "FormProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

class ListProgram : public VekTest::FormProgramFixture {
protected:
    // Twelve articles "A101".."A112" with their names.
    void WriteArticles()
    {
        static const char* const names[] = {"Apple", "Pear", "Plum", "Cherry", "Grape", "Lemon", "Lime", "Melon",
            "Kiwi", "Mango", "Peach", "Fig"};
        std::string content;
        for (int i = 0; i < 12; ++i)
            content += "A" + std::to_string(101 + i) + "|" + names[i] + "\r\n";
        WriteFile("Program Files/VEK/Projects/Default/ART.dat", content);
    }
    // veksim on this test's terminal; its exit status.
    int Veksim(const std::string& arguments)
    {
        const std::string tool = (VekTest::ProgramFolder() / "veksim").string();
        return std::system((tool + " --root '" + m_root.string() + "' " + arguments).c_str());
    }
    // The dump once the first window line of the class is shown (controls
    // wait hidden until the script waits) and it holds every one of texts.
    std::string WaitForShown(const std::string& className, const std::vector<std::string>& texts = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        std::string dump;
        while (std::chrono::steady_clock::now() < deadline) {
            dump = Control("dump");
            const size_t at = dump.find("class=\"" + className + "\"");
            bool ready = at != std::string::npos && dump.substr(at, dump.find('\n', at) - at).find(" visible ") != std::string::npos;
            for (const std::string& text : texts)
                ready = ready && dump.find(text) != std::string::npos;
            if (ready || (m_vek && !m_vek->IsRunning()))
                return dump;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return dump;
    }
    // The rectangle of the first window line that contains text.
    static std::vector<int> RectOf(const std::string& dump, const std::string& text)
    {
        const size_t at = dump.find(text);
        if (at == std::string::npos)
            return {};
        const size_t lineStart = dump.rfind('\n', at) + 1;
        const std::string line = dump.substr(lineStart, dump.find('\n', at) - lineStart);
        std::smatch match;
        if (!std::regex_search(line, match, std::regex("rect=(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)")))
            return {};
        return {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])};
    }
    static int FieldOf(const std::string& dump, const std::string& text, const std::string& field)
    {
        const size_t at = dump.find(text);
        if (at == std::string::npos)
            return -1;
        const size_t lineStart = dump.rfind('\n', at) + 1;
        const std::string line = dump.substr(lineStart, dump.find('\n', at) - lineStart);
        std::smatch match;
        if (!std::regex_search(line, match, std::regex(" " + field + "=(-?\\d+)")))
            return -1;
        return std::stoi(match[1]);
    }
    // Every script ends on a wait of 30 s: once it has begun, the clock
    // moves past it (a move before it begins would leave the script waiting).
    void FinishAfterLastWait()
    {
        EXPECT_EQ(Control("wait-timer"), "OK\n30000\n");
        Finish();
    }
};

TEST_F(ListProgram, TheMainMenuListBranchesOnTheChosenNumber)
{
    WriteSystemProgram("DSF|Main menu|1|1\r\n"
                       "DLB|2|1|4|10|3||_B|0|A2|A1||S|Orders|Stock|Exit|\r\n"
                       "VMV|A3|other\r\n"
                       "BIF|&A1|=|000002|+1|+2\r\n"
                       "VMV|A3|stock\r\n"
                       "DST|8|1|1|20|3|||Chose &A1 &A2 &A3 &96\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForShown("CVekListBox", {"screen-object instruction=LB"});
    EXPECT_NE(dump.find("items=3 selected=0 top=0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("item 0 \"Orders\" selected"), std::string::npos) << dump;
    EXPECT_NE(dump.find("item 2 \"Exit\""), std::string::npos) << dump; // argument order, the empty last one left out
    EXPECT_NE(dump.find("kind=9 blocking=1 input-begun=0"), std::string::npos) << dump;
    // Without "R" the list does not wrap: Up on the first entry stays.
    EXPECT_EQ(Control("key UP"), "OK\n");
    EXPECT_EQ(Control("key DOWN"), "OK\n");
    dump = WaitForDumpWithAll({"selected=1"});
    EXPECT_NE(dump.find("item 1 \"Stock\" selected"), std::string::npos) << dump;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForDumpWithAll({"text=\"Chose 000002 Stock stock 000002\""});
    EXPECT_NE(dump.find("text=\"Chose 000002 Stock stock 000002\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("kind=9 blocking=0 input-begun=1"), std::string::npos) << dump; // stays, disabled
    FinishAfterLastWait();
}

TEST_F(ListProgram, AMenuListRunsTheChosenEntrysBranch)
{
    WriteSystemProgram("DSF|Menu|1|1\r\n"
                       "DML|1|1|4|12|3||_B|1|A1|R|Orders|ORD|F1;Stock|STK\r\n"
                       "DST|8|1|1|20|3|||fell through\r\n"
                       "TWT|30000\r\n"
                       "BLB|ORD\r\n"
                       "DST|8|1|1|20|3|||orders &A1\r\n"
                       "TWT|30000\r\n"
                       "BLB|STK\r\n"
                       "DST|8|1|1|20|3|||stock &A1\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForShown("CVekListBox", {"screen-object instruction=ML"});
    EXPECT_NE(dump.find("item 0 \"Orders\" selected"), std::string::npos) << dump;
    EXPECT_NE(dump.find("item 1 \"Stock\""), std::string::npos) << dump; // the key name is not shown
    EXPECT_NE(dump.find("actions=ORD,STK"), std::string::npos) << dump;
    // With "R" the menu wraps: Up on the first entry goes to the last.
    EXPECT_EQ(Control("key UP"), "OK\n");
    dump = WaitForDumpWithAll({"item 1 \"Stock\" selected"});
    EXPECT_NE(dump.find("item 1 \"Stock\" selected"), std::string::npos) << dump;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForDumpWithAll({"text=\"stock 000002\""});
    EXPECT_NE(dump.find("text=\"stock 000002\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("fell through"), std::string::npos) << dump;
    FinishAfterLastWait();
}

TEST_F(ListProgram, ATapOnARowSelectsItAndEnterChoosesIt)
{
    WriteSystemProgram("DSF|Menu|1|1\r\n"
                       "DML|1|1|4|12|3||_B|1|A1||Orders|ORD|Stock|STK|Exit|EXT\r\n"
                       "TWT|30000\r\n"
                       "BLB|ORD\r\nBLB|STK\r\nBLB|EXT\r\n"
                       "DST|8|1|1|20|3|||chose &A1\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForShown("CVekListBox", {"screen-object instruction=ML"});
    const std::vector<int> list = RectOf(dump, "class=\"CVekListBox\"");
    ASSERT_EQ(list.size(), 4u) << dump;
    const int rowHeight = FieldOf(dump, "class=\"CVekListBox\"", "row-height");
    ASSERT_GT(rowHeight, 0) << dump;
    // The third row, inside the list's border.
    const int y = list[1] + 1 + rowHeight * 2 + rowHeight / 2;
    EXPECT_EQ(Control("tap 20 " + std::to_string(y)), "OK\n");
    dump = WaitForDumpWithAll({"item 2 \"Exit\" selected"});
    EXPECT_NE(dump.find("item 2 \"Exit\" selected"), std::string::npos) << dump;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForDumpWithAll({"text=\"chose 000003\""});
    EXPECT_NE(dump.find("text=\"chose 000003\""), std::string::npos) << dump;
    FinishAfterLastWait();
}

TEST_F(ListProgram, ComboBoxesOverTextsAndOverADataFile)
{
    WriteArticles();
    WriteSystemProgram("DSF|Combo|1|1\r\n"
                       "DCB|1|1|1|10|3|||2|A1|A2|4|0|L|S|Red|Green|Blue\r\n"
                       "DCB|3|1|1|10|3|||1|A3|A4|4|0|L|F|ART;2;1;2\r\n"
                       "DST|6|1|1|20|3|||ready &A1 &A2 &A3 &A4\r\n"
                       "TWT|30000\r\n"
                       "DST|7|1|1|20|3|||now &A1 &A2 &A3 &A4\r\n"
                       "TWT|30000\r\n");
    StartVek();
    // The first entries are chosen at once and the script does not wait.
    std::string dump = WaitForShown("CVekComboBox", {"text=\"ready Green 000002 Apple 000001\""});
    ASSERT_NE(dump.find("text=\"ready Green 000002 Apple 000001\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("class=\"CVekComboBox\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("dropped=0 items=3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("dropped=0 items=12"), std::string::npos) << dump;

    // The first box's button opens its list; Down and Enter take Blue.
    const std::vector<int> first = RectOf(dump, "class=\"CVekComboBox\"");
    ASSERT_EQ(first.size(), 4u) << dump;
    EXPECT_EQ(Veksim("tap " + std::to_string(first[2] - 6) + " " + std::to_string((first[1] + first[3]) / 2)), 0);
    dump = WaitForDumpWithAll({"dropped=1 items=3"});
    EXPECT_NE(dump.find("dropped=1 items=3"), std::string::npos) << dump;
    EXPECT_EQ(Veksim("type b"), 0); // the next entry beginning with B, in either case
    dump = WaitForDumpWithAll({"item 2 \"Blue\" selected"});
    EXPECT_NE(dump.find("item 2 \"Blue\" selected"), std::string::npos) << dump;
    // A tap on Blue's row takes it and closes the list.
    const std::vector<int> drop = RectOf(dump, "class=\"CVekListBox\" id=0");
    ASSERT_EQ(drop.size(), 4u) << dump;
    const int rowHeight = FieldOf(dump, "class=\"CVekListBox\" id=0", "row-height");
    EXPECT_EQ(Control("tap 20 " + std::to_string(drop[1] + 1 + rowHeight * 2 + rowHeight / 2)), "OK\n");
    dump = WaitForDumpWithAll({"dropped=0 items=3", "text=\"Blue\""});
    EXPECT_NE(dump.find("text=\"Blue\""), std::string::npos) << dump;

    // The file box: its grid drops down; Down moves to the second record.
    const std::vector<int> second = RectOf(dump, "class=\"CVekFileComboBox\"");
    ASSERT_EQ(second.size(), 4u) << dump;
    EXPECT_EQ(Control("tap " + std::to_string(second[2] - 6) + " " + std::to_string((second[1] + second[3]) / 2)), "OK\n");
    dump = WaitForDumpWithAll({"dropped=1 items=12"});
    EXPECT_NE(dump.find("row 0 record=0 current \"A101\" \"Apple\""), std::string::npos) << dump;
    EXPECT_EQ(Control("key DOWN"), "OK\n");
    // A tap on the form closes the drop-down and keeps what it chose.
    EXPECT_EQ(Control("tap 200 300"), "OK\n");
    dump = WaitForDumpWithAll({"dropped=0 items=12", "text=\"Pear\""});
    EXPECT_NE(dump.find("text=\"Pear\""), std::string::npos) << dump;

    EXPECT_EQ(Control("wait-timer"), "OK\n30000\n");
    EXPECT_EQ(Control("advance 30000"), "OK\n");
    dump = WaitForDumpWithAll({"text=\"now Blue 000003 Pear 000002\""});
    EXPECT_NE(dump.find("text=\"now Blue 000003 Pear 000002\""), std::string::npos) << dump;
    FinishAfterLastWait();
}

TEST_F(ListProgram, AFileListWithHeaderFooterAndScrollBar)
{
    WriteArticles();
    WriteSystemProgram("DSF|Files|1|1\r\n"
                       "DLH|Key|60||Name|0|\r\n"
                       "DLF|Record %4r of %4R|2\r\n"
                       "DFL|1|1|10|20|3||_B|A1|ART|1;2|Y|Y|V|0\r\n"
                       "DST|13|1|1|20|3|||chosen &A1 &91 &96\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForShown("CVekFileListCtrl", {"screen-object instruction=FL"});
    EXPECT_NE(dump.find("footer=\"Record 0001 of 0012\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("caption \"Key\" \"Name\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("row 0 record=0 current \"A101\" \"Apple\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("kind=8 blocking=1"), std::string::npos) << dump;

    // The current row is drawn inverted across the grid.
    const std::vector<int> control = RectOf(dump, "class=\"CVekFileListCtrl\"");
    ASSERT_EQ(control.size(), 4u) << dump;
    const int rowHeight = FieldOf(dump, "class=\"CVekFileGrid\"", "row-height");
    const int captionHeight = FieldOf(dump, "class=\"CVekFileGrid\"", "caption-height");
    ASSERT_GT(rowHeight, 0) << dump;
    const Gfx::Dib shot = Screenshot("filelist");
    ASSERT_FALSE(shot.IsEmpty());
    const int rowY = control[1] + 1 + captionHeight + rowHeight / 2;
    EXPECT_EQ(shot.GetColor(180, rowY), 0x000000u);
    EXPECT_EQ(shot.GetColor(180, rowY + rowHeight), 0xFFFFFFu); // the next row is not

    // Down twice: the footer follows; a tap on the bar's down arrow scrolls.
    EXPECT_EQ(Control("key DOWN"), "OK\n");
    EXPECT_EQ(Control("key DOWN"), "OK\n");
    dump = WaitForDumpWithAll({"footer=\"Record 0003 of 0012\""});
    EXPECT_NE(dump.find("footer=\"Record 0003 of 0012\""), std::string::npos) << dump;
    const std::vector<int> grid = RectOf(dump, "class=\"CVekFileGrid\"");
    const std::vector<int> bar = RectOf(dump, "class=\"ScrollBar\" id=2");
    ASSERT_EQ(grid.size(), 4u) << dump;
    ASSERT_EQ(bar.size(), 4u) << dump;
    EXPECT_NE(dump.find("class=\"ScrollBar\" id=2 rect=" + std::to_string(bar[0])), std::string::npos);
    const int barX = control[0] + 1 + grid[0] + (bar[0] + bar[2]) / 2;
    const int barY = control[1] + 1 + grid[1] + bar[3] - 4;
    EXPECT_EQ(Control("tap " + std::to_string(barX) + " " + std::to_string(barY)), "OK\n");
    dump = WaitForDumpWithAll({" top=1 "});
    EXPECT_EQ(FieldOf(dump, "class=\"CVekFileGrid\"", "top"), 1) << dump;
    EXPECT_EQ(dump.find("row 0 record=0"), std::string::npos) << dump;

    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForDumpWithAll({"text=\"chosen 000003 000003 000003\""});
    EXPECT_NE(dump.find("text=\"chosen 000003 000003 000003\""), std::string::npos) << dump;
    FinishAfterLastWait();
}

TEST_F(ListProgram, TheShortFileListKeepsItsFooterLineText)
{
    WriteArticles();
    WriteSystemProgram("DSF|Short|1|1\r\n"
                       "DST|9|1|1|20|3|||Footer text   \r\n"
                       "DST|8|1|1|20|3|||gone\r\n"
                       "DST|2|1|1|20|3|||stays above\r\n"
                       "DFB|ART|3|8|Y||1|2\r\n"
                       "DST|12|1|1|20|3|||chosen &91\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDumpWithAll({"class=\"CVekFileListCtrl\" id=5003 rect=0,32,238,144 visible"});
    EXPECT_NE(dump.find("footer=\"0001/0012\""), std::string::npos) << dump;
    // Lines 3 to 8 are cleared (line 8 too), line 9 and line 2 keep their texts.
    EXPECT_EQ(dump.find("visible enabled text=\"gone\""), std::string::npos) << dump; // kept hidden for reuse
    EXPECT_NE(dump.find("visible enabled text=\"Footer text\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\"stays above\""), std::string::npos) << dump;
    // From the left origin to 2 pixels short of the right edge, 6 lines and the footer line high.
    EXPECT_NE(dump.find("class=\"CVekFileListCtrl\" id=5003 rect=0,32,238,144 visible"), std::string::npos) << dump;
    EXPECT_EQ(Control("key 35"), "OK\n"); // End
    dump = WaitForDumpWithAll({"footer=\"0012/0012\""});
    EXPECT_NE(dump.find("footer=\"0012/0012\""), std::string::npos) << dump;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForDumpWithAll({"text=\"chosen 000012\""});
    EXPECT_NE(dump.find("text=\"chosen 000012\""), std::string::npos) << dump;
    FinishAfterLastWait();
}

} // namespace
