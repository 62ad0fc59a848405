// VekScanSBL: the scanner exports over the one TScannerSymbol of the process.
// Texts returned as pointers are allocated with malloc and are the caller's
// to free (free()).
#include "TScannerSymbol.h"

#include "platform/ProcessExit.h"

#include <cstring>
#include <utility>

#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Owned by the load and unload functions below, nothing else: a static object
// with a destructor of its own would be destroyed a second time at exit.
TScanner* g_scanner = nullptr;

// Library load and unload stand for process attach and detach. When the
// process exits, the object is left to the end of the process: the libraries
// it calls may be torn down already (platform/ProcessExit.h).
__attribute__((constructor)) void Attach()
{
    Platform::WatchProcessExit();
    g_scanner = new TScannerSymbol();
}

__attribute__((destructor)) void Detach()
{
    if (Platform::IsProcessExiting())
        Platform::LeaveToProcessEnd(std::exchange(g_scanner, nullptr));
    else
        delete std::exchange(g_scanner, nullptr);
}

} // namespace

// clang-format off
VEK_EXPORT int VEKSCAN_Initialize(int argument) { return g_scanner ? g_scanner->Initialize(argument) : 0; }
VEK_EXPORT int VEKSCAN_Uninitialize() { return g_scanner ? g_scanner->Uninitialize() : 0; }
VEK_EXPORT int VEKSCAN_Enable() { return g_scanner ? g_scanner->Enable() : 0; }
VEK_EXPORT int VEKSCAN_Disable() { return g_scanner ? g_scanner->Disable() : 0; }
VEK_EXPORT int VEKSCAN_Trigger(int stop) { return g_scanner ? g_scanner->Trigger(stop) : 0; }
VEK_EXPORT int VEKSCAN_SubmitRead(uintptr_t window) { return g_scanner ? g_scanner->SubmitRead(window) : 0; }
VEK_EXPORT int VEKSCAN_CancelRead() { return g_scanner ? g_scanner->CancelRead() : 0; }
VEK_EXPORT int VEKSCAN_OnScanDone(uintptr_t a, intptr_t b) { return g_scanner ? g_scanner->OnScanDone(a, b) : 0; }
VEK_EXPORT int VEKSCAN_OnScannerInserted(uintptr_t a, intptr_t b) { return g_scanner ? g_scanner->OnScannerInserted(a, b) : 0; }
VEK_EXPORT int VEKSCAN_OnScannerRemoved(uintptr_t a, intptr_t b) { return g_scanner ? g_scanner->OnScannerRemoved(a, b) : 0; }
VEK_EXPORT int VEKSCAN_GetDataLength() { return g_scanner ? g_scanner->GetDataLength() : 0; }
VEK_EXPORT int VEKSCAN_GetData(wchar_t* buffer, int size) { return g_scanner ? g_scanner->GetData(buffer, size) : 0; }
VEK_EXPORT int VEKSCAN_GetDataType() { return g_scanner ? g_scanner->GetDataType() : 0; }
VEK_EXPORT char* VEKSCAN_GetEnabledDecoders() { return g_scanner ? g_scanner->GetEnabledDecoders() : nullptr; }
VEK_EXPORT int VEKSCAN_SetEnabledDecoders(const char* text, int length) { return g_scanner ? g_scanner->SetEnabledDecoders(text, length) : 0; }
VEK_EXPORT int VEKSCAN_GetDecodeBeepTime() { return g_scanner ? g_scanner->GetDecodeBeepTime() : 0; }
VEK_EXPORT int VEKSCAN_SetDecodeBeepTime(int timeMs) { return g_scanner ? g_scanner->SetDecodeBeepTime(timeMs) : 0; }
VEK_EXPORT int VEKSCAN_SetBarcodeParams(const char* name, const char* text) { return g_scanner ? g_scanner->SetBarcodeParams(name, text) : 0; }
VEK_EXPORT char* VEKSCAN_GetBarcodeParams(const char* name) { return g_scanner ? g_scanner->GetBarcodeParams(name) : nullptr; }
VEK_EXPORT int VEKSCAN_SetCodeCheckMask(const char* text, int length) { return g_scanner ? g_scanner->SetCodeCheckMask(text, length) : 0; }
VEK_EXPORT char* VEKSCAN_GetCodeCheckMask() { return g_scanner ? g_scanner->GetCodeCheckMask() : nullptr; }
VEK_EXPORT int VEKSCAN_BarcodeTypeToText(int type, char* buffer) { return g_scanner ? g_scanner->BarcodeTypeToText(type, buffer) : 0; }
VEK_EXPORT int VEKSCAN_BarcodeTypeToAIMCode(int type, char* buffer) { return g_scanner ? g_scanner->BarcodeTypeToAIMCode(type, buffer) : 0; }
VEK_EXPORT int VEKSCAN_SetDecoderParam(const char* text, int length) { return g_scanner ? g_scanner->SetDecoderParam(text, length) : 0; }
VEK_EXPORT char* VEKSCAN_GetDecoderParam() { return g_scanner ? g_scanner->GetDecoderParam() : nullptr; }
VEK_EXPORT int VEKSCAN_DisableScannerBeep() { return g_scanner ? g_scanner->DisableScannerBeep() : 0; }
VEK_EXPORT int VEKSCAN_SetFocus(int mode) { return g_scanner ? g_scanner->SetFocus(mode) : 0; }
VEK_EXPORT int VEKSCAN_EnableSymbology(const char* name, int on) { return g_scanner ? g_scanner->EnableSymbology(name, on) : 0; }
VEK_EXPORT int VEKSCAN_IsSymbologyEnabled(const char* name) { return g_scanner ? g_scanner->IsSymbologyEnabled(name) : 0; }
// Nothing done on this terminal; the answers are what callers expect.
VEK_EXPORT int VEKSCAN_CropImage(int, int, int, int) { return g_scanner ? 1 : 0; }
VEK_EXPORT int VEKSCAN_ResetSettings() { return g_scanner ? 1 : 0; }
VEK_EXPORT int VEKSCAN_OnKeyUp(uintptr_t, uintptr_t, uintptr_t) { return g_scanner ? 1 : 0; }
// Imager and Bluetooth-scanner operations: not provided on this terminal
// (declared as the runtime binds them, so a call through its entries is
// well-typed).
VEK_EXPORT int VEKSCAN_SetCaptureParameters(const wchar_t*, int, int, int, int, int, int, int) { return 0; }
VEK_EXPORT int VEKSCAN_SubmitReadImage_2(uintptr_t) { return 0; }
VEK_EXPORT int VEKSCAN_CancelReadImage() { return 0; }
VEK_EXPORT int VEKSCAN_GetImage() { return 0; }
VEK_EXPORT int VEKSCAN_SetImagerLamp(int) { return 0; }
VEK_EXPORT int VEKSCAN_SetImagerAimer(int) { return 0; }
VEK_EXPORT int VEKSCAN_SetBrightness(int) { return 0; }
VEK_EXPORT int VEKSCAN_SetContrast(int) { return 0; }
VEK_EXPORT int VEKSCAN_SetThreshold(int) { return 0; }
VEK_EXPORT int VEKSCAN_SaveImage(const wchar_t*, int, int) { return 0; }
VEK_EXPORT int VEKSCAN_ScaleImage(int) { return 0; }
VEK_EXPORT int VEKSCAN_ShowImagerSettings(uintptr_t) { return 0; }
VEK_EXPORT int VEKSCAN_GetTrigger() { return 0; }
VEK_EXPORT int VEKSCAN_GetParameter(const wchar_t*, wchar_t*, int) { return 0; }
VEK_EXPORT int VEKSCAN_SetParameter(const wchar_t*, const wchar_t*) { return 0; }
VEK_EXPORT int VEKSCAN_SetBtScanAddress(const wchar_t*) { return 0; }
VEK_EXPORT int VEKSCAN_IsConnectedToBtScan() { return 0; }
// clang-format on

VEK_EXPORT char* GetDllVersion(char* buffer)
{
    static const char kVersion[] = "3.30.05-005 w5 SBLADC";
    if (buffer)
        std::memcpy(buffer, kVersion, sizeof kVersion);
    return buffer;
}
