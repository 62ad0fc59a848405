// vekmodem: the simulated terminal's modem on one port.
//
//   vekmodem [--root FOLDER] PORT [FRIENDLY-NAME]
//
// Makes a pseudo-terminal stand for PORT ("COM3:") of the terminal, registers
// the port and its modem, prints "PORT TTY" on one line once it answers, and
// serves AT commands until it gets SIGTERM or SIGINT or its standard input
// ends. `veksim modem PORT ...` changes how it answers (docs/SIMULATOR.md).
// Exit status 0, 1 when the line cannot be made, 2 on a usage error.
#include "tools/modem/ModemStandIn.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    int first = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--root") == 0) {
        Platform::SetTerminalRoot(argv[2]);
        first = 3;
    }
    if (argc - first < 1 || argc - first > 2 || std::strcmp(argv[first], "--help") == 0) {
        std::fputs("usage: vekmodem [--root FOLDER] PORT [FRIENDLY-NAME]\n", stderr);
        return 2;
    }
    const std::wstring port = Platform::Utf8ToWide(argv[first]);
    const std::wstring friendly
        = argc - first == 2 ? Platform::Utf8ToWide(argv[first + 1]) : L"VEK Hayes Modem on " + port;

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // before any thread starts

    auto modem = ModemStandIn::Start(port, friendly);
    if (!modem.Ok()) {
        std::fprintf(stderr, "vekmodem: cannot make the line (error %u)\n", static_cast<unsigned>(modem.GetError()));
        return 1;
    }
    std::printf("%s %s\n", argv[first], (*modem)->GetTtyPath().c_str());
    std::fflush(stdout);

    // The end of standard input stops the modem as a signal does, so a test
    // that dies does not leave it behind.
    std::thread([] {
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        ::kill(::getpid(), SIGTERM);
    }).detach();
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}
