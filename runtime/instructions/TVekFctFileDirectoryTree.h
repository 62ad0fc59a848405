// The directory instructions of the file family: FDI creates a folder path,
// FDK inspects a folder (free space, file count and size, time) and branches
// on whether it exists, FDC and FDM copy and move folder trees, FDD deletes
// one.
//
// Folder arguments are logical names resolved by the path aliases without a
// default extension. Every failure is reported, never thrown: variable 99
// "1" and variable 98 the message ("Directory does not exists", "CreateDirectory
// failed", "RecursiveCopyDirectory failed", "Not a directory", "Directory is
// not empty", "RemoveDirectory failed", ...); counts of files handled go to
// variable 96 as six digits. FDD refuses the terminal's root folder, which
// every path that climbs above it also names.
//
// Created by CreateFileFunction on the interpreter thread, run once by the
// execute loop, then destroyed by it.
#pragma once

#include "instructions/TVekFctFile.h"

#include <cstdint>
#include <string>

// The shared part: the full path of a folder argument.
class TVekFctFileDirectoryTree : public TVekFctFile {
public:
    using TVekFctFile::TVekFctFile;

protected:
    enum class TreeTransfer { Copy, Move };

    // Argument i as a folder: its full terminal path (empty for an empty
    // argument).
    [[nodiscard]] std::wstring GetFolderArg(uint32_t i) const;
    // FDC and FDM: the tree of argument 1 copied or moved to argument 2.
    void TransferTree(TreeTransfer transfer);
};

// FDI folder (at least 1).
class TVekFctFileDirectoryInitiate final : public TVekFctFileDirectoryTree {
public:
    using TVekFctFileDirectoryTree::TVekFctFileDirectoryTree;

protected:
    int32_t Execute() override;
};

// FDK folder, line when it exists, line when it does not, variables for the
// free bytes, the file count, their total size and the folder's time (at
// least 1).
class TVekFctFileDirectoryCheck final : public TVekFctFileDirectoryTree {
public:
    using TVekFctFileDirectoryTree::TVekFctFileDirectoryTree;

protected:
    int32_t Execute() override;
};

// FDC source folder, target folder (at least 2).
class TVekFctFileDirectoryCopy final : public TVekFctFileDirectoryTree {
public:
    using TVekFctFileDirectoryTree::TVekFctFileDirectoryTree;

protected:
    int32_t Execute() override;
};

// FDM source folder, target folder (at least 1: a missing target fails).
class TVekFctFileDirectoryMove final : public TVekFctFileDirectoryTree {
public:
    using TVekFctFileDirectoryTree::TVekFctFileDirectoryTree;

protected:
    int32_t Execute() override;
};

// FDD folder, "Y" to delete a folder that holds files (at least 1).
class TVekFctFileDirectoryDelete final : public TVekFctFileDirectoryTree {
public:
    using TVekFctFileDirectoryTree::TVekFctFileDirectoryTree;

protected:
    int32_t Execute() override;
};
