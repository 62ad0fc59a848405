// The runtime in its SDL window under a private X server: the PC keyboard,
// the mouse and the scan key drive a goods-in form in a real `vek`, and what
// the window shows is what the runtime composed. Skipped where the X tools
// are missing or Xvfb cannot start.
#include "app/RuntimeControlChannel.h"
#include "platform/Socket.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/ui/gfx/PngCodec.h"
#include "platform/ui/testing/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using UiTesting::Child;
using UiTesting::RunToEnd;
using UiTesting::Which;

constexpr int kZoom = 2; // the window shows each screen pixel as 2 x 2
// Far beyond what a loaded machine needs: reaching it means a hang.
constexpr auto kDeadline = std::chrono::seconds(60);
constexpr int kDeadlineMs = 60000;

fs::path ProgramFolder()
{
    const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
    return folder ? fs::path(folder) : fs::current_path();
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls until done answers true; false at the deadline.
bool Eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A screen rectangle, in screen pixels.
struct Area {
    int Left, Top, Right, Bottom;
};

class VekWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string tool = UiTesting::MissingXTool(); !tool.empty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        m_display = std::make_unique<UiTesting::VirtualDisplay>();
        if (!m_display->IsUp())
            GTEST_SKIP() << "Xvfb could not start a display";
        std::string folder = (fs::temp_directory_path() / "vek-window-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_root = folder;
        fs::create_directories(m_root / "Program Files/VEK/System");
        // Off AC power, so that the key wait does not see the power key at once.
        std::ofstream(m_root / "terminal.ini") << "[Power]\nAcOnline=0\n";
    }
    void TearDown() override
    {
        m_vek.reset();
        m_display.reset();
        std::error_code error;
        if (!m_root.empty())
            fs::remove_all(m_root, error);
    }

    void WriteSystemProgram(const std::vector<std::string>& lines)
    {
        std::ofstream out(m_root / "Program Files/VEK/System/system.sys", std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\r\n";
    }

    std::vector<std::string> Environment() const
    {
        // The desktop libraries under SDL keep a little memory to the end of
        // the process, which the leak checker of sanitizer builds would count.
        const char* asan = std::getenv("ASAN_OPTIONS");
        auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        EXPECT_TRUE(probe->Bind("127.0.0.1", 0).Ok());
        return {"DISPLAY=" + m_display->GetName(), "VEK_PRESENTER=sdl", "SDL_VIDEODRIVER=x11",
            "VEK_ROOT=" + m_root.string(), "VEK_CONTROLLER_PORT=" + std::to_string(probe->GetLocalPort()),
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    }

    void StartVek()
    {
        m_env = Environment();
        m_vek = std::make_unique<Child>(std::vector<std::string>{(ProgramFolder() / "vek").string(), "--root",
                                            m_root.string(), "--presenter", "sdl", "--manual-clock"},
            m_env, false);
        ASSERT_TRUE(m_vek->Started());
    }

    // A command to the runtime's control channel, once it answers.
    std::string Control(const std::string& command)
    {
        std::string reply;
        (void)Eventually([&] {
            reply = RuntimeControlClient::Send(m_root, command);
            return reply.rfind("ERR no runtime", 0) != 0;
        });
        return reply;
    }
    bool WaitForInput() { return Control("wait-input " + std::to_string(kDeadlineMs)) == "OK\n"; }
    // The dump once it holds text; the last dump when it never does.
    std::string WaitForDump(const std::string& text)
    {
        std::string dump;
        (void)Eventually([&] {
            dump = Control("dump");
            return dump.find(text) != std::string::npos;
        });
        return dump;
    }

    // An X tool run on the display, with the window's name where the tool
    // wants it; true on its success.
    bool X(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), Which(arguments[0]));
        arguments.erase(arguments.begin() + 1);
        return RunToEnd(arguments, m_env) == 0;
    }
    // Moves the pointer over the window at a screen point (which also gives
    // the window the keys) and clicks there when asked.
    bool Point(int x, int y, bool click)
    {
        std::vector<std::string> arguments{"xdotool", "search", "--sync", "--name", "^VEK$", "mousemove", "--window",
            "%1", std::to_string(x * kZoom + 1), std::to_string(y * kZoom + 1)};
        if (click) {
            arguments.push_back("click");
            arguments.push_back("1");
        }
        return X(arguments);
    }

    // The runtime's own screenshot (screen pixels).
    Gfx::Dib RuntimeScreenshot(const std::string& name)
    {
        const fs::path file = m_root / (name + ".png");
        EXPECT_EQ(Control("screenshot " + file.string()), "OK\n");
        auto decoded = Gfx::DecodePng(ReadAll(file));
        EXPECT_TRUE(decoded.Ok()) << decoded.GetError();
        return decoded.Ok() ? std::move(decoded.Value()) : Gfx::Dib();
    }

    // The window as the X server holds it: window pixels, row by row.
    std::vector<Gfx::Color> WindowPixels(int& width, int& height)
    {
        const fs::path file = m_root / "window.xwd";
        if (!X({"xwd", "-silent", "-name", "VEK", "-out", file.string()}))
            return {};
        return UiTesting::ReadXwd(ReadAll(file), width, height);
    }

    // Waits until the window shows area as the runtime composed it, each
    // screen pixel as kZoom x kZoom; the differing window pixels of the last
    // look (or -1 when the window could not be read).
    int WindowDiffers(const Gfx::Dib& expected, Area area)
    {
        int differing = -1;
        (void)Eventually([&] {
            int width = 0;
            int height = 0;
            const std::vector<Gfx::Color> shown = WindowPixels(width, height);
            if (shown.empty() || width != expected.GetWidth() * kZoom || height != expected.GetHeight() * kZoom)
                return false;
            differing = 0;
            for (int y = area.Top * kZoom; y < area.Bottom * kZoom; ++y) {
                for (int x = area.Left * kZoom; x < area.Right * kZoom; ++x)
                    differing += shown[size_t(y) * width + x] != expected.GetColor(x / kZoom, y / kZoom);
            }
            return differing == 0;
        });
        return differing;
    }

    // Dark pixels (text) of the runtime's screenshot in an area.
    static int Ink(const Gfx::Dib& shot, Area area)
    {
        int ink = 0;
        for (int y = area.Top; y < area.Bottom; ++y) {
            for (int x = area.Left; x < area.Right; ++x) {
                const Gfx::Color colour = shot.GetColor(x, y);
                ink += Gfx::RedOf(colour) < 96 && Gfx::GreenOf(colour) < 96 && Gfx::BlueOf(colour) < 96;
            }
        }
        return ink;
    }

    std::shared_ptr<Platform::SimulatorControl> Simulator()
    {
        auto opened = Platform::SimulatorControl::Open(m_root / ".vekrun");
        EXPECT_TRUE(opened.Ok());
        return opened.Ok() ? opened.Value() : nullptr;
    }

    // Moves the terminal's clock on until the last beep is of frequency hz,
    // then lets it end, so that the runtime's shutdown does not wait for it.
    bool BeepedAndSettled(Platform::SimulatorControl& simulator, int32_t hz)
    {
        for (int step = 0; step < 100 && simulator.GetLastBeep().FrequencyHz != hz; ++step)
            (void)Control("advance 100");
        const bool beeped = simulator.GetLastBeep().FrequencyHz == hz;
        for (int step = 0; step < 20; ++step)
            (void)Control("advance 100");
        return beeped;
    }

    std::string DataFile(const std::string& name)
    {
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            if (entry.path().filename() == name) {
                const std::vector<uint8_t> bytes = ReadAll(entry.path());
                return std::string(bytes.begin(), bytes.end());
            }
        }
        return {};
    }

    std::unique_ptr<UiTesting::VirtualDisplay> m_display;
    fs::path m_root;
    std::vector<std::string> m_env;
    std::unique_ptr<Child> m_vek;
};

