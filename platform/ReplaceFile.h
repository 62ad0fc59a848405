// Replacing a file whole, so that a reader, a failed write or a process killed
// at any moment sees the old file or the new one, never a mix or a short file.
//
// The new content goes to a temporary file beside the target; Commit flushes
// it to the disk, renames it over the target in one step and flushes the
// folder, so the rename itself survives a power cut. A replacement that is not
// committed removes its temporary.
//
// The temporary is named ".<target name>.vekrep<pid>-<n>" (the target name cut
// to 200 bytes): hidden, and created only where no entry of that name exists,
// so it never takes or overwrites a sibling (an existing name is skipped for
// the next n). Temporaries of this form that a process left behind when it
// died (its pid no longer runs) are removed when the next replacement of the
// same target begins.
//
// Thread-safe: each replacement is its own object, used by one thread.
#pragma once

#include "platform/File.h"
#include "platform/Result.h"

#include <filesystem>
#include <string_view>

namespace Platform {

// What the rename checks first.
enum class ReplaceGuard {
    None,            // nothing: the file is the platform's own
    DeleteAccess,    // 32 while this process has the target open without FileShare::Delete
    ExclusiveAccess, // 32 while this process has the target open at all
};

struct ReplaceOptions {
    ReplaceGuard Guard = ReplaceGuard::None;
    bool KeepExisting = false; // FileExists (80) instead of replacing an existing target
    // False for a file that means something only while its writer runs (a
    // rendezvous in the run folder): replaced in one step all the same, but
    // neither it nor its folder is flushed to the disk, which costs
    // milliseconds that a program's start cannot spare.
    bool Durable = true;
};

class FileReplacement {
public:
    // Creates the temporary beside the target (host path).
    [[nodiscard]] static Result<FileReplacement> Begin(const std::filesystem::path& target);
    // The same for a terminal path (mapped by ToHostPath).
    [[nodiscard]] static Result<FileReplacement> BeginTerminal(std::wstring_view terminalPath);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&& other) noexcept;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    // Removes the temporary unless Commit succeeded.
    ~FileReplacement();

    // The temporary, open for reading and writing. Close it to let another writer (a
    // library that opens files by name) write the temporary by its path.
    [[nodiscard]] File& GetFile() { return m_file; }
    [[nodiscard]] const std::filesystem::path& GetTemporaryPath() const { return m_temporary; }
    [[nodiscard]] const std::filesystem::path& GetTarget() const { return m_target; }

    // Flushes the temporary to the disk, renames it over the target and
    // flushes the folder. On failure the target is as it was.
    [[nodiscard]] Status Commit(const ReplaceOptions& options = {});

private:
    FileReplacement() = default;
    void Discard() noexcept;

    File m_file;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary; // empty once committed or moved from
};

// Replaces the target (host path) by content in one step.
[[nodiscard]] Status ReplaceFile(const std::filesystem::path& target, std::string_view content,
    const ReplaceOptions& options = {});

// The same for a terminal path (mapped by ToHostPath).
[[nodiscard]] Status ReplaceTerminalFile(std::wstring_view terminalPath, std::string_view content,
    const ReplaceOptions& options = {});

// Removes the files of folder named "<prefix><pid>-<n>" whose process no
// longer runs: the temporaries a killed writer left behind.
void RemoveLeftovers(const std::filesystem::path& folder, std::string_view prefix);

} // namespace Platform
