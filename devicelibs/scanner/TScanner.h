// The scanner object behind the scanner library's exports: every operation
// answers 0 here; the terminal's scanner class replaces what it supports.
//
// One object per process, created at library load and deleted at unload
// (through the virtual destructor). Runtime threads call the operations; the
// terminal class may add its own reader thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class TScanner {
public:
    TScanner() = default;
    virtual ~TScanner() = default;
    TScanner(const TScanner&) = delete;
    TScanner& operator=(const TScanner&) = delete;

    virtual int Initialize(int argument) { return 0; }
    virtual int Uninitialize() { return 0; }
    virtual int Enable() { return 0; }
    virtual int Disable() { return 0; }
    virtual int Trigger(int stop) { return 0; }
    virtual int SubmitRead(uintptr_t window) { return 0; }
    virtual int CancelRead() { return 0; }
    virtual int OnScanDone(uintptr_t, intptr_t) { return 0; }
    virtual int OnScannerInserted(uintptr_t, intptr_t) { return 0; }
    virtual int OnScannerRemoved(uintptr_t, intptr_t) { return 0; }
    virtual int GetDataLength() { return 0; }
    virtual int GetData(wchar_t* buffer, int size) { return 0; }
    virtual int GetDataType() { return 0; }
    virtual char* GetEnabledDecoders() { return nullptr; }
    virtual int SetEnabledDecoders(const char* text, int length) { return 0; }
    virtual int GetDecodeBeepTime() { return 0; }
    virtual int SetDecodeBeepTime(int timeMs) { return 0; }
    virtual int SetBarcodeParams(const char* name, const char* text) { return 0; }
    virtual char* GetBarcodeParams(const char* name) { return nullptr; }
    virtual int SetCodeCheckMask(const char* text, int length) { return 0; }
    virtual char* GetCodeCheckMask() { return nullptr; }
    virtual int BarcodeTypeToText(int type, char* buffer) { return 0; }
    virtual int BarcodeTypeToAIMCode(int type, char* buffer) { return 0; }
    virtual int SetDecoderParam(const char* text, int length) { return 0; }
    virtual char* GetDecoderParam() { return nullptr; }
    virtual int DisableScannerBeep() { return 0; }
    virtual int SetFocus(int mode) { return 0; }
    virtual int EnableSymbology(const char* name, int on) { return 0; }
    virtual int IsSymbologyEnabled(const char* name) { return 0; }

protected:
    std::wstring m_text;       // the last label; empty with m_hasText clear when none
    bool m_hasText = false;
    int m_length = 0;          // characters of m_text
    int m_type = 255;          // barcode type of the last label; 255 until one was read
    intptr_t m_handle = -1;
    int m_counter = 0;
    std::mutex m_mutex;
};