TEST_F(VekWindow, PcKeysTheMouseAndTheScanKeyFillAGoodsInForm)
{
    // A static text and two bar-code fields reading 5 to 13 digits; a tap on
    // "Done" presses F1, which ends the key wait.
    WriteSystemProgram({"FDF|GI|||||;|0|0", "ZCE|SCAN|\\Windows\\VekScanSBL.dll", "DST|1|1|1|10|3|||Goods in|",
        "DBI|3|1|1|15|3|||A1||3|N|5|13||2", "FWR|GI|F|&A1;&90;&98;&92;&97", "DBI|5|1|1|15|3|||A2||3|N|5|13||2",
        "FWR|GI|F|&A2;&89;&90;&98;&92;&97", "DST|7|1|1|10|3||_KF1|Done", "BKP|F1|k1|F1|k1", "BLB|k1", "FCL|GI"});
    StartVek();
    // The window opens with the splash, shown for four seconds of the terminal's clock.
    const std::string splash = WaitForDump("class=\"CDiagAbout\"");
    ASSERT_NE(splash.find("class=\"CDiagAbout\""), std::string::npos) << splash;
    ASSERT_EQ(Control("advance 4000"), "OK\n");
    ASSERT_TRUE(WaitForInput()) << "the first field does not wait";
    auto simulator = Simulator();
    ASSERT_NE(simulator, nullptr);

    // The window shows the text and the empty field as the runtime composed them.
    const Area text{0, 0, 120, 16};
    const Area field{0, 32, 180, 48};
    Gfx::Dib shot = RuntimeScreenshot("empty");
    ASSERT_EQ(shot.GetWidth(), 240);
    EXPECT_GT(Ink(shot, text), 40) << "\"Goods in\"";
    EXPECT_LT(Ink(shot, {2, 34, 178, 46}), 16) << "the empty field (its caret alone)";
    EXPECT_EQ(WindowDiffers(shot, {0, 0, 240, 64}), 0);

    // PC keys: the letter is refused by the digits-only field; Enter with
    // three digits beeps at 440 Hz and the field stays.
    ASSERT_TRUE(Point(200, 300, false));
    ASSERT_TRUE(X({"xdotool", "type", "12a3"}));
    std::string dump = WaitForDump("focus text=\"123\"");
    ASSERT_NE(dump.find("focus text=\"123\""), std::string::npos) << dump;
    const uint32_t beeps = simulator->GetBeepCount();
    ASSERT_TRUE(X({"xdotool", "key", "Return"}));
    ASSERT_TRUE(Eventually([&] { return simulator->GetBeepCount() > beeps; })) << "the short entry did not beep";
    EXPECT_TRUE(BeepedAndSettled(*simulator, 440));
    ASSERT_TRUE(WaitForInput()) << "the field did not stay";
    shot = RuntimeScreenshot("typed");
    EXPECT_GT(Ink(shot, {2, 34, 178, 46}), 40) << "the digits in the field";
    EXPECT_EQ(WindowDiffers(shot, field), 0);

    ASSERT_TRUE(X({"xdotool", "type", "45678"}));
    ASSERT_TRUE(X({"xdotool", "key", "Return"}));
    dump = WaitForDump("id=5002 rect=0,1,180,15 visible enabled focus");
    ASSERT_NE(dump.find("id=5002 rect=0,1,180,15 visible enabled focus"), std::string::npos) << dump;
    ASSERT_TRUE(WaitForInput()) << "the second field does not wait";

    // The scan key scans the configured EAN-13 label into the second field.
    ASSERT_TRUE(X({"xdotool", "key", "Insert"}));
    dump = WaitForDump("text=\"Done\"");
    ASSERT_NE(dump.find("text=\"Done\""), std::string::npos) << dump;
    ASSERT_TRUE(WaitForInput()) << "the key wait does not wait";
    EXPECT_TRUE(BeepedAndSettled(*simulator, 3000)) << "the good read did not beep";
    shot = RuntimeScreenshot("scanned");
    EXPECT_GT(Ink(shot, {2, 66, 178, 78}), 100) << "the label in the second field";
    EXPECT_EQ(WindowDiffers(shot, {0, 0, 240, 112}), 0);

    // The mouse taps "Done": the key wait ends and so does the script.
    ASSERT_TRUE(Point(10, 100, true));
    EXPECT_EQ(m_vek->WaitFor(kDeadlineMs), std::optional<int>(0));
    EXPECT_EQ(DataFile("GI.dat"), "12345678;KB;KB;000008;?\r\n4006381333931;E0;E13;E13;000013;?\r\n");
}

