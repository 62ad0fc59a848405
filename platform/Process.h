// Programs started by name and the list of running processes.
//
// StartProcess runs a program with a command line: a bare name is taken from
// the program folder (GetProgramFolder; "name.exe" also finds "name"), a name
// with a "/" is a host path. The command line is split into arguments at
// blanks, double quotes grouping ("a b" is one argument). With
// ProcessWait::UntilExit the call returns the exit code (128 + the signal
// number for a program ended by a signal); without, the process runs on and is
// reaped in the background.
//
// ListProcesses reads /proc: the executable's file name (else the first
// argument's, else the kernel's short name) and the process id of every
// running process that can be seen.
//
// Thread-safe.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class ProcessWait { None, UntilExit };

struct StartedProcess {
    uint32_t ProcessId = 0;
    std::optional<int> ExitCode; // with ProcessWait::UntilExit
};

// FileNotFound (2) when the program does not exist, AccessDenied (5) when it
// cannot be run.
[[nodiscard]] Result<StartedProcess> StartProcess(std::wstring_view program,
    std::wstring_view commandLine, ProcessWait wait);

struct ProcessEntry {
    std::wstring ExecutableName; // file name only, e.g. L"vekagent"
    uint32_t ProcessId = 0;
};

[[nodiscard]] Result<std::vector<ProcessEntry>> ListProcesses();

// Splits a command line as StartProcess does.
[[nodiscard]] std::vector<std::string> SplitCommandLine(std::wstring_view commandLine);

} // namespace Platform
