// What the script enabler library ("VekCEScript.dll") offers its callers: the
// script engine object and its error object, with their identifiers.
//
// A caller loads the library by name, makes a CeScriptEngine with
// Platform::Com::CreateServerObject and asks it for ICeScriptEngine:
//   Initialize(language)  the language's engine ("JScript"); E_FAIL and the
//                         error information "Unable to create a scripting
//                         engine associated to the language" for a language
//                         that has no engine here ("VBScript" among them)
//   AddObject(name, obj)  a named object the script sees by that name (the
//                         name compared without regard to case: a second one
//                         is refused)
//   AddCode / LoadCode    script text, or a script file (terminal path, in the
//                         ANSI code page) whose whole text is added
//   Run                   runs the global code, then closes the engine
//   Execute(fn, params)   calls one function with the array's elements as its
//                         arguments, then closes the engine
//   Error                 the error object: Number 1 with the description,
//                         line and column of the last script error, 0 after
//                         Run resets it
// A failing call answers its result code and sets the thread's error
// information; 0x80020101 (kScriptErrorReported) means the script failed and
// the error object tells how. Objects are used by one thread at a time.
#pragma once

#include "platform/Com.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace CeScript {

using Platform::Com::Guid;
using Platform::Com::HResult;

inline constexpr Guid kClassIdEngine{0x2668AC04, 0x4AC7, 0x11D6, {0xBF, 0xFC, 0x00, 0x01, 0x02, 0xA3, 0x0F, 0xDA}};
inline constexpr Guid kInterfaceIdEngine{0x2668AC03, 0x4AC7, 0x11D6, {0xBF, 0xFC, 0x00, 0x01, 0x02, 0xA3, 0x0F, 0xDA}};
inline constexpr Guid kClassIdError{0x2668AC09, 0x4AC7, 0x11D6, {0xBF, 0xFC, 0x00, 0x01, 0x02, 0xA3, 0x0F, 0xDA}};
inline constexpr Guid kInterfaceIdError{0x2668AC08, 0x4AC7, 0x11D6, {0xBF, 0xFC, 0x00, 0x01, 0x02, 0xA3, 0x0F, 0xDA}};
inline constexpr Guid kTypeLibraryId{0x4E5ED6AC, 0x4AB9, 0x11D6, {0xBF, 0xFC, 0x00, 0x01, 0x02, 0xA3, 0x0F, 0xDA}};

inline constexpr wchar_t kEngineProgramId[] = L"VekCeScript.CeScriptEngine.1";
inline constexpr wchar_t kErrorProgramId[] = L"VekCeScript.CeScriptError.1";
inline constexpr wchar_t kLibraryName[] = L"VekCEScript.dll";
inline constexpr wchar_t kVersionText[] = L"3.10.1 w5";

// The last script error. Its members are also reached by name (Column,
// Description, Line, Number).
class ICeScriptError : public Platform::Com::IDispatch {
public:
    virtual HResult GetColumn(int32_t* column) = 0;
    // Empty when there is none.
    virtual HResult GetDescription(std::wstring* description) = 0;
    virtual HResult GetLine(int32_t* line) = 0;
    virtual HResult GetNumber(int32_t* number) = 0;

protected:
    ~ICeScriptError() = default;
};

class ICeScriptEngine : public Platform::Com::IUnknown {
public:
    virtual HResult Initialize(std::wstring_view language) = 0;
    virtual HResult Run() = 0;
    virtual HResult Close() = 0;
    virtual HResult AddObject(std::wstring_view name, Platform::Com::IUnknown* object) = 0;
    virtual HResult AddCode(std::wstring_view code) = 0;
    virtual HResult LoadCode(std::wstring_view fileName) = 0;
    // A new reference to the error object.
    virtual HResult GetError(ICeScriptError** error) = 0;
    virtual HResult Execute(std::wstring_view functionName, const Platform::Com::SafeArray* parameters,
        Platform::Com::Variant* result) = 0;

protected:
    ~ICeScriptEngine() = default;
};

} // namespace CeScript
