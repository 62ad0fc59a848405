/*
 * Starts host programs for terminal program names and lists running processes from /proc.
 * StartProcess resolves the name against the program folder, checks for a regular, executable
 * file, splits the command line with SplitCommandLine, puts the resolved path first as argv[0] and
 * spawns it with the process's environment. The child is reaped either by the caller or by a
 * detached thread, so it does not stay a zombie. ListProcesses walks the numeric /proc entries and
 * names each with ExecutableNameOf.
 */
#include "platform/Process.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace Platform {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path)
{
    // stat follows links, and a directory or device does not count as a file.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The host program of a name: a host path as given, a bare name from the
// program folder, where a terminal ".exe" may be dropped.
fs::path ResolveProgram(std::wstring_view program)
{
    const std::string name = WideToUtf8(program);
    // Any slash makes it a host path, relative ones included, used as given.
    if (name.find('/') != std::string::npos)
        return name;
    const fs::path folder = GetProgramFolder();
    if (IsFile(folder / name))
        return folder / name;
    // ".exe" is dropped only when the full name is not a file: "tool.exe" becomes folder/tool. The
    // suffix is ASCII, so cutting four UTF-8 bytes matches cutting four wide characters.
    if (name.size() > 4 && EqualsNoCase(program.substr(program.size() - 4), L".exe"))
        return folder / name.substr(0, name.size() - 4);
    // The unchanged name is returned so StartProcess reports FileNotFound for it.
    return folder / name;
}

std::string ReadFirstLine(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Reading up to the first NUL takes only the first argument of cmdline, and all of comm but
    // its newline.
    std::getline(in, line, '\0');
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

std::string ExecutableNameOf(const fs::path& processFolder)
{
    std::error_code error;
    // The exe link of another user's process is often unreadable, which falls through to cmdline
    // and then comm.
    fs::path exe = fs::read_symlink(processFolder / "exe", error);
    if (!error) {
        std::string name = exe.filename().string();
        const std::string deleted = " (deleted)";
        // The kernel appends " (deleted)" to the link of a program whose file was removed; it is
        // cut off.
        if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
            name.resize(name.size() - deleted.size());
        return name;
    }
    std::string first = ReadFirstLine(processFolder / "cmdline");
    if (!first.empty())
        return fs::path(first).filename().string();
    std::string comm = ReadFirstLine(processFolder / "comm");
    return comm;
}

} // namespace

// Quotes toggle grouping and are dropped; blanks or tabs outside quotes end an argument, and runs
// of them add nothing. any lets a pair of quotes alone make an empty argument: a "b c" "" gives a,
// "b c" and an empty one.
std::vector<std::string> SplitCommandLine(std::wstring_view commandLine)
{
    std::vector<std::string> arguments;
    std::wstring current;
    bool inQuotes = false;
    bool any = false;
    for (wchar_t c : commandLine) {
        if (c == L'"') {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == L' ' || c == L'\t') && !inQuotes) {
            if (any)
                arguments.push_back(WideToUtf8(current));
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments.push_back(WideToUtf8(current));
    return arguments;
}

Result<StartedProcess> StartProcess(std::wstring_view program, std::wstring_view commandLine,
    ProcessWait wait)
{
    const fs::path path = ResolveProgram(program);
    if (!IsFile(path))
        return Error::FileNotFound;
    // access checks with the real user and group ids.
    if (::access(path.c_str(), X_OK) != 0)
        return Error::AccessDenied;
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    // argv[0] is the resolved path, ahead of the split arguments.
    arguments.insert(arguments.begin(), path.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns the error number itself rather than setting errno.
    const int failed = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0)
        return failed == ENOENT ? Error::FileNotFound
            : failed == EACCES || failed == ENOEXEC ? Error::AccessDenied
                                                    : ErrorFromErrno(failed);
    StartedProcess started;
    started.ProcessId = static_cast<uint32_t>(pid);
    if (wait == ProcessWait::None) {
        // The detached thread waits for the child, retrying when interrupted, so it is reaped
        // without the caller.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return started;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return ErrorFromErrno(errno);
    }
    // Example: a program killed by SIGKILL (9) gives 137; any other status gives -1.
    started.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status)
        : WIFSIGNALED(status)            ? 128 + WTERMSIG(status)
                                         : -1;
    return started;
}

Result<std::vector<ProcessEntry>> ListProcesses()
{
    std::error_code error;
    fs::directory_iterator it("/proc", error);
    // Only a failure to open /proc is an error; a failure while reading stops the list and returns
    // what was gathered.
    if (error)
        return ErrorFromErrno(error.value());
    std::vector<ProcessEntry> processes;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        // Only entries named wholly by digits are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string executable = ExecutableNameOf(it->path());
        if (executable.empty())
            continue; // ended meanwhile
        ProcessEntry entry;
        entry.ExecutableName = Utf8ToWide(executable);
        entry.ProcessId = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
        processes.push_back(std::move(entry));
    }
    return processes;
}

} // namespace Platform
