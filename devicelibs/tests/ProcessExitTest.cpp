// A process that exits with every device library still loaded: the runtime
// never unloads them, so their unload functions run inside exit().
#include "DeviceTestTerminal.h"

#include "platform/MessageQueue.h"
#include "platform/tests/ExitScenario.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

class Ignore : public Platform::MessageHandler {
public:
    intptr_t HandleMessage(const Platform::Message&) override { return 0; }
};

template <typename Function>
Function Find(void* library, const char* name)
{
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// In the terminal the parent made: every library loaded and in use (the
// scanner's reader thread running, one label delivered, the next read
// pending), then exit() with all of it alive. A failed step exits with its
// own status.
const bool kEveryLibrary = VekTest::RegisterExitScenario("EveryDeviceLibrary", [] {
    void* libraries[4] = {};
    const char* names[4] = {"VekHAL.so", "VekTerminal.so", "VekWLanSBL.so", "VekScanSBL.so"};
    for (int i = 0; i < 4; ++i) {
        libraries[i] = dlopen((DeviceTestTerminal::ProgramFolder() / names[i]).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!libraries[i])
            return 10 + i;
    }
    auto halInitialize = Find<int (*)()>(libraries[0], "VEKHAL_Initialize");
    auto terminalInit = Find<int (*)()>(libraries[1], "Init");
    auto associated = Find<int (*)()>(libraries[2], "VEKWLAN_IsAssociated");
    auto scanInitialize = Find<int (*)(int)>(libraries[3], "VEKSCAN_Initialize");
    auto submitRead = Find<int (*)(uintptr_t)>(libraries[3], "VEKSCAN_SubmitRead");
    auto scanDone = Find<int (*)(uintptr_t, intptr_t)>(libraries[3], "VEKSCAN_OnScanDone");
    if (!halInitialize || !terminalInit || !associated || !scanInitialize || !submitRead || !scanDone)
        return 20;
    if (halInitialize() != 1 || associated() != 1 || scanInitialize(0) != 1)
        return 21;
    (void)terminalInit();

    static Ignore handler;
    const auto window = static_cast<uintptr_t>(Platform::RegisterWindow(handler));
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    if (!control.Ok() || submitRead(window) != 1 || !control.Value()->InjectLabel('7', "EXIT-1").Ok())
        return 22;
    if (Platform::WaitMessage(20000) != Platform::WaitResult::Signaled || scanDone(0, 0) != 1)
        return 23;
    if (submitRead(window) != 1)
        return 24;
    return 0;
});

TEST(ProcessExit, WithEveryDeviceLibraryLoadedAndInUseEndsNormally)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    ::setenv("VEK_ROOT", terminal.Root().c_str(), 1);
    const std::string ending = VekTest::RunExitScenario("EveryDeviceLibrary");
    ::unsetenv("VEK_ROOT");
    EXPECT_EQ(ending, "exit status 0");
}

} // namespace
