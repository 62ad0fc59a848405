// The binding of the hardware abstraction library: loaded by name on the
// first Bind, every VEKHAL_ export and GetDllVersion looked up by name, the
// version text kept ("n/a" until the library answers). A missing library is
// never retried; a missing export leaves its entry null.
//
// The runtime uses one process-wide binding (HalLibrary.h); start-up binds it
// on the user-interface thread before any other runtime thread exists, later
// callers only read it. Tests make their own over any library name. Not for
// calling the exports: callers check an entry and call it themselves.
#pragma once

#include "shell/HalEntryTable.h"
#include "platform/Library.h"

#include <string>

class CHalBinding {
public:
    explicit CHalBinding(std::string dllName);

    // Loads and binds on the first call only; then whether the library is loaded.
    bool Bind();
    [[nodiscard]] bool IsLoaded() const { return m_library.IsLoaded(); }
    [[nodiscard]] const HalEntryTable& GetEntries() const { return m_entries; }
    // How many VEKHAL_ entries are bound.
    [[nodiscard]] int CountBoundEntries() const;
    [[nodiscard]] std::wstring GetVersion() const { return m_version; }
    // The library itself (unloaded when it is missing), for its resources.
    [[nodiscard]] const Platform::Library& GetLibrary() const { return m_library; }

private:
    std::string m_dllName;
    bool m_attempted = false;
    Platform::Library m_library;
    HalEntryTable m_entries;
    std::wstring m_version = L"n/a";
};
