// Settings of the shell that scripts change through dynamic variables: the
// buzzer frequency that beeps without a frequency of their own use, and the
// application's version text.
//
// Process-wide, for the length of the run (not saved). Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int32_t kDefaultBuzzerFrequency = 2000;
inline constexpr size_t kMaxApplicationVersionChars = 31;

[[nodiscard]] int32_t GetBuzzerFrequency();
void SetBuzzerFrequency(int32_t hertz);

// The version text the application gave itself (its first 31 bytes); none
// until it sets one.
[[nodiscard]] std::optional<std::string> GetApplicationVersion();
void SetApplicationVersion(std::string_view text);
// Back to the start of a run (tests).
void ResetShellSettings();
