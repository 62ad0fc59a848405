/*
 * Implements the real runtime control. It reads the runtime program's version block for the
 * version and build date, and talks to the runtime's controller over a loopback TCP connection.
 * PauseRuntime and RestartRuntime both go through SendRuntimeCommand. That function checks the
 * single-instance mutex, connects, sends the command and waits up to a second for an "OK".
 * RestartRuntime starts the program itself when no runtime holds the mutex. The build date is
 * rewritten from word-day-year text into day/month/year.
 */
#include "hostsysvars/VekPluginRuntimeControl.h"

#include "links/VersionBlock.h"

#include "platform/NamedObjects.h"
#include "platform/Process.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VekAgent {

namespace {

constexpr uint16_t kDefaultControllerPort = 27001;
constexpr uint32_t kAnswerWaitMs = 1000;
constexpr uint32_t kConnectWaitMs = 1000;

// Month from the three letters of its name, by the letters that tell them
// apart.
int MonthOf(const char* word)
{
    // Only the third letter is checked, then the first or second where two names share it. "Jun"
    // has 'n' with 'u' second, so 6; "Mar" and "Apr" share 'r' and split on 'M'. Any unlisted
    // third letter gives 12.
    switch (word[2]) {
    case 'n':
        return word[1] == 'a' ? 1 : 6;
    case 'b':
        return 2;
    case 'r':
        return word[0] == 'M' ? 3 : 4;
    case 'y':
        return 5;
    case 'l':
        return 7;
    case 'g':
        return 8;
    case 'p':
        return 9;
    case 't':
        return 10;
    case 'v':
        return 11;
    default:
        return 12;
    }
}

// A text value of the runtime program's version block.
bool ReadRuntimeString(std::string_view key, char* out, size_t size)
{
    const std::wstring program = (Platform::GetProgramFolder() / "vek").wstring();
    return ReadVersionString(program.c_str(), key, out, size);
}

} // namespace

bool IsRuntimeRunning()
{
    return Platform::NamedObjectExists(kRuntimeMutexName);
}

uint16_t GetRuntimeControllerPort()
{
    if (const char* text = std::getenv("VEK_CONTROLLER_PORT")) {
        char* end = nullptr;
        const unsigned long port = std::strtoul(text, &end, 10);
        // The whole text must be digits naming a port from 1 to 65535. "8080" is taken, while
        // "80x", "0" or "70000" fall back to the default.
        if (end != text && *end == '\0' && port > 0 && port <= 0xFFFF)
            return static_cast<uint16_t>(port);
    }
    return kDefaultControllerPort;
}

bool SendRuntimeCommand(std::string_view command)
{
    if (!IsRuntimeRunning())
        return false;
    auto socket = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!socket)
        return false;
    if (!(*socket)->Connect("127.0.0.1", GetRuntimeControllerPort(), kConnectWaitMs))
        return false;
    (void)(*socket)->SendAll(command.data(), command.size());
    auto readable = (*socket)->PollReadable(kAnswerWaitMs);
    if (!readable || !*readable)
        return false;
    // The buffer is one byte longer than the read, so it stays zero-terminated. The comparison
    // uses only the received count, so "OK" with anything after it fails.
    std::array<char, 257> answer {};
    auto received = (*socket)->Receive(answer.data(), 256, kAnswerWaitMs);
    if (!received)
        return false;
    return Platform::AnsiEqualsNoCase(std::string_view(answer.data(), *received), "OK");
}

std::string FormatBuildDate(std::string_view text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::string(text);
    char word[16] = {};
    int day = 0;
    int year = 0;
    // Only the first 64 characters are scanned, and %15s keeps the word within its 16-byte buffer.
    const std::string copy(text.substr(0, 64));
    if (std::sscanf(copy.c_str(), "%15s %d %d", word, &day, &year) < 3 || std::strlen(word) < 3)
        return std::string(text);
    char formatted[32];
    // For "Aug 27 2010", MonthOf sees 'g' and gives 8, so the result is "27/08/2010". The modulos
    // keep each field within its width.
    std::snprintf(formatted, sizeof formatted, "%02d/%02d/%04d", day % 100, MonthOf(word), year % 10000);
    return formatted;
}

bool VekPluginRuntimeControl::PauseRuntime()
{
    return SendRuntimeCommand("PAUSE");
}

bool VekPluginRuntimeControl::RestartRuntime()
{
    if (IsRuntimeRunning())
        return SendRuntimeCommand("RESTART");
    // Exactly the runtime program of this installation, never whatever file
    // of a folder happens to match a name.
    return Platform::StartProcess(kRuntimeProgram, L"", Platform::ProcessWait::None).Ok();
}

bool VekPluginRuntimeControl::GetRuntimeVersion(char* out, size_t size)
{
    return out && size > 0 && ReadRuntimeString("FileVersion", out, size);
}

bool VekPluginRuntimeControl::GetRuntimeBuildDate(char* out, size_t size)
{
    if (!out || size == 0 || !ReadRuntimeString("Build Date", out, size))
        return false;
    // The formatted text is copied out of out into a string before snprintf overwrites out,
    // cutting the result to size bytes.
    const std::string formatted = FormatBuildDate(out);
    std::snprintf(out, size, "%s", formatted.c_str());
    return true;
}

} // namespace VekAgent
