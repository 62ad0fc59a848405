// The runtime controller: a small local control server. Other programs of the
// terminal (the agent's runtime-control plug-in among them) connect to
// 127.0.0.1 port 27001, send one command and read a short reply:
//
//   STOP          cancels the waiting input, ends the message loop and the
//                 script                                           -> "OK"
//   PAUSE         pauses the script ("Upgrading... Please wait")   -> "OK"
//   RESTART       tells the agent (in agent mode) and restarts the
//                 script from "system.sys"                         -> "OK"
//   SETFOCUS      brings the main window forward ("VEK MAXIMIZE")   -> "OK"
//   GETIDLETIMER  milliseconds since the script last ran a line or a
//                 link device last wrote                          -> "OK|<ms>"
//   anything else                                                  -> "OK"
//
// A command is one read of at most 255 bytes, compared without regard to
// case; a trailing line end makes it unknown. Each connection is served on a
// thread of its own (LocalCommandServer), so whatever other clients do, a
// command is answered at once; a client that sends nothing within a second
// of real time (also on the manual clock) is closed without a reply.
//
// The port is 27001, or VEK_CONTROLLER_PORT (tests run several runtimes on
// one host). Start listens on it before it starts the accepting thread; a
// port that cannot be had starts no thread: the runtime runs on without it.
//
// Owned by the application object, which starts it after the interpreter
// exists and stops it (Stop, bounded by 10 s of real time for the commands
// still running) before the interpreter goes.
// Effects on the user-interface thread go there as messages: the cancel of a
// waiting input is sent to the main window, the quit posted after it.
#pragma once

#include "app/LocalCommandServer.h"

#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CRuntimeController {
public:
    static constexpr uint16_t kDefaultPort = 27001;
    static constexpr uint32_t kMaxCommandBytes = 255;
    static constexpr uint32_t kClientWaitMs = 1000;
    static constexpr uint32_t kStopWaitMs = 10000;
    static constexpr int kBacklog = 5;

    CRuntimeController();
    ~CRuntimeController();
    CRuntimeController(const CRuntimeController&) = delete;
    CRuntimeController& operator=(const CRuntimeController&) = delete;

    // The port from VEK_CONTROLLER_PORT, else 27001.
    [[nodiscard]] static uint16_t GetConfiguredPort();

    // Listens on port (0: the configured one) and starts the thread that
    // accepts; false when the thread cannot be made (true, and no thread,
    // when the port cannot be had).
    bool Start(uint16_t port = 0);
    // Stops accepting, cancels the connections and waits up to 10 s
    // for the commands still running; idempotent.
    void Stop();

    // The port listened on; 0 until listening (or when it could not be had).
    [[nodiscard]] uint16_t GetListeningPort() const { return m_listeningPort.load(); }
    [[nodiscard]] bool IsRunning() const { return m_thread != nullptr; }

    // The reply to one command, with its effects (the thread's dispatch;
    // public for tests that drive it without a socket).
    std::string Dispatch(std::string_view command);

    // What a send to the main window waits on: cancelled by Stop.
    [[nodiscard]] const Platform::CancelToken& GetCancelToken() const { return m_cancel; }

private:
    // The listening socket on 127.0.0.1:port; none when the port cannot be had.
    static std::unique_ptr<Platform::Socket> Listen(uint16_t port);
    uint32_t Run();

    std::unique_ptr<Platform::Thread> m_thread;
    std::unique_ptr<LocalCommandServer> m_server; // made by Start, closed by Stop
    // Made by Start before the thread, released by Stop after it; the thread
    // accepts on it, Stop cancels it.
    std::unique_ptr<Platform::Socket> m_listener;
    std::atomic<uint16_t> m_listeningPort{0};
    // Cuts short a send to the main window that Stop would otherwise wait on.
    Platform::CancelToken m_cancel;
};
