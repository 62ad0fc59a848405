/*
 * Binds the scanner library's exports by name when the wrapper is made, and forwards each
 * operation to its export, answering a fixed default when the export is absent. Initialisation is
 * tracked here: Enable and SubmitRead first call Initialize(0), which returns at once when the
 * library is already initialised and otherwise reuses the window stored by an earlier call. Texts
 * the library allocates pass through TakeText, which copies and frees them. Texts handed to the
 * library pass through SetText, which adds a terminator and a count. While the library's own
 * decode beep is off, the beep time is kept in the wrapper instead of in the library.
 */
#include "shell/CVekScanner.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Written by SetProcessSource and read by GetForProcess from different threads, so the function
// pointer is atomic; it is null until a source is set.
std::atomic<CVekScanner::ProcessSource> g_processSource{nullptr};

// A text the library made for the caller: copied, then freed.
std::optional<std::string> TakeText(char* text)
{
    // A null text gives no value; otherwise the bytes up to the first zero are copied before
    // std::free releases the library's allocation, so the result outlives it.
    if (text == nullptr)
        return std::nullopt;
    std::string copy(text);
    std::free(text);
    return copy;
}

// A setter of the library that takes a text and its count of bytes; the
// text is also ended by a zero. 0 when the library lacks it.
int SetText(int (*setter)(const char*, int), std::string_view bytes)
{
    if (setter == nullptr)
        return 0;
    // Copied so the library gets a zero-ended text, since a string_view need not end in one; the
    // count is capped at INT_MAX. For "YYN" the library sees a pointer to "YYN" followed by a
    // zero, and the count 3.
    const std::string text(bytes);
    return setter(text.c_str(), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)));
}

} // namespace

std::shared_ptr<CVekScanner> CVekScanner::Create(std::wstring_view fileName)
{
    return LoadWrapper<CVekScanner>(fileName);
}

void CVekScanner::SetProcessSource(ProcessSource source)
{
    g_processSource = source;
}

std::shared_ptr<CVekScanner> CVekScanner::GetForProcess()
{
    // Loaded once so a concurrent SetProcessSource cannot swap the function between the test and
    // the call; each call asks the source anew.
    const ProcessSource source = g_processSource.load();
    return source != nullptr ? source() : nullptr;
}

