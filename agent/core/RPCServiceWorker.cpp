// Divisions: the record loop (Run, HandleCall), then the procedure table
// (Dispatch), one short case per procedure.
#include "core/RPCServiceWorker.h"

#include "core/RPCServer.h"
#include "core/TAgent.h"
#include "core/TVekApplication.h"

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "rpc/RpcReader.h"
#include "rpc/RpcStream.h"
#include "rpc/RpcWriter.h"

#include <array>

using namespace VekAgent;

// The constructor only stores its parts; the thread that runs Run is begun by Start, which the
// server calls after construction.
RPCServiceWorker::RPCServiceWorker(RPCServer* server, std::unique_ptr<Platform::Socket> socket,
                                   TAgent* core)
    : m_server(server), m_socket(std::move(socket)), m_core(core)
{
}

RPCServiceWorker::~RPCServiceWorker()
{
    // Cancel comes first, so a Run blocked in a receive returns; Stop is then retried with 5000 ms
    // each time until it reports true, with no other way out.
    Cancel();
    while (!Stop(5000)) {
        // Run only waits in its socket, which is cancelled: keep waiting
        // rather than free what it runs on.
    }
}

void RPCServiceWorker::Cancel()
{
    // A worker without a socket has nothing to wake; its Run skips serving and only reports its
    // end.
    if (!m_socket)
        return;
    m_socket->ShutdownBoth();
    // The shutdown lets the peer see the end; Cancel wakes the wait that Run is blocked in.
    m_socket->Cancel();
}

void RPCServiceWorker::Run()
{
    if (m_socket) {
        Serve();
        // The peer sees the close now, not when the server reaps this worker.
        m_socket->ShutdownBoth();
    }
    // Cleared before m_ended is set, so the reaper never times out a worker that is ending.
    m_waitingSinceMs = kNotWaiting;
    m_ended = true;
    // Last: the server may destroy this worker from here on (its destructor
    // waits for Run to return).
    if (m_server)
        m_server->WorkerEnded();
}

void RPCServiceWorker::Serve()
{
    RpcStream stream(*m_socket);
    // body and replyBuffer are reused by every call on this connection.
    std::vector<uint8_t> body;
    std::array<uint8_t, kRpcBufferSize> replyBuffer{};
    // Idle time counts from the start, so a client that connects and never calls is cancelled
    // after the time-out.
    m_waitingSinceMs = Platform::ClockNowMs();
    for (;;) {
        if (stream.ReceiveRecord(body) != RpcReceive::Record)
            return; // closed, cancelled, or a mark beyond the cap: the stream is unusable
        // While a call runs the worker is not waiting, so a long call, such as a Receive with a
        // long time-out, is never cut off as idle.
        m_waitingSinceMs = kNotWaiting;
        RpcWriter reply(replyBuffer.data(), replyBuffer.size());
        bool stopAgent = false;
        // False means a body that cannot be answered; the loop ends and Run closes the connection.
        if (!HandleCall(body, reply, stopAgent))
            return;
        // The call is done: the client's idle time counts from here, the
        // reply's sending included (a client that does not read it is idle).
        m_waitingSinceMs = Platform::ClockNowMs();
        if (reply.GetSize() > 4) {
            reply.FinishRecord();
            // Send errors are ignored: the next receive ends the loop.
            stream.SendRecord(reply);
        }
        // Only the Stop procedure sets this.
        if (stopAgent)
            m_server->CloseListener(); // the reply went out first
    }
}

