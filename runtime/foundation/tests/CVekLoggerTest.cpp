// The logger's lines, buffers, files and settings, driven through ResetBuffer
// in the test's own thread on a manual clock (tick count 1234), so every byte
// of the files is known.
#include "foundation/CVekLogger.h"

#include "foundation/LogLineFormat.h"
#include "foundation/TPathAliases.h"
#include "platform/Clock.h"
#include "platform/FileCalls.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both paths are relative to the temporary terminal root. The log files are VekClient001.log to
// VekClient004.log in this folder.
constexpr char kLogFolder[] = "My Documents/Vek.log/";
constexpr char kIniFile[] = "Program Files/VEK/Runtime/device.ini";

// Freezes the tick count at 1234, so each line starts with '0000001234'. The real clock comes back
// before the root is removed, so later tests see moving time.
class LoggerFiles : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(1234);
    }
    void TearDown() override
    {
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    std::string LogFile(int number = 1) const
    {
        return ReadHost(std::string(kLogFolder) + "VekClient00" + std::to_string(number) + ".log");
    }
    bool LogFileExists(int number = 1) const
    {
        return HostExists(std::string(kLogFolder) + "VekClient00" + std::to_string(number) + ".log");
    }

    // The head lines of a new file at the frozen manual time.
    static std::string VersionHead(const std::string& version)
    {
        // A VER line stamped with the frozen local time and an empty text, followed by the version
        // text as a line of its own.
        const Platform::LocalTime now = Platform::GetLocalTime();
        char head[80];
        std::snprintf(head, sizeof head, "0000001234 VER %04d%02d%02d%02d%02d%02d%03d: \r\n", now.Year,
                      now.Month, now.Day, now.Hour, now.Minute, now.Second, now.Milliseconds);
        return head + version + "\r\n";
    }

    // Ends a buffer that lost lines: '...' closes the cut line, and then the number of lines that
    // did not fit is given.
    static std::string Note(int missing)
    {
        return "...\r\nWarning: Buffer Overrun (" + std::to_string(missing) + " lines missing from log)\r\n";
    }
};

// Without a mode bit, lines are dropped when they arrive, not held. Setting kModeWriteFiles
// afterwards writes nothing, and an empty buffer creates no file.
TEST_F(LoggerFiles, StoresNothingWhileNoModeBitIsSet)
{
    CVekLogger logger;
    logger.Log("LOG", "dropped");
    logger.LogSourceLine(0, "MAIN", 1, "DSP|1", 5);
    ASSERT_TRUE(logger.ResetBuffer());
    logger.SetModeBits(CVekLogger::kModeWriteFiles);
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_FALSE(LogFileExists()); // nothing was kept to write
    logger.Log("LOG", "kept");
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_EQ(LogFile(), "0000001234\tLOG\tkept\r\n");
}

