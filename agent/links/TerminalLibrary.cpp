/*
 * Loads the terminal library on demand under one program-wide lock and turns its exports into
 * bounded copies in caller buffers. BindLocked loads the library by name and keeps it only when it
 * has "Init"; the text wrappers and GetSpecialPath go through BindTerminalExport, the header
 * reader through BindLocked under the same lock. Text exports write into a fixed wide buffer whose
 * text is converted to ANSI, while the "VEK" folder is answered from the agent's program folder
 * without the library. UnbindLocked drops the library together with the cached header, so a rename
 * or unbind forces a fresh load and a fresh header call.
 */
#include "links/TerminalLibrary.h"

#include "platform/Library.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace VekAgent {
namespace {

// The library's text exports write at most this many wide characters.
constexpr size_t kTextChars = 128;
// GetSpecialPath writes at most a path of this many characters.
constexpr size_t kPathChars = 260;

using TextFunction = int (*)(wchar_t* buffer);
using SpecialPathFunction = int (*)(const wchar_t* folder, wchar_t* buffer);
using LinkHeaderFunction = int (*)(char* buffer);

struct Binding {
    std::mutex Lock;
    std::wstring DllName = L"VekTerminal.dll";
    Platform::Library Library; // guarded by Lock
    bool HeaderCached = false; // guarded by Lock: the export was found and called
    uint8_t Header[kLinkLiteHeaderMax] = {};
    size_t HeaderLength = 0;
};

Binding& State()
{
    // Allocated and never deleted, so no destructor runs at program exit and static teardown never
    // unloads the library.
    static Binding* binding = new Binding(); // lives as long as the program
    return *binding;
}

void* BindLocked(Binding& state, const char* exportName)
{
    if (!state.Library.IsLoaded()) {
        auto loaded = Platform::Library::Load(state.DllName);
        // "Init" is only looked up; a library without it is not kept and the next call loads
        // again.
        if (!loaded.Ok() || !loaded.Value().GetFunction("Init").Ok())
            return nullptr; // freed with loaded: the next call tries again
        state.Library = std::move(loaded.Value());
    }
    auto function = state.Library.GetFunction(exportName);
    return function.Ok() ? function.Value() : nullptr;
}

void UnbindLocked(Binding& state)
{
    state.Library.Unload();
    // The cached header came from the library just freed, so clearing it makes the next
    // TerminalGetLinkLiteHeader call the export of whichever library loads next.
    state.HeaderCached = false;
    state.HeaderLength = 0;
}

bool CopyAnsi(std::wstring_view text, char* buffer, size_t size)
{
    const std::string bytes = Platform::WideToAnsi(text);
    // The check counts converted ANSI bytes plus the zero: "CE6" needs size 4, and size 3 is
    // refused with the buffer untouched.
    if (!buffer || bytes.size() + 1 > size)
        return false;
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return true;
}

bool CallText(const char* exportName, char* buffer, size_t size)
{
    // The lock is released once the address is found, so the export itself runs outside the
    // binding lock.
    auto function = reinterpret_cast<TextFunction>(BindTerminalExport(exportName));
    if (!function)
        return false;
    wchar_t text[kTextChars] = {};
    if (function(text) == 0)
        return false;
    // wcsnlen bounds the length to kTextChars, so a text with no zero in the buffer is taken as
    // all 128 characters.
    return CopyAnsi(std::wstring_view(text, wcsnlen(text, kTextChars)), buffer, size);
}

bool CopyWide(std::wstring_view text, wchar_t* buffer, size_t size)
{
    // For example "\Program Files\VEK\" is 19 characters and needs size 20.
    if (!buffer || text.size() + 1 > size)
        return false;
    std::wmemcpy(buffer, text.data(), text.size());
    buffer[text.size()] = L'\0';
    return true;
}

} // namespace

void* BindTerminalExport(const char* exportName)
{
    Binding& state = State();
    std::lock_guard guard(state.Lock);
    return BindLocked(state, exportName);
}

