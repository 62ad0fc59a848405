// The input box: the value it builds and its validity checks as tables, and
// the input instruction's arguments (counts, refusals, sizes, the scan
// hand-over refused with a scanner source) against a stand-in main window.
#include "DisplayFixture.h"

#include "display/TVekScrObjInputBox.h"
#include "display/TVekScrObjValueInput.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Text.h"
#include "platform/ui/Display.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "shell/KeyCodes.h"

#include <map>

#include <gtest/gtest.h>

namespace {

using VekTest::DisplayFixture;

struct ValueCase {
    const char* Fill; // the fill argument, as the instruction reads it
    uint32_t MaxLength;
    uint32_t Start;
    uint32_t Count;
    bool UpperCase;
    const char* Text;
    const char* Value;
};

TEST(TVekScrObjInputBox, BuildsTheStoredValue)
{
    const ValueCase cases[] = {
        {"ZL", 6, 1, 0, false, "42", "000042"},
        {"BR", 6, 1, 0, false, "42", "42    "},
        {"NN", 6, 1, 0, false, "42", "42"},
        {"NL", 6, 1, 0, false, "42", "42"}, // "N" fills with nothing, aligned or not
        {"NR", 6, 1, 0, false, "42", "42"},
        {"ZN", 6, 1, 0, false, "42", "42"}, // no alignment: no fill
        {"ZL", 0, 1, 0, false, "42", "42"}, // no maximum: nothing to fill to
        {"", 0, 3, 2, false, "ABCDEF", "CD"},
        {"", 0, 7, 0, false, "ABCDEF", ""},
        {"", 0, 6, 5, false, "ABCDEF", "F"},
        {"", 0, 1, 0, true, "abc\r\ndef", "ABCDEF"},
        {"ZL", 8, 2, 3, false, "x123456", "00000123"},
    };
    for (const ValueCase& c : cases) {
        TVekInputBoxSettings settings;
        const std::string fill = c.Fill;
        if (fill.size() == 2) {
            settings.FillCharacter = fill[0] == 'B' ? ' ' : fill[0] == 'Z' ? '0' : -1;
            settings.Alignment = settings.FillCharacter < 0 ? 0 : fill[1] == 'L' ? 1 : fill[1] == 'R' ? 2 : 0;
        }
        settings.MaxLength = c.MaxLength;
        settings.StartPosition = c.Start;
        settings.Count = c.Count;
        settings.UpperCase = c.UpperCase;
        EXPECT_EQ(TVekScrObjInputBox::BuildValue(settings, c.Text), c.Value) << c.Fill << " " << c.Text;
    }
}

TEST(TVekScrObjInputBox, ChecksLengthAndPatternUnlessTheScanTypeNeedsNone)
{
    TVekInputBoxSettings settings;
    settings.MinLength = 3;
    settings.MaxLength = 5;
    EXPECT_FALSE(TVekScrObjInputBox::IsValidText(settings, "12", 255));
    EXPECT_TRUE(TVekScrObjInputBox::IsValidText(settings, "123", 255));
    EXPECT_TRUE(TVekScrObjInputBox::IsValidText(settings, "12345", 255));
    EXPECT_FALSE(TVekScrObjInputBox::IsValidText(settings, "123456", 255));
    EXPECT_TRUE(TVekScrObjInputBox::IsValidText(settings, "1", 17)); // a composite scan: no check
    EXPECT_TRUE(TVekScrObjInputBox::IsValidText(settings, "", 27));
    EXPECT_FALSE(TVekScrObjInputBox::IsValidText(settings, "1", 16));
    settings.MaxLength = 0;
    EXPECT_TRUE(TVekScrObjInputBox::IsValidText(settings, std::string(500, 'x'), 255));
}

class InputInstruction : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        TVekScrObjInputBox::ResetScanHandOver();
    }
    // The number of the bad parameter; 0 when it succeeds; -1 for a count
    // error; -2 for another failure.
    int32_t Outcome(const std::string& statement)
    {
        try {
            Make(statement)->Run();
            return 0;
        } catch (const TXCeptInterpreterBadParamsNumber&) {
            return -1;
        } catch (const TXCeptInterpreterBadParam& e) {
            return e.GetParamNumber();
        } catch (const TException&) {
            return -2;
        }
    }
    TVekScrObjInputBox* Box()
    {
        return dynamic_cast<TVekScrObjInputBox*>(Screen().GetActiveInput());
    }
    std::string Variable(uint32_t number) { return m_variables.GetVariable(number)->GetText(); }
    // Where a position argument puts an object.
    int32_t EvalXOf(const std::string& column) { return MakeDisplay("DBL|" + column + "|" + column).EvalX(1); }
    int32_t EvalYOf(const std::string& line) { return MakeDisplay("DBL|" + line).EvalY(1); }
    // "DBI" with the arguments given by number, the others empty.
    static std::string Statement(const std::map<uint32_t, std::string>& arguments)
    {
        std::string statement = "DBI";
        const uint32_t last = arguments.empty() ? 0 : arguments.rbegin()->first;
        for (uint32_t i = 1; i <= last; ++i) {
            const auto found = arguments.find(i);
            statement += "|" + (found == arguments.end() ? std::string() : found->second);
        }
        return statement;
    }
};

