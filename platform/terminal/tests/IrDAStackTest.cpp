// The simulated IrDA stack: devices in range as the run folder holds them,
// and sockets reaching a TCP peer of the test's own or the test printer.
#include "platform/terminal/IrDAStack.h"

#include "platform/Socket.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>

using Platform::IasType;
using Platform::IrDADevice;
using Platform::IrDASocket;
using Platform::IrDAStack;

namespace {

// Winsock error values as the socket calls return them: would block, message too long, connection
// reset, timed out and refused.
constexpr uint32_t kWouldBlock = 10035;
constexpr uint32_t kMessageSize = 10040;
constexpr uint32_t kReset = 10054;
constexpr uint32_t kTimedOut = 10060;
constexpr uint32_t kRefused = 10061;

// The numeric value of an Error, for comparison with the Winsock values above.
uint32_t Code(Platform::Error error)
{
    return static_cast<uint32_t>(error);
}

// Each test runs against its own new temporary terminal root, removed afterwards, so the devices
// in range start empty.
class IrDAStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vekirdaXXXXXX";
        m_root = mkdtemp(pattern);
        Platform::SetTerminalRoot(m_root);
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    // Removing the name first makes the device new, so its attribute table starts from the
    // defaults; when no such device exists the removal error is ignored. A failed ASSERT here
    // returns only from this helper.
    static void Put(const std::string& name, const std::string& farEnd, uint32_t sendUnit = 64)
    {
        IrDADevice device;
        device.Name = name;
        device.FarEnd = farEnd;
        device.SendUnit = sendUnit;
        (void)IrDAStack::RemoveDevice(name); // a new device, with the table of one
        ASSERT_TRUE(IrDAStack::PutDevice(device).Ok());
    }

    // Unwraps the result of IrDASocket::Create for the tests.
    static std::unique_ptr<IrDASocket> Socket()
    {
        auto socket = IrDASocket::Create();
        EXPECT_TRUE(socket);
        return std::move(*socket);
    }

    // A listening peer of the test's and its far-end text.
    std::string Listen()
    {
        m_listener = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        EXPECT_TRUE(m_listener->Bind("127.0.0.1", 0));
        EXPECT_TRUE(m_listener->Listen(1));
        return "127.0.0.1:" + std::to_string(m_listener->GetLocalPort());
    }

    // The file the test printer writes to; a far end of "printer:" plus this path names it.
    std::string PrinterFile() const { return (m_root / "printed.bin").string(); }

    std::filesystem::path m_root;
    std::unique_ptr<Platform::Socket> m_listener;
};

// At most the given number of devices is listed, ordered by name: with room for one, "Host" is
// listed before "Printer".
TEST_F(IrDAStackTest, DiscoveryListsTheDevicesInRangeByNameUpToTheRoomGiven)
{
    auto socket = Socket();
    // No device has been put in range yet, so the list is empty.
    EXPECT_TRUE(socket->EnumerateDevices(1)->empty());
    Put("Printer", "printer:" + PrinterFile());
    Put("Host", "127.0.0.1:1");
    auto found = socket->EnumerateDevices(1);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().Name, "Host");
    EXPECT_NE(found->front().Id, 0u);
    EXPECT_EQ(socket->EnumerateDevices(8)->size(), 2u);
    ASSERT_TRUE(IrDAStack::RemoveDevice("Host").Ok());
    EXPECT_EQ(socket->EnumerateDevices(8)->front().Name, "Printer");
    // Removing a device that is not in range gives code 2.
    EXPECT_EQ(Code(IrDAStack::RemoveDevice("Host").GetError()), 2u);
}

