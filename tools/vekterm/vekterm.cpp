// vekterm: loads the device libraries by their terminal names ("VekHAL.dll"),
// as the runtime does, and prints what they answer, so a user can check a
// terminal's set-up.
//
//   vekterm [--root FOLDER]
//
// Exit status 0 when all four libraries were found, 1 otherwise.
#include "platform/Library.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// A device library of the program folder, named as the terminal names it.
class Library {
public:
    explicit Library(const wchar_t* terminalName)
    {
        // The status line is printed right away, so the output names each library even when it
        // could not be loaded; on failure the member is left as default-constructed and Loaded()
        // reflects whatever IsLoaded() reports for it.
        auto loaded = Platform::Library::Load(terminalName);
        if (loaded.Ok())
            m_library = std::move(loaded.Value());
        std::printf("%s: %s\n", Platform::WideToUtf8(terminalName).c_str(),
            m_library.IsLoaded() ? "loaded" : "not found");
    }
    [[nodiscard]] bool Loaded() const { return m_library.IsLoaded(); }
    template <typename Function>
    Function Get(const char* name) const
    {
        auto address = m_library.GetFunction(name);
        // Yields nullptr when the export is absent, so every caller tests the pointer before
        // calling. The template argument alone fixes the signature used for the call; nothing here
        // checks it against the exported function.
        return address.Ok() ? reinterpret_cast<Function>(address.Value()) : nullptr;
    }

private:
    Platform::Library m_library;
};

void Line(const char* label, const std::string& value)
{
    std::printf("  %s: %s\n", label, value.c_str());
}

std::string Utf8(const wchar_t* text)
{
    return Platform::WideToUtf8(text);
}

// Printed in place of a value when the library does not export the queried function.
const char* kMissing = "(not available)";

void Version(const Library& library, size_t size)
{
    auto version = library.Get<char* (*)(char*)>("GetDllVersion");
    if (!version)
        return;
    // The buffer is zero-filled and 8 characters longer than the size each library is given, e.g.
    // Version(library, 19) passes a 27-character buffer; printing through c_str() stops at the
    // first NUL the function leaves. The returned pointer is not used.
    std::string buffer(size + 8, '\0');
    version(buffer.data());
    Line("version", buffer.c_str());
}

void WideText(const Library& library, const char* label, const char* function)
{
    auto get = library.Get<int (*)(wchar_t*)>(function);
    // Zero-filled so the text reads as empty if the function writes nothing; on a zero result
    // whatever it did write is still shown inside "(failed: ...)".
    wchar_t buffer[260] = {};
    if (!get)
        Line(label, kMissing);
    else if (get(buffer))
        Line(label, Utf8(buffer));
    else
        Line(label, "(failed: " + Utf8(buffer) + ")");
}

void Number(const Library& library, const char* label, const char* function)
{
    auto get = library.Get<int (*)()>(function);
    // A present function's int result is printed in decimal; an absent one prints kMissing.
    Line(label, get ? std::to_string(get()) : kMissing);
}

bool ShowTerminal()
{
    Library library(L"VekTerminal.dll");
    if (!library.Loaded())
        return false;
    WideText(library, "OS type", "GetOSType");
    WideText(library, "OEM platform", "GetOEMPlatform");
    WideText(library, "OS version", "GetOSVersion");
    WideText(library, "manufacturer", "GetManufacturer");
    WideText(library, "VEK platform", "GetVEKPlatform");
    Number(library, "platform id", "GetPlatformID");
    if (auto header = library.Get<int (*)(char*)>("GetLinkLiteHeader")) {
        // Zero-filled so the text is terminated within 8 chars when the call writes fewer; a zero
        // return prints "(none)" instead.
        char text[8] = {};
        Line("link header", header(text) ? text : "(none)");
    }
    WideText(library, "serial", "GetSN");
    WideText(library, "ESN", "GetESN");
    if (auto special = library.Get<int (*)(const wchar_t*, wchar_t*)>("GetSpecialPath")) {
        // Each kind gets its own zeroed buffer, so text from one query never shows under the next
        // label.
        for (const wchar_t* kind : { L"FLASH", L"RAM", L"SD" }) {
            wchar_t buffer[260] = {};
            std::string label = Utf8(kind) + " folder";
            Line(label.c_str(), special(kind, buffer) ? Utf8(buffer) : "(none)");
        }
    }
    return true;
}

