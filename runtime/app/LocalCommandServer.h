// The connections of a loopback command server (the control channel, the
// runtime controller): one request per connection, one reply, then the close.
//
// Each client is served on a thread of its own, so a client that sends
// nothing, or whose command takes long, never holds up another. A client has
// a span of real time to send its request (the manual clock never stretches
// it); a late one is closed without a reply. Past kMaxClients connections the
// oldest one still waiting for its request is closed to make room; when every
// one is running a command, the newcomer is closed at once.
//
// Threads: the owner's thread accepts (Serve, until the listener is
// cancelled); Close, from any other thread, closes the connections that have
// sent nothing yet (a request already sent is answered) and waits a bounded real time for the commands
// still running and their replies, then cancels what is left. A command that
// runs on past that ends on its own: its thread keeps what it uses (the
// protocol's functions and this server's shared state) alive, and the
// server's owner must let the protocol outlive it, or make its functions
// harmless once closed. The destructor closes without waiting.
#pragma once

#include "platform/Socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LocalCommandServer {
public:
    static constexpr size_t kMaxClients = 32;

    struct Protocol {
        // Reads a request within the deadline (which cancels the socket);
        // none closes the connection without a reply.
        std::function<std::optional<std::string>(Platform::Socket& client)> ReadRequest;
        // The reply to a request; may take long (the deadline is over).
        std::function<std::string(const std::string& request)> Answer;
    };

    LocalCommandServer(Protocol protocol, uint32_t requestTimeoutMs);
    ~LocalCommandServer();
    LocalCommandServer(const LocalCommandServer&) = delete;
    LocalCommandServer& operator=(const LocalCommandServer&) = delete;

    // Accepts and serves clients until listener is cancelled.
    void Serve(Platform::Socket& listener);

    // Refuses later connections, closes the ones that have sent nothing yet
    // and waits up to waitMs of real time for the commands still running;
    // true when all ended (the others' connections are cancelled).
    bool Close(uint32_t waitMs);

private:
    struct State;
    struct Client;
    static void ServeClient(const std::shared_ptr<State>& state, const std::shared_ptr<Client>& client);

    std::shared_ptr<State> m_state;
};
