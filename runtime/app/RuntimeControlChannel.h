// The control channel of a runtime, headless or in the window: how tests,
// and application developers' own CI, drive a running `vek` from outside and
// read what it shows, without sleeping.
//
// The runtime listens on a loopback port of its own and writes the port
// number into "<run folder>/vek.control" (replaced whole; removed at exit).
// A client (RuntimeControlClient, the `vekctl` program) connects, sends one
// command line ending in a line feed and reads the reply up to the close:
// "OK" or "ERR <why>", a line feed, then the command's output.
//
//   advance MS         moves the manual clock (--manual-clock) forward
//   idle               waits until every window thread has nothing to do
//   dump               the window dump (docs/UI-DUMP.md), once idle
//   screenshot FILE    the screen as a PNG host file, once idle: a new file,
//                      or one this runtime wrote and nobody changed since;
//                      a symbolic link is neither followed nor replaced
//   key KEY            presses and releases a key (virtual key: a number,
//                      0xHH, or a name: RETURN, ESCAPE, LEFT, UP, RIGHT,
//                      DOWN, BACK, TAB, SPACE, F1..F24, a letter or digit;
//                      else the terminal's key names of "press")
//   wait-timer [MS]    returns the delay once the script's wait instruction
//                      has armed its timer and the windows are idle (an
//                      advance sent then is never lost); fails after MS
//                      (default 30 s) of real time
//   text TEXT          types the characters
//   tap X Y            a stylus tap at a screen point
//   tick               the tick count
//
// One command per connection. Each connection is served on a thread of its
// own (LocalCommandServer), so a client that sends nothing, or waits long
// for its command, never holds up another; a client's line must come within
// kCommandLineTimeoutMs of real time. Input is injected as the SDL window
// injects it. The run folder is private to the terminal root, so two roots
// on one host are two channels.
//
// Threads: Start and Stop on the runtime's main thread; the channel's thread
// accepts. Stop closes the connections still waiting for their line, ends
// the waits of the commands that run ("idle", "wait-input" ...: they wait in
// slices and answer that the runtime is stopping) and waits at most
// kStopWaitMs of real time for them: no client delays the runtime's exit. A
// command that ran on past it would no longer touch the presenter, which
// goes with the channel's owner.
#pragma once

#include "app/LocalCommandServer.h"

#include "platform/Socket.h"
#include "platform/Thread.h"
#include "platform/ui/HeadlessPresenter.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class RuntimeControlChannel {
public:
    static constexpr char kPortFileName[] = "vek.control";
    static constexpr uint32_t kIdleTimeoutMs = 30000;
    static constexpr size_t kMaxCommandBytes = 4096;
    static constexpr uint32_t kCommandLineTimeoutMs = 2000; // real time
    static constexpr uint32_t kStopWaitMs = 2000;           // real time

    explicit RuntimeControlChannel(Ui::HeadlessPresenter& presenter);
    ~RuntimeControlChannel();
    RuntimeControlChannel(const RuntimeControlChannel&) = delete;
    RuntimeControlChannel& operator=(const RuntimeControlChannel&) = delete;

    // The port file of the current terminal root.
    [[nodiscard]] static std::filesystem::path GetPortFilePath();

    // Listens and writes the port file; false when either fails.
    bool Start();
    // Ends the threads (within kStopWaitMs) and removes the port file;
    // idempotent.
    void Stop();

    // One command's reply (a connection's work; public for tests).
    std::string Execute(std::string_view line);

private:
    class Commands; // shared with the connections' threads
    uint32_t Run();

    std::shared_ptr<Commands> m_commands;
    LocalCommandServer m_server;
    std::unique_ptr<Platform::Socket> m_listener;
    std::unique_ptr<Platform::Thread> m_thread;
    std::atomic<bool> m_stopping{false};
    bool m_wrotePortFile = false; // only its own file is removed
};

// The client side: one command to the runtime of a terminal root.
class RuntimeControlClient {
public:
    // The reply ("OK\n..." or "ERR ...\n"); "ERR no runtime" when the port
    // file is missing or nobody answers.
    [[nodiscard]] static std::string Send(const std::filesystem::path& root, std::string_view command);
};
