// The script engine object: loads a language's engine by language name,
// feeds it named objects and script text, runs it or calls one of its
// functions, and is the engine's host (its site): it hands the engine the
// named objects and keeps the last script error in its error object.
//
// States: created -> Initialize (engine held, site set, engine initialised)
// -> AddObject / AddCode / LoadCode -> Run or Execute (the engine is closed
// at the end) -> Initialize again, or the last Release. Named objects stay
// for the object's life (one reference each), and each engine that
// Initialize makes is told of them; the error object stays too.
//
// Used by one thread at a time; no lock. Counted references: made by the
// library's class factory with one, freed by the last Release.
#pragma once

#include "scriptengine/ActiveScript.h"
#include "scriptengine/CeScriptError.h"
#include "scriptengine/ICeScriptEngine.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace CeScript {

class CeScriptEngine final : public ICeScriptEngine,
                             public IActiveScriptSite,
                             public Platform::Com::ISupportErrorInfo {
public:
    // At most this many bytes of a script file are read.
    static constexpr uint32_t kMaxScriptFileBytes = 16u << 20;

    CeScriptEngine();

    // IUnknown (through ICeScriptEngine)
    HResult QueryInterface(const Guid& interfaceId, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // ICeScriptEngine
    HResult Initialize(std::wstring_view language) override;
    HResult Run() override;
    HResult Close() override;
    HResult AddObject(std::wstring_view name, Platform::Com::IUnknown* object) override;
    HResult AddCode(std::wstring_view code) override;
    HResult LoadCode(std::wstring_view fileName) override;
    HResult GetError(ICeScriptError** error) override;
    HResult Execute(std::wstring_view functionName, const Platform::Com::SafeArray* parameters,
        Platform::Com::Variant* result) override;

    // IActiveScriptSite
    HResult GetItemInfo(std::wstring_view name, uint32_t mask, Platform::Com::IUnknown** object,
        Platform::Com::IUnknown** typeInfo) override;
    HResult OnScriptError(const ScriptErrorReport& error) override;
    HResult OnStateChange(ScriptState) override { return Platform::Com::kOk; }
    HResult OnEnterScript() override { return Platform::Com::kOk; }
    HResult OnLeaveScript() override { return Platform::Com::kOk; }

    // ISupportErrorInfo
    HResult InterfaceSupportsErrorInfo(const Guid& interfaceId) override;

private:
    ~CeScriptEngine();

    // Sets the thread's error information to text and answers result.
    static HResult Fail(std::wstring_view text, HResult result);
    // The one case the named objects are compared in.
    [[nodiscard]] static std::wstring FoldName(std::wstring_view name);

    std::atomic<uint32_t> m_references{1};
    std::unique_ptr<IActiveScript> m_engine; // none before Initialize
    CeScriptError* m_error;                  // one reference, for the object's life
    struct NamedItem {
        std::wstring Name; // as it was added: the script's name of the object
        Platform::Com::ComPtr<Platform::Com::IUnknown> Object;
    };
    std::map<std::wstring, NamedItem> m_namedItems; // by folded name
};

} // namespace CeScript
