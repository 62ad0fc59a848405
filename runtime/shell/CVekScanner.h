// The scanner wrapper: the bar-code scanner library a script loads (its
// initialisation instruction names the file), every VEKSCAN_ export bound by
// name, each offered as an operation that answers a fixed default when the
// library lacks the export.
//
// Beyond forwarding it keeps the scanner's kind (from VEKSCAN_GetScannerType,
// else from the version text), whether the library is initialised, the
// window it posts scans to, and, once the library's own decode beep is
// switched off, the decode beep time the runtime then sounds itself.
//
// Shared by the user-interface thread (scan events, key actions, fields) and
// the interpreter thread (instructions, variables); the few values that
// change after the load are atomics. Made by Create; the last holder frees
// the library. Code that cannot reach the device wrappers that hold it (the
// interpreter's variables) takes the process's scanner from GetForProcess.
#pragma once

#include "shell/CVekDeviceLibrary.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One capture of the imager: the picture file (a full terminal path) and
// its format, and the part of the imager's 640 x 480 frame it keeps.
struct CVekCaptureSettings {
    enum Format : int { kBmp = 0, kJpg = 1, kTif = 2, kPng = 3 };
    static constexpr int kReserved = 99; // the third value, always this
    std::wstring File;
    int ImageFormat = kBmp;
    int Left = 0; // offsets into the frame
    int Top = 0;
    int Width = 640;
    int Height = 480;
    int Quality = 100;
};

// The scanner operations the runtime calls, whatever library stands behind.
class CVekBaseScanner {
public:
    virtual ~CVekBaseScanner() = default;
    virtual int Initialize(uintptr_t window) = 0;
    virtual int Uninitialize() = 0;
    virtual int Enable() = 0;
    virtual int Disable() = 0;
    virtual int Trigger(int stop) = 0;
    virtual int SubmitRead(uintptr_t window) = 0;
    virtual int CancelRead() = 0;
    virtual int OnScanDone(uintptr_t wParam, intptr_t lParam) = 0;
    virtual int OnScannerInserted(uintptr_t wParam, intptr_t lParam) = 0;
    virtual int OnScannerRemoved(uintptr_t wParam, intptr_t lParam) = 0;
    virtual int GetDataLength() = 0;
    virtual int GetData(wchar_t* buffer, int size) = 0;
    virtual int GetDataType() = 0;
    virtual int GetDecodeBeepTime() = 0;
    virtual int SetDecodeBeepTime(int timeMs) = 0;
    virtual int BarcodeTypeToText(int type, char* buffer) = 0;
    virtual int BarcodeTypeToAIMCode(int type, char* buffer) = 0;
    virtual void ResetSettings() = 0;
    virtual int GetTrigger() = 0;
    virtual int DisableScannerBeep() = 0;
    virtual int OnKeyUp(uintptr_t key, uintptr_t wParam, uintptr_t lParam) = 0;
    // The imager: a capture (CVekCaptureSettings) asked for, then read; the
    // library writes the picture to the capture's file and posts 0x504 to
    // the window given to SubmitReadImage. Each answers 0 when the library
    // lacks the export, else what it answers (non-zero done).
    virtual int SetCaptureParameters(const CVekCaptureSettings& settings) = 0;
    virtual int SubmitReadImage(uintptr_t window) = 0;
    virtual int CancelReadImage() = 0;
    virtual int GetImage() = 0;
    virtual int SetImagerLamp(int on) = 0;
    virtual int SetImagerAimer(int on) = 0;
    virtual int SetBrightness(int level) = 0;
    virtual int SetContrast(int level) = 0;
    virtual int SetThreshold(int level) = 0;
    virtual int SaveImage(const std::wstring& file, int format, int quality) = 0;
    virtual int CropImage(int left, int top, int right, int bottom) = 0;
    virtual int ScaleImage(int percent) = 0;
    virtual int ShowImagerSettings(uintptr_t window) = 0;
    // The scanner's focus mode (0 or 1).
    virtual int SetFocus(int mode) = 0;
};

class CVekScanner final : public CVekBaseScanner, public CVekDeviceLibrary {
public:
    static constexpr int kDefaultDecodeBeepTimeMs = 100;
    static constexpr int kUnknownDataType = 255;

