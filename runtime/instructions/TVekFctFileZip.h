// The zip archive instructions of the file family: FZA adds files (or every
// file a pattern matches) to an archive, FZD deletes entries, FZX extracts
// entries or the entries a pattern matches.
//
// Argument 1 is not read; argument 2 is the archive, a logical name resolved
// by the path aliases (default extension rules apply). Variable 99 is "0",
// or "1" once any step failed; every argument is still processed. The work
// is the zip archive object's (CVekZipArchive), which never replaces an
// entry when adding and never writes an entry outside the folder it extracts
// into; FZX refuses a named entry that would leave its target the same way,
// writing it nowhere.
//
// Created by CreateFileFunction on the interpreter thread, run once by the
// execute loop, then destroyed by it.
#pragma once

#include "instructions/TVekFctFile.h"

#include <cstdint>
#include <string>

class CVekZipArchive;

// The frame the three share: variable 99 "0", the archive of argument 2
// (one that must exist and does not is a failure and nothing more), the
// instruction's steps, variable 99 "1" when any step failed.
class TVekFctFileZip : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    int32_t Execute() final;

    // The steps on the archive at path: true when every one succeeded.
    virtual bool Process(CVekZipArchive& archive, const std::wstring& path) = 0;
    // False when the instruction may make the archive.
    [[nodiscard]] virtual bool NeedsExistingArchive() const { return true; }

    // Argument i as a full path; literal: without the default extension.
    [[nodiscard]] std::wstring GetPathArg(uint32_t i, bool literal) const;
};

// FZA unused, archive, files or patterns (at least 3).
class TVekFctFileZipAppend final : public TVekFctFileZip {
public:
    using TVekFctFileZip::TVekFctFileZip;

protected:
    bool Process(CVekZipArchive& archive, const std::wstring& path) override;
    [[nodiscard]] bool NeedsExistingArchive() const override { return false; }
};

// FZD unused, archive, entry names or patterns (at least 3).
class TVekFctFileZipDelete final : public TVekFctFileZip {
public:
    using TVekFctFileZip::TVekFctFileZip;

protected:
    bool Process(CVekZipArchive& archive, const std::wstring& path) override;
};

// FZX unused, archive, pairs of entry name or pattern and target (at least 3).
class TVekFctFileZipExtract final : public TVekFctFileZip {
public:
    using TVekFctFileZip::TVekFctFileZip;

protected:
    bool Process(CVekZipArchive& archive, const std::wstring& path) override;
};
