// The line editor of INI files.
#include "instructions/ParamIniFile.h"

#include "platform/File.h"
#include "platform/ReplaceFile.h"
#include "platform/Text.h"

namespace {

// The sizes are compared first, so texts of different lengths skip the ANSI upper-case conversion.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Platform::AnsiToUpper(std::string(a)) == Platform::AnsiToUpper(std::string(b));
}

} // namespace

Platform::Status TParamIniFile::Load(std::wstring_view terminalPath)
{
    // The path is stored and the lines are cleared before the open. A failed Load therefore leaves
    // an empty object that Save would write to this path.
    m_path = terminalPath;
    m_lines.clear();
    // The file is opened for reading while others may still read and write it. OpenExisting makes
    // a missing file an error instead of creating it.
    Platform::Result<Platform::File> opened = Platform::File::Open(m_path, Platform::FileAccess::Read,
        Platform::FileShare::Read | Platform::FileShare::Write, Platform::FileDisposition::OpenExisting);
    if (!opened)
        return opened.GetError();
    Platform::File& file = opened.Value();
    const Platform::Result<uint64_t> length = file.GetLength();
    if (!length)
        return length.GetError();
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (length.Value() > kMaxFileBytes)
        return Platform::Error::InvalidData;
    std::string text(static_cast<size_t>(length.Value()), '\0');
    size_t filled = 0;
    // A read of zero bytes ends the loop early, and the text is cut to what was actually read.
    while (filled < text.size()) {
        const Platform::Result<uint32_t> got = file.Read(text.data() + filled, static_cast<uint32_t>(text.size() - filled));
        if (!got)
            return got.GetError();
        if (got.Value() == 0)
            break;
        filled += got.Value();
    }
    text.resize(filled);
    size_t start = 0;
    // Each piece keeps its '\n', and a final piece without one is kept as it is. For example,
    // "a\r\n[b]" gives "a\r\n" and "[b]". An empty file gives no lines, and no stored line is ever
    // empty.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        m_lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return Platform::Status();
}

Platform::Status TParamIniFile::Save() const
{
    // The lines are joined unchanged, so their original line ends are written back.
    std::string text;
    for (const std::string& line : m_lines)
        text += line;
    return Platform::ReplaceTerminalFile(m_path, text);
}

// At most one LF and then one CR are removed: "k=v\r\n" and "k=v\r" both give "k=v".
std::string_view TParamIniFile::Content(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::optional<size_t> TParamIniFile::FindSection(std::string_view section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::string_view line = Content(m_lines[i]);
        // The whole content must be "[" section "]", with nothing else. "[ Net ]" does not match
        // "Net", because the blanks count.
        if (line.size() == section.size() + 2 && line.front() == '[' && line.back() == ']' &&
            EqualNoCase(line.substr(1, section.size()), section))
            return i;
    }
    return std::nullopt;
}

size_t TParamIniFile::SectionEnd(size_t header) const
{
    // Any line starting with '[' ends the section, whether or not it is a well-formed header.
    size_t i = header + 1;
    while (i < m_lines.size() && !IsHeader(m_lines[i]))
        ++i;
    return i;
}

std::optional<size_t> TParamIniFile::FindKey(size_t header, std::string_view key) const
{
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        // The raw line is compared, line end included. Requiring size > key.size() keeps
        // line[key.size()] in range, so "Key=" with an empty value still matches.
        const std::string_view line = m_lines[i];
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return i;
    }
    return std::nullopt;
}

std::string_view TParamIniFile::GetValue(size_t line, std::string_view key) const
{
    // key.size() + 1 skips the key and the '='. The line must be one that FindKey returned for
    // this same key.
    return Content(m_lines[line]).substr(key.size() + 1);
}

std::string TParamIniFile::ListKeyLines(size_t header, uint32_t& count) const
{
    std::string lines;
    count = 0;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        // Every line in the section that holds '=' is counted, wherever the '=' stands.
        if (m_lines[i].find('=') != std::string::npos) {
            lines += m_lines[i];
            ++count;
        }
    }
    return lines;
}

void TParamIniFile::EndLastLine()
{
    // back().back() is valid because no stored line is empty. A '\n' at the end already counts as
    // a line end, so "k=v\n" is left alone.
    if (!m_lines.empty() && m_lines.back().back() != '\n')
        m_lines.back() += "\r\n";
}

void TParamIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::string keyLine;
    keyLine.reserve(key.size() + value.size() + 3);
    // The new line always ends in CR LF, whatever ends the file's other lines.
    keyLine.append(key).append("=").append(value).append("\r\n");
    const std::optional<size_t> header = FindSection(section);
    if (!header) {
        EndLastLine();
        m_lines.push_back("[" + std::string(section) + "]\r\n");
        m_lines.push_back(std::move(keyLine));
        return;
    }
    if (const std::optional<size_t> line = FindKey(*header, key)) {
        m_lines[*line] = std::move(keyLine);
        return;
    }
    const size_t end = SectionEnd(*header);
    // Only a section at the end of the file can end in a line without an end. Otherwise the line
    // before end is followed by a header and so already ends in '\n'. For example, a last line
    // "b=2" becomes "b=2\r\n" before the new key line is inserted.
    if (end == m_lines.size())
        EndLastLine();
    m_lines.insert(m_lines.begin() + static_cast<ptrdiff_t>(end), std::move(keyLine));
}