    // The bound exports (null: not exported).
    struct Entries {
        int (*Initialize)(int) = nullptr; // the notification window, as the library takes it
        int (*Uninitialize)() = nullptr;
        int (*Enable)() = nullptr;
        int (*Disable)() = nullptr;
        int (*Trigger)(int) = nullptr;
        int (*SubmitRead)(uintptr_t) = nullptr;
        int (*CancelRead)() = nullptr;
        int (*OnScanDone)(uintptr_t, intptr_t) = nullptr;
        int (*OnScannerInserted)(uintptr_t, intptr_t) = nullptr;
        int (*OnScannerRemoved)(uintptr_t, intptr_t) = nullptr;
        int (*GetDataLength)() = nullptr;
        int (*GetData)(wchar_t*, int) = nullptr;
        int (*GetDataType)() = nullptr;
        int (*GetDecodeBeepTime)() = nullptr;
        int (*SetDecodeBeepTime)(int) = nullptr;
        char* (*GetEnabledDecoders)() = nullptr; // malloc'ed, the caller's to free
        int (*SetEnabledDecoders)(const char*, int) = nullptr;
        char* (*GetCodeCheckMask)() = nullptr; // malloc'ed, the caller's to free
        int (*SetCodeCheckMask)(const char*, int) = nullptr;
        char* (*GetDecoderParam)() = nullptr; // malloc'ed, the caller's to free
        int (*SetDecoderParam)(const char*, int) = nullptr;
        int (*BarcodeTypeToText)(int, char*) = nullptr;
        int (*BarcodeTypeToAIMCode)(int, char*) = nullptr;
        int (*ResetSettings)() = nullptr;
        int (*GetTrigger)() = nullptr;
        int (*DisableScannerBeep)() = nullptr;
        int (*OnKeyUp)(uintptr_t, uintptr_t, uintptr_t) = nullptr;
        int (*GetScannerType)() = nullptr;
        int (*GetImagerSize)() = nullptr;
        int (*SetBarcodeParams)(const char*, const char*) = nullptr;
        char* (*GetBarcodeParams)(const char*) = nullptr; // malloc'ed, the caller's to free
        int (*EnableSymbology)(const char*, int) = nullptr;
        int (*IsSymbologyEnabled)(const char*) = nullptr;
        int (*GetParameter)(const wchar_t*, wchar_t*, int) = nullptr;
        int (*SetParameter)(const wchar_t*, const wchar_t*) = nullptr;
        int (*SetBtScanAddress)(const wchar_t*) = nullptr;
        int (*IsConnectedToBtScan)() = nullptr;
        // The imager: the capture is the file, its format, the reserved
        // value, the frame's left and top offsets, width, height, quality.
        int (*SetCaptureParameters)(const wchar_t*, int, int, int, int, int, int, int) = nullptr;
        int (*SubmitReadImage)(uintptr_t) = nullptr; // "VEKSCAN_SubmitReadImage_2"
        int (*CancelReadImage)() = nullptr;
        int (*GetImage)() = nullptr;
        int (*SetImagerLamp)(int) = nullptr;
        int (*SetImagerAimer)(int) = nullptr;
        int (*SetBrightness)(int) = nullptr;
        int (*SetContrast)(int) = nullptr;
        int (*SetThreshold)(int) = nullptr;
        int (*SaveImage)(const wchar_t*, int, int) = nullptr;
        int (*CropImage)(int, int, int, int) = nullptr;
        int (*ScaleImage)(int) = nullptr;
        int (*ShowImagerSettings)(uintptr_t) = nullptr;
        int (*SetFocus)(int) = nullptr;
    };

    // The wrapper of the library of that name; null when it cannot be loaded.
    [[nodiscard]] static std::shared_ptr<CVekScanner> Create(std::wstring_view fileName);

    // The scanner the process's script loaded, as its device wrappers hold it:
    // they name the source when they are made. Null without a source or a
    // loaded scanner. Each caller holds its own reference, so a library the
    // script replaces meanwhile stays loaded until that use ends.
    using ProcessSource = std::shared_ptr<CVekScanner> (*)();
    static void SetProcessSource(ProcessSource source);
    [[nodiscard]] static std::shared_ptr<CVekScanner> GetForProcess();

    // 0 unknown; 1 SBL, 2 SBLADC, 3 UNI, 4 IMC, 5 PSI, 6 PSC, 7 LXE, 8 HHP, 9 CPH, 10 DTL.
    [[nodiscard]] int32_t GetScannerType() const { return m_scannerType; }
    [[nodiscard]] const Entries& GetEntries() const { return m_entries; }
    [[nodiscard]] bool IsInitialized() const { return m_initialized.load(); }
    [[nodiscard]] uintptr_t GetNotificationWindow() const { return m_window.load(); }

