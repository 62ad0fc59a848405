// Divisions: connections and readiness, the exchange (Call), then the
// operations, one short encoder and decoder each.
#include "rpc/TVekAgentClient.h"

#include "platform/NamedObjects.h"
#include "platform/Socket.h"
#include "rpc/RpcReader.h"
#include "rpc/RpcStream.h"
#include "rpc/RpcWriter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace VekAgent {

namespace {

// Result texts of the capacities the server answers with (characters).
constexpr size_t kName = 64;
// kName is the capacity given for short results (types, devices, protocol and interface names) and
// kLong the one for settings and addresses; each capacity has to match what the server sends for
// that field.
constexpr size_t kLong = 128;

// The command goes out as a plain buffer of command.size() bytes, just like the payload in Send
// and Post. A refused put marks the writer failed, so Call sends nothing.
void PutCommand(RpcWriter& out, const TAgentCommand& command)
{
    out.PutBuffer(command.data(), command.size());
}

} // namespace

// m_name is kept because Attach sends it again after every new connection. The constructor
// connects only the thread that builds the client. When no agent runs it still returns, and each
// later Invoke tries again.
TVekAgentClient::TVekAgentClient(std::wstring_view name) : m_name(name), m_port(GetAgentRpcPort())
{
    EnsureConnected(nullptr);
}

TVekAgentClient::~TVekAgentClient() = default;

// The table is searched in order and the first matching code wins. Codes 0 and 2 have empty text
// but still answer true. A code missing from the table, such as 105, answers false and leaves text
// unchanged.
bool TVekAgentClient::GetStatusText(int32_t code, std::wstring* text)
{
    static const struct {
        int32_t Code;
        const wchar_t* Text;
    } kTexts[] = {
        {0, L""},           {1, L"TIMEOUT"},    {2, L""},         {3, L"NO AGENT"},
        {100, L"CONNECTION"}, {101, L"DEVICE ERROR"}, {102, L"NO MODEM"}, {103, L"TIMEOUT"},
        {104, L"NO CARRIER"}, {106, L"NO ANSWER"}, {107, L"NO DIAL TONE"}, {108, L"BUSY"},
        {109, L"?"},
    };
    for (const auto& entry : kTexts) {
        if (entry.Code == code) {
            if (text)
                *text = entry.Text;
            return true;
        }
    }
    return false;
}

// The named event is opened anew on each check. While it exists but is not set, every check can
// block for up to kReadyWaitMs. A timeout or a failed wait both count as not running.
bool TVekAgentClient::IsAgentRunning()
{
    auto event = Platform::NamedEvent::Open("VekAgent");
    if (!event)
        return false;
    return (*event)->Wait(kReadyWaitMs) == Platform::WaitResult::Signaled;
}

// The lock covers only the lookup and the creation. The caller then uses the returned Connection
// without the lock, which works because the map owns it through a unique_ptr that no other
// thread's insert moves.
TVekAgentClient::Connection& TVekAgentClient::ThisThreadConnection()
{
    std::lock_guard guard(m_connectionsLock);
    std::unique_ptr<Connection>& connection = m_connections[std::this_thread::get_id()];
    if (!connection)
        connection = std::make_unique<Connection>();
    return *connection;
}

// The lock is taken so that Shutdown never calls Cancel on a socket being destroyed here. Dropping
// the socket, and not only clearing Connected, makes EnsureConnected create a fresh one.
void TVekAgentClient::CloseConnection(Connection& connection)
{
    std::lock_guard guard(m_connectionsLock);
    connection.Socket.reset();
    connection.Connected = false;
}

// Setting m_shutDown stops EnsureConnected from creating or connecting new sockets. Cancel wakes
// each thread blocked on its socket, and Call then fails that exchange.
void TVekAgentClient::Shutdown()
{
    std::lock_guard guard(m_connectionsLock);
    m_shutDown = true;
    for (auto& [thread, connection] : m_connections)
        if (connection->Socket)
            connection->Socket->Cancel();
}

