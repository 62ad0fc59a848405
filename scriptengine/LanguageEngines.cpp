#include "scriptengine/LanguageEngines.h"

#include "scriptengine/JScriptEngine.h"
#include "scriptengine/ServerObjects.h"

#include "platform/Text.h"

#include <atomic>

namespace CeScript {

std::unique_ptr<IActiveScript> CreateLanguageEngine(std::wstring_view programId)
{
    if (Platform::EqualsNoCase(programId, L"JScript"))
        return std::make_unique<JScriptEngine>();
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
