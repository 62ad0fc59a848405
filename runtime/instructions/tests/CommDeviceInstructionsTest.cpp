// The device instructions (CDC, CDD, CDF, CDI, CDO, CDP) run by scripts
// through the interpreter, on a socket device made by PCD that talks to a
// peer of the test's own over TCP loopback.
#include "MathTimerFixture.h"

#include "comms/CVekAuxDeviceList.h"
#include "comms/TCommThread.h"
#include "interpreter/TVekInterpreter.h"

#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Socket.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using VekTest::InstructionScriptFixture;

class CommDeviceInstructions : public InstructionScriptFixture {
protected:
    void SetUp() override
    {
        InstructionScriptFixture::SetUp();
        // The peer's waits are bounded in real time; no script here waits
        // for the clock.
        Platform::UseRealClock();
        m_shell.m_commMaker = &TCommThread::Make;
        m_shell.m_auxMaker = &CVekAuxDeviceList::Make;
        m_listener = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        ASSERT_TRUE(m_listener->Bind("127.0.0.1", 0).Ok());
        ASSERT_TRUE(m_listener->Listen(1).Ok());
    }
    void TearDown() override
    {
        // A peer that still waits for the device's connection is woken (its
        // receives end by themselves).
        if (m_listener)
            m_listener->Cancel();
        if (m_peerThread.joinable())
            m_peerThread.join();
        InstructionScriptFixture::TearDown();
    }

    // The script's head: device "P", a socket to the test's listener (the
    // classic road, so that nothing asks for an agent).
    std::string Head() const
    {
        return "PGS|S|VEK_AGENT|N\r\nPCD|S|P|SOCKET|TCP;0;127.0.0.1:" + std::to_string(m_listener->GetLocalPort())
            + "\r\n";
    }
    // Runs peer on its own thread with the connection the device makes.
    void Peer(std::function<void(Platform::Socket&)> peer)
    {
        m_peerThread = std::thread([this, peer = std::move(peer)] {
            // Cancelled by the tear-down: the script never connected, which
            // its own checks report.
            auto accepted = m_listener->Accept();
            if (accepted)
                peer(**accepted);
        });
    }
    static constexpr uint32_t kPeerWaitMs = 20000;
    static std::string Receive(Platform::Socket& socket, size_t n)
    {
        std::string text(n, '\0');
        EXPECT_TRUE(socket.ReceiveExact(text.data(), n, kPeerWaitMs).Ok());
        return text;
    }
    std::string Number(uint32_t n) { return m_interpreter->GetVariables().GetVariable(n)->GetText(); }

    std::unique_ptr<Platform::Socket> m_listener;
    std::thread m_peerThread;
};

TEST_F(CommDeviceInstructions, AScriptWritesReadsFramedInputAndPrintsAFileToItsDevice)
{
    MakeFile("Program Files/VEK/Projects/Default/PR.dat", "0123456789&A9\\41\r\n");
    Peer([](Platform::Socket& peer) {
        EXPECT_EQ(Receive(peer, 12), "hello|world|");
        // Noise before the start, the message, its end and two trailing bytes.
        ASSERT_TRUE(peer.SendAll("xx<<payload>>!!after", 20).Ok());
        EXPECT_EQ(Receive(peer, 7), "2345678");
        EXPECT_EQ(Receive(peer, 6), "seenA\n");
    });
    Start(Head()
        + "CDC|P\r\nVMV|B0|&99\r\n"
          "CDO|P|hello|world|\r\nVMV|B1|&99\r\n"
          "CDI|P|A0|<<|>>|100|2\r\nVMV|B2|&99\r\n"
          "CDI|P|A1|?|?|5|0\r\n"
          "CDP|P|PR;3;10|Y|Y|Y|Y\r\nVMV|B3|&99\r\n"
          "VMV|A9|seen\r\n"
          "CDP|P|PR;11|Y|Y|N|Y\r\nVMV|B4|&99\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("B0") + Variable("B1") + Variable("B2") + Variable("B3") + Variable("B4"), "00000");
    EXPECT_EQ(Variable("A0"), "payload");
    EXPECT_EQ(Variable("A1"), "after");
    EXPECT_EQ(Errors(), std::vector<std::wstring> {});
}

TEST_F(CommDeviceInstructions, FailuresGoToTheirVariables)
{
    struct Case {
        const char* Line;
        const char* Outcome; // 99 and 95 afterwards (only the runtime writes 95)
    };
    const Case cases[] = {
        { "CDC|Q", "1 Unknown device" },
        { "CDO|Q|x", "1 Unknown device" },
        { "CDF", "1 Unknown device" }, // the name is "Default"
        { "CDP|P|PR;0|Y|Y|Y|Y", "1 Invalid data start" },
        { "CDP|P|PR;5;3|Y|Y|Y|Y", "1 Invalid data start" },
        { "CDP|P|PR;x|Y|Y|Y|Y", "1 Invalid data start" },
        { "CDD|P", "0 Invalid data start" }, // a success leaves 95 as it was
    };
    Peer([](Platform::Socket&) {});
    std::string script = Head() + "CDC|P\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        script += std::string(cases[i].Line) + "\r\nVMV|C" + std::to_string(i) + "|&99 &95\r\n";
    Start(script);
    ASSERT_TRUE(RunToEnd());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Variable("C" + std::to_string(i)), cases[i].Outcome) << cases[i].Line;
    EXPECT_EQ(Errors(), std::vector<std::wstring> {});
}

