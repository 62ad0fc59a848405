// vekboot: the boot program, run once when the terminal starts (the systemd
// unit vekboot.service of the package):
//
//   1. applies pending updates of the agent's folder "\Program Files\VEK\Agent\"
//      of the terminal root: every "<name>.rename" is renamed to "<name>" in
//      one step, over the old file; an update whose rename fails stays
//      pending for the next boot (the old file is never deleted first);
//   2. gives the start library "VekStart.dll" of the program folder, when
//      there is one, the chance to prepare the terminal: its "Init" answering
//      0 ends the boot program without starting anything;
//   3. starts the agent (vekagent -start) and the script engine program
//      "VekEngine.exe" (-script init.vek), which this system does not ship:
//      a missing one is passed over.
//
// The terminal root is VEK_ROOT (else the current folder). Each step is told
// on the standard error (the journal of the unit). Exit status 0.
#include "platform/FileFind.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/Process.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr wchar_t kAgentFolder[] = L"\\Program Files\\VEK\\Agent";
constexpr wchar_t kPendingSuffix[] = L".rename";

void ApplyPendingUpdates()
{
    const std::wstring folder = std::wstring(kAgentFolder) + L"\\";
    std::vector<std::wstring> pending;
    auto find = Platform::FileFind::First(folder + L"*" + kPendingSuffix);
    if (find.Ok()) {
        do {
            if (!find.Value().GetData().IsDirectory())
                pending.push_back(find.Value().GetData().Name);
        } while (find.Value().Next().Ok());
    }
    const size_t suffix = std::wcslen(kPendingSuffix);
    for (const std::wstring& name : pending) {
        const std::wstring update = folder + name;
        const std::wstring target = update.substr(0, update.size() - suffix);
        // One rename replaces the target or leaves both files as they were.
        const Platform::Status moved = Platform::MoveFile(update, target, Platform::MoveMode::ReplaceFile);
        if (moved.Ok())
            std::fprintf(stderr, "vekboot: applied %s\n", Platform::WideToUtf8(update).c_str());
        else
            std::fprintf(stderr, "vekboot: %s stays pending (error %u)\n", Platform::WideToUtf8(update).c_str(),
                static_cast<unsigned>(moved.GetError()));
    }
}

// False when the start library's Init answered 0.
bool RunStartLibrary()
{
    using InitFunction = int (*)(uintptr_t instance, uintptr_t argument);
    auto library = Platform::Library::Load(L"VekStart.dll");
    if (!library.Ok())
        return true;
    auto init = library.Value().GetFunction("Init");
    if (!init.Ok())
        return true; // a library without Init lets the boot go on
    return reinterpret_cast<InitFunction>(init.Value())(static_cast<uintptr_t>(::getpid()), 0) != 0;
}

void Start(const wchar_t* program, const wchar_t* commandLine)
{
    auto started = Platform::StartProcess(program, commandLine, Platform::ProcessWait::None);
    if (started.Ok())
        std::fprintf(stderr, "vekboot: started %s %s\n", Platform::WideToUtf8(program).c_str(),
            Platform::WideToUtf8(commandLine).c_str());
    else
        std::fprintf(stderr, "vekboot: %s could not be started (error %u)\n", Platform::WideToUtf8(program).c_str(),
            static_cast<unsigned>(started.GetError()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: vekboot\n"
                  "Applies the pending \"*.rename\" updates of \"\\Program Files\\VEK\\Agent\\\" in the terminal\n"
                  "root (VEK_ROOT, else the current folder), calls Init of VekStart.so when the program\n"
                  "folder has one, then starts \"vekagent -start\" and \"VekEngine -script init.vek\".");
        return 0;
    }
    ApplyPendingUpdates();
    if (!RunStartLibrary()) {
        std::fputs("vekboot: the start library's Init answered 0: nothing is started\n", stderr);
        return 0;
    }
    Start(L"vekagent", L"-start");
    Start(L"VekEngine.exe", L"-script init.vek");
    return 0;
}