CVekScanner::CVekScanner(Platform::Library library, std::wstring fileName)
    : CVekDeviceLibrary(std::move(library), std::move(fileName), L"n/a")
{
    Entries& e = m_entries;
    // An export left null counts as absent, and every forwarding method below tests its pointer
    // before calling it.
    e.Initialize = Bind<decltype(e.Initialize)>("VEKSCAN_Initialize");
    e.Uninitialize = Bind<decltype(e.Uninitialize)>("VEKSCAN_Uninitialize");
    e.Enable = Bind<decltype(e.Enable)>("VEKSCAN_Enable");
    e.Disable = Bind<decltype(e.Disable)>("VEKSCAN_Disable");
    e.Trigger = Bind<decltype(e.Trigger)>("VEKSCAN_Trigger");
    e.SubmitRead = Bind<decltype(e.SubmitRead)>("VEKSCAN_SubmitRead");
    e.CancelRead = Bind<decltype(e.CancelRead)>("VEKSCAN_CancelRead");
    e.OnScanDone = Bind<decltype(e.OnScanDone)>("VEKSCAN_OnScanDone");
    e.OnScannerInserted = Bind<decltype(e.OnScannerInserted)>("VEKSCAN_OnScannerInserted");
    e.OnScannerRemoved = Bind<decltype(e.OnScannerRemoved)>("VEKSCAN_OnScannerRemoved");
    e.GetDataLength = Bind<decltype(e.GetDataLength)>("VEKSCAN_GetDataLength");
    e.GetData = Bind<decltype(e.GetData)>("VEKSCAN_GetData");
    e.GetDataType = Bind<decltype(e.GetDataType)>("VEKSCAN_GetDataType");
    e.GetDecodeBeepTime = Bind<decltype(e.GetDecodeBeepTime)>("VEKSCAN_GetDecodeBeepTime");
    e.SetDecodeBeepTime = Bind<decltype(e.SetDecodeBeepTime)>("VEKSCAN_SetDecodeBeepTime");
    e.GetEnabledDecoders = Bind<decltype(e.GetEnabledDecoders)>("VEKSCAN_GetEnabledDecoders");
    e.SetEnabledDecoders = Bind<decltype(e.SetEnabledDecoders)>("VEKSCAN_SetEnabledDecoders");
    e.GetCodeCheckMask = Bind<decltype(e.GetCodeCheckMask)>("VEKSCAN_GetCodeCheckMask");
    e.SetCodeCheckMask = Bind<decltype(e.SetCodeCheckMask)>("VEKSCAN_SetCodeCheckMask");
    e.GetDecoderParam = Bind<decltype(e.GetDecoderParam)>("VEKSCAN_GetDecoderParam");
    e.SetDecoderParam = Bind<decltype(e.SetDecoderParam)>("VEKSCAN_SetDecoderParam");
    e.BarcodeTypeToText = Bind<decltype(e.BarcodeTypeToText)>("VEKSCAN_BarcodeTypeToText");
    e.BarcodeTypeToAIMCode = Bind<decltype(e.BarcodeTypeToAIMCode)>("VEKSCAN_BarcodeTypeToAIMCode");
    e.ResetSettings = Bind<decltype(e.ResetSettings)>("VEKSCAN_ResetSettings");
    e.GetTrigger = Bind<decltype(e.GetTrigger)>("VEKSCAN_GetTrigger");
    e.DisableScannerBeep = Bind<decltype(e.DisableScannerBeep)>("VEKSCAN_DisableScannerBeep");
    e.OnKeyUp = Bind<decltype(e.OnKeyUp)>("VEKSCAN_OnKeyUp");
    e.GetScannerType = Bind<decltype(e.GetScannerType)>("VEKSCAN_GetScannerType");
    e.GetImagerSize = Bind<decltype(e.GetImagerSize)>("VEKSCAN_GetImagerSize");
    e.SetBarcodeParams = Bind<decltype(e.SetBarcodeParams)>("VEKSCAN_SetBarcodeParams");
    e.GetBarcodeParams = Bind<decltype(e.GetBarcodeParams)>("VEKSCAN_GetBarcodeParams");
    e.EnableSymbology = Bind<decltype(e.EnableSymbology)>("VEKSCAN_EnableSymbology");
    e.IsSymbologyEnabled = Bind<decltype(e.IsSymbologyEnabled)>("VEKSCAN_IsSymbologyEnabled");
    e.GetParameter = Bind<decltype(e.GetParameter)>("VEKSCAN_GetParameter");
    e.SetParameter = Bind<decltype(e.SetParameter)>("VEKSCAN_SetParameter");
    e.SetBtScanAddress = Bind<decltype(e.SetBtScanAddress)>("VEKSCAN_SetBtScanAddress");
    e.IsConnectedToBtScan = Bind<decltype(e.IsConnectedToBtScan)>("VEKSCAN_IsConnectedToBtScan");
    e.SetCaptureParameters = Bind<decltype(e.SetCaptureParameters)>("VEKSCAN_SetCaptureParameters");
    e.SubmitReadImage = Bind<decltype(e.SubmitReadImage)>("VEKSCAN_SubmitReadImage_2");
    e.CancelReadImage = Bind<decltype(e.CancelReadImage)>("VEKSCAN_CancelReadImage");
    e.GetImage = Bind<decltype(e.GetImage)>("VEKSCAN_GetImage");
    e.SetImagerLamp = Bind<decltype(e.SetImagerLamp)>("VEKSCAN_SetImagerLamp");
    e.SetImagerAimer = Bind<decltype(e.SetImagerAimer)>("VEKSCAN_SetImagerAimer");
    e.SetBrightness = Bind<decltype(e.SetBrightness)>("VEKSCAN_SetBrightness");
    e.SetContrast = Bind<decltype(e.SetContrast)>("VEKSCAN_SetContrast");
    e.SetThreshold = Bind<decltype(e.SetThreshold)>("VEKSCAN_SetThreshold");
    e.SaveImage = Bind<decltype(e.SaveImage)>("VEKSCAN_SaveImage");
    e.CropImage = Bind<decltype(e.CropImage)>("VEKSCAN_CropImage");
    e.ScaleImage = Bind<decltype(e.ScaleImage)>("VEKSCAN_ScaleImage");
    e.ShowImagerSettings = Bind<decltype(e.ShowImagerSettings)>("VEKSCAN_ShowImagerSettings");
    e.SetFocus = Bind<decltype(e.SetFocus)>("VEKSCAN_SetFocus");
    ReadDllVersion();
    // A type the library reports wins; a missing export or a reported 0 falls back to matching the
    // version text, which reads m_version, so it stays after ReadDllVersion.
    if (e.GetScannerType)
        m_scannerType = e.GetScannerType();
    if (m_scannerType == 0)
        m_scannerType = ScannerTypeOfVersion(m_version);
}

