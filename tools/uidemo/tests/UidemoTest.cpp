// uidemo end to end: the headless PNG, and the SDL window under a virtual X
// display (screenshot, injected key and click).
#include "DemoScene.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/gfx/PngCodec.h"
#include "platform/ui/testing/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using UiTesting::Child;
using UiTesting::MissingXTool;
using UiTesting::ReadXwd;
using UiTesting::RunToEnd;
using UiTesting::VirtualDisplay;
using UiTesting::Which;

fs::path ProgramDir()
{
    const char* dir = std::getenv("VEK_TEST_PROGRAM_DIR");
    return dir ? fs::path(dir) : fs::current_path();
}

fs::path TempFolder()
{
    fs::path folder = fs::temp_directory_path() / ("uidemo-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The colour (0x00BBGGRR) of a pixel of a 24-bit picture.
Gfx::Color ColorAt(const Gfx::Dib& dib, int x, int y)
{
    const uint8_t* pixel = dib.GetRowFromTop(y) + x * 3;
    return Gfx::Rgb(pixel[2], pixel[1], pixel[0]);
}

TEST(Uidemo, TheHeadlessPngIsTheSceneAsComposedInProcess)
{
    const fs::path folder = TempFolder();
    for (Gfx::Size size : {Gfx::Size{240, 320}, Gfx::Size{480, 640}, Gfx::Size{640, 480}}) {
        SCOPED_TRACE(size.Width);
        const std::string sizeText = std::to_string(size.Width) + "x" + std::to_string(size.Height);
        const fs::path png = folder / ("demo-" + sizeText + ".png");
        ASSERT_EQ(RunToEnd({(ProgramDir() / "uidemo").string(), "--presenter", "headless", "--size",
                       sizeText, "--png", png.string()}),
                  0);
        auto decoded = Gfx::DecodePng(ReadAll(png));
        ASSERT_TRUE(decoded.Ok()) << decoded.GetError();
        const Gfx::Dib& dib = decoded.Value();
        ASSERT_EQ(dib.GetWidth(), size.Width);
        ASSERT_EQ(dib.GetHeight(), size.Height);

        ASSERT_TRUE(Ui::Display::SetScreenSize(size));
        Gfx::Surface expected;
        std::string dump;
        {
            UiDemo::DemoScene scene(nullptr);
            ASSERT_TRUE(scene.IsCreated());
            ASSERT_TRUE(Platform::WaitForIdle(30000));
            expected = Ui::Display::Compose();
            dump = Ui::DumpWindows();
        }
        int differing = 0;
        for (int y = 0; y < size.Height; ++y) {
            for (int x = 0; x < size.Width; ++x)
                differing += ColorAt(dib, x, y) != expected.GetColor(x, y);
        }
        EXPECT_EQ(differing, 0);
        // The pixels are what the scene draws, not merely equal.
        EXPECT_EQ(ColorAt(dib, 50, 30), 0x0000FFu);  // the red rectangle
        EXPECT_EQ(ColorAt(dib, 180, 35), 0xFF0000u); // the blue ellipse
        EXPECT_EQ(ColorAt(dib, 5, 5), 0xF0F0F0u);    // the erased background
        int ink = 0;
        for (int y = 64; y < 82; ++y) {
            for (int x = 10; x < 230; ++x)
                ink += ColorAt(dib, x, y) == 0u;
        }
        EXPECT_GT(ink, 50); // "Hello, terminal"
        // One of each control, in its state.
        for (const char* control :
             {"class=\"Static\" id=101", "class=\"Edit\" id=102", "class=\"Button\" id=103", "class=\"Button\" id=104",
              "class=\"DateTimePicker\" id=105", "class=\"DateTimePicker\" id=106", "class=\"Slider\" id=107",
              "class=\"ScrollBar\" id=108", "text=\"24/12/2026\"", "text=\"09:30\"", "kind=default", "checked=0",
              "pos=40"}) {
            EXPECT_NE(dump.find(control), std::string::npos) << control;
        }
    }
    EXPECT_EQ(RunToEnd({(ProgramDir() / "uidemo").string(), "--presenter", "nowhere"}), 2);
    fs::remove_all(folder);
}

// ---------------------------------------------------------------------------
// The SDL window under Xvfb

TEST(Uidemo, TheSdlWindowShowsTheSceneAndTakesAKeyAndATapUnderAVirtualDisplay)
{
    if (const std::string tool = MissingXTool(); !tool.empty())
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    VirtualDisplay display;
    ASSERT_TRUE(display.IsUp()) << "Xvfb did not start";
    const fs::path folder = TempFolder();
    const fs::path png = folder / "expected.png";
    ASSERT_EQ(RunToEnd({(ProgramDir() / "uidemo").string(), "--presenter", "headless", "--png", png.string()}), 0);

    // The desktop libraries under SDL keep a little memory to the end of the
    // process (the bus connection), which the leak checker of sanitizer
    // builds would count against the demo; the headless run above is checked.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> env{"DISPLAY=" + display.GetName(), "VEK_PRESENTER=sdl", "SDL_VIDEODRIVER=x11",
                                       std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    Child demo({(ProgramDir() / "uidemo").string(), "--zoom", "1"}, env, true);
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(demo.WaitForLine("ready", 30000));

    // The screenshot of the real window, taken by the X server's own tool.
    const fs::path xwd = folder / "window.xwd";
    ASSERT_EQ(RunToEnd({Which("xwd"), "-silent", "-name", "uidemo", "-out", xwd.string()}, env), 0);
    int width = 0;
    int height = 0;
    const auto shown = ReadXwd(ReadAll(xwd), width, height);
    ASSERT_FALSE(shown.empty()) << "unexpected xwd format";
    auto decoded = Gfx::DecodePng(ReadAll(png));
    ASSERT_TRUE(decoded.Ok()) << decoded.GetError();
    ASSERT_EQ(width, decoded->GetWidth());
    ASSERT_EQ(height, decoded->GetHeight());
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            differing += shown[size_t(y) * width + x] != ColorAt(decoded.Value(), x, y);
    }
    EXPECT_EQ(differing, 0);

    // The window sits at the screen's corner; the pointer over it gives it the keys.
    ASSERT_EQ(RunToEnd({Which("xdotool"), "mousemove", "60", "40", "click", "1"}, env), 0);
    ASSERT_TRUE(demo.WaitForLine("tap down 60,40", 30000));
    ASSERT_EQ(RunToEnd({Which("xdotool"), "key", "a"}, env), 0);
    EXPECT_TRUE(demo.WaitForLine("key down 0x41", 30000));

    // The controls answer the mouse and the keys of the real window.
    ASSERT_EQ(RunToEnd({Which("xdotool"), "mousemove", "50", "126", "click", "1"}, env), 0);
    EXPECT_TRUE(demo.WaitForLine("command 103 0", 30000)) << "the push button";
    ASSERT_EQ(RunToEnd({Which("xdotool"), "mousemove", "150", "126", "click", "1"}, env), 0);
    EXPECT_TRUE(demo.WaitForLine("command 104 0", 30000)) << "the check box";
    ASSERT_EQ(RunToEnd({Which("xdotool"), "mousemove", "20", "155", "click", "1"}, env), 0);
    ASSERT_EQ(RunToEnd({Which("xdotool"), "key", "Up"}, env), 0);
    EXPECT_TRUE(demo.WaitForLine("command 105 768", 30000)) << "the date's day, one up";
    ASSERT_EQ(RunToEnd({Which("xdotool"), "mousemove", "224", "214", "click", "1"}, env), 0);
    EXPECT_TRUE(demo.WaitForLine("scroll 1", 30000)) << "the scroll bar's right arrow";
    ASSERT_EQ(RunToEnd({Which("xdotool"), "key", "Escape"}, env), 0);
    EXPECT_EQ(demo.Wait(), 0);
    fs::remove_all(folder);
}

} // namespace
