// What a send of the serial device does when the line does not take its
// bytes: a line that stalls ends the send once its writes stop moving bytes
// (their bound on the manual clock: one character time plus 1 ms per byte,
// plus 10 ms); a line that went away is waited for until it comes back, or
// until the device is closed.
#include "links/TDeviceSerial.h"

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace VekAgent;

// A real-time limit far beyond what a loaded machine needs to notice.
constexpr auto kNoticed = std::chrono::seconds(5);

class SerialSend : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(9000000);
        NewLine();
        m_device = std::make_unique<TDeviceSerial>(L"Cradle", L"COM7:", L"9600;8;N;1;N");
        ASSERT_TRUE(m_device->Open());
    }
    void TearDown() override
    {
        m_device.reset();
        m_host.reset();
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }
    // A new line as "COM7:", its far end the host's.
    void NewLine()
    {
        auto pair = Platform::SerialPort::OpenPseudoTerminal();
        ASSERT_TRUE(pair.Ok());
        m_host = std::move(pair.Value().Master);
        Platform::Registry registry;
        Platform::RegistryValue path;
        path.Text = Platform::Utf8ToWide(pair.Value().SlavePath);
        ASSERT_TRUE(registry.SetValue(
            Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM7:", path));
    }
    std::future<int32_t> StartSend(const std::vector<uint8_t>& data)
    {
        return std::async(
            std::launch::async, [this, &data] { return m_device->Send(nullptr, data.data(), data.size()); });
    }
    std::string HostReads(size_t count)
    {
        std::string got(count, '\0');
        size_t done = 0;
        while (done < count) {
            auto read = m_host->Read(got.data() + done, count - done);
            if (!read.Ok())
                break;
            done += read.Value();
        }
        return got.substr(0, done);
    }

    std::unique_ptr<Platform::SerialPort> m_host;
    std::unique_ptr<TDeviceSerial> m_device;
};

TEST_F(SerialSend, ALineThatStallsEndsTheSendOnceItsWritesMoveNothing)
{
    const std::vector<uint8_t> data(size_t { 1 } << 20, 's');
    auto sent = StartSend(data);
    ASSERT_TRUE(m_host->WaitReadable(30000).Value()); // the first write moves bytes, then the line is full
    // 9600 baud, 10 bits a character: 2 ms per byte. Each write's bound
    // passes in turn; once one moved nothing, the next is the last.
    for (int i = 0; i < 8 && sent.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i)
        Platform::AdvanceClock(2 * data.size() + 10);
    if (sent.wait_for(kNoticed) != std::future_status::ready) {
        ADD_FAILURE() << "the send waited on";
        m_host.reset(); // the line goes: the send ends
    }
    EXPECT_EQ(sent.get(), -1);
}

TEST_F(SerialSend, ALineThatWentAwayIsWaitedForUntilItComesBackOrTheDeviceCloses)
{
    struct Case {
        const char* Name;
        bool ComesBack;
    };
    for (const Case& c : { Case { "comes back", true }, Case { "device closed", false } }) {
        SCOPED_TRACE(c.Name);
        if (!m_device->IsOpen()) {
            ASSERT_TRUE(m_device->Open());
        }
        const std::vector<uint8_t> data(100, 'd');
        m_host.reset(); // unplugged: the device's line fails every write
        auto sent = StartSend(data);
        EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
            << "gave up at once";
        if (c.ComesBack)
            NewLine(); // plugged in again, under the same port name
        else
            EXPECT_TRUE(m_device->Close());
        ASSERT_EQ(sent.wait_for(kNoticed), std::future_status::ready);
        if (c.ComesBack) {
            EXPECT_EQ(sent.get(), 100);
            EXPECT_EQ(HostReads(100), std::string(100, 'd'));
        } else {
            EXPECT_EQ(sent.get(), -1);
        }
    }
}

} // namespace
