// FZA, FZD and FZX.
#include "instructions/TVekFctFileZip.h"

#include "interpreter/TVekInterpreter.h"

#include "foundation/CVekZipArchive.h"
#include "foundation/TFile.h"
#include "foundation/TFileSearch.h"
#include "foundation/TPathAliases.h"
#include "platform/FileFind.h"

#include <string_view>

namespace {

// Adds every plain file a pattern matches, named by the pattern's folder and
// the match. False when the folder cannot be searched or a file is not added.
bool AddMatches(CVekZipArchive& archive, const std::wstring& pattern)
{
    const std::wstring folder = pattern.substr(0, pattern.rfind(L'\\') + 1);
    TFileSearch search;
    if (!FindFirstEntry(pattern, search))
        return false;
    bool added = true;
    while (search.Found != 0) {
        if (!search.Data.IsDirectory())
            added = archive.AddFile(folder + search.Data.Name) && added;
        if (!FindNextEntry(search))
            break;
    }
    return added;
}

} // namespace

std::wstring TVekFctFileZip::GetPathArg(uint32_t i, bool literal) const
{
    const std::wstring name = GetArgWideString(i, L"");
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (name.empty() || interpreter == nullptr)
        return name;
    return interpreter->GetPathAliases().GetFullPath(name, literal);
}

int32_t TVekFctFileZip::Execute()
{
    SetSuccess();
    const std::wstring path = GetPathArg(2, false);
    // Deleting or extracting never makes an archive that is not there.
    if (NeedsExistingArchive() && !TFile::Exists(path)) {
        SetError(nullptr);
        return 0;
    }
    CVekZipArchive archive(path.c_str());
    if (!Process(archive, path))
        SetError(nullptr);
    return 0;
}

// --- FZA -----------------------------------------------------------------------------

bool TVekFctFileZipAppend::Process(CVekZipArchive& archive, const std::wstring&)
{
    bool succeeded = true;
    for (uint32_t i = 3; i < m_count; ++i) {
        const std::wstring file = GetPathArg(i, false);
        succeeded = (IsPattern(file) ? AddMatches(archive, file) : archive.AddFile(file)) && succeeded;
    }
    return succeeded;
}

// --- FZD -----------------------------------------------------------------------------

bool TVekFctFileZipDelete::Process(CVekZipArchive& archive, const std::wstring&)
{
    bool succeeded = true;
    for (uint32_t i = 3; i < m_count; ++i)
        succeeded = archive.DeleteEntries(GetArgWideString(i, L"")) && succeeded;
    return succeeded;
}

// --- FZX -----------------------------------------------------------------------------

bool TVekFctFileZipExtract::Process(CVekZipArchive& archive, const std::wstring& path)
{
    const std::wstring folder = path.substr(0, path.rfind(L'\\') + 1);
    bool succeeded = true;
    for (uint32_t i = 3; i < m_count; i += 2) {
        const std::wstring entry = GetArgWideString(i, L"");
        std::wstring target = i + 1 < m_count ? GetPathArg(i + 1, true) : std::wstring();
        if (target.empty())
            target = folder;
        if (IsPattern(entry)) {
            // The archive object writes no matching entry outside target.
            succeeded = archive.ExtractEntry(entry, target) && succeeded;
            continue;
        }
        // A named entry is written under target only when its name stays
        // there: "..\x", "../x" or "\x" would land elsewhere.
        if (!CVekZipArchive::IsSafeEntryName(entry)) {
            succeeded = false;
            continue;
        }
        if (!target.empty() && target.back() != L'\\')
            target += L'\\';
        succeeded = archive.LocateEntry(entry, target + entry) && succeeded;
    }
    return succeeded;
}