bool TVekAgentClient::EnsureConnected(int32_t* status)
{
    // Readiness is checked before the connection is touched. This is the only path that reports
    // kStatusNoAgent.
    if (!IsAgentRunning()) {
        if (status)
            *status = kStatusNoAgent;
        return false;
    }
    Connection& connection = ThisThreadConnection();
    if (connection.Connected) {
        // A readable socket with nothing to read is one the agent closed.
        auto readable = connection.Socket->PollReadable(0);
        // PollReadable answers false when it cannot poll. When it succeeds and the socket is
        // readable, zero available bytes means the agent closed its end. A failure of either query
        // also closes the connection. Example: the agent exits, the socket polls readable with 0
        // bytes, it is closed, and the block below reconnects.
        if (!readable || *readable) {
            auto available = connection.Socket->GetBytesAvailable();
            if (!readable || !available || *available == 0)
                CloseConnection(connection);
        }
    }
    if (!connection.Connected) {
        {
            // Checking m_shutDown and storing the socket under one lock means Shutdown either sees
            // this socket and cancels it, or this thread sees the flag and gives up.
            std::lock_guard guard(m_connectionsLock);
            if (m_shutDown)
                return false;
            if (!connection.Socket) {
                auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
                if (!created)
                    return false;
                connection.Socket = std::move(*created);
            }
        }
        // The connect runs outside the lock, so a slow connect does not hold up the other threads'
        // calls.
        connection.Connected = connection.Socket->Connect("127.0.0.1", m_port).Ok();
        if (connection.Connected) {
            (void)connection.Socket->SetNoDelay(true);
            // Attach runs through Call on this same connection, and Connected is already true by
            // then. Its result is not checked, but if its exchange breaks, Call closes the
            // connection and this method answers false.
            Attach();
        } else {
            // A refused connect leaves a socket that cannot connect again.
            CloseConnection(connection);
        }
    }
    return connection.Connected;
}

bool TVekAgentClient::Call(RpcProcedure procedure, const Encoder& encode, const Decoder& decode)
{
    Connection& connection = ThisThreadConnection();
    if (!connection.Connected)
        return false;
    // The whole request is built in this fixed buffer before anything is sent.
    std::array<uint8_t, kRpcBufferSize> request{};
    RpcWriter writer(request.data(), request.size());
    // The mark comes first as a placeholder. FinishRecord overwrites it with the body length once
    // all arguments are in.
    writer.PutRecordMark();
    writer.PutCallHeader(static_cast<int32_t>(procedure));
    if (encode)
        encode(writer);
    // Arguments that do not fit fail here: a record without them never goes out.
    if (writer.IsFailed())
        return false;
    writer.FinishRecord();

    // The stream is made for each call over the thread's own socket.
    RpcStream stream(*connection.Socket);
    std::vector<uint8_t> body;
    if (!stream.SendRecord(writer) || stream.ReceiveRecord(body) != RpcReceive::Record) {
        // The stream is broken or out of step: the next call reconnects.
        CloseConnection(connection);
        return false;
    }
    RpcReader reader(body.data(), body.size());
    uint32_t transactionId = 0, messageType = 0, replyState = 0, acceptState = 0;
    // A reply whose transaction id differs from the one PutCallHeader took belongs to another
    // request, so the stream is out of step and must be dropped.
    if (!reader.GetMessageHeader(transactionId, messageType) || messageType != kRpcMessageReply ||
        transactionId != writer.GetTransactionId()) {
        CloseConnection(connection);
        return false;
    }
    // A denied or unsuccessful reply was still read as a whole record, so the stream stays in step
    // and the connection is kept.
    if (!reader.GetReplyStatus(replyState, acceptState) || replyState != kRpcReplyAccepted ||
        acceptState != static_cast<uint32_t>(RpcAcceptState::Success))
        return false;
    uint8_t result = 0;
    // The result byte comes before the decoded results.
    if (!reader.GetByte(&result))
        return false;
    // Most decoders chain their gets with &&, so the first failed get stops them. The bytes left
    // unread then make the call fail.
    if (decode)
        decode(reader);
    // Partial results may already be in the outputs; the call still fails.
    return reader.GetRemaining() == 0 && result != 0;
}

// The client itself sets status only when no agent runs. Otherwise status is whatever the
// operation's decoder reads from the reply.
bool TVekAgentClient::Invoke(RpcProcedure procedure, int32_t* status, const Encoder& encode,
                             const Decoder& decode)
{
    if (!EnsureConnected(status))
        return false;
    return Call(procedure, encode, decode);
}

// Attach uses Call and not Invoke, because EnsureConnected calls Attach and Invoke would reconnect
// again.
bool TVekAgentClient::Attach()
{
    return Call(RpcProcedure::Attach, [this](RpcWriter& out) { out.PutString(m_name); }, nullptr);
}

