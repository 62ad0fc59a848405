/*
 * Forwards each terminal information call to one CTerminalInfoLibrary built from
 * kTerminalLibraryName, passing the export's name. The library is loaded at the first call and
 * kept until the process ends.
 */
#include "shell/TerminalInformation.h"

#include "shell/CTerminalInfoLibrary.h"

namespace {

CTerminalInfoLibrary& Library()
{
    // The language initialises a function-local static once, even when several threads make the
    // first call together.
    static CTerminalInfoLibrary library(kTerminalLibraryName);
    return library;
}

} // namespace

std::wstring CallGetOSVersion()
{
    return Library().CallText("GetOSVersion");
}

std::wstring CallGetOSType()
{
    return Library().CallText("GetOSType");
}

std::wstring CallGetOEMPlatform()
{
    return Library().CallText("GetOEMPlatform");
}

std::wstring CallGetVEKPlatform()
{
    return Library().CallText("GetVEKPlatform");
}

std::wstring CallGetManufacturer()
{
    return Library().CallText("GetManufacturer");
}

int CallGetPlatformID()
{
    return Library().CallPlatformID();
}
