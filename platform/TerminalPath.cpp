#include "platform/TerminalPath.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

namespace Platform {
namespace {

namespace fs = std::filesystem;

// Links followed on one path at most, as many as the kernel follows.
constexpr int kMaxLinks = 40;

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// What a walk knows of an entry before it steps into it.
enum class EntryKind { Unknown, Missing, Link, Other };

// The host entry of `folder` whose name equals `name` without regard to case
// (an empty name when there is none), and its kind. The first match in byte
// order keeps the answer stable when several host names differ only in case.
struct NoCaseMatch {
    std::string Name;
    EntryKind Kind = EntryKind::Missing;
};

NoCaseMatch FindNoCase(const fs::path& folder, std::wstring_view name)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return {};
    NoCaseMatch first;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::string hostName = it->path().filename().string();
        if (!EqualsNoCase(Utf8ToWide(hostName), name) || (!first.Name.empty() && first.Name < hostName))
            continue;
        // The listing's own entry type: no system call unless the file system leaves it out.
        std::error_code typeError;
        const bool link = it->is_symlink(typeError);
        first.Name = std::move(hostName);
        first.Kind = typeError ? EntryKind::Unknown : link ? EntryKind::Link : EntryKind::Other;
    }
    return first;
}

// A walk down host folders that follows every symbolic link itself, as the
// kernel would follow it, so that where a path leads is known before anything
// is created there, a link whose target does not exist yet included. Its
// position never holds a link: it starts at a path free of links and takes a
// link's target in the link's place. Below a missing entry the rest is taken
// as spelled (the kernel would stop there). One lstat per component unless
// the caller knows the entry, and a readlink per link.
class LinkWalk {
public:
    explicit LinkWalk(fs::path start) : m_position(std::move(start)) {}

    [[nodiscard]] const fs::path& GetPosition() const { return m_position; }
    // False once a component was missing.
    [[nodiscard]] bool Exists() const { return m_exists; }

    // Goes into name from the position. AccessDenied for more links than the
    // kernel follows.
    [[nodiscard]] Status Step(const std::string& name, EntryKind kind = EntryKind::Unknown)
    {
        if (name.empty() || name == ".")
            return {};
        if (name == "..") {
            m_position = m_position.parent_path(); // no link on it: the lexical parent is the real one
            return {};
        }
        fs::path next = m_position / name;
        if (m_exists && kind == EntryKind::Unknown) {
            struct stat info {};
            kind = ::lstat(next.c_str(), &info) != 0 ? EntryKind::Missing
                : S_ISLNK(info.st_mode)                ? EntryKind::Link
                                                       : EntryKind::Other;
        }
        if (kind == EntryKind::Missing)
            m_exists = false;
        if (!m_exists || kind != EntryKind::Link) {
            m_position = std::move(next);
            return {};
        }
        if (++m_links > kMaxLinks)
            return Error::AccessDenied;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(next.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
            m_exists = false;
            m_position = std::move(next);
            return {};
        }
        const fs::path to(std::string(target, static_cast<size_t>(length)));
        if (to.is_absolute())
            m_position = "/";
        for (const fs::path& part : to.relative_path()) {
            if (Status status = Step(part.string()); !status)
                return status;
        }
        return {};
    }

private:
    fs::path m_position;
    bool m_exists = true;
    int m_links = 0; // followed so far
};

// True when path lies in the canonical root (the root itself included) and
// not in its run folder.
bool InsideRoot(const fs::path& path, const fs::path& canonicalRoot)
{
    auto [rootEnd, pathIt] =
        std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), path.begin(), path.end());
    if (rootEnd != canonicalRoot.end())
        return false;
    return pathIt == path.end() || !IsRunFolderName(Utf8ToWide(pathIt->string()));
}

// The root with its own links resolved.
Result<fs::path> ResolveRoot(const fs::path& root)
{
    if (char* real = ::realpath(root.c_str(), nullptr)) {
        fs::path canonical(real);
        std::free(real);
        return canonical;
    }
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(root, error); // a root not made yet
    if (error)
        return Error::AccessDenied;
    return canonical;
}

// The same, found once for the root set (SetTerminalRoot, or the first
// GetTerminalRoot): realpath reads every component's link, and a start maps
// dozens of paths. The root's own links are taken as they were then; the
// links inside the root are followed afresh at every call. A root that does
// not exist yet is resolved again until it does.
Result<fs::path> CanonicalRoot(const fs::path& root)
{
    struct Known {
        std::mutex Lock;
        uint64_t Generation = 0; // guarded by Lock, as the rest
        fs::path Root;
        fs::path Canonical;      // empty: none known
    };
    static Known* const known = new Known; // used by exit handlers too
    const uint64_t generation = GetTerminalRootGeneration();
    {
        std::lock_guard guard(known->Lock);
        if (!known->Canonical.empty() && known->Generation == generation && known->Root == root)
            return known->Canonical;
    }
    Result<fs::path> canonical = ResolveRoot(root);
    std::error_code error;
    if (canonical && fs::is_directory(canonical.Value(), error)) {
        std::lock_guard guard(known->Lock);
        known->Generation = generation;
        known->Root = root;
        known->Canonical = canonical.Value();
    }
    return canonical;
}

} // namespace

bool IsRunFolderName(std::wstring_view name)
{
    return EqualsNoCase(name, kRunFolderName);
}

Result<std::filesystem::path> ToHostPath(std::wstring_view terminalPath)
{
    Result<ResolvedHostPath> resolved = ResolveHostPath(terminalPath);
    if (!resolved)
        return resolved.GetError();
    return std::move(resolved->Host);
}

Result<ResolvedHostPath> ResolveHostPath(std::wstring_view terminalPath)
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
    Result<fs::path> canonicalRoot = CanonicalRoot(root);
    if (!canonicalRoot)
        return canonicalRoot.GetError();
    LinkWalk walk(canonicalRoot.Value());
    fs::path host = root;
    fs::path folder = canonicalRoot.Value(); // where the last entry is, links resolved
    size_t totalBytes = root.native().size();
    for (std::wstring_view component : components) {
        std::string name = WideToUtf8(component);
        if (name.size() > kMaxHostNameBytes)
            return Error::FilenameTooLong;
        totalBytes += name.size() + 1;
        if (totalBytes > kMaxHostPathBytes)
            return Error::FilenameTooLong;
        folder = walk.GetPosition();
        EntryKind kind = EntryKind::Missing;
        if (walk.Exists()) {
            struct stat info {};
            if (::lstat((folder / name).c_str(), &info) == 0) {
                kind = S_ISLNK(info.st_mode) ? EntryKind::Link : EntryKind::Other;
            } else if (NoCaseMatch match = FindNoCase(folder, component); !match.Name.empty()) {
                name = std::move(match.Name);
                kind = match.Kind;
            } // else a new name: it keeps the case it was given
        }
        host /= name;
        if (Status status = walk.Step(name, kind); !status)
            return status.GetError();
    }

    // Neither the entry nor what it leads to outside the root or in the run
    // folder, whatever the spelling or the links on the way. The folder of
    // the entry counts too: removing or renaming a link that leads back into
    // the root changes the folder that holds it.
    if (!InsideRoot(walk.GetPosition(), canonicalRoot.Value()))
        return Error::AccessDenied;
    if (!components.empty() && !InsideRoot(folder, canonicalRoot.Value()))
        return Error::AccessDenied;
    return ResolvedHostPath{std::move(host), walk.GetPosition()};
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
