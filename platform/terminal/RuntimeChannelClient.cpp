/*
 * Sends one command line to the runtime of a terminal root over a loopback TCP connection, using
 * the port read from the run folder's port file. It collects the reply until the runtime closes
 * the connection or the size cap is reached. Every failure is turned into an "ERR" reply, so
 * callers only ever inspect text.
 */
#include "platform/terminal/RuntimeChannelClient.h"

#include "platform/Socket.h"

#include <fstream>

namespace Platform {

std::string SendRuntimeCommand(const std::filesystem::path& root, std::string_view command)
{
    static const std::string kNoRuntime = "ERR no runtime\n";
    std::ifstream file(root / ".vekrun" / kRuntimeChannelPortFile);
    unsigned port = 0;
    // A missing or unreadable file, or a port of 0 or above 65535, counts as no runtime.
    if (!(file >> port) || port == 0 || port > 0xFFFF)
        return kNoRuntime;
    auto created = Socket::Create(Socket::Kind::Tcp);
    if (!created.Ok())
        return "ERR no socket\n";
    Socket& socket = *created.Value();
    if (!socket.Connect("127.0.0.1", static_cast<uint16_t>(port)).Ok())
        return kNoRuntime;
    const std::string line = std::string(command) + "\n";
    if (!socket.SendAll(line.data(), line.size()).Ok())
        return kNoRuntime;
    std::string reply;
    char buffer[4096];
    // The cap is checked between reads, so the reply can pass it by up to one buffer of 4096
    // bytes.
    while (reply.size() < kMaxRuntimeChannelReplyBytes) {
        auto received = socket.Receive(buffer, sizeof buffer);
        if (!received.Ok() || received.Value() == 0)
            break;
        reply.append(buffer, received.Value());
    }
    return reply.empty() ? "ERR no reply\n" : reply;
}

bool IsRuntimeReplyOk(std::string_view reply)
{
    // Only the first line counts: "OK\nout" is OK, and so is a bare "OK" with no line feed, but
    // "OK done" is not.
    return reply.substr(0, reply.find('\n')) == "OK";
}

} // namespace Platform
