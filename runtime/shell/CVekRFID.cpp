/*
 * Binds the RFID library's VEKRFID_ exports by name when the wrapper is made, and turns the
 * reader's pending data into text through ReadTag.
 */
#include "shell/CVekRFID.h"

#include <vector>

std::shared_ptr<CVekRFID> CVekRFID::Create(std::wstring_view fileName)
{
    return LoadWrapper<CVekRFID>(fileName);
}

CVekRFID::CVekRFID(Platform::Library library, std::wstring fileName)
    : CVekDeviceLibrary(std::move(library), std::move(fileName), L"n/a")
{
    Entries& e = m_entries;
    e.Initialize = Bind<decltype(e.Initialize)>("VEKRFID_Initialize");
    e.Uninitialize = Bind<decltype(e.Uninitialize)>("VEKRFID_Uninitialize");
    e.Enable = Bind<decltype(e.Enable)>("VEKRFID_Enable");
    e.Disable = Bind<decltype(e.Disable)>("VEKRFID_Disable");
    e.IsEnabled = Bind<decltype(e.IsEnabled)>("VEKRFID_IsEnabled");
    e.SubmitRead = Bind<decltype(e.SubmitRead)>("VEKRFID_SubmitRead");
    e.CancelRead = Bind<decltype(e.CancelRead)>("VEKRFID_CancelRead");
    e.OnRFIDDone = Bind<decltype(e.OnRFIDDone)>("VEKRFID_OnRFIDDone");
    e.GetData = Bind<decltype(e.GetData)>("VEKRFID_GetData");
    e.GetDataLength = Bind<decltype(e.GetDataLength)>("VEKRFID_GetDataLength");
    ReadDllVersion();
}

int CVekRFID::ReadTag(std::wstring& text)
{
    const int length = GetDataLength();
    // A length of 0 or less means there is no tag data, and lengths over 4096 are refused before
    // anything is allocated; a length of 5 gives a six-character buffer, the extra slot holding
    // the terminating zero.
    if (length <= 0 || length > 4096)
        return 0;
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    if (GetData(buffer.data(), length + 1) == 0)
        return 0;
    // Forced to zero so the copy below stops inside the buffer even if the library filled all
    // length + 1 characters.
    buffer.back() = L'\0';
    text = buffer.data();
    return 1;
}
