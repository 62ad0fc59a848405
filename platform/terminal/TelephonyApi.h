// The terminal's telephony as the terminal information library reads the
// cellular line's serial number: line functions of "coredll.dll" and
// lineGetGeneralInfo of "cellcore.dll". Every call answers 0 for success.
//
// Records are variable: a fixed head {total size, needed size, used size,
// then size/offset pairs} and the texts (UTF-16LE, zero included) at their
// offsets from the record's start, all within the total size. A record too
// small for its texts comes back with success, the needed size set and the
// texts left out; the caller asks again with that size.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr uint32_t kLineApiLow = 0x00010003;
inline constexpr uint32_t kLineApiHigh = 0x00020000;
inline constexpr uint32_t kLineInitializeUseEvent = 2;
inline constexpr int32_t kLineErrorBadDevice = -2;   // LINEERR_BADDEVICEID
inline constexpr int32_t kLineErrorStructTooSmall = -3;
inline constexpr int32_t kLineErrorNoDriver = -4;

struct LineDevCaps {
    uint32_t TotalSize;
    uint32_t NeededSize;
    uint32_t UsedSize;
    uint32_t LineNameSize;   // bytes, zero included
    uint32_t LineNameOffset;
};

struct LineGeneralInfo {
    uint32_t TotalSize;
    uint32_t NeededSize;
    uint32_t UsedSize;
    uint32_t ManufacturerSize;
    uint32_t ManufacturerOffset;
    uint32_t ModelSize;
    uint32_t ModelOffset;
    uint32_t RevisionSize;
    uint32_t RevisionOffset;
    uint32_t SerialNumberSize;
    uint32_t SerialNumberOffset;
    uint32_t SubscriberNumberSize;
    uint32_t SubscriberNumberOffset;
};

typedef int32_t (*LineInitializeExFunction)(uintptr_t* lineApp, uint32_t* deviceCount, uint32_t* apiVersion,
    uint32_t options);
typedef int32_t (*LineNegotiateFunction)(uintptr_t lineApp, uint32_t device, uint32_t low, uint32_t high,
    uint32_t* version);
typedef int32_t (*LineGetDevCapsFunction)(uintptr_t lineApp, uint32_t device, uint32_t version, LineDevCaps* caps);
typedef int32_t (*LineOpenFunction)(uintptr_t lineApp, uint32_t device, uintptr_t* line, uint32_t version);
typedef int32_t (*LineCloseFunction)(uintptr_t line);
typedef int32_t (*LineShutdownFunction)(uintptr_t lineApp);
typedef int32_t (*LineGetGeneralInfoFunction)(uintptr_t line, LineGeneralInfo* info);

} // extern "C"

static_assert(sizeof(LineDevCaps) == 20);
static_assert(sizeof(LineGeneralInfo) == 52);
