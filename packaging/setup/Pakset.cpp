// Pakset: the installation library. The package's maintainer scripts call its
// four entry points through vekpakset, as the terminal's installer called
// them while it installed or removed the product:
//
//   Install_Init      nothing                                          -> 0
//   Install_Exit      adds the launcher "\Application\VEK\StartVek.exe"
//                     to the navigator menu, deletes the registry
//                     import file "\Application\VEK_Install.reg"       -> 0
//   Uninstall_Init    nothing                                          -> 0
//   Uninstall_Exit    removes every menu entry of the launcher         -> 0
//
// The arguments are those of the installer's interface; none is read. A
// failure (no navigator file, no menu) changes nothing and still answers 0,
// so that installation and removal go on.
#include "NavigatorMenu.h"

#include "platform/FileSystem.h"

#include <cstdint>

#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr wchar_t kLauncherCommand[] = L"\\Application\\VEK\\StartVek.exe";
constexpr wchar_t kRegistryImportFile[] = L"\\Application\\VEK_Install.reg";

} // namespace

VEK_EXPORT int Install_Init(uintptr_t /*window*/, int /*firstCall*/, int /*previouslyInstalled*/,
    const wchar_t* /*installFolder*/)
{
    return 0; // continue
}

VEK_EXPORT int Install_Exit(uintptr_t /*window*/, const wchar_t* /*installFolder*/, uint16_t /*failedFolders*/,
    uint16_t /*failedFiles*/, uint16_t /*failedRegistryKeys*/, uint16_t /*failedRegistryValues*/,
    uint16_t /*failedShortcuts*/)
{
    (void)RegisterNavigatorItem(kLauncherCommand);
    (void)Platform::DeleteFile(kRegistryImportFile); // a missing file is no error
    return 0; // done
}

VEK_EXPORT int Uninstall_Init(uintptr_t /*window*/, const wchar_t* /*installFolder*/)
{
    return 0; // continue
}

VEK_EXPORT int Uninstall_Exit(uintptr_t /*window*/)
{
    (void)UnregisterNavigatorItem(kLauncherCommand);
    return 0; // done
}