void UnbindTerminalLibrary()
{
    Binding& state = State();
    std::lock_guard guard(state.Lock);
    UnbindLocked(state);
}

void SetTerminalLibraryName(std::wstring_view dllName)
{
    Binding& state = State();
    std::lock_guard guard(state.Lock);
    UnbindLocked(state);
    state.DllName = dllName;
}

bool TerminalGetOSVersion(char* buffer, size_t size)
{
    return CallText("GetOSVersion", buffer, size);
}

bool TerminalGetOSType(char* buffer, size_t size)
{
    return CallText("GetOSType", buffer, size);
}

bool TerminalGetOEMPlatform(char* buffer, size_t size)
{
    return CallText("GetOEMPlatform", buffer, size);
}

bool TerminalGetVEKPlatform(char* buffer, size_t size)
{
    return CallText("GetVEKPlatform", buffer, size);
}

bool TerminalGetManufacturer(char* buffer, size_t size)
{
    return CallText("GetManufacturer", buffer, size);
}

bool TerminalGetSN(char* buffer, size_t size)
{
    return CallText("GetSN", buffer, size);
}

bool TerminalGetESN(char* buffer, size_t size)
{
    return CallText("GetESN", buffer, size);
}

bool FindProductFolder(std::wstring_view programFolder, std::wstring& productFolder)
{
    // Trace for "\Program Files\VEK\Agent": "\Agent" does not match, the path shrinks to "\Program
    // Files\VEK", whose last component "\VEK" matches, giving "\Program Files\VEK\".
    std::wstring_view path = programFolder.substr(0, kPathChars);
    for (;;) {
        const size_t slash = path.rfind(L'\\');
        // A component with no backslash before it is never tested, so "VEK\Agent" answers false.
        if (slash == std::wstring_view::npos)
            return false;
        if (Platform::EqualsNoCase(path.substr(slash), L"\\VEK"))
            break;
        path = path.substr(0, slash);
    }
    productFolder.assign(path);
    productFolder += L'\\';
    return true;
}

bool TerminalGetSpecialPath(std::wstring_view folder, wchar_t* path, size_t size)
{
    if (Platform::EqualsNoCase(folder, L"VEK")) {
        std::wstring product;
        return FindProductFolder(kAgentProgramFolder, product) && CopyWide(product, path, size);
    }
    auto function = reinterpret_cast<SpecialPathFunction>(BindTerminalExport("GetSpecialPath"));
    if (!function)
        return false;
    // The export writes up to its own limit whatever the caller's size: it
    // gets a buffer of that limit, and the caller only what fits.
    const std::wstring name(folder);
    wchar_t answer[kPathChars] = {};
    if (function(name.c_str(), answer) == 0)
        return false;
    return CopyWide(std::wstring_view(answer, wcsnlen(answer, kPathChars)), path, size);
}

size_t TerminalGetLinkLiteHeader(uint8_t* buffer)
{
    Binding& state = State();
    std::lock_guard guard(state.Lock);
    // Caching happens only once the export was found; a missing library or export returns 0
    // uncached, so the next call tries again.
    if (!state.HeaderCached) {
        auto function = reinterpret_cast<LinkHeaderFunction>(BindLocked(state, "GetLinkLiteHeader"));
        if (!function)
            return 0; // the next call tries again
        // Room beyond the header's limit, so a library that writes too much
        // cannot overrun; what is kept is bounded by the limit.
        char answer[64] = {};
        const int length = function(answer);
        // A length of 7 keeps 5 bytes; zero or negative keeps none, and that empty answer is
        // cached as well.
        state.HeaderLength = length > 0 ? std::min(static_cast<size_t>(length), kLinkLiteHeaderMax) : 0;
        std::memcpy(state.Header, answer, state.HeaderLength);
        state.HeaderCached = true;
    }
    // With no header the caller's buffer is left as it was.
    if (state.HeaderLength > 0)
        std::memcpy(buffer, state.Header, state.HeaderLength);
    return state.HeaderLength;
}

} // namespace VekAgent
