// Text values of a program file's version block.
//
// The build stamps every program and shared library with a version block
// (cmake/VekVersion.cmake): the ELF section ".vekversion", holding text lines
//   VEKVERSION 1
//   Translation LLLLCCCC          a language and code page, 4 hex digits each
//   String LLLLCCCC Key=Value     a value of that translation
// ReadVersionString finds the section in the file (the file is read, never
// loaded), picks a translation and answers one value. Everything read from
// the file is bounded: a file that is not ELF, a section table that points
// outside the file, a block above 64 KiB or a bad first line answer false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VekAgent {

// The language the terminal's platform runs in (US English).
inline constexpr uint16_t kPlatformDefaultLanguage = 0x0409;

struct TVersionTranslation {
    uint16_t Language = 0;
    uint16_t CodePage = 0;
    friend bool operator==(const TVersionTranslation&, const TVersionTranslation&) = default;
};

class TVersionBlock {
public:
    // The block of a text; null when its first line is not "VEKVERSION 1".
    // Lines that do not parse are skipped.
    [[nodiscard]] static std::optional<TVersionBlock> Parse(std::string_view text);
    // The block in the ELF section ".vekversion" of a host file.
    [[nodiscard]] static std::optional<TVersionBlock> ReadFile(const std::string& hostPath);

    [[nodiscard]] const std::vector<TVersionTranslation>& GetTranslations() const { return m_translations; }
    // The translation to read: with several, the first of the platform's
    // language, else the first of language 0, else the first of 0x0809,
    // else the first; null when there is none.
    [[nodiscard]] std::optional<TVersionTranslation> ChooseTranslation(uint16_t platformLanguage) const;
    // The value of key (case ignored) in that translation, or null.
    [[nodiscard]] std::optional<std::string> GetString(
        TVersionTranslation translation, std::string_view key) const;

private:
    std::vector<TVersionTranslation> m_translations;
    // Keyed by language << 16 | code page, then by upper-cased key.
    std::map<uint32_t, std::map<std::string, std::string>> m_strings;
};

// A text value of a program file's version block into the caller's byte
// buffer (ANSI code page, zero-terminated). programFile: a library name as
// the loader takes it ("VekTerminal.dll": the program folder), a host path,
// or null for the running program. True when at least one byte was written.
bool ReadVersionString(const wchar_t* programFile, std::string_view key, char* buffer, size_t size);

} // namespace VekAgent
