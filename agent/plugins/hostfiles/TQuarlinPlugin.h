// The agent's default host plug-in (library "Quarlin", sort key 1): the host
// side of the terminal's file system. It receives files from a host block by
// block, sends files (one, or every file a pattern matches) block by block,
// copies, appends, renames and deletes files, writes folder listings into a
// file, reports status (version, a file's size and CRC, sizes of the data
// files), reads and sets the clock, and hands every command it does not know
// to the connection's inbox, where the runtime finds it.
//
// Host paths go through TQuarlinPaths: aliases expanded, and refused ("RJ")
// when they would reach outside the terminal root. A received file is written
// to a temporary beside its target and takes the target's name in one step
// once its last block checks out, so a failed, refused or interrupted receive
// (a crash included) leaves the old file whole.
//
// Threads: OnCommand on the agent's host receiver thread; OnData, IsBusy and
// ResetSession on the connection's send thread; AddSession and RemoveSession
// on whatever thread opens or destroys a connection; the inactivity timer's
// abort on the platform's timer thread. Each connection has its own record
// (TQuarlinSession) under its own lock. The only blocking wait is the one for
// a file the terminal requested ("FR" sent): it ends when the file is in,
// when the receive fails, or when the 15-second inactivity timer gives up.
//
// Made by InstanciateClass, destroyed by Release (PluginExports.h).
#pragma once

#include "core/THostPlugin.h"
#include "hostfiles/TQuarlinPaths.h"
#include "hostfiles/TQuarlinSession.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace VekAgent {

class TQuarlinPlugin final : public THostPlugin {
public:
    static constexpr intptr_t kSortKey = 1;
    // Milliseconds of silence before an incomplete receive is given up.
    static constexpr uint32_t kInactivityMs = 15000;

    TQuarlinPlugin();
    // For tests: aliases given rather than loaded.
    explicit TQuarlinPlugin(TQuarlinPaths paths);
    ~TQuarlinPlugin() override;

    bool OnAbort(IConnection* connection) override;
    bool OnCommand(IConnection* connection) override;
    bool OnData(IConnection* connection, uint8_t* started) override;
    int32_t ResetSession(IConnection* connection) override;
    uint8_t IsBusy(IConnection* connection) override;
    void AddSession(IConnection* connection) override;
    void RemoveSession(IConnection* connection) override;

    [[nodiscard]] const TQuarlinPaths& GetPaths() const { return m_paths; }

private:
    using TSessionPtr = std::shared_ptr<TQuarlinSession>;
    class TSessionLock;

    [[nodiscard]] TSessionPtr FindSession(IConnection* connection);
    [[nodiscard]] TSessionPtr FindOrAddSession(IConnection* connection);

    // Receiving ("TF", "TM" from the host).
    void Receive(
        IConnection* connection, const TSessionPtr& session, TSessionLock& lock, std::string_view data);
    void FailReceive(IConnection* connection, TQuarlinSession& session, TSessionLock& lock, const char* text);
    // Sending (the queued "TF", "TM"): the next block into the packet.
    bool SendBlock(
        IConnection* connection, TQuarlinSession& session, TProtocol::TPacket& packet, uint8_t* started);
    // The requested file ("FR" queued): waits for it after the request went.
    bool AwaitRequestedFile(IConnection* connection, const TSessionPtr& session, uint8_t* started);
    // Closes the sent file after its last block and applies the after-send action.
    void FinishSentFile(TQuarlinSession& session);
    // Moves the search to its next file; false when none is left.
    bool NextSearchFile(TQuarlinSession& session);

    // Commands.
    bool FileRequest(IConnection* connection, std::string_view data);
    bool SetClock(IConnection* connection, std::string_view data);
    bool Status(IConnection* connection, std::string_view data);
    bool DeleteProjectFiles(IConnection* connection, std::string_view data);
    bool Listing(IConnection* connection, std::string_view data);
    bool CheckFile(IConnection* connection, std::string_view data);
    bool Append(IConnection* connection, std::string_view data);
    bool Copy(IConnection* connection, std::string_view data);
    bool Delete(IConnection* connection, std::string_view data);
    bool Rename(IConnection* connection, std::string_view data);
    // The two names of "source|target" data resolved; false for bad fields or
    // a refused name.
    bool ResolvePair(std::string_view data, std::wstring& first, std::wstring& second) const;
    // Sends a packet and answers "AK" when it was queued, "BS" when not.
    static bool SendAndAcknowledge(IConnection* connection, TCommand command, std::string_view data);

    // The inactivity timer of a session (under its lock).
    void StartTimer(const TSessionPtr& session, TSessionLock& lock);
    static void StopTimer(TQuarlinSession& session, TSessionLock& lock);
    void OnTimer(const std::weak_ptr<TQuarlinSession>& session, uint64_t generation);
    static void SignalDone(TQuarlinSession& session);
    // OnAbort's work, under the session's lock.
    static void Abort(TQuarlinSession& session, TSessionLock& lock);

    // The status texts.
    [[nodiscard]] std::string StatusText(char request, std::string_view data);
    [[nodiscard]] const std::string& GetVersionText();

    TQuarlinPaths m_paths;
    std::mutex m_sessionsLock; // guards m_sessions
    std::map<IConnection*, TSessionPtr> m_sessions;
    std::once_flag m_versionOnce;
    std::string m_versionText; // the library's file version, "?" when unknown
};

} // namespace VekAgent
