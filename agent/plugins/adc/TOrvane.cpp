/*
 * Drives the scanning service's raw channel as a TDevice. Open loads the service library and binds
 * its entry points once, opens a session on the channel, turns the Bluetooth scanner mode off,
 * records the connection and Bluetooth statuses, puts the channel into raw mode with the wanted
 * host setup, registers m_notifyFd for events and submits a raw read tied to m_readFd. Receive
 * copies bytes out of m_buffer, whose 16-byte head holds the count still unread at offset 12, and
 * waits on the three eventfds to refill it or take in events. Close signals m_stopFd so a blocked
 * Receive returns. Open and Close are serialized by m_openLock, and a nonzero m_handle is what the
 * other calls take as open.
 */
#include "adc/TOrvane.h"

#include "platform/Clock.h"
#include "platform/Text.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace VekAgent {

namespace {

constexpr uint32_t kChannel = 4;
constexpr uint32_t kBluetoothModeAttribute = 676;
constexpr uint32_t kModeAttribute = 383;
constexpr uint32_t kScannerAttribute = 545;
constexpr uint8_t kRawMode = 18;
constexpr uint8_t kEtx = 0x03;
// A record's head is 16 bytes: data starts at byte 16, and the data count sits at offset 12
// (DataRecord, Refill and Receive all rely on this).
constexpr size_t kHead = 16;
constexpr uint32_t kBluetoothWaitMs = 15000;
constexpr uint32_t kModeChangeMs = 10000;

struct BaudEntry {
    int32_t Rate;
    uint8_t Code;
};
// ParseBaudCode looks a rate up here and BaudOfCode a code; a rate not listed falls back to
// kDefaultBaudCode.
constexpr std::array<BaudEntry, 9> kBaudCodes { { { 600, 3 }, { 1200, 4 }, { 2400, 5 }, { 4800, 6 }, { 9600, 0 },
    { 19200, 7 }, { 38400, 8 }, { 57600, 9 }, { 115200, 10 } } };

int MakeEventFd()
{
    // Non-blocking, so DrainFd on an unsignalled fd returns at once instead of blocking the
    // caller.
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void SignalFd(int fd)
{
    // Adds 1 to the eventfd counter, which makes it readable for poll; signals before a drain only
    // raise the count, and one read clears it all.
    uint64_t one = 1;
    if (::write(fd, &one, sizeof one) < 0) {
        // Counter saturated: it is signalled already.
    }
}

// Consumes the signal of an eventfd (auto reset).
void DrainFd(int fd)
{
    uint64_t count = 0;
    if (::read(fd, &count, sizeof count) < 0) {
        // Not signalled: nothing to consume.
    }
}

// A data record of the service: its head, the word, the count, the data.
std::vector<uint32_t> DataRecord(const uint8_t* data, size_t length)
{
    // Room for the head, the data and four spare bytes, rounded up to words: length 5 gives
    // (16+5+4+3)/4 = 7 words, and word 0 gets 25.
    std::vector<uint32_t> record((kHead + length + 4 + 3) / 4, 0);
    record[0] = static_cast<uint32_t>(length + 20);
    record[1] = 8;
    record[3] = static_cast<uint32_t>(length);
    std::memcpy(reinterpret_cast<uint8_t*>(record.data()) + kHead, data, length);
    return record;
}

} // namespace

struct TOrvane::Service {
    Platform::Library Module;
    AdcOpenFunction Open = nullptr;
    AdcCloseFunction CloseSession = nullptr;
    AdcAttributeGetFunction AttributeGet = nullptr;
    AdcAttributeSetFunction AttributeSet = nullptr;
    AdcAttributeSetFunction AttributeStore = nullptr;
    AdcHostGetFunction AttributeGetHost = nullptr;
    AdcHostSetFunction AttributeStoreHost = nullptr;
    AdcValueFunction GetConnectionStatus = nullptr;
    AdcValueFunction GetBluetoothStatus = nullptr;
    AdcRegisterForEventsFunction RegisterForEvents = nullptr;
    AdcReadEventQueueFunction ReadEventQueue = nullptr;
    AdcReadRawFunction ReadRaw = nullptr;
    AdcReadRawQueueFunction ReadRawQueue = nullptr;
    AdcWriteRawFunction WriteRaw = nullptr;

