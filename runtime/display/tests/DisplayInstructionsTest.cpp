// The instructions that need no screen: style definitions, the form and
// wallpaper settings as the main window receives them, the message box's
// arguments and answers, list header and footer, the backlight's words.
#include "DisplayFixture.h"

#include "display/DisplayTextInstructions.h"
#include "display/TVekFctDisplayStyleDefinition.h"

#include "foundation/TException.h"
#include "platform/TerminalRoot.h"
#include "platform/ui/gfx/BmpCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using VekTest::DisplayFixture;

class DisplayInstructions : public DisplayFixture {
protected:
    // An ASSERT inside a void helper returns only from the helper, so a missing instruction fails
    // the test without running it, and the calling test goes on.
    void Run(const std::string& statement)
    {
        TVekFunction* function = Make(statement);
        ASSERT_NE(function, nullptr) << statement;
        function->Run();
    }
};

TEST_F(DisplayInstructions, StyleDefinitionsSetTheTables)
{
    CVekStyles& styles = m_host.Styles;
    // The spec is face, size and flag, then a red:green:blue colour, stored with blue in the high
    // byte, so 0:0:255 gives 0xFF0000.
    Run("DSD|TX|12|Courier New,14,B;0:0:255");
    EXPECT_EQ(styles.GetTextStyle(12).GetFace(), L"Courier New");
    EXPECT_EQ(styles.GetTextStyle(12).TextColor, 0xFF0000u);
    // An empty spec removes the style under that key instead of storing an empty one.
    Run("DSD|TX|12|");
    EXPECT_FALSE(styles.HasStyle(CVekStyles::Kind::Text, 12));
    // Each kind reads its own semicolon-separated list; each check pins one field that the list
    // sets or derives.
    Run("DSD|IN|3|12;7");
    EXPECT_EQ(styles.GetInputStyle(3).FrameKind, 2);
    Run("DSD|PB|4|5;0");
    EXPECT_EQ(styles.GetPushButtonStyle(4).FrameKind, 0);
    Run("DSD|RB|1|7");
    EXPECT_EQ(styles.GetRadioButtonStyle(1).MarkSize, 8);
    Run("DSD|KB|1|4;9;1;L");
    EXPECT_EQ(styles.GetCheckBoxStyle(1).MarkCode, 3);
    EXPECT_EQ(styles.GetCheckBoxStyle(1).BoxLeft, 0);
    Run("DSD|LS|2|3;0:0:0;255:255:255");
    EXPECT_TRUE(styles.GetListBoxStyle(2).OwnSelectionColors);
    Run("DSD|CB|2|3;0:0:0");
    EXPECT_FALSE(styles.GetComboBoxStyle(2).OwnSelectionColors);
    Run("DSD|FL|1|N");
    EXPECT_FALSE(styles.GetFileListStyle(1).GridLineColor.has_value());
    // The letter picks the key that the message-box style is stored under: E gives 16, W 48, Q 32
    // and no letter 64; even an empty spec leaves E with its own caption colours.
    Run("DSD|MB|E|");
    EXPECT_EQ(styles.GetMessageBoxStyle(16).OwnCaption->BackColor, 0x3E71B7u);
    Run("DSD|MB|W|1;2;3");
    EXPECT_EQ(styles.GetMessageBoxStyle(48).MessageStyle, 2);
    Run("DSD|MB||;;5");
    EXPECT_EQ(styles.GetMessageBoxStyle(64).ButtonStyle, 5); // no letter: information
    // "FB": the file list's own style; a refused one is dropped silently.
    Run("DSD|FB|0|255:0:0;V;1;2");
    ASSERT_NE(TVekFctDisplayStyleDefinition::GetFileListOwnStyle(), nullptr);
    EXPECT_EQ(TVekFctDisplayStyleDefinition::GetFileListOwnStyle()->CellsByRecord, 0);
    // The refused spec leaves the earlier style in place, so its grid line keeps 255:0:0, stored
    // as 0x0000FF.
    Run("DSD|FB|0|bad:colour");
    EXPECT_EQ(TVekFctDisplayStyleDefinition::GetFileListOwnStyle()->GridLineColor, 0x0000FFu);
    // Codes of another length or unknown ones do nothing.
    Run("DSD|TXT|1|Tahoma,30");
    Run("DSD|ZZ|1|Tahoma,30");
    // Neither statement wrote text style 1, whether the code was too long or unknown.
    EXPECT_FALSE(styles.HasStyle(CVekStyles::Kind::Text, 1));
}