int32_t CVekScanner::ScannerTypeOfVersion(std::wstring_view version)
{
    static constexpr struct {
        const wchar_t* Text;
        int32_t Type;
    } kKinds[] = {{L"SBLADC", 2}, {L"SBL", 1}, {L"UNI", 3}, {L"PSI", 5}, {L"PSC", 6}, {L"LXE", 7}, {L"IMC", 4},
        {L"HHP", 8}, {L"CPH", 9}, {L"DTL", 10}};
    // The first entry in table order whose text occurs anywhere in the version wins, so "SBLADC"
    // must come before "SBL": otherwise a version containing "SBLADC" would match "SBL" and give 1
    // instead of 2. Without any match the type stays 0.
    for (const auto& kind : kKinds) {
        if (version.find(kind.Text) != std::wstring_view::npos)
            return kind.Type;
    }
    return 0;
}

int CVekScanner::ReadScanResult(std::wstring& text, int& type)
{
    // All three exports are checked up front, so a decode is never read only in part.
    if (!m_entries.GetDataLength || !m_entries.GetData || !m_entries.GetDataType)
        return 0;
    const int length = m_entries.GetDataLength();
    if (length < 0 || length > (1 << 20))
        return 0; // no decode is that long: refused rather than allocated
    // One extra character for the terminating zero, and a length of 0 is accepted and yields an
    // empty text; for a length of 12, 13 characters are allocated and 13 are offered to GetData.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    if (m_entries.GetData(buffer.data(), length + 1) == 0)
        return 0;
    // Forced so the copy stops inside the buffer even when the library fills every slot.
    buffer.back() = L'\0';
    text = buffer.data();
    // The type is asked for only after the data was read; on any earlier failure text and type are
    // left as the caller had them.
    type = m_entries.GetDataType();
    return 1;
}

int CVekScanner::Initialize(uintptr_t window)
{
    // Once initialised, later calls return 1 at once, without calling the library or storing a new
    // window.
    if (m_initialized.load())
        return 1;
    if (!m_entries.Initialize)
        return 0;
    // A window of 0 keeps the stored one, which is how Enable and SubmitRead reinitialise with the
    // window of an earlier call.
    if (window != 0)
        m_window = window;
    // The stored window is handed over as the library's int parameter, and only the low byte of
    // the library's answer decides success.
    const bool initialized = static_cast<uint8_t>(m_entries.Initialize(static_cast<int>(m_window.load()))) != 0;
    m_initialized = initialized;
    // The library's beep is switched off right after initialising, and whether that worked decides
    // whether decode beep times are kept here (see GetDecodeBeepTime).
    if (initialized)
        m_beepDisabled = static_cast<uint8_t>(DisableScannerBeep()) != 0;
    return initialized ? 1 : 0;
}

int CVekScanner::Uninitialize()
{
    // Cleared first, even if the library's Uninitialize then fails, so the next Initialize calls
    // the library again; a missing export answers 1 here, unlike the other operations.
    m_initialized = false;
    return m_entries.Uninitialize ? m_entries.Uninitialize() : 1;
}

int CVekScanner::Enable()
{
    // Initialises on demand with the stored window; Enable is not attempted when that fails.
    if (Initialize(0) == 0)
        return 0;
    return m_entries.Enable ? m_entries.Enable() : 0;
}

int CVekScanner::Disable()
{
    return m_entries.Disable ? m_entries.Disable() : 0;
}

int CVekScanner::Trigger(int stop)
{
    return m_entries.Trigger ? m_entries.Trigger(stop) : 0;
}

int CVekScanner::SubmitRead(uintptr_t window)
{
    // The window given here goes only to the read; initialisation uses the stored notification
    // window.
    if (Initialize(0) == 0)
        return 0;
    return m_entries.SubmitRead ? m_entries.SubmitRead(window) : 0;
}

int CVekScanner::CancelRead()
{
    return m_entries.CancelRead ? m_entries.CancelRead() : 0;
}

int CVekScanner::OnScanDone(uintptr_t wParam, intptr_t lParam)
{
    return m_entries.OnScanDone ? m_entries.OnScanDone(wParam, lParam) : 0;
}

