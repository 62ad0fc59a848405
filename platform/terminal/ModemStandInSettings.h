// How the simulated terminal's modem on one port behaves: the settings that
// `veksim modem` changes and the modem stand-in (tools/modem) reads before it
// answers each command, so a change applies to the next command at once.
//
// Kept in the run folder as "modem-<port>.ini" (one "key=value" a line,
// replaced atomically); a port without a file has the defaults. The commands
// the modem heard are appended to "modem-<port>.log", one a line, so tests
// can check what a program sent.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// What a dial command is answered with.
enum class ModemDialAnswer {
    Connect, // "CONNECT <speed>", then the line carries data
    Busy,
    NoCarrier,
    NoAnswer,
    NoDialTone,
    Error,
    Silent, // nothing at all
    Text, // a line of the settings' own (DialText)
};

// The answer to one dial: a kind, and for Text the line itself.
struct ModemDialReply {
    ModemDialAnswer Answer = ModemDialAnswer::Connect;
    std::string Text;
};

struct ModemStandInSettings {
    bool PoweredOn = true; // off: the modem answers nothing
    bool Numeric = false; // numeric result codes from the start (as after ATV0)
    std::string Pin; // the SIM's PIN; empty: the SIM is unlocked
    bool PukNeeded = false; // the SIM asks for its PUK
    int32_t Registration = 1; // the state "AT+CREG?" tells (1 home, 2 searching, 5 roaming)
    ModemDialReply Dial; // the answer to a dial
    // Numbers answered otherwise than Dial says ("number 555 busy").
    std::map<std::string, ModemDialReply> Numbers;
    uint32_t ConnectSpeed = 9600;
    std::string Host; // "address:port" the line is carried to after CONNECT; empty: none
    std::string Operator = "VEKNET";

    // Reads the settings of a port (defaults when it has none); InvalidData
    // (13) for a file that is not ours.
    [[nodiscard]] static Result<ModemStandInSettings> Load(std::wstring_view port);
    [[nodiscard]] Status Save(std::wstring_view port) const;
    // The answer to a dial of that number.
    [[nodiscard]] ModemDialReply AnswerFor(std::string_view number) const;

    // Sets one setting by its veksim name ("power", "numeric", "pin", "puk",
    // "registration", "dial", "speed", "host", "operator"; "number N" sets
    // the answer to N); a dial answer is a word (connect, busy, nocarrier,
    // noanswer, nodialtone, error, silent) or "text:LINE";
    // InvalidParameter (87) for an unknown name or a bad value.
    [[nodiscard]] Status Set(std::string_view name, std::string_view value);
    [[nodiscard]] std::string Describe() const;

    [[nodiscard]] static std::filesystem::path SettingsFile(std::wstring_view port);
    [[nodiscard]] static std::filesystem::path HeardFile(std::wstring_view port);
    // The commands heard on the port so far, oldest first.
    [[nodiscard]] static std::vector<std::string> ReadHeard(std::wstring_view port);
    static void AppendHeard(std::wstring_view port, std::string_view command);
};

[[nodiscard]] std::string ModemDialReplyName(const ModemDialReply& reply);

} // namespace Platform