bool RPCServiceWorker::HandleCall(const std::vector<uint8_t>& body, RpcWriter& reply,
                                  bool& stopAgent)
{
    RpcReader reader(body.data(), body.size());
    uint32_t transactionId = 0;
    uint32_t messageType = 0;
    // A body of 8 bytes or fewer cannot be answered: the connection closes.
    if (!reader.GetMessageHeader(transactionId, messageType))
        return false;
    if (messageType != kRpcMessageCall)
        return true; // dropped without a reply
    // The mark is put only for calls, so a dropped message leaves the reply empty and Serve sends
    // nothing for it.
    reply.PutRecordMark();
    int32_t procedure = 0;
    // Answered means the header check already wrote a refusal into the reply; only Accepted
    // reaches the procedure table.
    switch (reader.CheckCallHeader(reply, procedure)) {
    case RpcCallCheck::Malformed:
        return false; // header fields would lie beyond the body
    case RpcCallCheck::Answered:
        break;
    case RpcCallCheck::Accepted:
        Dispatch(procedure, reader, reply, stopAgent);
        break;
    }
    // The transaction id is set for every answered call, after its body has been written, so the
    // reply carries the call's id.
    reply.SetTransactionId(transactionId);
    return true;
}

namespace {

// Wide string capacities of the procedure table, in characters.
constexpr size_t kName = 64;
constexpr size_t kLong = 128;

// A result text as the core's fixed buffers would hold it.
void PutText(RpcWriter& reply, const std::wstring& text, size_t capacity)
{
    // The text is cut to capacity - 1 characters: with kLong, a 200-character settings text is
    // sent as its first 127.
    reply.PutString(std::wstring_view(text).substr(0, capacity - 1));
}

// Decodes arguments in table order; the first refusal sticks.
class Arguments {
public:
    explicit Arguments(RpcReader& reader) : m_reader(reader) {}
    std::wstring Text(size_t capacity)
    {
        std::wstring text;
        // Once a read has failed, && skips every later read, so the remaining arguments come back
        // empty or 0 and accept refuses the call.
        m_ok = m_ok && m_reader.GetString(&text, capacity) != 0;
        return text;
    }
    int32_t Int()
    {
        int32_t value = 0;
        m_ok = m_ok && m_reader.GetInt(&value) != 0;
        return value;
    }
    // A two-byte command; the server never copies more than its 2 bytes, so
    // a longer block is refused.
    TAgentCommand Command()
    {
        TAgentCommand command{};
        uint8_t bytes[2] = {};
        size_t length = 0;
        // When a shorter block is accepted, the bytes not written stay 0.
        m_ok = m_ok && m_reader.GetBuffer(bytes, sizeof bytes, &length) != 0;
        command[0] = static_cast<char>(bytes[0]);
        command[1] = static_cast<char>(bytes[1]);
        return command;
    }
    std::vector<uint8_t> Block()
    {
        std::vector<uint8_t> bytes;
        // A block may be as large as a whole record body, kRpcMaxBodySize.
        m_ok = m_ok && m_reader.GetBuffer(&bytes, kRpcMaxBodySize) != 0;
        return bytes;
    }
    // A value decoded but outside what its procedure takes refuses the call
    // as a bad argument, as a value that did not decode does.
    void Require(bool valid) { m_ok = m_ok && valid; }
    // Every argument decoded and no byte left over.
    bool Complete() const { return m_ok && m_reader.GetRemaining() == 0; }

private:
    RpcReader& m_reader;
    bool m_ok = true;
};

} // namespace

