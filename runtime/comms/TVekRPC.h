// The RPC text server: a remote program drives the running script over one
// TCP connection with short text lines, and gets one reply line per command.
//
// Wire format (bytes; lines end with CR, LF or CR LF):
//   request  "NNN|COMMAND|arg|arg..."   NNN: three decimal digits, the id
//   reply    "NNN|text\r\n", or "???|text\r\n" when the id cannot be read
// Commands are recognised by their leading letters, tested in this order:
//   STATUS[|d]        at once: d absent or 0 the runtime's version text; 1
//                     "READY" or the running job's program and line
//   CANCEL            at once: empties the queue, ends the running job
//   CALL|name|x|a...  queued: runs procedure name with the arguments a...
//                     (field x is not used); reply 90|91|return values
//   RUN|l1 ESC l2...  queued: runs the lines (ESC, 27, between them); reply 99
//   GETVAR|name       queued: the variable's value
//   SETVAR|name|value queued: "VMV|name|value"; reply the new value
//   SETTIME|14 digits queued: "PGD|W|digits"; reply the terminal's clock
//   EXIT[|code]       queued: variable 99 = code ("0"), then both threads end
// Values in replies are escaped (TVekVariable::Escape); a valid variable
// name is a capital or a digit followed by a digit.
//
// Refusals: a line without a readable id gets "???|INVALID MESSAGE ID", an
// unknown command or a line past kMaxLineBytes "NNN|INVALID COMMAND". A line
// that does not fit the receive buffer is passed over up to its end and then
// refused the same way, by the id it began with; no part of it runs. A
// queued command that finds kMaxQueuedLines lines waiting is dropped and
// answered "NNN|QUEUE FULL" (EXIT always finds room).
//
// No peer is checked: whoever reaches the port may read and set variables,
// run lines and call the programs of the program folder. The port belongs
// behind a firewall (or on a network of trusted hosts only).
//
// Threads. The receiver (this object's CVekThread) reads the connection,
// answers STATUS and CANCEL and queues the rest; the executor (a thread of
// its own, started by the constructor) runs the queued lines one at a time,
// in order, through the script (IVekRemoteScript) while the script is
// stopped. Both send replies; a lock keeps lines whole. The queue and the
// parser share one lock; at most 256 lines wait.
//
// Lifecycle: made by the remote-procedure-call instruction, which then calls
// Start. "EXIT" (or Stop) ends both threads; each sets the event it was
// given as it ends. The destructor stops, joins and closes everything, so it
// is safe at any moment (the runtime's end included).
#pragma once

#include "foundation/CVekThread.h"
#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// What the server asks of the running script; implemented over the
// interpreter by the remote-procedure-call instruction. Called from the
// server's receiver (GetVersionText, GetPosition, CancelJob) and executor
// (the rest) threads.
class IVekRemoteScript {
public:
    enum class JobKind : int32_t { None = 0, Call = 1, Run = 2, SetVariable = 3, SetTime = 4 };
    enum class JobOutcome { Done, MissingProgram, StackOverflow, Aborted };

    struct Job {
        JobKind Kind = JobKind::None;
        std::string Program;                // Call: the procedure's name; otherwise the program's text
        std::vector<std::string> Arguments; // Call: the procedure's arguments
    };

    virtual ~IVekRemoteScript() = default;

    [[nodiscard]] virtual std::string GetVersionText() = 0;
    // The current program's name and line (STATUS 1 while a job runs).
    virtual void GetPosition(std::string& program, uint32_t& line) = 0;
    // Ends the running job: stops fetching, posts "BPX", ends a keyboard wait.
    virtual void CancelJob() = 0;
    // A copy of a numbered variable's value; false when it cannot be read.
    [[nodiscard]] virtual bool GetVariable(std::string_view name, std::string& value) = 0;
    virtual void SetReturnCode(std::string_view code) = 0;
    // Runs job as the script's current program and waits for its end (or
    // Abort); the return values of a Call go to returnValues.
    [[nodiscard]] virtual JobOutcome RunJob(const Job& job, std::vector<std::string>& returnValues) = 0;
    // The terminal's date and time as "%Y%M%D%H%N%S".
    [[nodiscard]] virtual std::string GetClockText() = 0;
    // Ends every present and later RunJob wait at once (the server ends).
    virtual void Abort() = 0;
};

