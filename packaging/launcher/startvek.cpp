// startvek: the launcher behind the menu entry. It brings a running runtime
// forward, or copies the runtime files that its list names into the
// installation folder and starts the runtime.
//
// The launcher counts as standing in "\Application\VEK\" of the terminal root
// (VEK_ROOT, else the current folder), whatever its host path, as the runtime
// counts as standing in "\Program Files\VEK\Runtime\":
//
//   - a runtime runs (its single-instance mutex is held): "SETFOCUS" goes to
//     its controller (127.0.0.1, 27001 or VEK_CONTROLLER_PORT), whose main
//     window then comes forward as on "VEK MAXIMIZE"; nothing else happens;
//   - otherwise the navigator menu gets its entry "\Application\VEK\StartVek.exe"
//     (packaging/setup/NavigatorMenu.h), then each line of
//     "\Application\VEK\VEK_LOAD.ini" ("name[;Y]", at most 260 characters,
//     a name without a leading "\" taken in "\Application\VEK\Runtime\", "*"
//     and "?" allowed) is copied into "\Program Files\VEK\": a file whose
//     installed copy has the same size and last-write time is skipped, any
//     other is copied to a temporary beside its target and renamed over it,
//     so a failed copy leaves the installed copy whole. A line marked "Y"
//     (upper case) whose copy fails stops the launcher with "Unable to copy
//     the following file(s):\n<name>", and the runtime is not started;
//   - then the runtime program `vek` of the program folder is started with
//     the launcher's folder as its base folder, and the launcher ends without
//     waiting for it.
//
// The runtime itself is a program of the host, installed beside the
// launcher: a line naming "VEK.dll" is not a file of the terminal and is
// passed over. Messages go to the standard error unless "/s" or "/S" is in
// the command line. Exit status 0, as on the terminal.
#include "NavigatorMenu.h"

#include "hostsysvars/VekPluginRuntimeControl.h"
#include "platform/File.h"
#include "platform/FileFind.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Result.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kLauncherFolder[] = L"\\Application\\VEK\\";
constexpr wchar_t kLauncherPath[] = L"\\Application\\VEK\\StartVek.exe";
constexpr wchar_t kInstallFolder[] = L"\\Program Files\\VEK";
constexpr size_t kLineChars = 260;
constexpr uint32_t kListBytesLimit = 1 << 20; // a list longer than that is no list of ours

bool g_silent = false;

void Tell(const std::string& text)
{
    if (!g_silent)
        std::fprintf(stderr, "startvek: %s\n", text.c_str());
}

// The lines of the list file, each cut at its line feed and to 260
// characters; empty when there is no list.
std::vector<std::string> ReadList()
{
    std::vector<std::string> lines;
    auto opened = Platform::File::Open(std::wstring(kLauncherFolder) + L"VEK_LOAD.ini", Platform::FileAccess::Read,
        Platform::FileShare::Read, Platform::FileDisposition::OpenExisting);
    if (!opened.Ok())
        return lines;
    std::string text(kListBytesLimit, '\0');
    auto read = opened.Value().Read(text.data(), kListBytesLimit);
    text.resize(read.Ok() ? read.Value() : 0);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, std::min(end - at, kLineChars));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Copies every plain file that the pattern lists into the installation
// folder; false when the pattern lists nothing or a copy fails.
bool CopyToInstallFolder(const std::wstring& pattern)
{
    // An existing folder is no error; a fresh root lacks "\Program Files" too.
    (void)Platform::CreateDirectory(L"\\Program Files");
    (void)Platform::CreateDirectory(kInstallFolder);
    const std::wstring folder = pattern.substr(0, pattern.rfind(L'\\') + 1);
    std::vector<Platform::FindData> entries;
    auto find = Platform::FileFind::First(pattern);
    if (!find.Ok())
        return false;
    do {
        if (!find.Value().GetData().IsDirectory())
            entries.push_back(find.Value().GetData());
    } while (find.Value().Next().Ok());
    if (entries.empty())
        return false;
    for (const Platform::FindData& entry : entries) {
        const std::wstring target = std::wstring(kInstallFolder) + L"\\" + entry.Name;
        (void)Platform::SetFileAttributes(target, Platform::FileAttribute::Normal);
        auto installed = Platform::GetFileStatus(target);
        if (installed.Ok() && !installed.Value().IsDirectory() &&
            static_cast<uint32_t>(installed.Value().Size) == static_cast<uint32_t>(entry.Size) &&
            installed.Value().LastWriteTime == entry.LastWriteTime)
            continue;
        // Copied beside the target and renamed over it, with the source's times.
        if (!Platform::CopyFile(folder + entry.Name, target, Platform::CopyMode::Overwrite).Ok())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "/s") != nullptr || std::strstr(argv[i], "/S") != nullptr)
            g_silent = true;

    if (VekAgent::IsRuntimeRunning()) {
        if (!VekAgent::SendRuntimeCommand("SETFOCUS"))
            Tell("the running runtime did not answer SETFOCUS");
        return 0;
    }

    (void)RegisterNavigatorItem(kLauncherPath);
    for (const std::string& line : ReadList()) {
        const size_t separator = line.find(';');
        const std::wstring name = Platform::AnsiToWide(line.substr(0, separator));
        const bool required = separator != std::string::npos && separator + 1 < line.size() && line[separator + 1] == 'Y';
        if (name.empty() || Platform::EqualsNoCase(name, L"VEK.dll"))
            continue;
        const std::wstring source = name[0] == L'\\' ? name : std::wstring(kLauncherFolder) + L"Runtime\\" + name;
        if (!CopyToInstallFolder(source) && required) {
            Tell("Unable to copy the following file(s):\n" + Platform::WideToUtf8(name));
            return 0;
        }
    }

    auto started = Platform::StartProcess(VekAgent::kRuntimeProgram, kLauncherFolder, Platform::ProcessWait::None);
    if (!started.Ok()) {
        Tell("Error " + std::to_string(static_cast<unsigned>(started.GetError())) +
            ": Unable to Launch VEK.dll\nPlease check that the file is present : \n" +
            Platform::WideToUtf8(VekAgent::kRuntimeProgram));
    }
    return 0;
}
