// The infrared socket links through `vek` itself: a script on the classic
// road records an IrCOMM or IrLPT device (PCD), carries a link over it and
// exchanges frames with what stands in range of the simulated terminal's
// IrDA stack (veksim irda): a host of the test's own, or the test printer.
// Each link is pulled in the middle of an exchange (the host ends its
// connection, the device leaves range) and the script sees the failure
// without a hang. On a terminal whose scanner shares the infrared port, an
// input box that takes scans hands the port over: the link is given up and
// the next record makes it again; external power makes an IrCOMM link again.
#include "app/tests/VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"

#include "platform/Registry.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

// A namespace of its own: the file is compiled together with the other
// link tests.
namespace IrDALinks {
namespace {

using ClassicHost::Framing;
using ClassicHost::LearnTerminal;

class IrDALinkProgram : public VekTest::VekProgramFixture {
protected:
    // Records device DEV of the type and a link L over it with retries 1.
    static std::string LinkScript(const std::string& type)
    {
        return "PGS|S|VEK_AGENT|N\r\n"
               "PCD|S|DEV|"
            + type
            + "|\r\n"
              "PCX|S|C|Direct|DEV|\r\n"
              "PCP|S|P|VekLink;31|512;1;300\r\n"
              "PCH|S|L|1;99|P|C|\r\n";
    }

    // Starts vek, then runs the far side's part on a thread of its own (it
    // drives the runtime's clock, so vek runs first); what the script logged.
    template <typename Part>
    std::string RunWith(Part part)
    {
        VekTest::VekProcess& vek = StartVek();
        std::thread farSide(part);
        EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();
        farSide.join();
        return ReadFile("Program Files/VEK/Projects/Default/LG.dat");
    }