TEST_F(InputInstruction, RefusesBadArgumentsAndBuildsNothing)
{
    struct Case {
        const char* Statement;
        int32_t Outcome;
    } const cases[] = {
        {"DBI|1|1|1|10|3||", -1},              // 7 arguments
        {"DBI|1|1|1|10|3|||98", 8},            // a system variable
        {"DBI|1|1|1|10|3||||", 8},             // no variable
        {"DBI|1|1|1|10|3|||A1||4", 10},        // neither keyboard nor scanner
        {"DBI|1|1|1|10|3|||A1||3|||||||||||||||Z", 25},
        {"DBI|1|1|1|10|3|||A1||3|||||||||||||||ZX", 25},
        {"DBI|1|1|1|10|3|||A1||3|||||||||||||||QL", 25},
        {"DBI|1|1|1|10|3|||A1||3|||||||||||||||ZLL", 25},
        {"DBI|1|1|1|10|3|||A1||3|||||||||||||||NL", 0}, // "N" with an alignment: no fill
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Outcome(c.Statement), c.Outcome) << c.Statement;
        if (c.Outcome != 0) {
            EXPECT_EQ(Box(), nullptr) << c.Statement;
        }
    }
}

TEST_F(InputInstruction, BuildsABlockingBoxThatReadsKeyboardAndScanner)
{
    ASSERT_EQ(Outcome("DBI|1|1|1|10|3|||A1"), 0);
    TVekScrObjInputBox* box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsBlocking());
    EXPECT_EQ(box->GetKind(), 1);
    EXPECT_TRUE(box->GetEditBox().IsKeyboardAllowed());
    EXPECT_EQ(Variable(90), "KB");
    EXPECT_EQ(Variable(98), "KB");
    EXPECT_EQ(m_display.GetWaitingObject(), reinterpret_cast<uintptr_t>(static_cast<TVekScrObject*>(box)));
}

TEST_F(InputInstruction, SwapsLimitsAndSizesFromTheFont)
{
    ASSERT_EQ(Outcome("DBI|1|001|0|0|3|||A1||3|N|5|3"), 0);
    TVekScrObjInputBox* box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetEditBox().GetLimit(), 5u); // minimum 5, maximum 3: taken as 3 and 5
    EXPECT_EQ(box->GetEditBox().GetInputMode(), CVekEditBox::kDigits);
    const Gfx::Size letter = box->GetEditBox().GetStyle().GetText().GetTextExtent(L"w");
    const Gfx::Rect frame = Ui::GetWindowRect(box->GetEditBox().GetFrame().GetHandle());
    EXPECT_EQ(frame.Width(), 5 * letter.Width);
    EXPECT_EQ(frame.Height(), letter.Height);
    EXPECT_TRUE(box->GetEditBox().IsAutomaticWidth());
}

TEST_F(InputInstruction, AnUnlimitedBoxStopsAtTheScreenEdge)
{
    ASSERT_EQ(Outcome("DBI|1|010|0|0|3|||A1"), 0);
    TVekScrObjInputBox* box = Box();
    ASSERT_NE(box, nullptr);
    const Gfx::Rect frame = Ui::GetWindowRect(box->GetEditBox().GetFrame().GetHandle());
    EXPECT_EQ(frame.Right, Ui::Display::GetScreenSize().Width); // 80 "w" would pass it
}

