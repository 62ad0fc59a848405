#include "app/LocalCommandServer.h"

#include "foundation/SocketDeadlines.h"
#include "platform/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct LocalCommandServer::Client {
    std::unique_ptr<Platform::Socket> Socket;
    std::unique_ptr<Platform::Thread> Thread; // guarded by State::Lock; handed to the thread at its end
    bool Reading = true; // guarded by State::Lock: its request has not come yet (it may make room)
    bool Arrived = false; // guarded by State::Lock: its first bytes came before any was taken
};

struct LocalCommandServer::State {
    State(Protocol protocol, uint32_t requestTimeoutMs)
        : Functions(std::move(protocol)), RequestTimeoutMs(requestTimeoutMs)
    {
    }

    const Protocol Functions;
    const uint32_t RequestTimeoutMs;
    SocketDeadlines Deadlines;
    std::mutex Lock;
    std::condition_variable Ended;                // a client left Clients
    std::vector<std::shared_ptr<Client>> Clients; // guarded by Lock, in the order accepted
    bool Closed = false;                          // guarded by Lock
};

LocalCommandServer::LocalCommandServer(Protocol protocol, uint32_t requestTimeoutMs)
    : m_state(std::make_shared<State>(std::move(protocol), requestTimeoutMs))
{
}

LocalCommandServer::~LocalCommandServer()
{
    (void)Close(0);
}

void LocalCommandServer::Serve(Platform::Socket& listener)
{
    for (;;) {
        auto accepted = listener.Accept();
        if (!accepted.Ok()) {
            if (listener.IsCancelled())
                return;
            continue;
        }
        auto client = std::make_shared<Client>();
        client->Socket = std::move(accepted.Value());
        // A client turned away here is closed with its socket, without a reply.
        std::lock_guard guard(m_state->Lock);
        if (m_state->Closed)
            continue;
        if (m_state->Clients.size() >= kMaxClients) {
            const auto waiting = std::find_if(m_state->Clients.begin(), m_state->Clients.end(),
                [](const std::shared_ptr<Client>& other) { return other->Reading; });
            if (waiting == m_state->Clients.end())
                continue; // every one runs a command
            (*waiting)->Reading = false; // made room once
            (*waiting)->Socket->Cancel();
        }
        // Started once the list holds it, so its end always finds itself there.
        auto thread = Platform::Thread::Create(
            [state = m_state, client]() -> uint32_t {
                ServeClient(state, client);
                return 0;
            },
            Platform::Thread::StartMode::Suspended);
        if (!thread.Ok())
            continue;
        client->Thread = std::move(thread.Value());
        m_state->Clients.push_back(client);
        (void)client->Thread->Resume();
    }
}

bool LocalCommandServer::Close(uint32_t waitMs)
{
    std::unique_lock lock(m_state->Lock);
    m_state->Closed = true;
    // A command that runs still gets its reply out (the one that stops the
    // runtime among them), and so does a request that came before the close,
    // read or not; a client that has sent nothing is closed at once. Its
    // thread marks the arrival before it takes any byte, so a request not
    // marked yet still waits in the socket.
    for (const std::shared_ptr<Client>& client : m_state->Clients) {
        if (!client->Reading || client->Arrived)
            continue;
        const auto waiting = client->Socket->GetBytesAvailable();
        if (!waiting.Ok() || waiting.Value() == 0)
            client->Socket->Cancel();
    }
    // Real time: the manual clock would never end this wait.
    const auto allEnded = [&] { return m_state->Clients.empty(); };
    if (m_state->Ended.wait_for(lock, std::chrono::milliseconds(waitMs), allEnded))
        return true;
    for (const std::shared_ptr<Client>& client : m_state->Clients)
        client->Socket->Cancel(); // a reply its client does not read is given up
    return false;
}

void LocalCommandServer::ServeClient(
    const std::shared_ptr<State>& state, const std::shared_ptr<Client>& client)
{
    Platform::Socket& socket = *client->Socket;
    std::optional<std::string> request;
    {
        SocketDeadlines::Watch watch = state->Deadlines.Start(socket, state->RequestTimeoutMs);
        (void)socket.PollReadable(Platform::kSocketWaitForever); // ends at the deadline or the close
        {
            std::lock_guard guard(state->Lock);
            client->Arrived = true;
        }
        request = state->Functions.ReadRequest(socket);
        watch.End();
        if (watch.HasExpired())
            request.reset(); // late: closed without a reply
    }
    {
        std::lock_guard guard(state->Lock);
        client->Reading = false;
    }
    if (request) {
        const std::string reply = state->Functions.Answer(*request);
        (void)socket.SendAll(reply.data(), reply.size());
        socket.ShutdownBoth();
    }
    std::unique_ptr<Platform::Thread> self; // destroyed here: the thread runs on to its end, detached
    {
        std::lock_guard guard(state->Lock);
        auto& clients = state->Clients;
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
        self = std::move(client->Thread);
    }
    state->Ended.notify_all();
}
