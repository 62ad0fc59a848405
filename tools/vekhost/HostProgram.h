// vekhost run as a child process whose output lines are read back: for the
// link tests and the link benchmark. The program ends by itself once its
// task is done (or after its idle time); Close collects its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace VekHost {

class HostProgram {
public:
    // program: the vekhost binary; arguments as on its command line.
    HostProgram(const std::string& program, const std::string& arguments)
    {
        const std::string command = program + " --idle-ms 20000 " + arguments + " 2>&1";
        m_pipe = ::popen(command.c_str(), "r");
    }
    ~HostProgram() { Close(); }
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    [[nodiscard]] bool IsRunning() const { return m_pipe != nullptr; }

    // The next line without its newline; "" at the end.
    std::string ReadLine()
    {
        char line[512] = {};
        if (!m_pipe || !std::fgets(line, sizeof line, m_pipe))
            return "";
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // What its first line tells after "ready " (a port or a path); "" when
    // the first line is something else.
    std::string Ready()
    {
        const std::string line = ReadLine();
        return line.rfind("ready ", 0) == 0 ? line.substr(6) : "";
    }
    // Every further line, to the program's end.
    std::vector<std::string> Rest()
    {
        std::vector<std::string> lines;
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            lines.push_back(line);
        return lines;
    }
    // The exit status (-1 when it did not exit normally).
    int Close()
    {
        if (!m_pipe)
            return -1;
        const int status = ::pclose(m_pipe);
        m_pipe = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    FILE* m_pipe = nullptr;
};

} // namespace VekHost
