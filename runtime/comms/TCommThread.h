// The runtime's one communication worker: a thread with a message queue that
// runs one host command at a time for the communication instructions and
// then wakes the interpreter with reason "exchange done".
//
// This is the worker's frame: its settings (terminal and sub-network
// identifiers, host address), the exchange results the interpreter reads,
// the command loop with its reply records, start and stop. The link devices,
// protocols and host command handlers plug into it as they come; until a
// link is open every transfer command answers 3 (rejected), as a command
// without protocol or device does.
//
// Commands (code, reply record): 1 ends the loop; 2 and unknown codes do
// nothing and give no reply; 3 send, 4 receive, 5 check, 6 server mode, 7
// direct output, 8 direct input, 10 modem dial, 11 file print each write
// their result into the reply record, set its event and wake the interpreter.
// The most recently posted command is taken first.
//
// Threads: built and destroyed by the interpreter (user-interface thread);
// the loop runs on its own thread; PostCommand from the interpreter thread;
// the abort counter from the user-interface thread's hot keys.
#pragma once

#include "comms/IVekCommThread.h"
#include "foundation/TThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class TLogicalFiles;

class TCommThread : public TThread, public IVekCommThread {
public:
    enum Command : uint32_t {
        kCmdQuit = 1,
        kCmdConnect = 2,
        kCmdSend = 3,
        kCmdReceive = 4,
        kCmdCheck = 5,
        kCmdServerMode = 6,
        kCmdDirectOut = 7,
        kCmdDirectIn = 8,
        kCmdModemDial = 10,
        kCmdFilePrint = 11,
    };
    // Frame outcomes (results in reply records).
    static constexpr int32_t kResultDone = 5;
    static constexpr int32_t kResultRejected = 3;
    static constexpr int32_t kResultAborted = 10;

    // Suspended, with no device and no protocol.
    TCommThread(TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter);
    ~TCommThread() override;

    // The maker the application object hands the interpreter.
    [[nodiscard]] static std::unique_ptr<IVekCommThread> Make(
        TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter);

    // Queues a command; reply receives its result (none: the interpreter's
    // completion record).
    void PostCommand(uint32_t code, TCommCompletion* reply = nullptr);
    // Counts an abort request (a hot key during a transfer).
    void RequestAbort() { m_abortCounter.fetch_add(1); }
    [[nodiscard]] bool IsBusy() const { return m_busy.load(); }
    [[nodiscard]] const char* GetStageLabel() const { return m_stageLabel; }

    // --- IVekCommThread --------------------------------------------------------
    bool Start() override;
    void PostQuit() override { PostCommand(kCmdQuit); }
    void CloseLink(int32_t mode) override;
    [[nodiscard]] uint32_t GetTerminalID() const override { return m_terminalId.load(); }
    void SetTerminalID(uint32_t value) override { m_terminalId = value; }
    [[nodiscard]] uint32_t GetSubNetID() const override { return m_subNetId.load(); }
    void SetSubNetID(uint32_t value) override { m_subNetId = value; }
    [[nodiscard]] std::wstring GetHostAddress() const override;
    void SetHostAddress(std::wstring_view address) override;
    [[nodiscard]] TCommExchangeResults& GetExchangeResults() override { return m_results; }

protected:
    uint32_t Run() override;

private:
    // Runs one transfer command: its frame outcome.
    int32_t RunCommand(uint32_t code);

    TLogicalFiles& m_files;
    TCommCompletion& m_completion;
    std::function<void()> m_wakeInterpreter;
    char m_stageLabel[32] = {};
    std::atomic<uint32_t> m_terminalId{0};
    std::atomic<uint32_t> m_subNetId{0};
    mutable std::mutex m_lock; // guards m_hostAddress and m_replies
    std::wstring m_hostAddress;
    std::map<uint32_t, TCommCompletion*> m_replies; // by the message parameter
    uint32_t m_nextReply = 1;
    TCommExchangeResults m_results;
    std::atomic<bool> m_busy{false};
    std::atomic<uint32_t> m_abortCounter{0};
};
