// Feeds arbitrary bytes to the agent as one received call body, as a worker
// runs it: the worker first attaches to an application with the protocol's
// own Attach call, so the record decoder, every procedure's argument decoding
// and the bound application's procedures all run on the input.
//
// Every input meets a core in the state a new one has, so no input depends on
// the ones before it. Making a core costs far more than a call (threads, the
// configuration, the network adapters; some 13 ms under the sanitizers, for a
// call of a few microseconds), so a core is kept for the next input as long as
// nothing may have changed it: the input was not a call, its header or its
// arguments were refused (nothing runs then), or its procedure only reads.
// After any other call the core goes, and the next input gets a new one.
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
#include <memory>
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

// Whether a procedure, once run, may have changed the core: its objects, an
// application's address or current connection, the worker's application.
// The others only read it.
bool MayChangeTheCore(int32_t procedure)
{
    switch (static_cast<RpcProcedure>(procedure)) {
    case RpcProcedure::GetHostParams:
    case RpcProcedure::GetProtocolParams:
    case RpcProcedure::GetConnectionParams:
    case RpcProcedure::GetDeviceParams:
    case RpcProcedure::GetHostDeviceType:
    case RpcProcedure::GetStatus:
    case RpcProcedure::GetAddress:
    case RpcProcedure::Stop: // only asks the server, which is not here, to stop
        return false;
    default:
        return true;
    }
}

// A core as the agent makes it, with a worker attached to "VekRuntime".
struct AttachedCore {
    AttachedCore() { Attach(Worker); }
    TAgent Core;
    RPCServiceWorker Worker { nullptr, nullptr, &Core };
};

// The core the next input runs on; none once a call may have changed it.
std::unique_ptr<AttachedCore> g_core;

} // namespace

// A library the core loads stays loaded for the whole run: the fuzzer keeps
// coverage counters inside each instrumented library it has seen and clears
// them all before it starts, so one unloaded under it (the terminal's
// stand-in libraries, which every core loads and lets go) would be written
// to after it is gone. The optimised fuzz build links its libraries
// -z nodelete to the same end; here it is the harness's own dlclose, which
// the product's calls in this program reach before the system's.
extern "C" int dlclose(void*)
{
    return 0;
}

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
    // The core kept at the exit ends before the statics its threads use (the
    // clock's hooks), which the first core to be made and ended makes: its
    // end is registered after them, so it runs before they go.
    { AttachedCore first; }
    std::atexit([] { g_core.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kRpcMaxBodySize)
        return 0; // the stream refuses such a mark before reading the body
    if (!g_core)
        g_core = std::make_unique<AttachedCore>();

    const std::vector<uint8_t> body(data, data + size);
    std::array<uint8_t, kRpcBufferSize> replyBuffer {};
    RpcWriter reply(replyBuffer.data(), replyBuffer.size());
    bool stop = false;
    if (g_core->Worker.HandleCall(body, reply, stop) && reply.GetSize() > 4) {
        // Whatever was answered is a well-formed reply to this call.
        if (reply.IsFailed())
            Fail("a reply did not fit its buffer");
        uint32_t transactionId = 0;
        int32_t procedure = 0;
        for (size_t i = 0; i < 4; ++i)
            transactionId |= static_cast<uint32_t>(data[i]) << (8 * i);
        RpcReader check(reply.GetData() + 4, reply.GetSize() - 4);
        // A procedure runs only after its arguments were accepted: an
        // answered call holds its procedure word at offset 20.
        if (AcceptState(check, transactionId) == static_cast<uint32_t>(RpcAcceptState::Success)) {
            if (size < 24)
                Fail("a call without its procedure was run");
            for (size_t i = 0; i < 4; ++i)
                procedure |= static_cast<int32_t>(static_cast<uint32_t>(data[20 + i]) << (8 * i));
            if (MayChangeTheCore(procedure))
                g_core.reset();
        }
    }
    return 0;
}
