// The runtime's base folder and current project folder, as terminal paths.
//
// The base folder ends with a backslash ("\Program Files\VEK\" by default:
// the runtime counts as standing in "\Program Files\VEK\Runtime\"); the
// application shell sets it once at start-up. The current project folder is
// the base folder followed by "Projects\Default" unless the shell sets another
// one; TFile::MakeAbsolutePath puts it in front of relative names.
//
// Thread-safe: read by any thread, set by the application shell.
#pragma once

#include <string>
#include <string_view>

inline constexpr wchar_t kDefaultBaseFolder[] = L"\\Program Files\\VEK\\";

[[nodiscard]] std::wstring GetBaseFolder();
// Sets the base folder; a backslash is added when it does not end with one.
void SetBaseFolder(std::wstring_view folder);

[[nodiscard]] std::wstring GetProjectFolder();
// Sets the current project folder; an empty text goes back to the default
// (the base folder followed by "Projects\Default").
void SetProjectFolder(std::wstring_view folder);
