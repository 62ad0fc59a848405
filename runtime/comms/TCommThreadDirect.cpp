// The communication thread's commands that use the link without host
// framing: direct output, direct input, printing a file and dialling a
// modem. They run on the communication thread; the settings are set by the
// interpreter thread while no command runs.
#include "comms/TCommThread.h"

#include "foundation/TException.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The modem's answers, searched in this order; failed: the call did not go
// through.
struct ModemResult {
    const char* Text;
    bool Failed;
};
constexpr std::array<ModemResult, 18> kModemResults { {
    { "OK\r", false },
    { "ERROR\r", true },
    { "CONNECT", false }, // a speed may follow
    { "RING\r", false },
    { "NO CARRIER\r", true },
    { "BUSY\r", true },
    { "NO DIAL TONE\r", true },
    { "NO ANSWER\r", true },
    { "0\r", false },
    { "1\r", false },
    { "2\r", false },
    { "3\r", true },
    { "4\r", true },
    { "5\r", false },
    { "6\r", true },
    { "7\r", true },
    { "8\r", true },
    { "88\r", false },
} };

// The wait between two commands of a command list.
constexpr uint32_t kModemCommandGapMs = 1000;
// The wait after an empty read of direct input.
constexpr uint32_t kDirectInputWaitMs = 100;

// Where text stands at the start of data or one or two bytes after a CR;
// npos when nowhere.
size_t FindModemAnswer(std::string_view data, std::string_view text)
{
    for (size_t at = data.find(text); at != std::string_view::npos; at = data.find(text, at + 1)) {
        if (at == 0 || data[at - 1] == '\r' || (at >= 2 && data[at - 2] == '\r'))
            return at;
    }
    return std::string_view::npos;
}

// The outcome of a network failure of direct output or input, called while
// it is handled: a lost link (for output also an unreachable peer) closes the
// device, an ADC device that is not open only fails; other failures pass on.
int32_t DirectFailure(TDevice& device, const TXCeptNetwork& e, bool unreachableCloses)
{
    if (e.GetCode() == TXCeptNetwork::kConnectionClosed || (unreachableCloses && e.GetCode() == 2)) {
        device.Close();
        device.Deactivate();
        return kFrameRejected;
    }
    if (e.GetCode() == 5)
        return kFrameRejected;
    throw;
}

} // namespace

void TCommThread::SetDirectInputSettings(const TDirectInputSettings& settings)
{
    m_directInput = settings;
    m_directInput.StartMarker.resize(std::min<size_t>(m_directInput.StartMarker.size(), 64));
    m_directInput.EndMarker.resize(std::min<size_t>(m_directInput.EndMarker.size(), 64));
}

void TCommThread::SetPrintSettings(std::wstring_view fileName, const PrintSwitches& switches)
{
    m_printFile = fileName;
    m_printSwitches = switches;
}

int32_t TCommThread::DirectOut()
{
    if (!m_linkDevice)
        return kResultRejected;
    try {
        m_linkDevice->SendToHost(reinterpret_cast<const uint8_t*>(m_frame.Data), m_frame.Length);
        return kResultDone;
    } catch (const TXCeptNetwork& e) {
        return DirectFailure(*m_linkDevice, e, true);
    }
}

int32_t TCommThread::DirectIn()
{
    if (!m_linkDevice)
        return kResultRejected;
    m_frame.Length = 0;
    m_directState = 0;
    uint32_t last = 0;
    try {
        for (;;) {
            if (MatchDirectInput(last))
                return kResultDone;
            if (m_frame.Length >= TCommFrame::kMaxDataLength) {
                // No message fits what the record holds: what came is dropped
                // and the search starts again.
                m_frame.Length = 0;
                m_directState = 0;
                (void)MatchDirectInput(0);
            }
            last = 0;
            m_linkDevice->ReceiveFromPeer(reinterpret_cast<uint8_t*>(m_frame.Data) + m_frame.Length,
                TCommFrame::kMaxDataLength - m_frame.Length, last);
            if (last > 0)
                continue;
            if (AbortRequested()) {
                m_abortCounter = 0;
                return kResultAborted;
            }
            m_linkDevice->WaitForInput(TDevice::Channel::Peer, kDirectInputWaitMs);
        }
    } catch (const TXCeptNetwork& e) {
        return DirectFailure(*m_linkDevice, e, false);
    }
}

