// Divisions: FAP; FCP; FER; FRN; FPH; FDR.
#include "instructions/FileManagementInstructions.h"

#include "interpreter/TVekInterpreter.h"

#include "foundation/FileUtilities.h"
#include "foundation/OpenDataFile.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TStringsFields.h"
#include "foundation/TVekVariable.h"
#include "platform/Text.h"

#include <algorithm>
#include <vector>

namespace {

// The bytes of source appended to target (opened in targetMode: 1 keeps its
// content, 2 empties it), both through their entries; then each file is
// released with its flag (TFile::Release: 0 closes, 1 as after reading, 2 as
// after writing).
void AppendFile(TFileDescription& source, TFileDescription& target, int32_t targetMode, int32_t sourceRelease,
    int32_t targetRelease)
{
    // The source opens with mode 0 and the target with targetMode, and each TFile is tied to its
    // entry. If opening or copying throws, both releases below are skipped and the exception
    // reaches the caller; FAP and FCP catch TXCeptFile.
    TFile from(TVekFctFile::PathOf(source), 0, &source);
    TFile to(TVekFctFile::PathOf(target), targetMode, &target);
    (void)to.CopyFrom(from);
    {
        // Once bytes are added, the target's record count is marked as not known, so a count held
        // for its old content is not reused. The entry's lock guards this flag.
        Platform::CriticalSectionGuard guard(target.GetLock());
        target.SetCountKnown(false);
    }
    from.Release(sourceRelease);
    to.Release(targetRelease);
}

// True when two entries name one file: a copy onto itself would empty the
// file before reading it, an append would read what it writes.
bool SameFile(const TFileDescription& a, const TFileDescription& b)
{
    // The address test catches one entry given twice. The path test compares upper-cased paths, so
    // "a.dat" and "A.DAT" count as one file.
    return &a == &b || Platform::ToUpper(TVekFctFile::PathOf(a)) == Platform::ToUpper(TVekFctFile::PathOf(b));
}

} // namespace

// --- FAP -------------------------------------------------------------------------

int32_t TVekFctFileAppend::Execute()
{
    // Success is set first. Each failure path below overwrites it, and every path returns 0.
    SetSuccess();
    TFileDescription* source = GetLogicalFile(1);
    TFileDescription* target = GetLogicalFile(2);
    if (source == nullptr || target == nullptr) {
        SetFailure(kInternalErrorText);
        return 0;
    }
    // The existence test comes before the same-file test, so appending a missing file to itself
    // reports not found rather than access denied.
    if (!TFile::Exists(PathOf(*source))) {
        SetFailure(kNotFoundText);
        return 0;
    }
    if (SameFile(*source, *target)) {
        SetFileError(TXCeptFile::kAccessDenied);
        return 0;
    }
    try {
        // Target mode 1 keeps the target's content, so the source's bytes land after it. The
        // source is released as after reading (1) and the target as after writing (2).
        AppendFile(*source, *target, 1, 1, 2);
    } catch (const TXCeptFile& error) {
        SetFileError(error.GetCode());
    }
    return 0;
}

// --- FCP -------------------------------------------------------------------------

void TVekFctFileCopy::Fail(const char* text)
{
    // Execute passes nullptr after SetFileErrorText has already filled variable 95, so that text
    // is not overwritten.
    SetVarText(99, "1");
    if (text != nullptr)
        SetVarText(95, text);
    if (GetArgCount() >= 4)
        JumpTo(4);
}