TEST_F(DisplayInstructions, AMessageBoxStylesPictureBecomesAThirtyTwoPixelIcon)
{
    // A 64 x 64 picture, red on its left half and green on its right, is
    // stretched to the icon's 32 x 32; a 32 x 32 one is kept as it is.
    const std::filesystem::path previous = Platform::GetTerminalRoot();
    // mkdtemp replaces the X's in place, which is why folder is passed as writable data.
    std::string folder = (std::filesystem::temp_directory_path() / "vek-icon-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // Pointing the terminal root at the temporary folder makes the picture paths, which start with
    // a backslash, resolve inside it; the old root is restored before the checks.
    Platform::SetTerminalRoot(folder);
    for (const int32_t size : {64, 32}) {
        auto dib = Gfx::Dib::Create(size, size, 24);
        ASSERT_TRUE(dib.Ok());
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                dib.Value().SetColor(x, y, x < size / 2 ? 0x0000FF : 0x00FF00);
        const std::vector<uint8_t> bytes = Gfx::EncodeBmp(dib.Value());
        std::ofstream(std::filesystem::path(folder) / ("icon" + std::to_string(size) + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // For W the picture follows an icon-less spec; for Q it follows an empty spec.
    Run("DSD|MB|W|;;|\\icon64.bmp");
    Run("DSD|MB|Q||\\icon32.bmp");
    Platform::SetTerminalRoot(previous);
    std::filesystem::remove_all(folder);
    // Pixels (4,16) and (28,16) fall in the left and right halves of a 32 x 32 icon, so both the
    // stretched picture and the unchanged one must keep the red and green split.
    for (const uint32_t key : {48u, 32u}) {
        const CVekStyles::CMessageBoxStyle& box = m_host.Styles.GetMessageBoxStyle(key);
        ASSERT_NE(box.Icon, nullptr) << key;
        EXPECT_EQ(box.Icon->GetWidth(), 32) << key;
        EXPECT_EQ(box.Icon->GetHeight(), 32) << key;
        EXPECT_EQ(box.Icon->GetColor(4, 16), 0x0000FFu) << key;
        EXPECT_EQ(box.Icon->GetColor(28, 16), 0x00FF00u) << key;
    }
}

TEST_F(DisplayInstructions, StyleDefinitionFailures)
{
    // Too few fields throw the count exception rather than a numbered bad parameter.
    EXPECT_THROW(Make("DSD|TX")->Run(), TXCeptInterpreterBadParamsNumber);
    EXPECT_EQ(BadParam("DSD|TX|1"), 3);
    EXPECT_EQ(BadParam("DSD|TX|x|Tahoma,8"), 2);
    // The colour's 300 is out of range and throws a plain TException, which BadParam reports as
    // -1.
    EXPECT_EQ(BadParam("DSD|TX|1|Tahoma,8;300:0:0"), -1); // the colour's TException
    EXPECT_THROW(Make("DSD|PB|1|C;1")->Run(), TXCeptInterpreterNotYetImplemented);
    EXPECT_EQ(BadParam("DSD|MB|W|;;|missing.bmp"), 4);
}

TEST_F(DisplayInstructions, StartOfFormTellsTheMainWindow)
{
    // A name alone gives a caption, the default full screen, hidden elements and the key mapping,
    // and leaves form number 0.
    Run("DSF|Stock");
    EXPECT_EQ(m_host.Calls,
        (std::vector<std::string>{"caption Stock", "default full screen", "elements hidden", "key mapping"}));
    EXPECT_EQ(m_display.GetFormNumber(), 0u);
    EXPECT_EQ(Screen().GetFormName(), L"Stock");

    m_host.Calls.clear();
    // An empty colour sends the white brush 16777215 (0xFFFFFF), an empty picture drops the image,
    // F turns full screen on, 1 becomes the status bar letter and Y shows the elements.
    Run("DSF|Stock|12|2|||10;10;C|F|1|Y");
    EXPECT_EQ(m_host.Calls, (std::vector<std::string>{"caption Stock", "brush 16777215", "drop image",
                                "grid 10;10;C", "full screen on", "status bar 1", "elements shown", "key mapping"}));
    EXPECT_EQ(m_display.GetFormNumber(), 12u);

    m_host.Calls.clear();
    // Here the empty grid is sent first, as "grid " with nothing after it; 0:0:255 gives brush
    // 16711680 (0xFF0000), N turns full screen off, and an empty status field sends no status bar
    // call.
    Run("DSF|Stock|x|8|0:0:255|back.bmp||N");
    EXPECT_EQ(m_host.Calls, (std::vector<std::string>{"caption Stock", "grid ", "brush 16711680", "image back.bmp",
                                "full screen off", "elements hidden", "key mapping"}));
    EXPECT_EQ(m_display.GetFormNumber(), 0u); // not digits: no number

    // The bad colour "red" is parameter 4, and "FF" in the full-screen field is parameter 7.
    EXPECT_EQ(BadParam("DSF|Stock|1|0|red"), 4);
    EXPECT_EQ(BadParam("DSF|Stock|1|0||||FF"), 7);
}

TEST_F(DisplayInstructions, WallpaperTellsTheMainWindow)
{
    Run("DWP");
    EXPECT_TRUE(m_host.Calls.empty()); // without arguments nothing changes
    // An empty colour still sends the white brush; in the next statement 0:255:0 becomes 65280
    // (0x00FF00), and the picture and grid specs are passed on whole.
    Run("DWP|");
    Run("DWP|0:255:0|back.jpg;S|20;20");
    EXPECT_EQ(m_host.Calls,
        (std::vector<std::string>{"brush 16777215", "brush 65280", "image back.jpg;S", "grid 20;20"}));
    // A component of 256 is out of range, so the colour is reported as parameter 1.
    EXPECT_EQ(BadParam("DWP|0:256:0"), 1);
}

TEST_F(DisplayInstructions, MessageBoxArgumentsAndAnswers)
{
    // Icon and Set are the statement's first two arguments, Answer is what the host returns, Style
    // is the number the host must receive and Stored is the text placed in A0.
    struct Case {
        const char* Icon;
        const char* Set;
        int Answer;
        uint32_t Style;
        const char* Stored;
    };
    const Case cases[] = {
        {"W", "3", 2, 0x34, "00007"}, // warning, Yes and No: No
        {"Q", "1", 1, 0x20, "00001"}, // OK
        {"E", "2", 2, 0x11, "00002"}, // OK and Cancel: Cancel
        {"I", "4", 1, 0x45, "00004"}, // Retry and Cancel: Retry
        {"W", "5", 3, 0x33, "00002"}, // Yes, No and Cancel: Cancel
        {"Q", "6", 3, 0x22, "00005"}, // Abort, Retry and Ignore: Ignore
    };
    for (const Case& c : cases) {
        m_host.Calls.clear();
        m_host.BoxAnswer = c.Answer;
        Run(std::string("DMB|") + c.Icon + "|" + c.Set + "|Text|Caption|A0");
        // The statement gives the text before the caption, but the host receives the caption
        // first.
        EXPECT_EQ(m_host.Calls, std::vector<std::string>{"box " + std::to_string(c.Style) + " Caption Text"});
        // The stored answer is five digits padded with leading zeros.
        EXPECT_EQ(m_variables.GetVariableByName("A0")->GetText(), c.Stored) << c.Icon << c.Set;
    }
    // An unknown icon letter is parameter 1; button sets 0 and 7 lie outside the accepted 1 to 6
    // and are parameter 2.
    EXPECT_EQ(BadParam("DMB|X|1|Text|Caption"), 1);
    EXPECT_EQ(BadParam("DMB|W|7|Text|Caption"), 2);
    EXPECT_EQ(BadParam("DMB|W|0|Text|Caption"), 2);
    EXPECT_EQ(BadParam("DMB|W|70000|Text|Caption"), -1); // not a number from 0 to 65535
    Run("DMB|I|1|Text|Caption"); // no result variable: the answer is dropped
}

TEST_F(DisplayInstructions, ListHeaderAndFooterAreKept)
{
    Run("DLH|Name|10|x|Qty|4");
    // kept refers to the screen's own decoration, so each later Run is seen through it without
    // fetching it again.
    const TVekListDecoration& kept = Screen().GetListDecoration();
    ASSERT_EQ(kept.Columns.size(), 2u);
    EXPECT_EQ(kept.Columns[0].Title, L"Name");
    EXPECT_EQ(kept.Columns[0].Width, 10);
    EXPECT_EQ(kept.Columns[1].Title, L"Qty");
    Run("DLH|Only");
    ASSERT_EQ(kept.Columns.size(), 1u); // the earlier columns went
    // A column given without a width gets 0.
    EXPECT_EQ(kept.Columns[0].Width, 0);
    Run("DLF");
    EXPECT_EQ(kept.FooterText, L"");
    ASSERT_NE(kept.FooterStyle, nullptr);
    EXPECT_EQ(kept.FooterStyle->BackColor, 0u); // text style 9002: the reverse form
    EXPECT_EQ(kept.FooterStyle->TextKind, CVekStyles::ColorKind::Default);
    // The style after # is given inline and replaces the footer's default one.
    Run("DLF|Total|#Courier New,8");
    EXPECT_EQ(kept.FooterText, L"Total");
    EXPECT_EQ(kept.FooterStyle->GetFace(), L"Courier New");
}

TEST_F(DisplayInstructions, BacklightWords)
{
    // BadParam gives 0 for lower- and mixed-case words, for no word at all and for the digits 2
    // and 0; the unknown word "dim" is refused as parameter 1.
    EXPECT_EQ(BadParam("DBL|off"), 0);
    EXPECT_EQ(BadParam("DBL|On"), 0);
    EXPECT_EQ(BadParam("DBL"), 0);
    EXPECT_EQ(BadParam("DBL|2"), 0);
    EXPECT_EQ(BadParam("DBL|0"), 0);
    EXPECT_EQ(BadParam("DBL|dim"), 1);
}

} // namespace
