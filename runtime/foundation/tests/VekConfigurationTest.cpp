/*
 * Checks that the configuration is saved as a fixed 640-byte record, with numbers low byte first
 * and fixed-width text fields at set offsets. It also checks that the record loads back into a
 * fake set of values and into the global date-time settings. Each test runs under a temporary
 * terminal root, with the base folder set to the default and the runtime folder made. Expected
 * records are built byte by byte with ExpectedRecord and compared with the whole stored file.
 * Injected file calls then show that a failed save keeps the old record whole and leaves no other
 * name in the folder.
 */
#include "foundation/VekConfiguration.h"

#include "foundation/DateTimeSettings.h"
#include "foundation/IVekConfigurationValues.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TException.h"
#include "foundation/tests/FakeConfigurationValues.h"
#include "platform/FileCalls.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using FakeValues = VekTest::FakeConfigurationValues;

// Builds a record by hand, field by field, at the offsets stored files use.
class ExpectedRecord {
public:
    // Starts as 640 zero bytes with the eight-byte magic at offset 0, its NUL included. Every
    // field not set later stays zero, which is what a default or empty field looks like.
    ExpectedRecord() : m_bytes(640, '\0') { Put(0, std::string("VEKCONF\0", 8)); }
    ExpectedRecord& U32(size_t offset, uint32_t value)
    {
        // Writes the low byte first, so 9 at offset 8 becomes the bytes 09 00 00 00.
        for (size_t i = 0; i < 4; ++i)
            m_bytes[offset + i] = static_cast<char>(value >> (8 * i));
        return *this;
    }
    ExpectedRecord& Byte(size_t offset, char value)
    {
        m_bytes[offset] = value;
        return *this;
    }
    ExpectedRecord& Put(size_t offset, const std::string& bytes)
    {
        // Replacing the same number of bytes overwrites them in place, so the record stays 640
        // bytes as long as offset plus size stays within it.
        m_bytes.replace(offset, bytes.size(), bytes);
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

class VekConfigurationTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        // The base folder is saved here and put back in TearDown, so later tests see it as it was.
        m_savedBase = GetBaseFolder();
        SetBaseFolder(kDefaultBaseFolder);
        MakeFolder("Program Files/VEK/Runtime");
        // Starting every test from the defaults makes the defaults expected below, such as
        // language 3 and day-first dates, independent of test order.
        DateTimeSettings::ResetToDefaults();
    }

    void TearDown() override
    {
        SetBaseFolder(m_savedBase);
        TemporaryTerminalRoot::TearDown();
    }

    static constexpr const char* kRecordFile = "Program Files/VEK/Runtime/VEK.cfg";

    std::string Stored() const { return ReadHost(kRecordFile); }
    // The names in the runtime folder: VEK.cfg alone once a save is over.
    std::vector<std::string> RuntimeFolder() const
    {
        std::vector<std::string> names;
        // Walks the real host folder, so any extra file a save left behind shows up as another
        // name.
        for (const auto& entry : std::filesystem::directory_iterator(Root() / "Program Files/VEK/Runtime"))
            names.push_back(entry.path().filename().string());
        return names;
    }
    void Store(const std::string& bytes) { MakeFile(kRecordFile, bytes); }

    // A filled set of values, with a non-ASCII character in each wide text.
    static FakeValues Sample()
    {
        FakeValues values;
        values.Language = 1;
        values.DateStyle = 4;
        values.DecimalSeparator = ',';
        values.ClockDisplay = 2;
        values.FileSeparator = ';';
        // Variable 14 carries an embedded NUL to show what the record does with bytes past it.
        values.Variables = {{13, "v13"}, {14, std::string("a\0b", 3)}, {23, "v23"}, {24, "v24"}};
        values.TerminalIdText = L"T\u00C41";
        values.TerminalId = 12;
        values.SubNetworkId = 254;
        values.HostAddress = L"h\u00E9st:5000";
        return values;
    }