// In the pattern form, argument 1 is a mask, argument 2 the destination folder, and arguments 3
// and 4 the success and failure lines. A fifth argument (keys) is refused, since mask copies
// select no records.
void TVekFctFileCopy::CopyByPattern()
{
    if (GetArgCount() > 4)
        throw TXCeptInterpreterBadParamsNumber();
    // The folder resolves without an extension and the mask with the default one, so only the mask
    // is given the family's default extension.
    const std::wstring folder = ResolvePath(GetArgWideString(2, L""), Extension::None);
    // The destination folder path is created before any file is copied. If that fails, nothing is
    // copied.
    if (!CreateDirectoryPath(folder)) {
        Fail("Unable de create destination directory");
        return;
    }
    uint32_t count = 0;
    if (!CopyFilesByMask(ResolvePath(GetArgWideString(1, L""), Extension::Default), folder, count)) {
        Fail("Error while copying files");
        return;
    }
    // Success continues at the line named by argument 3.
    JumpTo(3);
}

// The record count is read before the bytes move, and only for a source whose logical name has two
// characters. For any other source, 98 gets 0.
void TVekFctFileCopy::CopyWhole(TFileDescription& source, TFileDescription& target)
{
    // A nonzero result from creating the target's folders becomes a generic file error, which
    // Execute catches.
    if (CreateFileFolders(PathOf(target)) != 0)
        throw TXCeptFile(TXCeptFile::kOther);
    uint32_t records = 0;
    if (source.GetLogicalName().size() == 2) {
        // The data-file object serves only to count records. It is gone before AppendFile opens
        // the source again.
        if (std::unique_ptr<TVekDatabase> database = ::OpenDataFile(source))
            records = database->GetRecordCount();
    }
    // Target mode 2 empties the target first, so the copy replaces it. Both files are then
    // released with flag 0, which closes them.
    AppendFile(source, target, 2, 0, 0);
    SetVarInt(98, static_cast<int32_t>(records));
}

void TVekFctFileCopy::CopyRecords(TFileDescription& source, TFileDescription& target)
{
    std::unique_ptr<TVekDatabase> from = ::OpenDataFile(source);
    // The target is opened only when the source opened. A failure on either side takes the failure
    // path with the opening-failed text.
    std::unique_ptr<TVekDatabase> to = from ? ::OpenDataFile(target) : nullptr;
    if (!from || !to) {
        Fail(kOpeningFailedText);
        return;
    }
    // Records move byte for byte, so both files must lay them out alike.
    const uint32_t fieldCount = from->GetFieldCount();
    const char* mismatch = nullptr;
    if (fieldCount != to->GetFieldCount()) {
        mismatch = "The files does not have the same structure";
    } else if (source.IsFixedLayout()) {
        // Widths are compared only for a fixed-layout source. For delimited records, equal field
        // counts are enough.
        for (uint32_t field = 0; field < fieldCount && mismatch == nullptr; ++field) {
            if (from->GetFieldWidth(field) != to->GetFieldWidth(field))
                mismatch = "The fields does not have the same length";
        }
    }
    // Both data files are released, the source as read and the target as written, before the
    // failure is reported.
    if (mismatch != nullptr) {
        ReleaseDataFile(from, Access::Reading);
        ReleaseDataFile(to, Access::Writing);
        Fail(mismatch);
        return;
    }
    // The target is truncated and its entry is put back to the start, so the matching records
    // become records 1, 2, ... of the target.
    to->SetLength(0);
    ResetPosition(target);
    // Keys come from argument 5 onward, GetArgCount() - 4 of them. For example, 7 arguments give
    // key arguments 5, 6 and 7.
    const std::vector<TVekFileKey> keys = BuildKeyList(*from, 5, GetArgCount() - 4);
    const auto keyCount = static_cast<uint32_t>(keys.size());
    uint32_t copied = 0;
    // The buffer holds at least one byte, so data() has room even when the record length is 0.
    std::vector<char> record(std::max<uint32_t>(from->GetRecordLength(), 1));
    {
        TVekDatabase::BatchScope batch(*from);
        uint32_t index = 0;
        // Find searches forward from index and writes the match back into index, and the loop then
        // steps past it. For example, with matches at 2 and 5: Find from 0 gives 2, which is
        // copied, and index becomes 3; Find from 3 gives 5, which is copied, and index becomes 6;
        // then the loop ends.
        while (index < from->GetRecordCount() && from->Find(index, TVekDatabase::kForward, keys.data(), keyCount, index)) {
            // A delimited record can be longer than the first one read, so the buffer grows to fit
            // it.
            if (const uint32_t length = from->GetRecordLength(); length > record.size())
                record.resize(length); // a longer delimited record
            const uint32_t got = from->ReadRecord(record.data(), static_cast<uint32_t>(record.size()));
            to->NewRecord();
            to->WriteRecord(record.data(), got, true);
            ++copied;
            ++index;
        }
    }
    ResetPosition(target);
    SetVarInt(98, static_cast<int32_t>(copied));
    ReleaseDataFile(from, Access::Reading);
    ReleaseDataFile(to, Access::Writing);
    // When no record matched, the jump goes to the failure line (argument 4), but variable 99 is
    // not set.
    JumpTo(copied == 0 ? 4 : 3);
}