// A line is the 10-digit tick count, the tag right-aligned to three characters and the text,
// separated by tabs and ended by CR LF. A text's own CR is kept. Wide texts go out in the ANSI
// code page, so é is 0xE9 and € is 0x80. A level above the threshold is dropped. The short code
// trace keeps only the source line's first field, 'DSP'. A hex dump writes tab, backslash and NUL
// as '\' plus two hex digits, and keeps é and '|' as they are.
TEST_F(LoggerFiles, WritesEachLineWithTickCountTagAndText)
{
    CVekLogger logger;
    logger.SetVersionText("VEK Client Version 2.5");
    logger.SetModeBits(CVekLogger::kModeWriteFiles);

    struct Case {
        std::function<void()> Write;
        std::string Line; // empty: nothing stored
    };
    const Case cases[] = {
        {[&] { logger.Log("LOG", "hello %d", 5); }, "0000001234\tLOG\thello 5\r\n"},
        {[&] { logger.Log("ER", "short tag"); }, "0000001234\t ER\tshort tag\r\n"},
        {[&] { logger.Log("ERR", "%S in pgm %S, line %d\r", L"Invalid parameter #2", L"MAIN", 12); },
         "0000001234\tERR\tInvalid parameter #2 in pgm MAIN, line 12\r\r\n"},
        {[&] { logger.Log("LOG", "%S|%-4s|%5.1f", L"caf\u00e9 \u20ac", "ab", 2.25); },
         "0000001234\tLOG\tcaf\xe9 \x80|ab  |  2.2\r\n"},
        {[&] { logger.LogLevel(254, "API", "dial %s", "up"); }, ""},
        {[&] { logger.SetLevelThreshold(254); logger.LogLevel(254, "API", "dial %s", "up"); },
         "0000001234\tAPI\tdial up\r\n"},
        {[&] { logger.LogLevel(255, "API", "above"); }, ""},
        {[&] { logger.LogSourceLine(2, "MAIN", 17, "DSP|1|Hello", 11); },
         "0000001234\tCOD\t2\tMAIN\t17\tDSP\r\n"},
        {[&] { logger.LogSourceLine(0, "X", 1, "GO", 2); }, "0000001234\tCOD\t0\tX\t1\tGO\r\n"},
        {[&] { logger.LogHexDump("V1", "A\tB", 3); }, "0000001234\tVAR\tV1\tA\\09B\r\n"},
        {[&] { logger.LogHexDump("V2", "a\\b\0\xe9|", 6); }, "0000001234\tVAR\tV2\ta\\5Cb\\00\xe9|\r\n"},
        {[&] { logger.LogHexDump("EMPTY", "", 0); }, "0000001234\tVAR\tEMPTY\t\r\n"},
    };
    std::string expected = VersionHead("VEK Client Version 2.5");
    for (const Case& c : cases) {
        c.Write();
        expected += c.Line;
    }
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_EQ(LogFile(), expected);
}

// With FormatCOD=long in section LOG, the code trace carries the whole source line, '|'s included,
// in place of its first field.
TEST_F(LoggerFiles, LongCodeTraceFormatCarriesTheWholeSourceLine)
{
    MakeFile(kIniFile, "[LOG]\r\nFormatCOD=long\r\n");
    CVekLogger logger;
    logger.LoadSettings();
    logger.SetModeBits(CVekLogger::kModeWriteFiles);
    logger.LogSourceLine(1, "MAIN", 3, "DSP|1|Hello", 11);
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_EQ(LogFile(), "0000001234\tCOD\t1\tMAIN\t3\tDSP|1|Hello\r\n");
}

// The 40000-byte line does not fit, so only its tick count and tag remain, followed by the note.
// That line and the three after it make 4 lost lines, and the next buffer starts with no note.
TEST_F(LoggerFiles, AnOversizedLineLeavesItsHeadAndEveryLaterLineOfTheBufferIsCounted)
{
    CVekLogger logger;
    logger.SetModeBits(CVekLogger::kModeWriteFiles);
    logger.Log("LOG", "first");
    const std::string huge(40000, 'x');
    logger.Log("LOG", "%s", huge.c_str());
    logger.Log("LOG", "second");
    logger.LogSourceLine(1, "MAIN", 2, "DSP", 3);
    logger.LogHexDump("V", "v", 1);
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_EQ(LogFile(), "0000001234\tLOG\tfirst\r\n0000001234\tLOG\t" + Note(4));
    EXPECT_EQ(logger.GetLostLineTotal(), 4u);

    // The next buffer starts clean.
    logger.Log("LOG", "after");
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_EQ(LogFile(), "0000001234\tLOG\tfirst\r\n0000001234\tLOG\t" + Note(4)
                             + "0000001234\tLOG\tafter\r\n");
}

TEST_F(LoggerFiles, AFullBufferKeepsWhatFitAndCountsTheRest)
{
    CVekLogger logger;
    logger.SetModeBits(CVekLogger::kModeWriteFiles);
    // 117 bytes a line: 279 lines leave 124 of the 32767 usable bytes.
    const std::string text(100, 't');
    std::string expected;
    // A line is 10 + 1 + 3 + 1 + 100 + 2 = 117 bytes, and 279 lines take 32643 bytes.
    for (int i = 0; i < 279; ++i) {
        logger.Log("LOG", "%s", text.c_str());
        expected += "0000001234\tLOG\t" + text + "\r\n";
    }
    // A value that runs into the end is cut there and counts as lost.
    const std::string value(200, 'v');
    logger.LogHexDump("N", value.data(), value.size());
    // The 124 bytes left take the 17-byte head '0000001234\tVAR\tN\t' and then 107 'v's. The note
    // counts 6 lost: the cut value and the five lines after it.
    expected += "0000001234\tVAR\tN\t" + std::string(124 - 15 - 2, 'v');
    for (int i = 0; i < 5; ++i)
        logger.Log("LOG", "lost %d", i);
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_EQ(LogFile(), expected + Note(6));
}