TEST_F(VekWindow, TheDemoTakesAScanAndTypedInputInTheWindow)
{
    fs::copy(VEK_EXAMPLES_DIR "/demo", m_root, fs::copy_options::recursive);
    StartVek();
    ASSERT_NE(WaitForDump("class=\"CDiagAbout\"").find("class=\"CDiagAbout\""), std::string::npos);
    ASSERT_EQ(Control("advance 4000"), "OK\n");
    // The form, its question three seconds later, answered with Enter.
    ASSERT_NE(WaitForDump("wait-timer=3000").find("wait-timer=3000"), std::string::npos);
    ASSERT_EQ(Control("advance 3000"), "OK\n");
    ASSERT_TRUE(WaitForInput()) << "the question does not wait";
    ASSERT_TRUE(Point(200, 300, false));
    ASSERT_TRUE(X({"xdotool", "key", "Return"}));
    std::string dump = WaitForDump("visible enabled text=\"You answered: Yes\"");
    ASSERT_NE(dump.find("visible enabled text=\"You answered: Yes\""), std::string::npos) << dump;
    ASSERT_EQ(Control("advance 3000"), "OK\n");

    // The goods-in form: the scan key scans the article, the PC keys type the quantity.
    dump = WaitForDump("visible enabled text=\"Scan or type an article\"");
    ASSERT_NE(dump.find("visible enabled text=\"Scan or type an article\""), std::string::npos) << dump;
    ASSERT_TRUE(WaitForInput()) << "the article field does not wait";
    ASSERT_TRUE(X({"xdotool", "key", "Insert"}));
    dump = WaitForDump("text=\"4006381333931\"");
    ASSERT_NE(dump.find("text=\"4006381333931\""), std::string::npos) << dump;
    ASSERT_TRUE(WaitForInput()) << "the quantity field does not wait";
    auto simulator = Simulator();
    ASSERT_NE(simulator, nullptr);
    EXPECT_TRUE(BeepedAndSettled(*simulator, 3000)) << "the good read did not beep";
    ASSERT_TRUE(X({"xdotool", "type", "12"}));
    ASSERT_TRUE(X({"xdotool", "key", "Return"}));
    dump = WaitForDump("text=\"Booked 12 x 4006381333931 (E13)\"");
    ASSERT_NE(dump.find("text=\"Booked 12 x 4006381333931 (E13)\""), std::string::npos) << dump;
    // The booking as the window shows it: the runtime's own pixels.
    const Gfx::Dib shot = RuntimeScreenshot("booked");
    EXPECT_GT(Ink(shot, {0, 144, 240, 160}), 100) << "the booking's text";
    EXPECT_EQ(WindowDiffers(shot, {0, 0, 240, 160}), 0);
    EXPECT_EQ(DataFile("GI.dat"), "4006381333931;E13;12\r\n");
}

} // namespace
