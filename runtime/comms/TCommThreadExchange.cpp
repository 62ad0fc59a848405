// Frame exchanges of the communication thread: a data frame sent and its
// answer awaited (with retries, busy waits and the protocol's time-out), a
// data frame received (damaged frames answered "NK", repeated ones "AK"),
// and the record's way in and out of the protocol's buffers.
//
// Empty reads wait on the device (WaitForInput) in slices of at most
// kInputSliceMs, never spin; an abort or a stop is looked at between two.
// Time-outs run on the one clock.
#include "comms/TCommThread.h"

#include "comms/ProtocolEscaping.h"

#include "foundation/TException.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdio>
#include <limits>

// Sends the data frame already built in the protocol's data buffer and waits for its answer.
// Silence, a NAK or a bad CRC resends the frame until the retries run out, while busy answers wait
// and resend without using a retry. With GetRetries() at 2, three silent tries give
// kFrameRetriesExhausted, as retries goes 1, 0, then -1.
int32_t TCommThread::Send2Link()
{
    SetStage("Send2Link");
    if (!m_protocol || !m_linkDevice)
        return kFrameRejected;
    TProtocol& protocol = *m_protocol;
    TDevice& device = *m_linkDevice;
    int32_t retries = static_cast<int32_t>(protocol.GetRetries());
    const uint32_t timeoutMs = protocol.GetTimeout();
    int32_t result = kFrameNoAnswer;
    try {
        device.PurgeFromPeer();
        Indicate(true);
        for (;;) {
            // Each attempt purges the host side before resending, so bytes left from an earlier
            // attempt are not parsed together with this attempt's answer.
            device.PurgeFromHost();
            // The deadline counts from before the send, so that an answer
            // that comes at once never meets a deadline not yet set.
            const uint64_t deadline = Platform::ClockNowMs() + timeoutMs;
            device.SendToHost(protocol.GetDataBuffer(), protocol.GetDataFill());
            int32_t outcome = kFrameNoAnswer;
            protocol.ResetAckParser();
            for (;;) {
                const uint32_t size = protocol.GetAckBufferSize();
                // When fewer than three bytes of room would remain, the partial answer is dropped
                // and parsing starts over, so the read below always has room for more than two
                // bytes.
                if (protocol.GetAckFill() + 2 >= size)
                    protocol.ResetAckParser();
                const uint32_t room = size - protocol.GetAckFill();
                const uint32_t chunk = std::min(room, device.GetReadChunk());
                uint32_t count = 0;
                device.ReceiveFromHost(protocol.GetAckBuffer() + protocol.GetAckFill(), chunk, count);
                if (count != 0) {
                    // ParseAck takes the count just appended to the ack buffer. It returns true
                    // only once a whole answer is parsed and sets outcome; until then the loop
                    // reads on.
                    if (protocol.ParseAck(count, outcome))
                        break;
                    continue;
                }
                const uint64_t now = Platform::ClockNowMs();
                // Silence past the deadline and an abort both end this attempt as no answer; an
                // abort is told apart just below.
                if (now >= deadline || AbortRequested()) {
                    outcome = kFrameNoAnswer;
                    break;
                }
                // The wait never runs past the deadline: with 30 ms left and a longer slice, it
                // waits 30 ms.
                device.WaitForInput(TDevice::Channel::Host,
                    static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kInputSliceMs)));
            }
            // An abort wins over every outcome except a final one, so an ACK or a rejection that
            // did arrive is still reported as such.
            if (AbortRequested() && outcome != kFrameAck && outcome != kFrameRejected) {
                result = kFrameAborted;
                break;
            }
            // Outcomes from kFrameAck to kFrameRejected carry a reply frame. Its command and data
            // are kept in m_lastReplyCommand and m_lastReplyData, and a negative extracted length
            // leaves the data empty.
            if (outcome >= kFrameAck && outcome <= kFrameRejected) {
                char command[2] = {};
                char data[TProtocol::kAckBufferSize + 1] = {};
                const int32_t length = protocol.ExtractFrame(command, reinterpret_cast<uint8_t*>(data),
                    TProtocol::kAckBufferSize, TProtocol::FrameKind::Ack);
                m_lastReplyCommand.assign(command, 2);
                m_lastReplyData.assign(data, length > 0 ? static_cast<size_t>(length) : 0);
            }
            if (outcome == kFrameAck) {
                CommsActivity(true, 1);
                // Counters[0] counts acknowledged frames, [1] NAKs and bad CRCs, [2] busy answers
                // and [3] resends after silence.
                ++m_results.Counters[0];
                result = kFrameGood;
                break;
            }
            // A NAK or a bad CRC goes down the same retry path as silence, after being counted on
            // its own.
            if (outcome == kFrameNak || outcome == kFrameBadCrc) {
                ++m_results.Counters[1];
                outcome = kFrameNoAnswer;
            }
            if (outcome == kFrameNoAnswer) {
                if (--retries < 0) {
                    result = kFrameRetriesExhausted;
                    break;
                }
                ++m_results.Counters[3];
                continue;
            }
            // Busy answers resend after kBusyWaitMs without touching retries, so a peer that stays
            // busy is tried again until it answers or an abort comes.
            if (outcome == kFrameBusy) {
                ++m_results.Counters[2];
                if (!PauseUnlessAborted(kBusyWaitMs)) {
                    result = kFrameAborted;
                    break;
                }
                continue;
            }
            if (outcome == kFrameRejected) {
                result = kFrameRejected;
                break;
            }
            // Any outcome not handled above ends the exchange with a TException.
            throw TException();
        }
    } catch (const TXCeptNetwork& e) {
        // Only a closed connection is handled here: the device is closed and the result becomes
        // kFrameLinkLost. Other network errors pass on to the caller.
        if (e.GetCode() != TXCeptNetwork::kConnectionClosed)
            throw;
        CloseLinkDevice();
        result = kFrameLinkLost;
    }
    HideIndicator();
    return result;
}

