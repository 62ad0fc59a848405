// ZipFunctions: the bound function table of the zip library.
//
// One table for the whole runtime, filled by BindZipLibrary (ZipLibrary.h) or
// at the first call of GetZipFunctions.
// The function types come from minizip's headers, which vekzlib is built from,
// so both sides agree on every signature; nothing of minizip is linked here.
// A function the library lacks stays null. Included only by the zip code.
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

struct ZipFunctions {
    decltype(&::unzOpen) UnzOpen = nullptr;
    decltype(&::unzClose) UnzClose = nullptr;
    decltype(&::unzLocateFile) UnzLocateFile = nullptr;
    decltype(&::unzGoToNextFile) UnzGoToNextFile = nullptr;
    decltype(&::unzGetGlobalInfo) UnzGetGlobalInfo = nullptr;
    decltype(&::unzGoToFirstFile) UnzGoToFirstFile = nullptr;
    decltype(&::unzReadCurrentFile) UnzReadCurrentFile = nullptr;
    decltype(&::unzOpenCurrentFile) UnzOpenCurrentFile = nullptr;
    decltype(&::unzOpenCurrentFile2) UnzOpenCurrentFile2 = nullptr;
    decltype(&::unzCloseCurrentFile) UnzCloseCurrentFile = nullptr;
    decltype(&::unzGetGlobalComment) UnzGetGlobalComment = nullptr;
    decltype(&::unzGetCurrentFileInfo) UnzGetCurrentFileInfo = nullptr;
    decltype(&::unzGetLocalExtrafield) UnzGetLocalExtrafield = nullptr;
    decltype(&::zipOpen) ZipOpen = nullptr;
    decltype(&::zipClose) ZipClose = nullptr;
    decltype(&::zipCloseFileInZip) ZipCloseFileInZip = nullptr;
    decltype(&::zipOpenNewFileInZip) ZipOpenNewFileInZip = nullptr;
    decltype(&::zipWriteInFileInZip) ZipWriteInFileInZip = nullptr;
    decltype(&::zipCloseFileInZipRaw) ZipCloseFileInZipRaw = nullptr;
    decltype(&::zipOpenNewFileInZip2) ZipOpenNewFileInZip2 = nullptr;
};

// The table in use (every entry null while the library is not bound). The
// first call of the process binds the program folder's library unless a bind
// or unbind was asked for before (ZipLibrary.h).
[[nodiscard]] const ZipFunctions& GetZipFunctions();
