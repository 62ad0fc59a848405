/*
 * Holds a session with the ADC service for the link devices: the base loads the service, opens a
 * handle and checks the connection; the raw channel buffers one service record and hands it out
 * byte by byte, setting the channel up again when the service reports it unconfigured; the label
 * channel passes each written text to the label sender.
 */
#include "comms/TOrvane.h"

#include "comms/AdcLabelText.h"
#include "comms/AdcRawChannel.h"
#include "comms/IVekCommunicationManager.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "platform/Result.h"
#include "platform/terminal/AdcApi.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kServiceOpenMode = 4;
// Caps the wait of each read on the service's channel, in real milliseconds.
constexpr int32_t kReadTimeoutMs = 100;
// Purge reads barely wait, so purging ends soon after the queue is empty.
constexpr int32_t kPurgeTimeoutMs = 1;
constexpr int32_t kScanLabelTimeoutMs = 60000;
constexpr uint32_t kDeviceNotOpen = 5;

} // namespace

TOrvane::~TOrvane()
{
    TOrvane::Deactivate();
}

uint32_t TOrvane::MapError(uint32_t systemError) const
{
    // The unsigned error is read back as signed, so negative service results match their cases;
    // any other result is kind 6.
    switch (static_cast<int32_t>(systemError)) {
    case -12:
    case kAdcNoHost:
        return 2;
    case kAdcRawNotConfigured:
        return TXCeptNetwork::kConnectionClosed;
    default:
        return 6;
    }
}

void TOrvane::ThrowResult(int32_t result, int32_t line) const
{
    throw TXCeptNetwork(MapError(static_cast<uint32_t>(result)), static_cast<uint32_t>(result), L"TOrvane", line);
}

bool TOrvane::Activate()
{
    if (IsActive() && m_handle != 0)
        return true;
    if (IVekCommunicationManager* agent = m_agentCtrl ? m_agentCtrl() : nullptr)
        (void)agent->Listen(L"ADC");
    // A failed load keeps whatever library the device held before.
    auto loaded = Platform::Library::Load(L"adcsvcapi.dll");
    if (loaded)
        m_service = std::move(loaded.Value());
    auto open = Bind<AdcOpenFunction>("ADCAPI_Open");
    m_handle = open != nullptr ? open(kServiceOpenMode, "VEKRuntime") : 0;
    // A missing open function also leaves the handle 0, which is reported as device busy with the
    // system's last error.
    if (m_handle == 0)
        throw TXCeptNetwork(TXCeptNetwork::kDeviceBusy, Platform::GetLastError(), L"TOrvane", __LINE__);
    return TDevice::Activate();
}

bool TOrvane::Deactivate()
{
    if (!IsActive())
        return false;
    if (m_handle != 0) {
        if (auto close = Bind<AdcCloseFunction>("ADCAPI_Close"))
            (void)close(m_handle);
    }
    m_handle = 0;
    return TDevice::Deactivate();
}

bool TOrvane::IsOpen()
{
    return IsActive() && IsOpenFlag() && m_handle != 0 && AdcRawChannel::IsConnected(m_service, m_handle);
}

void TOrvane::RequireConnection(int32_t line)
{
    if (!IsOpen())
        throw TXCeptNetwork(kDeviceNotOpen, 0, L"TOrvane", line);
}

// --- The raw channel ------------------------------------------------------------

TOrvaneRaw::~TOrvaneRaw()
{
    TOrvaneRaw::Deactivate();
}

std::optional<uint8_t> TOrvaneRaw::BaudCodeOf(std::string_view baud)
{
    return AdcRawChannel::BaudCodeOf(baud);
}

void TOrvaneRaw::SetParam(uint32_t index, std::string_view text)
{
    if (index != 1)
        return;
    if (std::optional<uint8_t> code = BaudCodeOf(text))
        m_baudCode = *code;
}

bool TOrvaneRaw::ConfigureChannel()
{
    return AdcRawChannel::Configure(GetService(), GetHandle(), m_baudCode, m_savedMode);
}

bool TOrvaneRaw::Activate()
{
    if (IsActive())
        return true;
    const bool was = TOrvane::Activate();
    // A set-up that fails is made again at the next -10.
    (void)ConfigureChannel();
    // Starts with an empty buffer so that no bytes from an earlier session are handed out.
    m_fill = m_position = 0;
    return was;
}

