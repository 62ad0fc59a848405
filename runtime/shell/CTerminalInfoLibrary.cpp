#include "shell/CTerminalInfoLibrary.h"

#include "shell/ShellLibraries.h"

#include <utility>

namespace {

// The library's exports take a pointer only and write at most 260 wide
// characters, terminator included: the buffer holds exactly that.
constexpr size_t kTextChars = 260;

using TextFunction = int (*)(wchar_t* buffer);
using NumberFunction = int (*)();

} // namespace

CTerminalInfoLibrary::CTerminalInfoLibrary(std::string dllName)
    : m_dllName(std::move(dllName))
{
}

void* CTerminalInfoLibrary::Find(const char* exportName)
{
    std::lock_guard guard(m_lock);
    if (!m_library.IsLoaded()) {
        auto library = LoadShellLibrary(m_dllName);
        if (!library.Ok() || FindShellFunction(library.Value(), "Init") == nullptr)
            return nullptr; // freed with library; the next call tries again
        m_library = std::move(library.Value());
    }
    return FindShellFunction(m_library, exportName);
}

bool CTerminalInfoLibrary::IsLoaded()
{
    std::lock_guard guard(m_lock);
    return m_library.IsLoaded();
}

std::wstring CTerminalInfoLibrary::CallText(const char* exportName)
{
    auto function = reinterpret_cast<TextFunction>(Find(exportName));
    if (function == nullptr)
        return L"?";
    wchar_t buffer[kTextChars] = {};
    if (function(buffer) == 0)
        return L"?";
    buffer[kTextChars - 1] = L'\0';
    return buffer;
}

int CTerminalInfoLibrary::CallPlatformID()
{
    auto function = reinterpret_cast<NumberFunction>(Find("GetPlatformID"));
    return function != nullptr ? function() : -1;
}
