// Divisions: rows of a listing (fields, options); sorting; writing a listing
// file; listing a folder; listing a zip archive.
#include "foundation/TStringsFields.h"

#include "foundation/CVekZipArchive.h"
#include "foundation/Checksums.h"
#include "foundation/TSha1.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "foundation/TFileSearch.h"
#include "foundation/UnicodeToAnsi.h"
#include "platform/FileStatus.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// --- Rows of a listing --------------------------------------------------

enum RowField : uint32_t {
    kType = 0,
    kName = 1,
    kExtension = 2,
    kSize = 3,
    kDate = 4,
    kAttributes = 5,
};

// Which kinds of entry a listing keeps.
struct ListingFilter {
    bool Folders = true;
    bool Files = true;
    bool ReadOnly = true;
    bool Archive = true;
    bool Hidden = false;
    bool System = false;

    // "+" includes and "-" excludes the kinds named after it; other letters
    // are ignored.
    static ListingFilter Parse(std::wstring_view options)
    {
        ListingFilter filter;
        bool include = true;
        for (wchar_t c : options) {
            switch (Platform::ToUpper(c)) {
            case L'+': include = true; break;
            case L'-': include = false; break;
            case L'D': filter.Folders = include; break;
            case L'F': filter.Files = include; break;
            case L'R': filter.ReadOnly = include; break;
            case L'A': filter.Archive = include; break;
            case L'H': filter.Hidden = include; break;
            case L'S': filter.System = include; break;
            default: break;
            }
        }
        return filter;
    }

    // Whether an entry with these attributes is left out by its attributes
    // (folder or file aside).
    [[nodiscard]] bool DropsAttributes(uint32_t attributes) const
    {
        namespace Attribute = Platform::FileAttribute;
        return ((attributes & Attribute::ReadOnly) != 0 && !ReadOnly)
            || ((attributes & Attribute::Archive) != 0 && !Archive)
            || ((attributes & Attribute::Hidden) != 0 && !Hidden)
            || ((attributes & Attribute::System) != 0 && !System);
    }
};

std::wstring Extension(std::wstring_view name)
{
    size_t dot = name.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring() : std::wstring(name.substr(dot + 1));
}

std::wstring DateText(int year, int month, int day, int hour, int minute, int second)
{
    std::array<wchar_t, 64> text {};
    std::swprintf(text.data(), text.size(), L"%04d/%02d/%02d %02d:%02d:%02d", year, month, day,
        hour, minute, second);
    return text.data();
}

// The attribute letters: "rahs" in the compact layout, "shar" in the full one.
std::wstring AttributeText(uint32_t attributes, TStringsFields::Layout layout)
{
    using namespace Platform::FileAttribute;
    struct Letter {
        uint32_t Attribute;
        wchar_t Text;
    };
    static constexpr std::array<Letter, 4> kCompact { { { ReadOnly, L'r' }, { Archive, L'a' },
        { Hidden, L'h' }, { System, L's' } } };
    static constexpr std::array<Letter, 4> kFull { { { System, L's' }, { Hidden, L'h' },
        { Archive, L'a' }, { ReadOnly, L'r' } } };
    const std::array<Letter, 4>& letters = layout == TStringsFields::Layout::Full ? kFull : kCompact;
    std::wstring text;
    for (const Letter& letter : letters)
        text += (attributes & letter.Attribute) != 0 ? letter.Text : L'-';
    return text;
}

std::wstring HexText(uint32_t value, int digits)
{
    std::array<wchar_t, 16> text {};
    std::swprintf(text.data(), text.size(), L"%0*X", digits, value);
    return text.data();
}

// A row from its values. The fields are kept apart as they are, so a ";" in
// a name stays in the name instead of shifting the columns after it.
std::unique_ptr<TStringFields> MakeRow(wchar_t type, std::wstring_view name, uint64_t size,
    std::wstring date, uint32_t attributes, const std::optional<std::wstring>& checksum,
    TStringsFields::Layout layout)
{
    std::vector<std::wstring> fields;
    fields.reserve(7);
    fields.emplace_back(1, type);
    fields.emplace_back(name);
    fields.push_back(Extension(name));
    fields.push_back(std::to_wstring(size));
    fields.push_back(std::move(date));
    fields.push_back(AttributeText(attributes, layout));
    if (checksum)
        fields.push_back(*checksum);
    fields.back() += L"\r\n";
    return std::make_unique<TStringFields>(std::move(fields));
}

// --- Sorting ------------------------------------------------------------

