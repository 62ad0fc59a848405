#include "platform/terminal/ModemStandInSettings.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace Platform {

namespace {

// Load refuses a settings file larger than kMaxSettingsBytes as InvalidData; pin, host, operator,
// text: lines and dialled numbers are each capped at kMaxTextBytes.
constexpr size_t kMaxSettingsBytes = 4096;
constexpr size_t kMaxTextBytes = 128;

struct DialName {
    std::string_view Name;
    ModemDialAnswer Answer;
};
// Text has no entry because it is written and read in the form "text:LINE", not as a word.
constexpr std::array<DialName, 7> kDialNames { {
    { "connect", ModemDialAnswer::Connect },
    { "busy", ModemDialAnswer::Busy },
    { "nocarrier", ModemDialAnswer::NoCarrier },
    { "noanswer", ModemDialAnswer::NoAnswer },
    { "nodialtone", ModemDialAnswer::NoDialTone },
    { "error", ModemDialAnswer::Error },
    { "silent", ModemDialAnswer::Silent },
} };

// "COM3:" -> "COM3": a port name as part of a file name.
std::string PortStem(std::wstring_view port)
{
    // Keeps only ASCII letters and digits, upper-cased, so "com3:" and "COM3:" both give "COM3"
    // and name the same files; a port with none of them maps to "NONE".
    std::string stem;
    for (const char c : WideToUtf8(port)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            stem += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return stem.empty() ? "NONE" : stem;
}

// Only on/1 and off/0 are taken; any other value returns false, so Set's branch for that name does
// not match and Set ends in InvalidParameter.
bool ParseFlag(std::string_view value, bool& flag)
{
    if (value == "on" || value == "1") {
        flag = true;
        return true;
    }
    if (value == "off" || value == "0") {
        flag = false;
        return true;
    }
    return false;
}

// The whole value must parse as a T in range: "12x", an empty value or one past T's limits fails,
// and "-1" fails for the unsigned ConnectSpeed.
template <typename T> bool ParseNumber(std::string_view value, T& number)
{
    if (value.empty())
        return false;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() && end == value.data() + value.size();
}

} // namespace

std::string ModemDialReplyName(const ModemDialReply& reply)
{
    // Text replies come back in the "text:" form that ParseDialReply reads; a kind missing from
    // the table falls back to "connect".
    if (reply.Answer == ModemDialAnswer::Text)
        return "text:" + reply.Text;
    for (const DialName& name : kDialNames) {
        if (name.Answer == reply.Answer)
            return std::string(name.Name);
    }
    return "connect";
}

namespace {

bool ParseDialReply(std::string_view value, ModemDialReply& reply)
{
    // The line after "text:" must be 1 to 128 bytes with no CR or LF, because each reply has to
    // fit on one line of the settings file; "text:" alone fails.
    if (value.starts_with("text:")) {
        const std::string_view text = value.substr(5);
        if (text.empty() || text.size() > kMaxTextBytes || text.find_first_of("\r\n") != std::string_view::npos)
            return false;
        reply = ModemDialReply { ModemDialAnswer::Text, std::string(text) };
        return true;
    }
    for (const DialName& dial : kDialNames) {
        if (dial.Name == value) {
            reply = ModemDialReply { dial.Answer, {} };
            return true;
        }
    }
    return false;
}

} // namespace

ModemDialReply ModemStandInSettings::AnswerFor(std::string_view number) const
{
    // Exact string match: a number set with "number N" gets its own reply, any other number the
    // Dial default.
    const auto found = Numbers.find(std::string(number));
    return found != Numbers.end() ? found->second : Dial;
}

std::filesystem::path ModemStandInSettings::SettingsFile(std::wstring_view port)
{
    // For example port "COM3:" gives "<run folder>/modem-COM3.ini".
    return GetRunFolder() / ("modem-" + PortStem(port) + ".ini");
}

std::filesystem::path ModemStandInSettings::HeardFile(std::wstring_view port)
{
    return GetRunFolder() / ("modem-" + PortStem(port) + ".log");
}

Status ModemStandInSettings::Set(std::string_view name, std::string_view value)
{
    bool flag = false;
    // Each branch tests the name and its value together, so a known name with a bad value falls
    // through to the final else and returns InvalidParameter. The registration and speed branches
    // have empty bodies because ParseNumber stores straight into the field.
    if (name == "power" && ParseFlag(value, flag)) {
        PoweredOn = flag;
    } else if (name == "numeric" && ParseFlag(value, flag)) {
        Numeric = flag;
    } else if (name == "puk" && ParseFlag(value, flag)) {
        PukNeeded = flag;
    } else if (name == "pin" && value.size() <= kMaxTextBytes && value.find('\n') == std::string_view::npos) {
        // "none" means no PIN, the same word Describe writes for an empty Pin.
        Pin = value == "none" ? "" : std::string(value);
    } else if (name == "registration" && ParseNumber(value, Registration)) {
    } else if (name == "speed" && ParseNumber(value, ConnectSpeed)) {
    } else if (name == "host" && value.size() <= kMaxTextBytes && value.find('\n') == std::string_view::npos) {
        Host = value == "none" ? "" : std::string(value);
    } else if (name == "operator" && value.size() <= kMaxTextBytes && value.find('\n') == std::string_view::npos
        && value.find('"') == std::string_view::npos) {
        Operator = value;
    } else if (name == "dial") {
        return ParseDialReply(value, Dial) ? Status() : Status(Error::InvalidParameter);
    } else if (name.starts_with("number ")) {
        // "number 555" gives "555"; spaces, '=' and line breaks are refused because Load splits
        // each line at its first '=' and the key has to survive that split.
        const std::string_view number = name.substr(7);
        ModemDialReply reply;
        if (number.empty() || number.size() > kMaxTextBytes || number.find_first_of(" =\r\n") != std::string_view::npos
            || !ParseDialReply(value, reply))
            return Error::InvalidParameter;
        // Setting the same number again replaces its earlier reply.
        Numbers[std::string(number)] = reply;
    } else {
        return Error::InvalidParameter;
    }
    return {};
}

std::string ModemStandInSettings::Describe() const
{
    std::ostringstream text;
    // Writes one line per setting in a fixed order, then one "number N=reply" line per map entry,
    // in the map's sorted order.
    text << "power=" << (PoweredOn ? "on" : "off") << "\n"
         << "numeric=" << (Numeric ? "on" : "off") << "\n"
         << "pin=" << (Pin.empty() ? "none" : Pin) << "\n"
         << "puk=" << (PukNeeded ? "on" : "off") << "\n"
         << "registration=" << Registration << "\n"
         << "dial=" << ModemDialReplyName(Dial) << "\n"
         << "speed=" << ConnectSpeed << "\n"
         << "host=" << (Host.empty() ? "none" : Host) << "\n"
         << "operator=" << Operator << "\n";
    for (const auto& [number, reply] : Numbers)
        text << "number " << number << "=" << ModemDialReplyName(reply) << "\n";
    return text.str();
}

Result<ModemStandInSettings> ModemStandInSettings::Load(std::wstring_view port)
{
    ModemStandInSettings settings;
    std::ifstream in(SettingsFile(port), std::ios::binary);
    // A missing or unreadable file is not an error: the port has the defaults.
    if (!in)
        return settings;
    // Asking for one byte past the limit tells an over-long file from one of exactly 4096 bytes,
    // because gcount reaches 4097 only when more data was there.
    std::string text(kMaxSettingsBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxSettingsBytes)
        return Error::InvalidData;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Blank lines, including the empty read after a final line feed, are skipped.
        if (line.empty())
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return Error::InvalidData;
        // The key is what comes before the first '=' and the value is the rest, so a text: reply
        // may itself hold '='. Any rejected line fails the whole load with InvalidData.
        if (!settings.Set(std::string_view(line).substr(0, equals), std::string_view(line).substr(equals + 1)).Ok())
            return Error::InvalidData;
    }
    return settings;
}

Status ModemStandInSettings::Save(std::wstring_view port) const
{
    const std::filesystem::path file = SettingsFile(port);
    // The temporary name carries the process id, so two processes saving at once do not write the
    // same temporary. The rename then puts the new file in place in one step.
    const std::filesystem::path temporary = file.string() + "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Describe();
        if (!out.flush())
            return Error::WriteFault;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return error ? Status(Error::WriteFault) : Status();
}

std::vector<std::string> ModemStandInSettings::ReadHeard(std::wstring_view port)
{
    std::vector<std::string> heard;
    // A port with no log yields an empty list.
    std::ifstream in(HeardFile(port), std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        heard.push_back(line);
    return heard;
}

void ModemStandInSettings::AppendHeard(std::wstring_view port, std::string_view command)
{
    // The file is opened in append mode on each call; write failures are not reported to the
    // caller.
    std::ofstream out(HeardFile(port), std::ios::binary | std::ios::app);
    out << command << "\n";
}

} // namespace Platform
