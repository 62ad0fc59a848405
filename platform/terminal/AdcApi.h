// The terminal's ADC scanning service ("adcsvcapi.dll"): records and entry
// points as the device libraries bind them by name.
//
// Every call answers 0 for success and a negative status otherwise; ADCAPI_Open
// answers a handle (0 when it fails). Records start with a head {allocated
// size, used size}: the caller sets the allocated size to the record's size
// and the used size to 8. Byte order is the terminal's (little-endian); the
// sizes below are fixed because callers rely on them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint32_t AdcHandle;

struct AdcRecordHead {
    uint32_t AllocatedSize;
    uint32_t UsedSize;
};

// A decoded label (4116 bytes). DataLength is the room on entry (4096) and the
// label's length on return; Type is the decoder code of the symbology.
struct AdcLabel {
    AdcRecordHead Head;
    uint8_t Type;
    uint8_t Reserved[3];
    uint32_t Status;
    uint32_t DataLength;
    char Data[4096];
};

// Reader parameters (132 bytes). ReaderType 2 is an imager with a focus setting.
struct AdcReaderParams {
    AdcRecordHead Head;
    uint32_t ReaderType;
    uint32_t Aim;   // 0..4
    uint32_t Focus; // 1 near focus on, 0 off
    uint8_t Reserved[112];
};

// A list of decoder codes (140 bytes), zero-terminated after Count codes.
struct AdcDecoderList {
    AdcRecordHead Head;
    uint32_t Count;
    char Codes[128];
};

// Scan parameters (3212 bytes); the decode beep time (ms) sits at byte 20.
struct AdcScanParams {
    AdcRecordHead Head;
    uint32_t Reserved1[3];
    uint32_t DecodeBeepTime;
    uint8_t Reserved2[3188];
};

// One decoder's parameters (100 bytes): two lengths and byte members whose
// meaning depends on the decoder.
struct AdcDecoderParams {
    AdcRecordHead Head;
    uint32_t Length1;
    uint32_t Length2;
    uint8_t Members[84];
};

// UPC/EAN parameters (52 bytes).
struct AdcUpcEanParams {
    AdcRecordHead Head;
    uint32_t SecurityLevel;
    uint8_t Supplementals;  // 0 ignore, 1 decode, 2 auto-discriminate
    uint8_t Supplemental2;
    uint8_t Supplemental5;
    uint8_t LinearDecode;   // 0, 1 or 2
    uint8_t Flags[3];
    uint8_t Reserved[33];
};

// A block of data for the host side (16 bytes and the data): Word's first
// byte is the symbology code of a label sent as if scanned (0 for raw data).
// AllocatedSize is the record's whole size (16 + the data's room).
struct AdcDataRecord {
    AdcRecordHead Head;
    uint32_t Word;
    uint32_t DataLength;
    char Data[1]; // DataLength bytes
};

// The outcome of a sending call: the caller sets the head {16, 8}; the
// service fills Result (0: delivered).
struct AdcStatusRecord {
    AdcRecordHead Head;
    uint32_t Reserved;
    uint32_t Result;
};

inline constexpr int32_t kAdcMissingFunction = -5; // a bound function that the service lacks
inline constexpr int32_t kAdcNoHostAttributes = -100;

typedef AdcHandle (*AdcOpenFunction)(uint32_t mode, const char* clientName);
typedef int32_t (*AdcCloseFunction)(AdcHandle handle);
typedef int32_t (*AdcFlagFunction)(AdcHandle handle, uint32_t flag);          // ScanEnable, SoftTrigger
typedef int32_t (*AdcHandleFunction)(AdcHandle handle);                       // FlushReadLabel
// ReadLabel: eventFd is an eventfd that the service signals (writes 1 to)
// when a label is ready for ReadLabelQueue; it stays readable until drained.
typedef int32_t (*AdcReadLabelFunction)(AdcHandle handle, int eventFd, AdcLabel* label, int32_t timeoutMs);
typedef int32_t (*AdcLabelFunction)(AdcHandle handle, AdcLabel* label);
typedef int32_t (*AdcReaderParamsFunction)(AdcHandle handle, AdcReaderParams* params);
typedef int32_t (*AdcDecoderListFunction)(AdcHandle handle, AdcDecoderList* list);
typedef int32_t (*AdcScanParamsFunction)(AdcHandle handle, AdcScanParams* params);
typedef int32_t (*AdcDecoderParamsFunction)(AdcHandle handle, char decoder, AdcDecoderParams* params);
typedef int32_t (*AdcUpcEanParamsFunction)(AdcHandle handle, AdcUpcEanParams* params);
typedef int32_t (*AdcValueFunction)(AdcHandle handle, uint32_t* value);      // connection queries
typedef int32_t (*AdcAttributeGetFunction)(AdcHandle handle, uint32_t id, char* type, void* buffer,
    uint32_t size, uint32_t* length);
