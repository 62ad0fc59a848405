// The logger's settings in section "LOG" of "<RNT>\device.ini":
//
//   key              default                       effect
//   Listener         27015                         listener port, decimal, taken
//                                                  as 16 bits; 0 = no listener
//   Authentication   CHAP (OPEN when mode 0)       "CHAP" or "OPEN", any case
//   Password         ":] ZRK=BOW :["               1 to 64 characters; read
//                                                  only for CHAP
//   FormatCOD        SHORT                         "SHORT" or "LONG", any case
//
// The file is read whole up to a bound and edited through SimpleIni (keys
// without regard to case); an edit is written to a temporary file beside it
// and renamed over it, so a failure leaves the old file whole.
#include "foundation/CVekLogger.h"

#include "foundation/RuntimeFolders.h"
#include "foundation/TPathAliases.h"
#include "platform/File.h"
#include "platform/ReplaceFile.h"
#include "platform/Text.h"

// Settings are single-byte text; SimpleIni needs no converter for them. Its
// template bodies are compiled here, so the foundation needs no extra library.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

constexpr char kSection[] = "LOG";
// A settings file is a few lines; anything beyond this is not one.
constexpr uint64_t kMaxSettingsBytes = 1024 * 1024;

// The whole file, "" when it is missing or empty, none when it cannot be read
// or is too big to be a settings file.
std::optional<std::string> ReadSettingsText(const std::wstring& path)
{
    Platform::Result<Platform::File> opened = Platform::File::Open(path, Platform::FileAccess::Read,
        Platform::FileShare::Read | Platform::FileShare::Write, Platform::FileDisposition::OpenExisting);
    if (!opened) {
        const Platform::Error error = opened.GetError();
        if (error == Platform::Error::FileNotFound)
            return std::string();
        return std::nullopt;
    }
    Platform::File& file = opened.Value();
    const Platform::Result<uint64_t> length = file.GetLength();
    if (!length || length.Value() > kMaxSettingsBytes)
        return std::nullopt;
    std::string text(static_cast<size_t>(length.Value()), '\0');
    const Platform::Result<uint32_t> got = file.Read(text.data(), static_cast<uint32_t>(text.size()));
    if (!got)
        return std::nullopt;
    text.resize(got.Value());
    return text;
}

// Replaces the file whole (a temporary beside it, flushed, then renamed).
bool ReplaceSettingsText(const std::wstring& path, const std::string& text)
{
    return Platform::ReplaceTerminalFile(path, text).Ok();
}

// Loads device.ini, applies edit and writes it back. A file that cannot be
// read or serialised stays as it was.
bool EditSettingsFile(const std::wstring& path, const std::function<void(CSimpleIniA&)>& edit)
{
    const std::optional<std::string> text = ReadSettingsText(path);
    if (!text)
        return false;
    CSimpleIniA ini;
    if (!text->empty() && ini.LoadData(text->data(), text->size()) < 0)
        return false;
    edit(ini);
    std::string saved;
    if (ini.Save(saved) < 0)
        return false;
    return ReplaceSettingsText(path, saved);
}

// The decimal value, taken as 16 bits as the terminal did ("70000" is 4464).
uint16_t PortFromText(const char* text)
{
    return static_cast<uint16_t>(std::strtoul(text, nullptr, 10));
}

} // namespace

std::wstring CVekLogger::GetSettingsPath() const
{
    if (m_aliases != nullptr)
        return m_aliases->GetFullPath(L"<RNT>\\device.ini", false);
    return GetBaseFolder() + L"Runtime\\device.ini";
}

void CVekLogger::LoadSettings()
{
    const std::optional<std::string> text = ReadSettingsText(GetSettingsPath());
    if (!text || text->empty())
        return;
    CSimpleIniA ini;
    if (ini.LoadData(text->data(), text->size()) < 0)
        return;

    m_listenerPort = PortFromText(ini.GetValue(kSection, "Listener", "27015"));

    const char* current = m_authentication.load() == Authentication::Chap ? "CHAP" : "OPEN";
    const std::string mode = Platform::AnsiToUpper(ini.GetValue(kSection, "Authentication", current));
    if (mode == "CHAP") {
        m_authentication = Authentication::Chap;
        const std::string password = ini.GetValue(kSection, "Password", kDefaultPassword);
        if (!password.empty() && password.size() <= kMaxPasswordLength) {
            std::lock_guard guard(m_passwordLock);
            m_password = password;
        }
    } else if (mode == "OPEN") {
        m_authentication = Authentication::Open;
    }

    const std::string format = Platform::AnsiToUpper(ini.GetValue(kSection, "FormatCOD", "SHORT"));
    if (format == "SHORT")
        m_codeFormat = CodeTraceFormat::Short;
    else if (format == "LONG")
        m_codeFormat = CodeTraceFormat::Long;
}

bool CVekLogger::SaveListenerSettings(uint16_t port, bool save)
{
    if (port != m_listenerPort.load()) {
        m_listenerPort = port;
        RestartThread();
    }
    if (save) {
        const std::string value = std::to_string(port);
        static_cast<void>(EditSettingsFile(GetSettingsPath(), [&](CSimpleIniA& ini) {
            ini.SetValue(kSection, "Listener", value.c_str());
        }));
    }
    return true;
}

bool CVekLogger::SaveAuthenticationSettings(Authentication mode, std::wstring_view password, bool save)
{
    std::string narrow;
    if (mode == Authentication::Chap) {
        if (password.size() > kMaxPasswordLength)
            return false;
        narrow = Platform::WideToAnsi(password);
    }
    if (mode != m_authentication.load() || (mode == Authentication::Chap && narrow != GetPassword())) {
        // The new log-in rule applies from a fresh listener on: the thread
        // ends (closing its reader) and starts again.
        const bool wasRunning = IsRunning();
        StopThread(2500);
        m_authentication = mode;
        if (mode == Authentication::Chap) {
            std::lock_guard guard(m_passwordLock);
            m_password = narrow;
        }
        if (wasRunning && !m_stopped.load()) {
            m_stopFlag = false;
            static_cast<void>(Start());
        }
    }
    if (save) {
        static_cast<void>(EditSettingsFile(GetSettingsPath(), [&](CSimpleIniA& ini) {
            if (mode == Authentication::Open) {
                ini.SetValue(kSection, "Authentication", "OPEN");
                ini.Delete(kSection, "Password", true);
            } else {
                ini.SetValue(kSection, "Authentication", "CHAP");
                if (narrow != kDefaultPassword)
                    ini.SetValue(kSection, "Password", narrow.c_str());
                else
                    ini.Delete(kSection, "Password", true);
            }
        }));
    }
    return true;
}
