// "agent.ini", the agent's configuration file, read into the calls that the
// core's loader makes: the base port, one object per "Host.", "Protocol.",
// "Interface." and "Device." section (prefix compared ignoring case, the
// rest of the section name is the object's name) in the order of their
// section names, and the applications of [Application] in key order with
// their [Application.<name>] address and hosts (several "Host" keys in file
// order).
//
// The settings texts of protocols, interfaces and devices are built from the
// sections' keys as the factories read them; they have no length limit.
// Numbers are read as the terminal's C library reads them: leading blanks
// and a sign, digits up to the first other character, 0 when there are
// none, held within 32 bits.
//
// The file is text in the terminal's ANSI code page, or UTF-8 when it
// begins with the UTF-8 signature; it is read whole up to kMaxBytes. A
// value object; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VekAgent {

class AgentIni {
public:
    static constexpr uint64_t kMaxBytes = 4 * 1024 * 1024;

    enum class ObjectKind { Host, Protocol, Interface, Device };

    // One configured object, with the arguments of its factory.
    struct Object {
        ObjectKind Kind = ObjectKind::Host;
        std::wstring Name;
        std::wstring Type; // protocols, interfaces, devices
        int32_t Version = 0; // protocols
        int32_t DeviceId = 0; // hosts
        int32_t GroupId = 0; // hosts
        std::wstring Protocol; // hosts
        std::wstring Interface; // hosts
        std::wstring Address; // hosts
        std::wstring Device; // interfaces
        std::wstring Settings; // protocols, interfaces, devices
    };

    struct Application {
        std::wstring Name;
        int32_t DeviceId = 0;
        int32_t GroupId = 0;
        std::vector<std::wstring> Hosts; // in file order
    };

    // The terminal path of the agent's file.
    [[nodiscard]] static std::wstring GetPath();

    // Reads the file at a terminal path; none when it is missing, unreadable,
    // too big or not an INI file.
    [[nodiscard]] static std::optional<AgentIni> Load(std::wstring_view terminalPath);
    // Parses a file's bytes; none when they are not an INI file.
    [[nodiscard]] static std::optional<AgentIni> Parse(std::string_view bytes);

    // [Settings] BasePort when given, as read (the loader keeps its low 16
    // bits when they are not 0).
    [[nodiscard]] const std::optional<int32_t>& GetBasePort() const { return m_basePort; }
    [[nodiscard]] const std::vector<Object>& GetObjects() const { return m_objects; }
    [[nodiscard]] const std::vector<Application>& GetApplications() const { return m_applications; }

    // The terminal C library's reading of a decimal number.
    [[nodiscard]] static int32_t ReadNumber(std::wstring_view text);

private:
    std::optional<int32_t> m_basePort;
    std::vector<Object> m_objects;
    std::vector<Application> m_applications;
};

} // namespace VekAgent
