// A stand-in terminal information library for the agent's binding tests. Its
// answers are set through the Probe* exports, and it counts how often the
// link-lite header is asked for. Built twice: with "Init" (VekTerminalProbe)
// and without (VekTerminalNoInit), which the binding must treat as missing.
#include <cstring>
#include <cwchar>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

char g_header[16] = {};
int g_headerCalls = 0;
const wchar_t* g_osVersion = L"CE50";

} // namespace

#ifndef VEK_PROBE_NO_INIT
PROBE_EXPORT int Init()
{
    return 1;
}
#endif

PROBE_EXPORT int GetOSVersion(wchar_t* buffer)
{
    std::wcscpy(buffer, g_osVersion);
    return 1;
}

// Answers false: the wrapper must leave the caller's buffer alone.
PROBE_EXPORT int GetSN(wchar_t* buffer)
{
    std::wcscpy(buffer, L"garbage");
    return 0;
}

PROBE_EXPORT int GetSpecialPath(const wchar_t* folder, wchar_t* buffer)
{
    if (std::wcscmp(folder, L"FLASH") == 0) {
        std::wcscpy(buffer, L"\\Flash File Store");
        return 1;
    }
    return 0;
}

PROBE_EXPORT int GetLinkLiteHeader(char* buffer)
{
    ++g_headerCalls;
    std::memcpy(buffer, g_header, std::strlen(g_header) + 1);
    return static_cast<int>(std::strlen(g_header));
}

PROBE_EXPORT void ProbeSetLinkLiteHeader(const char* header)
{
    std::strncpy(g_header, header, sizeof g_header - 1);
}

PROBE_EXPORT void ProbeSetOSVersion(const wchar_t* text)
{
    g_osVersion = text;
}

PROBE_EXPORT int ProbeLinkLiteHeaderCalls()
{
    return g_headerCalls;
}
