/*
 * Lists the folder named by a "\Folder\mask" pattern once and keeps each matching entry with its
 * status in a vector sorted by name. Next only moves an index over that vector, and Close empties
 * it. MatchesMask is the name test that First applies to every entry.
 */
#include "platform/FileFind.h"

#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <algorithm>
#include <system_error>

namespace Platform {

bool FileFind::MatchesMask(std::wstring_view name, std::wstring_view mask)
{
    // Checked before upper-casing, so only this exact spelling bypasses the matcher.
    if (mask == L"*.*")
        return true; // every name, also those without a dot
    const std::wstring text = ToUpper(name);
    const std::wstring pattern = ToUpper(mask);
    // Greedy match with one back-tracking point: the last "*" seen.
    size_t t = 0;
    size_t p = 0;
    size_t starPattern = std::wstring::npos;
    size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starPattern = p++;
            starText = t;
        } else if (starPattern != std::wstring::npos) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "AB" matches "AB*".
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

Result<FileFind> FileFind::First(std::wstring_view pattern)
{
    TerminalPathParts parts = SplitTerminalPath(pattern);
    if (parts.Name.empty())
        return Error::FileNotFound;
    // A pattern with no folder part, such as "*.TXT", searches the root.
    Result<std::filesystem::path> folder = ToHostPath(parts.Folder.empty() ? L"\\" : parts.Folder);
    if (!folder)
        return folder.GetError();
    std::error_code error;
    if (!std::filesystem::is_directory(folder.Value(), error))
        return Error::PathNotFound;
    // The run folder is no part of the terminal's file system: hidden from a
    // search of the root by any spelling of the root (a link to it included).
    const bool inRoot = std::filesystem::equivalent(folder.Value(), GetTerminalRoot(), error);

    FileFind find;
    std::filesystem::directory_iterator it(folder.Value(), error);
    if (error)
        return ErrorFromErrno(error.value());
    // An error while advancing ends the listing, keeping the entries gathered so far.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string hostName = it->path().filename().string();
        std::wstring name = Utf8ToWide(hostName);
        if (inRoot && IsRunFolderName(name))
            continue;
        if (!MatchesMask(name, parts.Name))
            continue;
        Result<FileStatus> status = StatHostPath(it->path());
        // StatHostPath follows links, so the other attributes describe the target.
        if (!status)
            continue; // gone already, or a dangling link
        FindData data;
        data.Name = std::move(name);
        data.Attributes = status->Attributes;
        // Asked of the directory entry itself, unlike the status above, so a link keeps its Link
        // bit.
        if (it->is_symlink(error))
            data.Attributes |= FileAttribute::Link;
        data.CreationTime = status->CreationTime;
        data.LastAccessTime = status->LastAccessTime;
        data.LastWriteTime = status->LastWriteTime;
        data.Size = status->Size;
        find.m_entries.push_back(std::move(data));
    }
    if (find.m_entries.empty())
        return Error::NoMoreFiles;
    std::sort(find.m_entries.begin(), find.m_entries.end(),
        [](const FindData& a, const FindData& b) {
            const int order = CompareNoCase(a.Name, b.Name);
            // Names equal apart from case are ordered by their code units, which gives the
            // snapshot a fixed order.
            return order != 0 ? order < 0 : a.Name < b.Name;
        });
    find.m_open = true;
    return find;
}

Status FileFind::Next()
{
    if (!m_open)
        return Error::InvalidHandle;
    // On the last entry the index stays put, so GetData still returns that entry after
    // NoMoreFiles.
    if (m_index + 1 >= m_entries.size())
        return Error::NoMoreFiles;
    ++m_index;
    return {};
}

void FileFind::Close()
{
    // After Close, Next answers InvalidHandle.
    m_open = false;
    m_entries.clear();
    m_index = 0;
}

} // namespace Platform
