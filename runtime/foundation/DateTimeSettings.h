// The runtime's date and time settings, process-wide.
//
// The current language (1 French, 2 Dutch, 3 English; 0 and 4 are accepted
// and name no table), the date and time separators (a zero byte: none), the
// current date-format code and the month-first setting. The settings record
// and the dynamic variables write them; CVekTime reads them on every format
// and parse.
//
// Thread-safe: every call may come from any thread; Get returns one
// consistent snapshot. Lives for the whole process; never destroyed.
//
// Not for: the interpreter's own settings (decimal separator, clock display,
// file separator), which belong to the interpreter.
#pragma once

#include <cstdint>
#include <mutex>

class DateTimeSettings {
public:
    struct Values {
        int32_t Language = 3;
        char DateSeparator = '/';
        char TimeSeparator = ':';
        int32_t DateFormatCode = 6;
        bool MonthFirst = false;
    };

    // Restores the settings it found when it goes out of scope (for tests).
    class ScopedRestore {
    public:
        ScopedRestore();
        ~ScopedRestore();
        ScopedRestore(const ScopedRestore&) = delete;
        ScopedRestore& operator=(const ScopedRestore&) = delete;

    private:
        Values m_saved;
    };

    [[nodiscard]] static Values Get();
    static void Set(const Values& values);
    static void ResetToDefaults();

    [[nodiscard]] static int32_t GetLanguage();
    static void SetLanguage(int32_t language);
    [[nodiscard]] static char GetDateSeparator();
    static void SetDateSeparator(char separator);
    [[nodiscard]] static char GetTimeSeparator();
    static void SetTimeSeparator(char separator);
    [[nodiscard]] static int32_t GetDateFormatCode();
    static void SetDateFormatCode(int32_t code);
    [[nodiscard]] static bool GetMonthFirst();
    static void SetMonthFirst(bool monthFirst);

    // Style 4: month first and code 8; any other style: day first and code 6.
    static void SetDateStyle(int32_t style);

private:
    static std::mutex& Lock();
    static Values& Current(); // guarded by Lock()
};