    // Moves the runtime's clock until the runtime has ended: an advance sent
    // before a wait has begun is lost, so the clock keeps moving.
    void MoveClockUntilTheEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        while (std::chrono::steady_clock::now() < deadline && Control("advance 100") == "OK\n")
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Moves the clock until the script's log holds text (or the deadline
    // passed, or the runtime ended).
    void MoveClockUntilLogged(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        while (std::chrono::steady_clock::now() < deadline
            && ReadFile("Program Files/VEK/Projects/Default/LG.dat").find(text) == std::string::npos
            && Control("advance 100") == "OK\n")
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // The printer's file once it holds text (or the deadline passed); the
    // clock stands still meanwhile, so no retry is written while the
    // printer is slow to write what it took.
    std::string WaitForPrinted(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        std::string printed;
        while (std::chrono::steady_clock::now() < deadline) {
            printed = ReadHostFile(PrinterFile());
            if (printed.find(text) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return printed;
    }

    std::string PrinterFile() const { return m_root.string() + "-printed.bin"; }
    static std::string ReadHostFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

enum class Pull { HostEndsConnection, DeviceLeavesRange };

class IrCommLinkProgram : public IrDALinkProgram, public ::testing::WithParamInterface<Pull> {};

// The IrCOMM device finds the host in range, carries a record and its
// answer, and fails the next record once the link is pulled under it.
TEST_P(IrCommLinkProgram, CarriesFramesUntilTheLinkIsPulled)
{
    ClassicHost::StreamHost host(Framing::V3);
    ASSERT_EQ(Veksim("irda add Host 127.0.0.1:" + std::to_string(host.GetPort())), 0);
    ASSERT_EQ(Veksim("ac off"), 0); // external power would make the link again by itself
    WriteSystemProgram(LinkScript("IrCOMM")
        + "CNO|L|AB|hello\r\n"
          "FWR|LG|F|first &99 &95\r\n"
          "CNO|L|AB|second\r\n"
          "FWR|LG|F|second &99 &95\r\n");
    const std::string log = RunWith([&] {
        ASSERT_TRUE(host.Accept());
        auto first = host.Read();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Data, "hello");
        LearnTerminal(host.GetAddresses(), *first);
        host.Answer("AK", "over infrared");
        auto second = host.Read();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->Data, "second");
        if (GetParam() == Pull::HostEndsConnection) {
            host.Drop();
        } else {
            EXPECT_EQ(Veksim("irda remove Host"), 0);
            EXPECT_FALSE(host.Read(false, 0, 30000)); // the terminal's side ended the connection
        }
        MoveClockUntilTheEnd();
    });
    EXPECT_EQ(log, "first 0 over infrared\r\nsecond 00001 \r\n");
}

INSTANTIATE_TEST_SUITE_P(Pulls, IrCommLinkProgram, ::testing::Values(Pull::HostEndsConnection, Pull::DeviceLeavesRange),
    [](const ::testing::TestParamInfo<Pull>& info) {
        return std::string(info.param == Pull::HostEndsConnection ? "HostEndsConnection" : "DeviceLeavesRange");
    });

// The printer link finds the printer in range by its selector and the
// printer takes every frame (it never answers, so each record fails once
// its retry is unanswered). Once the printer leaves range in the middle of
// the second record, the retry cannot be written: the link is lost.
TEST_F(IrDALinkProgram, APrinterLinkPrintsUntilThePrinterLeavesRange)
{
    ASSERT_EQ(Veksim("irda add Printer printer:" + PrinterFile()), 0);
    WriteSystemProgram(LinkScript("IrLPT")
        + "CNO|L|AB|hello\r\n"
          "FWR|LG|F|first &99\r\n"
          "CNO|L|AB|second\r\n"
          "FWR|LG|F|second &99\r\n");
    const std::string log = RunWith([&] {
        // The first record fails once its retry is unanswered; the second
        // goes at once after its line is logged, without the clock.
        MoveClockUntilLogged("first");
        EXPECT_NE(WaitForPrinted("second").find("hello"), std::string::npos);
        EXPECT_EQ(Veksim("irda remove Printer"), 0);
        MoveClockUntilTheEnd();
    });
    EXPECT_EQ(log, "first 00001\r\nsecond 00001\r\n");
    const std::string printed = ReadHostFile(PrinterFile());
    // The first record and its retry, then the second once: the retry found
    // no printer.
    size_t hellos = 0;
    for (size_t at = printed.find("hello"); at != std::string::npos; at = printed.find("hello", at + 1))
        ++hellos;
    EXPECT_EQ(hellos, 2u) << printed;
    EXPECT_EQ(printed.find("second"), printed.rfind("second")) << printed;
}

// What makes an open IrCOMM link again while the script waits in an input box.
enum class Remake {
    // On a terminal whose scanner and infrared port are one piece of
    // hardware, the input box that takes scans makes the link give the port
    // up; the next record links again.
    InputBoxTakesScans,
    // The terminal goes to external power: the link is made again at once.
    ExternalPowerComes,
};

class IrCommRemakeProgram : public IrDALinkProgram, public ::testing::WithParamInterface<Remake> {};

TEST_P(IrCommRemakeProgram, TheHostSeesTheLinkEndAndTheNextRecordGoesOverANewOne)
{
    const bool handOver = GetParam() == Remake::InputBoxTakesScans;
    ClassicHost::StreamHost host(Framing::V3);
    ASSERT_EQ(Veksim("irda add Host 127.0.0.1:" + std::to_string(host.GetPort())), 0);
    ASSERT_EQ(Veksim("ac off"), 0);
    if (handOver) {
        Platform::SetTerminalRoot(m_root);
        Platform::Registry registry;
        Platform::RegistryValue name;
        name.Type = Platform::RegistryType::Text;
        name.Text = L"PDT8100 Platform by Symbol";
        ASSERT_TRUE(registry.SetValue(Platform::RegistryRoot::LocalMachine, L"Platform", L"Name", name).Ok());
    }
    WriteSystemProgram(LinkScript("IrCOMM")
        + "CNO|L|AB|hello\r\n"
          "FWR|LG|F|first &99 &95\r\n"
          "DSF|Scan|1|1\r\n"
          "DBI|081|011|020|100|3|||A1||3\r\n"
          "CNO|L|AB|second\r\n"
          "FWR|LG|F|second &99 &95\r\n");
    const std::string log = RunWith([&] {
        ASSERT_TRUE(host.Accept());
        auto first = host.Read();
        ASSERT_TRUE(first);
        LearnTerminal(host.GetAddresses(), *first);
        host.Answer("AK", "before");
        const auto endInput = [&] {
            (void)Control("wait-input 30000");
            EXPECT_EQ(Control("key RETURN"), "OK\n");
        };
        if (!handOver) {
            (void)Control("wait-input 30000");
            EXPECT_EQ(Veksim("ac on"), 0);
        }
        // The hand-over waits 3000 ms, the reopen 250 ms, and the power
        // check runs on a timer: the runtime's clock moves meanwhile.
        std::atomic<bool> linkedAgain { false };
        std::thread clock([&] {
            while (!linkedAgain.load() && Control("advance 100") == "OK\n")
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        EXPECT_FALSE(host.Read(false, 0, 30000)); // the link ended
        if (handOver)
            endInput(); // the next record links again
        const bool accepted = host.Accept();
        linkedAgain = true;
        clock.join();
        ASSERT_TRUE(accepted);
        if (!handOver)
            endInput();
        auto second = host.Read();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->Data, "second");
        host.Answer("AK", "after");
        MoveClockUntilTheEnd();
    });
    EXPECT_EQ(log, "first 0 before\r\nsecond 0 after\r\n");
}

INSTANTIATE_TEST_SUITE_P(Remakes, IrCommRemakeProgram,
    ::testing::Values(Remake::InputBoxTakesScans, Remake::ExternalPowerComes),
    [](const ::testing::TestParamInfo<Remake>& info) {
        return std::string(info.param == Remake::InputBoxTakesScans ? "InputBoxTakesScans" : "ExternalPowerComes");
    });

} // namespace
} // namespace IrDALinks
