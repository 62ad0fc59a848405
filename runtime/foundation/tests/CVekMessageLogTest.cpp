/*
 * Tests the error log. Each write appends one stamped "Title: text" line to VekError001.log in the
 * given folder. Once a head text is set, a head line with the tick count and a millisecond time is
 * written into the file. The files rotate across four numbered names. The fixture freezes the
 * clock so that Stamp and HeadLine can rebuild the exact expected bytes, and each test reads the
 * files back through the temporary root's host view.
 */
#include "foundation/CVekMessageLog.h"

#include "platform/Clock.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

class MessageLog : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        // The root is set up before the clock, and TearDown undoes them in the opposite order.
        TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(777); // frozen tick count and local time
    }
    void TearDown() override
    {
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    // The number is appended after "00", so this helper only names files 1 to 9.
    std::string LogFile(int number = 1) const
    {
        return ReadHost("Errors/VekError00" + std::to_string(number) + ".log");
    }

    static std::string Stamp()
    {
        const Platform::LocalTime now = Platform::GetLocalTime();
        char stamp[32];
        // The stamp is 14 date-time digits plus '|', which is 16 bytes with the terminator, and it
        // opens every entry line.
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d|", now.Year, now.Month, now.Day,
                      now.Hour, now.Minute, now.Second);
        return stamp;
    }

    static std::string HeadLine(const std::string& head)
    {
        const Platform::LocalTime now = Platform::GetLocalTime();
        char line[64];
        // The twelve-digit tick field matches the 777 given to the manual clock in SetUp. The
        // whole line before the head text is 33 characters.
        std::snprintf(line, sizeof line, "000000000777: %04d%02d%02d%02d%02d%02d%03d: ", now.Year,
                      now.Month, now.Day, now.Hour, now.Minute, now.Second, now.Milliseconds);
        return line + head + "\r\n";
    }
};

TEST_F(MessageLog, EntriesCarryTheStampTheTitleAndTheTextOnOneLine)
{
    CVekMessageLog log(L"\\Errors");
    // The log file path is the folder with a backslash and VekError001.log appended.
    EXPECT_EQ(log.GetLogFilePath(), L"\\Errors\\VekError001.log");
    struct Case {
        std::optional<std::wstring_view> Title;
        std::optional<std::wstring_view> Text;
        std::string Entry;
    };
    // CR and LF each become one space, so "\r\n" gives two spaces. A missing title drops the ": ",
    // while a missing text keeps it. With neither, only the stamp is left. Each wide character is
    // written as one byte, for example U+00E9 as 0xE9 and U+20AC as 0x80.
    const Case cases[] = {
        {L"Error", L"Line one\r\nLine two", "Error: Line one  Line two"},
        {std::nullopt, L"no title", "no title"},
        {L"Only a title", std::nullopt, "Only a title: "},
        {std::nullopt, std::nullopt, ""},
        {L"Caf\u00e9", L"\u20ac\r5", "Caf\xe9: \x80 5"},
    };
    std::string expected;
    for (const Case& c : cases) {
        log.Write(c.Title, c.Text);
        // The clock is frozen, so the stamp built after each write is the same one the log used.
        expected += Stamp() + c.Entry + "\r\n";
    }
    EXPECT_EQ(LogFile(), expected);
}

TEST_F(MessageLog, TheHeadLineStartsAFileOnlyOnceAHeadTextExists)
{
    CVekMessageLog log(L"\\Errors\\"); // a trailing backslash is not doubled
    // No head text is set yet, so this entry has no head line.
    log.Write(L"T", L"before the head");
    log.SetHeadText("VEK 2.5 on SIM");
    log.Write(L"T", L"first");
    log.Write(L"T", L"second");
    // The head line appears once, just before the first entry written after SetHeadText, and not
    // again before the second.
    EXPECT_EQ(LogFile(), Stamp() + "T: before the head\r\n" + HeadLine("VEK 2.5 on SIM") + Stamp()
                             + "T: first\r\n" + Stamp() + "T: second\r\n");
}

TEST_F(MessageLog, RotatesOverFourFilesAtSixtyFourKibibytes)
{
    // These files show the shift on rotation: 002 moves to 003, 003 to 004, and the old 004 is
    // dropped.
    MakeFile("Errors/VekError002.log", "two");
    MakeFile("Errors/VekError003.log", "three");
    MakeFile("Errors/VekError004.log", "four");
    CVekMessageLog log(L"\\Errors");
    log.SetHeadText("HEAD");
    const std::wstring text(1000, L'e');
    int writes = 0;
    // The loop ends once 001 has been rotated away. The writes == 0 term forces the first write,
    // because 001 does not exist yet. Each entry is 1020 bytes (15 of stamp, 3 of "T: ", 1000 of
    // text, 2 of CRLF), so about 65 writes are needed, and the cap of 100 stops a log that never
    // rotates.
    while (HostExists("Errors/VekError001.log") || writes == 0) {
        log.Write(L"T", text);
        ASSERT_LT(++writes, 100);
    }
    const std::string rotated = LogFile(2);
    EXPECT_GE(rotated.size(), 65536u);
    // Rotation follows the write that brings the file to 65536 bytes or more, so the rotated file
    // overshoots by less than one 1020-byte entry.
    EXPECT_LT(rotated.size(), 65536u + 1020u);
    // rfind at position 0 returns 0 only when the file begins with the head line.
    EXPECT_EQ(rotated.rfind(HeadLine("HEAD"), 0), 0u);
    EXPECT_EQ(LogFile(3), "two");
    EXPECT_EQ(LogFile(4), "three");

    // No 001 exists after rotation, so this write creates it, starting again with the head line.
    log.Write(L"T", L"fresh");
    EXPECT_EQ(LogFile(), HeadLine("HEAD") + Stamp() + "T: fresh\r\n");
}

TEST_F(MessageLog, EntriesAreDroppedWhenTheFolderCannotBeMade)
{
    CVekMessageLog log(L"\\Missing\\Errors"); // parent missing: one level only
    log.Write(L"T", L"lost");
    // Neither the missing parent nor the log folder is created.
    EXPECT_FALSE(HostExists("Missing"));
}

TEST_F(MessageLog, EntriesFromSeveralThreadsStayWhole)
{
    CVekMessageLog log(L"\\Errors");
    std::vector<std::thread> writers;
    // Four writers each write 50 entries, and writer w's text is 100 copies of letter 'a' + w, so
    // the file must hold 200 lines.
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&log, w] {
            for (int n = 0; n < 50; ++n)
                log.Write(L"W" + std::to_wstring(w), std::wstring(100, static_cast<wchar_t>(L'a' + w)));
        });
    }
    for (std::thread& t : writers)
        t.join();
    const std::string all = LogFile();
    size_t lines = 0;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = all.substr(start, end - start);
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos);
        // line[bar + 2] is the writer digit after "W". The expected line is rebuilt from that
        // digit, so any line mixing bytes from two writers fails.
        const char letter = static_cast<char>('a' + (line[bar + 2] - '0'));
        EXPECT_EQ(line.substr(bar + 1), std::string("W") + line[bar + 2] + ": " + std::string(100, letter));
        ++lines;
        start = end + 2;
    }
    EXPECT_EQ(lines, 200u);
}

} // namespace