    // Puts back the date-time settings a test changed when the fixture is destroyed.
    DateTimeSettings::ScopedRestore m_restoreDates;
    std::wstring m_savedBase;
};

TEST_F(VekConfigurationTest, WritesEveryFieldAtItsOffset)
{
    FakeValues values = Sample();
    DateTimeSettings::SetDateSeparator('-');
    DateTimeSettings::SetTimeSeparator('.');
    SaveConfiguration(values);

    ExpectedRecord expected;
    // Offset 8 holds version 9. The separators at 16 and 32 come from DateTimeSettings, not from
    // the values. Offsets 36 and 40 hold the two ids. Wide texts are stored one byte per character
    // in the code page, with é as 0xE9 and Ä as 0xC4.
    expected.U32(8, 9)
        .U32(12, 1)
        .Byte(16, '-')
        .U32(20, 4)
        .Byte(24, ',')
        .U32(28, 2)
        .Byte(32, '.')
        .Byte(33, ';')
        .U32(36, 12)
        .U32(40, 254)
        .Put(44, "v23")
        .Put(300, "h\xE9st:5000")
        .Put(364, "v24")
        .Put(428, "v13")
        .Put(492, std::string("a\0b", 3)) // stored whole, read back up to the NUL
        .Put(620, "T\xC4" "1");
    EXPECT_EQ(Stored(), expected.Bytes());
    // One save asks the values for exactly one terminal id refresh.
    EXPECT_EQ(values.TerminalIdRefreshes, 1);
    // No other name is left in the runtime folder once the save returns.
    EXPECT_EQ(RuntimeFolder(), std::vector<std::string>{"VEK.cfg"});
}

TEST_F(VekConfigurationTest, ReadsBackWhatItWrote)
{
    FakeValues saved = Sample();
    DateTimeSettings::SetDateSeparator(0); // none survives too
    DateTimeSettings::SetTimeSeparator('h');
    SaveConfiguration(saved);
    // Resetting before the load shows that the separators and the date style come from the file,
    // not from settings left over from the save.
    DateTimeSettings::ResetToDefaults();

    FakeValues loaded;
    ASSERT_TRUE(LoadConfiguration(loaded));
    EXPECT_EQ(loaded.Language, 1);
    EXPECT_EQ(loaded.DateStyle, 4);
    EXPECT_EQ(loaded.DecimalSeparator, ',');
    EXPECT_EQ(loaded.ClockDisplay, 2);
    EXPECT_EQ(loaded.FileSeparator, ';');
    EXPECT_EQ(loaded.TerminalId, 12);
    EXPECT_EQ(loaded.SubNetworkId, 254);
    EXPECT_EQ(loaded.HostAddress, L"h\u00E9st:5000");
    EXPECT_EQ(loaded.TerminalIdText, L"T\u00C41");
    EXPECT_EQ(loaded.Variables[13], "v13");
    // Stored as "a\0b" but loaded as "a", because text fields are read up to their first NUL.
    EXPECT_EQ(loaded.Variables[14], "a");
    EXPECT_EQ(loaded.Variables[23], "v23");
    EXPECT_EQ(loaded.Variables[24], "v24");

    DateTimeSettings::Values dates = DateTimeSettings::Get();
    EXPECT_EQ(dates.Language, 1);
    EXPECT_EQ(dates.DateSeparator, '\0');
    EXPECT_EQ(dates.TimeSeparator, 'h');
    // Date style 4 loads month-first with format code 8. AnyDateStyleButMonthFirstLoadsAsDayFirst
    // shows style 7 loading day-first with code 6.
    EXPECT_TRUE(dates.MonthFirst);
    EXPECT_EQ(dates.DateFormatCode, 8);
}