TEST_F(CommDeviceInstructions, ADeviceWithoutAPeerFailsToOpen)
{
    m_listener.reset(); // nothing listens on port 1 either
    Start("PGS|S|VEK_AGENT|N\r\nPCD|S|P|SOCKET|TCP;0;127.0.0.1:1\r\nCDC|P\r\nVMV|A9|&99 &95\r\n"
          "CDO|P|x\r\nVMV|A8|&99 &95\r\n"
          "CDP|P|PR|Y|Y|Y|Y\r\nVMV|A7|&99 &95\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A9"), "1 Device Open failed");
    EXPECT_EQ(Variable("A8"), "1 Device Open failed");
    EXPECT_EQ(Variable("A7"), "1 Device open failed");
}

TEST_F(CommDeviceInstructions, BadInputArgumentsAreScriptErrorsAndNothingIsRead)
{
    const std::string longPattern(65, 'p');
    Start(Head() + "VMV|A0|kept\r\n"
        + "CDI|P|A0|" + longPattern + "||10|0\r\n"
        + "CDI|P|A0||" + longPattern + "|10|0\r\n"
        + "CDI|P|A0|||4097|0\r\n"
        + "CDI|P|95|||10|0\r\n"
        + "CDI|P|A0|||10\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(),
        (std::vector<std::wstring> { L"Invalid parameter #3", L"Invalid parameter #4", L"Invalid parameter #5",
            L"Invalid parameter #2", L"Bad number of parameters" }));
    EXPECT_EQ(Variable("A0"), "kept");
}

// CMD on the classic device "Default" (a serial line on "COM1:"), whose far
// end is a pseudo-terminal the test answers as the modem.
TEST_F(CommDeviceInstructions, CMDDialsAndReportsTheModemsAnswer)
{
    auto pair = Platform::SerialPort::OpenPseudoTerminal();
    ASSERT_TRUE(pair.Ok());
    std::unique_ptr<Platform::SerialPort> modem = std::move(pair.Value().Master);
    Platform::Registry registry;
    Platform::RegistryValue path;
    path.Text = Platform::Utf8ToWide(pair.Value().SlavePath);
    ASSERT_TRUE(registry.SetValue(Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM1:", path));
    std::thread modemPart([&modem] {
        for (const char* answer : { "\r\nCONNECT 19200\r\n", "\r\nNO CARRIER\r\n" }) {
            std::string dialled;
            while (dialled.find("\r\n") == std::string::npos) {
                auto ready = modem->WaitReadable(static_cast<int>(kPeerWaitMs));
                ASSERT_TRUE(ready && *ready);
                char piece[64];
                auto got = modem->ReadQueued(piece, sizeof piece);
                ASSERT_TRUE(got);
                dialled.append(piece, *got);
            }
            EXPECT_EQ(dialled, "ATDT|555\r\n");
            ASSERT_TRUE(modem->Write(answer, std::strlen(answer)).Ok());
        }
    });
    Start("PGS|S|VEK_AGENT|N\r\nCMD||ATDT|555\r\nVMV|A0|&99 &98\r\nCMD|Default|ATDT|555\r\nVMV|A1|&99 &98\r\n"
          "CMD|NOSUCH|ATZ\r\nVMV|A2|&99\r\n");
    ASSERT_TRUE(RunToEnd());
    modemPart.join();
    EXPECT_EQ(Variable("A0"), "00000 CONNECT 19200\r\n");
    EXPECT_EQ(Variable("A1"), "00001 NO CARRIER\r\n");
    EXPECT_EQ(Variable("A2"), "1") << "no such device";
}

} // namespace
