#include "foundation/ZipLibrary.h"

#include "foundation/ZipFunctions.h"
#include "platform/TerminalRoot.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

// The terminal's library "vekzlib.dll" is vekzlib.so in the program folder.
// FIXME: load through the platform's by-name loader once it is there; until
// then the same mapping is made here.
constexpr char kZipLibraryName[] = "vekzlib.dll";

std::filesystem::path HostLibraryFile(const std::filesystem::path& folder)
{
    std::string file(kZipLibraryName);
    file.replace(file.size() - 4, 4, ".so");
    return folder / file;
}

std::mutex g_bindLock;
void* g_library = nullptr; // guarded by g_bindLock
ZipFunctions g_functions;  // written under g_bindLock, read freely after binding

template <typename Function>
void BindFunction(Function& slot, const char* name)
{
    slot = reinterpret_cast<Function>(dlsym(g_library, name));
}

} // namespace

const ZipFunctions& GetZipFunctions()
{
    return g_functions;
}

bool BindZipLibraryFrom(const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    if (g_library != nullptr)
        return true;
    g_library = dlopen(HostLibraryFile(folder).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (g_library == nullptr)
        return false;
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
    if (g_library != nullptr)
        dlclose(g_library);
    g_library = nullptr;
}

bool IsZipLibraryBound()
{
    std::lock_guard<std::mutex> lock(g_bindLock);
    return g_library != nullptr;
}
