/*
 * Keeps the terminal-wide idle timer as one text file in the run folder, holding the steady-clock
 * millisecond of the last reset. ResetSystemIdleTimer writes that value and GetSystemIdleMs
 * subtracts it from the current reading. The file is the only shared state, so a reset in one
 * process shows in every other.
 */
#include "platform/SystemIdleTimer.h"

#include "platform/TerminalRoot.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Platform {

namespace {

uint64_t MonotonicMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::filesystem::path IdleFile()
{
    return GetRunFolder() / "idle.state";
}

} // namespace

void ResetSystemIdleTimer()
{
    // Written whole and renamed, so a reader never sees half a number.
    const std::filesystem::path file = IdleFile();
    // The suffix takes the address of a local, so writers on different threads of one process use
    // different temporary names.
    const std::filesystem::path temporary
        = file.string() + "." + std::to_string(reinterpret_cast<uintptr_t>(&file)) + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr)
        return;
    std::fprintf(out, "%llu\n", static_cast<unsigned long long>(MonotonicMs()));
    std::fclose(out);
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
}

std::optional<uint64_t> GetSystemIdleMs()
{
    FILE* in = std::fopen(IdleFile().c_str(), "r");
    if (in == nullptr)
        return std::nullopt;
    unsigned long long reset = 0;
    const bool read = std::fscanf(in, "%llu", &reset) == 1;
    std::fclose(in);
    if (!read)
        return std::nullopt;
    const uint64_t now = MonotonicMs();
    // A stored value ahead of the current reading yields 0 rather than an unsigned wraparound.
    return now >= reset ? now - reset : 0;
}

} // namespace Platform