TEST_F(VekConfigurationTest, CutsTextsThatDoNotFitAndStillSaves)
{
    FakeValues values;
    values.TerminalIdText = std::wstring(19, L'T'); // the field holds 18, without terminator
    values.HostAddress = std::wstring(64, L'h');
    values.Variables = {{23, std::string(300, 'a')}, {24, std::string(64, 'b')},
        {13, std::string(64, 'c')}, {14, std::string(128, 'd')}};
    SaveConfiguration(values);

    ExpectedRecord expected;
    // The default values give language 3, date style 3, clock display 1 and the separators '/',
    // '.', ':' and ','. Each text is cut to leave room for a terminator: 300 'a' become 255 of the
    // 256-byte field from 44 to 300, 64 'h' become 63, and 128 'd' become 127. The terminal id
    // text keeps 18.
    expected.U32(8, 9)
        .U32(12, 3)
        .Byte(16, '/')
        .U32(20, 3)
        .Byte(24, '.')
        .U32(28, 1)
        .Byte(32, ':')
        .Byte(33, ',')
        .Put(44, std::string(255, 'a'))
        .Put(300, std::string(63, 'h'))
        .Put(364, std::string(63, 'b'))
        .Put(428, std::string(63, 'c'))
        .Put(492, std::string(127, 'd'))
        .Put(620, std::string(18, 'T'));
    EXPECT_EQ(Stored(), expected.Bytes());

    FakeValues loaded;
    ASSERT_TRUE(LoadConfiguration(loaded));
    // The load returns the cut texts, showing that a save which had to cut still produces a
    // readable record.
    EXPECT_EQ(loaded.TerminalIdText, std::wstring(18, L'T'));
    EXPECT_EQ(loaded.HostAddress, std::wstring(63, L'h'));
    EXPECT_EQ(loaded.Variables[14], std::string(127, 'd'));
    EXPECT_EQ(loaded.Variables[23], std::string(255, 'a'));
}

TEST_F(VekConfigurationTest, ReadsUnterminatedTextsOnlyToTheirFieldEnds)
{
    // A record from elsewhere whose text fields are full to the brim.
    ExpectedRecord record;
    record.U32(8, 9).U32(20, 3);
    record.Put(44, std::string(596, 'x')); // every text field, no terminator anywhere
    Store(record.Bytes());

    FakeValues loaded;
    ASSERT_TRUE(LoadConfiguration(loaded));
    // With no NUL anywhere, each read stops at its field end: 256 bytes from 44, 64 from 300, 364
    // and 428, 128 from 492, and 18 from 620.
    EXPECT_EQ(loaded.Variables[23], std::string(256, 'x'));
    EXPECT_EQ(loaded.HostAddress, std::wstring(64, L'x'));
    EXPECT_EQ(loaded.Variables[24], std::string(64, 'x'));
    EXPECT_EQ(loaded.Variables[13], std::string(64, 'x'));
    EXPECT_EQ(loaded.Variables[14], std::string(128, 'x'));
    EXPECT_EQ(loaded.TerminalIdText, std::wstring(18, L'x'));
}

TEST_F(VekConfigurationTest, IgnoresRecordsItCannotTrust)
{
    FakeValues sample = Sample();
    SaveConfiguration(sample);
    const std::string good = Stored();

    struct Case {
        const char* What;
        std::string Bytes;
        bool Present;
    };
    // Each case changes one thing in an otherwise good record: version 8 instead of 9, a broken
    // magic, 639 bytes instead of 640, an empty file, or no file at all.
    std::string version8 = good;
    version8[8] = 8;
    std::string badMagic = good;
    badMagic[0] = 'X';
    const Case cases[] = {
        {"version 8", version8, true},
        {"wrong magic", badMagic, true},
        {"short file", good.substr(0, 639), true},
        {"empty file", "", true},
        {"no file", "", false},
    };
    for (const Case& c : cases) {
        // Removing the file first lets the no-file case start without the record the previous case
        // stored.
        std::filesystem::remove(Root() / kRecordFile);
        if (c.Present)
            Store(c.Bytes);
        DateTimeSettings::ResetToDefaults();
        // A refused load returns false and leaves both the values and the date-time settings at
        // their defaults, as if nothing had been read.
        FakeValues untouched;
        EXPECT_FALSE(LoadConfiguration(untouched)) << c.What;
        EXPECT_EQ(untouched.Language, 3) << c.What;
        EXPECT_EQ(untouched.DateStyle, 3) << c.What;
        EXPECT_TRUE(untouched.Variables.empty()) << c.What;
        EXPECT_TRUE(untouched.HostAddress.empty()) << c.What;
        EXPECT_EQ(DateTimeSettings::GetLanguage(), 3) << c.What;
        EXPECT_FALSE(DateTimeSettings::GetMonthFirst()) << c.What;
    }
}

