// The radio protocol: a frame is the command (2 bytes), then "|" and the data
// when there is a data field, then CR LF. No STX, addresses, sequence or
// check. The data of "TF" frames is escaped (ProtocolEscaping.h) and ends
// with 0x1D, also when empty; other commands carry their data as it is, and
// every received frame is decoded as "TF" data.
//
//   "AK" CR LF                     no data field (4 bytes)
//   "QX" "|" CR LF                 an empty data field (5 bytes)
//   "TF" "|" 0x1D CR LF            "TF" with empty data (6 bytes)
//
// Versions 20-29 (always reported as 20). Defaults: packets of 544 bytes,
// 1 retry, 2000 ms time-out. An acknowledgement is judged once its LF has
// come; a data frame once an LF follows a CR.
#pragma once

#include "comms/TProtocol.h"

class TProtocolRF : public TProtocol {
public:
    TProtocolRF(uint32_t terminalId, uint32_t subNetId);

    bool ParseAck(uint32_t newBytes, int32_t& outcome) override;
    bool ParseData(uint32_t newBytes, int32_t& outcome) override;
    void BuildFrame(std::string_view command, const uint8_t* data, uint32_t length, FrameKind kind) override;
    [[nodiscard]] int32_t ExtractFrame(
        char command[2], uint8_t* data, uint32_t room, FrameKind kind) override;
    [[nodiscard]] uint32_t GetVersion() const override { return 20; }

protected:
    [[nodiscard]] uint32_t DataBufferSizeFor(uint32_t packetSize) const override { return packetSize * 2; }
};