    // The service with every entry point, or null.
    static std::unique_ptr<Service> Bind()
    {
        // Null when the library does not load or any entry point is missing; m_service then stays
        // null and the next Open tries again.
        auto loaded = Platform::Library::Load(L"ADCSVCAPI.dll");
        if (!loaded)
            return nullptr;
        auto service = std::make_unique<Service>();
        service->Module = std::move(loaded.Value());
        bool complete = true;
        // A missing name clears complete, but binding goes on, so every slot is tried.
        auto bind = [&](auto& slot, const char* name) {
            auto found = service->Module.GetFunction(name);
            if (found)
                slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(found.Value());
            else
                complete = false;
        };
        bind(service->Open, "ADCAPI_Open");
        bind(service->CloseSession, "ADCAPI_Close");
        bind(service->AttributeGet, "ADCAPI_AttributeGet");
        bind(service->AttributeSet, "ADCAPI_AttributeSet");
        bind(service->AttributeStore, "ADCAPI_AttributeStore");
        bind(service->AttributeGetHost, "ADCAPI_AttributeGetHost");
        bind(service->AttributeStoreHost, "ADCAPI_AttributeStoreHost");
        bind(service->GetConnectionStatus, "ADCAPI_GetConnectionStatus");
        bind(service->GetBluetoothStatus, "ADCAPI_GetBlueToothConnectionStatus");
        bind(service->RegisterForEvents, "ADCAPI_RegisterForEvents");
        bind(service->ReadEventQueue, "ADCAPI_ReadEventQueue");
        bind(service->ReadRaw, "ADCAPI_ReadRawChannel");
        bind(service->ReadRawQueue, "ADCAPI_ReadRawChannelQueue");
        bind(service->WriteRaw, "ADCAPI_WriteRawChannel");
        return complete ? std::move(service) : nullptr;
    }
};

// An eventfd that could not be made stays -1; Open then answers false.
TOrvane::TOrvane(std::wstring_view name, std::wstring_view settings)
    : TDevice(name)
    , m_baudCode(ParseBaudCode(settings))
    , m_readFd(MakeEventFd())
    , m_notifyFd(MakeEventFd())
    , m_stopFd(MakeEventFd())
    , m_buffer(kBufferSize, 0)
{
}

// Close cancels the raw read and the event registration before the fds they refer to are closed;
// only fds that were made are closed.
TOrvane::~TOrvane()
{
    (void)TOrvane::Close();
    for (int fd : { m_readFd, m_notifyFd, m_stopFd })
        if (fd >= 0)
            ::close(fd);
}

uint8_t TOrvane::ParseBaudCode(std::wstring_view settings)
{
    // Only the text before the first ';' is the rate: "19200;x" gives code 7, while empty text, a
    // non-digit or more than 9 digits (which could overflow int32) gives the default.
    const std::wstring_view rate = settings.substr(0, settings.find(L';'));
    if (rate.empty() || rate.size() > 9
        || !std::all_of(rate.begin(), rate.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return kDefaultBaudCode;
    const int32_t value = static_cast<int32_t>(std::wcstol(std::wstring(rate).c_str(), nullptr, 10));
    for (const BaudEntry& entry : kBaudCodes)
        if (entry.Rate == value)
            return entry.Code;
    return kDefaultBaudCode;
}

// 0 for a code that is not in the table.
int32_t TOrvane::BaudOfCode(uint8_t code)
{
    for (const BaudEntry& entry : kBaudCodes)
        if (entry.Code == code)
            return entry.Rate;
    return 0;
}

bool TOrvane::IsSame(const TDevice& other) const
{
    // Both names must be non-empty and equal ignoring case, so an unnamed device matches no
    // device, not even itself.
    const auto* same = dynamic_cast<const TOrvane*>(&other);
    return same && !GetName().empty() && !same->GetName().empty()
        && Platform::EqualsNoCase(GetName(), same->GetName());
}

// Any nonzero answer from AttributeGet is failure and leaves value untouched.
bool TOrvane::ReadByteAttribute(AdcHandle handle, uint32_t id, uint8_t& value) const
{
    char type = 0;
    uint8_t byte = 0;
    uint32_t length = 0;
    if (m_service->AttributeGet(handle, id, &type, &byte, 1, &length) != 0)
        return false;
    value = byte;
    return true;
}

bool TOrvane::CheckRawSetup(AdcHandle handle)
{
    // Bytes 0-3 of the host "RAW" setup must be 0, the baud code, 5 and 20; bytes 4-7 keep what
    // the service holds.
    std::array<uint8_t, 8> wanted { 0, m_baudCode, 5, 20, 0, 0, 0, 0 };
    std::array<uint8_t, 8> host {};
    uint32_t length = 0;
    const bool read = m_service->AttributeGetHost(handle, "RAW", host.data(), 8, &length) == 0;
    // A failed read, a wrong length or a mismatch stores the setup again; after a failed read host
    // is all zero, so bytes 4-7 are stored as zero.
    if (!read || length != 8 || !std::equal(wanted.begin(), wanted.begin() + 4, host.begin())) {
        std::copy(host.begin() + 4, host.end(), wanted.begin() + 4); // bytes 4-7 as read
        if (m_service->AttributeStoreHost(handle, "RAW", wanted.data(), 8) != 0)
            return false;
    }
    uint8_t mode = 0;
    if (!ReadByteAttribute(handle, kModeAttribute, mode))
        return false;
    // The mode before raw is remembered for Close to restore; when it is raw already, m_savedMode
    // keeps what Open read.
    if (mode != kRawMode) {
        m_savedMode = mode;
        if (m_service->AttributeSet(handle, kModeAttribute, &kRawMode, 1) != 0)
            return false;
    }
    return true;
}

bool TOrvane::Open(const wchar_t*)
{
    // An open device answers true at once; the port text is not used.
    std::lock_guard guard(m_openLock);
    if (IsOpen())
        return true;
    if (!m_service)
        m_service = Service::Bind();
    if (!m_service || m_readFd < 0 || m_notifyFd < 0 || m_stopFd < 0)
        return false;
    // m_handle stays 0 until every step below succeeds, so Send and Receive see the device closed
    // meanwhile.
    const AdcHandle handle = m_service->Open(kChannel, "VekAgent");
    if (handle == 0)
        return false;
    // Undoes the event registration and the session for every failure after the session opened.
    auto fail = [&] {
        (void)m_service->RegisterForEvents(handle, -1);
        (void)m_service->CloseSession(handle);
        return false;
    };
    // The Bluetooth scanner mode must be off; the service needs time to
    // switch it.
    uint8_t bluetoothMode = 0;
    if (!ReadByteAttribute(handle, kBluetoothModeAttribute, bluetoothMode))
        return fail();
    if (bluetoothMode != 0) {
        const uint8_t off = 0;
        if (m_service->AttributeStore(handle, kBluetoothModeAttribute, &off, 1) != 0)
            return fail();
        Platform::Sleep(kModeChangeMs);
    }
    // A failed status query leaves the stored status as it was.
    uint32_t status = 5;
    if (m_service->GetConnectionStatus(handle, &status) == 0)
        m_connectionStatus = status;
    status = 2;
    if (m_service->GetBluetoothStatus(handle, &status) == 0)
        m_bluetoothStatus = status;
    uint8_t value = 0;
    if (ReadByteAttribute(handle, kModeAttribute, value))
        m_savedMode = value;
    // A failed read counts as 0, which keeps IsReady from waiting for Bluetooth.
    m_attribute545 = ReadByteAttribute(handle, kScannerAttribute, value) ? value : 0;
    if (!CheckRawSetup(handle))
        return fail();
    if (m_bluetoothStatus == 0)
        m_bluetoothEvent.Set();
    else
        m_bluetoothEvent.Reset();
    // Signals left from an earlier session, including the stop of the last Close, are consumed;
    // otherwise the first wait would return at once.
    for (int fd : { m_readFd, m_notifyFd, m_stopFd })
        DrainFd(fd);
    if (m_service->RegisterForEvents(handle, m_notifyFd) != 0)
        return fail();
    // A fresh head with count 0 at offset 12, so Receive holds no bytes and waits for the read
    // signal.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    const uint32_t head[4] = { static_cast<uint32_t>(kBufferSize), 8, 0, 0 };
    std::memcpy(m_buffer.data(), head, sizeof head);
    m_position = 0;
    if (m_service->ReadRaw(handle, static_cast<uint32_t>(m_readFd), nullptr, 0) != 0)
        return fail();
    // Set last: from here Send and Receive work.
    m_handle = handle;
    return true;
}

bool TOrvane::Close()
{
    std::lock_guard guard(m_openLock);
    // A closed device answers false.
    const AdcHandle handle = m_handle.load();
    if (handle == 0)
        return false;
    (void)m_service->ReadRaw(handle, 0, nullptr, 0); // cancel the submitted read
    (void)m_service->RegisterForEvents(handle, -1);
    // Restores the mode that Open found when it was not raw already.
    if (const uint8_t saved = m_savedMode; saved != kRawMode)
        (void)m_service->AttributeSet(handle, kModeAttribute, &saved, 1);
    // m_handle is cleared only when the session actually closes.
    if (m_service->CloseSession(handle) == 0)
        m_handle = 0;
    // The stop fd is not drained here, so every later wait returns stop at once until the next
    // Open.
    SignalFd(m_stopFd); // a waiting Receive returns
    // Wakes a Send waiting in IsReady.
    m_bluetoothEvent.Set();
    return false;
}

bool TOrvane::IsReady()
{
    // Waits, up to 15 s, for Bluetooth status 0 only with connection status 3, attribute 545
    // nonzero and Bluetooth status not 0; ready means connection status 0 or 1, or Bluetooth
    // status 0.
    if (m_connectionStatus == 3 && m_attribute545 != 0 && m_bluetoothStatus != 0)
        (void)m_bluetoothEvent.Wait(kBluetoothWaitMs);
    return m_connectionStatus == 0 || m_connectionStatus == 1 || m_bluetoothStatus == 0;
}

int32_t TOrvane::Send(TTarget*, const uint8_t* data, size_t length)
{
    const AdcHandle handle = m_handle.load();
    if (handle == 0)
        return -1;
    // Not ready sends nothing and answers 0, not an error.
    if (!IsReady())
        return 0;
    std::vector<uint32_t> block = DataRecord(data, length);
    AdcStatusRecord status {};
    status.Head = { 16, 8 };
    if (m_service->WriteRaw(handle, 0, reinterpret_cast<AdcDataRecord*>(block.data()), &status, -1) != 0)
        return -1;
    return static_cast<int32_t>(length);
}

bool TOrvane::HandleEvent(AdcHandle handle)
{
    uint32_t type = 0;
    const int32_t read = m_service->ReadEventQueue(handle, &type);
    // 1 means the queue is empty; any other nonzero answer is failure, which Receive turns into
    // -1.
    if (read == 1)
        return true; // nothing (more) waits
    if (read != 0)
        return false;
    // One event is taken per call; re-signalling makes the next wait return so the queue is read
    // until it answers 1.
    SignalFd(m_notifyFd); // more may wait: look again on the next round
    uint32_t value = 0;
    switch (type) {
    case 0:
    case 1:
        (void)CheckRawSetup(handle);
        if (uint8_t byte = 0; ReadByteAttribute(handle, kScannerAttribute, byte))
            m_attribute545 = byte;
        break;
    // Events 10 and 11 keep m_bluetoothEvent in step with Bluetooth status 0, which IsReady waits
    // on.
    case 10:
        m_bluetoothStatus = 1;
        m_bluetoothEvent.Reset();
        break;
    case 11:
        m_bluetoothStatus = 0;
        m_bluetoothEvent.Set();
        break;
    case 12:
        if (m_service->GetConnectionStatus(handle, &value) == 0)
            m_connectionStatus = value;
        break;
    default:
        break;
    }
    return true;
}

// Answers 2 for stop, 0 for data, 1 for an event and -1 on failure; stop is checked first so Close
// wins over pending data, and without withRead only the event and stop fds are polled.
int TOrvane::WaitForEvents(bool withRead) const
{
    for (;;) {
        pollfd fds[3] = { { m_readFd, POLLIN, 0 }, { m_notifyFd, POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };
        const int ready = withRead ? ::poll(fds, 3, -1) : ::poll(fds + 1, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        if (fds[2].revents)
            return 2;
        if (withRead && fds[0].revents) {
            DrainFd(m_readFd);
            return 0;
        }
        if (fds[1].revents) {
            DrainFd(m_notifyFd);
            return 1;
        }
        return -1;
    }
}

// Word 3 gives the queue the capacity and comes back with the count; on 0 the count is clamped to
// the capacity and the bytes copied behind the head.
int32_t TOrvane::Refill(AdcHandle handle)
{
    std::vector<uint32_t> record(kBufferSize / 4, 0);
    record[0] = static_cast<uint32_t>(kBufferSize);
    record[1] = 8;
    record[3] = static_cast<uint32_t>(kBufferSize - kHead);
    const int32_t read = m_service->ReadRawQueue(handle, 0, reinterpret_cast<AdcDataRecord*>(record.data()));
    uint32_t count = 0;
    if (read == 0) {
        count = std::min<uint32_t>(record[3], static_cast<uint32_t>(kBufferSize - kHead));
        std::memcpy(m_buffer.data() + kHead, reinterpret_cast<const uint8_t*>(record.data()) + kHead, count);
    } else if (read == 1) {
        // Any other failure leaves a count of 0 and returns the answer.
        SignalFd(m_readFd); // nothing yet: look again
    }
    std::memcpy(m_buffer.data() + 12, &count, 4);
    // The new count at offset 12 and position 0 start the next copy at the first byte.
    m_position = 0;
    return read;
}

int32_t TOrvane::Receive(uint8_t* buffer, size_t size, TTarget*)
{
    AdcHandle handle = m_handle.load();
    if (handle == 0)
        return -1;
    if (!IsReady()) {
        // Nothing moves until the service tells of a change: wait for it
        // rather than ask again at once, and take it in.
        const int woke = WaitForEvents(false);
        // Returns 0 so the listener asks again; -1 on a failed wait or a closed device.
        if (woke == 1)
            (void)HandleEvent(handle);
        return woke < 0 || !IsOpen() ? -1 : 0;
    }
    size_t copied = 0;
    // A call stops at ETX plus four more bytes: 'a', ETX, four bytes, 'b' returns six bytes and
    // leaves 'b'; an ETX among the four starts the count again.
    int afterEtx = -1; // bytes still to take after an ETX; -1: none seen
    while (copied < size && afterEtx != 0) {
        uint32_t held = 0;
        std::memcpy(&held, m_buffer.data() + 12, 4);
        if (held > 0) {
            while (held > 0 && copied < size && afterEtx != 0) {
                const uint8_t byte = m_buffer[kHead + m_position++];
                --held;
                buffer[copied++] = byte;
                if (byte == kEtx)
                    afterEtx = 4;
                else if (afterEtx > 0)
                    --afterEtx;
            }
            // The count written back lets the next call resume at m_position.
            std::memcpy(m_buffer.data() + 12, &held, 4);
            continue;
        }
        const int woke = WaitForEvents(true);
        // Reloaded because Close may clear it while waiting; stop or a closed device ends the call
        // with what was copied.
        handle = m_handle.load();
        if (woke == 2 || handle == 0)
            break;
        if (woke < 0)
            return -1;
        if (woke == 1) {
            if (!HandleEvent(handle))
                return -1;
            // A link that is no longer ready ends the call with the bytes copied so far.
            if (!IsReady())
                break;
            continue;
        }
        // Refill answering 0 or 1 loops to copy or wait again.
        if (const int32_t read = Refill(handle); read != 0 && read != 1)
            return -1;
    }
    // After Close, bytes already copied are still returned; with none, -1.
    if (!IsOpen())
        return copied > 0 ? static_cast<int32_t>(copied) : -1;
    return static_cast<int32_t>(copied);
}

} // namespace VekAgent