// Waits for one good data frame from the peer. Damaged frames get NK and repeats get AK, and then
// the wait starts again; kNoTimeLimit waits with no deadline.
int32_t TCommThread::RcptFromLink(uint32_t timeoutMs)
{
    SetStage("RcptFromLink");
    HideIndicator();
    if (!m_protocol || !m_linkDevice)
        return kFrameRejected;
    TProtocol& protocol = *m_protocol;
    TDevice& device = *m_linkDevice;
    try {
        for (;;) {
            protocol.ResetDataParser();
            int32_t outcome = kFrameNoAnswer;
            // The deadline is set anew for every frame awaited, so each NK or AK answer gives the
            // next frame the full timeoutMs.
            const uint64_t deadline = timeoutMs == kNoTimeLimit ? std::numeric_limits<uint64_t>::max()
                                                                : Platform::ClockNowMs() + timeoutMs;
            for (;;) {
                const uint32_t size = protocol.GetDataBufferSize();
                if (protocol.GetDataFill() + 2 >= size)
                    protocol.ResetDataParser();
                const uint32_t room = size - protocol.GetDataFill();
                uint32_t count = 0;
                device.ReceiveFromPeer(protocol.GetDataBuffer() + protocol.GetDataFill(),
                    std::min(room, device.GetReadChunk()), count);
                if (count != 0) {
                    if (protocol.ParseData(count, outcome))
                        break;
                    continue;
                }
                // The abort is checked before the deadline, so an abort that comes together with
                // the time-out reports kFrameAborted.
                if (AbortRequested())
                    return kFrameAborted;
                const uint64_t now = Platform::ClockNowMs();
                if (now >= deadline)
                    return kFrameNoAnswer;
                device.WaitForInput(TDevice::Channel::Peer,
                    static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kInputSliceMs)));
            }
            Indicate(false);
            switch (outcome) {
            case kFrameGood:
                CommsActivity(true, 1);
                return kFrameGood;
            case kFrameBadCrc:
                Reply("NK");
                break;
            case kFrameRepeat:
                Reply("AK"); // the repeat itself is dropped
                break;
            case kFrameLinkLost:
                CloseLinkDevice();
                return kFrameLinkLost;
            default:
                throw TException();
            }
        }
    } catch (const TXCeptNetwork& e) {
        if (e.GetCode() != TXCeptNetwork::kConnectionClosed)
            throw;
        HideIndicator();
        CloseLinkDevice();
        return kFrameLinkLost;
    }
}

