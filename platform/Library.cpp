#include "platform/Library.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform {
namespace {

namespace fs = std::filesystem;

thread_local std::string t_lastLoadError;

bool IsFile(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The host files that may stand for a library name, most likely first.
std::vector<fs::path> Candidates(std::wstring_view name)
{
    std::string text = WideToUtf8(name);
    fs::path folder = GetProgramFolder();
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        fs::path given(text);
        folder = given.parent_path();
        text = given.filename().string();
    } else if (size_t backslash = text.rfind('\\'); backslash != std::string::npos) {
        text = text.substr(backslash + 1);
    }
    std::string stem = text;
    const std::wstring upper = ToUpper(Utf8ToWide(text));
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, L".DLL") == 0)
        stem = text.substr(0, text.size() - 4);
    else if (upper.size() > 3 && upper.compare(upper.size() - 3, 3, L".SO") == 0)
        return {folder / text};
    return {folder / (stem + ".so"), folder / ("lib" + stem + ".so"), folder / text};
}

// The host paths this process holds loaded through Library, with how many
// Library objects hold each (a kept library counts for good). A library that
// is held already is not looked for on the disk again: the loader knows it by
// that path and hands it out without a file-system call.
struct LoadedPaths {
    std::mutex Lock;
    std::map<std::string, uint32_t> Holders; // guarded by Lock
};

LoadedPaths& Loaded()
{
    static LoadedPaths* const loaded = new LoadedPaths; // libraries are unloaded from exit handlers too
    return *loaded;
}

bool IsHeld(const fs::path& path)
{
    LoadedPaths& loaded = Loaded();
    std::lock_guard guard(loaded.Lock);
    const auto found = loaded.Holders.find(path.native());
    return found != loaded.Holders.end() && found->second > 0;
}

// A held path of folder whose file name equals name without regard to case;
// empty when none.
fs::path HeldNoCase(const fs::path& folder, std::wstring_view name)
{
    LoadedPaths& loaded = Loaded();
    std::lock_guard guard(loaded.Lock);
    for (const auto& [path, holders] : loaded.Holders) {
        const fs::path held(path);
        if (holders > 0 && held.parent_path() == folder && EqualsNoCase(Utf8ToWide(held.filename().string()), name))
            return held;
    }
    return {};
}

void Hold(const std::string& path)
{
    LoadedPaths& loaded = Loaded();
    std::lock_guard guard(loaded.Lock);
    ++loaded.Holders[path];
}

void Release(const std::string& path)
{
    LoadedPaths& loaded = Loaded();
    std::lock_guard guard(loaded.Lock);
    const auto found = loaded.Holders.find(path);
    if (found != loaded.Holders.end() && --found->second == 0)
        loaded.Holders.erase(found);
}

// The candidate itself, else a file of its folder whose name differs only in
// letter case (the terminal's names ignore case); empty when none.
fs::path FindCandidate(const fs::path& candidate)
{
    if (IsFile(candidate))
        return candidate;
    const std::wstring wanted = Utf8ToWide(candidate.filename().string());
    if (fs::path held = HeldNoCase(candidate.parent_path(), wanted); !held.empty())
        return held; // a match the folder's search would find, without the search
    std::error_code error;
    for (fs::directory_iterator it(candidate.parent_path(), error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        if (EqualsNoCase(Utf8ToWide(it->path().filename().string()), wanted) && IsFile(it->path()))
            return it->path();
    }
    return {};
}

} // namespace

Library::~Library()
{
    Unload();
}

Library::Library(Library&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_keepLoaded(std::exchange(other.m_keepLoaded, false)),
      m_path(std::move(other.m_path))
{
    other.m_path.clear();
}

Library& Library::operator=(Library&& other) noexcept
{
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_keepLoaded = std::exchange(other.m_keepLoaded, false);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

Result<Library> Library::Load(std::wstring_view name)
{
    t_lastLoadError.clear();
    if (name.empty())
        return Error::ModuleNotFound;
    for (const fs::path& possible : Candidates(name)) {
        const fs::path candidate = IsHeld(possible) ? possible : FindCandidate(possible);
        if (candidate.empty())
            continue;
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* message = ::dlerror();
            t_lastLoadError = message ? message : "cannot load " + candidate.string();
            return Error::ModuleNotFound; // present but unusable: missing as well
        }
        Library library;
        library.m_handle = handle;
        library.m_path = candidate.native();
        Hold(library.m_path);
        return library;
    }
    t_lastLoadError = WideToUtf8(name) + ": not found in " + GetProgramFolder().string();
    return Error::ModuleNotFound;
}

Result<void*> Library::GetFunction(std::string_view name) const
{
    if (!m_handle)
        return Error::InvalidHandle;
    const std::string symbol(name);
    ::dlerror();
    void* address = ::dlsym(m_handle, symbol.c_str());
    if (!address)
        return Error::ProcedureNotFound;
    return address;
}

void Library::Unload()
{
    void* handle = std::exchange(m_handle, nullptr);
    if (handle && !m_keepLoaded) {
        Release(m_path);
        ::dlclose(handle);
    }
    m_keepLoaded = false;
    m_path.clear();
}

std::string Library::GetLastLoadError()
{
    return t_lastLoadError;
}

void* OpenHostLibrary(const char* fileName, std::string& error)
{
    void* library = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        error = std::string(fileName) + " cannot be loaded: " + (reason != nullptr ? reason : "no reason given");
    }
    return library;
}

} // namespace Platform
