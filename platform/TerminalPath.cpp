#include "platform/TerminalPath.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <dirent.h>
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

// Host paths of a walk are kept as plain text: absolute, normal (no "." or
// ".." in them, no doubled or trailing "/"), so that a step is an append and
// not a parse of every component again.

// folder + "/" + name.
std::string Join(std::string_view folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    path.append(name);
    return path;
}

// The folder that holds path ("/" for "/" and for an entry of it).
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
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

NoCaseMatch FindNoCase(const std::string& folder, std::wstring_view name)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return {};
    NoCaseMatch first;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view hostName = entry->d_name;
        if (hostName == "." || hostName == ".." || !EqualsNoCase(Utf8ToWide(hostName), name)
            || (!first.Name.empty() && first.Name < hostName))
            continue;
        first.Name = hostName;
        // The listing's own entry type; a file system that leaves it out
        // leaves it to the walk's lstat.
        first.Kind = entry->d_type == DT_UNKNOWN ? EntryKind::Unknown
            : entry->d_type == DT_LNK            ? EntryKind::Link
                                                 : EntryKind::Other;
    }
    ::closedir(listing);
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
    explicit LinkWalk(std::string start) : m_position(std::move(start)) {}

    [[nodiscard]] const std::string& GetPosition() const { return m_position; }
    // False once a component was missing.
    [[nodiscard]] bool Exists() const { return m_exists; }

    // Goes into name from the position. AccessDenied for more links than the
    // kernel follows.
    [[nodiscard]] Status Step(const std::string& name, EntryKind kind = EntryKind::Unknown)
    {
        if (name.empty() || name == ".")
            return {};
        if (name == "..") {
            m_position = ParentOf(m_position); // no link on it: the lexical parent is the real one
            return {};
        }
        std::string next = Join(m_position, name);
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
            m_position.assign(1, '/');
        for (const fs::path& part : to.relative_path()) {
            if (Status status = Step(part.string()); !status)
                return status;
        }
        return {};
    }

private:
    std::string m_position;
    bool m_exists = true;
    int m_links = 0; // followed so far
};

// True when path lies in the canonical root (the root itself included) and
// not in its run folder.
bool InsideRoot(std::string_view path, std::string_view canonicalRoot)
{
    if (path.substr(0, canonicalRoot.size()) != canonicalRoot)
        return false;
    std::string_view rest = path.substr(canonicalRoot.size());
    if (canonicalRoot != "/") {
        if (rest.empty())
            return true; // the root itself
        if (rest.front() != '/')
            return false; // "/a/rootx" is not in "/a/root"
        rest.remove_prefix(1);
    }
    const std::string_view first = rest.substr(0, rest.find('/'));
    return first.empty() || !IsRunFolderName(Utf8ToWide(first));
}

// The root with its own links resolved.
Result<std::string> ResolveRoot(const fs::path& root)
{
    if (char* real = ::realpath(root.c_str(), nullptr)) {
        std::string canonical(real);
        std::free(real);
        return canonical;
    }
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(root, error); // a root not made yet
    if (error)
        return Error::AccessDenied;
    if (!canonical.has_filename() && canonical != canonical.root_path())
        canonical = canonical.parent_path(); // no trailing "/": the walk appends to it
    return canonical.native();
}

// The same, found once for the root set (SetTerminalRoot, or the first
// GetTerminalRoot): realpath reads every component's link, and a start maps
// dozens of paths. The root's own links are taken as they were then; the
// links inside the root are followed afresh at every call. A root that does
// not exist yet is resolved again until it does.
Result<std::string> CanonicalRoot(const fs::path& root)
{
    struct Known {
        std::mutex Lock;
        uint64_t Generation = 0; // guarded by Lock, as the rest
        std::string Root;
        std::string Canonical;   // empty: none known
    };
    static Known* const known = new Known; // used by exit handlers too
    const uint64_t generation = GetTerminalRootGeneration();
    {
        std::lock_guard guard(known->Lock);
        if (!known->Canonical.empty() && known->Generation == generation && known->Root == root.native())
            return known->Canonical;
    }
    Result<std::string> canonical = ResolveRoot(root);
    std::error_code error;
    if (canonical && fs::is_directory(canonical.Value(), error)) {
        std::lock_guard guard(known->Lock);
        known->Generation = generation;
        known->Root = root.native();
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
    Result<std::string> canonicalRoot = CanonicalRoot(root);
    if (!canonicalRoot)
        return canonicalRoot.GetError();
    const std::string& canonical = canonicalRoot.Value();
    LinkWalk walk(canonical);
    std::string host = root.native();
    std::string folder = canonical; // where the last entry is, links resolved
    size_t totalBytes = root.native().size();
    for (size_t i = 0; i < components.size(); ++i) {
        const std::wstring_view component = components[i];
        std::string name = WideToUtf8(component);
        if (name.size() > kMaxHostNameBytes)
            return Error::FilenameTooLong;
        totalBytes += name.size() + 1;
        if (totalBytes > kMaxHostPathBytes)
            return Error::FilenameTooLong;
        const std::string& at = walk.GetPosition();
        if (i + 1 == components.size())
            folder = at;
        EntryKind kind = EntryKind::Missing;
        if (walk.Exists()) {
            struct stat info {};
            if (::lstat(Join(at, name).c_str(), &info) == 0) {
                kind = S_ISLNK(info.st_mode) ? EntryKind::Link : EntryKind::Other;
            } else if (NoCaseMatch match = FindNoCase(at, component); !match.Name.empty()) {
                name = std::move(match.Name);
                kind = match.Kind;
            } // else a new name: it keeps the case it was given
        }
        host = Join(host, name);
        if (Status status = walk.Step(name, kind); !status)
            return status.GetError();
    }

    // Neither the entry nor what it leads to outside the root or in the run
    // folder, whatever the spelling or the links on the way. The folder of
    // the entry counts too: removing or renaming a link that leads back into
    // the root changes the folder that holds it.
    if (!InsideRoot(walk.GetPosition(), canonical))
        return Error::AccessDenied;
    if (!components.empty() && !InsideRoot(folder, canonical))
        return Error::AccessDenied;
    return ResolvedHostPath{fs::path(std::move(host)), fs::path(walk.GetPosition())};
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
