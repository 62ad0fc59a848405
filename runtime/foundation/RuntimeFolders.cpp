/*
 * Keeps the base and project folders in two strings behind one mutex, and each getter returns a
 * copy made under it.
 */
#include "foundation/RuntimeFolders.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::wstring g_baseFolder = kDefaultBaseFolder; // guarded by g_lock
std::wstring g_projectFolder;                    // guarded by g_lock; empty = the default

} // namespace

std::wstring GetBaseFolder()
{
    std::lock_guard guard(g_lock);
    return g_baseFolder;
}

void SetBaseFolder(std::wstring_view folder)
{
    std::lock_guard guard(g_lock);
    g_baseFolder = folder;
    // An empty folder becomes a lone backslash.
    if (g_baseFolder.empty() || g_baseFolder.back() != L'\\')
        g_baseFolder += L'\\';
}

std::wstring GetProjectFolder()
{
    std::lock_guard guard(g_lock);
    // The default is built on each call, so it follows later SetBaseFolder calls.
    return g_projectFolder.empty() ? g_baseFolder + L"Projects\\Default" : g_projectFolder;
}

void SetProjectFolder(std::wstring_view folder)
{
    std::lock_guard guard(g_lock);
    g_projectFolder = folder;
}
