// Shared libraries loaded by the names the terminal used.
//
// Load("VekHAL.dll") loads "VekHAL.so", else "libVekHAL.so", from the program
// folder (GetProgramFolder), where every library of the system is installed;
// a name without an extension gets the same treatment, and a ".so" name is
// taken as it is. A terminal path ("\Windows\VekHAL.dll") counts by its file
// name only, since libraries live on the host. A host path (with a "/") is
// looked up in its own folder.
//
// Failures are ordinary results, never a crash: a library that is missing or
// cannot be loaded answers ModuleNotFound (126), a missing function
// ProcedureNotFound (127); GetLastLoadError keeps the loader's message.
//
// A library this process holds loaded already (through another Library
// object, or kept) is handed out again without looking for its file.
//
// A Library is owned by one object at a time (movable); the destructor unloads
// it. Loading and unloading are thread-safe; a function pointer is valid only
// while its library stays loaded.
#pragma once

#include "platform/Result.h"

#include <string>
#include <string_view>

namespace Platform {

class Library {
public:
    Library() = default;
    ~Library();
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    [[nodiscard]] static Result<Library> Load(std::wstring_view name);

    [[nodiscard]] bool IsLoaded() const { return m_handle != nullptr; }
    // The address of an exported function (or object) by its exact name.
    [[nodiscard]] Result<void*> GetFunction(std::string_view name) const;
    void Unload();
    // Hands the library to the process for good: it stays loaded after this
    // object unloads or is destroyed (for drivers that must outlive their user).
    void KeepLoaded() { m_keepLoaded = true; }

    // The loader's message of the last failed Load on this thread.
    [[nodiscard]] static std::string GetLastLoadError();

private:
    void* m_handle = nullptr;
    bool m_keepLoaded = false;
    std::string m_path; // the host file loaded; empty when none
};

// Opens a library of the host system by its file name, searched as the
// system searches (e.g. "libcurl.so.4"), for the life of the process: it is
// never closed. None, with error set to "<file> cannot be loaded: <reason>",
// when it cannot be opened.
[[nodiscard]] void* OpenHostLibrary(const char* fileName, std::string& error);

} // namespace Platform
