/*
 * Reads a program file's version block from its ELF section headers with bounded reads, parses its
 * lines into translations and per-translation string tables, and copies one value out.
 * ReadVersionString maps the program file name to a host path (HostFileOf), ReadFile fetches the
 * section bytes (ReadSection) and Parse builds a TVersionBlock. ChooseTranslation and GetString
 * then pick the value, which is converted from UTF-8 to the ANSI code page into the caller's
 * buffer. Nothing is kept between calls: each call opens and reads the file again.
 */
#include "links/VersionBlock.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace VekAgent {
namespace {

// A section larger than this is refused before any memory is allocated for it.
constexpr size_t kMaxBlockBytes = 64 * 1024;
constexpr char kSectionName[] = ".vekversion";
constexpr std::string_view kMagic = "VEKVERSION 1";

// Exactly eight hex digits in either case: "040904E4" gives 0x040904E4, language in the high 16
// bits; any other length or character gives null.
std::optional<uint32_t> ParseHex8(std::string_view text)
{
    if (text.size() != 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

// Reads count bytes at offset; false when the file is shorter.
bool ReadAt(std::ifstream& file, uint64_t offset, void* out, size_t count)
{
    // Clears the failure flags a previous short read left, so this seek and read go ahead.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    // An offset or count past the end of the file gives a short read and answers false.
    return file.gcount() == static_cast<std::streamsize>(count);
}

// The bytes of the named section of a 64-bit little-endian ELF file.
std::optional<std::string> ReadSection(const std::string& hostPath, std::string_view name)
{
    std::ifstream file(hostPath, std::ios::binary);
    if (!file)
        return std::nullopt;
    Elf64_Ehdr header {};
    // The section header size must equal Elf64_Shdr so offsets can be computed as index times its
    // size, and the name table index must lie inside the section count.
    if (!ReadAt(file, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    auto sectionHeader = [&](size_t index, Elf64_Shdr& out) {
        return ReadAt(file, header.e_shoff + index * sizeof(Elf64_Shdr), &out, sizeof out);
    };
    Elf64_Shdr names {};
    if (!sectionHeader(header.e_shstrndx, names))
        return std::nullopt;
    for (size_t index = 0; index < header.e_shnum; ++index) {
        Elf64_Shdr section {};
        if (!sectionHeader(index, section))
            return std::nullopt;
        // A name offset outside the name table is skipped rather than read.
        if (section.sh_name >= names.sh_size)
            continue;
        // Room for ".vekversion" and its zero (12 bytes); a longer name such as ".vekversionX"
        // fills all 12 and fails the compare, and a name ending flush at the table's end with only
        // 11 bytes left is refused by the length check.
        char found[sizeof kSectionName] = {};
        const uint64_t room = names.sh_size - section.sh_name;
        const size_t length = room < sizeof found ? static_cast<size_t>(room) : sizeof found;
        if (!ReadAt(file, names.sh_offset + section.sh_name, found, length))
            continue;
        if (std::string_view(found, strnlen(found, length)) != name || length < sizeof found)
            continue;
        // The first section with the name decides: one with no file bytes or above the limit
        // answers null without searching further.
        if (section.sh_type == SHT_NOBITS || section.sh_size > kMaxBlockBytes)
            return std::nullopt;
        std::string bytes(static_cast<size_t>(section.sh_size), '\0');
        if (!ReadAt(file, section.sh_offset, bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

// The host file of a program file name: null for the running program; a
// host path as it is; a library or program name from the program folder.
std::string HostFileOf(const wchar_t* programFile)
{
    // "/proc/self/exe" names the running program's executable on Linux.
    if (!programFile)
        return "/proc/self/exe";
    std::string name = Platform::WideToUtf8(programFile);
    if (name.find('/') != std::string::npos)
        return name;
    // A Windows-style folder part is dropped and only the file name kept.
    if (const size_t backslash = name.rfind('\\'); backslash != std::string::npos)
        name = name.substr(backslash + 1);
    const std::filesystem::path folder = Platform::GetProgramFolder();
    std::string stem = name;
    const std::string upper = Platform::AnsiToUpper(name);
    // "VekTerminal.dll" tries "VekTerminal.so", "libVekTerminal.so", "VekTerminal", then
    // "VekTerminal.dll" in the program folder, first regular file wins; with none the last path is
    // answered and opening it fails later. The error_code keeps is_regular_file from throwing.
    if (upper.ends_with(".DLL") || upper.ends_with(".EXE"))
        stem = name.substr(0, name.size() - 4);
    std::error_code error;
    for (const std::string& candidate : { stem + ".so", "lib" + stem + ".so", stem, name })
        if (std::filesystem::is_regular_file(folder / candidate, error))
            return (folder / candidate).string();
    return (folder / name).string();
}

} // namespace

std::optional<TVersionBlock> TVersionBlock::Parse(std::string_view text)
{
    // Text after the first zero byte is ignored.
    text = text.substr(0, text.find('\0'));
    TVersionBlock block;
    bool first = true;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still read.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (first) {
            // Empty text never enters the loop and is refused below; a leading empty line fails
            // this compare.
            if (line != kMagic)
                return std::nullopt;
            first = false;
            continue;
        }
        if (line.starts_with("Translation ")) {
            // "Translation 040904E4" adds language 0x0409 and code page 0x04E4; a bad hex field
            // skips the line.
            if (auto value = ParseHex8(line.substr(12)))
                block.m_translations.push_back(
                    { static_cast<uint16_t>(*value >> 16), static_cast<uint16_t>(*value) });
        } else if (line.starts_with("String ") && line.size() > 16 && line[15] == ' ') {
            const std::string_view pair = line.substr(16);
            const size_t equals = pair.find('=');
            auto translation = ParseHex8(line.substr(7, 8));
            if (translation && equals != std::string_view::npos && equals > 0)
                block.m_strings[*translation][Platform::AnsiToUpper(pair.substr(0, equals))]
                    = std::string(pair.substr(equals + 1));
        }
    }
    if (first)
        return std::nullopt;
    return block;
}

std::optional<TVersionBlock> TVersionBlock::ReadFile(const std::string& hostPath)
{
    std::optional<std::string> section = ReadSection(hostPath, kSectionName);
    if (!section)
        return std::nullopt;
    return Parse(*section);
}

std::optional<TVersionTranslation> TVersionBlock::ChooseTranslation(uint16_t platformLanguage) const
{
    if (m_translations.empty())
        return std::nullopt;
    if (m_translations.size() > 1) {
        // For each language in turn the first match in block order wins: with 0x0407 and 0x0809
        // and platform 0x0409, 0x0809 is chosen. A single translation is returned whatever its
        // language.
        for (uint16_t language : { platformLanguage, uint16_t { 0 }, uint16_t { 0x0809 } })
            for (const TVersionTranslation& translation : m_translations)
                if (translation.Language == language)
                    return translation;
    }
    return m_translations.front();
}

std::optional<std::string> TVersionBlock::GetString(
    TVersionTranslation translation, std::string_view key) const
{
    // Built as Parse stores it: 0x0409 and 0x04E4 look up 0x040904E4.
    const auto table
        = m_strings.find(static_cast<uint32_t>(translation.Language) << 16 | translation.CodePage);
    if (table == m_strings.end())
        return std::nullopt;
    const auto value = table->second.find(Platform::AnsiToUpper(key));
    if (value == table->second.end())
        return std::nullopt;
    return value->second;
}

bool ReadVersionString(const wchar_t* programFile, std::string_view key, char* buffer, size_t size)
{
    // The file is read before the buffer is checked, so a null buffer still costs a full read.
    std::optional<TVersionBlock> block = TVersionBlock::ReadFile(HostFileOf(programFile));
    if (!block || !buffer || size == 0)
        return false;
    std::optional<TVersionTranslation> translation = block->ChooseTranslation(kPlatformDefaultLanguage);
    if (!translation)
        return false;
    std::optional<std::string> value = block->GetString(*translation, key);
    // An empty value counts as missing.
    if (!value || value->empty())
        return false;
    // Stored as UTF-8; handed out in the ANSI code page, cut to the buffer.
    const std::string text = Platform::WideToAnsi(Platform::Utf8ToWide(*value));
    // One byte stays for the zero: "1.2.3" with size 4 writes "1.2" and answers true; size 1
    // writes only the zero and answers false.
    const size_t count = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count > 0;
}

} // namespace VekAgent