// A field read as a decimal integer: blanks, an optional sign, digits; the
// first other character ends it. Saturates instead of overflowing.
int64_t DecimalValue(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        int digit = text[i] - L'0';
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int CompareFields(const std::wstring& a, const std::wstring& b, bool numeric)
{
    if (!numeric)
        return Platform::CompareNoCase(a, b);
    int64_t x = DecimalValue(a);
    int64_t y = DecimalValue(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The sort order of an order-letter text, folders first.
void BuildSortOrder(TStringsFields::FieldOrderList& order, std::wstring_view letters)
{
    order.Clear();
    order.Add({ kType, 1, 0 }, true);
    for (wchar_t letter : letters) {
        uint8_t ascending = (letter >= L'A' && letter <= L'Z') ? 1 : 0;
        switch (letter) {
        case L'N': case L'n': order.Add({ kName, ascending, 0 }, true); break;
        case L'E': case L'e': order.Add({ kExtension, ascending, 0 }, true); break;
        case L'S': case L's': order.Add({ kSize, ascending, 1 }, true); break;
        case L'D': case L'd': order.Add({ kDate, ascending, 0 }, true); break;
        default: break;
        }
    }
}

// --- Writing a listing file ---------------------------------------------

// The listing line of a row: the compact layout drops the extension field
// and shows "<DIR>" for a folder's size; the full layout is the row itself.
std::string ListingLine(const TStringFields& row, TStringsFields::Layout layout)
{
    std::wstring joined;
    if (!row.Join(joined)) {
        Platform::SetLastError(static_cast<uint32_t>(Platform::Error::InsufficientBuffer));
        throw TXCeptMemory(Platform::GetLastError());
    }
    std::wstring line;
    if (layout == TStringsFields::Layout::Full) {
        line = std::move(joined);
    } else {
        line = row.GetField(kType) + L";" + row.GetField(kName) + L";";
        line += row.GetField(kType) == L"D" ? std::wstring(L"<DIR>") : row.GetField(kSize);
        for (uint32_t i = kDate; i < row.GetCount(); ++i)
            line += L";" + row.GetField(i);
    }
    std::array<char, TStringsFields::kMaxLineBytes + 1> bytes {};
    UnicodeToAnsi(bytes.data(), line, bytes.size());
    return bytes.data();
}

// --- Listing a folder ---------------------------------------------------

std::wstring PatternFolder(std::wstring_view pattern)
{
    size_t slash = pattern.rfind(L'\\');
    return slash == std::wstring_view::npos ? std::wstring(L"\\")
                                            : std::wstring(pattern.substr(0, slash + 1));
}

std::wstring DigestText(const uint8_t (&digest)[20])
{
    std::wstring text;
    for (uint8_t byte : digest)
        text += HexText(byte, 2);
    return text;
}

// The checksum column of a file; "?" when it cannot be read.
std::wstring FileChecksum(const std::wstring& path, int32_t mode)
{
    try {
        TFile file(path, 0);
        switch (mode) {
        case TStringsFields::kChecksumCrc16: return HexText(file.Crc16(), 4);
        case TStringsFields::kChecksumCrc32: return HexText(file.Crc32(), 8);
        default: {
            uint8_t digest[20] {};
            file.Sha1(digest);
            return DigestText(digest);
        }
        }
    } catch (const TException&) {
        return L"?";
    }
}

// The CRC-16 (kChecksumCrc16) or SHA-1 column of the zip entry the archive
// stands on, read from its content as a file's column is read from the file
// (the same values for the same bytes); "?" when it cannot be read whole.
std::wstring EntryChecksum(CVekZipArchive& zip, int32_t mode)
{
    uint16_t crc = 0xFFFF;
    bool any = false;
    TSha1 digest;
    const bool read = zip.ReadCurrentEntry([&](const void* bytes, size_t count) {
        if (mode == TStringsFields::kChecksumCrc16)
            crc = Crc16(bytes, static_cast<uint32_t>(count), crc, 1);
        else
            digest.Update(bytes, count);
        any = true;
    });
    if (!read)
        return L"?";
    if (mode == TStringsFields::kChecksumCrc16)
        return HexText(any ? static_cast<uint16_t>(~crc) : crc, 4);
    uint8_t bytes[20] {};
    digest.Final(bytes);
    return DigestText(bytes);
}

bool HasChecksumColumn(int32_t mode)
{
    return mode >= TStringsFields::kChecksumCrc16 && mode <= TStringsFields::kChecksumSha1;
}

} // namespace

// --- Sorting ------------------------------------------------------------

void TStringsFields::Sort()
{
    std::vector<Node*> rows;
    rows.reserve(GetCount());
    for (Node* node = GetHead(); node != nullptr; node = node->Next)
        rows.push_back(node);
    // A stable pass per key, from the last key back to the first, leaves the
    // first key major and each later key breaking the ties of those before.
    for (auto* key = m_sortOrder.GetTail(); key != nullptr; key = key->Previous) {
        const FieldOrder order = key->Item;
        std::stable_sort(rows.begin(), rows.end(), [&order](const Node* a, const Node* b) {
            int compared = CompareFields(a->Item->GetField(static_cast<uint32_t>(order.Field)),
                b->Item->GetField(static_cast<uint32_t>(order.Field)), order.Numeric != 0);
            return order.Ascending != 0 ? compared < 0 : compared > 0;
        });
    }
    for (Node* node : rows)
        Unlink(node);
    for (Node* node : rows)
        AddNode(node);
}

// --- Writing a listing file ---------------------------------------------

bool TStringsFields::SaveListing(std::wstring_view path, std::wstring_view orderLetters, Layout layout)
{
    BuildSortOrder(m_sortOrder, orderLetters);
    Sort();
    // Every line is made before the file is opened, so a line that does not
    // fit leaves an earlier listing of that name as it was.
    std::string content;
    for (Node* node = GetHead(); node != nullptr; node = node->Next)
        content += ListingLine(*node->Item, layout);
    TFile file(path, 2);
    if (!content.empty())
        file.Write(content.data(), static_cast<uint32_t>(content.size()));
    return true;
}

// --- Listing a folder ---------------------------------------------------

bool TStringsFields::LoadDirectory(std::wstring_view pattern, std::wstring_view options,
    std::wstring_view outputPath, std::wstring_view orderLetters, uint32_t& entryCount,
    uint32_t& fileCount, uint32_t& totalSize, int32_t checksumMode, Layout layout)
{
    entryCount = fileCount = totalSize = 0;
    TFileSearch search;
    if (!FindFirstEntry(pattern, search) || search.Found == 0)
        return false;
    const ListingFilter filter = ListingFilter::Parse(options);
    const std::wstring folder = PatternFolder(pattern);
    TStringsFields table;
    do {
        if (search.Found == 0)
            break; // the search failed midway: list what was found
        const Platform::FindData& entry = search.Data;
        const bool isFolder = entry.IsDirectory();
        if ((isFolder && !filter.Folders) || (!isFolder && !filter.Files)
            || filter.DropsAttributes(entry.Attributes))
            continue;
        ++entryCount;
        if (!isFolder)
            ++fileCount;
        totalSize += static_cast<uint32_t>(entry.Size);

        std::tm local {};
        std::wstring date = FileTimeToLocalTm(entry.LastWriteTime, local)
            ? DateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec)
            : DateText(0, 0, 0, 0, 0, 0);
        std::optional<std::wstring> checksum;
        if (HasChecksumColumn(checksumMode))
            checksum = isFolder ? std::wstring() : FileChecksum(folder + entry.Name, checksumMode);
        table.Add(MakeRow(isFolder ? L'D' : L'F', entry.Name, entry.Size, std::move(date),
                      entry.Attributes, checksum, layout),
            false);
    } while (FindNextEntry(search));
    return table.SaveListing(outputPath, orderLetters, layout);
}

// --- Listing a zip archive ----------------------------------------------

bool TStringsFields::LoadZipEntries(std::wstring_view archive, std::wstring_view mask,
    std::wstring_view options, std::wstring_view outputPath, std::wstring_view orderLetters,
    uint32_t& entryCount, uint32_t& fileCount, uint32_t& totalSize, int32_t checksumMode, Layout layout)
{
    entryCount = fileCount = totalSize = 0;
    const std::wstring archiveName(archive);
    CVekZipArchive zip(archiveName.c_str());
    CVekZipArchive::FindInfo first;
    // The checksums read from the content, in the order the entries match.
    const bool readsContent = layout == Layout::Full
        && (checksumMode == kChecksumCrc16 || checksumMode == kChecksumSha1);
    std::vector<std::wstring> contentChecksums;
    CVekZipArchive::EntryVisitor visit;
    if (readsContent)
        visit = [&](const CVekZipArchive::FindInfo&) { contentChecksums.push_back(EntryChecksum(zip, checksumMode)); };
    if (!zip.FindEntries(mask, first, visit))
        return false;
    zip.Close();
    const ListingFilter filter = ListingFilter::Parse(options);
    TStringsFields table;
    size_t matched = 0;
    for (const CVekZipArchive::FindInfo* entry = &first; entry != nullptr;
         entry = entry->Next.get(), ++matched) {
        const CVekZipArchive::FileInfo& info = entry->Info;
        const uint32_t attributes = info.ExternalAttributes & 0xFF;
        if (filter.DropsAttributes(attributes))
            continue;
        ++fileCount;
        totalSize += static_cast<uint32_t>(info.UncompressedSize);
        std::optional<std::wstring> checksum;
        if (checksumMode == kChecksumCrc32)
            checksum = HexText(info.Crc, 8);
        else if (readsContent)
            checksum = matched < contentChecksums.size() ? contentChecksums[matched] : std::wstring(L"?");
        table.Add(MakeRow(L'F', entry->Name, info.UncompressedSize,
                      DateText(info.Year, info.Month + 1, info.Day, info.Hour, info.Minute,
                          info.Second),
                      attributes, checksum, layout),
            false);
    }
    return table.SaveListing(outputPath, orderLetters, layout);
}