bool TVekAgentClient::StopAgent()
{
    return Invoke(RpcProcedure::Stop, nullptr, nullptr, nullptr);
}

// The casts keep the bit pattern, so -1 goes out as 0xFFFFFFFF. The order of puts is the argument
// layout the server reads.
bool TVekAgentClient::SetAddress(int32_t deviceId, int32_t groupId)
{
    return Invoke(RpcProcedure::SetAddress, nullptr,
                  [&](RpcWriter& out) {
                      out.PutInt(static_cast<uint32_t>(deviceId));
                      out.PutInt(static_cast<uint32_t>(groupId));
                  },
                  nullptr);
}

bool TVekAgentClient::GetAddress(int32_t* deviceId, int32_t* groupId)
{
    return Invoke(RpcProcedure::GetAddress, nullptr, nullptr, [&](RpcReader& in) {
        // The two gets are not chained, so the second runs even after the first fails.
        in.GetInt(deviceId);
        in.GetInt(groupId);
    });
}

bool TVekAgentClient::SetHostParams(std::wstring_view host, int32_t deviceId, int32_t groupId,
                                    std::wstring_view protocol, std::wstring_view interfaceName,
                                    std::wstring_view address)
{
    // The order of the puts is the wire layout. Reordering the puts here without changing the
    // server breaks the operation.
    return Invoke(RpcProcedure::SetHostParams, nullptr,
                  [&](RpcWriter& out) {
                      out.PutString(host);
                      out.PutInt(static_cast<uint32_t>(deviceId));
                      out.PutInt(static_cast<uint32_t>(groupId));
                      out.PutString(protocol);
                      out.PutString(interfaceName);
                      out.PutString(address);
                  },
                  nullptr);
}

bool TVekAgentClient::SetProtocolParams(std::wstring_view protocol, std::wstring_view type,
                                        int32_t version, std::wstring_view settings)
{
    return Invoke(RpcProcedure::SetProtocolParams, nullptr,
                  [&](RpcWriter& out) {
                      out.PutString(protocol);
                      out.PutString(type);
                      out.PutInt(static_cast<uint32_t>(version));
                      out.PutString(settings);
                  },
                  nullptr);
}

bool TVekAgentClient::SetConnectionParams(std::wstring_view interfaceName, std::wstring_view type,
                                          std::wstring_view device, std::wstring_view settings)
{
    return Invoke(RpcProcedure::SetConnectionParams, nullptr,
                  [&](RpcWriter& out) {
                      out.PutString(interfaceName);
                      out.PutString(type);
                      out.PutString(device);
                      out.PutString(settings);
                  },
                  nullptr);
}

bool TVekAgentClient::SetDeviceParams(std::wstring_view device, std::wstring_view type,
                                      std::wstring_view settings)
{
    return Invoke(RpcProcedure::SetDeviceParams, nullptr,
                  [&](RpcWriter& out) {
                      out.PutString(device);
                      out.PutString(type);
                      out.PutString(settings);
                  },
                  nullptr);
}

bool TVekAgentClient::GetHostParams(std::wstring_view host, int32_t* deviceId, int32_t* groupId,
                                    std::wstring* protocol, std::wstring* interfaceName,
                                    std::wstring* address)
{
    // Each output is handed to the reader with its capacity. The results must come in the order
    // the server writes them.
    return Invoke(
        RpcProcedure::GetHostParams, nullptr, [&](RpcWriter& out) { out.PutString(host); },
        [&](RpcReader& in) {
            in.GetInt(deviceId) && in.GetInt(groupId) && in.GetString(protocol, kName) &&
                in.GetString(interfaceName, kName) && in.GetString(address, kLong);
        });
}

bool TVekAgentClient::GetProtocolParams(std::wstring_view protocol, std::wstring* type,
                                        int32_t* version, std::wstring* settings)
{
    return Invoke(
        RpcProcedure::GetProtocolParams, nullptr, [&](RpcWriter& out) { out.PutString(protocol); },
        [&](RpcReader& in) {
            in.GetString(type, kName) && in.GetInt(version) && in.GetString(settings, kLong);
        });
}

bool TVekAgentClient::GetConnectionParams(std::wstring_view interfaceName, std::wstring* type,
                                          std::wstring* device, std::wstring* settings)
{
    return Invoke(
        RpcProcedure::GetConnectionParams, nullptr,
        [&](RpcWriter& out) { out.PutString(interfaceName); },
        [&](RpcReader& in) {
            in.GetString(type, kName) && in.GetString(device, kName) &&
                in.GetString(settings, kLong);
        });
}

