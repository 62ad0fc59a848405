// vekzlib: minizip's zip and unzip functions as one library loaded by name.
//
// The functions themselves come from minizip's static archive. This table
// names each exported function once, which pulls its object out of the
// archive at link time and checks, at compile time, that the names exist with
// the signatures the runtime binds them with (the runtime takes its function
// types from the same headers). vekzlib.map keeps the export list to exactly
// these names.
#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace {

struct ExportedFunctions {
    decltype(&unzOpen) UnzOpen;
    decltype(&unzClose) UnzClose;
    decltype(&unzLocateFile) UnzLocateFile;
    decltype(&unzGoToNextFile) UnzGoToNextFile;
    decltype(&unzGetGlobalInfo) UnzGetGlobalInfo;
    decltype(&unzGoToFirstFile) UnzGoToFirstFile;
    decltype(&unzReadCurrentFile) UnzReadCurrentFile;
    decltype(&unzOpenCurrentFile) UnzOpenCurrentFile;
    decltype(&unzOpenCurrentFile2) UnzOpenCurrentFile2;
    decltype(&unzCloseCurrentFile) UnzCloseCurrentFile;
    decltype(&unzGetGlobalComment) UnzGetGlobalComment;
    decltype(&unzGetCurrentFileInfo) UnzGetCurrentFileInfo;
    decltype(&unzGetLocalExtrafield) UnzGetLocalExtrafield;
    decltype(&zipOpen) ZipOpen;
    decltype(&zipClose) ZipClose;
    decltype(&zipCloseFileInZip) ZipCloseFileInZip;
    decltype(&zipOpenNewFileInZip) ZipOpenNewFileInZip;
    decltype(&zipWriteInFileInZip) ZipWriteInFileInZip;
    decltype(&zipCloseFileInZipRaw) ZipCloseFileInZipRaw;
    decltype(&zipOpenNewFileInZip2) ZipOpenNewFileInZip2;
};

[[gnu::used]] const ExportedFunctions kExported = {
    unzOpen,
    unzClose,
    unzLocateFile,
    unzGoToNextFile,
    unzGetGlobalInfo,
    unzGoToFirstFile,
    unzReadCurrentFile,
    unzOpenCurrentFile,
    unzOpenCurrentFile2,
    unzCloseCurrentFile,
    unzGetGlobalComment,
    unzGetCurrentFileInfo,
    unzGetLocalExtrafield,
    zipOpen,
    zipClose,
    zipCloseFileInZip,
    zipOpenNewFileInZip,
    zipWriteInFileInZip,
    zipCloseFileInZipRaw,
    zipOpenNewFileInZip2,
};

} // namespace
