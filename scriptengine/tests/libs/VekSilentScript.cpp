// A script enabler library whose engine fails every call as a script error
// and whose error object then says nothing (number 0, no description): the
// failure a caller must still report, given as "VekCEScript.dll" to a runtime
// of the tests.
#include "scriptengine/ICeScriptEngine.h"

// Gives the three entry points C linkage and default visibility, so they can be looked up by their
// plain names even if the build hides symbols by default.
#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace Com = Platform::Com;
using CeScript::Guid;
using CeScript::HResult;

// Static objects that are never freed: references are not counted.
class SilentError final : public CeScript::ICeScriptError {
public:
    // Hands back this same object for the unknown, dispatch and error interface ids; any other id
    // sets the out pointer to null and returns kNoInterface.
    HResult QueryInterface(const Guid& interfaceId, void** object) override
    {
        if (interfaceId == Com::kIidUnknown || interfaceId == Com::kIidDispatch
            || interfaceId == CeScript::kInterfaceIdError) {
            *object = static_cast<CeScript::ICeScriptError*>(this);
            return Com::kOk;
        }
        *object = nullptr;
        return Com::kNoInterface;
    }
    // The counts are fixed and Release never returns 0, so a caller's balanced AddRef and Release
    // calls never look like a last release.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    // Dispatch knows no names and no members, so only the error methods below give answers.
    HResult GetIdOfName(std::wstring_view, int32_t&) override { return Com::kUnknownName; }
    HResult Invoke(int32_t, uint16_t, std::vector<Com::Variant>&, Com::Variant*) override
    {
        return Com::kMemberNotFound;
    }
    HResult GetColumn(int32_t* column) override { return Zero(column); }
    // Succeeds with an empty text, so a caller gets kOk and still has nothing to show.
    HResult GetDescription(std::wstring* description) override
    {
        description->clear();
        return Com::kOk;
    }
    HResult GetLine(int32_t* line) override { return Zero(line); }
    HResult GetNumber(int32_t* number) override { return Zero(number); }

private:
    // Writes 0 through the out pointer and reports success; the pointer must not be null.
    static HResult Zero(int32_t* value)
    {
        *value = 0;
        return Com::kOk;
    }
};

// The single error object that every GetError call hands out.
SilentError g_error;

class SilentEngine final : public CeScript::ICeScriptEngine {
public:
    HResult QueryInterface(const Guid& interfaceId, void** object) override
    {
        // Unlike the error object, the engine does not answer the dispatch id.
        if (interfaceId == Com::kIidUnknown || interfaceId == CeScript::kInterfaceIdEngine) {
            *object = static_cast<CeScript::ICeScriptEngine*>(this);
            return Com::kOk;
        }
        *object = nullptr;
        return Com::kNoInterface;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HResult Initialize(std::wstring_view) override { return Com::kOk; }
    // Setup calls succeed and only Run and Execute fail, so the failure shows once the script
    // runs.
    HResult Run() override { return Com::kScriptErrorReported; }
    HResult Close() override { return Com::kOk; }
    HResult AddObject(std::wstring_view, Com::IUnknown*) override { return Com::kOk; }
    HResult AddCode(std::wstring_view) override { return Com::kOk; }
    HResult LoadCode(std::wstring_view) override { return Com::kOk; }
    // Hands out the static error without AddRef, which the fixed counts allow.
    HResult GetError(CeScript::ICeScriptError** error) override
    {
        *error = &g_error;
        return Com::kOk;
    }
    HResult Execute(std::wstring_view, const Com::SafeArray*, Com::Variant*) override
    {
        return Com::kScriptErrorReported;
    }
};

SilentEngine g_engine;

class Factory final : public Com::IClassFactory {
public:
    HResult QueryInterface(const Guid& interfaceId, void** object) override
    {
        if (interfaceId == Com::kIidUnknown || interfaceId == Com::kIidClassFactory) {
            *object = static_cast<Com::IClassFactory*>(this);
            return Com::kOk;
        }
        *object = nullptr;
        return Com::kNoInterface;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    // Ignores the outer object and answers every call with the one static engine.
    HResult CreateInstance(Com::IUnknown*, const Guid& interfaceId, void** object) override
    {
        return g_engine.QueryInterface(interfaceId, object);
    }
    HResult LockServer(bool) override { return Com::kOk; }
};

Factory g_factory;

} // namespace

// Clears the out pointer first, so it stays null on every failure; only kClassIdEngine reaches the
// factory's QueryInterface.
VEK_EXPORT HResult DllGetClassObject(const Guid* classId, const Guid* interfaceId, void** object)
{
    *object = nullptr;
    if (*classId != CeScript::kClassIdEngine)
        return Com::kClassNotAvailable;
    return g_factory.QueryInterface(*interfaceId, object);
}

// Nothing is counted, so unloading is reported as allowed at any time.
VEK_EXPORT HResult DllCanUnloadNow()
{
    return Com::kOk;
}

// Stores nothing and reports success.
VEK_EXPORT HResult DllRegisterServer()
{
    return Com::kOk;
}
