#include "scriptengine/LanguageEngines.h"

#include "scriptengine/ServerObjects.h"

#include "platform/Library.h"
#include "platform/Text.h"

#include <atomic>

namespace CeScript {

namespace {

using EngineFactory = IActiveScript* (*)();

// The JScript engine lives in a library of its own, "VekJScript.dll", with
// Duktape: the runtime loads this library at every start (for its version),
// while only scripts that run JScript need the engine. Loaded at the first
// JScript engine and kept for the process; the answer of that first load
// (the factory, or none without the library) stands.
EngineFactory GetJScriptFactory()
{
    static const EngineFactory factory = []() -> EngineFactory {
        auto library = Platform::Library::Load(L"VekJScript.dll");
        if (!library.Ok())
            return nullptr;
        auto function = library.Value().GetFunction("CreateJScriptEngine");
        if (!function.Ok())
            return nullptr;
        library.Value().KeepLoaded();
        return reinterpret_cast<EngineFactory>(function.Value());
    }();
    return factory;
}

} // namespace

std::unique_ptr<IActiveScript> CreateLanguageEngine(std::wstring_view programId)
{
    if (Platform::EqualsNoCase(programId, L"JScript")) {
        if (EngineFactory factory = GetJScriptFactory())
            return std::unique_ptr<IActiveScript>(factory());
    }
    return nullptr;
}

namespace ServerObjects {

namespace {

std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

} // namespace

void Created()
{
    g_objects.fetch_add(1);
}

void Destroyed()
{
    g_objects.fetch_sub(1);
}

void Lock(bool lock)
{
    g_locks.fetch_add(lock ? 1 : -1);
}

bool CanUnload()
{
    return g_objects.load() == 0 && g_locks.load() <= 0;
}

} // namespace ServerObjects

} // namespace CeScript
