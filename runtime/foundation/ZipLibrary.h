// Binding the zip library by name.
//
// The runtime does not link the zip code: the first archive of the process
// (GetZipFunctions, ZipFunctions.h) loads "vekzlib.dll" (vekzlib.so in the
// program folder) and looks up each of the twenty functions the zip archives
// use, by name. A missing library binds nothing; a missing function stays
// unbound. Either way only the zip operations fail (CVekZipArchive checks
// what it needs), never the runtime.
//
// Binding at the first use rather than at start-up keeps the library out of
// every run that touches no archive. Once a bind or an unbind has been asked
// for (BindZipLibrary and the others below), the first use binds nothing by
// itself: what was asked stands. The application shell unbinds at exit.
#pragma once

#include <filesystem>

// True when the library is loaded; a second call answers true at once. The
// library stays loaded until UnbindZipLibrary.
bool BindZipLibrary();

// The same from another host folder than the program folder (tests use it to
// bind against a folder without the library, or with a partial one).
bool BindZipLibraryFrom(const std::filesystem::path& folder);

// Frees the library; every function becomes unbound.
void UnbindZipLibrary();

[[nodiscard]] bool IsZipLibraryBound();