bool TVekAgentClient::GetDeviceParams(std::wstring_view device, std::wstring* type,
                                      std::wstring* settings)
{
    return Invoke(
        RpcProcedure::GetDeviceParams, nullptr, [&](RpcWriter& out) { out.PutString(device); },
        [&](RpcReader& in) { in.GetString(type, kName) && in.GetString(settings, kLong); });
}

bool TVekAgentClient::GetHostDeviceType(std::wstring_view host, std::wstring* type)
{
    return Invoke(
        RpcProcedure::GetHostDeviceType, nullptr, [&](RpcWriter& out) { out.PutString(host); },
        [&](RpcReader& in) { in.GetString(type, kName); });
}

bool TVekAgentClient::Connect(std::wstring_view host, std::wstring_view linkHeader, int32_t* status)
{
    // status is read from the reply even when the result byte is 0. A refused connect can
    // therefore answer false with the agent's status filled in.
    return Invoke(
        RpcProcedure::Connect, status,
        [&](RpcWriter& out) {
            out.PutString(host);
            out.PutString(linkHeader);
        },
        [&](RpcReader& in) { in.GetInt(status); });
}

bool TVekAgentClient::Disconnect(std::wstring_view host, int32_t* status)
{
    return Invoke(
        RpcProcedure::Disconnect, status, [&](RpcWriter& out) { out.PutString(host); },
        [&](RpcReader& in) { in.GetInt(status); });
}

bool TVekAgentClient::Send(std::wstring_view host, const TAgentCommand& command,
                           std::span<const uint8_t> data, int32_t* status)
{
    // Send and Post encode the same way and differ only in the procedure.
    return Invoke(
        RpcProcedure::Send, status,
        [&](RpcWriter& out) {
            out.PutString(host);
            PutCommand(out, command);
            out.PutBuffer(data.data(), data.size());
        },
        [&](RpcReader& in) { in.GetInt(status); });
}

bool TVekAgentClient::Post(std::wstring_view host, const TAgentCommand& command,
                           std::span<const uint8_t> data, int32_t* status)
{
    return Invoke(
        RpcProcedure::Post, status,
        [&](RpcWriter& out) {
            out.PutString(host);
            PutCommand(out, command);
            out.PutBuffer(data.data(), data.size());
        },
        [&](RpcReader& in) { in.GetInt(status); });
}

bool TVekAgentClient::Receive(std::wstring_view host, const TAgentCommand& filter,
                              std::span<uint8_t> buffer, size_t* length, uint32_t timeoutMs,
                              int32_t* status)
{
    // timeoutMs is passed to the agent. Nothing in this client bounds the wait itself.
    return Invoke(
        RpcProcedure::Receive, status,
        [&](RpcWriter& out) {
            out.PutString(host);
            PutCommand(out, filter);
            out.PutInt(timeoutMs);
        },
        [&](RpcReader& in) {
            // A block larger than the caller's buffer is refused, failing the call.
            in.GetBuffer(buffer.data(), buffer.size(), length) && in.GetInt(status);
        });
}

bool TVekAgentClient::Listen(std::wstring_view deviceType)
{
    return Invoke(RpcProcedure::Listen, nullptr, [&](RpcWriter& out) { out.PutString(deviceType); },
                  nullptr);
}

bool TVekAgentClient::Abort()
{
    return Invoke(RpcProcedure::Abort, nullptr, nullptr, nullptr);
}

bool TVekAgentClient::Reset()
{
    return Invoke(RpcProcedure::Reset, nullptr, nullptr, nullptr);
}

// GetStatus sends no arguments. The result is read into a local copy before being handed out.
bool TVekAgentClient::GetStatus(TAgentStatusRecord* record)
{
    return Invoke(RpcProcedure::GetStatus, nullptr, nullptr, [&](RpcReader& in) {
        size_t length = 0;
        TAgentStatusRecord copy{};
        // Reading into the local copy consumes the block even when record is null, so the call can
        // still succeed. length is at most copy.size() because that is the capacity given to
        // GetBuffer.
        if (in.GetBuffer(copy.data(), copy.size(), &length) && record)
            std::memcpy(record->data(), copy.data(), length);
    });
}

} // namespace VekAgent