// What a peer's attribute table answers; a device out of range answers
// nothing at all.
TEST_F(IrDAStackTest, AttributeQueriesAnswerFromTheDevicesTable)
{
    Put("Printer", "printer:" + PrinterFile());
    const uint32_t id = IrDAStack::FindDevice("Printer")->Id;
    ASSERT_TRUE(IrDAStack::SetAttribute("Printer", { "IrLPT", "Name", IasType::String, 0, "Label printer" }).Ok());
    struct Case {
        const char* Class;
        const char* Attribute;
        IasType Type;
        int32_t Integer;
        const char* Text;
    };
    // A new device answers LsapSel 2 for IrLPT and 3 for IrDA:IrCOMM. A class or attribute it
    // lacks answers type None rather than an error.
    const Case cases[] = {
        { "IrLPT", "IrDA:IrLMP:LsapSel", IasType::Integer, 2, "" },
        { "IrDA:IrCOMM", "IrDA:IrLMP:LsapSel", IasType::Integer, 3, "" },
        { "IrLPT", "Name", IasType::String, 0, "Label printer" },
        { "IrLPT", "Parameters", IasType::None, 0, "" },
        { "OBEX", "IrDA:TinyTP:LsapSel", IasType::None, 0, "" },
    };
    auto socket = Socket();
    for (const Case& c : cases) {
        auto answer = socket->QueryAttribute(id, c.Class, c.Attribute);
        ASSERT_TRUE(answer) << c.Class << " " << c.Attribute;
        EXPECT_EQ(answer->Type, c.Type) << c.Class << " " << c.Attribute;
        EXPECT_EQ(answer->Integer, c.Integer) << c.Class << " " << c.Attribute;
        EXPECT_EQ(answer->Text, c.Text) << c.Class << " " << c.Attribute;
    }
    // An attribute set to type None hides the default selector.
    ASSERT_TRUE(IrDAStack::SetAttribute("Printer", { "IrLPT", "IrDA:IrLMP:LsapSel", IasType::None, 0, "" }).Ok());
    EXPECT_EQ(socket->QueryAttribute(id, "IrLPT", "IrDA:IrLMP:LsapSel")->Type, IasType::None);
    // An id that matches no device in range times out instead of answering None.
    EXPECT_EQ(Code(socket->QueryAttribute(id + 1, "IrLPT", "IrDA:IrLMP:LsapSel").GetError()), kTimedOut);
}

// A connect names a selector or a class; what the device has not, or a far
// end that does not answer, is refused.
TEST_F(IrDAStackTest, ConnectsOnlyToServicesTheDeviceOffers)
{
    const std::string farEnd = Listen();
    Put("Host", farEnd);
    const uint32_t id = IrDAStack::FindDevice("Host")->Id;
    struct Case {
        const char* Service;
        uint32_t Error; // 0: connects
    };
    // Selectors 2 and 3 and the two classes connect. Another number, a selector with no number,
    // one that is not a number, or an unknown class is refused.
    const Case cases[] = {
        { "LSAP-SEL2", 0 }, { "LSAP-SEL3", 0 }, { "IrDA:IrCOMM", 0 }, { "IrLPT", 0 },
        { "LSAP-SEL4", kRefused }, { "LSAP-SEL", kRefused }, { "LSAP-SELx", kRefused }, { "OBEX", kRefused },
    };
    for (const Case& c : cases) {
        auto socket = Socket();
        const Platform::Status status = socket->Connect(id, c.Service);
        EXPECT_EQ(status.GetCode(), c.Error) << c.Service;
        // Each successful connect opens a TCP connection to the test's listener, which accepts it
        // here.
        if (status.Ok()) {
            EXPECT_TRUE(m_listener->Accept()) << c.Service;
        }
    }
    // An id that matches no device times out, as attribute queries do.
    EXPECT_EQ(Socket()->Connect(id + 1, "IrDA:IrCOMM").GetCode(), kTimedOut);
    m_listener.reset(); // nobody answers behind the device
    // With no listener left at the far end, the connect is refused.
    EXPECT_EQ(Socket()->Connect(id, "IrDA:IrCOMM").GetCode(), kRefused);
}

TEST_F(IrDAStackTest, ADeviceSetToRefuseGivesItsError)
{
    IrDADevice device;
    device.Name = "Busy";
    device.FarEnd = "printer:" + PrinterFile();
    // A refusal code set on the device is returned by every connect, even though the printer
    // behind it would answer.
    device.RefuseError = 10060;
    ASSERT_TRUE(IrDAStack::PutDevice(device).Ok());
    EXPECT_EQ(Socket()->Connect(IrDAStack::FindDevice("Busy")->Id, "LSAP-SEL2").GetCode(), 10060u);
}

