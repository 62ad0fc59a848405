/*
 * Runs a command file one line at a time on the script's own thread. Run loops until the ending
 * event is set and pauses a second whenever the script is paused or no line could be taken.
 * RunFirstLine only peeks at the first line while the connect is tried, so a line whose retries
 * End cuts short stays in the file. Once the connect is settled, it takes the line, runs it
 * through the agent and appends a timestamped record to the error, log or command-failure file. A
 * log past its limit is rotated before the record is added.
 */
#include "core/TScript.h"

#include "core/FileFunctions.h"
#include "core/TFile.h"
#include "core/Tokenizers.h"
#include "links/TerminalLibrary.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "rpc/IVekAgent.h"

#include <span>
#include <vector>

namespace {

constexpr size_t kScriptHostChars = 128;
constexpr size_t kScriptLineBytes = 1024;
constexpr uint32_t kScriptEndGraceMs = 30000;

// The name with the extension of its last component replaced (or appended).
std::wstring ScriptNameWithExtension(const std::wstring& name, std::wstring_view extension)
{
    const size_t slash = name.rfind(L'\\');
    const size_t dot = name.rfind(L'.');
    // A dot counts only after the last backslash: "\A.B\cmd" gives "\A.B\cmd.tmp", "\A\cmd.txt"
    // gives "\A\cmd.tmp", and an empty extension just strips it.
    const bool hasDot = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasDot ? name.substr(0, dot) : name) + std::wstring(extension);
}

} // namespace

// The log limit joins its halves: low 0x100000 and high 0 give 1048576 bytes.
TScript::TScript(IVekAgent* agent, std::wstring_view fileName, uint32_t connectLimitSeconds, uint32_t logLimitLow,
    uint32_t logLimitHigh)
    : m_agent(agent),
      m_inputName(std::wstring(VekAgent::kAgentProgramFolder) + L"\\" + std::wstring(fileName)),
      m_temporaryName(ScriptNameWithExtension(m_inputName, L".tmp")),
      m_errorName(ScriptNameWithExtension(m_inputName, L".err")),
      m_logName(ScriptNameWithExtension(m_inputName, L".log")),
      m_commandFileName(ScriptNameWithExtension(m_inputName, L".cmf")),
      m_connectLimitSeconds(connectLimitSeconds),
      m_logLimitBytes((uint64_t{logLimitHigh} << 32) | logLimitLow),
      m_input(m_inputName)
{
}

TScript::~TScript()
{
    // Setting the ending event first lets a pausing Run return, so the bounded join below can end.
    End();
    (void)Stop(kScriptEndGraceMs);
}

bool TScript::Pause()
{
    m_paused = true;
    return true;
}

bool TScript::Resume()
{
    m_paused = false;
    return true;
}

void TScript::End()
{
    m_ending.Set();
}

bool TScript::PauseOneSecond()
{
    // The deadline is chosen before the pause is made known, so an advance
    // of the manual clock that follows the count is never lost.
    const uint64_t deadline = Platform::ClockNowMs() + kPauseMs;
    m_pausesBegun.fetch_add(1);
    // A true WaitUntil means the ending event came before the deadline.
    return !m_ending.WaitUntil(deadline);
}

void TScript::Run()
{
    while (!m_ending.IsSet()) {
        // Dropped and Recorded go on to the next line without a pause.
        if (m_paused.load() || RunFirstLine() == Outcome::Waiting) {
            if (!PauseOneSecond())
                return;
        }
    }
}

bool TScript::ConnectWithRetries(std::wstring_view host, int32_t& status, bool& connected)
{
    const uint64_t first = Platform::ClockNowMs();
    for (;;) {
        status = 0;
        connected = m_agent != nullptr && m_agent->Connect(host, L"", &status);
        // A reported link-failure bit stops the retries at once, and the line goes to the error
        // file.
        if (connected || (status & kLinkFailure) != 0)
            return true;
        // Example: a limit of 10 allows retries until 10000 ms after the first attempt, then
        // returns true with connected false.
        if (m_connectLimitSeconds != 0 && Platform::ClockNowMs() - first >= uint64_t{m_connectLimitSeconds} * 1000)
            return true;
        if (!PauseOneSecond())
            return false;
    }
}

