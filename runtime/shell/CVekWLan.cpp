/*
 * Builds the WLAN wrapper through LoadWrapper, which reaches the private constructor. The
 * constructor binds the four VEKWLAN_ exports by name into m_entries and then calls
 * ReadDllVersion.
 */
#include "shell/CVekWLan.h"

CVekWLan::CVekWLan(Platform::Library library, std::wstring fileName)
    : CVekDeviceLibrary(std::move(library), std::move(fileName), L"n/a")
{
    m_entries.IsAssociated = Bind<decltype(m_entries.IsAssociated)>("VEKWLAN_IsAssociated");
    m_entries.GetAdapterMacAddress = Bind<decltype(m_entries.GetAdapterMacAddress)>("VEKWLAN_GetAdapterMacAddress");
    m_entries.GetSignalStrength = Bind<decltype(m_entries.GetSignalStrength)>("VEKWLAN_GetSignalStrength");
    m_entries.GetNumberOfBars = Bind<decltype(m_entries.GetNumberOfBars)>("VEKWLAN_GetNumberOfBars");
    ReadDllVersion();
}

std::shared_ptr<CVekWLan> CVekWLan::Create(std::wstring_view fileName)
{
    return LoadWrapper<CVekWLan>(fileName);
}