int32_t TVekFctFileCopy::Execute()
{
    SetSuccess();
    // A source argument holding "*" or "?" is treated as a mask, and logical-file lookup is
    // skipped.
    if (IsPattern(GetArgWideString(1, L""))) {
        CopyByPattern();
        return 0;
    }
    TFileDescription* source = GetLogicalFile(1);
    TFileDescription* target = GetLogicalFile(2);
    if (source == nullptr || target == nullptr) {
        Fail(kInternalErrorText);
        return 0;
    }
    // The target's position is reset before any check, so it is reset even when the copy then
    // fails.
    ResetPosition(*target);
    if (!TFile::Exists(PathOf(*source))) {
        SetVarText(98, "000000");
        Fail(kNotFoundText);
        return 0;
    }
    if (SameFile(*source, *target)) {
        SetVarText(98, "000000");
        SetFileErrorText(TXCeptFile::kAccessDenied);
        Fail(nullptr);
        return 0;
    }
    try {
        // With up to 4 arguments the file is copied whole. From a fifth argument on, the arguments
        // are keys and only the matching records are copied.
        if (GetArgCount() <= 4)
            CopyWhole(*source, *target);
        else
            CopyRecords(*source, *target);
    } catch (const TXCeptFile& error) {
        SetVarText(98, "000000");
        SetFileErrorText(error.GetCode());
        Fail(nullptr);
    }
    return 0;
}

// --- FER -------------------------------------------------------------------------

int32_t TVekFctFileErase::Execute()
{
    SetSuccess();
    const std::wstring name = GetArgWideString(1, L"");
    // All logical files are closed first, so no entry keeps a matching file open during the
    // deletions. On success, 98 holds how many files were deleted.
    if (IsPattern(name)) {
        m_logicalFiles.CloseAll();
        uint32_t count = 0;
        if (!DeleteFilesByMask(ResolvePath(name, Extension::Default), count))
            SetFailure("Error deleting the file");
        else
            SetVarInt(98, static_cast<int32_t>(count));
        return 0;
    }
    TFileDescription* entry = GetLogicalFile(1);
    if (entry == nullptr) {
        SetFailure(kInternalErrorText);
        return 0;
    }
    // The entry's kept file is closed before removal, because an open handle would block the
    // delete.
    CloseKeptFile(*entry);
    const std::wstring path = PathOf(*entry);
    // Any path containing ".VEK", whatever its case, is also unloaded from the running interpreter
    // (if one is running) before the file goes.
    if (Platform::ToUpper(path).find(L".VEK") != std::wstring::npos) {
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
            interpreter->UnloadProgram(path);
    }
    try {
        TFile::Remove(path);
    } catch (const TXCeptFile& error) {
        SetFileError(error.GetCode());
    }
    // The position is reset even when the removal failed.
    ResetPosition(*entry);
    return 0;
}

// --- FRN -------------------------------------------------------------------------