// Files 2 to 4 already exist. When file 1 passes the size, it becomes file 2, each older file
// moves up one place, and the old file 4 ('four') is gone. The loop stops at the first write after
// which file 1 no longer exists.
TEST_F(LoggerFiles, RotatesOverFourFilesAndStartsEachNewFileWithTheHeadLines)
{
    MakeFile(std::string(kLogFolder) + "VekClient002.log", "two");
    MakeFile(std::string(kLogFolder) + "VekClient003.log", "three");
    MakeFile(std::string(kLogFolder) + "VekClient004.log", "four");
    CVekLogger logger;
    logger.SetVersionText("V1");
    logger.SetModeBits(CVekLogger::kModeWriteFiles);
    const std::string text(1000, 'r');
    int writes = 0;
    while (LogFileExists() || writes == 0) {
        logger.Log("LOG", "%s", text.c_str());
        ASSERT_TRUE(logger.ResetBuffer());
        ASSERT_LT(++writes, 100);
    }
    // 65 lines of 1017 bytes after the head pass 65536 bytes.
    EXPECT_EQ(writes, 65);
    const std::string rotated = LogFile(2);
    EXPECT_GE(rotated.size(), 65536u);
    EXPECT_EQ(rotated.rfind(VersionHead("V1"), 0), 0u);
    EXPECT_EQ(LogFile(3), "two");
    EXPECT_EQ(LogFile(4), "three");

    // The first line after rotation opens a new file 1, which starts with the head lines again.
    logger.Log("LOG", "fresh");
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_EQ(LogFile(), VersionHead("V1") + "0000001234\tLOG\tfresh\r\n");
}

// A folder at the log file's path makes the write fail. ResetBuffer still answers true and only
// that buffer's line is lost. The same holds for a write that fails with ENOSPC through
// ScopedFileCalls, whose replacement calls end with its scope, so only 'back' reaches the file.
TEST_F(LoggerFiles, ALogThatCannotBeWrittenLosesOnlyThatBufferForTheFile)
{
    MakeFolder(std::string(kLogFolder) + "VekClient001.log"); // a folder where the file goes
    CVekLogger logger;
    logger.SetModeBits(CVekLogger::kModeWriteFiles);
    logger.Log("LOG", "nowhere");
    EXPECT_TRUE(logger.ResetBuffer());

    std::filesystem::remove(Root() / kLogFolder / "VekClient001.log");
    {
        // A full disk: the write fails, nothing is thrown.
        Platform::FileCalls calls;
        calls.Write = [](int, const void*, size_t) -> int64_t {
            errno = ENOSPC;
            return -1;
        };
        Platform::ScopedFileCalls full(calls);
        logger.Log("LOG", "full");
        EXPECT_TRUE(logger.ResetBuffer());
    }
    logger.Log("LOG", "back");
    ASSERT_TRUE(logger.ResetBuffer());
    EXPECT_EQ(LogFile(), "0000001234\tLOG\tback\r\n");
}

// --- Formatting with wide texts -------------------------------------------------

std::string Format(size_t capacity, const char* format, ...)
{
    // The output is prefilled with '#'. c_str stops at the terminator that FormatLogText wrote, so
    // a cut result shows only what fit. Capacity 0 passes a null buffer and shows only the
    // answered length.
    std::string out(capacity, '#');
    va_list args;
    va_start(args, format);
    const int length = FormatLogText(capacity != 0 ? out.data() : nullptr, capacity, format, args);
    va_end(args);
    if (length < 0)
        return "<refused>";
    return std::to_string(length) + ":" + (capacity != 0 ? std::string(out.c_str()) : "");
}