bool TCommThread::MatchDirectInput(uint32_t count)
{
    if (m_frame.Length == 0)
        m_directScan = m_directStart = m_directEnd = 0;
    m_frame.Length += count;
    if (count == 0)
        return false;
    const std::string_view data(m_frame.Data, m_frame.Length);
    // The first place at or after from where marker stands, or npos; from
    // moves on to the first place not yet tried when it is not found.
    auto search = [&data](std::string_view marker, uint32_t& from) -> size_t {
        if (data.size() < from + marker.size())
            return std::string_view::npos;
        const size_t at = data.find(marker, from);
        if (at == std::string_view::npos)
            from = static_cast<uint32_t>(data.size() - marker.size() + 1);
        return at;
    };
    if (m_directState == 0) {
        const std::string& start = m_directInput.StartMarker;
        if (!start.empty()) {
            const size_t at = search(start, m_directScan);
            if (at == std::string_view::npos)
                return false;
            m_directScan = m_directStart = static_cast<uint32_t>(at + start.size());
        } else {
            m_directStart = 0;
        }
        m_directState = 1;
    }
    if (m_directState == 1) {
        if (m_frame.Length - m_directStart < m_directInput.FixedLength) {
            const std::string& end = m_directInput.EndMarker;
            if (end.empty())
                return false;
            const size_t at = search(end, m_directScan);
            if (at == std::string_view::npos)
                return false;
            m_directEnd = static_cast<uint32_t>(at);
            m_directScan = static_cast<uint32_t>(at + end.size());
        } else {
            m_directEnd = m_directStart + m_directInput.FixedLength;
        }
        m_directState = 2;
    }
    if (m_frame.Length - m_directEnd < m_directInput.Trailing)
        return false;
    const uint32_t length = m_directEnd - m_directStart;
    std::memmove(m_frame.Data, m_frame.Data + m_directStart, length);
    m_frame.Length = length;
    m_frame.Data[length] = 0;
    return true;
}

int32_t TCommThread::PrintFile()
{
    if (!m_linkDevice)
        return kResultRejected;
    SetLinkStatus(8, m_printFile);
    try {
        const PrintOutcome outcome = PrintConverted(
            m_printFile, 0, -1, m_printSwitches, m_hooks.GetVariable,
            [this](std::span<const uint8_t> bytes) {
                m_linkDevice->SendToHost(bytes.data(), static_cast<uint32_t>(bytes.size()));
                return true;
            },
            [this](uint64_t read) {
                SetLinkStatus(8, m_printFile, static_cast<uint32_t>(read));
                return !AbortRequested();
            });
        if (outcome == PrintOutcome::Stopped)
            return kResultAborted;
        return outcome == PrintOutcome::Done ? kResultDone : kResultRejected;
    } catch (const TXCeptNetwork&) {
        m_linkDevice->Close();
        m_linkDevice->Deactivate();
        return kResultRejected;
    }
}

int32_t TCommThread::DialModem()
{
    m_results.ModemResult = 0;
    if (!m_linkDevice)
        return kResultRejected;
    TDevice& device = *m_linkDevice;
    device.PurgeFromHost();

    // The dial text with its CR LF.
    std::string text(m_frame.Data, std::min(m_frame.Length, TCommFrame::kMaxDataLength - 2));
    text += "\r\n";
    auto send = [&device](std::string_view command) {
        device.SendToHost(reinterpret_cast<const uint8_t*>(command.data()), static_cast<uint32_t>(command.size()));
    };
    if (text.front() == ',') {
        // A list of commands: each but the last goes without its separator,
        // a second apart.
        std::string_view rest = std::string_view(text).substr(1);
        for (size_t comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
            if (comma > 0)
                send(rest.substr(0, comma));
            rest.remove_prefix(comma + 1);
            if (!PauseUnlessAborted(kModemCommandGapMs))
                return kResultAborted;
        }
        send(rest);
    } else {
        send(text);
    }

    // The answer: read until a known result stands in it.
    m_frame.Length = 0;
    m_frame.Data[0] = 0;
    for (;;) {
        uint32_t count = 0;
        device.ReceiveFromPeer(reinterpret_cast<uint8_t*>(m_frame.Data) + m_frame.Length,
            TCommFrame::kMaxDataLength - m_frame.Length, count);
        if (count == 0) {
            if (AbortRequested())
                return kResultAborted;
            device.WaitForInput(TDevice::Channel::Peer, kInputSliceMs);
            continue;
        }
        m_frame.Length += count;
        // Everything the line holds now goes into the search, so that an
        // answer that came at once is seen whole (a line device hands its
        // bytes out one at a time; "CONNECT" keeps the speed behind it).
        while (count > 0 && m_frame.Length < TCommFrame::kMaxDataLength) {
            count = 0;
            device.ReceiveFromPeer(reinterpret_cast<uint8_t*>(m_frame.Data) + m_frame.Length,
                TCommFrame::kMaxDataLength - m_frame.Length, count);
            m_frame.Length += count;
        }
        m_frame.Data[m_frame.Length] = 0;
        const std::string_view answer(m_frame.Data, m_frame.Length);
        for (const ModemResult& result : kModemResults) {
            const size_t at = FindModemAnswer(answer, result.Text);
            if (at == std::string_view::npos)
                continue;
            m_frame.Command[0] = result.Failed ? 1 : 0;
            m_results.ModemResult = result.Failed ? 1 : 0;
            const auto length = static_cast<uint32_t>(answer.size() - at);
            std::memmove(m_frame.Data, m_frame.Data + at, length);
            m_frame.Length = length;
            m_frame.Data[length] = 0;
            return kResultDone;
        }
        if (m_frame.Length >= TCommFrame::kMaxDataLength)
            m_frame.Length = 0; // full without a result: start again at the front
    }
}
