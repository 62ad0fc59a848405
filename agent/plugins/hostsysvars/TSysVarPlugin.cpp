#include "hostsysvars/TSysVarPlugin.h"

#include "links/TerminalLibrary.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace VekAgent {

namespace {

using TTerminalText = bool (*)(char* buffer, size_t size);

// The terminal library's texts are asked for in a buffer of this many
// characters.
constexpr size_t kTerminalTextBytes = 128;

struct TVariable {
    const char* Name;
    TTerminalText Terminal; // null: the runtime's
};

constexpr TVariable kVariables[] = {
    { "VEK_VER", nullptr },
    { "VEK_DTE", nullptr },
    { "SYS_OS_VER", TerminalGetOSVersion },
    { "SYS_OS_TYPE", TerminalGetOSType },
    { "SYS_OEM_PLATFORM", TerminalGetOEMPlatform },
    { "SYS_VEK_PLATFORM", TerminalGetVEKPlatform },
    { "SYS_MANUFACTURER", TerminalGetManufacturer },
    { "SYS_SSN", TerminalGetSN },
    { "SYS_ESN", TerminalGetESN },
};

std::string_view DataOf(const TProtocol::TPacket& packet)
{
    size_t length = 0;
    const uint8_t* data = packet.GetData(&length);
    return { reinterpret_cast<const char*>(data), length };
}

} // namespace

TSysVarPlugin::TSysVarPlugin()
    : TSysVarPlugin(std::unique_ptr<IVekPluginRuntimeControl>(new (std::nothrow) VekPluginRuntimeControl()))
{
}

TSysVarPlugin::TSysVarPlugin(std::unique_ptr<IVekPluginRuntimeControl> control)
    : THostPlugin(kSortKey)
    , m_control(std::move(control))
{
}

TSysVarPlugin::~TSysVarPlugin() = default;

bool TSysVarPlugin::LookupVariable(std::string_view name, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    for (const TVariable& variable : kVariables) {
        if (!Platform::AnsiEqualsNoCase(name, variable.Name))
            continue;
        if (!variable.Terminal) {
            if (!m_control)
                return false;
            const bool version = std::strcmp(variable.Name, "VEK_VER") == 0;
            return version ? m_control->GetRuntimeVersion(out, size)
                           : m_control->GetRuntimeBuildDate(out, size);
        }
        // The library writes into a buffer of its own size; what fits of it
        // is the value, never more than the room left.
        std::array<char, kTerminalTextBytes * 4> text {};
        if (!variable.Terminal(text.data(), text.size()) || text[0] == 0)
            return false;
        const size_t length = std::min(std::strlen(text.data()), size - 1);
        std::memcpy(out, text.data(), length);
        out[length] = 0;
        return length > 0;
    }
    return false;
}

std::string TSysVarPlugin::QueryVariables(std::string_view names)
{
    // Every append is bounded by the room left in the answer: a value that
    // does not fit is cut, and the ones after it come out empty.
    std::array<char, kAnswerBytes> answer {};
    size_t used = 0;
    size_t start = 0;
    for (;;) {
        const size_t bar = names.find('|', start);
        const std::string_view name = names.substr(start, bar == std::string_view::npos ? bar : bar - start);
        if (used + 1 < answer.size() && LookupVariable(name, answer.data() + used, answer.size() - used))
            used += std::strlen(answer.data() + used);
        if (bar == std::string_view::npos)
            break;
        if (used < answer.size())
            answer[used++] = '|';
        start = bar + 1;
    }
    return std::string(answer.data(), used);
}

bool TSysVarPlugin::OnCommand(IConnection* connection)
{
    TProtocol::TPacket* request = connection ? connection->GetCurrentPacket() : nullptr;
    if (!request)
        return false;
    const std::string_view data = DataOf(*request);
    switch (request->GetCommand().Code()) {
    case TCommand("PR").Code(): {
        connection->Reply(TCommand("AK"), nullptr, 0);
        const std::string answer = QueryVariables(data);
        (void)connection->Send(TCommand("PT"), reinterpret_cast<const uint8_t*>(answer.data()),
            static_cast<int32_t>(answer.size()), false);
        return true;
    }
    case TCommand("PS").Code():
        // Names and values are read and dropped: none of these variables can
        // be set.
        connection->Reply(TCommand("AK"), nullptr, 0);
        return true;
    case TCommand("QX").Code(): {
        if (data.empty() || (data[0] != '2' && data[0] != '4'))
            return false;
        const bool done
            = m_control && (data[0] == '2' ? m_control->RestartRuntime() : m_control->PauseRuntime());
        connection->Reply(done ? TCommand("AK") : TCommand("RJ"), nullptr, 0);
        return true;
    }
    case TCommand("RZ").Code():
        if (!data.empty() && data[0] == '5' && m_control)
            (void)m_control->PauseRuntime();
        return false; // the next plug-in deletes the files
    default:
        return false;
    }
}

} // namespace VekAgent
