// The frame record of the communication thread and the frame outcome codes
// shared by the protocols, the thread and the host command handlers.
//
// The record is the one buffer of a host exchange: the script's instruction
// fills it before it posts a command, the thread and the handlers read and
// overwrite it while the command runs, and the interpreter reads it after the
// command's event is set.
#pragma once

#include <cstdint>
#include <string_view>

// Outcomes of a frame exchange. The parsers give 0-3 and 5-7; the thread adds
// the others.
enum TFrameOutcome : int32_t {
    kFrameAck = 0, // "AK": accepted
    kFrameNak = 1, // "NK": send again
    kFrameBusy = 2, // "BS": busy, send again later
    kFrameRejected = 3, // "RJ"; also a command that failed
    kFrameNoAnswer = 4, // nothing within the time-out
    kFrameGood = 5, // a good data frame; a command that was done
    kFrameBadCrc = 6,
    kFrameRepeat = 7, // a data frame received again
    kFrameLinkLost = 8,
    kFrameRetriesExhausted = 9,
    kFrameAborted = 10,
    kFrameNoSeparator = 11, // a request without its "|"
};

struct TCommFrame {
    // The data area; a request's data is at most one less, so that a
    // terminating zero always fits.
    static constexpr uint32_t kDataCapacity = 4129;
    static constexpr uint32_t kMaxDataLength = kDataCapacity - 1;

    char Command[2] = { ' ', ' ' };
    char Separator = '|';
    char Data[kDataCapacity] = {};
    uint32_t Length = 0; // bytes of Data in use

    [[nodiscard]] std::string_view GetCommand() const { return { Command, 2 }; }
    [[nodiscard]] std::string_view GetData() const { return { Data, Length }; }
    void SetCommand(std::string_view command)
    {
        Command[0] = command.size() > 0 ? command[0] : ' ';
        Command[1] = command.size() > 1 ? command[1] : ' ';
    }
    // False (and nothing changed) when data does not fit.
    bool SetData(std::string_view data)
    {
        if (data.size() > kMaxDataLength)
            return false;
        for (size_t i = 0; i < data.size(); ++i)
            Data[i] = data[i];
        Length = static_cast<uint32_t>(data.size());
        Data[Length] = 0;
        return true;
    }
};

// A command as one 16-bit number, first character high.
[[nodiscard]] constexpr uint16_t CommandCode(char first, char second)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(first) << 8) | static_cast<uint8_t>(second));
}
