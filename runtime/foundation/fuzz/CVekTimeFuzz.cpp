// libFuzzer target: dates read from and written by untrusted texts and
// patterns. Input layout: byte 0 settings (bit 0 month first, bit 1 no date
// separator, bits 2-4 numbered-format code), byte 1 the split point between
// text and pattern, then the bytes. Every output into a bounded buffer must
// stay inside it and be terminated.
#include "foundation/CVekTime.h"
#include "foundation/DateTimeSettings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    DateTimeSettings::SetMonthFirst((flags & 1) != 0);
    DateTimeSettings::SetDateSeparator((flags & 2) != 0 ? '\0' : '/');
    const size_t rest = size - 2;
    const size_t split = rest == 0 ? 0 : data[1] % (rest + 1);
    const std::string text(reinterpret_cast<const char*>(data + 2), split);
    const std::string pattern(reinterpret_cast<const char*>(data + 2 + split), rest - split);
    const auto textLength = static_cast<int32_t>(text.size());
    const auto patternLength = static_cast<int32_t>(pattern.size());

    const CVekTime parsed(text.data(), textLength, pattern.data(), patternLength);
    if (!parsed.IsValid() && !parsed.IsUnset())
        std::abort();
    const CVekTime recognised(text.data(), textLength);
    if (!recognised.IsValid() && !recognised.IsUnset())
        std::abort();
    CVekTime numbered(2024, 1, 1);
    (void)numbered.FromNumberedFormat((flags >> 2) & 0x1F, text.data(), textLength);

    char buffer[48];
    const size_t bufferSize = 1 + data[1] % 32;
    std::memset(buffer, 0x5A, sizeof buffer);
    const size_t written = recognised.Format(pattern.data(), patternLength, buffer, bufferSize);
    if (written >= bufferSize || buffer[written] != '\0')
        std::abort();
    for (size_t i = bufferSize; i < sizeof buffer; ++i)
        if (buffer[i] != 0x5A)
            std::abort();
    (void)parsed.Format();
    (void)FormatDuration(static_cast<double>(static_cast<int8_t>(flags)) * 1.37, pattern.data(),
                         patternLength);
    return 0;
}
