// File and folder utilities shared by the runtime: making every folder of a
// path, counting, copying, moving and deleting folder trees, deleting and
// copying files by a wildcard mask, and finding a running process by name.
//
// Paths are full terminal paths, wide. Nothing here throws or shows a message:
// every failure is in the result, and walks go on after a failed entry so that
// as much as possible is copied or deleted. A path too long for the host is
// refused whole (error 206), never cut short. Walks stop at a depth of 64
// folders, so a folder linked into itself cannot recurse without end.
//
// Thread-safe as the file system is; used by the interpreter thread, the
// logger and the application object.
#pragma once

#include <cstdint>
#include <string_view>

// True when path exists as a folder at the end (every folder on the way made).
bool CreateDirectoryPath(std::wstring_view path);

// Makes every folder before the last backslash of a file path: 0 when they all
// exist at the end, else the terminal error that stopped it.
uint32_t CreateFileFolders(std::wstring_view filePath);

// The process id of the first running process with that executable name
// (letter case ignored; "name.exe" also finds the host program "name"); 0 when
// there is none or the process list cannot be read.
uint32_t IsProcessRunning(std::wstring_view executableName);

// Adds the files below folder, at any depth, to count and their sizes (low 32
// bits) to total. True when the walk completed.
bool FindFilesRecursive(std::wstring_view folder, uint32_t& count, uint32_t& total);

// Deletes folder with everything in it, adding each file met to count. True
// when every file and folder was deleted.
bool DeleteTree(std::wstring_view folder, uint32_t& count);

// Copies the tree of source into target, adding each file to count:
// 0 success, -1 the target could not be created, -2 the source could not be
// searched, -3 a copy failed.
int32_t CopyTree(std::wstring_view source, std::wstring_view target, uint32_t& count);

// Moves a tree, by renaming when it can, else by copying and deleting:
// 0 success or nothing to do, -1 the target could not be created, -2 the copy
// failed (the partial copy is deleted, the source kept).
int32_t MoveTree(std::wstring_view source, std::wstring_view target, uint32_t& count);

// Deletes the files matching mask ("\Folder\*.tmp"), read-only ones too, and
// matching folders with everything in them. count: the files deleted, at any
// depth, a file that vanished meanwhile included. True when all went.
bool DeleteFilesByMask(std::wstring_view mask, uint32_t& count);

// Copies the files matching mask into target (made when missing), keeping
// their times; a target file of the same size and last-write time is up to
// date and neither copied nor counted. True when every file was copied or up
// to date.
bool CopyFilesByMask(std::wstring_view mask, std::wstring_view target, uint32_t& count);
