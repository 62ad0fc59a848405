// veksim: the simulator control of one terminal from the command line.
//
//   veksim [--root FOLDER] [--create] COMMAND ...
//
// See docs/SIMULATOR.md. The folder must be a terminal root: it holds the
// runtime's base folder ("Program Files/VEK") or the terminal's profile
// ("terminal.ini"), so a mistyped --root, a source tree or the home folder
// never gets the terminal's state written into it; --create makes a folder a
// terminal root. A root where nothing of the terminal has run yet is a
// terminal all the same.
// Keys, typing, taps and the wait for input go to the runtime running on the
// root, through its control channel; the rest is the terminal's own state.
// Exit status 0 on success, 1 on a failed command, 2 on a usage error.
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/UsbLink.h"
#include "platform/UserNotifications.h"
#include "platform/terminal/AdcSymbology.h"
#include "platform/terminal/RuntimeChannelClient.h"
#include "platform/terminal/LinkCommands.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/terminal/VeksimImager.h"
#include "platform/terminal/VeksimMedia.h"
#include "platform/terminal/VeksimModem.h"
#include "platform/terminal/VeksimIrDA.h"
#include "platform/terminal/WlanAdapter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using Platform::SimulatorControl;

namespace {

// Names of label types beside the scan service's symbology table.
struct LabelTypeName {
    const char* Name;
    char Code;
};
// These aliases are tried only after code:X and the symbology table have both failed, so a name
// found in the table takes precedence.
constexpr LabelTypeName kLabelTypeAliases[] = { { "EAN13", '5' }, { "EAN8", '4' } };

// Printed to standard error on a usage error, and to standard output for --help.
constexpr char kUsage[] =
               "usage: veksim [--root FOLDER] [--create] COMMAND\n"
               "  --root FOLDER               the terminal root (default VEK_ROOT, then the current folder)\n"
               "  --create                    make FOLDER a terminal root when it is none yet (its base\n"
               "                              folder \"Program Files/VEK\" is created)\n"
               "  status                      show the terminal's live state\n"
               "  key NAME...                 press and release keys: two-letter key names (EN, F1, S3, ^A,\n"
               "                              X3, AQ, ...), single characters, or the names of vekctl key\n"
               "                              (RETURN, ESCAPE, F1, ...), in order\n"
               "  type TEXT                   type the characters as the keyboard makes them\n"
               "  tap X Y                     tap the stylus at a screen point\n"
               "  stroke X1 Y1 X2 Y2 ...      draw with the stylus through the points\n"
               "  wait-input [--timeout S]    wait until the runtime waits for input and has taken every\n"
               "                              input given before (default 60 s; also while it starts)\n"
               "  scan TYPE DATA              scan a label (TYPE: a name of the scan service's symbology\n"
               "                              table, any case: UPCA, E13, C39, C128, RSS14, ...; EAN13,\n"
               "                              EAN8; or code:X, X the decoder code's character)\n"
               "  trigger press|release       press or release the scan trigger\n"
               "  rfid TAG                    the RFID reader reads a tag\n"
               "  bluetooth on|off            switch the Bluetooth radio on or off\n"
               "  bluetooth peer ADDRESS|none the remote device in the radio's range\n"
               "  gprs on|off                 switch the GPRS modem on or off\n"
               "  gprs network on|off         the network covers the terminal, or not\n"
               "  battery PERCENT             set the battery level (0..100)\n"
               "  ac on|off                   plug or unplug AC power\n"
               "  wlan quality Q              set the WLAN signal quality (0..31)\n"
               "  wlan associated on|off      associate or lose the access point\n"
               "  labels clear                drop labels not yet read\n"
               "  keys clear                  forget the recorded synthesised keys\n"
               "  reset                       seed everything again from terminal.ini\n"
               "  wake                        the terminal wakes from suspend\n"
               "  sip show|hide               the runtime shows or hides the soft input panel\n"
               "  usb attach serial|desktop [PORT [TTY]]  the USB serial function comes up on PORT\n"
               "                              (default COM9:), TTY standing for it; desktop: with a\n"
               "                              network link to the desktop over it\n"
               "  usb attach network          the USB network function comes up\n"
               "  usb detach                  the USB link goes\n"
               "  usb status                  show the USB link\n"
               "  imager take NAME            the imager sees the picture NAME of the root's folder \\Imager\n"
               "                              (taken by the read the runtime has pending, or the next one)\n"
               "  imager status               show the imager's state\n"
               "  --help                      this text\n"
               "A terminal root holds \"Program Files/VEK\" or the profile \"terminal.ini\"; veksim\n"
               "refuses any other folder and writes nothing into it.\n"
               "Exit status: 0 done, 1 the command failed (wait-input: no wait in time, or the runtime\n"
               "shows an error box; also a folder that is no terminal root), 2 a usage error.\n";

// Prints this file's usage and each command group's own usage to standard error and returns exit
// status 2, so callers can end with return Usage().
int Usage()
{
    std::fputs(kUsage, stderr);
    std::fputs(kVeksimMediaUsage, stderr);
    std::fputs(Simulator::kLinkUsage, stderr);
    std::fputs(Platform::kVeksimModemUsage, stderr);
    std::fputs(Simulator::kIrDAUsage, stderr);
    std::fputs(Platform::kVeksimWlanUsage, stderr);
    return 2;
}

// The USB link: "usb attach serial|desktop [PORT [TTY]]", "usb attach
// network", "usb detach", "usb status".
int UsbCommand(const std::vector<const char*>& args)
{
    // A lone "usb" gets an empty verb, which matches no branch and leads to the usage text.
    const std::string_view verb = args.size() >= 2 ? args[1] : "";
    Platform::Status status;
    // attach takes one to three further words: the function, then an optional port and an optional
    // host device.
    if (verb == "attach" && args.size() >= 3 && args.size() <= 5) {
        const std::string_view function = args[2];
        Platform::UsbAttachment attachment;
        // network takes no port or device; any extra word makes it a usage error.
        if (function == "network" && args.size() == 3) {
            attachment.Function = Platform::UsbFunction::Network;
        } else if (function == "serial" || function == "desktop") {
            // desktop is the serial function with a desktop link. A port or device that is not
            // given keeps the attachment's own value.
            attachment.DesktopLink = function == "desktop";
            if (args.size() >= 4)
                attachment.Port = Platform::Utf8ToWide(args[3]);
            if (args.size() == 5)
                attachment.HostDevice = args[4];
        } else {
            return Usage();
        }
        status = Platform::AttachUsb(attachment);
    } else if (verb == "detach" && args.size() == 2) {
        status = Platform::DetachUsb();
    } else if (verb == "status" && args.size() == 2) {
        // status only reads the link state and returns 0 whether the link is attached or not.
        const Platform::UsbLinkState link = Platform::GetUsbLinkState();
        if (!link.Attached)
            std::puts("usb: detached");
        else
            std::printf("usb: %s %s adapter \"%s\"\n",
                link.Attachment.Function == Platform::UsbFunction::Network ? "network" : "serial",
                Platform::WideToUtf8(link.Attachment.Port).c_str(), link.Adapter.c_str());
        return 0;
    } else {
        return Usage();
    }
    if (!status.Ok()) {
        // The error is printed as its numeric code.
        std::fprintf(stderr, "veksim: the USB link could not change (error %u)\n",
            static_cast<unsigned>(status.GetError()));
        return 1;
    }
    return 0;
}

// Accepts exactly on, off, 1 or 0; any other text returns false and leaves value as it was.
bool ParseOnOff(const char* text, bool& value)
{
    if (std::strcmp(text, "on") == 0 || std::strcmp(text, "1") == 0)
        value = true;
    else if (std::strcmp(text, "off") == 0 || std::strcmp(text, "0") == 0)
        value = false;
    else
        return false;
    return true;
}

// Parses a whole decimal number within low..high. An empty text, trailing characters or an
// out-of-range number is refused, and value is left as it was. For example, "40x" stops at 'x', so
// *end is not zero and the parse fails.
bool ParseNumber(const char* text, long low, long high, int32_t& value)
{
    char* end = nullptr;
    long number = std::strtol(text, &end, 10);
    if (!*text || *end || number < low || number > high)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Empty addresses and access points print as "none", so every status line keeps the same number of
// words.
std::string OrNone(std::string text)
{
    return text.empty() ? "none" : text;
}

void PrintStatus(const SimulatorControl& control)
{
    // The battery and ac lines come first and one after the other, which readers of this output,
    // the tests included, rely on.
    std::printf("battery %d%%\nac %s\n", control.GetBatteryPercent(), control.IsAcOnline() ? "on" : "off");
    std::printf("wlan associated %s quality %d\n", control.IsWlanAssociated() ? "on" : "off",
        control.GetWlanQuality());
    std::printf("backlight %s intensity %d\nkeylight %s\n", control.IsBacklightOn() ? "on" : "off",
        control.GetBacklightIntensity(), control.IsKeyLightOn() ? "on" : "off");
    // The three display settings are printed as unsigned numbers in their stored order.
    std::array<uint32_t, 3> display = control.GetDisplaySettings();
    std::printf("display power %s settings %u %u %u\n", control.IsDisplayPowerOn() ? "on" : "off", display[0],
        display[1], display[2]);
    std::printf("keyboard %s state 0x%X keymap 0x%X\n", control.IsAlphaMode() ? "alpha" : "numeric",
        static_cast<unsigned>(control.GetKeyboardState()), static_cast<unsigned>(control.GetKeyMapMode()));
    std::printf("soft input panel %s\n", control.IsSoftInputShown() ? "shown" : "hidden");
    std::printf("wave output volume 0x%08X\n", static_cast<unsigned>(control.GetWaveOutVolume()));
    std::printf("bluetooth radio %s link %s peer %s default %s\n", control.IsBluetoothRadioOn() ? "on" : "off",
        control.IsBluetoothLinkUp() ? "up" : "down", OrNone(control.GetBluetoothPeer()).c_str(),
        OrNone(control.GetBluetoothDefaultAddress()).c_str());
    std::printf("gprs modem %s network %s %s %s\n", control.IsGprsModemOn() ? "on" : "off",
        control.HasGprsNetwork() ? "on" : "off", control.IsGprsConnected() ? "connected" : "disconnected",
        OrNone(control.GetGprsAccessPoint()).c_str());
    std::printf("rfid %s tags queued %zu\n", control.IsRfidReading() ? "reading" : "idle",
        control.GetQueuedRfidTagCount());
    std::printf("trigger %s presses %u\nscanning %s\nlabels queued %zu\n",
        control.IsTriggerPressed() ? "pressed" : "released", control.GetTriggerPressCount(),
        control.IsScanEnabled() ? "enabled" : "disabled", control.GetQueuedLabelCount());
    SimulatorControl::Beep beep = control.GetLastBeep();
    std::printf("beeps %u last %d Hz %d ms volume %d\n", control.GetBeepCount(), beep.FrequencyHz,
        beep.DurationMs, control.GetBeeperVolume());
    // Only LEDs with a non-zero mode are listed; mode 1 prints as on, and any other non-zero mode
    // prints as blink.
    for (int number = 0; number < SimulatorControl::kLedCount; ++number) {
        SimulatorControl::Led led = control.GetLed(number);
        if (led.Mode != 0)
            std::printf("led %d %s on %d ms off %d ms\n", number, led.Mode == 1 ? "on" : "blink", led.OnMs,
                led.OffMs);
    }
    // Each recorded key event prints as its virtual key, up when the flag's 2 bit is set and down
    // otherwise.
    for (const auto& key : control.GetKeyEvents())
        std::printf("key 0x%02X %s\n", key.VirtualKey, (key.Flags & 2) ? "up" : "down");
}

// Keys, typing and taps: one command to the running runtime.
int SendToRuntime(const std::string& command)
{
    // The command goes to the runtime of the current terminal root. A reply that is not ok is an
    // error, and only its first line is printed.
    const std::string reply = Platform::SendRuntimeCommand(Platform::GetTerminalRoot(), command);
    if (Platform::IsRuntimeReplyOk(reply))
        return 0;
    std::fprintf(stderr, "veksim: %s\n", reply.substr(0, reply.find('\n')).c_str());
    return 1;
}

// Waits for the runtime to wait for input; a runtime that is not there yet
// (starting) is waited for within the same time.
int WaitForInput(double timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so the retries while the runtime starts all share the single
    // timeout.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000.0));
    std::string reply;
    for (;;) {
        // Each request asks the runtime to wait only for the milliseconds still left.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        reply = Platform::SendRuntimeCommand(Platform::GetTerminalRoot(), "wait-input " + std::to_string(left));
        if (Platform::IsRuntimeReplyOk(reply))
            return 0;
        // An error box reply fails at once. The rest of its first line after "ERR " names the box,
        // for example "error box ..." printed as "shows an error box ...".
        if (reply.rfind("ERR error box", 0) == 0) {
            // A script error or fatal error waits, not a field: say which.
            std::fprintf(stderr, "veksim: the runtime shows an %s\n", reply.substr(4, reply.find('\n') - 4).c_str());
            return 1;
        }
        // Only the no-runtime and no-reply answers are retried, every 20 ms until the deadline;
        // any other answer ends the wait.
        if (reply.rfind("ERR no runtime", 0) != 0 && reply.rfind("ERR no reply", 0) != 0)
            break; // the runtime answered: it did not come to wait in time
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The message adds a hint when the last answer said no runtime was on the root.
    std::fprintf(stderr, "veksim: no wait for input within %g s%s\n", timeoutSeconds,
        reply.rfind("ERR no runtime", 0) == 0 ? " (no runtime on this terminal root)" : "");
    return 1;
}

// A terminal root holds the runtime's base folder or the terminal profile
// (a tester prepares one before anything runs); names are found without
// regard to case, as the terminal's paths are. Anything else is refused
// before a command could write the terminal's state into it.
bool IsTerminalRoot()
{
    // The error code keeps a missing or unreadable path from throwing; such a path then counts as
    // absent.
    std::error_code error;
    auto base = Platform::ToHostPath(L"\\Program Files\\VEK");
    // A path that cannot be mapped counts as absent, like one that does not exist.
    auto profile = Platform::ToHostPath(L"\\terminal.ini");
    return (base.Ok() && std::filesystem::is_directory(base.Value(), error))
        || (profile.Ok() && std::filesystem::is_regular_file(profile.Value(), error));
}

// With --create a folder that is none yet becomes a terminal root: the folder
// and its base folder are made.
bool CheckTerminalRoot(bool create)
{
    const std::filesystem::path root = Platform::GetTerminalRoot();
    std::error_code error;
    // Without --create the root must already be a folder that holds the base folder or the
    // profile. The two failures get different messages, both exit 1.
    if (!create) {
        if (!std::filesystem::is_directory(root, error)) {
            std::fprintf(stderr, "veksim: no terminal root at %s (give --create to make a new terminal there)\n",
                root.c_str());
            return false;
        }
        if (IsTerminalRoot())
            return true;
        std::fprintf(stderr,
            "veksim: %s is not a terminal root: it holds neither \"Program Files/VEK\" nor \"terminal.ini\"\n"
            "  (give --create to make a terminal there)\n",
            root.c_str());
        return false;
    }
    // With --create an existing root must still be a folder. A root that does not exist is made
    // below, together with its base folder.
    if (std::filesystem::exists(root, error) && !std::filesystem::is_directory(root, error)) {
        std::fprintf(stderr, "veksim: no terminal root at %s (not a folder)\n", root.c_str());
        return false;
    }
    // A folder that is already a terminal root is left as it is.
    if (IsTerminalRoot())
        return true;
    auto mapped = Platform::ToHostPath(L"\\Program Files\\VEK");
    // If the mapping fails, the base folder path is built from the root under the names as
    // written.
    const std::filesystem::path base = mapped.Ok() ? mapped.Value() : root / "Program Files" / "VEK";
    // create_directories returns false with no error when the folders already exist, which does
    // not count as a failure.
    if (!std::filesystem::create_directories(base, error) && error) {
        std::fprintf(stderr, "veksim: cannot create %s (%s)\n", base.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

// Joins the words from index first on with single spaces, so the key and type commands reach the
// runtime as one line.
std::string JoinArguments(const std::vector<const char*>& args, size_t first)
{
    std::string text;
    for (size_t i = first; i < args.size(); ++i) {
        if (i > first)
            text += ' ';
        text += args[i];
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // args holds argv without the program name; the options are taken from its front, one at a
    // time.
    std::vector<const char*> args(argv + 1, argv + argc);
    bool create = false;
    for (;;) {
        // Help is checked at every step of the loop, so it answers before, between or after
        // options, and before any root is checked.
        if (!args.empty() && (std::strcmp(args[0], "--help") == 0 || std::strcmp(args[0], "-h") == 0
                || std::strcmp(args[0], "help") == 0)) {
            std::fputs(kUsage, stdout); // help touches no folder
            std::fputs(Simulator::kLinkUsage, stdout);
            std::fputs(Simulator::kIrDAUsage, stdout);
            return 0;
        }
        // --root consumes its folder word. A --root with nothing after it is not taken as an
        // option and stays in args.
        if (args.size() >= 2 && std::strcmp(args[0], "--root") == 0) {
            // The root is set for the whole process, so later path mappings, the runtime channel
            // and the simulator control all use it.
            Platform::SetTerminalRoot(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        } else if (!args.empty() && std::strcmp(args[0], "--create") == 0) {
            create = true;
            args.erase(args.begin());
        } else {
            break;
        }
    }
    if (args.empty())
        return Usage();

    // The root is checked before any command, including those sent to the runtime, so a folder
    // that is no terminal root ends with exit 1.
    if (!CheckTerminalRoot(create))
        return 1;

    const std::string_view verb = args[0];
    // key and type forward their words as given; tap and stroke first check each coordinate as a
    // 16-bit signed number.
    if (verb == "key" && args.size() >= 2)
        return SendToRuntime("press " + JoinArguments(args, 1));
    if (verb == "type" && args.size() >= 2)
        return SendToRuntime("type " + JoinArguments(args, 1));
    if (verb == "tap" && args.size() == 3) {
        int32_t x = 0;
        int32_t y = 0;
        if (!ParseNumber(args[1], -32768, 32767, x) || !ParseNumber(args[2], -32768, 32767, y))
            return Usage();
        return SendToRuntime("tap " + std::to_string(x) + " " + std::to_string(y));
    }
    // stroke needs at least two points and whole X Y pairs. Counting the verb, the word count is
    // then odd, for example 5 words for two points.
    if (verb == "stroke" && args.size() >= 5 && args.size() % 2 == 1) {
        std::string command = "stroke";
        for (size_t i = 1; i < args.size(); ++i) {
            int32_t value = 0;
            if (!ParseNumber(args[i], -32768, 32767, value))
                return Usage();
            command += " " + std::to_string(value);
        }
        return SendToRuntime(command);
    }
    if (verb == "sip" && args.size() == 2
        && (std::strcmp(args[1], "show") == 0 || std::strcmp(args[1], "hide") == 0))
        return SendToRuntime(std::string("sip ") + args[1]);
    if (verb == "wait-input") {
        // The default wait is 60 seconds. A given timeout must parse completely as a number above
        // zero and no more than 86400; the !(timeout > 0.0) form also refuses NaN.
        double timeout = 60.0;
        if (args.size() == 3 && std::strcmp(args[1], "--timeout") == 0) {
            char* end = nullptr;
            timeout = std::strtod(args[2], &end);
            if (*args[2] == '\0' || *end != '\0' || !(timeout > 0.0) || timeout > 86400.0)
                return Usage();
        } else if (args.size() != 1) {
            return Usage();
        }
        return WaitForInput(timeout);
    }

    // The commands from here on work on the terminal's own state, so the control is opened only
    // now; commands for the runtime never open it.
    auto opened = SimulatorControl::ForCurrentTerminal();
    if (!opened.Ok()) {
        std::fprintf(stderr, "veksim: cannot open the simulator of %s (error %u)\n",
            Platform::GetTerminalRoot().c_str(), static_cast<unsigned>(opened.GetError()));
        return 1;
    }
    SimulatorControl& control = *opened.Value();
    std::string_view command = args[0];
    int32_t number = 0;
    bool flag = false;

    if (command == "status" && args.size() == 1) {
        PrintStatus(control);
    } else if (command == "scan" && args.size() == 3) {
        std::string_view type = args[1];
        char code = 0;
        // code:X takes the single character X as the decoder code itself; for example, code:5
        // gives '5'.
        if (type.size() == 6 && type.substr(0, 5) == "code:") {
            code = type[5];
        } else if (std::optional<uint8_t> found = Platform::FindAdcSymbology(type)) {
            code = static_cast<char>(*found);
        } else {
            for (const auto& entry : kLabelTypeAliases) {
                if (Platform::SymbologyNamesEqual(type, entry.Name))
                    code = entry.Code;
            }
        }
        // A type found nowhere leaves code at zero and ends as a usage error with exit 2, as the
        // usage text says.
        if (!code) {
            std::fprintf(stderr, "veksim: unknown label type %s\n", args[1]);
            return 2;
        }
        // The label is refused when it is empty or too long, or when the queue is full; DiskFull
        // marks the full queue.
        Platform::Status status = control.InjectLabel(static_cast<uint8_t>(code), args[2]);
        if (!status.Ok()) {
            std::fprintf(stderr, "veksim: label refused (%s)\n",
                status.GetError() == Platform::Error::DiskFull ? "16 labels already queued"
                                                               : "empty or longer than 4096 bytes");
            return 1;
        }
    } else if (command == "rfid" && args.size() == 2) {
        if (!control.InjectRfidTag(args[1]).Ok()) {
            std::fprintf(stderr, "veksim: tag refused (empty, longer than %zu bytes, or %zu tags already queued)\n",
                SimulatorControl::kMaxTagBytes, SimulatorControl::kMaxQueuedTags);
            return 1;
        }
    } else if (command == "trigger" && args.size() == 2 && std::strcmp(args[1], "press") == 0) {
        control.SetTriggerPressed(true);
    } else if (command == "trigger" && args.size() == 2 && std::strcmp(args[1], "release") == 0) {
        control.SetTriggerPressed(false);
    } else if (command == "bluetooth" && args.size() == 2 && ParseOnOff(args[1], flag)) {
        control.SetBluetoothRadioOn(flag);
    } else if (command == "bluetooth" && args.size() == 3 && std::strcmp(args[1], "peer") == 0) {
        // none clears the peer by setting an empty address.
        const std::string_view peer = std::strcmp(args[2], "none") == 0 ? "" : args[2];
        if (!control.SetBluetoothPeer(peer).Ok()) {
            std::fprintf(stderr, "veksim: address longer than %zu characters\n",
                SimulatorControl::kMaxBluetoothAddressBytes);
            return 1;
        }
    } else if (command == "gprs" && args.size() == 2 && ParseOnOff(args[1], flag)) {
        control.SetGprsModemOn(flag);
    } else if (command == "gprs" && args.size() == 3 && std::strcmp(args[1], "network") == 0
        && ParseOnOff(args[2], flag)) {
        control.SetGprsNetwork(flag);
    } else if (command == "battery" && args.size() == 2 && ParseNumber(args[1], 0, 100, number)) {
        control.SetBatteryPercent(number);
    } else if (command == "ac" && args.size() == 2 && ParseOnOff(args[1], flag)) {
        control.SetAcOnline(flag);
    } else if (command == "wlan" && args.size() == 3 && std::strcmp(args[1], "quality") == 0
        && ParseNumber(args[2], 0, 31, number)) {
        control.SetWlanQuality(number);
    } else if (command == "wlan" && args.size() == 3 && std::strcmp(args[1], "associated") == 0
        && ParseOnOff(args[2], flag)) {
        control.SetWlanAssociated(flag);
    } else if (command == "wlan") {
        const int status = Platform::RunVeksimWlanCommand(args);
        return status == 2 ? Usage() : status;
    } else if (command == "labels" && args.size() == 2 && std::strcmp(args[1], "clear") == 0) {
        control.ClearLabels();
    } else if (command == "keys" && args.size() == 2 && std::strcmp(args[1], "clear") == 0) {
        control.ClearKeyEvents();
    } else if (command == "reset" && args.size() == 1) {
        // Seeds the state again from the profile, as the usage text describes.
        control.Reset();
    } else if (command == "wake" && args.size() == 1) {
        (void)Platform::SignalNotificationEvent(Platform::kNotificationEventWakeUp);
    } else if (command == "usb") {
        return UsbCommand(args);
    } else if (command == "imager") {
        return ImagerCommand(args);
    } else if (IsMediaCommand(args[0])) {
        const int status = MediaCommand(args);
        return status == 2 ? Usage() : status;
    } else if (command == "link") {
        const int status = Simulator::LinkCommand(args);
        return status == 2 ? Usage() : status;
    } else if (command == "irda") {
        const int status = Simulator::IrDACommand(args);
        return status == 2 ? Usage() : status;
    } else if (command == "modem") {
        const int status = Platform::RunVeksimModemCommand(args);
        return status == 2 ? Usage() : status;
    } else {
        return Usage();
    }
    // Each state command that reaches this point has been applied.
    return 0;
}
