// The script's Bluetooth serial device (PCD type "BTVCOMM") setting up the
// Bluetooth stack of the simulated terminal in this process, on the manual
// clock: while pairing runs the terminal's indicator (LED 0 of the hardware
// abstraction library) blinks every 200 ms, a stack that hangs in its
// initialisation is given up after 30 s, and a set-up that ends in time
// leaves the stack to the device (its watchdog killed).
#include "comms/CVEKAuxBTExplorer.h"
#include "comms/CVekAuxDeviceList.h"
#include "shell/HalLibrary.h"

#include "platform/Clock.h"
#include "platform/Library.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/terminal/SimulatedPeer.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kScanServiceAttribute = 676;
constexpr char kAddress[] = "00:11:22:33:44:55";

class AuxBluetoothSetUp : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(1000);
        auto control = Platform::SimulatorControl::ForCurrentTerminal();
        ASSERT_TRUE(control.Ok());
        m_control = control.Value();
        // The scan service is Bluetooth's already: the open does not wait for
        // it to settle.
        auto service = m_control->GetAttribute(kScanServiceAttribute);
        ASSERT_TRUE(service);
        service->Bytes.assign(1, '\x01');
        ASSERT_TRUE(m_control->SetAttribute(kScanServiceAttribute, *service).Ok());
        m_control->SetBluetoothRadioOn(true);
        ASSERT_TRUE(m_control->SetBluetoothPeer(kAddress).Ok());
        ASSERT_TRUE(BindHalLibrary());
        ASSERT_NE(GetHalEntries().VEKHAL_Initialize, nullptr);
        ASSERT_NE(GetHalEntries().VEKHAL_Initialize(), 0);
        auto stack = Platform::Library::Load(L"CustomerDLL.dll");
        ASSERT_TRUE(stack);
        m_stack = std::move(stack.Value());
        auto hang = m_stack.GetFunction("BTPSimHangInit");
        ASSERT_TRUE(hang);
        m_hang = reinterpret_cast<int32_t (*)(int32_t)>(hang.Value());
        ASSERT_TRUE(m_devices.Create(L"BT", L"BTVCOMM", Platform::AnsiToWide(kAddress)));
        m_device = m_devices.FindByName(L"BT");
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override
    {
        if (m_hang != nullptr)
            (void)m_hang(0);
        m_devices.CloseAll();
        if (GetHalEntries().VEKHAL_Uninitialize != nullptr)
            (void)GetHalEntries().VEKHAL_Uninitialize();
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    [[nodiscard]] int32_t IndicatorMode() const { return m_control->GetLed(CVEKAuxBTExplorer::kIndicatorLed).Mode; }

    // Waits up to a second of real time for the condition.
    template <typename Condition>
    static bool WaitReal(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Moves the clock on by the indicator's period until it shows mode. An
    // advance given while the indicator thread is between two waits is lost
    // to it, so a few more are given, never near the set-up's 30 s.
    bool AdvanceUntilIndicator(int32_t mode)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            Platform::AdvanceClock(CVEKAuxBTExplorer::kIndicatorMs);
            if (WaitReal([&] { return IndicatorMode() == mode; }))
                return true;
        }
        return false;
    }

    std::shared_ptr<Platform::SimulatorControl> m_control;
    Platform::Library m_stack;
    int32_t (*m_hang)(int32_t on) = nullptr; // the stand-in's test switch; -1 asks how many initialisations hang
    CVekAuxDeviceList m_devices;
    CVekAuxDevice* m_device = nullptr;
};

TEST_F(AuxBluetoothSetUp, AStackThatHangsIsGivenUpAfterThirtySecondsWhileTheIndicatorBlinks)
{
    ASSERT_EQ(m_hang(1), 0);
    std::atomic<int> opened { -1 };
    std::thread opener([&] { opened = m_device->Open() ? 1 : 0; });
    // Within a moment of real time the set-up waits in the stack (the clock
    // stands meanwhile).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_hang(-1) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(m_hang(-1), 1);

    // On, off, on again, every 200 ms of the clock while pairing runs.
    for (int32_t mode : { 1, 0, 1 })
        ASSERT_TRUE(AdvanceUntilIndicator(mode)) << "the indicator never showed " << mode;
    EXPECT_EQ(opened.load(), -1) << "the set-up ended before its time";

    Platform::AdvanceClock(CVEKAuxBTExplorer::kSetUpLimitMs);
    opener.join();
    EXPECT_EQ(opened.load(), 0);
    EXPECT_EQ(m_hang(-1), 0); // the stack's initialisation gave up
    EXPECT_EQ(IndicatorMode(), 0); // switched off as pairing ended
    EXPECT_FALSE(m_device->IsActive());
}

TEST_F(AuxBluetoothSetUp, ASetUpThatEndsInTimeKeepsTheStackPastTheWatchdogsTime)
{
    auto made = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    ASSERT_TRUE(made);
    std::unique_ptr<Platform::Socket> listener = std::move(made.Value());
    ASSERT_TRUE(listener->Bind("127.0.0.1", 0));
    ASSERT_TRUE(listener->Listen(1));
    ASSERT_TRUE(Platform::SimulatedPeer::SetFarEnd("bluetooth", "127.0.0.1:" + std::to_string(listener->GetLocalPort()))
                    .Ok());

    ASSERT_TRUE(m_device->Open());
    EXPECT_EQ(IndicatorMode(), 0);
    auto waiting = listener->PollReadable(30000);
    ASSERT_TRUE(waiting && *waiting) << "the device never connected";
    auto accepted = listener->Accept();
    ASSERT_TRUE(accepted);

    // A watchdog left running would close the stack now and take the
    // connection with it.
    Platform::AdvanceClock(CVEKAuxBTExplorer::kSetUpLimitMs + 1000);
    const uint8_t data[] = { '<', 'h', 'i', '>' };
    ASSERT_TRUE(m_device->Write(data));
    std::string got;
    char buffer[16];
    while (got.size() < sizeof data) {
        auto received = accepted.Value()->Receive(buffer, sizeof buffer, 30000);
        if (!received || *received == 0)
            break;
        got.append(buffer, *received);
    }
    EXPECT_EQ(got, "<hi>");
    EXPECT_EQ(IndicatorMode(), 0);
}

} // namespace
