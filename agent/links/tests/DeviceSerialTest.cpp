/*
 * Checks the serial device from two sides: how its constructor turns a settings text and a port
 * name into line settings and a port name, and how an open device behaves on a pseudo-terminal.
 * The fixture writes the pseudo-terminal's slave path into the serial port table under COM7:,
 * opens a device named com7, and keeps the master end as the host's side of the line. Tests write
 * frames at the host end and check that Receive returns one whole frame per call, starting at STX,
 * and drops anything that cannot form one. They also check that Send and Read move raw bytes and
 * that Close wakes a blocked Receive.
 */
#include "links/TDeviceSerial.h"
#include "links/TProtocol31.h"

#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace VekAgent;

TEST(TDeviceSerial, ReadsItsSettingsTextFieldByField)
{
    // Each case gives a settings text, the fields it should yield and the text Describe gives
    // back. Read against the Described column, Parity 0 to 4 stands for N, O, E, M, S, and Stop 0,
    // 1, 2 stands for 1, 1.5 and 2 stop bits.
    struct Case {
        const wchar_t* Text;
        uint32_t Baud;
        int Bits;
        int Parity;
        int Stop;
        bool Hardware;
        const wchar_t* Described;
    } cases[] = {
        { nullptr, 115200, 8, 0, 0, false, L"115200;8;N;1.N" },
        { L"38400;7;e;1,5;h", 38400, 7, 2, 1, true, L"38400;7;E;1.5.H" },
        { L"12345;9;X;3;Q", 115200, 8, 0, 0, false, L"115200;8;N;1.N" }, // every field ignored
        { L"9600;;m;2", 9600, 8, 3, 2, false, L"9600;8;M;2.N" }, // an empty field keeps its default
        { L"256000;4;Space;1.5;n;extra", 256000, 4, 4, 1, false, L"256000;4;S;1.5.N" },
        { L"9600x;8;O", 115200, 8, 1, 0, false, L"115200;8;O;1.N" },
    };
    // A field that fails to parse keeps its default without stopping the parse. In 9600x;8;O the
    // baud is rejected and stays 115200, yet O still sets parity 1. A null text gives every
    // default, and a sixth field is ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Described);
        TDeviceSerial device(L"Cradle", L"COM1", c.Text);
        const Platform::SerialSettings& settings = device.GetSettings();
        EXPECT_EQ(settings.BaudRate, c.Baud);
        EXPECT_EQ(settings.DataBits, c.Bits);
        EXPECT_EQ(settings.Parity, c.Parity);
        EXPECT_EQ(settings.StopBits, c.Stop);
        EXPECT_EQ(settings.CtsFlow, c.Hardware);
        // One hardware flag drives both CTS flow and the DTR control value: an h in the fifth
        // field gives true and 2, any other letter false and 0.
        EXPECT_EQ(settings.DtrControl, c.Hardware ? 2u : 0u);
        // Describe writes the parity letter in upper case and joins stop bits and flow with dots,
        // so the input 1,5 comes back as 1.5.
        EXPECT_EQ(device.Describe(), c.Described);
    }
}

TEST(TDeviceSerial, AFourCharacterPortNameGetsItsColon)
{
    // Only a four-character name gets a colon appended. Longer names, names already ending in a
    // colon and the empty name are kept as given.
    EXPECT_EQ(TDeviceSerial(L"a", L"COM2", nullptr).GetPortName(), L"COM2:");
    EXPECT_EQ(TDeviceSerial(L"b", L"COM10:", nullptr).GetPortName(), L"COM10:");
    EXPECT_EQ(TDeviceSerial(L"c", L"COM3:", nullptr).GetPortName(), L"COM3:");
    EXPECT_EQ(TDeviceSerial(L"d", L"", nullptr).GetPortName(), L"");
    // A serial device makes no targets, so the line tests below pass null targets to Send and
    // Receive.
    EXPECT_EQ(TDeviceSerial(L"e", L"COM1", nullptr).CreateTarget(nullptr, nullptr), nullptr);
}

