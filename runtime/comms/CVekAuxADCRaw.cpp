/*
 * Drives the ADC service's raw channel as a script device. The constructor reads the baud code and
 * the mode digit from the settings. Open configures the channel after the base opens the session,
 * and Close hands the saved mode attribute back before the base closes. ReadRecord fills m_pending
 * with one record from the channel, and Read hands out its unread bytes, waiting in short slices
 * that check Abort and the connection. Flush drains queued records, and the mode decides whether
 * SetBuffer, DropBuffer or both call it.
 */
#include "comms/CVekAuxADCRaw.h"

#include "comms/AdcRawChannel.h"
#include "comms/ParamText.h"

#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/terminal/AdcApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Index of the settings field holding the mode digit, counted as ForEachParam numbers them (the
// baud rate is index 1).
constexpr uint32_t kModeField = 6;
// Per-record wait used by Flush, kept short so draining ends soon once the channel has nothing
// queued.
constexpr int32_t kFlushWaitMs = 1;

} // namespace

CVekAuxADCRaw::CVekAuxADCRaw(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
    : CVekAuxADC(name, type, settings)
{
    // Only a malformed mode field clears validity; an unknown baud rate falls back to the default
    // code instead.
    bool valid = true;
    ForEachParam(Platform::WideToAnsi(settings), [&](uint32_t index, std::string_view piece) {
        if (index == 1) {
            m_baudCode = AdcRawChannel::BaudCodeOf(piece).value_or(AdcRawChannel::kDefaultBaudCode);
        } else if (index == kModeField) {
            // Exactly one digit from 0 to 3 is accepted; "12" or an empty sixth field leaves the
            // device invalid and m_mode unchanged.
            if (piece.size() == 1 && piece[0] >= '0' && piece[0] <= '3')
                m_mode = piece[0] - '0';
            else
                valid = false;
        }
    });
    // A settings text with fewer than six fields never reaches the mode branch, so it stays valid
    // with the default mode.
    m_valid = valid;
}

CVekAuxADCRaw::~CVekAuxADCRaw()
{
    // Restores the mode attribute and closes before the object is gone; naming the class calls
    // this Close directly.
    CVekAuxADCRaw::Close();
}

bool CVekAuxADCRaw::Open()
{
    // Opening an open device succeeds without configuring the channel again.
    if (m_active)
        return true;
    if (!CVekAuxADC::Open())
        return false;
    // Bytes left from an earlier session are dropped, and an Abort raised while closed does not
    // end the first read.
    m_pendingFill = m_pendingAt = 0;
    m_abort.store(false);
    // Configure records the service's mode attribute in m_savedMode, which Close hands back.
    if (!AdcRawChannel::Configure(GetService(), GetSession(), m_baudCode, m_savedMode)) {
        // Undoes the base Open, so a failed set-up leaves the device closed.
        Close();
        return false;
    }
    return true;
}

bool CVekAuxADCRaw::Close()
{
    // The mode is restored before the base Close, while the session the call needs is still there.
    if (m_active && GetSession() != 0)
        AdcRawChannel::RestoreMode(GetService(), GetSession(), m_savedMode);
    m_pendingFill = m_pendingAt = 0;
    return CVekAuxADC::Close();
}

bool CVekAuxADCRaw::Write(std::span<const uint8_t> data)
{
    // The connection check comes first, so a write with no host side attached fails without
    // touching the channel.
    if (!m_active || !AdcRawChannel::IsConnected(GetService(), GetSession()))
        return false;
    const auto length = static_cast<uint32_t>(data.size());
    int32_t result = AdcRawChannel::Write(GetService(), GetSession(), data.data(), length);
    // The channel lost its raw set-up: it is configured again, ignoring Configure's result, and
    // the write is repeated once.
    if (result == kAdcRawNotConfigured) {
        (void)AdcRawChannel::Configure(GetService(), GetSession(), m_baudCode, m_savedMode);
        result = AdcRawChannel::Write(GetService(), GetSession(), data.data(), length);
    }
    return result == 0;
}

int32_t CVekAuxADCRaw::ReadRecord(int32_t timeoutMs)
{
    uint32_t received = 0;
    const auto room = static_cast<uint32_t>(m_pending.size());
    int32_t result = AdcRawChannel::Read(GetService(), GetSession(), m_pending.data(), room, timeoutMs, received);
    if (result == kAdcRawNotConfigured) {
        (void)AdcRawChannel::Configure(GetService(), GetSession(), m_baudCode, m_savedMode);
        result = AdcRawChannel::Read(GetService(), GetSession(), m_pending.data(), room, timeoutMs, received);
    }
    // A failed or empty read leaves the record empty; m_pendingAt back at 0 makes every received
    // byte unread.
    m_pendingFill = result == 0 ? received : 0;
    m_pendingAt = 0;
    return result;
}

int32_t CVekAuxADCRaw::Read(std::span<uint8_t> buffer, int32_t timeoutMs)
{
    if (!m_active || GetSession() == 0)
        return -1;
    if (buffer.empty())
        return 0;
    // A negative time-out means no limit; the deadline is then never checked.
    const bool limited = timeoutMs >= 0;
    const uint64_t deadline = Platform::ClockNowMs() + static_cast<uint64_t>(limited ? timeoutMs : 0);
    // Waits only when the record is used up; 100 bytes received and 40 handed out leaves 60 to
    // return at once.
    while (m_pendingAt >= m_pendingFill) {
        // exchange clears the flag, so one Abort ends one read only.
        if (m_abort.exchange(false))
            return 0;
        if (limited && Platform::ClockNowMs() >= deadline)
            return 0;
        if (!AdcRawChannel::IsConnected(GetService(), GetSession()))
            return -1;
        // Each wait lasts at most kReadSliceMs, so abort and connection are seen again that soon;
        // nothing queued is not an error.
        const int32_t result = ReadRecord(kReadSliceMs);
        if (result != 0 && result != kAdcRawNothingQueued)
            return -1;
    }
    // At most one record's rest per call: a 200-byte buffer against 60 unread bytes gets 60.
    const size_t count = std::min<size_t>(buffer.size(), m_pendingFill - m_pendingAt);
    std::memcpy(buffer.data(), m_pending.data() + m_pendingAt, count);
    m_pendingAt += static_cast<uint32_t>(count);
    return static_cast<int32_t>(count);
}

bool CVekAuxADCRaw::Flush()
{
    if (!m_active || GetSession() == 0)
        return false;
    // Pending bytes go first, then records are read and dropped until a read fails or brings
    // nothing.
    m_pendingFill = m_pendingAt = 0;
    while (ReadRecord(kFlushWaitMs) == 0 && m_pendingFill != 0)
        m_pendingFill = m_pendingAt = 0;
    m_pendingFill = m_pendingAt = 0;
    return true;
}

bool CVekAuxADCRaw::SetBuffer(std::span<uint8_t> buffer)
{
    // Modes 1 and 3 drop stale input before a read starts filling the new buffer.
    if (m_mode == 1 || m_mode == 3)
        (void)Flush();
    return CVekAuxDevice::SetBuffer(buffer);
}

void CVekAuxADCRaw::DropBuffer()
{
    CVekAuxDevice::DropBuffer();
    // Modes 2 and 3 drop what the read left over once the buffer is gone.
    if (m_mode == 2 || m_mode == 3)
        (void)Flush();
}
