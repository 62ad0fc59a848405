// libFuzzer target: untrusted bytes as the log listener's settings file
// "device.ini". A logger loads them; the settings must stay within their
// ranges (a password of 1 to 64 characters, a known log-in rule and trace
// format). The logger then saves a listener port and a log-in rule into the
// same file, and a fresh logger must load exactly what was saved while the
// rest of the file keeps its meaning.
#include "foundation/CVekLogger.h"
#include "platform/fuzz/FuzzRoot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "device.ini: %s\n", what);
    std::abort();
}

void CheckRanges(const CVekLogger& logger)
{
    const std::string password = logger.GetPassword();
    if (password.empty() || password.size() > CVekLogger::kMaxPasswordLength)
        Fail("a password out of its range was taken");
    const auto mode = logger.GetAuthentication();
    if (mode != CVekLogger::Authentication::Chap && mode != CVekLogger::Authentication::Open)
        Fail("an unknown log-in rule was taken");
    const auto format = logger.GetCodeTraceFormat();
    if (format != CVekLogger::CodeTraceFormat::Short && format != CVekLogger::CodeTraceFormat::Long)
        Fail("an unknown trace format was taken");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VekFuzz::WriteInput("Program Files/VEK/Runtime/device.ini", data, size);
    {
        CVekLogger logger;
        logger.LoadSettings();
        CheckRanges(logger);
        const CVekLogger::CodeTraceFormat format = logger.GetCodeTraceFormat();
        // The port and rule come from the input's first bytes, so both the
        // default password and others are written.
        const uint16_t port = size >= 2 ? static_cast<uint16_t>(data[0] | data[1] << 8) : 0;
        (void)logger.SaveListenerSettings(port, true);
        const bool open = size >= 3 && (data[2] & 1) != 0;
        const std::wstring password = size >= 3 && (data[2] & 2) != 0 ? L"x=y;z" : L":] ZRK=BOW :[";
        (void)logger.SaveAuthenticationSettings(
            open ? CVekLogger::Authentication::Open : CVekLogger::Authentication::Chap, password, true);

        CVekLogger reloaded;
        reloaded.LoadSettings();
        CheckRanges(reloaded);
        if (reloaded.GetListenerPort() != port)
            Fail("the saved listener port did not load back");
        if (reloaded.GetAuthentication() != logger.GetAuthentication())
            Fail("the saved log-in rule did not load back");
        if (!open && reloaded.GetPassword() != logger.GetPassword())
            Fail("the saved password did not load back");
        if (reloaded.GetCodeTraceFormat() != format)
            Fail("an edit changed the trace format");
    }
    return 0;
}
