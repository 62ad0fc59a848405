// A display instruction made from a statement as the interpreter makes it,
// with a stand-in main window (origin and scale set by the test), and the
// screen, the text grid and the host put back afterwards.
#pragma once

#include "display/DisplayFamily.h"
#include "display/IVekScreenHost.h"
#include "display/TVekFctDisplayV3.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "foundation/TVekVariableTable.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"
#include "screen/CVekStyles.h"
#include "screen/TVekDisplayContext.h"
#include "screen/TVekTextGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VekTest {

// Each override that the display code calls to change the main window appends one readable line to
// Calls, so a test can compare the exact sequence and arguments it received; the getters return
// the public fields below, which a test sets before running a statement.
class StandInScreenHost : public IVekScreenHost {
public:
    [[nodiscard]] Platform::WindowHandle GetWindow() const override { return Window; }
    [[nodiscard]] int32_t GetOriginX() const override { return OriginX; }
    [[nodiscard]] int32_t GetOriginY() const override { return OriginY; }
    [[nodiscard]] double GetScaleX() const override { return ScaleX; }
    [[nodiscard]] double GetScaleY() const override { return ScaleY; }
    void SetBackgroundBrush(uint32_t colour) override { Calls.push_back("brush " + std::to_string(colour)); }
    void SetBackgroundImage(std::wstring_view spec) override { Calls.push_back("image " + Narrow(spec)); }
    void SetGrid(std::wstring_view spec) override { Calls.push_back("grid " + Narrow(spec)); }
    void DropBackgroundImage() override { Calls.push_back("drop image"); }
    void SetCaption(std::wstring_view caption) override { Calls.push_back("caption " + Narrow(caption)); }
    void SetFullScreen(bool on) override { Calls.push_back(on ? "full screen on" : "full screen off"); }
    void ApplyDefaultFullScreen() override { Calls.push_back("default full screen"); }
    void SetStatusBarMode(char letter) override { Calls.push_back(std::string("status bar ") + letter); }
    void ShowStatusElements(bool visible) override { Calls.push_back(visible ? "elements shown" : "elements hidden"); }
    void ApplyKeyboardMapping() override { Calls.push_back("key mapping"); }
    void DeliverKey(uint32_t code) override { Calls.push_back("key " + std::to_string(code)); }
    CVekStyles& GetStyles() override { return Styles; }
    // The line records the style in decimal, then the caption, then the text; the call returns
    // BoxAnswer, which the instruction takes as the user's choice.
    int ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text) override
    {
        Calls.push_back("box " + std::to_string(style) + " " + Narrow(caption) + " " + Narrow(text));
        return BoxAnswer;
    }

    // Each wide character is converted to one char, so only ASCII texts reach Calls unchanged.
    static std::string Narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

    Platform::WindowHandle Window = Platform::WindowHandle::None;
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    int BoxAnswer = 1;
    std::vector<std::string> Calls;
    CVekStyles Styles;
};

class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text grid is shared static state, so it is emptied before the host is installed and
        // the first statement runs.
        TVekTextGrid::Reset();
        SetScreenHost(&m_host);
    }
    void TearDown() override
    {
        m_function.reset();
        TVekScreen::Release(m_display);
        SetScreenHost(nullptr);
        TVekTextGrid::Reset();
    }

    // The statement's instruction (none for a code outside the family); it
    // stays valid until the next Make.
    TVekFunction* Make(const std::string& statement)
    {
        // The old instruction goes before the statement and tokens it was built from are replaced.
        m_function.reset();
        m_statement = std::make_unique<TVekDynInstruction>(statement);
        Tokenize(m_tokens, *m_statement, TokenizeServices{&m_variables, nullptr, nullptr});
        // The instruction code is read from bytes 1 and 2 of the first token's data, high byte
        // first: bytes 0x12 and 0x34 give code 0x1234.
        const auto* bytes = m_tokens.GetToken(0).GetData();
        const auto code = static_cast<uint16_t>((bytes[1] << 8) | bytes[2]);
        // m_function takes ownership of what CreateDisplayFunction returns, including a null
        // result.
        m_function.reset(CreateDisplayFunction(code, m_tokens, m_variables, m_display));
        return m_function.get();
    }
    TVekFctDisplayV3& MakeDisplay(const std::string& statement)
    {
        TVekFunction* function = Make(statement);
        EXPECT_NE(function, nullptr) << statement;
        // The cast does not check the type, so callers must pass a statement whose instruction is
        // a TVekFctDisplayV3.
        return *static_cast<TVekFctDisplayV3*>(function);
    }
    TVekScreen& Screen() { return TVekScreen::Current(m_display); }
    // The number of the bad parameter the statement's Run reports; 0 when it
    // succeeds, -1 for another failure.
    int32_t BadParam(const std::string& statement)
    {
        // The bad-parameter exception is caught before TException so its number can be read; any
        // other TException gives -1, and anything else propagates to the test.
        try {
            Make(statement)->Run();
            return 0;
        } catch (const TXCeptInterpreterBadParam& e) {
            return e.GetParamNumber();
        } catch (const TException&) {
            return -1;
        }
    }

    // Members are destroyed in reverse order, so m_function goes before m_statement, m_tokens and
    // the variables, and the host is destroyed last.
    StandInScreenHost m_host;
    TVekDisplayContext m_display;
    TVekVariableTable m_variables;
    TVekTokenList m_tokens;
    std::unique_ptr<TVekDynInstruction> m_statement;
    std::unique_ptr<TVekFunction> m_function;
};

} // namespace VekTest
