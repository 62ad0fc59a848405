// How the script engine object drives a language's engine, and how the
// engine calls back its host (the site). Internal to the library.
//
// An engine is made by its language's program identifier
// (CreateLanguageEngine), given a site, initialised, fed named items and
// code, started (global code runs, named items bound) or connected, and
// closed. It reports script errors to the site (OnScriptError) and answers
// kScriptErrorReported for them. One thread uses an engine.
#pragma once

#include "platform/Com.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace CeScript {

using Platform::Com::HResult;

enum class ScriptState { Uninitialized, Initialized, Started, Connected, Closed };

// Flags of a named item: visible to the script, kept when the engine is
// reset, no code of its own.
inline constexpr uint32_t kItemIsVisible = 0x2;
inline constexpr uint32_t kItemIsPersistent = 0x40;
inline constexpr uint32_t kItemNoCode = 0x400;
// What GetItemInfo is asked for.
inline constexpr uint32_t kItemInfoObject = 0x1;
inline constexpr uint32_t kItemInfoTypeInfo = 0x2;
// Parsed text is kept across a reset of the engine.
inline constexpr uint32_t kTextIsPersistent = 0x40;

// A script error as the engine saw it: lines from 1, columns from 0.
struct ScriptErrorReport {
    std::wstring Description;
    uint32_t Line = 0;
    int32_t Column = 0;
};

class IActiveScriptSite {
public:
    virtual HResult GetItemInfo(std::wstring_view name, uint32_t mask, Platform::Com::IUnknown** object,
        Platform::Com::IUnknown** typeInfo) = 0;
    virtual HResult OnScriptError(const ScriptErrorReport& error) = 0;
    virtual HResult OnStateChange(ScriptState state) = 0;
    virtual HResult OnEnterScript() = 0;
    virtual HResult OnLeaveScript() = 0;

protected:
    ~IActiveScriptSite() = default;
};

class IActiveScript {
public:
    virtual ~IActiveScript() = default;

    virtual HResult SetScriptSite(IActiveScriptSite* site) = 0;
    virtual HResult InitNew() = 0;
    virtual HResult AddNamedItem(std::wstring_view name, uint32_t flags) = 0;
    // Parses text as global code, run when the engine starts; a syntax error
    // is reported to the site.
    virtual HResult ParseScriptText(std::wstring_view text, uint32_t flags) = 0;
    virtual HResult SetScriptState(ScriptState state) = 0;
    // The script's global functions, called by name (a new reference).
    virtual HResult GetScriptDispatch(Platform::Com::IDispatch** dispatch) = 0;
    virtual HResult GetCurrentScriptThreadId(uint32_t* threadId) = 0;
    virtual HResult Close() = 0;
};

} // namespace CeScript
