/*
 * Runs veksim's imager command. "take NAME" queues a picture through ImagerControl and turns a
 * failed status into a message on stderr. "status" prints the published state, then whether a
 * picture waits. Any other argument shape prints the usage and exits 2.
 */
#include "platform/terminal/VeksimImager.h"

#include "platform/terminal/ImagerControl.h"

#include <cstdio>
#include <cstring>
#include <string>

int ImagerCommand(const std::vector<const char*>& args)
{
    using Platform::ImagerControl;
    if (args.size() == 3 && std::strcmp(args[1], "take") == 0) {
        const Platform::Status status = ImagerControl::QueuePicture(args[2]);
        if (status.Ok())
            return 0;
        if (status.GetError() == Platform::Error::FileNotFound)
            std::fprintf(stderr, "veksim: the folder \\Imager of the terminal root has no picture %s\n", args[2]);
        else
            std::fprintf(stderr, "veksim: %s is no file name of the folder \\Imager\n", args[2]);
        return 1;
    }
    if (args.size() == 2 && std::strcmp(args[1], "status") == 0) {
        const std::string state = ImagerControl::ReadState();
        // Before any state was published, ReadState is empty and the state prints as "initialized
        // 0".
        std::fputs(state.empty() ? "initialized 0\n" : state.c_str(), stdout);
        std::printf("queued %d\n", ImagerControl::HasQueuedPicture() ? 1 : 0);
        return 0;
    }
    std::fputs("usage: veksim imager take NAME | imager status\n", stderr);
    return 2;
}
