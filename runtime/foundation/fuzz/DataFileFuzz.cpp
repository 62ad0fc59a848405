// libFuzzer target: untrusted bytes as a data file and its description. The
// first bytes choose the layout (kind, field count and widths, separator,
// terminator, key fields, field fills and alignments); the rest is the file.
// Every operation of the data-file kinds then runs over it: counts, every
// record and field read, searches, field and record writes, deletes, inserts
// and the sort, and an index with a condition. Nothing may crash, hang or
// read outside what it was given, and a record's fields read in one pass are
// those read one by one.
#include "foundation/CVekFileIndex.h"
#include "foundation/CVekFileLogicalCompare.h"
#include "foundation/OpenDataFile.h"
#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"
#include "platform/fuzz/FuzzRoot.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string Rest() const { return std::string(reinterpret_cast<const char*>(m_data) + m_at, m_size - m_at); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

void Exercise(TVekDatabase& file)
{
    const uint32_t count = std::min<uint32_t>(file.GetRecordCount(), 64);
    char buffer[600];
    for (uint32_t record = 0; record < count; ++record) {
        if (!file.GoToRecord(record))
            break;
        (void)file.GetRecordLength();
        const uint32_t fields = std::min<uint32_t>(file.GetFieldCount(), 70);
        for (uint32_t field = 0; field <= fields; ++field) {
            (void)file.GetFieldWidth(field);
            (void)file.ReadField(field, buffer, sizeof buffer);
        }
        (void)file.ReadRecord(buffer, sizeof buffer);
        // The record's fields in one pass must be what the reads field by
        // field give.
        if (file.ReadFieldTexts() != file.TVekDatabase::ReadFieldTexts())
            std::abort();
    }
    const TVekFileKey keys[] = {TVekFileKey(0, "A*"), TVekFileKey(1, "?")};
    uint32_t index = 0;
    (void)file.Find(0, TVekDatabase::kForward, keys, 1, index);
    (void)file.Find(count, TVekDatabase::kBackward, keys, 2, index);
    if (file.GoToRecord(0)) {
        (void)file.WriteField(1, "XYZ", 3);
        (void)file.WriteField(0, "Q", 1);
        file.DeleteRecord(TVekDatabase::kDeleteMode);
    }
    (void)file.NewRecord();
    (void)file.WriteField(0, "NEW", 3);
    file.WriteRecord("N|E|W", 5, false);
    if (file.GoToRecord(0))
        file.DeleteRecord(TVekDatabase::kInsertMode, 3);
    file.Sort();
    (void)file.GetRecordCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path root = VekFuzz::TerminalRoot();
    Bytes bytes(data, size);
    TFileDescription description(L"f", '|', "\r\n");
    description.SetFullPath(L"\\f.dat");
    const uint8_t kind = bytes.Next();
    description.SetFixedLayout((kind & 1) != 0);
    const uint32_t fields = bytes.Next() % 70; // past the limit on purpose
    (void)description.SetFieldCount(fields);
    for (uint32_t field = 0; field < std::min<uint32_t>(fields, 8); ++field) {
        (void)description.SetFieldWidth(field, bytes.Next() % 40);
        TFileDescription::FieldSettings settings;
        const uint8_t look = bytes.Next();
        settings.Alignment = look & 1;
        settings.Fill = static_cast<char>(look >> 1);
        (void)description.SetFieldSettings(field, settings);
    }
    description.SetSeparator(static_cast<char>(bytes.Next()));
    const char terminator[2] = {static_cast<char>(bytes.Next()), static_cast<char>(bytes.Next())};
    description.SetTerminator(std::string_view(terminator, std::min<size_t>((kind >> 6) & 3, 2)));
    description.SetKeyFieldCount((kind >> 1) & 3);
    {
        std::ofstream(root / "f.dat", std::ios::binary | std::ios::trunc) << bytes.Rest();
    }
    try {
        std::unique_ptr<TVekDatabase> file = OpenDataFile(description);
        if (file) {
            Exercise(*file);
            CVekFileLogicalCompare condition;
            (void)condition.AddCondition(L"F1", L"C1", (kind & 8) ? L">=" : L"LT");
            file.reset();
            CVekFileIndex index(L"f", condition, [&](std::wstring_view) { return OpenDataFile(description); });
            (void)index.Build();
            (void)index.Find(1);
        }
    } catch (const TException&) {
        // A file error of the model (a record past 4 GiB, a layout past the
        // record limit) is a clean failure.
    }
    return 0;
}
