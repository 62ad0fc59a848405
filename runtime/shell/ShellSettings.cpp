/*
 * Keeps the two run-time shell settings in process-wide globals, so any thread may read or change
 * them. The buzzer frequency sits in an atomic, and the version text sits in an optional behind a
 * mutex. ResetShellSettings puts both back to their start values.
 */
#include "shell/ShellSettings.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int32_t> g_buzzerFrequency{kDefaultBuzzerFrequency};
std::mutex g_versionLock;
std::optional<std::string> g_applicationVersion; // guarded by g_versionLock

} // namespace

int32_t GetBuzzerFrequency()
{
    return g_buzzerFrequency.load();
}

void SetBuzzerFrequency(int32_t hertz)
{
    g_buzzerFrequency = hertz;
}

std::optional<std::string> GetApplicationVersion()
{
    std::lock_guard lock(g_versionLock);
    return g_applicationVersion;
}

void SetApplicationVersion(std::string_view text)
{
    std::lock_guard lock(g_versionLock);
    // The text is cut to kMaxApplicationVersionChars code units of the view. A 40-character text
    // keeps its first 31 characters; a shorter one is kept whole.
    g_applicationVersion = std::string(text.substr(0, kMaxApplicationVersionChars));
}

void ResetShellSettings()
{
    g_buzzerFrequency = kDefaultBuzzerFrequency;
    std::lock_guard lock(g_versionLock);
    g_applicationVersion.reset();
}
