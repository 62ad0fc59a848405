// The JScript language's engine: ECMAScript 5 on the embedded Duktape
// interpreter, one heap per engine from InitNew to Close.
//
// Global code is compiled as it is parsed (a syntax error is reported then)
// and run, in order, when the engine starts. Named items are bound when the
// engine starts: each becomes a global object whose members reach the item's
// IDispatch (reading a member gets the property, or a function that calls
// the method when the object has no such property; writing puts the
// property). Script functions are called by name through GetScriptDispatch.
// Values cross as variants: integers that fit 32 bits as Int32, other
// numbers as Double, texts, truth values, null and undefined (Empty).
//
// One thread uses an engine; nothing of the heap is shared between engines.
#pragma once

#include "scriptengine/ActiveScript.h"

#include <memory>
#include <string>
#include <vector>

struct duk_hthread;

namespace CeScript {

class JScriptEngine final : public IActiveScript {
public:
    JScriptEngine() = default;
    ~JScriptEngine() override;
    JScriptEngine(const JScriptEngine&) = delete;
    JScriptEngine& operator=(const JScriptEngine&) = delete;

    HResult SetScriptSite(IActiveScriptSite* site) override;
    HResult InitNew() override;
    HResult AddNamedItem(std::wstring_view name, uint32_t flags) override;
    HResult ParseScriptText(std::wstring_view text, uint32_t flags) override;
    HResult SetScriptState(ScriptState state) override;
    HResult GetScriptDispatch(Platform::Com::IDispatch** dispatch) override;
    HResult GetCurrentScriptThreadId(uint32_t* threadId) override;
    HResult Close() override;

    // The script's globals as seen by name (GetScriptDispatch): they ask the
    // engine, which may be closed meanwhile.
    HResult FindGlobalFunction(std::wstring_view name, int32_t& dispatchId);
    HResult CallGlobalFunction(int32_t dispatchId, std::vector<Platform::Com::Variant>& arguments,
        Platform::Com::Variant* result);

private:
    class Globals;
    struct NamedItem {
        std::wstring Name;
        bool Bound = false;
    };

    // Binds the named items not bound yet, then runs the compiled code not
    // run yet.
    HResult Start();
    // Reports the error value on the stack's top to the site (and pops it).
    HResult ReportError();

    duk_hthread* m_heap = nullptr;
    IActiveScriptSite* m_site = nullptr; // not owned: the site outlives the engine
    ScriptState m_state = ScriptState::Uninitialized;
    std::vector<NamedItem> m_items;
    uint32_t m_compiled = 0;              // code blocks compiled, kept in the heap's stash
    uint32_t m_run = 0;                   // of those, run
    std::vector<std::string> m_functions; // names by dispatch id
    Globals* m_globals = nullptr;         // handed out; told when the engine closes
};

} // namespace CeScript