int32_t TVekFctFileRename::Execute()
{
    SetSuccess();
    TFileDescription* from = GetLogicalFile(1);
    TFileDescription* to = GetLogicalFile(2);
    if (from == nullptr || to == nullptr) {
        SetFailure(kInternalErrorText);
        return 0;
    }
    // The kept files of both names are closed before the rename.
    CloseKeptFile(*from);
    CloseKeptFile(*to);
    try {
        TFile::Rename(PathOf(*from), PathOf(*to));
    } catch (const TXCeptFile& error) {
        SetFileError(error.GetCode());
    }
    ResetPosition(*from);
    ResetPosition(*to);
    return 0;
}

// --- FPH -------------------------------------------------------------------------

int32_t TVekFctFileGetFullPath::Execute()
{
    SetSuccess();
    TVekArgVariable variable;
    // When argument 2 is not found as a variable, nothing is written. The full path is stored in
    // the script's code page.
    if (FindArgVariable(2, true, variable))
        variable->SetText(ResolvePath(GetArgWideString(1, L""), Extension::None), GetScriptCodePage());
    return 0;
}

// --- FDR -------------------------------------------------------------------------

int32_t TVekFctFileDirectory::Execute()
{
    SetSuccess();
    const std::wstring name = GetArgWideString(1, L"");
    std::wstring folder = ResolvePath(name, Extension::None);
    // A trailing backslash is ensured, so that folder + mask forms a search path. For example,
    // C:\DATA becomes C:\DATA\, which gives C:\DATA\*.* with the default mask.
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    const std::wstring mask = GetArgWideString(2, L"*.*");
    // Arguments 2, 3 and 5 default to "*.*", "+FDRA-HS" and "NESD" when they are absent.
    const std::wstring filter = GetArgWideString(3, L"+FDRA-HS");
    const std::wstring order = GetArgWideString(5, L"NESD");
    const std::string_view checksum = ArgOrEmpty(6);
    // The checksum name is compared exactly, case included. Any other value, empty included, means
    // no checksum.
    const int32_t checksumMode = checksum == "CRC32" ? TStringsFields::kChecksumCrc32
        : checksum == "CRC16"                        ? TStringsFields::kChecksumCrc16
        : checksum == "SHA"                          ? TStringsFields::kChecksumSha1
                                                     : TStringsFields::kChecksumNone;
    try {
        std::wstring output;
        // When argument 4 names a logical file, its kept file is closed and its position reset,
        // since the listing rewrites it. Otherwise argument 4 is resolved as a path with the
        // default extension.
        if (TFileDescription* entry = GetLogicalFile(4)) {
            CloseKeptFile(*entry);
            ResetPosition(*entry);
            output = PathOf(*entry);
        } else {
            output = ResolvePath(GetArgWideString(4, L""), Extension::Default);
        }
        (void)CreateFileFolders(output);
        uint32_t entries = 0;
        uint32_t files = 0;
        uint32_t total = 0;
        bool listed = false;
        // The name is resolved again, this time with the default extension. If that names an
        // existing file, the file is read as a zip archive; otherwise, or when the name is empty,
        // the folder is listed.
        const std::wstring archive = ResolvePath(name, Extension::Default);
        if (!name.empty() && TFile::Exists(archive)) {
            listed = TStringsFields::LoadZipEntries(archive, mask, filter, output, order, entries, files, total,
                checksumMode, TStringsFields::Layout::Full);
            entries = files; // every entry of an archive is a file
        } else {
            listed = TStringsFields::LoadDirectory(folder + mask, filter, output, order, entries, files, total,
                checksumMode, TStringsFields::Layout::Full);
        }
        // A failed listing only sets 99, so variables 98, 97 and 96 keep their earlier values.
        if (!listed) {
            SetVarText(99, "1");
            return 0;
        }
        SetVarInt(98, static_cast<int32_t>(entries));
        SetVarInt(97, static_cast<int32_t>(files));
        SetVarLong(96, static_cast<int32_t>(total));
    } catch (const TXCeptFile&) {
        SetVarText(99, "1");
    }
    return 0;
}
