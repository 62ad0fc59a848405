#include "platform/TerminalPath.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace Platform {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The host entry of `folder` whose name equals `name` without regard to case,
// or an empty path. The first match in byte order keeps the answer stable when
// several host names differ only in case.
fs::path FindNoCase(const fs::path& folder, std::wstring_view name)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return {};
    std::vector<std::string> matches;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::string hostName = it->path().filename().string();
        if (EqualsNoCase(Utf8ToWide(hostName), name))
            matches.push_back(std::move(hostName));
    }
    if (matches.empty())
        return {};
    return folder / *std::min_element(matches.begin(), matches.end());
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Where `path` leads with its symbolic links resolved, relative to the
// canonical root: InvalidParameter when it leads outside the root.
Result<fs::path> InsideRoot(const fs::path& path, const fs::path& canonicalRoot)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        return Error::InvalidParameter;
    auto [rootEnd, pathIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(),
        resolved.begin(), resolved.end());
    if (rootEnd != canonicalRoot.end())
        return Error::InvalidParameter;
    fs::path relative;
    for (; pathIt != resolved.end(); ++pathIt)
        relative /= *pathIt;
    return relative;
}

} // namespace

bool IsRunFolderName(std::wstring_view name)
{
    return EqualsNoCase(name, kRunFolderName);
}

Result<std::filesystem::path> ToHostPath(std::wstring_view terminalPath)
{
    if (terminalPath.empty())
        return Error::PathNotFound;
    if (terminalPath.front() == L'/')
        return Error::BadPathName; // a host path, not a terminal path
    if (terminalPath.size() >= 2 && IsSeparator(terminalPath[0]) && IsSeparator(terminalPath[1]))
        return Error::BadPathName; // a network path
    if (terminalPath.find(L':') != std::wstring_view::npos)
        return Error::BadPathName; // a drive letter or a device name

    std::vector<std::wstring_view> components;
    size_t start = 0;
    while (start <= terminalPath.size()) {
        size_t end = start;
        while (end < terminalPath.size() && !IsSeparator(terminalPath[end]))
            ++end;
        std::wstring_view component = terminalPath.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == L".")
            continue;
        if (component == L"..") {
            if (!components.empty())
                components.pop_back(); // never above the root
            continue;
        }
        if (component.find_first_of(std::wstring_view(L"*?\0", 3)) != std::wstring_view::npos)
            return Error::InvalidName;
        components.push_back(component);
    }

    const fs::path root = GetTerminalRoot();
    fs::path host = root;
    bool parentExists = true; // below a missing folder nothing can match
    size_t totalBytes = root.native().size();
    for (std::wstring_view component : components) {
        std::string name = WideToUtf8(component);
        if (name.size() > kMaxHostNameBytes)
            return Error::FilenameTooLong;
        totalBytes += name.size() + 1;
        if (totalBytes > kMaxHostPathBytes)
            return Error::FilenameTooLong;
        fs::path exact = host / name;
        if (parentExists && !Exists(exact)) {
            fs::path found = FindNoCase(host, component);
            if (!found.empty()) {
                host = std::move(found);
                continue;
            }
            parentExists = false;
        }
        host = std::move(exact);
    }

    std::error_code error;
    fs::path canonicalRoot = fs::weakly_canonical(root, error);
    if (error)
        return Error::AccessDenied;
    // Neither outside the root nor into the run folder, whatever the spelling
    // or the links on the way.
    Result<fs::path> inside = InsideRoot(host, canonicalRoot);
    if (!inside)
        return Error::AccessDenied;
    if (!inside->empty() && IsRunFolderName(Utf8ToWide(inside->begin()->string())))
        return Error::AccessDenied;
    return host;
}

Result<std::wstring> ToTerminalPath(const std::filesystem::path& hostPath)
{
    const fs::path root = GetTerminalRoot();
    std::error_code error;
    fs::path absolute = fs::absolute(hostPath, error);
    if (error)
        return Error::InvalidParameter;
    fs::path relative = absolute.lexically_normal().lexically_relative(root);
    if (relative.empty())
        return Error::InvalidParameter;
    std::wstring terminal;
    for (const fs::path& component : relative) {
        std::string name = component.string();
        if (name == "..")
            return Error::InvalidParameter;
        if (name.empty() || name == ".")
            continue;
        terminal += L'\\';
        terminal += Utf8ToWide(name);
    }
    if (terminal.empty())
        terminal = L"\\";
    return terminal;
}

TerminalPathParts SplitTerminalPath(std::wstring_view terminalPath)
{
    size_t last = terminalPath.find_last_of(L"\\/");
    if (last == std::wstring_view::npos)
        return {std::wstring(), std::wstring(terminalPath)};
    return {std::wstring(terminalPath.substr(0, last + 1)),
        std::wstring(terminalPath.substr(last + 1))};
}

} // namespace Platform
