// uidemo end to end: the headless PNG, and the SDL window under a virtual X
// display (screenshot, injected key and click).
#include "DemoScene.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/gfx/PngCodec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

// A child process started by the test, ended by its own id.
class Child {
public:
    // stdout of the child comes back through Lines() when captured.
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool capture)
    {
        // extraEnv entries replace inherited ones of the same name.
        std::vector<std::string> env = extraEnv;
        for (char** item = environ; *item; ++item) {
            const std::string entry = *item;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(extraEnv.begin(), extraEnv.end(), [&](const auto& e) { return e.rfind(name, 0) == 0; }))
                env.push_back(entry);
        }
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& item : env)
            envp.push_back(const_cast<char*>(item.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (capture && ::pipe(pipeFds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        }
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0)
            ::close(pipeFds[1]);
        m_out = pipeFds[0];
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            (void)Wait();
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    [[nodiscard]] bool Started() const { return m_pid > 0; }
    int Wait()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The next line of output, waiting at most timeoutMs of real time: the
    // child is another program, not on our clock.
    std::optional<std::string> NextLine(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (const size_t end = m_pending.find('\n'); end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                m_lines.push_back(line);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_out < 0)
                return std::nullopt;
            pollfd wait{m_out, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[256];
            const ssize_t got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0)
                return std::nullopt;
            m_pending.append(buffer, static_cast<size_t>(got));
        }
    }
    // Reads lines until one equals wanted.
    bool WaitForLine(const std::string& wanted, int timeoutMs)
    {
        while (auto line = NextLine(timeoutMs)) {
            if (*line == wanted)
                return true;
        }
        return false;
    }
    [[nodiscard]] const std::vector<std::string>& Lines() const { return m_lines; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
    std::vector<std::string> m_lines;
};

int RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    Child child(args, env, false);
    return child.Started() ? child.Wait() : -1;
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

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string Which(const std::string& program)
{
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (::access((dir + program).c_str(), X_OK) == 0)
            return dir + program;
    }
    return program;
}

// An X display of our own: Xvfb picks a free display number and writes it
// to its standard output once it accepts clients.
class VirtualDisplay {
public:
    VirtualDisplay()
        : m_server({Which("Xvfb"), "-displayfd", "1", "-screen", "0", "800x700x24", "-nolisten", "tcp"}, {}, true)
    {
        if (auto number = m_server.NextLine(30000); number && !number->empty())
            m_name = ":" + *number;
    }
    [[nodiscard]] bool IsUp() const { return !m_name.empty(); }
    [[nodiscard]] const std::string& GetName() const { return m_name; }

private:
    Child m_server;
    std::string m_name;
};

uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

// A 24/32-bit window dump of xwd as colours, row by row; empty when the
// file is not of that kind.
std::vector<Gfx::Color> ReadXwd(const std::vector<uint8_t>& bytes, int& width, int& height)
{
    if (bytes.size() < 100)
        return {};
    const uint32_t headerSize = BigEndian32(bytes, 0);
    const uint32_t byteOrder = BigEndian32(bytes, 28);
    const uint32_t bitsPerPixel = BigEndian32(bytes, 44);
    const uint32_t bytesPerLine = BigEndian32(bytes, 48);
    const uint32_t colours = BigEndian32(bytes, 76);
    width = static_cast<int>(BigEndian32(bytes, 16));
    height = static_cast<int>(BigEndian32(bytes, 20));
    const size_t start = headerSize + size_t(colours) * 12;
    if (bitsPerPixel != 32 || width <= 0 || height <= 0 || start + size_t(bytesPerLine) * height > bytes.size())
        return {};
    std::vector<Gfx::Color> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &bytes[start + size_t(y) * bytesPerLine + size_t(x) * 4];
            const uint32_t value = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16))
                                                  : ((p[1] << 16) | (p[2] << 8) | p[3]);
            pixels.push_back(Gfx::Rgb(uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)));
        }
    }
    return pixels;
}

TEST(Uidemo, TheSdlWindowShowsTheSceneAndTakesAKeyAndATapUnderAVirtualDisplay)
{
    for (const char* tool : {"Xvfb", "xwd", "xdotool"}) {
        if (!OnPath(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    }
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
