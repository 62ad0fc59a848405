// The file-transfer plug-in's names: the path aliases that host paths may
// begin with, the backup folder, and the check that turns a host's path into
// a terminal path inside the terminal root.
//
// Aliases: "<NAME>\rest" (a name of the table in angle brackets), "X:rest" or
// "X;rest" (a one-letter alias), or a relative name, which falls into the
// "DEFAULT" folder. The built-in table ("VEK", "FLASH", "SD", "RAM", "RNT",
// "AGENT", "LOG", "DATA", "PRJ", "SYS", "VOICE", "ASR", "TTS", "OPERATORS",
// "DEFAULT") comes from the terminal library's special folders; section
// "Alias" of "agent.ini" adds to it or replaces entries.
//
// Hosts are not trusted: a host's path is refused (the command answers "RJ")
// when it holds a NUL or another control byte, a "/" (a host path), a ".."
// component, or is 260 bytes or longer, before or after expansion; and when
// the platform's mapping refuses what it names (outside the root, through a
// link leading out, into the run folder, a drive or device name). Letter case
// does not matter (the mapping finds names without regard to case).
//
// Built once when the plug-in is made and only read afterwards: every thread
// may use it.
#pragma once

#include "platform/Result.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VekAgent {

class TQuarlinPaths {
public:
    // Longest path in bytes, terminator included, as the terminal's buffers.
    static constexpr size_t kMaxPath = 260;

    // What a path names: a file or folder, or a search pattern whose last
    // component may hold wildcards ("*", "?").
    enum class TKind { Entry, Pattern };

    // The built-in aliases, the "Alias" section and the backup folder of the
    // "agent.ini" beside the agent ("\Program Files\VEK\Agent\agent.ini").
    [[nodiscard]] static TQuarlinPaths Load();

    TQuarlinPaths() = default;

    // Adds an alias or replaces its value (names compare without regard to
    // case).
    void SetAlias(std::string_view name, std::string_view value);
    // The value of an alias, or null.
    [[nodiscard]] const std::string* FindAlias(std::string_view name) const;

    // Expands the aliases of path in place (8-bit text); false when the
    // expansion does not fit in kMaxPath bytes or does not come to an end.
    [[nodiscard]] bool Expand(std::string& path) const;

    // A host's path expanded and checked: the terminal path it names.
    // InvalidName (123) for a refused text, FilenameTooLong (206) for a long
    // one, the mapping's error for what lies outside the root.
    [[nodiscard]] Platform::Result<std::wstring> Resolve(std::string_view hostPath, TKind kind) const;

    // The backup folder as a terminal path, ending in a backslash.
    [[nodiscard]] const std::string& GetBackupFolder() const { return m_backupFolder; }
    void SetBackupFolder(std::string_view folder);

private:
    std::vector<std::pair<std::string, std::string>> m_aliases; // in the order made
    std::string m_backupFolder;
};

// True when text is a host's acceptable name before expansion: no control
// byte, no "/", no ".." component, shorter than kMaxPath.
[[nodiscard]] bool IsAcceptableHostPath(std::string_view text);

} // namespace VekAgent
