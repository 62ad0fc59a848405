// Whole-file replacement on host paths: the new content is written to a
// temporary file beside the target, which is then renamed over it, so that a
// failed write or a crash leaves the old file whole.
//
// For callers that already hold the host path of a file they rewrite (the
// agent's line files); they guard the rename against this process's own
// opens themselves (File::WithExclusiveAccess). Every call goes through the
// replaceable file calls (platform/FileCalls.h), so tests can make a rename
// fail. Any thread.
#pragma once

#include "platform/Result.h"

#include <filesystem>
#include <string_view>

namespace Platform {

// A hidden name beside target that no other temporary of this host uses:
// ".<file name>.<tag><process id>-<counter>".
[[nodiscard]] std::filesystem::path HostTemporaryBeside(const std::filesystem::path& target,
                                                        std::string_view tag);

// Renames temporary over target, replacing it; the terminal's error number
// when the rename fails (the temporary then stays for the caller to remove).
[[nodiscard]] Status ReplaceHostFile(const std::filesystem::path& temporary,
                                     const std::filesystem::path& target);

// Removes a host file, such as a temporary that is no longer wanted; a
// failure is not reported (what stays behind is hidden).
void RemoveHostFile(const std::filesystem::path& path);

} // namespace Platform
