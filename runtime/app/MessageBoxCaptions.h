// The caption dictionary of the runtime's message box: scripts give the
// buttons other texts ("MB_OK", "MB_CANCEL", "MB_YES", "MB_NO", "MB_RETRY",
// "MB_ABORT", "MB_IGNORE") through the parameter instructions; the box looks
// each caption up with its English default.
//
// One process-wide dictionary, guarded by its own lock: any thread may set
// or look up.
#pragma once

#include <string>
#include <string_view>

void SetMessageBoxCaption(std::wstring_view key, std::wstring_view caption);
[[nodiscard]] std::wstring LookupMessageBoxCaption(std::wstring_view key, std::wstring_view defaultCaption);
// Forgets every caption (the array back to its first capacity).
void ClearMessageBoxCaptions();