// Builds a data frame from the record into the protocol's data buffer, with its data clipped to
// kMaxDataLength, and hands it to Send2Link for sending and acknowledgement.
int32_t TCommThread::SendFrame(TCommFrame& frame)
{
    if (!m_protocol)
        return kFrameRejected;
    m_protocol->BuildFrame(frame.GetCommand(), reinterpret_cast<const uint8_t*>(frame.Data),
        std::min(frame.Length, TCommFrame::kMaxDataLength), TProtocol::FrameKind::Data);
    return Send2Link();
}

int32_t TCommThread::ReceiveFrame(TCommFrame& frame)
{
    // Without a protocol the time-out is 0, and RcptFromLink then rejects at once anyway.
    return ReceiveFrame(frame, m_protocol ? m_protocol->GetTimeout() : 0);
}

// On success the record holds the received command, the decoded data with its length, and '|' as
// its separator.
int32_t TCommThread::ReceiveFrame(TCommFrame& frame, uint32_t timeoutMs)
{
    for (;;) {
        const int32_t outcome = RcptFromLink(timeoutMs);
        if (outcome != kFrameGood)
            return outcome;
        frame.Separator = '|';
        const int32_t length = m_protocol->ExtractFrame(frame.Command, reinterpret_cast<uint8_t*>(frame.Data),
            TCommFrame::kMaxDataLength, TProtocol::FrameKind::Data);
        if (length == kDecodeInvalid) {
            // A frame whose data cannot be decoded is damaged: ask again.
            frame.Length = 0;
            frame.Data[0] = 0;
            Log("TCommThread: a received frame's data holds an invalid escape");
            Reply("NK");
            // The next RcptFromLink call waits a full timeoutMs again for the frame to come back.
            continue;
        }
        if (length == kDecodeTooLong) {
            // More data than the record holds is never handed on.
            frame.Length = 0;
            frame.Data[0] = 0;
            char line[96];
            std::snprintf(line, sizeof line, "TCommThread: a received %c%c frame is longer than %u bytes",
                frame.Command[0], frame.Command[1], static_cast<unsigned>(TCommFrame::kMaxDataLength));
            Log(line);
            Reply("RJ");
            return kFrameRejected;
        }
        frame.Length = static_cast<uint32_t>(length);
        // Answers go back to where the frame came from.
        const std::wstring peer = m_linkDevice->GetPeerAddress();
        (void)m_linkDevice->Open(peer, nullptr);
        return kFrameGood;
    }
}

// Builds the answer frame in the protocol's ack buffer, the same buffer Send2Link parses answers
// into, and sends it back to the peer. A null text sends the command with no data.
void TCommThread::Reply(std::string_view command, const char* text)
{
    if (!m_protocol || !m_linkDevice)
        return;
    const uint32_t length = text != nullptr ? static_cast<uint32_t>(std::char_traits<char>::length(text)) : 0;
    m_protocol->BuildFrame(
        command, reinterpret_cast<const uint8_t*>(text), length, TProtocol::FrameKind::Ack);
    m_linkDevice->ReplyToPeer(m_protocol->GetAckBuffer(), m_protocol->GetAckFill());
}

// Sends the frame once, with no wait for an acknowledgement and no retry. It then reads the answer
// into the same record, overwriting what was sent, and hands it to DispatchHostCommand as "TF";
// only a dispatch result of 1 counts as good.
int32_t TCommThread::SendTFAndReceive(TCommFrame& frame)
{
    if (!m_protocol || !m_linkDevice)
        return kFrameRejected;
    m_protocol->BuildFrame(frame.GetCommand(), reinterpret_cast<const uint8_t*>(frame.Data),
        std::min(frame.Length, TCommFrame::kMaxDataLength), TProtocol::FrameKind::Data);
    m_linkDevice->SendToHost(m_protocol->GetDataBuffer(), m_protocol->GetDataFill());
    const int32_t received = ReceiveFrame(frame);
    if (received != kFrameGood)
        return received;
    return DispatchHostCommand(frame, "TF") == 1 ? kFrameGood : kFrameRejected;
}
