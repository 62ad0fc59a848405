/*
 * Handles veksim's voice and camera commands. IsMediaCommand lets the caller pick them out by
 * their first word, and MediaCommand dispatches on that word and the argument count. "say" joins
 * the words and queues them with VoiceControl, "camera FILE" queues a picture with CameraControl
 * and turns its error into a message, and the bare "voice" and "camera" print the published state.
 */
#include "platform/terminal/VeksimMedia.h"

#include "platform/terminal/CameraControl.h"
#include "platform/terminal/VoiceControl.h"

#include <cstdio>
#include <cstring>
#include <string>

const char kVeksimMediaUsage[] =
    "  say WORDS...                the terminal's voice engine hears the words (one event)\n"
    "  voice                       show the voice engine's state (listening, prompts spoken)\n"
    "  camera FILE                 the camera takes the picture FILE (a JPEG or PNG file) at a\n"
    "                              snap after those given before (copied to the root's \\Camera)\n"
    "  camera                      show the camera's state (preview, settings, pictures waiting)\n";

bool IsMediaCommand(const char* command)
{
    return std::strcmp(command, "say") == 0 || std::strcmp(command, "voice") == 0
        || std::strcmp(command, "camera") == 0;
}

int MediaCommand(const std::vector<const char*>& args)
{
    // An empty vector compares as no command and ends at the usage result 2.
    const std::string command = args.empty() ? "" : args[0];
    if (command == "say" && args.size() >= 2) {
        std::string words;
        // Arguments are joined with single spaces: {"say", "open", "door"} queues "open door".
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
    if (command == "camera" && args.size() == 2) {
        const Platform::Status status = Platform::CameraControl::QueuePicture(args[1]);
        if (status.Ok())
            return 0;
        // Each expected error of QueuePicture gets its own message; any other error prints its
        // numeric code.
        switch (status.GetError()) {
        case Platform::Error::FileNotFound: std::fprintf(stderr, "veksim: cannot read %s\n", args[1]); break;
        case Platform::Error::InvalidData:
            std::fprintf(stderr, "veksim: %s is no JPEG or PNG picture\n", args[1]);
            break;
        case Platform::Error::InvalidParameter:
            std::fprintf(stderr, "veksim: %s is empty or larger than %zu bytes\n", args[1],
                Platform::CameraControl::kMaxPictureBytes);
            break;
        default:
            std::fprintf(stderr, "veksim: the picture could not be given to the camera (error %u)\n",
                static_cast<unsigned>(status.GetError()));
            break;
        }
        return 1;
    }
    if (command == "camera" && args.size() == 1) {
        const std::string state = Platform::CameraControl::ReadState();
        // Before the camera published a state it reads as "initialized 0". The count of waiting
        // pictures is printed after it either way.
        std::fputs(state.empty() ? "initialized 0\n" : state.c_str(), stdout);
        std::printf("queued %zu\n", Platform::CameraControl::CountQueuedPictures());
        return 0;
    }
    // Anything else, such as "voice" with arguments or "camera" with two files, is a usage error.
    return 2;
}
