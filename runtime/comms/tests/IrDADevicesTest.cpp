// The infrared socket devices against the simulated terminal's IrDA stack:
// a printer endpoint and a TCP peer of the test's own in range, attribute
// tables that lack or mistype the printer's selector, the link dropping.
#include "comms/TDevIrCOMM.h"
#include "comms/TDeviceIrLPT.h"

#include "foundation/TException.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "platform/terminal/IrDAStack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

using Platform::IasType;
using Platform::IrDAStack;

namespace {

class IrDADevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vekirdevXXXXXX";
        m_root = mkdtemp(pattern);
        Platform::SetTerminalRoot(m_root);
    }
    void TearDown() override
    {
        Platform::UseRealClock();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    void PutPrinter(uint32_t sendUnit = 64)
    {
        Platform::IrDADevice device;
        device.Name = "Printer";
        device.FarEnd = "printer:" + PrinterFile();
        device.SendUnit = sendUnit;
        ASSERT_TRUE(IrDAStack::PutDevice(device).Ok());
    }
    void PutHost()
    {
        m_listener = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        ASSERT_TRUE(m_listener->Bind("127.0.0.1", 0));
        ASSERT_TRUE(m_listener->Listen(4));
        Platform::IrDADevice device;
        device.Name = "Host";
        device.FarEnd = "127.0.0.1:" + std::to_string(m_listener->GetLocalPort());
        ASSERT_TRUE(IrDAStack::PutDevice(device).Ok());
    }
    std::string PrinterFile() const { return (m_root / "printed.bin").string(); }
    std::string Printed() const
    {
        std::ifstream in(PrinterFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs work on its own thread while the manual clock moves, so that the
    // discovery's pauses pass; the manual time it took.
    template <typename Work>
    uint64_t WithMovingClock(Work work)
    {
        Platform::UseManualClock(1000000);
        auto done = std::async(std::launch::async, work);
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            Platform::AdvanceClock(100);
        done.get();
        return Platform::ClockNowMs() - 1000000;
    }

    std::filesystem::path m_root;
    std::unique_ptr<Platform::Socket> m_listener;
};

// The kind each device gives a socket error.
TEST(IrDADeviceErrors, MapSocketErrorsToTheirKinds)
{
    struct Case {
        uint32_t Error;
        uint32_t Printer;
        uint32_t IrComm;
    };
    const Case cases[] = {
        { 10009, 0, 0 }, { 10035, 6, 1 }, { 10040, 6, 1 }, { 10054, 1, 1 }, { 10053, 2, 2 },
        { 10056, 2, 2 }, { 10060, 2, 6 }, { 10061, 2, 2 }, { 10057, 6, 6 }, { 0, 6, 6 },
    };
    TDeviceIrLPT printer;
    TDevIrCOMM comm;
    for (const Case& c : cases) {
        EXPECT_EQ(printer.MapError(c.Error), c.Printer) << c.Error;
        EXPECT_EQ(comm.MapError(c.Error), c.IrComm) << c.Error;
    }
}

// Open asks five times, 500 ms apart, before it gives up on a printer.
TEST_F(IrDADevices, APrinterLinkWithNobodyInRangeFailsAsUnreachableAfterFiveQuestions)
{
    TDeviceIrLPT printer;
    uint32_t kind = 99;
    uint32_t error = 99;
    const uint64_t took = WithMovingClock([&] {
        try {
            (void)printer.Open(L"LPT", nullptr);
        } catch (const TXCeptNetwork& failure) {
            kind = failure.GetCode();
            error = failure.GetSystemError();
        }
    });
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(error, 0u);
    EXPECT_GE(took, 2500u);
    EXPECT_FALSE(printer.IsOpen());
}

// What the printer's attribute table says about its selector decides the
// open: none (kind 2), not an integer (kind 6), or the service to connect.
TEST_F(IrDADevices, APrinterOpensOnTheSelectorItsTableGives)
{
    struct Case {
        const char* What;
        IasType Type;
        int32_t Selector;
        int32_t Kind; // -1: opens
    };
    const Case cases[] = {
        { "no selector", IasType::None, 0, 2 },
        { "a string selector", IasType::String, 0, 6 },
        { "selector 2", IasType::Integer, 2, -1 },
        { "selector 7", IasType::Integer, 7, -1 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(!IrDAStack::FindDevice("Printer") || IrDAStack::RemoveDevice("Printer").Ok());
        PutPrinter();
        ASSERT_TRUE(IrDAStack::SetAttribute("Printer", { "IrLPT", "IrDA:IrLMP:LsapSel", c.Type, c.Selector, "2" }).Ok());
        if (c.Type == IasType::Integer) { // the service the selector names, and only that one
            ASSERT_TRUE(IrDAStack::SetAttribute("Printer", { "IrDA:IrCOMM", "IrDA:IrLMP:LsapSel", IasType::None, 0, "" }).Ok());
        }
        TDeviceIrLPT printer;
        int32_t kind = -1;
        try {
            EXPECT_EQ(printer.Open(L"LPT", nullptr), 1) << c.What;
        } catch (const TXCeptNetwork& failure) {
            kind = static_cast<int32_t>(failure.GetCode());
            EXPECT_EQ(failure.GetSystemError(), 0u) << c.What;
        }
        EXPECT_EQ(kind, c.Kind) << c.What;
        EXPECT_EQ(printer.IsOpen(), c.Kind < 0) << c.What;
    }
}

// Blocks go out in pieces of the send unit (the stand-in refuses a larger
// one); a second Open on the same name keeps the connection and one on
// another name makes a new one.
TEST_F(IrDADevices, APrinterLinkCutsBlocksToTheSendUnitAndKeepsALiveConnection)
{
    PutPrinter(4);
    TDeviceIrLPT printer;
    ASSERT_EQ(printer.Open(L"LPT", nullptr), 1);
    EXPECT_EQ(printer.GetSendUnit(), 4u);
    const std::string block = "0123456789abc"; // three units and a byte
    printer.Write(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(Printed(), block);
    EXPECT_EQ(printer.Open(L"lpt", nullptr), 0);
    EXPECT_EQ(printer.Open(L"Other", nullptr), 1);
    EXPECT_EQ(printer.GetName(), L"Other");
}

// A printer never answers: a read finds nothing at once instead of waiting
// in the socket, and purges end. Once the printer leaves range the next
// read and write fail as a lost link, and Open makes a new connection.
TEST_F(IrDADevices, APrinterLinkReadsNothingWithoutWaitingAndFailsAsLostOnceDropped)
{
    PutPrinter();
    TDeviceIrLPT printer;
    ASSERT_EQ(printer.Open(L"LPT", nullptr), 1);
    uint8_t buffer[16];
    uint32_t count = 99;
    EXPECT_EQ(printer.Read(buffer, sizeof buffer, count), 0u);
    EXPECT_EQ(count, 0u);
    printer.PurgeFromHost();
    printer.PurgeFromPeer();
    ASSERT_TRUE(IrDAStack::RemoveDevice("Printer").Ok());
    const uint8_t byte = 'x';
    for (int operation = 0; operation < 2; ++operation) {
        try {
            if (operation == 0)
                printer.Read(buffer, sizeof buffer, count);
            else
                printer.Write(&byte, 1);
            ADD_FAILURE() << "operation " << operation << " did not fail";
        } catch (const TXCeptNetwork& failure) {
            EXPECT_EQ(failure.GetCode(), 1u);
            EXPECT_EQ(failure.GetSystemError(), 10054u);
        }
    }
    PutPrinter();
    EXPECT_EQ(printer.Open(L"LPT", nullptr), 1); // the dead connection is replaced
}

// IrCOMM with a peer: bytes both ways, an empty read is no failure; the
// peer ending its connection fails the next read as a lost link.
TEST_F(IrDADevices, AnIrCommLinkCarriesBytesToItsPeerUntilThePeerEnds)
{
    PutHost();
    TDevIrCOMM comm;
    (void)comm.Open(L"IR", nullptr);
    EXPECT_FALSE(comm.Activate());
    ASSERT_TRUE(comm.HasPeer());
    auto peer = m_listener->Accept();
    ASSERT_TRUE(peer);
    uint8_t buffer[16];
    uint32_t count = 99;
    EXPECT_EQ(comm.Read(buffer, sizeof buffer, count), 0u);
    const std::string hello = "hello over IrCOMM, longer than a unit of 64 bytes? no, but whole";
    comm.Write(reinterpret_cast<const uint8_t*>(hello.data()), static_cast<uint32_t>(hello.size()));
    std::string got;
    char text[128];
    while (got.size() < hello.size()) {
        auto received = peer.Value()->Receive(text, sizeof text, 30000);
        ASSERT_TRUE(received && *received > 0);
        got.append(text, *received);
    }
    EXPECT_EQ(got, hello);
    ASSERT_TRUE(peer.Value()->SendAll("back", 4).Ok());
    std::string back;
    for (int tries = 0; back.size() < 4 && tries < 3000; ++tries) {
        comm.Read(buffer, sizeof buffer, count);
        back.append(reinterpret_cast<char*>(buffer), count);
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(back, "back");
    peer.Value().reset();
    bool lost = false;
    for (int tries = 0; !lost && tries < 3000; ++tries) {
        try {
            comm.Read(buffer, sizeof buffer, count);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } catch (const TXCeptNetwork& failure) {
            EXPECT_EQ(failure.GetCode(), 1u);
            lost = true;
        }
    }
    EXPECT_TRUE(lost);
    comm.Deactivate();
    EXPECT_FALSE(comm.IsActive());
}

// Nobody in range, or a device that refuses: IrCOMM comes up anyway,
// without a socket; writes are dropped and reads find nothing.
TEST_F(IrDADevices, AnIrCommLinkWithoutAPeerIsActiveAndCarriesNothing)
{
    enum class Absent { NobodyInRange, Refused };
    for (const Absent absent : { Absent::NobodyInRange, Absent::Refused }) {
        if (absent == Absent::Refused) {
            PutPrinter();
            auto device = IrDAStack::FindDevice("Printer");
            device->RefuseError = 10061;
            ASSERT_TRUE(IrDAStack::PutDevice(*device).Ok());
        }
        TDevIrCOMM comm;
        const uint64_t took = WithMovingClock([&] { EXPECT_FALSE(comm.Activate()); });
        if (absent == Absent::NobodyInRange) {
            EXPECT_GE(took, 2500u);
        }
        EXPECT_TRUE(comm.IsActive());
        EXPECT_FALSE(comm.HasPeer());
        const uint8_t byte = 'x';
        comm.Write(&byte, 1);
        comm.PurgeInput();
        uint8_t buffer[4];
        uint32_t count = 99;
        EXPECT_EQ(comm.Read(buffer, sizeof buffer, count), 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(Printed().empty());
        Platform::UseRealClock();
    }
}

} // namespace
