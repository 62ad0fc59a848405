#include "comms/TOrvane.h"

#include "comms/AdcLabelText.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "platform/Result.h"
#include "platform/terminal/AdcApi.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kServiceOpenMode = 4;
constexpr uint32_t kModeAttribute = 383;
constexpr uint8_t kRawMode = 18;
constexpr int32_t kReadTimeoutMs = 100;
constexpr int32_t kPurgeTimeoutMs = 1;
constexpr int32_t kScanLabelTimeoutMs = 60000;
constexpr uint32_t kDeviceNotOpen = 5;

// A data record of the block (16 bytes of head and fields, then the data).
std::vector<uint32_t> DataRecord(const uint8_t* data, uint32_t length, uint32_t room)
{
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

TOrvane::~TOrvane()
{
    TOrvane::Deactivate();
}

uint32_t TOrvane::MapError(uint32_t systemError) const
{
    switch (static_cast<int32_t>(systemError)) {
    case -12:
    case kAdcNoHost:
        return 2;
    case kAdcRawNotConfigured:
        return TXCeptNetwork::kConnectionClosed;
    default:
        return 6;
    }
}

void TOrvane::ThrowResult(int32_t result, int32_t line) const
{
    throw TXCeptNetwork(MapError(static_cast<uint32_t>(result)), static_cast<uint32_t>(result), L"TOrvane", line);
}

bool TOrvane::Activate()
{
    if (IsActive() && m_handle != 0)
        return true;
    auto loaded = Platform::Library::Load(L"adcsvcapi.dll");
    if (loaded)
        m_service = std::move(loaded.Value());
    auto open = Bind<AdcOpenFunction>("ADCAPI_Open");
    m_handle = open != nullptr ? open(kServiceOpenMode, "VEKRuntime") : 0;
    if (m_handle == 0)
        throw TXCeptNetwork(TXCeptNetwork::kDeviceBusy, Platform::GetLastError(), L"TOrvane", __LINE__);
    return TDevice::Activate();
}

bool TOrvane::Deactivate()
{
    if (!IsActive())
        return false;
    if (m_handle != 0) {
        if (auto close = Bind<AdcCloseFunction>("ADCAPI_Close"))
            (void)close(m_handle);
    }
    m_handle = 0;
    return TDevice::Deactivate();
}

bool TOrvane::IsConnected()
{
    if (!IsActive() || !IsOpen() || m_handle == 0)
        return false;
    auto status = Bind<AdcValueFunction>("ADCAPI_GetConnectionStatus");
    uint32_t value = 0;
    if (status == nullptr || status(m_handle, &value) != 0)
        return false;
    if (value <= 1)
        return true;
    if (value > 5)
        return false;
    auto bluetooth = Bind<AdcValueFunction>("ADCAPI_GetBlueToothConnectionStatus");
    uint32_t error = 1;
    return bluetooth != nullptr && bluetooth(m_handle, &error) == 0 && error == 0;
}

void TOrvane::RequireConnection(int32_t line)
{
    if (!IsConnected())
        throw TXCeptNetwork(kDeviceNotOpen, 0, L"TOrvane", line);
}

// --- The raw channel ------------------------------------------------------------

TOrvaneRaw::~TOrvaneRaw()
{
    TOrvaneRaw::Deactivate();
}

std::optional<uint8_t> TOrvaneRaw::BaudCodeOf(std::string_view baud)
{
    struct Rate {
        int32_t Baud;
        uint8_t Code;
    };
    static constexpr Rate kRates[] = { { 600, 3 }, { 1200, 5 }, { 2400, 5 }, { 4800, 6 }, { 9600, 0 },
        { 19200, 7 }, { 38400, 8 }, { 57600, 9 }, { 115200, 10 } };
    int32_t value = 0;
    if (!TryParseInteger(baud, value))
        return std::nullopt;
    for (const Rate& rate : kRates) {
        if (rate.Baud == value)
            return rate.Code;
    }
    return std::nullopt;
}

void TOrvaneRaw::SetParam(uint32_t index, std::string_view text)
{
    if (index != 1)
        return;
    if (std::optional<uint8_t> code = BaudCodeOf(text))
        m_baudCode = *code;
}

bool TOrvaneRaw::ConfigureChannel()
{
    auto getHost = Bind<AdcHostGetFunction>("ADCAPI_AttributeGetHost");
    auto storeHost = Bind<AdcHostSetFunction>("ADCAPI_AttributeStoreHost");
    auto get = Bind<AdcAttributeGetFunction>("ADCAPI_AttributeGet");
    auto store = Bind<AdcAttributeSetFunction>("ADCAPI_AttributeStore");
    std::array<uint8_t, 8> host {};
    uint32_t length = 0;
    const int32_t read = getHost != nullptr ? getHost(GetHandle(), "RAW", host.data(), 8, &length) : kAdcMissingFunction;
    if (read == kAdcNoHostAttributes || length == 0 || host[0] != 0 || host[1] != m_baudCode || host[3] != 10
        || host[2] != 5) {
        host[0] = 0;
        host[1] = m_baudCode;
        host[2] = 5;
        host[3] = 10;
        if (storeHost != nullptr)
            (void)storeHost(GetHandle(), "RAW", host.data(), 8);
    }
    char type = 0;
    uint32_t modeLength = 0;
    int32_t last = get != nullptr ? get(GetHandle(), kModeAttribute, &type, &m_savedMode, 1, &modeLength)
                                  : kAdcMissingFunction;
    if (m_savedMode != kRawMode) {
        const uint8_t raw = kRawMode;
        last = store != nullptr ? store(GetHandle(), kModeAttribute, &raw, 1) : kAdcMissingFunction;
    }
    return last == 0;
}

bool TOrvaneRaw::Activate()
{
    if (IsActive())
        return true;
    const bool was = TOrvane::Activate();
    // A set-up that fails is made again at the next -10.
    (void)ConfigureChannel();
    m_fill = m_position = 0;
    return was;
}

bool TOrvaneRaw::Deactivate()
{
    if (!IsActive())
        return false;
    if (m_savedMode != kRawMode) {
        if (auto store = Bind<AdcAttributeSetFunction>("ADCAPI_AttributeStore"))
            (void)store(GetHandle(), kModeAttribute, &m_savedMode, 1);
        m_savedMode = kRawMode;
    }
    return TOrvane::Deactivate();
}

void TOrvaneRaw::Write(const uint8_t* data, uint32_t length)
{
    RequireConnection(__LINE__);
    if (length != 0) {
        auto write = Bind<AdcWriteRawFunction>("ADCAPI_WriteRawChannel");
        auto send = [&] {
            if (write == nullptr)
                return kAdcMissingFunction;
            std::vector<uint32_t> record = DataRecord(data, length, 0);
            AdcStatusRecord status {};
            status.Head = { sizeof status, 8 };
            return write(GetHandle(), 0, reinterpret_cast<AdcDataRecord*>(record.data()), &status, -1);
        };
        int32_t result = send();
        if (result == kAdcRawNotConfigured) {
            (void)ConfigureChannel();
            result = send();
        }
        if (result != 0)
            ThrowResult(result, __LINE__);
    }
    TDevice::Write(data, length);
}

int32_t TOrvaneRaw::ReadRecord(int32_t timeoutMs)
{
    auto read = Bind<AdcReadRawFunction>("ADCAPI_ReadRawChannel");
    if (read == nullptr)
        return kAdcMissingFunction;
    std::vector<uint32_t> record = DataRecord(nullptr, 0, static_cast<uint32_t>(m_buffer.size()));
    auto* data = reinterpret_cast<AdcDataRecord*>(record.data());
    const int32_t result = read(GetHandle(), 0, data, timeoutMs);
    if (result == 0) {
        m_fill = std::min<uint32_t>(data->DataLength, static_cast<uint32_t>(m_buffer.size()));
        std::memcpy(m_buffer.data(), data->Data, m_fill);
        m_position = 0;
    }
    return result;
}

uint32_t TOrvaneRaw::Read(uint8_t* buffer, uint32_t, uint32_t& count)
{
    count = 0;
    if (!IsActive())
        return 0;
    if (m_position >= m_fill) {
        m_fill = m_position = 0;
        int32_t result = ReadRecord(kReadTimeoutMs);
        if (result == kAdcRawNotConfigured) {
            (void)ConfigureChannel();
            result = ReadRecord(kReadTimeoutMs);
        }
        if (result == kAdcRawNothingQueued || result == 1)
            return 0;
        if (result != 0)
            ThrowResult(result, __LINE__);
    }
    if (m_position < m_fill) {
        buffer[0] = m_buffer[m_position++];
        count = 1;
    }
    return count;
}

void TOrvaneRaw::PurgeInput()
{
    m_fill = m_position = 0;
    while (IsActive() && ReadRecord(kPurgeTimeoutMs) == 0 && m_fill != 0)
        m_fill = m_position = 0;
    m_fill = m_position = 0;
}

// --- The label channel ----------------------------------------------------------

void TOrvaneScan::Write(const uint8_t* data, uint32_t length)
{
    RequireConnection(__LINE__);
    if (length == 0)
        return;
    const std::string_view text(reinterpret_cast<const char*>(data), length);
    const int32_t result = SendAdcLabelText(GetService(), GetHandle(), text, kScanLabelTimeoutMs);
    if (result == AdcLabelText::kNoBar)
        return;
    if (result != 0)
        ThrowResult(result, __LINE__);
    TDevice::Write(data, length);
}
