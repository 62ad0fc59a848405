// Forms end to end: scripts run by the runtime program headless on the
// manual clock, read back through the window dump and screenshots.
#include "FormProgramFixture.h"

#include "app/ExitStatus.h"
#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/ImageDecoders.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

namespace fs = std::filesystem;

class FormProgram : public VekTest::FormProgramFixture {
};

TEST_F(FormProgram, AFormOfStaticTextsInSeveralStyles)
{
    WriteSystemProgram("DSF|Order entry|7|1\r\n"
                       "DST|1|1|1|10|3|9001||Customer\r\n"
                       "DST|3|2|2|15|3|9006||Reverse\r\n"
                       "DST|005|100|1|8|2|9003||Hidden\r\n"      // shown flag clear: stays hidden
                       "DST|6|1|||3|#Courier New,10;255:0:0;T||Red text|OL\r\n"
                       "DMT|8|1|N|plain|9|1|R|second\r\n"
                       "TWT|30000\r\n");
    StartVek();
    // The shown form and the script's wait, in whichever order they come.
    const std::string dump = WaitForDumpWithAll({"id=5000 rect=0,0,120,16 visible enabled text=\"Customer\"", "wait-timer=30000"});
    EXPECT_NE(dump.find("wait-timer=30000"), std::string::npos) << dump;
    EXPECT_NE(dump.find("window class=\"CMainForm\" id=0 rect=0,0,240,320 visible enabled text=\"Order entry\""),
        std::string::npos)
        << dump;
    const std::vector<std::string> objects = ObjectLines(dump);
    const std::vector<std::string> expected = {
        // Newest first, as the window tree lists the children.
        "screen-object instruction=MT id=5005 x=0 y=128 kind=7 tap-enabled=1",
        "screen-object instruction=MT id=5004 x=0 y=112 kind=7 tap-enabled=1",
        "screen-object instruction=ST id=5003 x=0 y=80 kind=7 tap-enabled=1",
        "screen-object instruction=ST id=5002 x=99 y=4 kind=7 tap-enabled=1",
        "screen-object instruction=ST id=5001 x=12 y=32 kind=7 tap-enabled=1",
        "screen-object instruction=ST id=5000 x=0 y=0 kind=7 tap-enabled=1",
    };
    EXPECT_EQ(objects, expected) << dump;
    // Sizes from the grid (10 columns of 12, 2 lines of 16), from the text
    // where none is given; the hidden one waits hidden.
    EXPECT_NE(dump.find("class=\"CVekStaticTextElement\" id=5000 rect=0,0,120,16 visible enabled text=\"Customer\""),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("id=5001 rect=12,32,192,64 visible enabled text=\"Reverse\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("text-kind=default back-color=#000000"), std::string::npos) << dump;
    EXPECT_NE(dump.find("id=5002 rect=99,4,195,20 hidden enabled text=\"Hidden\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\"Red text\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("style=\"Courier New\",10,400 text-color=#FF0000 back-kind=transparent "
                        "lines=single align=left valign=top"),
        std::string::npos)
        << dump;

    const Gfx::Dib shot = Screenshot("styles");
    ASSERT_FALSE(shot.IsEmpty());
    EXPECT_EQ(shot.GetColor(14, 33), 0x000000u);  // the reverse style's black band
    EXPECT_EQ(shot.GetColor(190, 62), 0x000000u);
    EXPECT_EQ(shot.GetColor(200, 40), 0xFFFFFFu); // beyond it the form's white
    bool red = false;
    for (int32_t x = 0; x < 80 && !red; ++x)
        for (int32_t y = 80; y < 96 && !red; ++y)
            red = shot.GetColor(x, y) == 0x0000FFu;
    EXPECT_TRUE(red) << "the inline style's red text";
    Finish();
}

TEST_F(FormProgram, AnEmptyTextRemovesTheObjectAndTheSameSpotTakesANewOne)
{
    WriteSystemProgram("DST|1|1|1|10|3|||first\r\n"
                       "DST|1|1|1|10|3|||\r\n"
                       "DST|2|1|1|10|3|||other\r\n"
                       "DST|2|1|1|10|3|||replaced\r\n"
                       "TWT|30000\r\n");
    StartVek();
    const std::string dump = WaitForDumpWithAll({"visible enabled text=\"replaced\"", "wait-timer=30000"});
    EXPECT_NE(dump.find("wait-timer=30000"), std::string::npos) << dump;
    EXPECT_EQ(ObjectLines(dump), (std::vector<std::string>{
                                      "screen-object instruction=ST id=5001 x=0 y=16 kind=7 tap-enabled=1"}))
        << dump;
    EXPECT_NE(dump.find("text=\"replaced\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("text=\"first\""), std::string::npos) << dump;
    Finish();
}

TEST_F(FormProgram, ClearLineAndClearScreenLeaveTheNextLineAndTheEdges)
{
    WriteSystemProgram("DST|3|1|1|5|3|||line three\r\n"
                       "DST|4|1|1|5|3|||line four\r\n"
                       "DST|5|1|1|5|3|||line five\r\n"
                       "DST|7|1|1|5|3|||line seven\r\n"
                       "DST|7|10|1|5|3|||right\r\n"
                       "DCL|3|5\r\n"
                       "DCS|7|1|1|9\r\n"          // columns 1 to 9: column 10 is its right edge
                       "TWT|10000\r\n"
                       "DCS\r\n"
                       "DST|1|1|1|5|3|||again\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDumpWithAll({"visible enabled text=\"right\"", "wait-timer=10000"});
    EXPECT_NE(dump.find("wait-timer=10000"), std::string::npos) << dump;
    EXPECT_EQ(ObjectLines(dump), (std::vector<std::string>{
                                      "screen-object instruction=ST id=5004 x=108 y=96 kind=7 tap-enabled=1",
                                      "screen-object instruction=ST id=5001 x=0 y=48 kind=7 tap-enabled=1",
                                  }))
        << dump;
    EXPECT_EQ(Control("advance 10000"), "OK\n");
    dump = WaitForDumpWithAll({"visible enabled text=\"again\"", "wait-timer=30000"});
    EXPECT_NE(dump.find("wait-timer=30000"), std::string::npos) << dump;
    // After a clear of the screen the ids start at 5000 again.
    EXPECT_EQ(ObjectLines(dump), (std::vector<std::string>{
                                      "screen-object instruction=ST id=5000 x=0 y=0 kind=7 tap-enabled=1"}))
        << dump;
    Finish();
}

TEST_F(FormProgram, TheMessageBoxAnswerGoesIntoAVariable)
{
    WriteSystemProgram("DMB|W|3|Save the order?|Orders|A0\r\n"
                       "DST|1|1|1|20|3|||Answer &A0\r\n"
                       "TWT|30000\r\n");
    StartVek();
    const std::string box = WaitForDump("Save the order?");
    EXPECT_NE(box.find("Orders"), std::string::npos) << box;
    EXPECT_NE(box.find("text=\"Yes\""), std::string::npos) << box;
    EXPECT_NE(box.find("text=\"No\""), std::string::npos) << box;
    EXPECT_EQ(Control("key RIGHT"), "OK\n"); // the second button, No, chosen
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    const std::string dump = WaitForDumpWithAll({"visible enabled text=\"Answer 00007\"", "wait-timer=30000"});
    EXPECT_NE(dump.find("wait-timer=30000"), std::string::npos) << dump;
    Finish();
}

TEST_F(FormProgram, AMovingTextStepsWithTheClock)
{
    WriteSystemProgram("DSF|News|7|1\r\n"
                       "DBT|3|1|2|20|3|||Fresh offers;every day|L|9\r\n" // speed 9 counts as 5: a step every 20 ms
                       "TWT|30000\r\n");
    StartVek();
    std::string dump =
        WaitForDumpWithAll({"class=\"CVekMovingText\" id=5000 rect=0,32,240,64 visible", "wait-timer=30000"});
    EXPECT_NE(dump.find("wait-timer=30000"), std::string::npos) << dump;
    EXPECT_NE(dump.find("direction=left speed=5 offset=0,0"), std::string::npos) << dump;
    EXPECT_EQ(ObjectLines(dump),
        (std::vector<std::string>{"screen-object instruction=BT id=5000 x=0 y=32 kind=0"}))
        << dump;
    EXPECT_NE(dump.find("line \"Fresh offers\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("line \"every day\""), std::string::npos) << dump;

    // Where the band's first dark pixel stands on the screen.
    const auto firstInk = [this](const std::string& name) {
        const Gfx::Dib shot = Screenshot(name);
        for (int32_t x = 0; x < 240; ++x)
            for (int32_t y = 32; y < 64; ++y)
                if ((shot.GetColor(x, y) & 0xFF) < 0x80)
                    return x;
        return -1;
    };
    const int32_t before = firstInk("band-start");
    ASSERT_GT(before, 20) << "the lines are centred in the band";

    EXPECT_EQ(Control("advance 19"), "OK\n");
    dump = Control("dump");
    EXPECT_NE(dump.find("offset=0,0"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 1"), "OK\n");
    dump = WaitForDumpWithAll({"offset=-1,0"});
    EXPECT_NE(dump.find("offset=-1,0"), std::string::npos) << dump;
    for (int step = 2; step <= 10; ++step) {
        EXPECT_EQ(Control("advance 20"), "OK\n");
        dump = WaitForDumpWithAll({"offset=-" + std::to_string(step) + ",0"});
    }
    EXPECT_NE(dump.find("offset=-10,0"), std::string::npos) << dump;
    EXPECT_EQ(firstInk("band-moved"), before - 10);
    Finish();
}

TEST_F(FormProgram, ATapOnATextWithAKeySequenceDeliversItsKeys)
{
    WriteSystemProgram("DST|1|1|1|10|3||_KF1|Tap me\r\n"
                       "BKP|F1|got|**|other\r\n"
                       "BLB|other\r\n"
                       "VMV|A0|another key\r\n"
                       "BSK|show\r\n"
                       "BLB|got\r\n"
                       "VMV|A0|&98\r\n"
                       "BLB|show\r\n"
                       "DST|3|1|1|20|3|||Key &A0\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDump("visible enabled text=\"Tap me\"");
    EXPECT_NE(dump.find("tap=keys:F1 tap-enabled=1"), std::string::npos) << dump;
    // The text shows before the key wait is armed: tap once the script waits.
    ASSERT_EQ(Control("wait-input 60000"), "OK\n");
    EXPECT_EQ(Control("tap 5 5"), "OK\n");
    dump = WaitForDumpWithAll({"visible enabled text=\"Key F1\"", "wait-timer=30000"});
    EXPECT_NE(dump.find("visible enabled text=\"Key F1\""), std::string::npos) << dump;
    Finish();
}

// Keys a tap delivers go the way the keyboard's go: a key wait or a hot key
// takes a named character key (Enter, a letter) as it takes a pressed one,
// and what no hot key takes reaches the waiting field in the order given.
struct TapKeysCase {
    const char* name;
    const char* keys;     // the tap action's key names, on a text at line 1
    std::string wait;     // the script's wait, then a text at line 3
    const char* expected; // the text line 3 shows once the wait has ended

    friend void PrintTo(const TapKeysCase& c, std::ostream* out) { *out << c.name; }
};

// A key wait for the key named, which shows the key that ended it.
std::string KeyWait(const std::string& name)
{
    return "BKP|" + name + "|got|**|other\r\n"
           "BLB|other\r\n"
           "VMV|A0|another key &98\r\n"
           "BSK|show\r\n"
           "BLB|got\r\n"
           "VMV|A0|&98\r\n"
           "BLB|show\r\n"
           "DST|3|1|1|20|3|||Key &A0\r\n";
}

class FormProgramTapKeys : public FormProgram, public ::testing::WithParamInterface<TapKeysCase> {};

TEST_P(FormProgramTapKeys, TheDeliveredKeysEndTheWaitAsPressedKeysWould)
{
    WriteSystemProgram(std::string("DST|1|1|1|10|3||_K") + GetParam().keys + "|Tap me\r\n" + GetParam().wait +
                       "TWT|30000\r\n");
    StartVek();
    // The tap once the script waits, so that the wait takes its keys.
    ASSERT_EQ(Control("wait-input 60000"), "OK\n");
    EXPECT_EQ(Control("tap 5 5"), "OK\n");
    const std::string shown = std::string("visible enabled text=\"") + GetParam().expected + "\"";
    const std::string dump = WaitForDumpWithAll({shown, "wait-timer=30000"});
    EXPECT_NE(dump.find(shown), std::string::npos) << dump;
    Finish();
}

INSTANTIATE_TEST_SUITE_P(Keys, FormProgramTapKeys,
    ::testing::Values(TapKeysCase{"EnterEndsAKeyWait", "EN", KeyWait("EN"), "Key EN"},
        TapKeysCase{"ALetterMatchesItsHotKey", "AQ", KeyWait("AQ"), "Key AQ"},
        TapKeysCase{"DigitsThenEnterFillAndEndAField", "N4N2EN",
            "DBI|5|1|1|15|3|||A1||3\r\n"
            "DST|3|1|1|20|3|||Field &A1\r\n",
            "Field 42"}),
    [](const ::testing::TestParamInfo<TapKeysCase>& info) { return std::string(info.param.name); });

TEST_F(FormProgram, TheDemoApplicationWritesItsDataFileShowsItsFormAndTheAnswer)
{
    fs::copy(VEK_EXAMPLES_DIR "/demo", m_root, fs::copy_options::recursive);
    StartVek();
    std::string dump = WaitForDumpWithAll({"id=5006 rect=0,176,240,208 visible", "wait-timer=3000"});
    EXPECT_NE(dump.find("wait-timer=3000"), std::string::npos) << dump;
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/DM.dat"),
        "0;0\r\n1;1\r\n2;3\r\n3;6\r\n4;10\r\n5;15\r\n6;21\r\n7;28\r\n8;36\r\n9;45\r\n");
    EXPECT_NE(dump.find("window class=\"CMainForm\" id=0 rect=0,0,240,320 visible enabled text=\"VEK demo\""),
        std::string::npos)
        << dump;
    EXPECT_EQ(ObjectLines(dump), (std::vector<std::string>{
                                      "screen-object instruction=BT id=5006 x=0 y=176 kind=0",
                                      "screen-object instruction=MT id=5005 x=120 y=128 kind=7 tap-enabled=1",
                                      "screen-object instruction=MT id=5004 x=0 y=128 kind=7 tap-enabled=1",
                                      "screen-object instruction=ST id=5003 x=0 y=80 kind=7 tap-enabled=1",
                                      "screen-object instruction=ST id=5002 x=168 y=48 kind=7 tap-enabled=1",
                                      "screen-object instruction=ST id=5001 x=0 y=48 kind=7 tap-enabled=1",
                                      "screen-object instruction=ST id=5000 x=0 y=0 kind=7 tap-enabled=1",
                                  }))
        << dump;
    // The title in the large reverse style, centred on one line.
    EXPECT_NE(dump.find("id=5000 rect=0,0,240,32 visible enabled text=\"VEK demo\" font=\"Tahoma\",-21,400 "
                        "style=\"Tahoma\",16,400 text-kind=default back-color=#000000 lines=single align=center "
                        "valign=center"),
        std::string::npos)
        << dump;
    // The sum in the style the script defined, right-aligned.
    EXPECT_NE(dump.find("id=5002 rect=168,48,240,64 visible enabled text=\"45\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("style=\"Courier New\",12,700 text-color=#0000A0 back-color=#FFFFC0 lines=single "
                        "align=right"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("text=\"Each step went into the data\\nfile DM.\" font=\"Courier New\""), std::string::npos)
        << dump; // word-wrapped
    EXPECT_NE(dump.find("line \"forms, styles, moving text\""), std::string::npos) << dump;
    const Gfx::Dib shot = Screenshot("demo");
    EXPECT_EQ(shot.GetColor(2, 2), 0x000000u);     // the title's black band
    EXPECT_EQ(shot.GetColor(170, 50), 0xC0FFFFu); // the defined style's pale yellow behind the sum
    EXPECT_EQ(shot.GetColor(120, 300), 0xFFFFFFu); // the form's white

    // After three seconds the question; Yes is the first button.
    EXPECT_EQ(Control("advance 3000"), "OK\n");
    dump = WaitForDump("Did you like the demo?");
    EXPECT_NE(dump.find("text=\"Yes\""), std::string::npos) << dump;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForDumpWithAll({"visible enabled text=\"You answered: Yes\"", "wait-timer=3000"});
    EXPECT_NE(dump.find("visible enabled text=\"You answered: Yes\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("wait-timer=3000"), std::string::npos) << dump;
    // Then its goods-in form waits for an article (examples/tests/demo.sh
    // drives it to the end).
    EXPECT_EQ(Control("advance 3000"), "OK\n");
    dump = WaitForDump("visible enabled text=\"Scan or type an article\"");
    EXPECT_NE(dump.find("visible enabled text=\"Scan or type an article\""), std::string::npos) << dump;
}

// The bar-code field's time-out runs on the runtime's clock from the field's
// start and is armed once: off AC power the field ends when the interval has
// run, not a millisecond before or after. On AC power the first cradle check,
// a second after the start, sends the power key, and like every key that
// reaches an armed table it starts the time-out again.
struct FieldTimeoutCase {
    const char* name;
    bool acPower;
    uint32_t secondStepMs; // after the first 1000 ms: the field still waits, and 1 ms more ends it

    friend void PrintTo(const FieldTimeoutCase& c, std::ostream* out) { *out << c.name; }
};

class FormProgramFieldTimeout : public FormProgram, public ::testing::WithParamInterface<FieldTimeoutCase> {};

TEST_P(FormProgramFieldTimeout, TheFieldEndsWhenItsIntervalHasRun)
{
    const std::string power = GetParam().acPower ? "1" : "0";
    WriteFile("terminal.ini", "[Power]\r\nAcOnline=" + power + "\r\n");
    WriteSystemProgram("PIN|3000|T1\r\n"
                       "DSF|First|1\r\n"
                       "DBI|1|1|1|15|3|||A1||3\r\n"
                       "DSF|No time-out|1\r\n"
                       "TWT|60000\r\n"
                       "BLB|T1\r\n"
                       "DSF|Timed out &97|1\r\n"
                       "TWT|60000\r\n");
    StartVek();
    ASSERT_EQ(Control("wait-input 60000"), "OK\n");
    for (const uint32_t step : {1000u, GetParam().secondStepMs}) {
        ASSERT_EQ(Control("advance " + std::to_string(step)), "OK\n");
        ASSERT_EQ(Control("wait-input 60000"), "OK\n"); // the step's timers have run
    }
    std::string dump = Control("dump");
    EXPECT_NE(dump.find("text=\"First\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("screen-object instruction=BI"), std::string::npos) << dump;
    ASSERT_EQ(Control("advance 1"), "OK\n");
    dump = WaitForDumpWithAll({"text=\"Timed out TO\"", "wait-timer=60000"});
    EXPECT_NE(dump.find("text=\"Timed out TO\""), std::string::npos) << dump;
    Finish();
}

INSTANTIATE_TEST_SUITE_P(Power, FormProgramFieldTimeout,
    ::testing::Values(FieldTimeoutCase{"OnBattery", false, 1999}, FieldTimeoutCase{"OnAcPower", true, 2999}),
    [](const ::testing::TestParamInfo<FieldTimeoutCase>& info) { return std::string(info.param.name); });

TEST_F(FormProgram, WallpaperColourAndPicture)
{
    // A 4 x 2 picture: red on the left half, green on the right.
    auto dib = Gfx::Dib::Create(4, 2, 24);
    ASSERT_TRUE(dib.Ok());
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            dib.Value().SetColor(x, y, x < 2 ? 0x0000FF : 0x00FF00);
    const std::vector<uint8_t> bytes = Gfx::EncodeBmp(dib.Value());
    WriteFile("Program Files/VEK/Projects/Default/back.bmp", std::string(bytes.begin(), bytes.end()));
    WriteSystemProgram("DWP|0:0:255\r\n"
                       "DST|1|1|1|5|3|||on blue\r\n"
                       "TWT|10000\r\n"
                       "DWP||back.bmp;F\r\n"
                       "TWT|10000\r\n"
                       "DWP||missing.bmp\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDumpWithAll({"visible enabled text=\"on blue\"", "wait-timer=10000"});
    EXPECT_NE(dump.find("wait-timer=10000"), std::string::npos) << dump;
    EXPECT_NE(dump.find("background=#0000FF"), std::string::npos) << dump;
    Gfx::Dib shot = Screenshot("blue");
    EXPECT_EQ(shot.GetColor(200, 300), 0xFF0000u); // 0x00BBGGRR blue is #0000FF
    EXPECT_EQ(shot.GetColor(0, 0), 0xFF0000u);     // behind the text: the default background follows the form

    EXPECT_EQ(Control("advance 10000"), "OK\n");
    dump = WaitForDumpWithAll({"wallpaper=\"back.bmp;F\"", "wait-timer=10000"});
    shot = Screenshot("picture");
    EXPECT_EQ(shot.GetColor(10, 300), 0x0000FFu);  // stretched over the screen: red left,
    EXPECT_EQ(shot.GetColor(230, 300), 0x00FF00u); // green right

    EXPECT_EQ(Control("advance 10000"), "OK\n");
    dump = WaitForDumpWithAll({"wallpaper=\"missing.bmp\"", "wait-timer=30000"});
    shot = Screenshot("white");
    EXPECT_EQ(shot.GetColor(230, 300), 0xFFFFFFu); // a picture that does not load: plain white
    Finish();
}

} // namespace

TEST_F(FormProgram, AMessageBoxInADefinedStyleTakesItsFontsColoursAndIcon)
{
    WriteSystemProgram("DSD|TX|20|Tahoma,12,B;255:255:0;0:0:128\r\n"
                       "DSD|TX|21|Courier New,10;0:0:0;255:255:192\r\n"
                       "DSD|TX|22|Tahoma,10,B;255:255:255;0:128:0\r\n"
                       "DSD|PB|5|22;2;0:0:0\r\n"
                       "DSD|MB|Q|20;21;5|HEX,032,032,00," + std::string(256, 'f') + "\r\n"
                       "DMB|Q|3|Styled question?|Styled|A1\r\n"
                       "DMB|I|1|Plain information|Plain|A2\r\n"
                       "DST|1|1|1|20|3|||&A1 &A2\r\n"
                       "TWT|30000\r\n");
    StartVek();
    // The box's text comes before its buttons: wait for the focused first one.
    std::string dump = WaitForDumpWithAll({"Styled question?", "enabled focus text=\"Yes\""});
    EXPECT_NE(dump.find("icon=question timeout=0 sound=off selected=0 style=defined-icon"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\" Styled\" font=\"Tahoma\",-16,700"), std::string::npos) << dump; // the caption style
    EXPECT_NE(dump.find("text=\"Yes\" font=\"Tahoma\",-13,700"), std::string::npos) << dump;      // the button's
    std::smatch box;
    ASSERT_TRUE(std::regex_search(dump, box,
        std::regex("class=\"CVekMessageBox\" id=0 rect=(\\d+),(\\d+),(\\d+),(\\d+)")))
        << dump;
    const int left = std::stoi(box[1]);
    const int top = std::stoi(box[2]);
    const Gfx::Dib shot = Screenshot("styled-box");
    ASSERT_FALSE(shot.IsEmpty());
    EXPECT_EQ(shot.GetColor(left + 100, top + 2), 0x800000u);     // the caption bar in navy
    EXPECT_EQ(shot.GetColor(left + 6 + 16, top + 26 + 16), 0u);   // the style's all-ink icon
    EXPECT_EQ(shot.GetColor(left + 3, top + 60), 0xC0FFFFu);      // the text's light yellow background
    // The buttons are button items of push-button style 5: green faces in a black rounded frame.
    std::smatch yes;
    ASSERT_TRUE(std::regex_search(dump, yes,
        std::regex("class=\"CVekMessageBoxButton\" id=1011 rect=(\\d+),(\\d+),(\\d+),(\\d+) visible enabled focus "
                   "text=\"Yes\" font=\"Tahoma\",-13,700 caption=\"Yes\" caption-at=right frame=2 "
                   "frame-color=#000000")))
        << dump;
    const int yesLeft = left + 1 + std::stoi(yes[1]); // the box's border, then its client area
    const int yesTop = top + 1 + std::stoi(yes[2]);
    const int yesBottom = top + 1 + std::stoi(yes[4]);
    EXPECT_EQ(shot.GetColor(yesLeft + 2, yesTop + (yesBottom - yesTop) / 2), 0x008000u); // the face, inside the frame
    EXPECT_EQ(shot.GetColor(yesLeft, yesTop + (yesBottom - yesTop) / 2), 0u);             // the frame's left edge
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    // A box of an icon whose style the script left alone keeps the built-in look.
    dump = WaitForDump("Plain information");
    EXPECT_EQ(dump.find("style=defined"), std::string::npos) << dump;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForDumpWithAll({"text=\"00006 00001\"", "wait-timer=30000"});
    EXPECT_NE(dump.find("text=\"00006 00001\""), std::string::npos) << dump;
    Finish();
}
