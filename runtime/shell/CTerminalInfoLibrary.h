// The terminal information library ("VekTerminal.dll"): loaded on first use
// and kept for the life of the object, accepted only when it exports "Init"
// (looked up, not called; a library without it is freed again and the next
// call tries anew). Each text query calls the named export into a wide buffer
// and answers its text, or "?" on any failure; the platform identifier
// answers -1.
//
// The runtime uses one process-wide object (TerminalInformation.h); any
// thread may ask, the first load happens under a lock. Tests make their own.
#pragma once

#include "platform/Library.h"

#include <mutex>
#include <string>

class CTerminalInfoLibrary {
public:
    explicit CTerminalInfoLibrary(std::string dllName);

    // The text of an export of the form int(wchar_t* buffer).
    [[nodiscard]] std::wstring CallText(const char* exportName);
    // GetPlatformID(), or -1.
    [[nodiscard]] int CallPlatformID();
    [[nodiscard]] bool IsLoaded();

private:
    // The export, loading the library first when needed; null when missing.
    [[nodiscard]] void* Find(const char* exportName);

    std::string m_dllName;
    std::mutex m_lock;
    Platform::Library m_library; // guarded by m_lock
};
