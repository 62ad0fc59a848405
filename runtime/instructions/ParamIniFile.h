// An INI-style text file edited line by line, so that comments, blank lines,
// the order of sections and keys and any line it does not understand survive
// every edit byte for byte.
//
// Layout as read here: a line ends in CR LF (LF alone and a last line without
// an end are accepted and kept as they are); a section header is a line
// "[" section "]"; a key line is the key, "=" and the value. Section names
// compare without regard to case; keys compare exactly, and a key line
// matches only when "=" follows the key at once ("Key=1" is not the key
// "key", nor is "Key =1" the key "Key"). A line is one record whatever its
// length.
//
// The whole file is read at Load (up to kMaxFileBytes) and written back whole
// through the platform's file replacement at Save, so a failed or interrupted
// write leaves the old file; lines added by an edit end in CR LF, and a last
// line without an end gets one before anything is appended after it.
//
// Not thread-safe; one statement's object.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TParamIniFile {
public:
    // A file bigger than this is not a settings file (Load answers
    // InvalidData).
    static constexpr uint64_t kMaxFileBytes = 64u * 1024 * 1024;

    // Reads the file of a terminal path: FileNotFound when it does not exist.
    [[nodiscard]] Platform::Status Load(std::wstring_view terminalPath);
    // Writes every line back whole.
    [[nodiscard]] Platform::Status Save() const;

    // The line index of the header of section, or none.
    [[nodiscard]] std::optional<size_t> FindSection(std::string_view section) const;
    // The line index of key's line in the section whose header is at
    // header, or none.
    [[nodiscard]] std::optional<size_t> FindKey(size_t header, std::string_view key) const;
    // The value of a key line (after "=", without the line end).
    [[nodiscard]] std::string_view GetValue(size_t line, std::string_view key) const;
    // The section's lines after header that hold "=", as read (with their
    // line ends), and their count.
    [[nodiscard]] std::string ListKeyLines(size_t header, uint32_t& count) const;

    // Sets key in section: the key's line replaced in place, else a new line
    // before the next section's header (or after the section's last line at
    // the end of the file); a missing section is appended with the key.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    [[nodiscard]] const std::vector<std::string>& GetLines() const { return m_lines; }

private:
    [[nodiscard]] static std::string_view Content(std::string_view line);
    [[nodiscard]] static bool IsHeader(std::string_view line) { return !line.empty() && line.front() == '['; }
    // The index after the section's last line (the next header or the end).
    [[nodiscard]] size_t SectionEnd(size_t header) const;
    void EndLastLine();

    std::wstring m_path;
    std::vector<std::string> m_lines; // each with its line end as read
};
