// The RPC text server in the runtime program itself: `vek` started headless
// on a terminal root of its own runs a script that serves with "CRP|S|port"
// (or connects out with "CRP|C"); a peer of the test's own sets and reads
// variables, calls a procedure that computes, runs lines, sets the
// terminal's clock and ends the server with "EXIT|7". The script goes on at
// the next line and writes what it sees into a data file, read back after
// it exits.
#include "app/tests/VekProcess.h"

#include "RpcPeer.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VekTest::RpcPeer;

class RemoteProcedureProgram : public VekTest::VekProgramFixture {
protected:
    void WriteProcedure()
    {
        WriteFile("Program Files/VEK/Projects/Default/calc.vek",
            "BPP|F|a0||a1|\r\nMOP|a2|*|&a0|&a1\r\nBPX|&a2|product|&a0\r\n");
    }
    // One command to the runtime controller's port and its reply.
    std::string ControllerCommand(const std::string& text)
    {
        RpcPeer controller;
        if (!controller.Connect(m_controllerPort))
            return "(no connection)";
        controller.Send(text);
        return controller.ReadToClose();
    }
    // The lines after CRP: the exit code and what the peer left behind.
    static constexpr const char* kAfter = "FWR|LG|F|after &99 &A1 &A3 &A4 &A5\r\n";
};

TEST_F(RemoteProcedureProgram, APeerDrivesTheScriptUntilExit)
{
    WriteProcedure();
    const uint16_t port = VekTest::FreeLoopbackPort();
    WriteSystemProgram("VMV|A5|before\r\nCRP|S|" + std::to_string(port) + "\r\n" + kAfter);
    VekTest::VekProcess& vek = StartVek();
    RpcPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    EXPECT_EQ(peer.Ask("001|SETVAR|A1|from peer"), "001|from peer");
    EXPECT_EQ(peer.Ask("002|GETVAR|A5"), "002|before");
    EXPECT_EQ(peer.Ask("003|CALL|calc|x|6|7"), "003|00042|product|6");
    EXPECT_EQ(peer.Ask("004|RUN|VMV|A3|ran\x1BVMV|A4|&A1"), "004|0");
    EXPECT_EQ(peer.Ask("005|GETVAR|A4"), "005|from peer");
    EXPECT_EQ(peer.Ask("006|SETTIME|20310615081530"), "006|20310615081530");
    EXPECT_EQ(peer.Ask("007|STATUS"), "007|3.30.35-142/4 w5");
    peer.Send("008|EXIT|7\r\n");
    EXPECT_TRUE(peer.WaitForClose());
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "after 7 from peer ran from peer before\r\n");
}

TEST_F(RemoteProcedureProgram, TheClientModeServesTheHostItConnectsTo)
{
    RpcPeer host;
    const uint16_t port = host.Listen();
    ASSERT_NE(port, 0);
    WriteSystemProgram("CRP|C|127.0.0.1|" + std::to_string(port) + "\r\n" + kAfter);
    VekTest::VekProcess& vek = StartVek();
    ASSERT_TRUE(host.Accept());
    EXPECT_EQ(host.Ask("001|SETVAR|A1|host"), "001|host");
    EXPECT_EQ(host.Ask("002|STATUS|1"), "002|READY");
    host.Send("003|EXIT\r\n");
    EXPECT_TRUE(host.WaitForClose());
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "after 0 host   \r\n");
}

// The runtime told to quit while its script serves ends at once.
TEST_F(RemoteProcedureProgram, TheRuntimeQuitsWhileItServes)
{
    const uint16_t port = VekTest::FreeLoopbackPort();
    WriteSystemProgram("CRP|S|" + std::to_string(port) + "\r\n" + kAfter);
    VekTest::VekProcess& vek = StartVek();
    RpcPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    EXPECT_EQ(peer.Ask("001|STATUS|1"), "001|READY");
    EXPECT_EQ(ControllerCommand("STOP"), "OK");
    EXPECT_TRUE(peer.WaitForClose());
    EXPECT_TRUE(vek.WaitForExit().has_value());
    EXPECT_FALSE(Exists("Program Files/VEK/Projects/Default/LG.dat")) << "the script did not go on";
}

} // namespace