bool TOrvaneRaw::Deactivate()
{
    if (!IsActive())
        return false;
    // Restores the mode before the base deactivation, because that deactivation closes the handle
    // and sets it to 0.
    AdcRawChannel::RestoreMode(GetService(), GetHandle(), m_savedMode);
    return TOrvane::Deactivate();
}

void TOrvaneRaw::Write(const uint8_t* data, uint32_t length)
{
    RequireConnection(__LINE__);
    if (length != 0) {
        auto send = [&] { return AdcRawChannel::Write(GetService(), GetHandle(), data, length); };
        int32_t result = send();
        // The channel is set up again and the write is tried once more; a second failure throws.
        if (result == kAdcRawNotConfigured) {
            (void)ConfigureChannel();
            result = send();
        }
        if (result != 0)
            ThrowResult(result, __LINE__);
    }
    // The base sees the bytes only after the service took them; an empty write reaches it without
    // a service call.
    TDevice::Write(data, length);
}

int32_t TOrvaneRaw::ReadRecord(int32_t timeoutMs)
{
    uint32_t received = 0;
    const int32_t result = AdcRawChannel::Read(
        GetService(), GetHandle(), m_buffer.data(), static_cast<uint32_t>(m_buffer.size()), timeoutMs, received);
    if (result == 0) {
        m_fill = received;
        m_position = 0;
    }
    return result;
}

int32_t TOrvaneRaw::Refill(int32_t timeoutMs)
{
    // Emptied first, because ReadRecord sets the fill only on success, so a failed read leaves
    // nothing to hand out.
    m_fill = m_position = 0;
    int32_t result = ReadRecord(timeoutMs);
    if (result == kAdcRawNotConfigured) {
        (void)ConfigureChannel();
        result = ReadRecord(timeoutMs);
    }
    return result;
}

void TOrvaneRaw::WaitForInput(Channel channel, uint32_t timeoutMs)
{
    if (IsInterrupted() || !IsActive() || m_position < m_fill)
        return;
    // The service waits for the host side's bytes itself (in real time),
    // and what comes is handed out by the next reads. Only when it answers
    // at once (no host side to wait for) does the wait fall back to the
    // clock, so that the receive loop does not spin.
    const auto started = std::chrono::steady_clock::now();
    // For example, a 500 ms timeout waits at most 100 ms on the service.
    const int32_t waitMs = static_cast<int32_t>(std::min<uint32_t>(timeoutMs, kReadTimeoutMs));
    const int32_t result = Refill(waitMs);
    if (result == 0 && m_fill != 0)
        return;
    const auto waited = std::chrono::steady_clock::now() - started;
    // Nothing queued after at least half the wait (50 of 100 ms) means the service really waited;
    // returning avoids a second wait on the clock.
    if (result == kAdcRawNothingQueued && waited >= std::chrono::milliseconds(waitMs / 2))
        return;
    TDevice::WaitForInput(channel, timeoutMs);
}

uint32_t TOrvaneRaw::Read(uint8_t* buffer, uint32_t, uint32_t& count)
{
    count = 0;
    if (!IsActive())
        return 0;
    if (m_position >= m_fill) {
        const int32_t result = Refill(kReadTimeoutMs);
        // Nothing queued, or a result of 1, reads as no byte rather than a failure; other nonzero
        // results throw.
        if (result == kAdcRawNothingQueued || result == 1)
            return 0;
        if (result != 0)
            ThrowResult(result, __LINE__);
    }
    if (m_position < m_fill) {
        // Hands out one byte per call, whatever the capacity, matching a read chunk of 1.
        buffer[0] = m_buffer[m_position++];
        count = 1;
    }
    return count;
}

void TOrvaneRaw::PurgeInput()
{
    m_fill = m_position = 0;
    // Discards records until a read fails or comes back empty.
    while (IsActive() && ReadRecord(kPurgeTimeoutMs) == 0 && m_fill != 0)
        m_fill = m_position = 0;
    m_fill = m_position = 0;
}

// --- The label channel ----------------------------------------------------------

void TOrvaneScan::Write(const uint8_t* data, uint32_t length)
{
    RequireConnection(__LINE__);
    if (length == 0)
        return;
    const std::string_view text(reinterpret_cast<const char*>(data), length);
    const int32_t result = SendAdcLabelText(GetService(), GetHandle(), text, kScanLabelTimeoutMs);
    // A text without a bar sends nothing and does not reach the base write.
    if (result == AdcLabelText::kNoBar)
        return;
    if (result != 0)
        ThrowResult(result, __LINE__);
    TDevice::Write(data, length);
}
