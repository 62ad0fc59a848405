#include "platform/terminal/VeksimMedia.h"

#include "platform/terminal/VoiceControl.h"

#include <cstdio>
#include <cstring>
#include <string>

const char kVeksimMediaUsage[] =
    "  say WORDS...                the terminal's voice engine hears the words (one event)\n"
    "  voice                       show the voice engine's state (listening, prompts spoken)\n";

bool IsMediaCommand(const char* command)
{
    return std::strcmp(command, "say") == 0 || std::strcmp(command, "voice") == 0;
}

int MediaCommand(const std::vector<const char*>& args)
{
    const std::string command = args.empty() ? "" : args[0];
    if (command == "say" && args.size() >= 2) {
        std::string words;
        for (size_t i = 1; i < args.size(); ++i)
            words += (i > 1 ? " " : "") + std::string(args[i]);
        if (Platform::VoiceControl::QueueWords(words).Ok())
            return 0;
        std::fprintf(stderr, "veksim: the voice engine hears at most %zu bytes on one line\n",
            Platform::VoiceControl::kMaxWordsBytes);
        return 1;
    }
    if (command == "voice" && args.size() == 1) {
        const std::string state = Platform::VoiceControl::ReadState();
        std::fputs(state.empty() ? "loaded 0\n" : state.c_str(), stdout);
        return 0;
    }
    return 2;
}
