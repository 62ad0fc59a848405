// The bytes of the local RPC channel between the runtime and the agent.
//
// Messages have the shapes of ONC RPC, but every word is a 32-bit value in
// the terminal's own byte order (little-endian) and authentication is cut
// down to one flavour word each. Every value starts on a 4-byte boundary.
//
// Record on the stream
//   offset size  field
//   0      4     mark: bit 31 set (one fragment), bits 0-30 body length
//   4      n     body: a call or a reply
//
// Call body                         Accepted reply body
//   0  transaction id                 0  transaction id (from the call)
//   4  message type 0 (call)          4  message type 1 (reply)
//   8  RPC version 2                  8  reply state 0 (accepted)
//   12 program 0x20000000             12 verifier word (not significant)
//   16 program version 1              16 accept state (RpcAcceptState)
//   20 procedure 1..21 or -1          20 results, only for accept state 0
//   24 credential flavour 0
//   28 verifier flavour 0           Denied reply body (16 bytes)
//   32 arguments                      0 transaction id, 4 type 1,
//                                     8 reply state 1, 12 reject state 0
// Flavours 1 and 2 reserve a further 400-byte area after the flavour words;
// the arguments then start at offset 432.
//
// Values: int = one word; byte = one word equal to the value; wide string =
// byte length of the UTF-16LE text (no terminator), the text, zero padding to
// a multiple of 4; counted block = byte length, the bytes, zero padding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VekAgent {

inline constexpr uint16_t VekAgentRpcPort = 5000;
inline constexpr uint32_t VekAgentRpcProgram = 0x20000000;
inline constexpr uint32_t kRpcVersion = 2;
inline constexpr uint32_t kRpcProgramVersion = 1;

inline constexpr uint32_t kRpcMessageCall = 0;
inline constexpr uint32_t kRpcMessageReply = 1;
inline constexpr uint32_t kRpcReplyAccepted = 0;
inline constexpr uint32_t kRpcReplyDenied = 1;
inline constexpr uint32_t kRpcRejectVersionMismatch = 0;

inline constexpr uint32_t kRpcLastFragment = 0x80000000;
inline constexpr uint32_t kRpcLengthMask = 0x7FFFFFFF;

// Outgoing records (mark included) are built in a buffer of this size.
inline constexpr size_t kRpcBufferSize = 4160;
inline constexpr size_t kRpcCallHeaderSize = 32;
inline constexpr size_t kRpcAuthAreaSize = 400; // flavours 1 and 2 only
inline constexpr size_t kRpcAcceptedHeaderSize = 20;
inline constexpr size_t kRpcDeniedReplySize = 16;
// The largest body a reader takes. No client sends more than the 4160-byte
// buffer; a longer mark closes the connection before anything is allocated.
inline constexpr size_t kRpcMaxBodySize = 64 * 1024;

// Largest data block of a Receive reply, and the size of a status record.
inline constexpr size_t kRpcReceiveBufferSize = 4096;
inline constexpr size_t kRpcStatusRecordSize = 280;

enum class RpcAcceptState : uint32_t {
    Success = 0,
    ProgramUnavailable = 1,
    ProgramMismatch = 2,
    ProcedureUnavailable = 3,
    GarbageArguments = 4,
};

// Procedure numbers as the wire carries them.
enum class RpcProcedure : int32_t {
    Stop = -1,
    Attach = 1,
    SetHostParams = 2,
    SetProtocolParams = 3,
    SetConnectionParams = 4,
    SetDeviceParams = 5,
    GetHostParams = 6,
    GetProtocolParams = 7,
    GetConnectionParams = 8,
    GetDeviceParams = 9,
    Connect = 10,
    Disconnect = 11,
    Send = 12,
    Receive = 13,
    Abort = 14,
    Reset = 15,
    GetStatus = 16,
    Post = 17,
    Listen = 18,
    GetHostDeviceType = 19,
    SetAddress = 20,
    GetAddress = 21,
};

// An application's device and group ids travel in the host frames as two
// hexadecimal digits each: SetAddress takes 0 to 255 (0 keeps the stored id)
// and refuses any other value as a bad argument.
inline constexpr int32_t kRpcMaxApplicationId = 255;
[[nodiscard]] constexpr bool IsApplicationId(int32_t id)
{
    return id >= 0 && id <= kRpcMaxApplicationId;
}

// Zero bytes that follow a value of length bytes (its length word included).
[[nodiscard]] constexpr size_t RpcPadding(size_t length)
{
    return (4 - ((4 + length) % 4)) % 4;
}

} // namespace VekAgent