TScript::Outcome TScript::RunFirstLine()
{
    char peeked[kScriptLineBytes];
    if (m_input.PeekLine(peeked, sizeof peeked) == nullptr)
        return Outcome::Waiting;
    const std::string line(peeked);

    std::vector<char> fields(line.begin(), line.end());
    fields.push_back('\0');
    char* saved = nullptr;
    // Splitting a copy keeps line whole for the records; saved then points past the verb for the
    // fields that follow.
    const char* verbField = StrTokR(fields.data(), "|", &saved);
    const std::string_view verb = verbField != nullptr ? verbField : "";
    const bool isConnect = verb == "CNC" || verb == "CNO";
    const bool known = isConnect || verb == "CND";

    std::wstring host = L"Default";
    int32_t status = 0;
    bool connected = false;
    if (isConnect) {
        if (const char* field = StrTokR(nullptr, "|", &saved))
            host = Platform::AnsiToWide(std::string_view(field).substr(0, kScriptHostChars));
        if (!ConnectWithRetries(host, status, connected))
            return Outcome::Waiting; // ending: the line stays for the next start
    }

    char taken[kScriptLineBytes];
    // When a writer holds the file this turn, the whole line, including its connect, runs again
    // next turn.
    if (m_input.ReadLine(taken, sizeof taken) == nullptr)
        return Outcome::Waiting; // held by a writer this turn: try again
    if (!known)
        return Outcome::Dropped;

    bool succeeded = false;
    // A connect verb runs its command only when the connect succeeded with status 0.
    if (status == 0 && (!isConnect || connected)) {
        VekAgent::TFile running;
        if (running.Open(m_temporaryName, VekAgent::TFile::kModeCreate)) {
            (void)running.WriteLine(line);
            running.Close();
        }
        int32_t commandStatus = 0;
        if (verb == "CNO") {
            succeeded = true;
            if (const char* code = StrTokR(nullptr, "|", &saved)) {
                // The code field's first two characters form the command; a one-character code
                // gets '\0' as its second.
                const TAgentCommand command{code[0], code[0] != '\0' ? code[1] : '\0'};
                // The data is what follows the code field, unsplit.
                const std::string_view rest = saved != nullptr ? std::string_view(saved) : std::string_view();
                succeeded = m_agent->Send(host, command,
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()),
                    &commandStatus);
            }
        } else if (verb == "CNC") {
            succeeded = true;
        } else {
            succeeded = m_agent != nullptr && m_agent->Disconnect(L"Default", &commandStatus);
        }
        (void)DeleteMatchingFiles(m_temporaryName);
    }

    // A link failure takes precedence; a failed connect or command goes to the command-failure
    // file so the line is kept.
    if ((status & kLinkFailure) != 0) {
        AppendRecord(m_errorName, status, line);
    } else if (succeeded) {
        RotateLogWhenFull();
        AppendRecord(m_logName, status, line);
    } else {
        AppendRecord(m_commandFileName, status, line);
    }
    return Outcome::Recorded;
}

void TScript::RotateLogWhenFull()
{
    uint64_t size = 0;
    if (!GetFileTimesAndSize(m_logName, &size, nullptr, nullptr, nullptr) || size <= m_logLimitBytes)
        return;
    // Example: "x.log" with m_rotation 4 moves to "x4.log", and the next rotation uses 1.
    const std::wstring rotated = ScriptNameWithExtension(m_logName, L"") + std::to_wstring(m_rotation) + L".log";
    m_rotation = m_rotation >= kRotationCount ? 1 : m_rotation + 1;
    (void)DeleteMatchingFiles(rotated);
    (void)MoveFilePath(m_logName, rotated);
}

void TScript::AppendRecord(const std::wstring& fileName, int32_t status, std::string_view line)
{
    VekAgent::TFile output;
    if (!output.Open(fileName, VekAgent::TFile::kModeReadWrite))
        return; // skipped: nothing else can be done with the record
    const Platform::LocalTime now = Platform::GetLocalTime();
    (void)output.Printf("*** %04d/%02d/%02d %02d:%02d:%02d %05d\r\n", now.Year, now.Month, now.Day, now.Hour,
        now.Minute, now.Second, status);
    (void)output.WriteLine(line);
    output.Close();
}
