// libFuzzer target: untrusted bytes as the settings record "VEK.cfg". The
// record is loaded, and then the dates and numbers of the loaded settings are
// used (a date and a duration formatted, a date read back), so values that
// only a stored file can give reach their users. A record that loaded is
// saved and loaded again: from then on saving must give the same bytes.
#include "foundation/CVekTime.h"
#include "foundation/DateTimeSettings.h"
#include "foundation/VekConfiguration.h"
#include "foundation/tests/FakeConfigurationValues.h"
#include "platform/fuzz/FuzzRoot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Values = VekTest::FakeConfigurationValues;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "settings record: %s\n", what);
    std::abort();
}

// What the loaded settings drive: dates shown and read in the loaded
// language, style and separators.
void UseSettings()
{
    const CVekTime date(2024, 2, 29);
    char text[64];
    for (const char* pattern : { "%A %D%/%B%/%Y", "%c %d%/%m %G%:%M" })
        (void)date.Format(pattern, static_cast<int32_t>(std::strlen(pattern)), text, sizeof text);
    const std::string shown = date.Format();
    const CVekTime read(shown.data(), static_cast<int32_t>(shown.size()));
    (void)read.IsValid();
    (void)FormatDuration(1.25, "%H%:%M");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = VekFuzz::WriteInput("Program Files/VEK/Runtime/VEK.cfg", data, size);
    DateTimeSettings::ResetToDefaults();
    Values loaded;
    if (!LoadConfiguration(loaded))
        return 0;
    UseSettings();

    SaveConfiguration(loaded);
    const std::string first = VekFuzz::ReadHostFile(file);
    if (first.size() != kConfigurationSize)
        Fail("a saved record is not one record long");
    Values reloaded;
    if (!LoadConfiguration(reloaded))
        Fail("a saved record does not load");
    SaveConfiguration(reloaded);
    if (VekFuzz::ReadHostFile(file) != first)
        Fail("a saved record loads as other settings");
    return 0;
}
