/*
 * Wraps the ADC service's raw-channel functions: a baud lookup, the set-up and restore of the
 * channel's mode, block writes and reads, and a connection check. Each call binds the function it
 * needs by name at that moment, so nothing is kept between calls, and a null binding becomes
 * kAdcMissingFunction or a false answer. Configure sets the channel up for raw bytes before Write
 * and Read, and RestoreMode undoes only what Configure changed, through the savedMode that both
 * share with the caller.
 */
#include "comms/AdcRawChannel.h"

#include "foundation/NumberText.h"
#include "platform/terminal/AdcApi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kModeAttribute = 383;

template <typename F>
F BindAdc(const Platform::Library& service, const char* name)
{
    auto found = service.GetFunction(name);
    // A missing function gives nullptr, which every caller here checks before calling.
    return found ? reinterpret_cast<F>(found.Value()) : nullptr;
}

// A data record (16 bytes of head and fields, then the data): room bytes
// for a read, else the block's length.
std::vector<uint32_t> RawRecord(const uint8_t* data, uint32_t length, uint32_t room)
{
    // For a read the record has room bytes of space and DataLength tells the service that
    // capacity. For a write it holds the block and its length.
    const size_t bytes = offsetof(AdcDataRecord, Data) + std::max(length, room);
    std::vector<uint32_t> storage((bytes + sizeof(uint32_t) - 1) / sizeof(uint32_t) + 1, 0);
    auto* record = reinterpret_cast<AdcDataRecord*>(storage.data());
    record->Head = { static_cast<uint32_t>(bytes), 8 };
    record->DataLength = room != 0 ? room : length;
    if (length != 0)
        std::memcpy(record->Data, data, length);
    return storage;
}

} // namespace

namespace AdcRawChannel {

std::optional<uint8_t> BaudCodeOf(std::string_view baud)
{
    struct Rate {
        int32_t Baud;
        uint8_t Code;
    };
    static constexpr Rate kRates[] = { { 600, 3 }, { 1200, 5 }, { 2400, 5 }, { 4800, 6 }, { 9600, 0 },
        { 19200, 7 }, { 38400, 8 }, { 57600, 9 }, { 115200, 10 } };
    int32_t value = 0;
    // Text that is not an integer, or a rate outside the table such as 14400, has no code.
    if (!TryParseInteger(baud, value))
        return std::nullopt;
    for (const Rate& rate : kRates) {
        if (rate.Baud == value)
            return rate.Code;
    }
    return std::nullopt;
}

bool Configure(const Platform::Library& service, uint32_t session, uint8_t baudCode, uint8_t& savedMode)
{
    auto getHost = BindAdc<AdcHostGetFunction>(service, "ADCAPI_AttributeGetHost");
    auto storeHost = BindAdc<AdcHostSetFunction>(service, "ADCAPI_AttributeStoreHost");
    auto get = BindAdc<AdcAttributeGetFunction>(service, "ADCAPI_AttributeGet");
    auto store = BindAdc<AdcAttributeSetFunction>(service, "ADCAPI_AttributeStore");
    std::array<uint8_t, 8> host {};
    uint32_t length = 0;
    const int32_t read = getHost != nullptr ? getHost(session, "RAW", host.data(), 8, &length) : kAdcMissingFunction;
    // The host attributes are rewritten when the service has none, gives back nothing, or any of
    // the four leading bytes differ. The store's result is not checked, so only the mode step
    // decides the answer.
    if (read == kAdcNoHostAttributes || length == 0 || host[0] != 0 || host[1] != baudCode || host[3] != 10
        || host[2] != 5) {
        host[0] = 0;
        host[1] = baudCode;
        host[2] = 5;
        host[3] = 10;
        if (storeHost != nullptr)
            (void)storeHost(session, "RAW", host.data(), 8);
    }
    char type = 0;
    uint32_t modeLength = 0;
    int32_t last = get != nullptr ? get(session, kModeAttribute, &type, &savedMode, 1, &modeLength)
                                  : kAdcMissingFunction;
    // When the mode is already 18, the answer is the get's result; otherwise it is the store's.
    if (savedMode != kRawMode) {
        const uint8_t raw = kRawMode;
        last = store != nullptr ? store(session, kModeAttribute, &raw, 1) : kAdcMissingFunction;
    }
    return last == 0;
}

void RestoreMode(const Platform::Library& service, uint32_t session, uint8_t& savedMode)
{
    if (savedMode == kRawMode)
        return;
    if (auto store = BindAdc<AdcAttributeSetFunction>(service, "ADCAPI_AttributeStore"))
        (void)store(session, kModeAttribute, &savedMode, 1);
    // Setting savedMode to 18 makes a second restore do nothing. For example, a mode found as 0 is
    // stored back once, and savedMode then reads 18.
    savedMode = kRawMode;
}

int32_t Write(const Platform::Library& service, uint32_t session, const uint8_t* data, uint32_t length)
{
    auto write = BindAdc<AdcWriteRawFunction>(service, "ADCAPI_WriteRawChannel");
    if (write == nullptr)
        return kAdcMissingFunction;
    std::vector<uint32_t> record = RawRecord(data, length, 0);
    AdcStatusRecord status {};
    status.Head = { sizeof status, 8 };
    return write(session, 0, reinterpret_cast<AdcDataRecord*>(record.data()), &status, -1);
}

int32_t Read(const Platform::Library& service, uint32_t session, uint8_t* buffer, uint32_t room, int32_t timeoutMs,
    uint32_t& received)
{
    received = 0;
    auto read = BindAdc<AdcReadRawFunction>(service, "ADCAPI_ReadRawChannel");
    if (read == nullptr)
        return kAdcMissingFunction;
    std::vector<uint32_t> record = RawRecord(nullptr, 0, room);
    auto* data = reinterpret_cast<AdcDataRecord*>(record.data());
    const int32_t result = read(session, 0, data, timeoutMs);
    if (result == 0) {
        // The service may report more than fits, so received is clamped to room and the copy stays
        // within the buffer.
        received = std::min(data->DataLength, room);
        if (received != 0)
            std::memcpy(buffer, data->Data, received);
    }
    return result;
}

bool IsConnected(const Platform::Library& service, uint32_t session)
{
    auto status = BindAdc<AdcValueFunction>(service, "ADCAPI_GetConnectionStatus");
    uint32_t value = 0;
    if (status == nullptr || status(session, &value) != 0)
        return false;
    // Statuses 0 and 1 count as up without asking further; anything above 5 counts as down.
    if (value <= 1)
        return true;
    if (value > 5)
        return false;
    auto bluetooth = BindAdc<AdcValueFunction>(service, "ADCAPI_GetBlueToothConnectionStatus");
    // error starts at 1, so a missing Bluetooth function or a failed call reads as down.
    uint32_t error = 1;
    return bluetooth != nullptr && bluetooth(session, &error) == 0 && error == 0;
}

} // namespace AdcRawChannel
