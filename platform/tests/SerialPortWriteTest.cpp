// Writes of a serial port to a line that takes nothing (the far end of a
// pseudo-terminal that is not read), on the manual clock: a write with a
// bound ends exactly once it has passed, with what went; one without waits
// until the line takes its bytes.
#include "platform/Clock.h"
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using Platform::SerialPort;
using Platform::SerialWriteTimeouts;

// A real-time limit far beyond what a loaded machine needs to notice.
constexpr auto kNoticed = std::chrono::seconds(5);

class SerialPortWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::UseManualClock(7000000);
        OpenLine();
    }
    void TearDown() override
    {
        m_near.reset();
        m_far.reset();
        Platform::UseRealClock();
    }
    // A new line: its near end, and the far end the test holds.
    void OpenLine()
    {
        m_near.reset();
        m_far.reset();
        auto pair = SerialPort::OpenPseudoTerminal();
        ASSERT_TRUE(pair.Ok());
        m_far = std::move(pair.Value().Master);
        auto near = SerialPort::OpenHostDevice(pair.Value().SlavePath);
        ASSERT_TRUE(near.Ok());
        m_near = std::move(near.Value());
    }
    // Writes block on the near end; the clock it took along. Returns once
    // the far end has seen the first bytes (the write has begun).
    std::future<std::pair<Platform::Result<size_t>, uint64_t>> StartWrite(const std::vector<uint8_t>& block)
    {
        const uint64_t start = Platform::ClockNowMs();
        auto written = std::async(std::launch::async, [this, &block, start] {
            auto wrote = m_near->Write(block.data(), block.size());
            return std::make_pair(std::move(wrote), Platform::ClockNowMs() - start);
        });
        EXPECT_TRUE(m_far->WaitReadable(30000).Value());
        return written;
    }
    // Reads the far end until count bytes came.
    size_t FarTakes(size_t count)
    {
        std::vector<uint8_t> buffer(65536);
        size_t taken = 0;
        while (taken < count) {
            auto got = m_far->Read(buffer.data(), std::min(buffer.size(), count - taken));
            if (!got.Ok())
                break;
            taken += got.Value();
        }
        return taken;
    }

    std::unique_ptr<SerialPort> m_far;
    std::unique_ptr<SerialPort> m_near;
};

TEST_F(SerialPortWrite, AWriteEndsOnceItsBoundHasPassedWithWhatWent)
{
    struct Case {
        SerialWriteTimeouts Timeouts;
    };
    const Case cases[] = { { { 0, 500 } }, { { 2, 10000 } }, { { 1, 0 } } };
    const std::vector<uint8_t> block(size_t { 1 } << 20, 'b');
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::to_string(c.Timeouts.PerByteMs) + " ms per byte + " + std::to_string(c.Timeouts.ConstantMs));
        OpenLine();
        m_near->SetWriteTimeouts(c.Timeouts);
        EXPECT_EQ(m_near->GetWriteTimeouts().PerByteMs, c.Timeouts.PerByteMs);
        EXPECT_EQ(m_near->GetWriteTimeouts().ConstantMs, c.Timeouts.ConstantMs);
        const uint64_t bound = c.Timeouts.PerByteMs * block.size() + c.Timeouts.ConstantMs;
        auto written = StartWrite(block);
        Platform::AdvanceClock(bound - 1);
        EXPECT_EQ(written.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
            << "ended early";
        Platform::AdvanceClock(1);
        if (written.wait_for(kNoticed) != std::future_status::ready) {
            ADD_FAILURE() << "the write waited on";
            m_far.reset(); // the line goes: the write ends
        }
        const auto [wrote, took] = written.get();
        ASSERT_TRUE(wrote.Ok());
        EXPECT_GT(wrote.Value(), 0u);
        EXPECT_LT(wrote.Value(), block.size());
        EXPECT_EQ(took, bound);
    }
}

TEST_F(SerialPortWrite, AWriteWithoutABoundWaitsUntilTheLineTakesItsBytes)
{
    EXPECT_EQ(m_near->GetWriteTimeouts().PerByteMs, 0u);
    EXPECT_EQ(m_near->GetWriteTimeouts().ConstantMs, 0u);
    const std::vector<uint8_t> block(size_t { 1 } << 20, 'n');
    auto written = StartWrite(block);
    Platform::AdvanceClock(24 * 3600 * 1000);
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(FarTakes(block.size()), block.size());
    ASSERT_EQ(written.wait_for(kNoticed), std::future_status::ready);
    EXPECT_EQ(written.get().first.Value(), block.size());
}

TEST_F(SerialPortWrite, ACancelEndsABoundedWriteAtOnce)
{
    m_near->SetWriteTimeouts({ 2, 10000 });
    const std::vector<uint8_t> block(size_t { 1 } << 20, 'c');
    auto written = StartWrite(block);
    m_near->Cancel();
    ASSERT_EQ(written.wait_for(kNoticed), std::future_status::ready);
    const auto [wrote, took] = written.get();
    ASSERT_FALSE(wrote.Ok());
    EXPECT_EQ(wrote.GetError(), Platform::Error::OperationAborted);
    EXPECT_EQ(took, 0u);
    EXPECT_TRUE(m_near->WaitForCancel(0));
}

} // namespace
