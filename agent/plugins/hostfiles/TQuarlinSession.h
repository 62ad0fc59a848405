// The file-transfer plug-in's record of one connection: the file it receives
// or sends, the search of a send that covers several files, the expected
// block sequence, the inactivity timer and the completion the requested-file
// wait looks for.
//
// One per connection, made by AddSession and dropped by RemoveSession; shared
// (std::shared_ptr) so that a call in progress keeps its record alive. Every
// field is guarded by Lock: the host receiver (received blocks, commands),
// the connection's send thread (blocks sent, the requested-file wait) and the
// timer thread (the inactivity abort) each take it. Nothing waits while
// holding it, and no timer is cancelled under it (a firing timer takes it).
#pragma once

#include "core/IConnection.h"

#include "platform/File.h"
#include "platform/FileFind.h"
#include "platform/ReplaceFile.h"
#include "platform/Timer.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VekAgent {

struct TQuarlinSession {
    // What to do with a file once it has been sent.
    enum class TAfterSend { None, Delete, Move };

    explicit TQuarlinSession(IConnection* connection)
        : Connection(connection)
    {
    }

    IConnection* const Connection; // the lookup key; never called through after RemoveSession

    std::mutex Lock; // guards everything below
    bool Active = false; // a transfer runs on this connection
    char Sequence = 'F'; // expected or next block: 'F' before a file's first, then '0'..'9'

    // Receiving: the new content goes to a temporary beside the target and
    // takes the target's name only when the last block checks out.
    std::optional<Platform::FileReplacement> Incoming;
    std::wstring IncomingName; // the target's terminal path
    uint64_t IncomingAnnounced = 0; // bytes the first block announced
    uint64_t IncomingWritten = 0; // bytes written so far

    // Sending.
    Platform::File Outgoing; // the file being sent (closed when none)
    std::wstring OutgoingName; // its terminal path; empty when none is open
    std::string RemoteName; // the name written into the first and last block headers
    Platform::FileFind Search; // the files of the request still to send
    std::wstring SearchFolder; // the pattern's folder, with its separator
    bool Finished = false; // the open file's last block is built
    TAfterSend AfterSend = TAfterSend::None;

    // The inactivity timer: a new one for each start; a callback of an older
    // one finds another generation and does nothing.
    std::unique_ptr<Platform::Timer> Timer;
    uint64_t TimerGeneration = 0;

    // Completion: Done is what IsBusy answers; DoneSignal, the manual-reset
    // event of the requested-file wait, is waited on through DoneChanged.
    bool Done = false;
    bool DoneSignal = false;
    std::condition_variable DoneChanged;
};

} // namespace VekAgent
