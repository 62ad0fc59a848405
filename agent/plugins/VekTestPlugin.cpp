// A host plug-in library for the agent's tests, built in three forms:
//
// - VekTestPlugin (sort key 1): takes every request except "XX": it puts a
//   copy of the request on the connection's inbox, where the runtime's
//   receive finds it, and answers "AK". "XX" is declined, so the agent
//   answers "RJ" when no other plug-in takes it. "RQ" (a hammering host's)
//   is answered "DA" with "re:" and the request's data, and not kept.
// - VekTestPluginFirst (VEK_TEST_PLUGIN_FIRST, sort key 0): takes only "P0"
//   (answers "AK" and keeps nothing), so a test sees which plug-in is asked
//   first and that the next one is asked only after a refusal.
// - VekTestNoClass (VEK_TEST_PLUGIN_NO_CLASS): exports InstanciateClass and
//   Release but answers null to every class name.
//
// Control exports for in-process tests: the live objects and open sessions
// of the library.
#include "core/PluginExports.h"

#include <atomic>
#include <memory>
#include <string>

using namespace VekAgent;

namespace {

std::atomic<int> g_liveObjects { 0 };
std::atomic<int> g_openSessions { 0 };

#ifdef VEK_TEST_PLUGIN_FIRST
constexpr intptr_t kSortKey = 0;
#else
constexpr intptr_t kSortKey = 1;
#endif

class TTestPlugin final : public THostPlugin {
public:
    TTestPlugin()
        : THostPlugin(kSortKey)
    {
        ++g_liveObjects;
    }
    ~TTestPlugin() override { --g_liveObjects; }

    bool OnCommand(IConnection* connection) override
    {
        TProtocol::TPacket* request = connection->GetCurrentPacket();
        if (!request)
            return false;
        const TCommand command = request->GetCommand();
#ifdef VEK_TEST_PLUGIN_FIRST
        if (!(command == TCommand("P0")))
            return false;
#else
        if (command == TCommand("XX"))
            return false;
        if (command == TCommand("RQ")) {
            size_t length = 0;
            const uint8_t* data = request->GetData(&length);
            std::string answer = "re:";
            if (length)
                answer.append(reinterpret_cast<const char*>(data), length);
            connection->Reply(TCommand("DA"), reinterpret_cast<const uint8_t*>(answer.data()),
                static_cast<int32_t>(answer.size()));
            return true;
        }
        if (!connection->PostReceived(std::make_unique<TProtocol::TPacket>(*request)))
            return false;
#endif
        connection->Reply(TCommand("AK"), nullptr, 0);
        return true;
    }

    bool OnData(IConnection*, uint8_t*) override
    {
        return false;
    }
    void AddSession(IConnection*) override
    {
        ++g_openSessions;
    }
    void RemoveSession(IConnection*) override
    {
        --g_openSessions;
    }
};

} // namespace

extern "C" VEK_PLUGIN_EXPORT void* InstanciateClass(const wchar_t* className)
{
#ifdef VEK_TEST_PLUGIN_NO_CLASS
    (void)className;
    return nullptr;
#else
    return InstanciatePluginObject<TTestPlugin>(className, kHostPluginClass);
#endif
}

extern "C" VEK_PLUGIN_EXPORT void Release(void* handle)
{
    ReleaseHostPluginObject(handle);
}

extern "C" VEK_PLUGIN_EXPORT int VekTestPluginLiveObjects()
{
    return g_liveObjects.load();
}

extern "C" VEK_PLUGIN_EXPORT int VekTestPluginOpenSessions()
{
    return g_openSessions.load();
}
