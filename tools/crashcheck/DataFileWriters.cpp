// Divisions: records; "sort"; the check of a file of inserts and deletes;
// "insert"; "vek".
#include "CrashWriters.h"

#include "foundation/OpenDataFile.h"
#include "foundation/TFileDescription.h"
#include "foundation/TVekDatabaseJournal.h"
#include "foundation/TVekSortedDatabase.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalRoot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace CrashCheck {
namespace {

namespace fs = std::filesystem;

constexpr int kWrites = 12;
constexpr uint32_t kRecordLength = 10; // "KKKKK|VV\r\n"

// --- Records ----------------------------------------------------------------------

// Record of a key: its value follows the key, or is the one given.
std::string Record(uint32_t key, int value = -1)
{
    char record[32];
    std::snprintf(record, sizeof record, "%05u|%02u\r\n", key % 100000,
        value < 0 ? 10 + key % 90 : unsigned(value) % 100);
    return std::string(record, kRecordLength);
}

std::unique_ptr<TFileDescription> Describe(const wchar_t* path)
{
    auto description = std::make_unique<TFileDescription>(L"d", '|', "\r\n");
    description->SetFullPath(path);
    description->SetFixedLayout(true);
    static_cast<void>(description->SetFieldCount(2));
    static_cast<void>(description->SetFieldWidth(0, 5));
    static_cast<void>(description->SetFieldWidth(1, 2));
    description->SetKeyFieldCount(1);
    return description;
}

void CheckOpened(const std::unique_ptr<TVekDatabase>& file)
{
    if (!file)
        throw std::runtime_error("the data file does not open");
}

// --- sort -------------------------------------------------------------------------

constexpr uint32_t kSortRecords = 5000;

std::string Shuffled(uint64_t seed)
{
    std::vector<uint32_t> keys(kSortRecords);
    for (uint32_t key = 0; key < kSortRecords; ++key)
        keys[key] = key;
    std::mt19937_64 random(seed);
    std::shuffle(keys.begin(), keys.end(), random);
    std::string content;
    for (uint32_t key : keys)
        content += Record(key);
    return content;
}

void SortSetup()
{
    if (!Platform::ReplaceTerminalFile(L"\\d.dat", Shuffled(1)).Ok())
        throw std::runtime_error("d.dat cannot be made");
}

void SortWrite(int write, uint64_t seed)
{
    if (!Platform::ReplaceTerminalFile(L"\\d.dat", Shuffled(seed * kWrites + write)).Ok())
        throw std::runtime_error("d.dat cannot be replaced");
    std::unique_ptr<TFileDescription> description = Describe(L"\\d.dat");
    std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
    CheckOpened(file);
    auto& sorted = dynamic_cast<TVekSortedDatabase&>(*file);
    if (write % 2 == 0)
        sorted.Sort();
    else
        sorted.SortInFile();
}

bool SortCheck(std::string& reason, bool& /*rolledBack*/)
{
    std::string content;
    static_cast<void>(ReadHostFile(Platform::GetTerminalRoot() / "d.dat", content));
    if (content.size() != size_t(kSortRecords) * kRecordLength) {
        reason = "d.dat holds " + std::to_string(content.size()) + " bytes";
        return false;
    }
    std::vector<bool> seen(kSortRecords, false);
    for (size_t at = 0; at < content.size(); at += kRecordLength) {
        const std::string record = content.substr(at, kRecordLength);
        const auto key = static_cast<uint32_t>(std::strtoul(record.c_str(), nullptr, 10));
        if (key >= kSortRecords || Record(key) != record || seen[key]) {
            reason = "record " + std::to_string(at / kRecordLength) + " is \"" + record.substr(0, 8) + "\"";
            return false;
        }
        seen[key] = true;
    }
    return true;
}

// --- The check of a file of inserts and deletes ------------------------------------

// Records of the even keys from 0: the writers insert an odd key between two
// of them and delete it again, so the file holds every even record and at
// most one odd one.
std::string BaseRecords(uint32_t count)
{
    std::string content;
    for (uint32_t key = 0; key < 2 * count; key += 2)
        content += Record(key);
    return content;
}

// Opens the file through the data-file layer (which rolls back a journal a
// killed writer left) and checks it: sorted, no record twice, the even
// records of the base there, at most the one odd record being inserted or
// deleted, each odd record with oddValue (or the value of its key, for -1).
bool CheckInsertsAndDeletes(const wchar_t* terminalPath, const fs::path& host, uint32_t base, int oddValue,
    std::string& reason, bool& rolledBack)
{
    rolledBack = fs::exists(TVekDatabaseJournal::PathOf(host));
    {
        std::unique_ptr<TFileDescription> description = Describe(terminalPath);
        std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
        CheckOpened(file);
    }
    if (fs::exists(TVekDatabaseJournal::PathOf(host))) {
        reason = "the journal is still there after an open";
        return false;
    }
    std::string content;
    static_cast<void>(ReadHostFile(host, content));
    if (content.size() % kRecordLength != 0) {
        reason = host.filename().string() + " holds " + std::to_string(content.size()) + " bytes";
        return false;
    }
    uint32_t even = 0;
    uint32_t odd = 0;
    int64_t previous = -1;
    for (size_t at = 0; at < content.size(); at += kRecordLength) {
        const std::string record = content.substr(at, kRecordLength);
        const auto key = static_cast<uint32_t>(std::strtoul(record.c_str(), nullptr, 10));
        const bool isOdd = key % 2 == 1;
        if (record != Record(key, isOdd ? oddValue : -1) || int64_t(key) <= previous) {
            reason = "record " + std::to_string(at / kRecordLength) + " is \"" + record.substr(0, 8)
                + "\" after " + std::to_string(previous);
            return false;
        }
        previous = key;
        if (isOdd)
            ++odd;
        else if (key == 2 * even)
            ++even;
    }
    if (even != base || odd > 1) {
        reason
            = std::to_string(even) + " of the even records in order and " + std::to_string(odd) + " odd ones";
        return false;
    }
    return true;
}

// --- insert -----------------------------------------------------------------------

constexpr wchar_t kInsertPath[] = L"\\i.dat";
// 70 000 bytes: a move takes two blocks, and the journal too.
constexpr uint32_t kInsertBase = 7000;

fs::path InsertHost()
{
    return Platform::GetTerminalRoot() / "i.dat";
}

void InsertSetup()
{
    if (!Platform::ReplaceTerminalFile(kInsertPath, BaseRecords(kInsertBase)).Ok())
        throw std::runtime_error("i.dat cannot be made");
}

TVekFileKey KeyOf(uint32_t key)
{
    return TVekFileKey(0, Record(key).substr(0, 5));
}

// As the record instruction inserts into a sorted file: after the last
// record of an equal key, else where the search leaves the key's place.
void InsertRecord(TVekDatabase& file, uint32_t key)
{
    const TVekFileKey search = KeyOf(key);
    const uint32_t count = file.GetRecordCount();
    uint32_t found = 0;
    if (count == 0) {
        file.NewRecord();
    } else if (file.Find(count - 1, TVekDatabase::kBackward, &search, 1, found)) {
        if (found + 1 >= file.GetRecordCount()) {
            file.NewRecord();
        } else {
            static_cast<void>(file.GoToRecord(found + 1));
            file.DeleteRecord(TVekDatabase::kInsertMode);
        }
    } else {
        file.DeleteRecord(TVekDatabase::kInsertMode);
    }
    const std::string record = Record(key);
    file.WriteRecord(record.data(), kRecordLength, true);
}

void DeleteRecordOf(TVekDatabase& file, uint32_t key)
{
    const TVekFileKey search = KeyOf(key);
    uint32_t index = 0;
    while (index < file.GetRecordCount() && file.Find(index, TVekDatabase::kForward, &search, 1, index))
        file.DeleteRecord(TVekDatabase::kDeleteMode);
}

void DeleteOddRecords(TVekDatabase& file)
{
    std::vector<uint32_t> odd;
    char field[TVekDatabase::kKeyFieldBuffer];
    for (uint32_t record = 0; file.GoToRecord(record); ++record) {
        static_cast<void>(file.ReadField(0, field, sizeof field));
        if (const auto key = static_cast<uint32_t>(std::strtoul(field, nullptr, 10)); key % 2 == 1)
            odd.push_back(key);
    }
    for (uint32_t key : odd)
        DeleteRecordOf(file, key);
}

// Write n: the odd records a killed run left go first; then an odd key
// picked from the seed is inserted and deleted again.
void InsertWrite(int write, uint64_t seed)
{
    std::unique_ptr<TFileDescription> description = Describe(kInsertPath);
    std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
    CheckOpened(file);
    if (write == 0)
        DeleteOddRecords(*file);
    std::mt19937_64 random(seed * kWrites + static_cast<uint64_t>(write));
    const auto key = static_cast<uint32_t>(2 * (random() % kInsertBase) + 1);
    InsertRecord(*file, key);
    DeleteRecordOf(*file, key);
}

bool InsertCheck(std::string& reason, bool& rolledBack)
{
    return CheckInsertsAndDeletes(kInsertPath, InsertHost(), kInsertBase, -1, reason, rolledBack);
}

// --- vek --------------------------------------------------------------------------

// The runtime runs this script on the terminal root: it marks that it runs,
// then inserts odd keys into the sorted file "SR.dat" one after another and
// deletes each again (keys right-aligned and filled with zeros), for ever.
// The file is large, as the files that are found torn in the field: 50 000
// records, so that the moves take most of the runtime's time and a kill
// lands in one.
constexpr char kScript[] = "FDF|SR||||||1|5|2\r\n"
                           "FDS|SR|F|R;0||L|\r\n"
                           "FWR|MK|F|started\r\n"
                           "BLB|outer\r\n"
                           "VMV|A0|1\r\n"
                           "BLB|top\r\n"
                           "FWR|SR|F|&A0|77\r\n"
                           "FDL|SR|+1|+1|&A0\r\n"
                           "BLP|A0|2|<|100000|top\r\n"
                           "BIF|1|=|1|outer|outer\r\n";
constexpr wchar_t kVekPath[] = L"\\Program Files\\VEK\\Projects\\Default\\SR.dat";
constexpr uint32_t kVekBase = 50000;

fs::path VekFolder()
{
    return Platform::GetTerminalRoot() / "Program Files" / "VEK" / "Projects" / "Default";
}

void VekSetup()
{
    fs::create_directories(VekFolder());
    fs::create_directories(Platform::GetTerminalRoot() / "Program Files" / "VEK" / "System");
    if (!Platform::ReplaceTerminalFile(L"\\Program Files\\VEK\\System\\system.sys", kScript).Ok()
        || !Platform::ReplaceTerminalFile(kVekPath, BaseRecords(kVekBase)).Ok())
        throw std::runtime_error("the script or SR.dat cannot be made");
}

// Also deletes the odd record a killed run left, so the next run starts
// from the even records alone (its script knows nothing of the last one).
bool VekCheck(std::string& reason, bool& rolledBack)
{
    if (!CheckInsertsAndDeletes(kVekPath, VekFolder() / "SR.dat", kVekBase, 77, reason, rolledBack))
        return false;
    std::unique_ptr<TFileDescription> description = Describe(kVekPath);
    std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
    CheckOpened(file);
    DeleteOddRecords(*file);
    return true;
}

} // namespace

Writer SortWriter()
{
    Writer writer;
    writer.Kind = "sort";
    writer.Folder = [] { return Platform::GetTerminalRoot(); };
    writer.Setup = &SortSetup;
    writer.Write = &SortWrite;
    writer.Check = &SortCheck;
    return writer;
}

Writer InsertWriter()
{
    Writer writer;
    writer.Kind = "insert";
    writer.Folder = [] { return Platform::GetTerminalRoot(); };
    writer.Setup = &InsertSetup;
    writer.Write = &InsertWrite;
    writer.Check = &InsertCheck;
    writer.KillCalls = 150; // two journals of five calls, four moves, two flushes and removals a write
    return writer;
}

Writer VekWriter()
{
    Writer writer;
    writer.Kind = "vek";
    writer.Folder = &VekFolder;
    writer.Setup = &VekSetup;
    writer.Check = &VekCheck;
    return writer;
}

} // namespace CrashCheck
