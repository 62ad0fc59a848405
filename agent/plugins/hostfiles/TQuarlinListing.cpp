/*
 * Serves a host's folder-listing request. Run splits the request into fields, fills in defaults,
 * then checks and expands the folder, pattern and output paths through TQuarlinPaths. It walks the
 * matching entries with a file search, and each entry that passes IsSelected becomes a TLine. Sort
 * orders the lines and Format joins them into the text that replaces the output file. The helpers
 * in the anonymous namespace serve only Sort's comparison, and nothing is kept between calls.
 */
#include "hostfiles/TQuarlinListing.h"

#include "core/FileFunctions.h"

#include "platform/FileFind.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace VekAgent {

namespace {

// Caps on the request: the part after "DIR|" is cut to 128 bytes before it is split, the pattern
// and attribute fields may hold 10 bytes each, and the order field 5.
constexpr size_t kMaxRequestTail = 128;
constexpr size_t kMaxShortField = 10; // pattern, attributes
constexpr size_t kMaxOrder = 5;

// A positive whole number, or 0 when the text is not one.
long long NumberOf(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The end pointer must reach the terminator, so "12a" or "1.5" gives 0 and such a field sorts
    // as text.
    return end && *end == '\0' ? value : 0;
}

// Two fields compare as numbers when both read as non-zero whole numbers,
// else as text without regard to case.
int CompareFields(const std::string& a, const std::string& b)
{
    const long long x = NumberOf(a);
    const long long y = NumberOf(b);
    // 0 also means "not a number", so a size "0" compares as text. A date never reads as a number,
    // because the '/' leaves the end pointer short of the terminator, so dates compare as text,
    // and their fixed width keeps that in time order. Example: sizes "9" and "10" compare as 9 <
    // 10, whereas as text "10" would come first.
    if (x != 0 && y != 0)
        return x < y ? -1 : x > y ? 1 : 0;
    return Platform::CompareNoCase(Platform::AnsiToWide(a), Platform::AnsiToWide(b));
}

const std::string& FieldOf(const TQuarlinListing::TLine& line, char letter)
{
    switch (letter) {
    case 'N':
        return line.Name;
    case 'E':
        return line.Extension;
    case 'S':
        return line.Size;
    default:
        // Any other letter falls to the date. Sort passes only N, E, S or D, so 'D' lands here.
        return line.Date;
    }
}

} // namespace

bool TQuarlinListing::IsSelected(std::string_view selection, uint32_t attributes)
{
    // These starting values equal the selection "+FDRA-HS": folders, files, read-only and archive
    // entries are listed, hidden and system ones are not. The selection's letters then switch
    // these one by one.
    bool folders = true, files = true, readOnly = true, archive = true, hidden = false, system = false;
    // '+' and '-' decide whether the letters after them switch their class on or off. Letters
    // before any sign switch on, and unknown characters are passed over.
    bool on = true;
    for (const char c : selection) {
        switch (Platform::AnsiToUpper(c)) {
        case '+':
            on = true;
            break;
        case '-':
            on = false;
            break;
        case 'D':
            folders = on;
            break;
        case 'F':
            files = on;
            break;
        case 'R':
            readOnly = on;
            break;
        case 'A':
            archive = on;
            break;
        case 'H':
            hidden = on;
            break;
        case 'S':
            system = on;
            break;
        default:
            break;
        }
    }
    const bool isFolder = (attributes & Platform::FileAttribute::Directory) != 0;
    // An entry is left out when any class it belongs to is switched off. Example: with "-H", a
    // hidden read-only file is left out even though read-only is on.
    return (folders || !isFolder) && (files || isFolder)
        && (readOnly || !(attributes & Platform::FileAttribute::ReadOnly))
        && (archive || !(attributes & Platform::FileAttribute::Archive))
        && (hidden || !(attributes & Platform::FileAttribute::Hidden))
        && (system || !(attributes & Platform::FileAttribute::System));
}

void TQuarlinListing::Sort(std::vector<TLine>& lines, std::string_view order)
{
    // stable_sort keeps the search's own order among lines that are equal on every requested
    // field.
    std::stable_sort(lines.begin(), lines.end(), [&](const TLine& a, const TLine& b) {
        if (a.Type != b.Type)
            return a.Type < b.Type; // 'D' before 'F'
        // The order letters are tried in turn, and the first field that differs decides. Letters
        // other than N, E, S and D are skipped.
        for (const char letter : order) {
            const char upper = Platform::AnsiToUpper(letter);
            if (upper != 'N' && upper != 'E' && upper != 'S' && upper != 'D')
                continue;
            const int compared = CompareFields(FieldOf(a, upper), FieldOf(b, upper));
            if (compared != 0)
                return upper == letter ? compared < 0 : compared > 0;
        }
        return false;
    });
}