// The test printer keeps every block in order; a block past the send unit is
// refused whole.
TEST_F(IrDAStackTest, ThePrinterAppendsWhatItReceivesAndRefusesBlocksPastTheSendUnit)
{
    // A send unit of 4 bytes.
    Put("Printer", "printer:" + PrinterFile(), 4);
    auto socket = Socket();
    ASSERT_TRUE(socket->SetIrLPTMode(true).Ok());
    ASSERT_TRUE(socket->Connect(IrDAStack::FindDevice("Printer")->Id, "LSAP-SEL2").Ok());
    // The socket reports the device's send unit.
    EXPECT_EQ(*socket->GetSendUnit(), 4u);
    EXPECT_EQ(*socket->Send("abcd", 4), 4u);
    // Five bytes exceed the send unit of 4, so the whole block is refused and none of it is
    // written, as the printed file shows.
    EXPECT_EQ(Code(socket->Send("efghi", 5).GetError()), kMessageSize);
    EXPECT_EQ(*socket->Send("ef", 2), 2u);
    socket->SetNonBlocking(true);
    char buffer[8];
    // The printer sends nothing back: a non-blocking receive would block, and a poll with no wait
    // finds nothing to read.
    EXPECT_EQ(Code(socket->Receive(buffer, sizeof buffer).GetError()), kWouldBlock);
    EXPECT_FALSE(*socket->PollReadable(0));
    // The file holds exactly the accepted blocks, in order.
    std::ifstream in(PrinterFile(), std::ios::binary);
    std::stringstream printed;
    printed << in.rdbuf();
    EXPECT_EQ(printed.str(), "abcdef");
}

// Bytes both ways with the TCP peer; the link drops (10054) when the peer
// ends its connection or the device leaves range, and a poll sees it.
TEST_F(IrDAStackTest, CarriesBytesToThePeerUntilTheLinkDrops)
{
    enum class Drop { PeerEnds, LeavesRange };
    // Each pass uses a new listener and a new Host device, because Listen replaces m_listener and
    // Put removes any old device first.
    for (const Drop drop : { Drop::PeerEnds, Drop::LeavesRange }) {
        const std::string farEnd = Listen();
        Put("Host", farEnd);
        auto socket = Socket();
        ASSERT_TRUE(socket->Connect(IrDAStack::FindDevice("Host")->Id, "IrDA:IrCOMM").Ok());
        auto peer = m_listener->Accept();
        ASSERT_TRUE(peer);
        ASSERT_EQ(*socket->Send("ping", 4), 4u);
        char buffer[16];
        auto got = peer.Value()->Receive(buffer, sizeof buffer, 30000);
        ASSERT_TRUE(got);
        EXPECT_EQ(std::string(buffer, *got), "ping");
        ASSERT_TRUE(peer.Value()->SendAll("pong", 4).Ok());
        ASSERT_TRUE(*socket->PollReadable(30000));
        // After the poll, all four bytes of "pong" are waiting.
        EXPECT_EQ(*socket->GetPendingBytes(), 4u);
        EXPECT_EQ(*socket->Receive(buffer, sizeof buffer), 4u);
        socket->SetNonBlocking(true);
        EXPECT_EQ(Code(socket->Receive(buffer, sizeof buffer).GetError()), kWouldBlock);
        if (drop == Drop::PeerEnds)
            peer.Value().reset();
        else
            ASSERT_TRUE(IrDAStack::RemoveDevice("Host").Ok());
        // A dropped link makes the socket readable; after that, both receive and send fail with a
        // reset.
        EXPECT_TRUE(*socket->PollReadable(30000));
        EXPECT_EQ(Code(socket->Receive(buffer, sizeof buffer).GetError()), kReset);
        EXPECT_EQ(Code(socket->Send("x", 1).GetError()), kReset);
    }
}

// A blocking receive waits until the link goes (the device leaves range).
TEST_F(IrDAStackTest, ABlockingReceiveEndsWhenTheDeviceLeavesRange)
{
    Put("Printer", "printer:" + PrinterFile());
    auto socket = Socket();
    ASSERT_TRUE(socket->Connect(IrDAStack::FindDevice("Printer")->Id, "LSAP-SEL2").Ok());
    // The device is removed from another thread while this one is blocked in Receive, which then
    // ends with a reset.
    std::thread leave([] { EXPECT_TRUE(IrDAStack::RemoveDevice("Printer").Ok()); });
    char buffer[4];
    EXPECT_EQ(Code(socket->Receive(buffer, sizeof buffer).GetError()), kReset);
    leave.join();
}

