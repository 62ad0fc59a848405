#include "shell/CTerminalInfoLibrary.h"

#include <utility>

namespace {

// Longest text the library's exports write, terminator included (the texts
// are names and version strings well below this).
constexpr size_t kTextChars = 256;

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
        ShellLibrary library(m_dllName);
        if (library.FindFunction("Init") == nullptr)
            return nullptr; // freed with library; the next call tries again
        m_library = std::move(library);
    }
    return m_library.FindFunction(exportName);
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
    wchar_t buffer[kTextChars + 1] = {};
    if (function(buffer) == 0)
        return L"?";
    buffer[kTextChars] = L'\0';
    return buffer;
}

int CTerminalInfoLibrary::CallPlatformID()
{
    auto function = reinterpret_cast<NumberFunction>(Find("GetPlatformID"));
    return function != nullptr ? function() : -1;
}