std::string TQuarlinListing::Format(const std::vector<TLine>& lines)
{
    std::string text;
    for (const TLine& line : lines) {
        text += line.Type;
        // Folders show "<DIR>" in place of a size. The extension is used for sorting only and is
        // never written.
        text += ';' + line.Name + ';' + (line.Type == 'D' ? std::string("<DIR>") : line.Size) + ';'
            + line.Date + ';' + line.Attributes + "\r\n";
    }
    return text;
}

bool TQuarlinListing::Run(const TQuarlinPaths& paths, std::string_view data)
{
    // "FIL" '|' "DIR..." '|' the request.
    const size_t first = data.find('|');
    // Only the first three bytes of each of the first two fields are checked, against "FIL" and
    // "DIR".
    if (first == std::string_view::npos || data.substr(0, 3) != "FIL")
        return false;
    const size_t second = data.find('|', first + 1);
    if (second == std::string_view::npos || data.substr(first + 1, 3) != "DIR")
        return false;
    // substr stops at the data's end, so a tail shorter than 128 bytes is taken whole. A longer
    // one is cut, which can shorten its last field.
    const std::string_view tail = data.substr(second + 1, kMaxRequestTail);
    std::vector<std::string_view> fields;
    // At most five fields are taken (folder, pattern, attributes, output, order). Text after a
    // fifth '|' is dropped.
    for (size_t at = 0; fields.size() < 5;) {
        const size_t bar = tail.find('|', at);
        fields.push_back(tail.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
        if (bar == std::string_view::npos)
            break;
        at = bar + 1;
    }
    // The request is refused when it has fewer than five fields, an over-long pattern, attribute
    // or order field, or no output file.
    if (fields.size() < 5 || fields[1].size() > kMaxShortField || fields[2].size() > kMaxShortField
        || fields[4].size() > kMaxOrder || fields[3].empty())
        return false;
    std::string folder(fields[0].empty() ? std::string_view(".\\") : fields[0]);
    const std::string_view mask = fields[1].empty() ? std::string_view("*.*") : fields[1];
    const std::string_view selection = fields[2].empty() ? std::string_view("+FDRA-HS") : fields[2];
    const std::string_view order = fields[4].empty() ? std::string_view("NESD") : fields[4];
    // The mask must be a bare name without '\', so its wildcards can only name entries of that one
    // folder. Expand turns the folder's aliases into a terminal path before the pattern is built.
    if (!IsAcceptableHostPath(folder) || !IsAcceptableHostPath(mask)
        || mask.find('\\') != std::string_view::npos || !paths.Expand(folder))
        return false;
    // A backslash is added when missing, so that folder plus mask names entries inside it.
    // Example: folder "\Logs" and mask "*.txt" give "\Logs\*.txt".
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    // Resolve checks both paths: the pattern's folder must lie inside the root, and the output
    // must resolve as an entry.
    auto pattern = paths.Resolve(folder + std::string(mask), TQuarlinPaths::TKind::Pattern);
    auto output = paths.Resolve(fields[3], TQuarlinPaths::TKind::Entry);
    if (!pattern || !output)
        return false;

    std::vector<TLine> lines;
    if (auto search = Platform::FileFind::First(*pattern)) {
        do {
            const Platform::FindData& entry = search->GetData();
            if (!IsSelected(selection, entry.Attributes))
                continue;
            TLine line;
            line.Type = entry.IsDirectory() ? 'D' : 'F';
            // Name is the expanded folder text followed by the entry's name, so it shows the
            // folder that was listed.
            line.Name = folder + Platform::WideToAnsi(entry.Name);
            const std::string base = Platform::WideToAnsi(entry.Name);
            const size_t dot = base.rfind('.');
            line.Extension = dot == std::string::npos ? std::string() : base.substr(dot + 1);
            line.Size = std::to_string(entry.Size);
            Platform::LocalTime written;
            // A time that cannot be converted is zeroed and is written as all zero digits.
            if (!Platform::FileTimeToTerminalLocal(entry.LastWriteTime, written))
                written = {};
            char date[32];
            // The modulo keeps each value within its field width, so the text fits the 32-byte
            // buffer.
            std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d:%02d", written.Year % 10000,
                written.Month % 100, written.Day % 100, written.Hour % 100, written.Minute % 100,
                written.Second % 100);
            line.Date = date;
            line.Attributes = {
                (entry.Attributes & Platform::FileAttribute::ReadOnly) ? 'r' : '-',
                (entry.Attributes & Platform::FileAttribute::Archive) ? 'a' : '-',
                (entry.Attributes & Platform::FileAttribute::Hidden) ? 'h' : '-',
                (entry.Attributes & Platform::FileAttribute::System) ? 's' : '-',
            };
            lines.push_back(std::move(line));
        } while (search->Next());
    } else if (search.GetError() != Platform::Error::NoMoreFiles) {
        return false;
    }
    Sort(lines, order);
    // The output's folder is made first, then the file is replaced whole with the formatted text.
    // Run is true only when both steps succeed.
    return MakeFolderPath(Platform::SplitTerminalPath(*output).Folder)
        && Platform::ReplaceTerminalFile(*output, Format(lines)).Ok();
}

} // namespace VekAgent
