// The library's exports: the class objects of CeScriptEngine and
// CeScriptError, whether the library may be unloaded, registration (nothing
// to record here: callers load the library by name) and its version text.
#include "scriptengine/CeScriptEngine.h"
#include "scriptengine/CeScriptError.h"
#include "scriptengine/ServerObjects.h"

#include <cwchar>

#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace Com = Platform::Com;
using CeScript::Guid;
using CeScript::HResult;

// The factory of one class; a static object, never freed.
class ClassFactory final : public Com::IClassFactory {
public:
    explicit ClassFactory(bool engine) : m_engine(engine) {}

    HResult QueryInterface(const Guid& interfaceId, void** object) override
    {
        if (object == nullptr)
            return Com::kPointer;
        if (interfaceId == Com::kIidUnknown || interfaceId == Com::kIidClassFactory) {
            *object = static_cast<Com::IClassFactory*>(this);
            return Com::kOk;
        }
        *object = nullptr;
        return Com::kNoInterface;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HResult CreateInstance(Com::IUnknown* outer, const Guid& interfaceId, void** object) override
    {
        if (object == nullptr)
            return Com::kPointer;
        *object = nullptr;
        if (outer != nullptr)
            return Com::MakeResult(0x80040110); // no aggregation
        Com::IUnknown* made = m_engine ? static_cast<Com::IUnknown*>(static_cast<CeScript::ICeScriptEngine*>(
                                             new CeScript::CeScriptEngine()))
                                       : static_cast<Com::IUnknown*>(static_cast<CeScript::ICeScriptError*>(
                                             new CeScript::CeScriptError()));
        const HResult result = made->QueryInterface(interfaceId, object);
        made->Release();
        return result;
    }
    HResult LockServer(bool lock) override
    {
        CeScript::ServerObjects::Lock(lock);
        return Com::kOk;
    }

private:
    bool m_engine;
};

ClassFactory g_engineFactory(true);
ClassFactory g_errorFactory(false);

} // namespace

VEK_EXPORT HResult DllGetClassObject(const Guid* classId, const Guid* interfaceId, void** object)
{
    if (object == nullptr || classId == nullptr || interfaceId == nullptr)
        return Com::kPointer;
    *object = nullptr;
    if (*classId == CeScript::kClassIdEngine)
        return g_engineFactory.QueryInterface(*interfaceId, object);
    if (*classId == CeScript::kClassIdError)
        return g_errorFactory.QueryInterface(*interfaceId, object);
    return Com::kClassNotAvailable;
}

VEK_EXPORT HResult DllCanUnloadNow()
{
    return CeScript::ServerObjects::CanUnload() ? Com::kOk : Com::kFalse;
}

// Callers find the library by its name in the program folder: there is no
// class table to write.
VEK_EXPORT HResult DllRegisterServer()
{
    return Com::kOk;
}

VEK_EXPORT HResult DllUnregisterServer()
{
    return Com::kOk;
}

VEK_EXPORT wchar_t* GetDllVersion(wchar_t* buffer)
{
    if (buffer != nullptr)
        std::wmemcpy(buffer, CeScript::kVersionText, std::wcslen(CeScript::kVersionText) + 1);
    return buffer;
}
