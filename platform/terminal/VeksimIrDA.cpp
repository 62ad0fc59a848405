/*
 * Implements `veksim irda`. IrDACommand checks the argument count of each subcommand and hands off
 * to List, Add, ChangeDevice or IrDAStack::RemoveDevice. Add and ChangeDevice build an IrDADevice
 * from the arguments, starting from the stored one when a device of that name exists, and store it
 * whole with PutDevice; a rejection there becomes exit 1. Malformed numbers or wrong argument
 * counts give exit 2.
 */
#include "platform/terminal/VeksimIrDA.h"

#include "platform/terminal/IrDAStack.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace Simulator {

const char kIrDAUsage[]
    = "  irda add NAME FAR [ID]      an infrared device comes in range; FAR is HOST:PORT (a TCP peer\n"
      "                              of yours behind it) or printer:FILE (a printer appending what it\n"
      "                              receives to FILE); ID the device identifier in hex\n"
      "  irda remove NAME            the device leaves range: its links drop\n"
      "  irda attr NAME CLASS ATTRIBUTE int N|string TEXT|octets TEXT|none\n"
      "                              an entry of the device's attribute table\n"
      "  irda send-unit NAME BYTES   the largest block one send to the device takes (1-2048)\n"
      "  irda refuse NAME ERROR|none every connect to the device fails with the socket error\n"
      "  irda list                   the devices in range\n";

namespace {

// Accepts only a non-empty text that from_chars consumes entirely in the given base. For example,
// "1f" in base 16 gives 31, while "12x", "-1" or a value beyond uint32_t fail.
bool ParseUnsigned(std::string_view text, int base, uint32_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

int Failed(const char* what)
{
    std::fprintf(stderr, "veksim: %s\n", what);
    return 1;
}

int List()
{
    // Each device prints one line, adding "refuse" only when a refusal error is set. One indented
    // line follows for each of its attributes.
    for (const Platform::IrDADevice& device : Platform::IrDAStack::GetDevicesInRange()) {
        std::printf("irda %s id %08x far %s send-unit %u", device.Name.c_str(), device.Id, device.FarEnd.c_str(),
            device.SendUnit);
        if (device.RefuseError != 0)
            std::printf(" refuse %u", device.RefuseError);
        std::printf("\n");
        for (const Platform::IasAttribute& attribute : device.Attributes) {
            std::printf("  %s %s ", attribute.ClassName.c_str(), attribute.AttributeName.c_str());
            if (attribute.Type == Platform::IasType::Integer)
                std::printf("int %d\n", attribute.Integer);
            else
                std::printf("%s %s\n", attribute.Type == Platform::IasType::String ? "string" : "octets",
                    attribute.Text.c_str());
        }
    }
    return 0;
}

int Add(const std::vector<const char*>& args)
{
    Platform::IrDADevice device;
    device.Name = args[2];
    device.FarEnd = args[3];
    // A printer's file is the tester's, named from where veksim runs.
    constexpr std::string_view kPrinter = "printer:";
    // Only a "printer:" far end with a file part is rewritten, to an absolute path from veksim's
    // current folder: "printer:out.txt" run in /tmp becomes "printer:/tmp/out.txt". A bare
    // "printer:" passes unchanged to PutDevice.
    if (device.FarEnd.compare(0, kPrinter.size(), kPrinter) == 0 && device.FarEnd.size() > kPrinter.size()) {
        std::error_code error;
        const auto file = std::filesystem::absolute(device.FarEnd.substr(kPrinter.size()), error);
        if (error)
            return Failed("the printer's file cannot be named");
        device.FarEnd = std::string(kPrinter) + file.string();
    }
    // The optional ID is hex and must be nonzero; a bad one is a usage error (2), not a failure.
    // Without it, Id keeps IrDADevice's default.
    if (args.size() == 5 && (!ParseUnsigned(args[4], 16, device.Id) || device.Id == 0))
        return 2;
    // Re-adding a device of the same name replaces its far end and ID but keeps the send unit,
    // attributes and refusal set by earlier commands.
    if (auto found = Platform::IrDAStack::FindDevice(device.Name)) {
        device.SendUnit = found->SendUnit; // the rest of its settings stay
        device.Attributes = found->Attributes;
        device.RefuseError = found->RefuseError;
    }
    if (!Platform::IrDAStack::PutDevice(device).Ok())
        return Failed("irda add: a name of letters, digits, - and _ (at most 21) and a far end");
    return 0;
}

int ChangeDevice(const std::vector<const char*>& args)
{
    const std::string_view command = args[1];
    // The name is looked up before the value is parsed, so an unknown device fails with 1 even
    // when its attr arguments are malformed.
    auto device = Platform::IrDAStack::FindDevice(args[2]);
    if (!device)
        return Failed("no infrared device of that name is in range");
    if (command == "attr") {
        Platform::IasAttribute attribute;
        attribute.ClassName = args[3];
        attribute.AttributeName = args[4];
        const std::string_view type = args[5];
        // The value must fit the type word: "none" takes no value, and the other types take
        // exactly one.
        if (type == "none" && args.size() == 6) {
            attribute.Type = Platform::IasType::None;
        } else if (type == "int" && args.size() == 7) {
            const std::string_view text = args[6];
            int32_t number = 0;
            // Integer values are decimal int32_t and may be negative; a text that does not parse
            // whole, such as "5x", or that overflows is a usage error.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (error != std::errc() || end != text.data() + text.size())
                return 2;
            attribute.Type = Platform::IasType::Integer;
            attribute.Integer = number;
        } else if ((type == "string" || type == "octets") && args.size() == 7) {
            attribute.Type = type == "string" ? Platform::IasType::String : Platform::IasType::Octets;
            attribute.Text = args[6];
        } else {
            return 2;
        }
        // Attributes go to the stack by device name rather than through PutDevice; a rejection is
        // reported with the name and text limits.
        if (!Platform::IrDAStack::SetAttribute(device->Name, attribute).Ok())
            return Failed("irda attr: names without blanks of at most 60 bytes, a text of at most 256");
        return 0;
    }
    if (args.size() != 4)
        return 2;
    if (command == "send-unit") {
        // Only the form is checked here; the 1 to 2048 range is left to PutDevice.
        if (!ParseUnsigned(args[3], 10, device->SendUnit))
            return 2;
    } else if (std::strcmp(args[3], "none") == 0) {
        device->RefuseError = 0;
    } else if (!ParseUnsigned(args[3], 10, device->RefuseError) || device->RefuseError == 0) {
        return 2;
    }
    if (!Platform::IrDAStack::PutDevice(std::move(*device)).Ok())
        return Failed("irda send-unit: 1 to 2048 bytes");
    return 0;
}

} // namespace

int IrDACommand(const std::vector<const char*>& args)
{
    // A bare "irda" lists, just as "irda list" does.
    if (args.size() == 1 || (args.size() == 2 && std::strcmp(args[1], "list") == 0))
        return List();
    const std::string_view command = args[1];
    if (command == "add" && (args.size() == 4 || args.size() == 5))
        return Add(args);
    if (command == "remove" && args.size() == 3)
        return Platform::IrDAStack::RemoveDevice(args[2]).Ok() ? 0 : Failed("no infrared device of that name is in range");
    if ((command == "attr" && (args.size() == 6 || args.size() == 7))
        || ((command == "send-unit" || command == "refuse") && args.size() == 4))
        return ChangeDevice(args);
    // Unknown subcommands and wrong counts return 2 without printing anything.
    return 2;
}

} // namespace Simulator
