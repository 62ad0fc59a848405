/*
 * Builds the storage card, flash card and RAM disk folder paths from the names that the hardware
 * abstraction library's queries write into a wide buffer. Each folder function first binds the
 * given CHalBinding and takes its query from the binding's entry table. It then hands that query
 * to QueryRootedName, which gives back the name with exactly one leading backslash. The overloads
 * without a binding pass the process-wide one from GetHalBinding.
 */
#include "shell/StorageFolders.h"

#include "shell/CHalBinding.h"
#include "shell/HalLibrary.h"

namespace {

// The name queries write at most this many characters, terminator included.
constexpr size_t kNameChars = 260;

using NameQuery = int (*)(wchar_t* buffer);

// "\" and the name the query answers; false when the query is unbound or
// fails.
bool QueryRootedName(NameQuery query, std::wstring& rooted)
{
    if (query == nullptr)
        return false;
    // The extra element leaves room for the forced terminator below, even if the query fills all
    // kNameChars places.
    wchar_t buffer[kNameChars + 1] = {};
    if (query(buffer) == 0)
        return false;
    // This forces termination even when the query writes no terminator, so the wstring constructor
    // stops inside the buffer.
    buffer[kNameChars] = L'\0';
    std::wstring name(buffer);
    // For example, "Storage Card" becomes "\Storage Card", while "\SD" stays as it is. An empty
    // name becomes "\".
    rooted = !name.empty() && name.front() == L'\\' ? name : L"\\" + name;
    return true;
}

} // namespace

bool GetStorageCardFolder(CHalBinding& hal, std::wstring& out, bool projects)
{
    std::wstring folder;
    hal.Bind();
    if (!QueryRootedName(hal.GetEntries().VEKHAL_GetStorageCardName, folder))
        return false;
    // The storage card folder always ends in a backslash, so the projects name joins directly:
    // "\Storage Card\My Vek Projects".
    out = folder + L"\\";
    if (projects)
        out += L"My Vek Projects";
    return true;
}

bool GetFlashCardFolder(CHalBinding& hal, std::wstring& out, bool projects)
{
    std::wstring folder;
    hal.Bind();
    if (!QueryRootedName(hal.GetEntries().VEKHAL_GetFlashCardName, folder))
        return false;
    out = folder + (projects ? L"\\VEK\\My Vek Projects" : L"\\");
    return true;
}

bool GetRamDiskFolder(CHalBinding& hal, std::wstring& out, bool data)
{
    std::wstring folder;
    hal.Bind();
    // A RAM disk that cannot be queried still gives a usable folder, so this path answers true.
    if (!QueryRootedName(hal.GetEntries().VEKHAL_GetRamDiskName, folder)) {
        out = L"\\My Documents";
        return true;
    }
    out = folder + (data ? L"\\VEK\\Data" : L"");
    return true;
}

bool GetStorageCardFolder(std::wstring& out, bool projects)
{
    return GetStorageCardFolder(GetHalBinding(), out, projects);
}

bool GetFlashCardFolder(std::wstring& out, bool projects)
{
    return GetFlashCardFolder(GetHalBinding(), out, projects);
}

bool GetRamDiskFolder(std::wstring& out, bool data)
{
    return GetRamDiskFolder(GetHalBinding(), out, data);
}
