/*
 * Makes Bluetooth wrappers. LoadWrapper loads the library by the script's name and runs the
 * constructor, which binds each VEKBT_ export, asks the stack's type once and reads the version
 * ("NA" without GetDllVersion). Create then hands out the wrapper only after VEKBT_Init answers
 * non-zero, so callers never see an uninitialised one.
 */
#include "shell/CVekBluetooth.h"

std::shared_ptr<CVekBluetooth> CVekBluetooth::Create(std::wstring_view fileName, std::wstring_view defaultAddress)
{
    std::shared_ptr<CVekBluetooth> wrapper = LoadWrapper<CVekBluetooth>(fileName);
    // Init answers 0 when VEKBT_Init is missing, so a library without that export is refused as
    // well.
    if (wrapper == nullptr || wrapper->Init() == 0)
        return nullptr; // dropping the wrapper frees the library
    if (!defaultAddress.empty())
        (void)wrapper->SetDefaultBtAddress(std::wstring(defaultAddress).c_str());
    return wrapper;
}

CVekBluetooth::CVekBluetooth(Platform::Library library, std::wstring fileName)
    : CVekDeviceLibrary(std::move(library), std::move(fileName), L"NA")
{
    Entries& e = m_entries;
    e.Init = Bind<decltype(e.Init)>("VEKBT_Init");
    e.Uninit = Bind<decltype(e.Uninit)>("VEKBT_Uninit");
    e.GetBtAddress = Bind<decltype(e.GetBtAddress)>("VEKBT_GetBtAddress");
    e.SetBtAddress = Bind<decltype(e.SetBtAddress)>("VEKBT_SetBtAddress");
    e.GetDefaultBtAddress = Bind<decltype(e.GetDefaultBtAddress)>("VEKBT_GetDefaultBtAddress");
    e.SetDefaultBtAddress = Bind<decltype(e.SetDefaultBtAddress)>("VEKBT_SetDefaultBtAddress");
    e.SetPort = Bind<decltype(e.SetPort)>("VEKBT_SetPort");
    e.GetPort = Bind<decltype(e.GetPort)>("VEKBT_GetPort");
    e.GetBTType = Bind<decltype(e.GetBTType)>("VEKBT_GetBTType");
    e.Connect = Bind<decltype(e.Connect)>("VEKBT_Connect");
    // Asked only here: GetBtType answers this cached value, and 0 when the export is missing.
    m_type = e.GetBTType ? e.GetBTType() : 0;
    ReadDllVersion();
}

std::wstring CVekBluetooth::GetPort()
{
    // A null pointer from the export also falls back to "COMx:".
    const wchar_t* port = m_entries.GetPort ? m_entries.GetPort() : nullptr;
    return port != nullptr ? std::wstring(port) : std::wstring(kUnknownPort);
}

int CVekBluetooth::ReadDefaultAddress(std::wstring& address)
{
    wchar_t buffer[kAddressChars] = {};
    if (GetDefaultBtAddress(buffer, kAddressChars) == 0)
        return 0;
    // A library that fills all 18 characters still yields terminated text of at most 17
    // characters.
    buffer[kAddressChars - 1] = L'\0';
    address = buffer;
    return 1;
}
