#include "foundation/ZipLibrary.h"

#include "foundation/ZipFunctions.h"
#include "platform/Library.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace {

// The terminal's library "vekzlib.dll": vekzlib.so (or libvekzlib.so) of the
// given folder, by the platform's loader of terminal library names.
constexpr char kZipLibraryName[] = "vekzlib.dll";

std::mutex g_bindLock;
Platform::Library g_library; // guarded by g_bindLock
ZipFunctions g_functions;    // written under g_bindLock, read freely after binding
// Set (after the table is written) by the first bind or unbind asked for:
// from then on the first use no longer binds by itself.
std::atomic<bool> g_bindAsked {false};

// A missing function leaves its slot null: only the operations needing it fail.
template <typename Function>
void BindFunction(Function& slot, const char* name)
{
    auto address = g_library.GetFunction(name);
    slot = address.Ok() ? reinterpret_cast<Function>(address.Value()) : nullptr;
}

} // namespace

const ZipFunctions& GetZipFunctions()
{
    if (!g_bindAsked.load(std::memory_order_acquire))
        (void)BindZipLibrary(); // the first archive of the process
    return g_functions;
}

bool BindZipLibraryFrom(const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    if (g_library.IsLoaded())
        return true;
    // A path with a folder makes the loader look in that folder only.
    auto library = Platform::Library::Load(Platform::Utf8ToWide((folder / kZipLibraryName).string()));
    if (!library.Ok()) {
        g_bindAsked.store(true, std::memory_order_release);
        return false;
    }
    g_library = std::move(library.Value());
    ZipFunctions& f = g_functions;
    BindFunction(f.UnzOpen, "unzOpen");
    BindFunction(f.UnzClose, "unzClose");
    BindFunction(f.UnzLocateFile, "unzLocateFile");
    BindFunction(f.UnzGoToNextFile, "unzGoToNextFile");
    BindFunction(f.UnzGetGlobalInfo, "unzGetGlobalInfo");
    BindFunction(f.UnzGoToFirstFile, "unzGoToFirstFile");
    BindFunction(f.UnzReadCurrentFile, "unzReadCurrentFile");
    BindFunction(f.UnzOpenCurrentFile, "unzOpenCurrentFile");
    BindFunction(f.UnzOpenCurrentFile2, "unzOpenCurrentFile2");
    BindFunction(f.UnzCloseCurrentFile, "unzCloseCurrentFile");
    BindFunction(f.UnzGetGlobalComment, "unzGetGlobalComment");
    BindFunction(f.UnzGetCurrentFileInfo, "unzGetCurrentFileInfo");
    BindFunction(f.UnzGetLocalExtrafield, "unzGetLocalExtrafield");
    BindFunction(f.ZipOpen, "zipOpen");
    BindFunction(f.ZipClose, "zipClose");
    BindFunction(f.ZipCloseFileInZip, "zipCloseFileInZip");
    BindFunction(f.ZipOpenNewFileInZip, "zipOpenNewFileInZip");
    BindFunction(f.ZipWriteInFileInZip, "zipWriteInFileInZip");
    BindFunction(f.ZipCloseFileInZipRaw, "zipCloseFileInZipRaw");
    BindFunction(f.ZipOpenNewFileInZip2, "zipOpenNewFileInZip2");
    g_bindAsked.store(true, std::memory_order_release);
    return true;
}

bool BindZipLibrary()
{
    return BindZipLibraryFrom(Platform::GetProgramFolder());
}

void UnbindZipLibrary()
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    g_functions = ZipFunctions {};
    g_library.Unload();
    g_bindAsked.store(true, std::memory_order_release);
}

bool IsZipLibraryBound()
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    return g_library.IsLoaded();
}