// Wide conversions honour width and precision like narrow ones, and a null wide string prints
// '(null)'. As with snprintf, the answer is the full length even when the output is cut, so
// 'abcdef-12' answers 9 with 5 bytes written.
TEST(LogLineFormat, WideConversionsUseTheAnsiCodePageAndKeepPrintfRules)
{
    struct Case {
        std::string Got;
        std::string Expected;
    };
    const Case cases[] = {
        {Format(64, "%S|%ls|%C|%lc", L"\u00e9t\u00e9", L"\u20ac", L'\u00fc', L'x'), "9:\xe9t\xe9|\x80|\xfc|x"},
        {Format(64, "[%6S][%-4S][%.2S]", L"ab", L"cd", L"efgh"), "18:[    ab][cd  ][ef]"},
        {Format(64, "%S %*d %.*s %lld %zu %5.2f %x %%", L"w", 4, 7, 2, "abc", -5LL, size_t(9), 1.5, 255u),
         "25:w    7 ab -5 9  1.50 ff %"},
        {Format(64, "%S %s", static_cast<const wchar_t*>(nullptr), "n"), "8:(null) n"},
        // Cut to the capacity, the full length still answered.
        {Format(6, "%S-%d", L"abcdef", 12), "9:abcde"},
        {Format(0, "%S", L"abc"), "3:"},
        // Never written through, never positional, never unknown.
        {Format(64, "%S%n", L"a", static_cast<int*>(nullptr)), "<refused>"},
        {Format(64, "%1$S", L"a"), "<refused>"},
        {Format(64, "%S %", L"a"), "<refused>"},
        {Format(64, "plain %d %s", 3, "text"), "12:plain 3 text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Got, c.Expected);
    // Finds a wide string conversion even after flags and width, but not after an escaped '%%',
    // and not in %lu.
    EXPECT_TRUE(HasWideConversion("x %S"));
    EXPECT_TRUE(HasWideConversion("%-5ls"));
    EXPECT_FALSE(HasWideConversion("%s %d %lu %%S"));
}

// --- Settings -----------------------------------------------------------------

struct SettingsCase {
    const char* Name;
    const char* Ini; // null: no file
    uint16_t Port;
    CVekLogger::Authentication Mode;
    std::string Password;
    CVekLogger::CodeTraceFormat Format;
};

// The defaults are port 27015, Chap, the default password and short code traces. Section and key
// names match without regard to case, and the port keeps its low 16 bits (70000 - 65536 = 4464).
// Open leaves the password at its default. A password is taken only up to 64 characters, and
// unknown values change nothing.
TEST_F(LoggerFiles, LoadSettingsReadsSectionLogAndKeepsDefaultsForWhatIsMissingOrBad)
{
    using A = CVekLogger::Authentication;
    using F = CVekLogger::CodeTraceFormat;
    const std::string def = CVekLogger::kDefaultPassword;
    const std::string p64(64, 'p');
    const std::string p65(65, 'q');
    const std::string ini64 = "[LOG]\nPassword=" + p64 + "\n";
    const std::string ini65 = "[LOG]\nPassword=" + p65 + "\n";
    const SettingsCase cases[] = {
        {"no file", nullptr, 27015, A::Chap, def, F::Short},
        {"empty file", "", 27015, A::Chap, def, F::Short},
        {"listener off", "[LOG]\r\nListener=0\r\n", 0, A::Chap, def, F::Short},
        {"port taken as 16 bits", "[LOG]\nListener=70000\n", 4464, A::Chap, def, F::Short},
        {"open skips the password", "[log]\nlistener=4000\nAuthentication=open\nPassword=secret\n", 4000,
         A::Open, def, F::Short},
        {"chap with password, long", "[LOG]\nAuthentication=Chap\nPassword=secret\nFormatCOD=long\n",
         27015, A::Chap, "secret", F::Long},
        {"64 characters taken", ini64.c_str(), 27015, A::Chap, p64, F::Short},
        {"65 characters ignored", ini65.c_str(), 27015, A::Chap, def, F::Short},
        {"unknown texts change nothing", "[LOG]\nAuthentication=maybe\nFormatCOD=wide\n", 27015, A::Chap,
         def, F::Short},
        {"other sections ignored", "[NET]\nListener=1\n", 27015, A::Chap, def, F::Short},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts without the file, so no setting carries over from the case before.
        std::filesystem::remove(Root() / kIniFile);
        if (c.Ini != nullptr)
            MakeFile(kIniFile, c.Ini);
        CVekLogger logger;
        logger.LoadSettings();
        EXPECT_EQ(logger.GetListenerPort(), c.Port);
        EXPECT_EQ(logger.GetAuthentication(), c.Mode);
        EXPECT_EQ(logger.GetPassword(), c.Password);
        EXPECT_EQ(logger.GetCodeTraceFormat(), c.Format);
    }
}

// The settings file is device.ini in the folder that the RNT alias names.
TEST_F(LoggerFiles, SettingsFileIsFoundThroughTheRuntimeAlias)
{
    MakeFile("Elsewhere/device.ini", "[LOG]\nListener=1234\n");
    TPathAliases aliases;
    aliases.SetAlias(L"RNT", L"\\Elsewhere\\");
    CVekLogger logger;
    logger.SetPathAliases(&aliases);
    EXPECT_EQ(logger.GetSettingsPath(), L"\\Elsewhere\\device.ini");
    logger.LoadSettings();
    EXPECT_EQ(logger.GetListenerPort(), 1234);
}

// A save rewrites its own keys as 'key = value' lines and keeps the keys of other sections.
TEST_F(LoggerFiles, SavedSettingsEditOnlyTheirKeysAndKeepTheRestOfTheFile)
{
    using A = CVekLogger::Authentication;
    MakeFile(kIniFile, "[NET]\nHost=10.0.0.1\n\n[LOG]\nListener=27015\n");
    CVekLogger logger;
    logger.LoadSettings();

    EXPECT_TRUE(logger.SaveListenerSettings(4000, true));
    EXPECT_EQ(logger.GetListenerPort(), 4000);
    std::string ini = ReadHost(kIniFile);
    EXPECT_NE(ini.find("Host = 10.0.0.1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Listener = 4000"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("27015"), std::string::npos) << ini;

    const std::wstring p64(64, L'k');
    EXPECT_TRUE(logger.SaveAuthenticationSettings(A::Chap, p64, true));
    EXPECT_EQ(logger.GetPassword(), std::string(64, 'k'));
    ini = ReadHost(kIniFile);
    EXPECT_NE(ini.find("Authentication = CHAP"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Password = " + std::string(64, 'k')), std::string::npos) << ini;

    // 65 characters fail whole: nothing in memory or in the file changes.
    EXPECT_FALSE(logger.SaveAuthenticationSettings(A::Chap, std::wstring(65, L'z'), true));
    EXPECT_EQ(logger.GetPassword(), std::string(64, 'k'));
    EXPECT_EQ(ReadHost(kIniFile), ini);

    // The default password is never stored: its key goes.
    EXPECT_TRUE(logger.SaveAuthenticationSettings(A::Chap, L":] ZRK=BOW :[", true));
    ini = ReadHost(kIniFile);
    EXPECT_EQ(ini.find("Password"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Authentication = CHAP"), std::string::npos) << ini;

    // Switching to Open removes the Password key, even right after 'mine' was stored.
    EXPECT_TRUE(logger.SaveAuthenticationSettings(A::Chap, L"mine", true));
    EXPECT_TRUE(logger.SaveAuthenticationSettings(A::Open, L"", true));
    EXPECT_EQ(logger.GetAuthentication(), A::Open);
    ini = ReadHost(kIniFile);
    EXPECT_NE(ini.find("Authentication = OPEN"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Password"), std::string::npos) << ini;

    // What was saved is what the next start reads.
    CVekLogger next;
    next.LoadSettings();
    EXPECT_EQ(next.GetListenerPort(), 4000);
    EXPECT_EQ(next.GetAuthentication(), A::Open);
}

// Without the save flag only memory changes, and no file is created, whether or not the port
// changes.
TEST_F(LoggerFiles, SavingTheCurrentPortWithoutTheSaveFlagTouchesNothing)
{
    CVekLogger logger;
    EXPECT_TRUE(logger.SaveListenerSettings(CVekLogger::kDefaultListenerPort, false));
    EXPECT_FALSE(HostExists(kIniFile));
    EXPECT_TRUE(logger.SaveListenerSettings(5000, false));
    EXPECT_EQ(logger.GetListenerPort(), 5000);
    EXPECT_FALSE(HostExists(kIniFile));
}

// A failed rename still answers true and updates the port in memory. The old file stays whole.
TEST_F(LoggerFiles, AFailedRenameLeavesTheOldSettingsFileWholeAndNoTemporary)
{
    const std::string original = "[LOG]\nListener=27015\nFormatCOD=LONG\n";
    MakeFile(kIniFile, original);
    CVekLogger logger;
    {
        Platform::FileCalls calls;
        calls.Rename = [](const char*, const char*, unsigned) {
            errno = EIO;
            return -1;
        };
        Platform::ScopedFileCalls failing(calls);
        EXPECT_TRUE(logger.SaveListenerSettings(4100, true));
    }
    EXPECT_EQ(logger.GetListenerPort(), 4100); // in memory all the same
    EXPECT_EQ(ReadHost(kIniFile), original);
    // Any other file left beside device.ini fails this check.
    for (const auto& entry : std::filesystem::directory_iterator(Root() / "Program Files/VEK/Runtime"))
        EXPECT_EQ(entry.path().filename(), "device.ini");

    // A missing file is created on save.
    std::filesystem::remove(Root() / kIniFile);
    EXPECT_TRUE(logger.SaveListenerSettings(4200, true));
    EXPECT_NE(ReadHost(kIniFile).find("Listener = 4200"), std::string::npos);
}

// --- Write-outs from several threads --------------------------------------------

TEST_F(LoggerFiles, WriteOutsFromTheThreadAndResetBufferKeepEveryWritersOrder)
{
    CVekLogger logger;
    // Port 0, not saved, turns the listener off before Start.
    logger.SaveListenerSettings(0, false);
    logger.SetModeBits(CVekLogger::kModeWriteFiles);
    ASSERT_TRUE(logger.Start());
    constexpr int kWriters = 4;
    constexpr int kLines = 600; // well inside the four files
    std::atomic<bool> writing{true};
    // Calls ResetBuffer in a loop while the logger's own thread runs, so the two write buffers out
    // at the same time.
    std::thread resetter([&] {
        while (writing)
            static_cast<void>(logger.ResetBuffer());
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&logger, w] {
            for (int n = 0; n < kLines; ++n)
                logger.Log("LOG", "w%d n%d %s", w, n, "padding padding padding padding");
        });
    }
    for (std::thread& t : writers)
        t.join();
    writing = false;
    resetter.join();
    logger.Stop();

    std::string all;
    // Files are read from 4 down to 1, oldest first, so the lines come in write order across
    // rotations.
    for (int n = 4; n >= 1; --n)
        all += LogFile(n);
    std::istringstream lines(all);
    std::string line;
    int last[kWriters] = {-1, -1, -1, -1};
    uint64_t seen = 0;
    while (std::getline(lines, line)) {
        int w = 0;
        int n = 0;
        if (std::sscanf(line.c_str(), "0000001234\tLOG\tw%d n%d", &w, &n) != 2)
            continue; // notes and cut heads
        ASSERT_GE(w, 0);
        ASSERT_LT(w, kWriters);
        // Each writer's numbers must rise. Gaps are allowed, because lost lines are counted
        // separately.
        ASSERT_GT(n, last[w]) << "writer " << w << " out of order";
        last[w] = n;
        ++seen;
    }
    // Every line written must be either in a file or in the lost total. A cut head does not parse,
    // so it counts only as lost.
    EXPECT_EQ(seen + logger.GetLostLineTotal(), uint64_t(kWriters) * kLines);
}

} // namespace