typedef int32_t (*AdcAttributeSetFunction)(AdcHandle handle, uint32_t id, const void* buffer, uint32_t size);
typedef int32_t (*AdcHostGetFunction)(AdcHandle handle, const char* host, void* buffer, uint32_t size,
    uint32_t* length);
typedef int32_t (*AdcHostSetFunction)(AdcHandle handle, const char* host, const void* buffer, uint32_t size);
typedef int32_t (*AdcHostDefaultsFunction)(AdcHandle handle, const char* host);
// The injection path: a label (SendLabel) or a key (SendKey: a modifier 1-7
// and a key code 0-255) delivered as if scanned or typed, inside a data
// session or on their own; WriteRawChannel sends raw bytes to the host side.
typedef int32_t (*AdcSendLabelFunction)(AdcHandle handle, uint32_t reserved, AdcDataRecord* label,
    AdcStatusRecord* status, int32_t timeoutMs);
typedef int32_t (*AdcSendKeyFunction)(AdcHandle handle, uint32_t reserved, uint32_t modifier, uint32_t keyCode,
    AdcStatusRecord* status, int32_t timeoutMs);
typedef int32_t (*AdcWriteRawFunction)(AdcHandle handle, uint32_t reserved, AdcDataRecord* data,
    AdcStatusRecord* status, int32_t timeoutMs);
// ReadRawChannel: what the host side sent, waiting up to timeoutMs for it;
// DataLength is the room on entry and the bytes delivered on return. The
// raw channel carries bytes only once it is set up for them (the host
// attributes "RAW" with byte 2 = 5 and byte 3 = 10 or 20, attribute 383 = 18):
// before, raw calls answer kAdcRawNotConfigured.
//
// The second argument of ReadRawChannel may instead carry an eventfd (above
// 0): the read is submitted, the call answers at once, and the service
// signals the event whenever bytes wait for ReadRawChannelQueue (which
// answers 1 when none do); null data without an event cancels it. While a
// read is submitted the service follows the host side: when it goes, the
// sessions registered for events (RegisterForEvents with an eventfd, -1 to
// stop) get the event kAdcEventConnectionStatus from ReadEventQueue (which
// answers 1 when none waits), and again once the host side is back.
typedef int32_t (*AdcReadRawFunction)(AdcHandle handle, uint32_t eventFdOrZero, AdcDataRecord* data, int32_t timeoutMs);
typedef int32_t (*AdcReadRawQueueFunction)(AdcHandle handle, uint32_t reserved, AdcDataRecord* data);
typedef int32_t (*AdcRegisterForEventsFunction)(AdcHandle handle, int eventFd);
typedef int32_t (*AdcReadEventQueueFunction)(AdcHandle handle, uint32_t* type);

inline constexpr uint32_t kAdcEventConnectionStatus = 12;

inline constexpr int32_t kAdcRawNotConfigured = -10;
inline constexpr int32_t kAdcRawNothingQueued = -12;
inline constexpr int32_t kAdcNoHost = -4; // nobody on the host side

} // extern "C"

static_assert(sizeof(AdcLabel) == 4116);
static_assert(sizeof(AdcReaderParams) == 132);
static_assert(sizeof(AdcDecoderList) == 140);
static_assert(sizeof(AdcScanParams) == 3212);
static_assert(sizeof(AdcDecoderParams) == 100);
static_assert(sizeof(AdcUpcEanParams) == 52);
static_assert(sizeof(AdcStatusRecord) == 16);
static_assert(offsetof(AdcDataRecord, Data) == 16);
