// The agent's binding of the terminal information library ("VekTerminal.dll").
//
// The agent does not link against the library: the first call that needs an
// export loads it by name from the program folder and looks the export up.
// A library without "Init" (looked up, never called) counts as missing and is
// freed again, so the next call tries anew. The library then stays loaded for
// the program's life (or until UnbindTerminalLibrary).
//
// Every wrapper answers false (0 for the header) when the library, its "Init"
// or the export is missing, and then leaves the caller's buffer as it was.
// The binding state is one per program, shared by all threads under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VekAgent {

// The longest link-lite header, terminating zero included.
inline constexpr size_t kLinkLiteHeaderMax = 5;
// The terminal folder that the agent's program counts as standing in.
inline constexpr wchar_t kAgentProgramFolder[] = L"\\Program Files\\VEK\\Agent";

// The address of the named export, loading the library first; null when the
// library, its "Init" or the export is missing.
[[nodiscard]] void* BindTerminalExport(const char* exportName);
// Frees the library when loaded and forgets it, with the cached link-lite
// header (which belongs to that library).
void UnbindTerminalLibrary();
// The library's terminal file name; "VekTerminal.dll" unless a test named a
// stand-in. Unbinds the current library.
void SetTerminalLibraryName(std::wstring_view dllName);

// Text wrappers: the export's text in the caller's byte buffer, in the ANSI
// code page with a terminating zero. False, buffer untouched, when the text
// and its zero do not fit in size bytes.
bool TerminalGetOSVersion(char* buffer, size_t size);
bool TerminalGetOSType(char* buffer, size_t size);
bool TerminalGetOEMPlatform(char* buffer, size_t size);
bool TerminalGetVEKPlatform(char* buffer, size_t size);
bool TerminalGetManufacturer(char* buffer, size_t size);
bool TerminalGetSN(char* buffer, size_t size);
bool TerminalGetESN(char* buffer, size_t size);

// A special folder by name (case ignored): "VEK" is the nearest enclosing
// folder of the agent's program named "VEK", with a trailing backslash; any
// other name is the library's GetSpecialPath. False, path untouched, when
// there is no answer or it does not fit in size characters with its zero.
bool TerminalGetSpecialPath(std::wstring_view folder, wchar_t* path, size_t size);
// The folder that "VEK" answers for a program standing in programFolder
// (no trailing backslash), or false when no component is named "VEK".
bool FindProductFolder(std::wstring_view programFolder, std::wstring& productFolder);

// Copies the terminal's link-lite header (kLinkLiteHeaderMax bytes of room)
// and answers its length, 0 when there is none. The export is called once in
// the program's life; its answer is kept.
size_t TerminalGetLinkLiteHeader(uint8_t* buffer);

} // namespace VekAgent
