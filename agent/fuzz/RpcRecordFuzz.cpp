// Feeds arbitrary bytes to the agent as one received call body, as a worker
// runs it: the worker first attaches to an application with the protocol's
// own Attach call, so the record decoder, every procedure's argument decoding
// and the bound application's procedures all run on the input. Each input
// gets a fresh core, so no input depends on the ones before it.
#include "core/RPCServiceWorker.h"
#include "core/TAgent.h"

#include "platform/Socket.h"

#include "rpc/RpcReader.h"
#include "rpc/RpcWire.h"
#include "rpc/RpcWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

using namespace VekAgent;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "rpc record: %s\n", what);
    std::abort();
}

// The accept state of a reply of a call with transactionId, after checking
// its header; the reader then stands on the results.
uint32_t AcceptState(RpcReader& reply, uint32_t transactionId)
{
    uint32_t repliedId = 0, messageType = 0, replyState = 0, acceptState = 0;
    if (!reply.GetMessageHeader(repliedId, messageType) || messageType != kRpcMessageReply)
        Fail("a reply without a reply header");
    if (repliedId != transactionId)
        Fail("a reply to another transaction");
    if (!reply.GetReplyStatus(replyState, acceptState))
        Fail("a reply without its status");
    return replyState == kRpcReplyAccepted ? acceptState : UINT32_MAX;
}

// Binds the worker to "VekRuntime" as the runtime's client does.
void Attach(RPCServiceWorker& worker)
{
    std::array<uint8_t, kRpcBufferSize> request {};
    RpcWriter call(request.data(), request.size());
    call.PutRecordMark();
    call.PutCallHeader(static_cast<int32_t>(RpcProcedure::Attach));
    call.PutString(L"VekRuntime");
    const std::vector<uint8_t> body(call.GetData() + 4, call.GetData() + call.GetSize());

    std::array<uint8_t, kRpcBufferSize> replyBuffer {};
    RpcWriter reply(replyBuffer.data(), replyBuffer.size());
    bool stop = false;
    if (!worker.HandleCall(body, reply, stop) || reply.GetSize() <= 4)
        Fail("the attach call was not answered");
    RpcReader check(reply.GetData() + 4, reply.GetSize() - 4);
    uint8_t result = 0;
    if (AcceptState(check, call.GetTransactionId()) != static_cast<uint32_t>(RpcAcceptState::Success)
        || !check.GetByte(&result) || result != 1)
        Fail("the attach call failed");
}

} // namespace

// The core loads every library of its plug-in folder and unloads it with the
// core. The fuzzer keeps counters inside each instrumented library it has
// seen, so one unloaded under it is written to after it is gone: the calls
// are what is fuzzed here, so the plug-ins come from an empty folder.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char folder[] = "/tmp/vek-fuzz-plugins-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        Fail("no folder for the plug-ins");
    ::setenv("VEK_AGENT_PLUGIN_DIR", folder, 1);
    std::atexit([] { ::rmdir(folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kRpcMaxBodySize)
        return 0; // the stream refuses such a mark before reading the body
    TAgent core;
    RPCServiceWorker worker(nullptr, nullptr, &core);
    Attach(worker);

    const std::vector<uint8_t> body(data, data + size);
    std::array<uint8_t, kRpcBufferSize> replyBuffer {};
    RpcWriter reply(replyBuffer.data(), replyBuffer.size());
    bool stop = false;
    if (worker.HandleCall(body, reply, stop) && reply.GetSize() > 4) {
        // Whatever was answered is a well-formed reply to this call.
        if (reply.IsFailed())
            Fail("a reply did not fit its buffer");
        uint32_t transactionId = 0;
        for (size_t i = 0; i < 4; ++i)
            transactionId |= static_cast<uint32_t>(data[i]) << (8 * i);
        RpcReader check(reply.GetData() + 4, reply.GetSize() - 4);
        (void)AcceptState(check, transactionId);
    }
    return 0;
}
