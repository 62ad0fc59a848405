// The scanner of the terminal: reads labels through the ADC scanning service
// ("adcsvcapi.dll", bound by name at Initialize) and posts UM_SCAN (0x0500)
// to the runtime's window for each label.
//
// States: closed (no handle) until Initialize; open and disabled after it; a
// read is pending from a successful SubmitRead until OnScanDone or CancelRead.
// Only one read is pending at a time.
//
// Threads: the runtime's thread calls the operations; the reader thread
// (started by Initialize, ended by the destructor) only retrieves a signalled
// label into the label record and posts the message. The window, the pending
// flag, the service handle and the label record are shared by the two and
// guarded by m_readLock; the runtime thread changes the handle only under it
// (and so may read it without).
#pragma once

#include "TScanner.h"

#include "../common/VendorBinding.h"

#include "platform/ServiceEvent.h"
#include "platform/Wait.h"
#include "platform/terminal/AdcApi.h"

#include <memory>
#include <mutex>
#include <thread>

inline constexpr uint32_t kScanMessage = 0x0500; // UM_SCAN

class TScannerSymbol : public TScanner {
public:
    TScannerSymbol();
    ~TScannerSymbol() override;

    int Initialize(int argument) override;
    int Uninitialize() override;
    int Enable() override;
    int Disable() override;
    int Trigger(int stop) override;
    int SubmitRead(uintptr_t window) override;
    int CancelRead() override;
    int OnScanDone(uintptr_t, intptr_t) override;
    int OnScannerInserted(uintptr_t, intptr_t) override { return 1; }
    int OnScannerRemoved(uintptr_t, intptr_t) override { return 1; }
    int GetDataLength() override { return m_length; }
    int GetData(wchar_t* buffer, int size) override;
    int GetDataType() override { return m_type; }
    char* GetEnabledDecoders() override;
    int SetEnabledDecoders(const char* text, int length) override;
    int GetDecodeBeepTime() override;
    int SetDecodeBeepTime(int timeMs) override;
    int SetBarcodeParams(const char* name, const char* text) override;
    char* GetBarcodeParams(const char* name) override;
    int SetCodeCheckMask(const char* text, int length) override;
    char* GetCodeCheckMask() override;
    int BarcodeTypeToText(int type, char* buffer) override;
    int BarcodeTypeToAIMCode(int type, char* buffer) override;
    int SetDecoderParam(const char* text, int length) override;
    char* GetDecoderParam() override;
    int DisableScannerBeep() override;
    int SetFocus(int mode) override;
    int EnableSymbology(const char* name, int on) override;
    int IsSymbologyEnabled(const char* name) override;

    [[nodiscard]] bool IsReadPending() const;
    [[nodiscard]] bool GetUpcAAsEan13() const { return m_upcAAsEan13; }

private:
    static constexpr AdcHandle kClosed = static_cast<AdcHandle>(-1);
    static constexpr int kEnabledSlots = 43;

    struct Adc; // the bound service functions
    void ReaderThread();
    [[nodiscard]] bool HasHandle() const { return m_adcHandle != kClosed; }
    [[nodiscard]] bool ReadEnabled(bool (&enabled)[kEnabledSlots]);
    int WriteEnabled(const bool (&enabled)[kEnabledSlots]);
    bool ReadDecoder(char code, AdcDecoderParams& params);

    void SetHandle(AdcHandle handle);

    mutable std::mutex m_readLock;
    uintptr_t m_window = 0;           // the window to notify; 0 when no read is pending; guarded by m_readLock
    std::thread m_reader;
    bool m_upcAAsEan13 = false;
    AdcHandle m_adcHandle = kClosed;  // written under m_readLock by the runtime thread only
    std::unique_ptr<Platform::ServiceEvent> m_readEvent; // the service signals a ready label
    Platform::CancelToken m_stopReader;
    std::unique_ptr<AdcLabel> m_label; // the record; guarded by m_readLock while the reader runs
    AdcReaderParams m_readerParams {};
    uint8_t m_supported[kEnabledSlots];
    bool m_reducedSpace[3] = {};      // decoders L, M, N supported
    bool m_readPending = false;       // guarded by m_readLock
    std::unique_ptr<Adc> m_adc;
};
