/*
 * Keeps one process-wide Values record behind one mutex, both built on first use. Get and Set copy
 * the whole record under the lock, and each single-field setter locks too, so a change to one
 * field never loses a concurrent change to another. The getters each take a full snapshot and read
 * one field. ScopedRestore pairs a Get at construction with a Set at destruction.
 */
#include "foundation/DateTimeSettings.h"

std::mutex& DateTimeSettings::Lock()
{
    // A function-local static is built on its first call, and the language makes that
    // initialization thread-safe. This means other statics' initializers can already use the
    // settings.
    static std::mutex lock;
    return lock;
}

DateTimeSettings::Values& DateTimeSettings::Current()
{
    static Values values;
    return values;
}

DateTimeSettings::Values DateTimeSettings::Get()
{
    std::lock_guard guard(Lock());
    // Returns a copy made under the lock, so a caller never sees a half-written record.
    return Current();
}

void DateTimeSettings::Set(const Values& values)
{
    std::lock_guard guard(Lock());
    Current() = values;
}

void DateTimeSettings::ResetToDefaults()
{
    // Defaults: language 3, '/' and ':', format code 6, day first.
    Set(Values{});
}

int32_t DateTimeSettings::GetLanguage() { return Get().Language; }
char DateTimeSettings::GetDateSeparator() { return Get().DateSeparator; }
char DateTimeSettings::GetTimeSeparator() { return Get().TimeSeparator; }
int32_t DateTimeSettings::GetDateFormatCode() { return Get().DateFormatCode; }
bool DateTimeSettings::GetMonthFirst() { return Get().MonthFirst; }

void DateTimeSettings::SetLanguage(int32_t language)
{
    std::lock_guard guard(Lock());
    Current().Language = language;
}

void DateTimeSettings::SetDateSeparator(char separator)
{
    std::lock_guard guard(Lock());
    Current().DateSeparator = separator;
}

void DateTimeSettings::SetTimeSeparator(char separator)
{
    std::lock_guard guard(Lock());
    Current().TimeSeparator = separator;
}

void DateTimeSettings::SetDateFormatCode(int32_t code)
{
    std::lock_guard guard(Lock());
    Current().DateFormatCode = code;
}

void DateTimeSettings::SetMonthFirst(bool monthFirst)
{
    std::lock_guard guard(Lock());
    Current().MonthFirst = monthFirst;
}

void DateTimeSettings::SetDateStyle(int32_t style)
{
    std::lock_guard guard(Lock());
    // Only style 4 means month first. For example, style 4 gives month first and code 8, and style
    // 2 gives day first and code 6. Both fields change under one lock, so no reader sees them
    // mismatched.
    const bool monthFirst = style == 4;
    Current().MonthFirst = monthFirst;
    Current().DateFormatCode = monthFirst ? 8 : 6;
}

// The settings are captured here and written back whole by the destructor. This undoes every
// change made in between, including changes made by other threads.
DateTimeSettings::ScopedRestore::ScopedRestore() : m_saved(DateTimeSettings::Get()) {}

DateTimeSettings::ScopedRestore::~ScopedRestore()
{
    DateTimeSettings::Set(m_saved);
}
