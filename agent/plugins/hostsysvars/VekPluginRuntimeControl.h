// How the system-variable plug-in reaches the runtime on the same terminal:
// its single-instance mutex tells whether it runs, its controller port
// (127.0.0.1, 27001 or VEK_CONTROLLER_PORT) takes "PAUSE" and "RESTART", and
// its program file carries the version block read for VEK_VER and VEK_DTE.
//
// IVekPluginRuntimeControl is the contract (a test may put its own in the
// plug-in); VekPluginRuntimeControl is the real one. Stateless: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VekAgent {

class IVekPluginRuntimeControl {
public:
    virtual ~IVekPluginRuntimeControl() = default;
    virtual bool PauseRuntime() = 0;
    virtual bool RestartRuntime() = 0;
    // The runtime's file version into out (8-bit text, at most size bytes
    // with its zero); false when it cannot be read.
    virtual bool GetRuntimeVersion(char* out, size_t size) = 0;
    // The runtime's build date as day/month/year, the same way.
    virtual bool GetRuntimeBuildDate(char* out, size_t size) = 0;
};

class VekPluginRuntimeControl final : public IVekPluginRuntimeControl {
public:
    // "PAUSE" to the controller; false when the runtime does not run or does
    // not answer "OK".
    bool PauseRuntime() override;
    // "RESTART" to a running runtime; otherwise the runtime program is
    // started (true when its process was made).
    bool RestartRuntime() override;
    bool GetRuntimeVersion(char* out, size_t size) override;
    bool GetRuntimeBuildDate(char* out, size_t size) override;
};

// The name of the runtime's single-instance mutex.
inline constexpr char kRuntimeMutexName[] = "VEK_RUNTIME_UNIQUE_MTX";
// The runtime program, a bare name started from the program folder.
inline constexpr wchar_t kRuntimeProgram[] = L"vek";

// True while a runtime holds its single-instance mutex. Only looks: it never
// creates the mutex, so a runtime starting meanwhile is not turned away.
[[nodiscard]] bool IsRuntimeRunning();
// The controller's port: VEK_CONTROLLER_PORT when it holds one, else 27001.
[[nodiscard]] uint16_t GetRuntimeControllerPort();
// One command to the runtime's controller: true when it answered "OK" (any
// letter case) within a second. No socket is opened when the runtime does
// not run.
bool SendRuntimeCommand(std::string_view command);
// A build date "Aug 27 2010" as "27/08/2010"; any text that does not begin
// with a letter or does not read as a word, a day and a year is kept.
[[nodiscard]] std::string FormatBuildDate(std::string_view text);

} // namespace VekAgent
