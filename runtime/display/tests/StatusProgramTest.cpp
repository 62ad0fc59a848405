// The status bars and status elements end to end: the runtime program
// headless on the manual clock with the simulated terminal's battery set by
// veksim, read back through the window dump and screenshots.
#include "FormProgramFixture.h"

#include "platform/ui/gfx/BmpCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sys/wait.h>

namespace {

class StatusProgram : public VekTest::FormProgramFixture {
protected:
    // veksim on this test's terminal; its exit status.
    // veksim on the test's root, made a terminal root first (veksim refuses
    // any other folder).
    int Simulate(const std::string& command)
    {
        std::filesystem::create_directories(m_root / "Program Files" / "VEK");
        const std::string tool = (VekTest::ProgramFolder() / "veksim").string();
        const int status = std::system((tool + " --root '" + m_root.string() + "' " + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The dump line of the first window of that class, with the lines it
    // adds for itself.
    static std::string WindowPart(const std::string& dump, const std::string& className)
    {
        const size_t at = dump.find("window class=\"" + className + "\"");
        if (at == std::string::npos)
            return {};
        const size_t next = dump.find("\nwindow ", at);
        return dump.substr(at, next == std::string::npos ? std::string::npos : next - at);
    }
};

TEST_F(StatusProgram, TheStatusBarShowsALowBatteryBlinkingOnTheClockAndTheDate)
{
    ASSERT_EQ(Simulate("ac off"), 0);
    ASSERT_EQ(Simulate("battery 15"), 0);
    WriteSystemProgram("DSF|Status|1|1||||F|1\r\n"
                       "TWT|60000\r\n");
    StartVek();
    std::string dump = WaitForDumpWithAll(
        {"rect=0,294,240,320 visible", "cell 0 kind=1 width=40 value=15 shows=\"blink-", "wait-timer=60000"});
    std::string bar = WindowPart(dump, "CVekStatusBar");
    ASSERT_NE(bar.find("rect=0,294,240,320 visible"), std::string::npos) << dump;
    EXPECT_NE(bar.find("topmost"), std::string::npos) << bar;
    EXPECT_NE(bar.find("cell 1 kind=9 width=40 shows=\"000\""), std::string::npos) << bar; // the terminal's id
    EXPECT_TRUE(std::regex_search(bar, std::regex(R"(cell 2 kind=5 width=160 shows="\d\d/\d\d/\d{4} \d\d:\d\d")")))
        << bar;
    // Red in one 2-second period, the plain background in the next.
    const bool lit = bar.find("shows=\"blink-red\"") != std::string::npos;
    const Gfx::Dib first = Screenshot("battery-first");
    EXPECT_EQ(first.GetColor(2, 300) == 0x0000FFu, lit);
    EXPECT_EQ(Control("advance 2000"), "OK\n");
    dump = WaitForDumpWithAll({lit ? "shows=\"blink-plain\"" : "shows=\"blink-red\""});
    bar = WindowPart(dump, "CVekStatusBar");
    EXPECT_NE(bar.find(lit ? "shows=\"blink-plain\"" : "shows=\"blink-red\""), std::string::npos) << bar;
    const Gfx::Dib second = Screenshot("battery-second");
    EXPECT_EQ(second.GetColor(2, 300) == 0x0000FFu, !lit);

    // Charged above 40 %, it stops blinking.
    ASSERT_EQ(Simulate("battery 80"), 0);
    EXPECT_EQ(Control("advance 2000"), "OK\n");
    dump = WaitForDumpWithAll({"value=80 shows=\"battery\""});
    EXPECT_NE(dump.find("cell 0 kind=1 width=40 value=80 shows=\"battery\""), std::string::npos) << dump;
    Finish();
}

TEST_F(StatusProgram, StatusElementsArePlacedAndColouredAndTheSecondBarShowsTheClock)
{
    ASSERT_EQ(Simulate("ac off"), 0);
    ASSERT_EQ(Simulate("battery 50"), 0);
    // A strip of 13 frames of 10 x 10: frame 7 (50 %) blue, the others red.
    auto strip = Gfx::Dib::Create(130, 10, 24);
    ASSERT_TRUE(strip.Ok());
    for (int32_t x = 0; x < 130; ++x)
        for (int32_t y = 0; y < 10; ++y)
            strip.Value().SetColor(x, y, x / 10 == 7 ? 0xFF0000 : 0x0000FF);
    const std::vector<uint8_t> bmp = Gfx::EncodeBmp(strip.Value());
    WriteFile("strip.bmp", std::string(bmp.begin(), bmp.end()));
    WriteSystemProgram("PSE|batt;wifi\r\n"
                       "DSF|Elements|1|1|255:255:255|||F|2|Y\r\n"
                       "DSE|BATT|010|200|030|040|0:128:0;255:0:0||\\strip.bmp\r\n"
                       "DSE|wifi|010|010|020|021|T\r\n"
                       "TWT|60000\r\n");
    StartVek();
    (void)WaitForDumpWithAll({"wait-timer=60000", "frame=7"});
    // The second bar looks at the clock on its next refresh.
    EXPECT_EQ(Control("advance 250"), "OK\n");
    // Pixel positions count from 1.
    const std::string dump = WaitForDumpWithAll({"rect=199,9,239,39 visible", "mode=clock"});
    ASSERT_NE(dump.find("rect=199,9,239,39"), std::string::npos) << dump;
    const std::string battery = dump.substr(dump.find("rect=199,9,239,39"));
    EXPECT_NE(battery.find("shown=1 follow-form=0 element-background=#008000 fill=#FF0000 shared-picture=1 "
                           "picture=0 strip=1 frame=7"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("rect=9,9,30,29 visible"), std::string::npos) << dump;
    EXPECT_NE(dump.find("follow-form=0 element-background=#FFFFFF fill=#0000FF shared-picture=1 picture=0 strip=0 "
                        "mode=signal frame=6"),
        std::string::npos)
        << dump;
    ASSERT_NE(dump.find("window class=\"CVekStatusBar2\" id=0 rect=60,288,180,320"), std::string::npos) << dump;
    const std::string bar2 = dump.substr(dump.find("window class=\"CVekStatusBar2\" id=0 rect=60,288,180,320"));
    EXPECT_TRUE(std::regex_search(bar2, std::regex(R"(mode=clock cells=10 clock="\d\d:\d\d")"))) << dump;
    EXPECT_NE(WindowPart(dump, "CVekStatusBar").find(" hidden "), std::string::npos) << dump; // mode 2

    const Gfx::Dib shot = Screenshot("elements");
    EXPECT_EQ(shot.GetColor(204, 14), 0xFF0000u); // frame 7 of the strip, at the element's top left
    EXPECT_EQ(shot.GetColor(220, 25), 0x008000u); // beyond it the element's green
    EXPECT_EQ(shot.GetColor(20, 20), 0xFFFFFFu);  // the WLAN element's white
    Finish();
}

} // namespace
