/*
 * Makes GPRS wrappers through LoadWrapper, with no initialising call. The constructor binds the
 * four VEKGPRS_ exports, each null when missing, then reads the version, "n/a" without
 * GetDllVersion.
 */
#include "shell/CVekGprs.h"

std::shared_ptr<CVekGprs> CVekGprs::Create(std::wstring_view fileName)
{
    return LoadWrapper<CVekGprs>(fileName);
}

CVekGprs::CVekGprs(Platform::Library library, std::wstring fileName)
    : CVekDeviceLibrary(std::move(library), std::move(fileName), L"n/a")
{
    m_entries.Initialize = Bind<decltype(m_entries.Initialize)>("VEKGPRS_Initialize");
    m_entries.Uninitialize = Bind<decltype(m_entries.Uninitialize)>("VEKGPRS_Uninitialize");
    m_entries.Connect = Bind<decltype(m_entries.Connect)>("VEKGPRS_Connect");
    m_entries.Disconnect = Bind<decltype(m_entries.Disconnect)>("VEKGPRS_Disconnect");
    ReadDllVersion();
}
