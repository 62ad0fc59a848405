/*
 * Answers hardware-library queries through one process-wide CHalBinding, made on the first call.
 * Each query calls Bind, checks that the export is bound and then calls it. When the library or
 * export is missing, or the call answers zero or null, the query returns its own default. Each
 * overload that takes a CHalBinding& does the work, and the one without it passes in the shared
 * binding.
 */
#include "shell/HalLibrary.h"

#include "shell/CHalBinding.h"

#include <string>

namespace {

// The ESN export fills at most this many characters.
constexpr int kEsnChars = 64;

} // namespace

CHalBinding& GetHalBinding()
{
    // A function-local static is made once, on the first call, and C++ makes that first
    // construction thread-safe.
    static CHalBinding binding(kHalLibraryName);
    return binding;
}

bool BindHalLibrary()
{
    return GetHalBinding().Bind();
}

const HalEntryTable& GetHalEntries()
{
    return GetHalBinding().GetEntries();
}

std::wstring GetHalVersion()
{
    return GetHalBinding().GetVersion();
}

void ReadHalText(std::wstring& text)
{
    ReadHalText(GetHalBinding(), text);
}

void ReadHalText(CHalBinding& hal, std::wstring& text)
{
    // The default is set first, so every early return leaves "?" in text.
    text = L"?";
    if (!hal.Bind() || hal.GetEntries().VEKHAL_GetESN == nullptr)
        return;
    // The extra element and the zero fill leave room for a terminator even when the export fills
    // all kEsnChars characters.
    wchar_t buffer[kEsnChars + 1] = {};
    if (hal.GetEntries().VEKHAL_GetESN(buffer, kEsnChars) == 0)
        return;
    buffer[kEsnChars] = L'\0';
    text = buffer;
}

std::wstring GetConnectionStatusText()
{
    return GetConnectionStatusText(GetHalBinding());
}

std::wstring GetConnectionStatusText(CHalBinding& hal)
{
    if (!hal.Bind() || hal.GetEntries().VEKHAL_GetConnectionStatus == nullptr)
        return L"?";
    int status = 0;
    if (hal.GetEntries().VEKHAL_GetConnectionStatus(&status) == 0)
        return L"?";
    // The cast to unsigned prints a negative status as an unsigned number, so -1 gives
    // "4294967295".
    return std::to_wstring(static_cast<unsigned>(status));
}

std::string GetHalLinkHeader()
{
    return GetHalLinkHeader(GetHalBinding());
}

std::string GetHalLinkHeader(CHalBinding& hal)
{
    if (!hal.Bind() || hal.GetEntries().VEKHAL_GetLinkLitePacketHeader == nullptr)
        return {};
    const uint8_t* header = hal.GetEntries().VEKHAL_GetLinkLitePacketHeader();
    if (header == nullptr)
        return {};
    // Exactly kHalLinkHeaderBytes bytes are copied, zero bytes included, because the header has no
    // terminator.
    return std::string(reinterpret_cast<const char*>(header), kHalLinkHeaderBytes);
}
