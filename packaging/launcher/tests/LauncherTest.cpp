// The launcher run as the menu runs it, in a terminal root of the test's own,
// with the real runtime headless.
#include "platform/NamedObjects.h"
#include "platform/Socket.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include "packaging/tests/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class Launcher : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        ::setenv("VEK_ROOT", Root().c_str(), 1);
        ::setenv("VEK_PRESENTER", "headless", 1);
        auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        ASSERT_TRUE(probe->Bind("127.0.0.1", 0).Ok());
        m_controllerPort = probe->GetLocalPort();
        ::setenv("VEK_CONTROLLER_PORT", std::to_string(m_controllerPort).c_str(), 1);
        MakeFile("Platform/navigator.xml", "<navigator><menu/></navigator>");
    }

    void TearDown() override
    {
        // A runtime still running is stopped before its root goes.
        if (Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX")) {
            (void)Control("STOP");
            EXPECT_TRUE(VekTest::Eventually([] { return !Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"); }));
        }
        for (const char* name : {"VEK_ROOT", "VEK_PRESENTER", "VEK_CONTROLLER_PORT"})
            ::unsetenv(name);
        TemporaryTerminalRoot::TearDown();
    }

    static fs::path ProgramFolder()
    {
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        return folder ? fs::path(folder) : fs::current_path();
    }

    // Runs the launcher to its end; what it told (and what a runtime it
    // started wrote meanwhile: the runtime inherits the launcher's output).
    std::string Launch(const std::string& arguments = "") const
    {
        const fs::path told = Root() / "startvek.txt";
        const std::string command =
            "'" + (ProgramFolder() / "startvek").string() + "' " + arguments + " 2> '" + told.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return Read(told);
    }

    static std::string Read(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string Installed(const std::string& name) const { return Read(Root() / "Program Files" / "VEK" / name); }

    // One command to the runtime's controller; its answer.
    std::string Control(const std::string& command) const
    {
        auto socket = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        if (!socket->Connect("127.0.0.1", m_controllerPort, 10000).Ok())
            return {};
        (void)socket->SendAll(command.data(), command.size());
        char answer[16] = {};
        auto received = socket->Receive(answer, sizeof answer - 1, 10000);
        return received.Ok() ? std::string(answer, received.Value()) : std::string();
    }


    bool RuntimeRuns() const { return Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"); }

    uint16_t m_controllerPort = 0;
};

} // namespace

TEST_F(Launcher, CopiesTheListedFilesStartsTheRuntimeOnceAndFocusesItAfter)
{
    MakeFile("Application/VEK/Runtime/one.dll", "1");
    MakeFile("Application/VEK/Runtime/two.dll", "22");
    MakeFile("Application/VEK/Runtime/notes.txt", "n");
    MakeFile("Application/VEK/extra.dat", "x");
    // The runtime's base folder is the launcher's: its system program waits.
    MakeFile("Application/VEK/System/system.sys", "TWT|600000\r\n");
    MakeFile("Application/VEK/VEK_LOAD.ini",
        "*.dll;Y\r\nnotes.txt\n\\Application\\VEK\\extra.dat;Y;ignored\nmissing.txt;y\nVEK.dll;N\n");

    EXPECT_EQ(Launch().find("startvek:"), std::string::npos);
    EXPECT_EQ(Installed("one.dll"), "1");
    EXPECT_EQ(Installed("two.dll"), "22");
    EXPECT_EQ(Installed("notes.txt"), "n");
    EXPECT_EQ(Installed("extra.dat"), "x");
    EXPECT_FALSE(fs::exists(Root() / "Program Files" / "VEK" / "missing.txt"));
    // The copy keeps the source's time (to the terminal's 100 ns).
    EXPECT_LT(std::chrono::abs(fs::last_write_time(Root() / "Program Files/VEK/one.dll") -
                  fs::last_write_time(Root() / "Application/VEK/Runtime/one.dll")),
        std::chrono::microseconds(1));
    EXPECT_NE(Read(Root() / "Platform/navigator.xml").find("<command>\\Application\\VEK\\StartVek.exe</command>"),
        std::string::npos);
    ASSERT_TRUE(VekTest::Eventually([this] { return RuntimeRuns(); }));
    // The runtime's controller starts after its mutex is taken.
    ASSERT_TRUE(VekTest::Eventually([this] { return Control("GETIDLETIMER").rfind("OK", 0) == 0; }));

    // A second launch only brings the running runtime forward: nothing is
    // copied, nothing started.
    MakeFile("Application/VEK/Runtime/one.dll", "changed");
    EXPECT_EQ(Launch().find("startvek:"), std::string::npos);
    EXPECT_EQ(Installed("one.dll"), "1");
    EXPECT_EQ(Control("STOP"), "OK");
    EXPECT_TRUE(VekTest::Eventually([this] { return !RuntimeRuns(); }));

    // With the runtime gone the changed file is copied again, and an
    // unchanged one is left as it is (same size and time).
    const auto before = fs::last_write_time(Root() / "Program Files/VEK/two.dll");
    fs::remove(Root() / "Application/VEK/System/system.sys"); // the runtime ends at once now
    MakeFile("Application/VEK/System/system.sys", "");
    const fs::path settings = Root() / "Application/VEK/Runtime/VEK.cfg"; // written as a runtime ends
    ASSERT_TRUE(fs::exists(settings));
    fs::remove(settings);
    EXPECT_EQ(Launch("/s").find("startvek:"), std::string::npos);
    EXPECT_EQ(Installed("one.dll"), "changed");
    EXPECT_TRUE(VekTest::Eventually([&] { return fs::exists(settings) && !RuntimeRuns(); }));
    EXPECT_EQ(fs::last_write_time(Root() / "Program Files/VEK/two.dll"), before);
    const std::string menu = Read(Root() / "Platform/navigator.xml");
    EXPECT_EQ(menu.find("StartVek.exe", menu.find("StartVek.exe") + 1), std::string::npos); // one entry
}

TEST_F(Launcher, AFailedRequiredCopyStopsTheStart)
{
    MakeFile("Application/VEK/Runtime/one.dll", "1");
    MakeFile("Application/VEK/Runtime/two.dll", "2");
    MakeFile("Application/VEK/System/system.sys", "");
    // The launcher ends at the failing line: the line after it is not
    // copied, and the runtime, started only after the whole list, is not.
    const struct {
        const char* List;
        const char* Arguments;
        const char* Told;
    } cases[] = {
        {"one.dll;Y\nmissing.dll;Y\ntwo.dll\n", "", "startvek: Unable to copy the following file(s):\nmissing.dll\n"},
        {"*.exe;Y\ntwo.dll\n", "", "startvek: Unable to copy the following file(s):\n*.exe\n"}, // lists nothing
        {"missing.dll;Y\ntwo.dll\n", "/S", ""},                                                  // silent
        {"\\Nowhere\\x.dll;Y\ntwo.dll\n", "a/sb", ""},                                       // "/s" anywhere
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.List);
        MakeFile("Application/VEK/VEK_LOAD.ini", c.List);
        EXPECT_EQ(Launch(c.Arguments), c.Told);
        EXPECT_FALSE(fs::exists(Root() / "Program Files/VEK/two.dll"));
    }
    EXPECT_EQ(Installed("one.dll"), "1");
}