TEST_F(VekConfigurationTest, NumbersOutsideTheirRangesLoadAsDefaults)
{
    struct Case {
        const char* What;
        size_t Offset;
        uint32_t Stored;
        // Points to the member this case checks, so one loop covers all four numeric fields.
        int32_t FakeValues::*Value;
        int32_t Loaded;
    };
    // Language 4 is kept, but 65 and 0xFFFFFFFF fall back to 3. Clock display 0 and 77 fall back
    // to 1. Ids above 254, read as unsigned, fall back to 0.
    const Case cases[] = {
        {"language 4", 12, 4, &FakeValues::Language, 4},
        {"language 65", 12, 65, &FakeValues::Language, 3},
        {"language -1", 12, 0xFFFFFFFF, &FakeValues::Language, 3},
        {"clock display 2", 28, 2, &FakeValues::ClockDisplay, 2},
        {"clock display 0", 28, 0, &FakeValues::ClockDisplay, 1},
        {"clock display 77", 28, 77, &FakeValues::ClockDisplay, 1},
        {"terminal id 254", 36, 254, &FakeValues::TerminalId, 254},
        {"terminal id 255", 36, 255, &FakeValues::TerminalId, 0},
        {"terminal id 0xFFFFFFFF", 36, 0xFFFFFFFF, &FakeValues::TerminalId, 0},
        {"sub-network id 300", 40, 300, &FakeValues::SubNetworkId, 0},
    };
    for (const Case& c : cases) {
        ExpectedRecord record;
        // The base record holds valid numbers, and the case's own value is written last over its
        // offset.
        record.U32(8, 9).U32(12, 2).U32(20, 3).U32(28, 2).U32(36, 7).U32(40, 8).U32(c.Offset, c.Stored);
        Store(record.Bytes());
        DateTimeSettings::ResetToDefaults();
        FakeValues loaded;
        // The fields start at values no valid record would load, so any default seen afterwards
        // was set by the load rather than left over.
        loaded.Language = 0;
        loaded.ClockDisplay = 0;
        loaded.TerminalId = -5;
        loaded.SubNetworkId = -5;
        ASSERT_TRUE(LoadConfiguration(loaded)) << c.What;
        EXPECT_EQ(loaded.*c.Value, c.Loaded) << c.What;
        // The language also reaches DateTimeSettings, so the fallback has to show there too.
        if (c.Offset == 12) {
            EXPECT_EQ(DateTimeSettings::GetLanguage(), c.Loaded) << c.What;
        }
    }
}

TEST_F(VekConfigurationTest, AnyDateStyleButMonthFirstLoadsAsDayFirst)
{
    ExpectedRecord record;
    record.U32(8, 9).U32(20, 7);
    Store(record.Bytes());
    // Settings and values both start month-first, so the load has to switch them to day-first
    // itself.
    DateTimeSettings::SetDateStyle(4);
    FakeValues loaded;
    loaded.DateStyle = 4;
    ASSERT_TRUE(LoadConfiguration(loaded));
    EXPECT_EQ(loaded.DateStyle, 3);
    EXPECT_FALSE(DateTimeSettings::GetMonthFirst());
    EXPECT_EQ(DateTimeSettings::GetDateFormatCode(), 6);
}