TEST_F(InputInstruction, ScanHandOverWithTheScannerIsRefusedWithoutABox)
{
    ASSERT_EQ(Outcome("DBI|1|1|1|10|3|||A1||3|||||||Y"), 0);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(Variable(99), "1");
    ASSERT_EQ(Outcome("DBI|1|1|1|10|3|||A1||1|||||||Y"), 0);
    EXPECT_NE(Box(), nullptr);
}

TEST_F(InputInstruction, EnterStoresTheValueAndEndsTheInput)
{
    ASSERT_EQ(Outcome(Statement({{1, "1"}, {2, "1"}, {3, "1"}, {4, "10"}, {5, "3"}, {8, "A1"}, {9, "ab"},
                  {10, "3"}, {11, "A"}, {12, "2"}, {13, "6"}, {23, "2"}, {24, "0"}, {25, "ZL"}})),
        0);
    TVekScrObjInputBox* box = Box();
    ASSERT_NE(box, nullptr);
    box->GetEditBox().SetTextUnmodified(L"x");
    EXPECT_EQ(box->OnNotify(CVekEditBox::kNotifyCharacter, L'\r'), 0);
    EXPECT_TRUE(box->IsBlocking()); // too short: refused
    box->GetEditBox().SetTextUnmodified(L"xyz");
    (void)box->OnNotify(CVekEditBox::kNotifyCharacter, L'\r');
    EXPECT_FALSE(box->IsBlocking());
    EXPECT_EQ(Screen().GetActiveInput(), nullptr);
    EXPECT_EQ(Variable(91), "XYZ");     // the text as it stood (the box shows upper case)
    EXPECT_EQ(m_variables.GetVariableByName("A1")->GetText(), "0000YZ");
    EXPECT_EQ(Variable(92), "000006");
    EXPECT_EQ(Variable(97), "?");
}

TEST_F(InputInstruction, EscapeEmptiesAFilledBoxAndPassesOnAnEmptyOne)
{
    ASSERT_EQ(Outcome("DBI|1|1|1|10|3|||A1|abc"), 0);
    TVekScrObjInputBox* box = Box();
    ASSERT_NE(box, nullptr);
    const uint32_t escape = TranslateVirtualKey(static_cast<int32_t>(Ui::VK_ESCAPE), false, false);
    EXPECT_EQ(box->OnKey(TranslateVirtualKey(static_cast<int32_t>(Ui::VK_RETURN), false, false)), 1);
    EXPECT_EQ(box->OnKey(escape), 0);
    EXPECT_TRUE(box->GetEditBox().GetEditText().empty());
    EXPECT_EQ(box->OnKey(escape), 1);
}

TEST_F(InputInstruction, AnEndedFieldStoresOnlyWhatTheUserChangedWhenLeft)
{
    ASSERT_EQ(Outcome(Statement({{1, "1"}, {2, "1"}, {3, "1"}, {4, "10"}, {5, "3"}, {8, "A1"}, {23, "3"},
                  {24, "2"}})),
        0);
    TVekScrObjInputBox* box = Box();
    ASSERT_NE(box, nullptr);
    box->GetEditBox().SetTextUnmodified(L"ABCDEF");
    (void)box->OnNotify(CVekEditBox::kNotifyCharacter, L'\r');
    ASSERT_FALSE(box->IsBlocking());
    EXPECT_EQ(m_variables.GetVariableByName("A1")->GetText(), "CD");
    (void)box->OnNotify(CVekEditBox::kNotifyFocusLeft, 0); // the shown "CD" is not cut again
    EXPECT_EQ(m_variables.GetVariableByName("A1")->GetText(), "CD");
    box->GetEditBox().SetSelection(0, 0);
    box->GetEditBox().ReplaceSelection(L"XYZW"); // the user edits the ended field: "XYZWCD"
    (void)box->OnNotify(CVekEditBox::kNotifyFocusLeft, 0);
    EXPECT_EQ(m_variables.GetVariableByName("A1")->GetText(), "ZW");
}

