// vekpakset: runs the installation library's entry points for the package's
// maintainer scripts.
//
//   vekpakset install   Install_Init, then Install_Exit
//   vekpakset remove    Uninstall_Init, then Uninstall_Exit
//
// The library is "Pakset.so" of the program folder; the terminal root is
// VEK_ROOT (else the current folder). A Linux system has no navigator of its
// own: "install" makes the terminal's "\Platform\navigator.xml" with an empty
// menu when it has none, so that the launcher's entry has a place.
// Status 0 when the entry points ran, 1 on a usage error or a missing library.
#include "NavigatorMenu.h"

#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/ReplaceFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using InstallInit = int (*)(uintptr_t, int, int, const wchar_t*);
using InstallExit = int (*)(uintptr_t, const wchar_t*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
using UninstallInit = int (*)(uintptr_t, const wchar_t*);
using UninstallExit = int (*)(uintptr_t);

constexpr wchar_t kInstallFolder[] = L"\\Application\\VEK";

void MakeNavigatorWhenMissing()
{
    if (Platform::GetFileStatus(kNavigatorFile).Ok())
        return;
    (void)Platform::CreateDirectory(L"\\Platform");
    (void)Platform::ReplaceTerminalFile(kNavigatorFile, "<?xml version=\"1.0\"?>\n<navigator>\n  <menu/>\n</navigator>\n");
}

template <typename Function>
Function Find(const Platform::Library& library, const char* name)
{
    auto found = library.GetFunction(name);
    return found.Ok() ? reinterpret_cast<Function>(found.Value()) : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const bool install = argc == 2 && std::strcmp(argv[1], "install") == 0;
    const bool remove = argc == 2 && std::strcmp(argv[1], "remove") == 0;
    if (!install && !remove) {
        std::fputs("usage: vekpakset install|remove\n", stderr);
        return 1;
    }
    auto library = Platform::Library::Load(L"Pakset.dll");
    if (!library.Ok()) {
        std::fprintf(stderr, "vekpakset: Pakset.so: %s\n", Platform::Library::GetLastLoadError().c_str());
        return 1;
    }
    if (install) {
        MakeNavigatorWhenMissing();
        auto init = Find<InstallInit>(library.Value(), "Install_Init");
        auto exit = Find<InstallExit>(library.Value(), "Install_Exit");
        if (init == nullptr || exit == nullptr || init(0, 1, 0, kInstallFolder) != 0)
            return 1;
        (void)exit(0, kInstallFolder, 0, 0, 0, 0, 0);
    } else {
        auto init = Find<UninstallInit>(library.Value(), "Uninstall_Init");
        auto exit = Find<UninstallExit>(library.Value(), "Uninstall_Exit");
        if (init == nullptr || exit == nullptr || init(0, kInstallFolder) != 0)
            return 1;
        (void)exit(0);
    }
    return 0;
}