int CVekScanner::OnScannerInserted(uintptr_t wParam, intptr_t lParam)
{
    return m_entries.OnScannerInserted ? m_entries.OnScannerInserted(wParam, lParam) : 0;
}

int CVekScanner::OnScannerRemoved(uintptr_t wParam, intptr_t lParam)
{
    return m_entries.OnScannerRemoved ? m_entries.OnScannerRemoved(wParam, lParam) : 0;
}

int CVekScanner::GetDataLength()
{
    return m_entries.GetDataLength ? m_entries.GetDataLength() : 0;
}

int CVekScanner::GetData(wchar_t* buffer, int size)
{
    // The data is only asked for when its length can be asked too.
    return m_entries.GetDataLength && m_entries.GetData ? m_entries.GetData(buffer, size) : 0;
}

int CVekScanner::GetDataType()
{
    // A missing export answers kUnknownDataType (255), not 0.
    return m_entries.GetDataType ? m_entries.GetDataType() : kUnknownDataType;
}

int CVekScanner::GetDecodeBeepTime()
{
    // While the library's beep is off, the library is not asked and the value kept here is
    // answered: 100 ms until SetDecodeBeepTime changes it.
    if (m_beepDisabled.load())
        return m_decodeBeepTimeMs.load();
    return m_entries.GetDecodeBeepTime ? m_entries.GetDecodeBeepTime() : 0;
}

int CVekScanner::SetDecodeBeepTime(int timeMs)
{
    // Only stored, not passed to the library, and always answers 1 in this state.
    if (m_beepDisabled.load()) {
        m_decodeBeepTimeMs = timeMs;
        return 1;
    }
    return m_entries.SetDecodeBeepTime ? m_entries.SetDecodeBeepTime(timeMs) : 0;
}

int CVekScanner::BarcodeTypeToText(int type, char* buffer)
{
    return m_entries.BarcodeTypeToText ? m_entries.BarcodeTypeToText(type, buffer) : 0;
}

int CVekScanner::BarcodeTypeToAIMCode(int type, char* buffer)
{
    return m_entries.BarcodeTypeToAIMCode ? m_entries.BarcodeTypeToAIMCode(type, buffer) : 0;
}

void CVekScanner::ResetSettings()
{
    // The library's answer is discarded.
    if (m_entries.ResetSettings)
        (void)m_entries.ResetSettings();
}

int CVekScanner::GetTrigger()
{
    return m_entries.GetTrigger ? m_entries.GetTrigger() : 0;
}

int CVekScanner::OnKeyUp(uintptr_t key, uintptr_t wParam, uintptr_t lParam)
{
    return m_entries.OnKeyUp ? m_entries.OnKeyUp(key, wParam, lParam) : 0;
}

int CVekScanner::DisableScannerBeep()
{
    return m_entries.DisableScannerBeep ? m_entries.DisableScannerBeep() : 0;
}

int CVekScanner::SetBarcodeParams(const std::string& symbology, const std::string& parameters)
{
    // Its success is 0, so a missing export must not answer that.
    if (!m_entries.SetBarcodeParams)
        return -1;
    return m_entries.SetBarcodeParams(symbology.c_str(), parameters.c_str());
}

std::optional<std::string> CVekScanner::GetBarcodeParams(const std::string& symbology)
{
    if (!m_entries.GetBarcodeParams)
        return std::nullopt;
    // No value either when the export is missing or when it answers a null text.
    return TakeText(m_entries.GetBarcodeParams(symbology.c_str()));
}

int CVekScanner::EnableSymbology(const std::string& symbology, bool on)
{
    // The bool reaches the library as 1 or 0.
    return m_entries.EnableSymbology ? m_entries.EnableSymbology(symbology.c_str(), on ? 1 : 0) : 0;
}

int CVekScanner::IsSymbologyEnabled(const std::string& symbology)
{
    return m_entries.IsSymbologyEnabled ? m_entries.IsSymbologyEnabled(symbology.c_str()) : 0;
}

int CVekScanner::GetParameter(const std::wstring& name, std::wstring& value)
{
    if (!m_entries.GetParameter)
        return 0;
    // Zeroed so that a library writing nothing still leaves an empty text; the last slot is forced
    // to zero after the call, so at most 255 characters are copied.
    wchar_t buffer[256] = {};
    const int result = m_entries.GetParameter(name.c_str(), buffer, 256);
    buffer[255] = L'\0';
    // On failure value keeps whatever the caller had in it.
    if (result != 0)
        value = buffer;
    return result;
}