// The device file is the tester's to edit: it is read back bounded, and
// what is not of its form puts no device in range.
TEST(IrDADeviceFile, ReadsBackWhatItWroteAndRefusesWhatIsNotOfItsForm)
{
    IrDADevice device;
    device.Id = 0x1a2b3c4d;
    device.FarEnd = "127.0.0.1:5000";
    device.SendUnit = 2048;
    device.RefuseError = 10061;
    device.Attributes.push_back({ "IrLPT", "IrDA:IrLMP:LsapSel", IasType::Integer, -7, {} });
    device.Attributes.push_back({ "IrLPT", "Name", IasType::String, 0, "two words" });
    // Formatting and then parsing a device keeps its id, far end, send unit, refusal code and
    // attributes, including a negative integer and text with a space.
    const auto back = IrDAStack::ParseDevice(IrDAStack::FormatDevice(device));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Id, device.Id);
    EXPECT_EQ(back->FarEnd, device.FarEnd);
    EXPECT_EQ(back->SendUnit, 2048u);
    EXPECT_EQ(back->RefuseError, 10061u);
    ASSERT_EQ(back->Attributes.size(), 2u);
    EXPECT_EQ(back->Attributes[0].Integer, -7);
    EXPECT_EQ(back->Attributes[1].Text, "two words");

    // Besides the marked cases: an unknown key, an integer that is not a number, an unknown type,
    // an attribute line without an attribute name, and a string of 257 bytes are all refused. A
    // send unit of 2049 is refused while 2048 parses.
    const std::string refused[] = {
        "",                                                  // no id, no far end
        "id 0\nfar printer:/tmp/x\nsend-unit 8\n",           // id 0
        "id 12\nfar printer:/tmp/x\nsend-unit 0\n",          // send unit 0
        "id 12\nfar printer:/tmp/x\nsend-unit 2049\n",       // past the largest
        "id 12\nfar nowhere\nsend-unit 8\n",                 // neither a peer nor a printer
        "id 12\nfar printer:\nsend-unit 8\n",                // a printer without a file
        "id zz\nfar printer:/tmp/x\nsend-unit 8\n",          // not hex
        "id 12\nfar printer:/tmp/x\nsend-unit 8\ncolour blue\n",
        "id 12\nfar printer:/tmp/x\nsend-unit 8\nattr IrLPT IrDA:IrLMP:LsapSel int two\n",
        "id 12\nfar printer:/tmp/x\nsend-unit 8\nattr IrLPT IrDA:IrLMP:LsapSel float 2\n",
        "id 12\nfar printer:/tmp/x\nsend-unit 8\nattr IrLPT int 2\n",
        "id 12\nfar printer:/tmp/x\nsend-unit 8\nattr IrLPT Name string " + std::string(257, 'x') + "\n",
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(IrDAStack::ParseDevice(text)) << text;
    std::string many = "id 12\nfar printer:/tmp/x\nsend-unit 8\n";
    for (int i = 0; i < 33; ++i)
        many += "attr C" + std::to_string(i) + " A int 1\n";
    // 33 attribute lines are too many for one device.
    EXPECT_FALSE(IrDAStack::ParseDevice(many));
    // Text longer than 64 KiB is refused even if it is only blank lines.
    EXPECT_FALSE(IrDAStack::ParseDevice(std::string(64 * 1024 + 1, '\n')));
}

TEST_F(IrDAStackTest, NamesOfDevicesAreBounded)
{
    IrDADevice device;
    device.FarEnd = "printer:" + PrinterFile();
    // An empty name, a 22-character name, a name containing a slash, and a name containing a space
    // are all refused with 87; 21 characters is accepted.
    for (const std::string& name : { std::string(), std::string(22, 'a'), std::string("../up"), std::string("a b") }) {
        device.Name = name;
        EXPECT_EQ(Code(IrDAStack::PutDevice(device).GetError()), 87u) << name;
    }
    device.Name = std::string(21, 'a');
    EXPECT_TRUE(IrDAStack::PutDevice(device).Ok());
}

} // namespace
