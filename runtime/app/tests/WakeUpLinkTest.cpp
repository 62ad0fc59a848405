// The terminal's wake-up in the runtime program: a Bluetooth virtual-COM
// link does not survive the sleep, so the main window has the communication
// thread close it. A script sends a record over the Bluetooth library's
// virtual COM port (carried by the simulated terminal to a host of the
// test's) and waits for a key while the terminal sleeps and wakes (veksim
// wake): the host sees the link end, and the simulated terminal's link is
// down.
#include "VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class WakeUpLink : public VekTest::VekProgramFixture {
protected:
    std::string VeksimStatus()
    {
        std::string output;
        EXPECT_EQ(Veksim("status", &output), 0);
        return output;
    }
};

TEST_F(WakeUpLink, AWakeUpClosesTheBluetoothLink)
{
    ClassicHost::StreamHost host(ClassicHost::Framing::V3);
    ASSERT_EQ(Veksim("bluetooth on"), 0);
    ASSERT_EQ(Veksim("bluetooth peer 00:11:22:33:44:55"), 0);
    ASSERT_EQ(Veksim("link bluetooth 127.0.0.1:" + std::to_string(host.GetPort())), 0);
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\n"
                       "ZCE|BT|VekBT.dll\r\n"
                       "PCD|S|DEV|BTVCOMM|00:11:22:33:44:55\r\n"
                       "PCX|S|C|Direct|DEV|\r\n"
                       "PCP|S|P|VekLink;31|512;1;300\r\n"
                       "PCH|S|L|1;99|P|C|\r\n"
                       "CNO|L|AB|hello\r\n"
                       "FWR|LG|F|first &99 &95\r\n"
                       "BKP|EN|+1\r\n");
    VekTest::VekProcess& vek = StartVek();

    ASSERT_TRUE(host.Accept());
    auto first = host.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Data, "hello");
    host.GetAddresses().SubNet = static_cast<unsigned>(std::stoul(first->Raw.substr(5, 2), nullptr, 16));
    host.GetAddresses().Terminal = static_cast<unsigned>(std::stoul(first->Raw.substr(7, 2), nullptr, 16));
    host.Answer("AK", "before");

    ASSERT_EQ(Control("wait-input 30000"), "OK\n") << StderrText();
    EXPECT_NE(VeksimStatus().find("link up"), std::string::npos) << "the link is down before the sleep";
    ASSERT_EQ(Veksim("wake"), 0);
    const std::string dump = WaitForDump("wake-ups=1");
    ASSERT_NE(dump.find("wake-ups=1"), std::string::npos) << dump;
    // The terminal's side ends the connection at once (a link left open
    // would keep it silent until the read's 20 s are up).
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(host.Read());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15)) << "the link stayed open";
    EXPECT_NE(VeksimStatus().find("link down"), std::string::npos) << VeksimStatus();

    EXPECT_EQ(Control("key EN"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "first 0 before\r\n");
}

} // namespace