    // The decode just read: 1 with text and type, 0 when the library cannot
    // give one (its three data exports are all needed).
    int ReadScanResult(std::wstring& text, int& type);

    // The scanner kind a version text names ("SBLADC" before "SBL").
    [[nodiscard]] static int32_t ScannerTypeOfVersion(std::wstring_view version);

    int Initialize(uintptr_t window) override;
    int Uninitialize() override;
    int Enable() override;
    int Disable() override;
    int Trigger(int stop) override;
    int SubmitRead(uintptr_t window) override;
    int CancelRead() override;
    int OnScanDone(uintptr_t wParam, intptr_t lParam) override;
    int OnScannerInserted(uintptr_t wParam, intptr_t lParam) override;
    int OnScannerRemoved(uintptr_t wParam, intptr_t lParam) override;
    int GetDataLength() override;
    int GetData(wchar_t* buffer, int size) override;
    int GetDataType() override;
    int GetDecodeBeepTime() override;
    int SetDecodeBeepTime(int timeMs) override;
    int BarcodeTypeToText(int type, char* buffer) override;
    int BarcodeTypeToAIMCode(int type, char* buffer) override;
    void ResetSettings() override;
    int GetTrigger() override;
    int DisableScannerBeep() override;
    int OnKeyUp(uintptr_t key, uintptr_t wParam, uintptr_t lParam) override;
    int SetCaptureParameters(const CVekCaptureSettings& settings) override;
    int SubmitReadImage(uintptr_t window) override;
    int CancelReadImage() override;
    int GetImage() override;
    int SetImagerLamp(int on) override;
    int SetImagerAimer(int on) override;
    int SetBrightness(int level) override;
    int SetContrast(int level) override;
    int SetThreshold(int level) override;
    int SaveImage(const std::wstring& file, int format, int quality) override;
    int CropImage(int left, int top, int right, int bottom) override;
    int ScaleImage(int percent) override;
    int ShowImagerSettings(uintptr_t window) override;
    int SetFocus(int mode) override;

    // The parameters of one symbology (names and texts in the library's
    // vocabulary): the set answers 0 on success, and a failure (-1) when the
    // library lacks the export; the get answers the library's text, none on
    // failure. Switching a symbology answers non-zero on success; the test
    // non-zero when it is on.
    int SetBarcodeParams(const std::string& symbology, const std::string& parameters);
    [[nodiscard]] std::optional<std::string> GetBarcodeParams(const std::string& symbology);
    int EnableSymbology(const std::string& symbology, bool on);
    int IsSymbologyEnabled(const std::string& symbology);
    // Named scanner parameters and the Bluetooth scanner: non-zero on success
    // (0 when the library lacks the export). GetParameter's text is cut to
    // 255 characters.
    int GetParameter(const std::wstring& name, std::wstring& value);
    int SetParameter(const std::wstring& name, const std::wstring& value);
    int SetBtScanAddress(const std::wstring& address);
    int IsConnectedToBtScan();

    // The decoders switched on (one "Y" or "N" per barcode type number), the
    // check-digit mask (one "Y" or "N" per type) and the reader parameters,
    // as the library's texts; none when the library lacks the export or
    // answers no text. The setters hand the bytes and their count to the
    // library and answer its result (1 done), 0 when it lacks the export.
    [[nodiscard]] std::optional<std::string> GetEnabledDecoders();
    int SetEnabledDecoders(std::string_view flags);
    [[nodiscard]] std::optional<std::string> GetCodeCheckMask();
    int SetCodeCheckMask(std::string_view mask);
    [[nodiscard]] std::optional<std::string> GetDecoderParam();
    int SetDecoderParam(std::string_view parameters);

private:
    friend class CVekDeviceLibrary;
    CVekScanner(Platform::Library library, std::wstring fileName);

    Entries m_entries;
    int32_t m_scannerType = 0;
    std::atomic<bool> m_beepDisabled{false};
    std::atomic<bool> m_initialized{false};
    std::atomic<uintptr_t> m_window{0};
    std::atomic<int> m_decodeBeepTimeMs{kDefaultDecodeBeepTimeMs};
};