// A serial device on a pseudo-terminal: the test writes at the far end of the
// line (the host's side) and reads what the device sends there.
class SerialLineTest : public VekTest::TemporaryTerminalRoot {
protected:
    // The port table entry has to exist before Open, because Open finds the line through that
    // table. Opening com7 against the COM7: entry shows that the lookup ignores case and adds the
    // colon.
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        auto pair = Platform::SerialPort::OpenPseudoTerminal();
        ASSERT_TRUE(pair.Ok());
        m_host = std::move(pair.Value().Master);
        Platform::Registry registry;
        Platform::RegistryValue path;
        path.Text = Platform::Utf8ToWide(pair.Value().SlavePath);
        ASSERT_TRUE(registry.SetValue(Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM7:", path));
        m_device = std::make_unique<TDeviceSerial>(L"Cradle", L"com7", L"9600;8;N;1;N");
        ASSERT_TRUE(m_device->Open());
    }
    void TearDown() override
    {
        // The teardown runs in the reverse of SetUp's order: the device first, then the host end,
        // then the base root.
        m_device.reset();
        m_host.reset();
        TemporaryTerminalRoot::TearDown();
    }

    void HostWrites(const std::string& bytes)
    {
        // ASSERT_EQ in a void helper only returns from the helper, so a short write fails the
        // test, but the calling test body still runs on.
        ASSERT_EQ(m_host->Write(bytes.data(), bytes.size()).Value(), bytes.size());
    }
    std::string DeviceReceives(size_t size = 256)
    {
        std::string buffer(size, '\0');
        // A negative result, as after Close, shows as <end>, so a failed comparison prints
        // something readable instead of an empty string.
        const int32_t got = m_device->Receive(reinterpret_cast<uint8_t*>(buffer.data()), size, nullptr);
        return got < 0 ? "<end>" : buffer.substr(0, static_cast<size_t>(got));
    }
    // A frame of the host with data.
    static std::string Frame(const std::string& data)
    {
        // The helper encodes a DT data frame and keeps only the part from the first STX on,
        // because that part is what the device hands over from Receive.
        TProtocol31 protocol(L"P", 31, L"");
        auto session = protocol.CreateSession(1, 1, 2, 2);
        std::vector<uint8_t> frame;
        EXPECT_GT(protocol.EncodeFrame(frame, session.get(), TCommand("DT"), false,
                      reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size())),
            0);
        const auto stx = std::find(frame.begin(), frame.end(), TProtocol31::kStx);
        return std::string(stx, frame.end());
    }

    std::unique_ptr<Platform::SerialPort> m_host;
    std::unique_ptr<TDeviceSerial> m_device;
};

TEST_F(SerialLineTest, FramesArrivingInOneReadAreHandedOverOneByOne)
{
    const std::string first = Frame("first");
    const std::string second = Frame("second");
    // Both frames arrive in a single write. The device must cut them at the frame boundary and
    // keep the second one for the next Receive.
    HostWrites(first + second);
    EXPECT_EQ(DeviceReceives(), first);
    EXPECT_EQ(DeviceReceives(), second);
}

TEST_F(SerialLineTest, GarbageAndOverlongFramesAreSkippedUntilTheNextWholeFrame)
{
    const std::string frame = Frame("ok");
    // Bytes with no ETX at all, longer than any frame, then a frame.
    HostWrites(std::string(9000, 'g') + frame);
    EXPECT_EQ(DeviceReceives(), frame);
    // A frame cut short by a new STX, and a frame too long for the caller.
    HostWrites(frame.substr(0, 10) + Frame(std::string(300, 'L')) + frame);
    EXPECT_EQ(DeviceReceives(200), frame) << "the 300-byte frame does not fit a 200-byte buffer";
}

TEST_F(SerialLineTest, SendWritesEveryByteAndReadTakesWhatIsQueued)
{
    const std::string data(3000, 'r');
    ASSERT_EQ(m_device->Send(nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size()), 3000);
    std::string got(3000, '\0');
    size_t done = 0;
    // The host reads in a loop because a pseudo-terminal read can return fewer bytes than were
    // asked for.
    while (done < got.size())
        done += m_host->Read(got.data() + done, got.size() - done).Value();
    EXPECT_EQ(got, data);

    HostWrites(data);
    uint8_t buffer[1024];
    size_t drained = 0;
    int32_t largest = 0;
    while (drained < 3000) { // the line may still be moving bytes across
        // Read returns whatever is queued, up to the buffer size, with no framing. A zero result
        // just loops again while bytes are still on their way.
        const int32_t n = m_device->Read(buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        largest = std::max(largest, n);
        drained += static_cast<size_t>(n);
    }
    EXPECT_EQ(drained, 3000u);
    EXPECT_EQ(largest, 1024) << "a read takes no more than the buffer";
    EXPECT_EQ(m_device->GetLineStatus(), 0) << "a pseudo-terminal has no modem lines";
}

TEST_F(SerialLineTest, CloseEndsABlockedReceiveAndTheSamePortIsTheSameDevice)
{
    // other is never opened, so IsSame looks at the open state as well as the port. It is false
    // while m_device is open and true once both are closed.
    TDeviceSerial other(L"", L"COM7:", nullptr);
    EXPECT_FALSE(m_device->IsSame(other)) << "not in the same open state";
    std::atomic<int32_t> result { 1 };
    // The listener blocks in Receive on an idle line. Close from the test thread must wake it with
    // -1.
    std::thread listener([&] {
        uint8_t buffer[64];
        result = m_device->Receive(buffer, sizeof buffer, nullptr);
    });
    EXPECT_TRUE(m_device->Close());
    listener.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_FALSE(m_device->IsOpen());
    EXPECT_TRUE(m_device->IsSame(other)) << "same port, both closed";
    // A closed device refuses to send, and so does a device whose port has no entry in the table.
    EXPECT_EQ(m_device->Send(nullptr, reinterpret_cast<const uint8_t*>("x"), 1), -1);
    EXPECT_FALSE(TDeviceSerial(L"x", L"COM9", nullptr).Open()) << "no such port in the table";
}

} // namespace