void RPCServiceWorker::Dispatch(int32_t procedure, RpcReader& reader, RpcWriter& reply,
                                bool& stopAgent)
{
    Arguments in(reader);
    // Taken before the switch: an Attach in this call replaces m_application, but app keeps the
    // old value; procedures that use app answer false while it is null.
    TVekApplication* app = m_application;
    // Every case decodes its arguments, then calls this before running.
    auto accept = [&]() -> bool {
        // Leftover bytes refuse the call just as a failed read does: an Abort sent with any
        // argument bytes gets GarbageArguments.
        if (!in.Complete()) {
            reply.PutAcceptedReply(RpcAcceptState::GarbageArguments);
            return false;
        }
        reply.PutAcceptedReply(RpcAcceptState::Success);
        return true;
    };
    // Each procedure that accepts puts this one-byte outcome, 1 or 0, first in its result.
    auto result = [&](bool value) { reply.PutByte(value ? 1 : 0); };

    switch (static_cast<RpcProcedure>(procedure)) {
    case RpcProcedure::Attach: {
        const std::wstring name = in.Text(kName);
        if (!accept())
            return;
        // A second Attach registers again and replaces the application this connection works for;
        // the outcome is always 1.
        m_application = m_core->RegisterApplication(name);
        result(true);
        return;
    }
    case RpcProcedure::SetHostParams: {
        const std::wstring host = in.Text(kName);
        const int32_t deviceId = in.Int();
        const int32_t groupId = in.Int();
        const std::wstring protocol = in.Text(kName);
        const std::wstring interfaceName = in.Text(kName);
        const std::wstring address = in.Text(kLong);
        if (accept())
            result(app && app->SetHostParams(host, deviceId, groupId, protocol, interfaceName, address));
        return;
    }
    case RpcProcedure::SetProtocolParams: {
        const std::wstring protocol = in.Text(kName);
        const std::wstring type = in.Text(kName);
        const int32_t version = in.Int();
        const std::wstring settings = in.Text(kLong);
        if (accept())
            result(app && app->SetProtocolParams(protocol, type, version, settings));
        return;
    }
    case RpcProcedure::SetConnectionParams: {
        const std::wstring interfaceName = in.Text(kName);
        const std::wstring type = in.Text(kName);
        const std::wstring device = in.Text(kName);
        const std::wstring settings = in.Text(kLong);
        if (accept())
            result(app && app->SetConnectionParams(interfaceName, type, device, settings));
        return;
    }
    case RpcProcedure::SetDeviceParams: {
        const std::wstring device = in.Text(kName);
        const std::wstring type = in.Text(kName);
        const std::wstring settings = in.Text(kLong);
        if (accept())
            result(app && app->SetDeviceParams(device, type, settings));
        return;
    }
    case RpcProcedure::GetHostParams: {
        const std::wstring host = in.Text(kName);
        if (!accept())
            return;
        int32_t deviceId = 0, groupId = 0;
        std::wstring protocol, interfaceName, address;
        // Read from the core, not from the application, so this answers even before any Attach.
        const bool found =
            m_core->GetHost(host, &deviceId, &groupId, &protocol, &interfaceName, &address);
        result(found);
        // The fields are zeroed or emptied when the host is not found, so the reply has the same
        // shape either way.
        reply.PutInt(static_cast<uint32_t>(found ? deviceId : 0));
        reply.PutInt(static_cast<uint32_t>(found ? groupId : 0));
        PutText(reply, found ? protocol : L"", kName);
        PutText(reply, found ? interfaceName : L"", kName);
        PutText(reply, found ? address : L"", kLong);
        return;
    }
    case RpcProcedure::GetProtocolParams: {
        const std::wstring protocol = in.Text(kName);
        if (!accept())
            return;
        std::wstring type, settings;
        int32_t version = 0;
        // Type, version and settings follow whatever the lookup answered, from values that start
        // empty and 0.
        result(m_core->GetProtocol(protocol, &type, &version, &settings));
        PutText(reply, type, kName);
        reply.PutInt(static_cast<uint32_t>(version));
        PutText(reply, settings, kLong);
        return;
    }
    case RpcProcedure::GetConnectionParams: {
        const std::wstring interfaceName = in.Text(kName);
        if (!accept())
            return;
        std::wstring type, device, settings;
        result(m_core->GetInterface(interfaceName, &type, &device, &settings));
        PutText(reply, type, kName);
        PutText(reply, device, kName);
        PutText(reply, settings, kLong);
        return;
    }
    case RpcProcedure::GetDeviceParams: {
        const std::wstring device = in.Text(kName);
        if (!accept())
            return;
        std::wstring type, settings;
        result(m_core->GetDevice(device, &type, &settings));
        PutText(reply, type, kName);
        PutText(reply, settings, kLong);
        return;
    }
    case RpcProcedure::Connect: {
        const std::wstring host = in.Text(kName);
        const std::wstring linkHeader = in.Text(kName);
        if (!accept())
            return;
        int32_t status = 0;
        // The status is sent even when there is no application; it is then 0.
        result(app && app->Connect(host, linkHeader, &status));
        reply.PutInt(static_cast<uint32_t>(status));
        return;
    }
    case RpcProcedure::Disconnect: {
        const std::wstring host = in.Text(kName);
        if (!accept())
            return;
        int32_t status = 0;
        result(app && app->Disconnect(host, &status));
        reply.PutInt(static_cast<uint32_t>(status));
        return;
    }
    case RpcProcedure::Send:
    case RpcProcedure::Post: {
        const std::wstring host = in.Text(kName);
        const TAgentCommand command = in.Command();
        const std::vector<uint8_t> data = in.Block();
        if (!accept())
            return;
        int32_t status = 0;
        // Send and Post decode the same arguments; only the procedure number picks which call
        // runs.
        const bool sent = app && (procedure == static_cast<int32_t>(RpcProcedure::Send)
                                      ? app->Send(host, command, data, &status)
                                      : app->Post(host, command, data, &status));
        result(sent);
        reply.PutInt(static_cast<uint32_t>(status));
        return;
    }
    case RpcProcedure::Receive: {
        const std::wstring host = in.Text(kName);
        const TAgentCommand filter = in.Command();
        // The value is read signed and cast, so -1 on the wire becomes 4294967295 ms.
        const uint32_t timeoutMs = static_cast<uint32_t>(in.Int());
        if (!accept())
            return;
        std::array<uint8_t, kRpcReceiveBufferSize> data{};
        size_t length = 0;
        int32_t status = 0;
        const bool received = app && app->Receive(host, filter, data, &length, timeoutMs, &status);
        result(received);
        // The length is clipped to the buffer's size; a failed receive sends an empty block but
        // still sends the status.
        reply.PutBuffer(data.data(), received ? std::min(length, data.size()) : 0);
        reply.PutInt(static_cast<uint32_t>(status));
        return;
    }
    case RpcProcedure::Abort:
        if (accept())
            result(app && app->Abort());
        return;
    case RpcProcedure::Reset:
        if (accept())
            result(app && app->Reset());
        return;
    case RpcProcedure::GetStatus: {
        if (!accept())
            return;
        TAgentStatusRecord record{};
        const bool copied = app && app->GetStatus(&record);
        result(copied);
        // The record is zeroed when nothing was copied, so no partial record is sent; it has the
        // same size either way.
        if (!copied)
            record.fill(0);
        reply.PutBuffer(record.data(), record.size());
        return;
    }
    case RpcProcedure::Listen: {
        const std::wstring deviceType = in.Text(kName);
        if (accept())
            result(app && app->Listen(deviceType));
        return;
    }
    case RpcProcedure::GetHostDeviceType: {
        const std::wstring host = in.Text(kName);
        if (!accept())
            return;
        std::wstring type;
        // The type text follows even on failure, empty unless the call wrote one.
        result(app && app->GetHostDeviceType(host, &type));
        PutText(reply, type, kName);
        return;
    }
    case RpcProcedure::SetAddress: {
        const int32_t deviceId = in.Int();
        const int32_t groupId = in.Int();
        // Ids out of range refuse the call with GarbageArguments, even though both decoded.
        in.Require(IsApplicationId(deviceId) && IsApplicationId(groupId));
        if (accept())
            result(app && app->SetAddress(deviceId, groupId));
        return;
    }
    case RpcProcedure::GetAddress: {
        if (!accept())
            return;
        int32_t deviceId = 0, groupId = 0;
        result(app && app->GetAddress(&deviceId, &groupId));
        // Both ids go out even when GetAddress answered false.
        reply.PutInt(static_cast<uint32_t>(deviceId));
        reply.PutInt(static_cast<uint32_t>(groupId));
        return;
    }
    case RpcProcedure::Stop:
        if (!accept())
            return;
        result(true);
        // The listener is closed in Serve only after this reply has been sent.
        stopAgent = true;
        return;
    }
    // Reached only for a procedure number that has no case; its arguments are not checked.
    reply.PutAcceptedReply(RpcAcceptState::ProcedureUnavailable);
}
