// vekctl: sends one command to the control channel of the headless runtime
// running on a terminal root, and prints what it answers.
//
//   vekctl [--root FOLDER] COMMAND [ARGUMENT...]
//
// The root defaults to VEK_ROOT, then the current folder. Exit status 0 when
// the runtime answered OK, 1 when it answered an error or none runs.
// Commands: docs/HEADLESS.md (advance, idle, dump, screenshot, key, text,
// tap, tick).
#include "app/RuntimeControlChannel.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    int first = 1;
    std::filesystem::path root;
    if (argc > 2 && std::string(argv[1]) == "--root") {
        root = argv[2];
        first = 3;
    } else if (const char* env = std::getenv("VEK_ROOT")) {
        root = env;
    } else {
        root = std::filesystem::current_path();
    }
    if (first >= argc) {
        std::fputs("usage: vekctl [--root FOLDER] COMMAND [ARGUMENT...]\n"
                   "commands: advance MS, idle, dump, screenshot FILE, key KEY, text TEXT, tap X Y, tick\n",
            stderr);
        return 2;
    }
    std::string command;
    for (int i = first; i < argc; ++i) {
        if (!command.empty())
            command += ' ';
        command += argv[i];
    }
    const std::string reply = RuntimeControlClient::Send(root, command);
    const size_t end = reply.find('\n');
    const std::string status = reply.substr(0, end);
    if (status != "OK") {
        std::fprintf(stderr, "vekctl: %s\n", status.c_str());
        return 1;
    }
    if (end != std::string::npos)
        std::fputs(reply.c_str() + end + 1, stdout);
    return 0;
}