TEST_F(VekConfigurationTest, AFailedWriteKeepsTheOldRecordWhole)
{
    FakeValues first = Sample();
    SaveConfiguration(first);
    const std::string before = Stored();

    FakeValues second;
    second.Language = 2;
    // Only Write is set here, failing with ENOSPC as on a full disk. The error code expected for
    // it is kDiskFull, while EIO from a failed rename gives kOther.
    Platform::FileCalls diskFull{};
    diskFull.Write = [](int, const void*, size_t) -> int64_t {
        errno = ENOSPC;
        return -1;
    };
    Platform::FileCalls renameFails{};
    renameFails.Rename = [](const char*, const char*, unsigned) {
        errno = EIO;
        return -1;
    };
    struct Case {
        const char* What;
        Platform::FileCalls Calls;
        uint32_t Code;
    };
    for (const Case& c : {Case{"disk full", diskFull, TXCeptFile::kDiskFull},
             Case{"rename fails", renameFails, TXCeptFile::kOther}}) {
        // The injected calls are active only inside this iteration.
        Platform::ScopedFileCalls injected(c.Calls);
        try {
            SaveConfiguration(second);
            ADD_FAILURE() << c.What << ": no TXCeptFile";
        } catch (const TXCeptFile& error) {
            EXPECT_EQ(error.GetCode(), c.Code) << c.What;
        }
        // Both failures leave the earlier record byte for byte and no extra name in the folder.
        EXPECT_EQ(Stored(), before) << c.What;
        EXPECT_EQ(RuntimeFolder(), std::vector<std::string>{"VEK.cfg"}) << c.What;
    }
}

int g_configurationFsyncs = 0;

// Counts each call, then passes it on to the real fsync, so a test can tell whether a save wrote
// anything.
int CountConfigurationFsync(int fd)
{
    ++g_configurationFsyncs;
    return ::fsync(fd);
}

// The end of a run writes the record only when the file does not already
// hold exactly it; whatever it finds, the file holds the record afterwards.
TEST_F(VekConfigurationTest, AnUnchangedRecordIsNotWrittenAgain)
{
    FakeValues values = Sample();
    SaveConfiguration(values);
    const std::string record = Stored();
    FakeValues other = Sample();
    other.Language = 2;
    // The second save differs from the first only in its language field, which gives the "another
    // record" case.
    SaveConfiguration(other);
    const std::string otherRecord = Stored();
    struct Case {
        const char* What;
        std::optional<std::string> File; // nullopt: no file
        bool Written;
    };
    // Only a file equal to the record byte for byte counts as unchanged. One byte more or less,
    // another record, an empty file or no file at all is written again.
    const Case cases[] = {
        {"the same record", record, false},
        {"no file", std::nullopt, true},
        {"another record", otherRecord, true},
        {"the record and one byte more", record + "x", true},
        {"the record less its last byte", record.substr(0, record.size() - 1), true},
        {"an empty file", std::string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove(Root() / kRecordFile);
        if (c.File)
            Store(*c.File);
        Platform::FileCalls calls;
        calls.Fsync = &CountConfigurationFsync;
        g_configurationFsyncs = 0;
        values.TerminalIdRefreshes = 0;
        {
            Platform::ScopedFileCalls inject(calls);
            EXPECT_EQ(SaveChangedConfiguration(values), c.Written);
        }
        // Fsync is called exactly when the record is written again.
        EXPECT_EQ(g_configurationFsyncs > 0, c.Written);
        EXPECT_EQ(values.TerminalIdRefreshes, 1); // the record is made afresh either way
        // Whatever was there before, the file ends up holding the record made from values.
        EXPECT_EQ(Stored(), record);
        EXPECT_EQ(RuntimeFolder(), std::vector<std::string>{"VEK.cfg"});
    }
}

TEST_F(VekConfigurationTest, AMissingRuntimeFolderIsAFileError)
{
    // Removing the whole tree also takes away the runtime folder made in SetUp. The save then
    // throws a TXCeptFile rather than making the folder.
    std::filesystem::remove_all(Root() / "Program Files");
    FakeValues values;
    EXPECT_THROW(SaveConfiguration(values), TXCeptFile);
}

} // namespace