class TVekRPC : public CVekThread {
public:
    enum class Mode : uint8_t { Server = 0, Client = 1 };

    static constexpr uint16_t kDefaultPort = 2010;
    static constexpr size_t kReceiveBufferBytes = 16384;
    static constexpr size_t kMaxLineBytes = 1039;
    static constexpr size_t kMaxQueuedLines = 256;
    static constexpr uint32_t kReconnectPauseMs = 5000;
    static constexpr int kListenBacklog = 10;

    // Server: listens on port (any address). Client: connects to host (a
    // name or a dotted address) and port from Start on. Starts the executor.
    // TXCeptNetwork when the socket cannot be made, bound or listened on, or
    // the executor cannot be started.
    TVekRPC(IVekRemoteScript& script, Mode mode, std::string host, uint16_t port, Platform::Event& receiverDone,
        Platform::Event& executorDone);
    ~TVekRPC() override;

    // Ends both threads without a reply (any thread); the events are set as
    // they end.
    void Stop();
    // The listening port (server mode; useful with port 0).
    [[nodiscard]] uint16_t GetLocalPort() const;

protected:
    uint32_t Run() override;

private:
    // One complete line from the peer; false once it was EXIT (the receiver
    // stops reading). Answers STATUS and CANCEL under the queue lock.
    bool ParseLine(std::string_view line);
    void Answer(int id, std::string_view text);
    void AnswerStatus(int id, std::string_view digit);
    void Cancel(int id);

    void ExecutorLoop();
    // Runs one queued line; false for EXIT.
    bool ExecuteLine(const std::string& line);
    void ExecuteJob(int id, const IVekRemoteScript::Job& job, std::string_view variableName);

    // Receiver steps. ConnectClient: false once stopped.
    bool ConnectClient();
    [[nodiscard]] bool IsConnected();
    void Accept(Platform::Socket& listener);
    // Reads what the connection has and hands each complete line to the
    // parser; false once the parser saw EXIT.
    bool ReadConnection(const std::shared_ptr<Platform::Socket>& connection);
    // Forgets what was received of a connection (a new or a lost one).
    void ClearReceived();
    void DropConnection(const std::shared_ptr<Platform::Socket>& connection);
    [[nodiscard]] std::shared_ptr<Platform::Socket> GetConnection();

    IVekRemoteScript& m_script;
    const Mode m_mode;
    const std::string m_host;
    const uint16_t m_port;
    Platform::Event& m_receiverDone;
    Platform::Event& m_executorDone;

    // The listening socket (server) or the connecting one (client; made
    // anew for each attempt). Guarded by m_socketLock, with m_connection
    // (the accepted connection, or the client's socket once connected;
    // none while there is none) and m_connected.
    mutable std::mutex m_socketLock;
    std::shared_ptr<Platform::Socket> m_main;
    std::shared_ptr<Platform::Socket> m_connection;
    bool m_connected = false;
    std::mutex m_sendLock; // one reply line at a time on the connection
    std::atomic<bool> m_stopping{false};
    Platform::Event m_stopEvent{Platform::ResetMode::Manual}; // cuts the client's pause short

    // The receive buffer (receiver thread only).
    std::unique_ptr<char[]> m_buffer;
    size_t m_buffered = 0;
    bool m_afterCarriageReturn = false; // the last line ended with CR: a LF next belongs to it
    // A line longer than the buffer is being passed over up to its end; its
    // id, -1 when it began with none.
    bool m_passingOver = false;
    int m_passedOverId = -1;

    // The queue of lines for the executor, with the parser.
    std::mutex m_queueLock;
    std::condition_variable m_queued;
    std::deque<std::string> m_queue; // guarded by m_queueLock
    std::atomic<int32_t> m_runningKind{0}; // IVekRemoteScript::JobKind of the job that runs
    std::unique_ptr<Platform::Thread> m_executor;
};
