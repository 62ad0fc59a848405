#include "platform/terminal/VeksimModem.h"

#include "platform/Text.h"
#include "platform/terminal/ModemStandInSettings.h"

#include <cstdio>
#include <cstring>

namespace Platform {

const char kVeksimModemUsage[]
    = "  modem PORT show             how the modem on PORT answers\n"
      "  modem PORT heard            the commands it heard, one a line\n"
      "  modem PORT SETTING VALUE    power on|off, numeric on|off, pin PIN|none, puk on|off,\n"
      "                              registration N, dial connect|busy|nocarrier|noanswer|\n"
      "                              nodialtone|error|silent|text:LINE, speed BPS, host\n"
      "                              ADDRESS:PORT|none, operator NAME, number N ANSWER (a dial\n"
      "                              of N answered so); the modem itself runs as vekmodem PORT\n";

int RunVeksimModemCommand(const std::vector<const char*>& args)
{
    if (args.size() < 3)
        return 2;
    const std::wstring port = Utf8ToWide(args[1]);
    auto loaded = ModemStandInSettings::Load(port);
    if (!loaded.Ok()) {
        std::fprintf(stderr, "veksim: the modem settings of %s are damaged\n", args[1]);
        return 1;
    }
    ModemStandInSettings settings = *loaded;
    if (args.size() == 3 && std::strcmp(args[2], "show") == 0) {
        std::fputs(settings.Describe().c_str(), stdout);
        return 0;
    }
    if (args.size() == 3 && std::strcmp(args[2], "heard") == 0) {
        for (const std::string& line : ModemStandInSettings::ReadHeard(port))
            std::printf("%s\n", line.c_str());
        return 0;
    }
    // Set starts as InvalidParameter, so an argument count that matches neither form, or a
    // five-argument form other than "number", is a usage error. "number N ANSWER" becomes the
    // setting "number N" with value ANSWER; for example, "number 555 busy" sets "number 555" to
    // "busy".
    Status set = Error::InvalidParameter;
    if (args.size() == 4)
        set = settings.Set(args[2], args[3]);
    else if (args.size() == 5 && std::strcmp(args[2], "number") == 0)
        set = settings.Set(std::string("number ") + args[3], args[4]);
    if (!set.Ok())
        return 2;
    if (!settings.Save(port).Ok()) {
        std::fprintf(stderr, "veksim: the modem settings of %s cannot be written\n", args[1]);
        return 1;
    }
    return 0;
}

} // namespace Platform