TEST_F(InputInstruction, ValueFieldsRefuseBadArguments)
{
    struct Case {
        const char* Statement;
        int32_t Outcome;
    } const cases[] = {
        {"DCI|1|1|1|10|3||", -1},
        {"DCI|1|1|1|10|3|||", 8},
        {"DCI|1|1|1|10|3|||A1|10", 9},     // more than 9 integer digits
        {"DCI|1|1|1|10|3|||A1|0|0", 9},    // no digits at all
        {"DCI|1|1|1|10|3|||98|5|2", 0},    // a system variable is a target too
        {"DDI|1|1|1|10|3|||A1", -2},       // no initial date
        {"DDI|1|1|1|10|3|||98|20261213", 8},
        {"DTI|1|1|1|10|3|||A1|20261213083000", 0},
        {"DSI|1|1|1|10|3|||98", 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(c.Statement), c.Outcome) << c.Statement;
}

TEST_F(InputInstruction, ASpinInputBlocksOnlyWithItsMarkAndKeepsItsValueInItsLimits)
{
    // Minimum and maximum swapped, step 0 taken as 1, an initial value
    // outside the limits taken as the minimum, at most 6 decimals.
    ASSERT_EQ(Outcome("DSI|1|1|1|10|3|||A1|10|-5|0|99||9"), 0);
    EXPECT_EQ(Screen().GetActiveInput(), nullptr); // without the mark it does not block
    auto* spin = dynamic_cast<TVekScrObjSpinInput*>(Screen().FindScreenObjectAt(EvalXOf("1"), EvalYOf("1")));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetControl().GetText(), L"-5.000000");
    EXPECT_EQ(m_variables.GetVariableByName("A1")->GetText(), "-5.000000"); // kept equal at every step
    spin->GetControl().SetValue(42);
    EXPECT_EQ(m_variables.GetVariableByName("A1")->GetText(), "10.000000");

    ASSERT_EQ(Outcome("DSI|2|1|1|10|3||_B|A2|0|10|4|2"), 0);
    auto* blocking = dynamic_cast<TVekScrObjSpinInput*>(Screen().GetActiveInput());
    ASSERT_NE(blocking, nullptr);
    blocking->GetControl().SetValue(6);
    EXPECT_EQ(m_variables.GetVariableByName("A2")->GetText(), ""); // stored on Enter only
    (void)blocking->OnNotify(CVekSpinInput::kNotifyEnter, 0);
    EXPECT_EQ(m_variables.GetVariableByName("A2")->GetText(), "6");
    EXPECT_FALSE(blocking->IsBlocking());
}

// What the voice engine recognised, typed into a waiting box: the clear
// empties it, a text arrives marked as injected, a control letter is its
// control character (control-H rubs out, control-M is Enter), and an Enter
// that came that way names the voice as the value's source.
TEST_F(InputInstruction, InjectedInputIsTypedIntoTheBoxAsTheVoiceSource)
{
    using Kind = TVekScrObject::TInjectedInput::Kind;
    ASSERT_EQ(Outcome("DBI|1|1|1|10|3|||A1|xy"), 0);
    TVekScrObjInputBox* box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->InjectInput({Kind::Clear, {}, {}}), 1);
    EXPECT_TRUE(box->GetEditBox().GetEditText().empty());

    EXPECT_EQ(box->InjectInput({Kind::Text, L"abc", {}}), 1);
    UiTest::Pump();
    EXPECT_EQ(box->GetEditBox().GetEditText(), L"abc");
    EXPECT_TRUE(box->IsBlocking());

    constexpr uint32_t kControl = 0x02000000;
    EXPECT_EQ(box->InjectInput({Kind::Keys, {}, {kControl | 'H', kControl | 'M'}}), 1);
    UiTest::Pump();
    EXPECT_FALSE(box->IsBlocking());
    EXPECT_EQ(m_variables.GetVariableByName("A1")->GetText(), "ab");
    EXPECT_EQ(Variable(90), "VO");
    EXPECT_EQ(Variable(98), "VO");
}

// The value fields take the voice engine's text through the base operation:
// each character to their control.
TEST_F(InputInstruction, InjectedTextReachesAnAmountField)
{
    ASSERT_EQ(Outcome("DCI|1|1|1|10|3|||A1|5|2"), 0);
    auto* cash = dynamic_cast<TVekScrObjCashInput*>(Screen().GetActiveInput());
    ASSERT_NE(cash, nullptr);
    const std::wstring before = cash->GetControl().GetAmountText();
    EXPECT_EQ(cash->InjectInput({TVekScrObject::TInjectedInput::Kind::Text, L"42", {}}), 1);
    UiTest::Pump();
    const std::wstring after = cash->GetControl().GetAmountText();
    EXPECT_NE(after, before);
    EXPECT_NE(after.find(L"42"), std::wstring::npos) << Platform::WideToUtf8(after);
}

} // namespace
