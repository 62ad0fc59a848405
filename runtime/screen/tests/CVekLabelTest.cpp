// The label paints in its own colours, whatever its owner answers to the
// colour query that a plain static text follows.
#include "screen/CVekLabel.h"

#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ControlMessages.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr Gfx::Color kRed = 0x0000FF;  // 0x00BBGGRR
constexpr Gfx::Color kBlue = 0xFF0000;

// An owner that answers every static text's colour query with red.
class RedOwner : public Ui::Window {
protected:
    intptr_t Dispatch(const Ui::Message& message) override
    {
        if (message.Number == Ui::WM_CTLCOLORSTATIC) {
            reinterpret_cast<Ui::ControlColors*>(message.WParam)->Background = kRed;
            return 1;
        }
        return Ui::Window::Dispatch(message);
    }
};

class Label : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        ASSERT_TRUE(m_owner.Create({L"Owner", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
        ASSERT_TRUE(m_plain.Create(m_owner.GetHandle(), 1, {0, 0, 100, 20}, Ui::WS_CHILD | Ui::WS_VISIBLE, L""));
        ASSERT_TRUE(m_label.Create(m_owner.GetHandle(), 2, {0, 40, 100, 60}, Ui::WS_CHILD | Ui::WS_VISIBLE, L""));
        UiTest::Pump();
    }
    void TearDown() override { m_owner.Destroy(); }

    RedOwner m_owner;
    Ui::StaticText m_plain;
    CVekLabel m_label;
};

TEST_F(Label, PaintsItsOwnColoursWhateverTheOwnerAnswers)
{
    Gfx::Surface screen = Ui::Display::Compose();
    EXPECT_EQ(screen.GetColor(50, 10), kRed); // the plain text follows its owner
    EXPECT_EQ(screen.GetColor(50, 50), Gfx::kWhite);
    EXPECT_EQ(m_label.GetTextColor(), Gfx::kBlack);

    m_label.SetBackgroundColor(kBlue);
    m_label.SetTextColor(Gfx::kWhite);
    UiTest::Pump();
    screen = Ui::Display::Compose();
    EXPECT_EQ(screen.GetColor(50, 50), kBlue);
    const std::string dump = Ui::DumpWindows();
    EXPECT_NE(dump.find("id=2 rect=0,40,100,60 visible enabled text=\"\" text-color=#FFFFFF back-color=#0000FF"),
        std::string::npos)
        << dump;
}

} // namespace