int CVekScanner::SetParameter(const std::wstring& name, const std::wstring& value)
{
    return m_entries.SetParameter ? m_entries.SetParameter(name.c_str(), value.c_str()) : 0;
}

int CVekScanner::SetBtScanAddress(const std::wstring& address)
{
    return m_entries.SetBtScanAddress ? m_entries.SetBtScanAddress(address.c_str()) : 0;
}

int CVekScanner::IsConnectedToBtScan()
{
    return m_entries.IsConnectedToBtScan ? m_entries.IsConnectedToBtScan() : 0;
}

std::optional<std::string> CVekScanner::GetEnabledDecoders()
{
    return m_entries.GetEnabledDecoders ? TakeText(m_entries.GetEnabledDecoders()) : std::nullopt;
}

int CVekScanner::SetEnabledDecoders(std::string_view flags)
{
    // SetText itself answers 0 for a missing setter, so no check is needed here.
    return SetText(m_entries.SetEnabledDecoders, flags);
}

std::optional<std::string> CVekScanner::GetCodeCheckMask()
{
    return m_entries.GetCodeCheckMask ? TakeText(m_entries.GetCodeCheckMask()) : std::nullopt;
}

int CVekScanner::SetCodeCheckMask(std::string_view mask)
{
    return SetText(m_entries.SetCodeCheckMask, mask);
}

std::optional<std::string> CVekScanner::GetDecoderParam()
{
    return m_entries.GetDecoderParam ? TakeText(m_entries.GetDecoderParam()) : std::nullopt;
}

int CVekScanner::SetDecoderParam(std::string_view parameters)
{
    return SetText(m_entries.SetDecoderParam, parameters);
}

int CVekScanner::SetCaptureParameters(const CVekCaptureSettings& settings)
{
    // kReserved goes third, between the format and the frame offsets, which is the order the
    // export takes its parameters in.
    return m_entries.SetCaptureParameters
        ? m_entries.SetCaptureParameters(settings.File.c_str(), settings.ImageFormat, CVekCaptureSettings::kReserved,
              settings.Left, settings.Top, settings.Width, settings.Height, settings.Quality)
        : 0;
}

int CVekScanner::SubmitReadImage(uintptr_t window)
{
    return m_entries.SubmitReadImage ? m_entries.SubmitReadImage(window) : 0;
}

int CVekScanner::CancelReadImage()
{
    return m_entries.CancelReadImage ? m_entries.CancelReadImage() : 0;
}

int CVekScanner::GetImage()
{
    return m_entries.GetImage ? m_entries.GetImage() : 0;
}

int CVekScanner::SetImagerLamp(int on)
{
    return m_entries.SetImagerLamp ? m_entries.SetImagerLamp(on) : 0;
}

int CVekScanner::SetImagerAimer(int on)
{
    return m_entries.SetImagerAimer ? m_entries.SetImagerAimer(on) : 0;
}

int CVekScanner::SetBrightness(int level)
{
    return m_entries.SetBrightness ? m_entries.SetBrightness(level) : 0;
}

int CVekScanner::SetContrast(int level)
{
    return m_entries.SetContrast ? m_entries.SetContrast(level) : 0;
}

int CVekScanner::SetThreshold(int level)
{
    return m_entries.SetThreshold ? m_entries.SetThreshold(level) : 0;
}

int CVekScanner::SaveImage(const std::wstring& file, int format, int quality)
{
    return m_entries.SaveImage ? m_entries.SaveImage(file.c_str(), format, quality) : 0;
}

int CVekScanner::CropImage(int left, int top, int right, int bottom)
{
    // The crop is given as four edges, right and bottom included, not as the width and height that
    // CVekCaptureSettings uses.
    return m_entries.CropImage ? m_entries.CropImage(left, top, right, bottom) : 0;
}

int CVekScanner::ScaleImage(int percent)
{
    return m_entries.ScaleImage ? m_entries.ScaleImage(percent) : 0;
}

int CVekScanner::ShowImagerSettings(uintptr_t window)
{
    return m_entries.ShowImagerSettings ? m_entries.ShowImagerSettings(window) : 0;
}

int CVekScanner::SetFocus(int mode)
{
    return m_entries.SetFocus ? m_entries.SetFocus(mode) : 0;
}
