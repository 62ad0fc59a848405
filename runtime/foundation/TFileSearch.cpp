/*
 * Wraps the platform file find into a search that hides "." and "..". FindFirstEntry opens the
 * handle and reads the first entry, and FindNextEntry steps on to a real entry, the end or an
 * error. The TFileSearch record carries the handle, the Found flag and the current entry from call
 * to call.
 */
#include "foundation/TFileSearch.h"

namespace {

bool IsDotEntry(const Platform::FindData& data)
{
    return data.Name == L"." || data.Name == L"..";
}

} // namespace

bool FindFirstEntry(std::wstring_view pattern, TFileSearch& search)
{
    // Any earlier search is closed first, so a reused record starts with no handle.
    search.Close();
    search.Found = 0;
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(pattern);
    if (!find)
        return find.GetError() == Platform::Error::NoMoreFiles;
    search.Handle = std::move(find.Value());
    search.Found = 1;
    search.Data = search.Handle->GetData();
    // A first entry of "." or ".." is skipped by stepping on, so the result then comes from
    // FindNextEntry.
    if (IsDotEntry(search.Data))
        return FindNextEntry(search);
    return true;
}

bool FindNextEntry(TFileSearch& search)
{
    if (!search.Handle)
        return false;
    for (;;) {
        Platform::Status next = search.Handle->Next();
        if (next.GetError() == Platform::Error::NoMoreFiles) {
            search.Close();
            search.Found = 0;
            return false;
        }
        search.Found = next.Ok() ? 1 : 0;
        if (!next.Ok())
            return true;
        search.Data = search.Handle->GetData();
        if (!IsDotEntry(search.Data))
            return true;
    }
}

bool FileTimeToLocalTm(Platform::FileTime time, std::tm& out)
{
    Platform::LocalTime local;
    if (!Platform::FileTimeToTerminalLocal(time, local))
        return false;
    // Zeroing first leaves every field not copied below, such as tm_yday and tm_isdst, at 0.
    out = std::tm{};
    out.tm_sec = local.Second;
    out.tm_min = local.Minute;
    out.tm_hour = local.Hour;
    out.tm_mday = local.Day;
    out.tm_mon = local.Month - 1;
    out.tm_year = local.Year - 1900;
    out.tm_wday = local.DayOfWeek;
    return true;
}