bool ShowHal()
{
    Library library(L"VekHAL.dll");
    if (!library.Loaded())
        return false;
    // The version is read before VEKHAL_Initialize runs; the queries below sit between the
    // initialize and uninitialize calls, whose results are ignored.
    Version(library, 19);
    if (auto initialize = library.Get<int (*)()>("VEKHAL_Initialize"))
        initialize();
    WideText(library, "internal modem", "VEKHAL_GetInternalModem");
    WideText(library, "WLAN adapter", "VEKHAL_GetWLANAdapterName");
    WideText(library, "storage card", "VEKHAL_GetStorageCardName");
    Number(library, "keyboard mode", "VEKHAL_GetKeyboardMode");
    Number(library, "backlight brightness", "VEKHAL_GetBacklightBrightness");
    Number(library, "beep volume", "VEKHAL_GetDefaultBeepVolume");
    Number(library, "connections mask", "VEKHAL_GetConnectionsMask");
    if (auto uninitialize = library.Get<int (*)()>("VEKHAL_Uninitialize"))
        uninitialize();
    return true;
}

bool ShowScanner()
{
    Library library(L"VekScanSBL.dll");
    if (!library.Loaded())
        return false;
    Version(library, 22);
    auto initialize = library.Get<int (*)(int)>("VEKSCAN_Initialize");
    // An absent VEKSCAN_Initialize counts as not ready and prints "no"; the initializer is always
    // called with 0.
    int ready = initialize ? initialize(0) : 0;
    Line("ready", ready ? "yes" : "no");
    if (auto decoders = library.Get<char* (*)()>("VEKSCAN_GetEnabledDecoders")) {
        char* text = decoders();
        Line("enabled decoders", text ? text : "(none)");
        // Each returned string is released with std::free after printing; a null result prints
        // "(none)", and std::free does nothing with null.
        std::free(text);
    }
    if (auto reader = library.Get<char* (*)()>("VEKSCAN_GetDecoderParam")) {
        char* text = reader();
        Line("reader parameters", text ? text : "(none)");
        std::free(text);
    }
    if (auto uninitialize = library.Get<int (*)()>("VEKSCAN_Uninitialize"))
        uninitialize();
    return true;
}

bool ShowWlan()
{
    Library library(L"VekWLanSBL.dll");
    if (!library.Loaded())
        return false;
    Version(library, 19);
    Number(library, "associated", "VEKWLAN_IsAssociated");
    if (auto mac = library.Get<int (*)(char*)>("VEKWLAN_GetAdapterMacAddress")) {
        // Room for 17 characters plus a terminator; the call's result is ignored, and an untouched
        // buffer (first char still zero) prints "(none)".
        char text[18] = {};
        mac(text);
        Line("adapter address", text[0] ? text : "(none)");
    }
    Number(library, "signal dBm", "VEKWLAN_GetSignalStrength");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Only no arguments or exactly "--root FOLDER" are accepted; anything else exits with 2, apart
    // from the 0/1 results below.
    if (argc == 3 && std::strcmp(argv[1], "--root") == 0) {
        Platform::SetTerminalRoot(argv[2]);
    } else if (argc != 1) {
        std::fputs("usage: vekterm [--root FOLDER]\n", stderr);
        return 2;
    }
    std::printf("terminal root: %s\nprogram folder: %s\n", Platform::GetTerminalRoot().c_str(),
        Platform::GetProgramFolder().c_str());
    bool all = ShowTerminal();
    // The Show call comes before && so every library is still reported after an earlier one
    // failed; writing all && ShowHal() would skip the rest.
    all = ShowHal() && all;
    all = ShowScanner() && all;
    all = ShowWlan() && all;
    return all ? 0 : 1;
}
