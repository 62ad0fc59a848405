// Works through a command file: other programs append command lines to it
// (TPipe::WriteLine), and the script's thread takes them from the front one
// by one, runs each against the agent's operation interface and records the
// outcome.
//
//   CNC|host           connect to the host
//   CNO|host|XX|data   connect, then send command XX with the rest of the line
//   CND                disconnect the host "Default" (a host field is not read)
//   anything else      taken out of the file and dropped, nothing recorded
// A missing host is "Default"; host names are at most 128 characters.
//
// The files sit beside the agent's program ("\Program Files\VEK\Agent\"): the
// command file <name>, and beside it with the extension replaced: ".tmp" (the
// line being run, removed afterwards), ".log" (lines that succeeded), ".err"
// (lines whose connect reported a link failure, bit 0x8000 of the link status
// word) and ".cmf" (lines whose connect or command failed, kept as they came,
// so none is lost). Each record is a header
// "*** yyyy/mm/dd hh:mm:ss sssss" (local time, link status word) and the line.
// A log grown past the size limit is moved to "<log name>1.log", then 2, 3, 4
// and 1 again, before the next record is appended.
//
// The link status word is the status that the agent's Connect answered (0
// when connected); the script clears it before each attempt.
//
// A connect that fails is tried again every second; with a time limit, until
// that many seconds after the first attempt have passed, without one for ever,
// the line staying in the command file meanwhile (it is only peeked at until
// it has been run). An empty command file, one that another program holds,
// and a paused script are looked at again after a second. Every pause is on
// the one clock.
//
// States: constructed -> (Start) running <-> (Pause / Resume) paused; the
// destructor, or End, makes Run leave at its next pause or line. Start, End
// and the destructor are for the owner's thread; Pause and Resume for any.
#pragma once

#include "core/TEvent.h"
#include "core/TPipe.h"
#include "core/TThread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class IVekAgent;

class TScript : public VekAgent::TThread {
public:
    static constexpr int32_t kLinkFailure = 0x8000; // in the link status word
    static constexpr uint32_t kPauseMs = 1000;
    static constexpr int32_t kRotationCount = 4;

    // connectLimitSeconds 0: a connect is tried without end. The log size
    // limit comes as its low and high 32-bit halves.
    TScript(IVekAgent* agent, std::wstring_view fileName, uint32_t connectLimitSeconds, uint32_t logLimitLow,
        uint32_t logLimitHigh);
    ~TScript() override;

    bool Pause();
    bool Resume();
    // Makes Run leave at its next pause or line; then Stop joins it.
    void End();

    [[nodiscard]] const std::wstring& GetInputName() const { return m_inputName; }
    [[nodiscard]] const std::wstring& GetTemporaryName() const { return m_temporaryName; }
    [[nodiscard]] const std::wstring& GetErrorName() const { return m_errorName; }
    [[nodiscard]] const std::wstring& GetLogName() const { return m_logName; }
    [[nodiscard]] const std::wstring& GetCommandFileName() const { return m_commandFileName; }
    // How many one-second pauses have begun: a test that sees the count grow
    // may advance the manual clock, and the pause will notice.
    [[nodiscard]] uint64_t GetPausesBegun() const { return m_pausesBegun.load(); }

protected:
    void Run() override;

private:
    enum class Outcome { Waiting, Dropped, Recorded };

    // Takes and runs the command file's first line.
    Outcome RunFirstLine();
    // Tries the connect as long as the rules say; false when the script ends
    // meanwhile. The link status word is left in status.
    bool ConnectWithRetries(std::wstring_view host, int32_t& status, bool& connected);
    // One second on the one clock; false when the script is ending.
    bool PauseOneSecond();
    void RotateLogWhenFull();
    void AppendRecord(const std::wstring& fileName, int32_t status, std::string_view line);

    IVekAgent* m_agent; // not owned
    std::atomic<bool> m_paused{false};
    std::wstring m_inputName;
    std::wstring m_temporaryName;
    std::wstring m_errorName;
    std::wstring m_logName;
    std::wstring m_commandFileName;
    uint32_t m_connectLimitSeconds; // 0: without end
    uint64_t m_logLimitBytes;
    int32_t m_rotation = 1; // the number of the next rotated log, 1..kRotationCount
    TPipe m_input;          // the script thread's only
    VekAgent::TEvent m_ending;
    std::atomic<uint64_t> m_pausesBegun{0};
};
