// Buttons on a form end to end: push buttons, button menus, check boxes and
// radio groups run by the runtime program headless on the manual clock,
// pressed by taps and keys, read back through the window dump, the script's
// own texts and screenshots.
#include "FormProgramFixture.h"

#include <gtest/gtest.h>

namespace {

class ButtonProgram : public VekTest::FormProgramFixture {
protected:
    // The text a static text shows, once the dump holds it.
    std::string WaitForText(const std::string& text)
    {
        return WaitForDumpWithAll({"visible enabled text=\"" + text + "\""});
    }
};

// An 8 x 8 picture: four columns of paper, then four of ink.
constexpr const char* kStripes = "HEX,008,008,00,0f0f0f0f0f0f0f0f";

} // namespace

TEST_F(ButtonProgram, PushButtonsBranchDeliverKeysOrDoNothing)
{
    WriteSystemProgram(std::string("DSF|Buttons|1|1\r\n"
                                   "DPB|021|011|030|080|3|x;4;255:0:0|_GYES|Yes\r\n"
                                   "DPB|061|011|030|080|3|x;2|_KAQ|Key|B|") +
        kStripes +
        "\r\n"
        "DPB|101|011|030|080|3|||Idle\r\n"
        "BKP|AQ|gotkey|**|other\r\n"
        "BLB|other\r\n"
        "DST|201|011|020|200|3|||other key\r\n"
        "TWT|30000\r\n"
        "BLB|gotkey\r\n"
        "DST|201|011|020|200|3|||got key\r\n"
        "DBI|241|011|020|100|3|||A1||3\r\n"
        "DST|201|011|020|200|3|||fell through\r\n"
        "TWT|30000\r\n"
        "BLB|YES\r\n"
        "DST|201|011|020|200|3|||chose yes\r\n"
        "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDumpWithAll({"instruction=PB id=5002", "class=\"CVekButton\" id=5002 rect=10,100,90,130 visible"});
    const std::string expected[] = {
        "window class=\"CVekButton\" id=5000 rect=10,20,90,50 visible enabled text=\"Yes\" caption=\"Yes\" "
        "caption-at=right frame=4 frame-color=#FF0000 pressed=0",
        "screen-object instruction=PB id=5000 x=10 y=20 kind=6 tap=branch:YES",
        "window class=\"CVekButton\" id=5001 rect=10,60,90,90 visible enabled text=\"Key\" caption=\"Key\" "
        "caption-at=below frame=2 frame-color=#000000 picture=8x8 pressed=0",
        "screen-object instruction=PB id=5001 x=10 y=60 kind=6 tap=keys:AQ",
        "screen-object instruction=PB id=5002 x=10 y=100 kind=6",
    };
    for (const std::string& line : expected)
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;

    const Gfx::Dib shot = Screenshot("buttons");
    ASSERT_FALSE(shot.IsEmpty());
    // Frame kind 4: the face 3 pixels smaller over a red shadow at the right and bottom.
    EXPECT_EQ(shot.GetColor(10, 20), 0x0000FFu);  // the face's red outline
    EXPECT_EQ(shot.GetColor(88, 48), 0x0000FFu);  // the shadow
    EXPECT_EQ(shot.GetColor(11, 48), 0xFFFFFFu);  // below the face, left of the shadow
    // The picture above the caption of the second button: 2 pixels from the top, centred.
    EXPECT_EQ(shot.GetColor(10 + 36, 60 + 3), 0xFFFFFFu); // 0 bits are paper
    EXPECT_EQ(shot.GetColor(10 + 40, 60 + 3), 0x000000u); // 1 bits are ink

    // The key button ends the key wait as the key would; the focus stays where it was.
    ASSERT_EQ(Control("wait-input 60000"), "OK\n");
    EXPECT_EQ(Control("tap 50 75"), "OK\n");
    dump = WaitForDumpWithAll({"visible enabled text=\"got key\"", "instruction=BI"});
    EXPECT_NE(dump.find("text=\"got key\""), std::string::npos) << dump;
    // A button without an action does nothing; the branch button ends the
    // waiting field and the script goes on at its label.
    ASSERT_EQ(Control("wait-input 60000"), "OK\n");
    EXPECT_EQ(Control("tap 50 115"), "OK\n");
    EXPECT_EQ(Control("tap 30 30"), "OK\n");
    dump = WaitForText("chose yes");
    EXPECT_NE(dump.find("text=\"chose yes\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("fell through"), std::string::npos) << dump;
    Finish();
}

TEST_F(ButtonProgram, AButtonMenuIsDrivenByKeysAndBranchesToTheChosenItem)
{
    WriteSystemProgram(std::string("DSF|Menu|1|1\r\n"
                                   "DBM|021|011|090|150|3||_B|2|2|1|Orders|B;") +
        kStripes +
        "|ORD|Stock|R|STK|Exit|L;\\pics\\missing.bmp|EXT\r\n"
        "DST|201|011|020|200|3|||fell through\r\n"
        "TWT|30000\r\n"
        "BLB|ORD\r\nBLB|STK\r\n"
        "DST|201|011|020|200|3|||not exit\r\n"
        "TWT|30000\r\n"
        "BLB|EXT\r\n"
        "DST|201|011|020|200|3|||chose exit\r\n"
        "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDumpWithAll({"class=\"CVekButtonMenu\" id=5000 rect=10,20,160,110 visible enabled focus"});
    const std::string expected[] = {
        "items=3 capacity=3 grid=2x2 item-size=72x45 selected=0\n",
        "screen-object instruction=BM id=5000 x=10 y=20 kind=15 blocking=1 input-begun=0\n",
        // Column by column: two rows in the first, the third item beside them.
        "item 0 \"Orders\" rect=0,0,72,45 action=\"ORD\" picture=8x8 selected",
        "item 1 \"Stock\" rect=0,45,72,90 action=\"STK\"",
        // A picture that does not load leaves the item without one.
        "item 2 \"Exit\" rect=77,0,149,45 action=\"EXT\"\n",
    };
    for (const std::string& line : expected)
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;

    const Gfx::Dib shot = Screenshot("menu");
    ASSERT_FALSE(shot.IsEmpty());
    EXPECT_EQ(shot.GetColor(10 + 20, 20 + 44), 0x000000u); // the selected item's face in the text colour
    EXPECT_EQ(shot.GetColor(10 + 20, 20 + 45), 0x000000u); // the next item's frame
    EXPECT_EQ(shot.GetColor(10 + 20, 20 + 50), 0xFFFFFFu); // and its face

    // Down, then Right beyond the slots (not made), Up, and Right by one column.
    for (const char* key : {"DOWN", "RIGHT", "UP", "RIGHT"})
        EXPECT_EQ(Control(std::string("key ") + key), "OK\n");
    dump = WaitForDumpWithAll({"item 2 \"Exit\" rect=77,0,149,45 action=\"EXT\" selected"});
    EXPECT_NE(dump.find("item 2 \"Exit\" rect=77,0,149,45 action=\"EXT\" selected"), std::string::npos) << dump;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForText("chose exit");
    EXPECT_NE(dump.find("text=\"chose exit\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("fell through"), std::string::npos) << dump;
    // The chosen menu stays on the form, disabled.
    EXPECT_NE(dump.find("class=\"CVekButtonMenu\" id=5000 rect=10,20,160,110 visible disabled"), std::string::npos)
        << dump;
    Finish();
}

TEST_F(ButtonProgram, AMenuWithoutTheMarkLetsTheScriptGoOnAndATapBranches)
{
    WriteSystemProgram("DSF|Menu|1|1\r\n"
                       "DBM|021|011|060|120|3|||||0|One||ONE|Two||TWO\r\n"
                       "DST|201|011|020|200|3|||went on\r\n"
                       "TWT|30000\r\n"
                       "BLB|ONE\r\n"
                       "DST|201|011|020|200|3|||chose one\r\n"
                       "TWT|30000\r\n"
                       "BSK|FIN\r\n"
                       "BLB|TWO\r\n"
                       "DST|201|011|020|200|3|||chose two\r\n"
                       "TWT|30000\r\n"
                       "BLB|FIN\r\n");
    StartVek();
    std::string dump = WaitForDumpWithAll({"visible enabled text=\"went on\"", "wait-timer=30000"});
    // Initial item 0 makes the last current; no columns or rows: the
    // screen's width over the menu's gives the columns.
    EXPECT_NE(dump.find("blocking=0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("item 1 \"Two\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("action=\"TWO\" selected"), std::string::npos) << dump;
    EXPECT_EQ(Control("tap 15 25"), "OK\n"); // the first item, at the top left
    dump = WaitForText("chose one");
    EXPECT_NE(dump.find("text=\"chose one\""), std::string::npos) << dump;
    Finish();
}

TEST_F(ButtonProgram, CheckBoxesAndARadioGroupKeepTheirVariables)
{
    WriteSystemProgram("VMV|A1|Y\r\n"
                       "VMV|A3|no\r\n"
                       "DKB|021|011|020|120|3|||A1|||Paper\r\n"
                       "DKB|051|011|||3|||A2|Y|N|Gift wrap\r\n"
                       "DRB|081|011|020|240|3|||A3|A4|0|H|1|YES|NO|MAYBE\r\n"
                       "DST|201|011|020|200|3||_GSHOW|start &A1 &A2 &A3 &A4\r\n"
                       "TWT|30000\r\n"
                       "BLB|SHOW\r\n"
                       "DST|201|011|020|200|3|||now &A1 &A2 &A3 &A4\r\n"
                       "TWT|30000\r\n");
    StartVek();
    // A variable holding neither value is rewritten to the unchecked one; the
    // radio group's initial button 0 is the one whose text the variable holds.
    // The wait may be armed before the form's windows are shown: wait for both.
    std::string dump = WaitForDumpWithAll({"visible enabled text=\"start 0 N NO 000002\"", "wait-timer=30000",
        "rect=90,80,170,100 visible enabled focus"});
    EXPECT_NE(dump.find("screen-object instruction=KB id=5000 x=10 y=20 kind=0 variable=A1 checked-value=\"1\" "
                        "unchecked-value=\"0\""),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("class=\"CVekCheckBox\" id=5000 rect=10,20,130,40 visible enabled text=\"Paper\" mark=tick "
                        "box=left mark-size=16 check-color=#000000 checked=0"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("text-variable=A3 number-variable=A4 buttons=3 selected=2"), std::string::npos) << dump;
    // Three buttons across one row: cells of a third of the width.
    EXPECT_NE(dump.find("rect=90,80,170,100 visible enabled focus text=\"NO\" mark=dot"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\"NO\" mark=dot box=left mark-size=16 check-color=#000000 checked=1"),
        std::string::npos)
        << dump;

    EXPECT_EQ(Control("tap 12 30"), "OK\n");  // the first box
    EXPECT_EQ(Control("tap 12 55"), "OK\n");  // the second
    EXPECT_EQ(Control("tap 200 90"), "OK\n"); // the third radio button
    dump = WaitForDumpWithAll({"buttons=3 selected=3"});
    const Gfx::Dib shot = Screenshot("marks");
    ASSERT_FALSE(shot.IsEmpty());
    EXPECT_EQ(shot.GetColor(10, 22), 0x000000u); // the first box's outline
    EXPECT_EQ(Control("tap 20 210"), "OK\n");
    dump = WaitForText("now 1 Y MAYBE 000003");
    EXPECT_NE(dump.find("text=\"now 1 Y MAYBE 000003\""), std::string::npos) << dump;
    Finish();
}

TEST_F(ButtonProgram, BadButtonArgumentsAreScriptErrors)
{
    // Each statement fails and builds nothing; the script goes on after 15 s.
    WriteSystemProgram("DBM|021|011|090|000|3||_B|||1|One||ONE\r\n"
                       "DBM|021|011|000|090|3||_B|||1|One||ONE\r\n"
                       "DBM|021|011|090|090|3||_B|||x|One||ONE\r\n"
                       "DRB|021|011|020|240|3|||||1|H|1|YES|NO\r\n"
                       "DRB|021|011|020|240|3|||A3|A4|1|H|0|YES|NO\r\n"
                       "DKB|021|011|020|120|3|||||\r\n"
                       "DST|201|011|020|200|3|||done\r\n"
                       "TWT|30000\r\n");
    StartVek();
    for (const char* error : {"Invalid parameter #4", "Invalid parameter #3", "Invalid parameter #10",
             "Invalid parameter #8", "Invalid parameter #12", "Invalid parameter #8"}) {
        const std::string dump = WaitForDump(error);
        EXPECT_NE(dump.find(error), std::string::npos) << dump;
        EXPECT_EQ(Control("advance 15000"), "OK\n");
    }
    const std::string dump = WaitForText("done");
    EXPECT_EQ(dump.find("screen-object instruction=BM"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("screen-object instruction=RB"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("screen-object instruction=KB"), std::string::npos) << dump;
    Finish();
}
