// Feeds arbitrary bytes to the agent as one received call body: the record
// decoder and every procedure's argument decoding run on it, with a bound
// application, exactly as a worker would run them.
#include "core/RPCServiceWorker.h"
#include "core/TAgent.h"

#include "platform/Socket.h"

#include "rpc/RpcReader.h"
#include "rpc/RpcWire.h"
#include "rpc/RpcWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TAgent core;
    if (size > VekAgent::kRpcMaxBodySize)
        return 0; // the stream refuses such a mark before reading the body
    const std::vector<uint8_t> body(data, data + size);
    RPCServiceWorker worker(nullptr, nullptr, &core);
    std::array<uint8_t, VekAgent::kRpcBufferSize> replyBuffer{};
    VekAgent::RpcWriter reply(replyBuffer.data(), replyBuffer.size());
    bool stop = false;
    if (worker.HandleCall(body, reply, stop) && reply.GetSize() > 4) {
        // Whatever was answered is a well-formed reply.
        VekAgent::RpcReader check(reply.GetData() + 4, reply.GetSize() - 4);
        uint32_t transactionId = 0, messageType = 0;
        if (!check.GetMessageHeader(transactionId, messageType) || messageType != 1)
            __builtin_trap();
    }
    return 0;
}
