/*
 * Implements the simulator's `link` command. A name alone prints the far end stored for that link,
 * or "none" when it has none. A name and a value store or clear that far end through
 * SimulatedPeer. Each outcome maps to an exit status.
 */
#include "platform/terminal/LinkCommands.h"

#include "platform/terminal/SimulatedPeer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Simulator {

const char kLinkUsage[] = "  link NAME HOST:PORT|none    the far end of a link (bluetooth: the remote device's serial\n"
                          "                              port; adc: the scan service's raw channel; irda: the\n"
                          "                              infrared port): a TCP peer the terminal's side connects to\n"
                          "  link NAME                   show a link's far end\n";

int LinkCommand(const std::vector<const char*>& args)
{
    if (args.size() == 2) {
        const std::string farEnd = Platform::SimulatedPeer::GetFarEnd(args[1]);
        std::printf("link %s: %s\n", args[1], farEnd.empty() ? "none" : farEnd.c_str());
        return 0;
    }
    if (args.size() != 3)
        return 2;
    // The word none becomes the empty far end, which SetFarEnd takes as removing the link's file
    // rather than as a bad value.
    const char* farEnd = std::strcmp(args[2], "none") == 0 ? "" : args[2];
    if (!Platform::SimulatedPeer::SetFarEnd(args[1], farEnd).Ok()) {
        std::fprintf(stderr, "veksim: link name of lower-case letters and a far end HOST:PORT, or none\n");
        return 1;
    }
    return 0;
}

} // namespace Simulator
