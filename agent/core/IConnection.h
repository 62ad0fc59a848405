// What a connection shows to the host plug-ins: the request being answered,
// the packet the send engine works on, replies, sends, the inbox and the
// status texts.
//
// Implemented by the agent's connections; a plug-in gets a pointer for the
// length of one call (OnCommand on the host receiver thread, OnData and
// IsBusy on the connection's send thread, AddSession and RemoveSession on
// whatever thread opens or destroys the connection) and never owns it.
// Plug-ins that keep state per connection key it by this pointer.
#pragma once

#include "links/TProtocol.h"

#include <cstdint>
#include <memory>

namespace VekAgent {

class IConnection {
public:
    // The request the host plug-ins are answering (null when none).
    virtual TProtocol::TPacket* GetCurrentPacket() = 0;
    // The queued packet the send engine works on (null when none); answers
    // of the peer are never handed out here.
    virtual TProtocol::TPacket* GetReceivedPacket() = 0;
    // Drops that packet: the send engine stops working on it.
    virtual void ClearReceivedPacket() = 0;
    // Sends one answer to the peer at once; the bytes the device wrote, or
    // 0 when no frame could be made.
    virtual int32_t Reply(TCommand command, const uint8_t* data, int32_t length) = 0;
    // Queues a request for the peer; wait: the send engine takes it before
    // the queued ones and the caller learns the outcome from the connection.
    // False when the packet could not be stored.
    virtual bool Send(TCommand command, const uint8_t* data, int32_t length, bool wait) = 0;
    // Hands a packet to the connection's inbox, where the runtime's receive
    // finds it; posted while a host request is handled, once that request's
    // answer has gone out (or it is let go unanswered). True when the
    // connection took it (it owns the packet then); false, the packet freed,
    // when the connection is closing or its inbox is closed.
    virtual bool PostReceived(std::unique_ptr<TProtocol::TPacket> packet) = 0;
    // Bytes per block of a transfer (512 unless configured).
    virtual int32_t GetBlockSize() = 0;
    // A non-zero number replaces its field; a text replaces its field, null
    // empties it.
    virtual void SetStatus(const wchar_t* text1, const wchar_t* text2, int32_t number1, int32_t number2) = 0;

protected:
    ~IConnection() = default;
};

} // namespace VekAgent
