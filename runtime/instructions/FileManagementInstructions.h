// The file-management instructions of the file family: whole files named by
// logical names or patterns ("*" and "?"), and listings of folders and zip
// archives.
//
//   FAP source|target                 appends the source's bytes to the target
//   FCP source|target|done|failed|keys...
//       a pattern source copies the matching files into the target folder;
//       a logical source is copied whole (98 its record count when its name
//       has two characters), or, with keys, the records that match them are
//       copied into the target (98 how many)
//   FER name                          deletes the file (98 how many for a
//                                     pattern); a deleted program is unloaded
//   FRN name|new name                 renames a file
//   FPH name|variable                 the full path of a name
//   FDR folder or archive|mask|filter|output|order|checksum
//       lists a folder's entries (or an archive's) into the output file; 98
//       the entries, 97 the files among them, 96 their total size
#pragma once

#include "instructions/TVekFctFile.h"

class TVekFctFileAppend final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};

class TVekFctFileCopy final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;

private:
    void CopyByPattern();
    void CopyWhole(TFileDescription& source, TFileDescription& target);
    void CopyRecords(TFileDescription& source, TFileDescription& target);
    // Variable 99 "1" and, when the statement has a failure line, a jump to
    // it; with a text, variable 95 := it.
    void Fail(const char* text);
};

class TVekFctFileErase final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};

class TVekFctFileRename final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};

class TVekFctFileGetFullPath final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};

class TVekFctFileDirectory final : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() override;
};
