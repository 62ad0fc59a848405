// Stand-in for the terminal's ADC scanning service ("adcsvcapi.dll").
//
// Labels come from the simulator control: a label injected by a tool or a test
// is handed to the first open session that has scanning enabled and a read
// submitted, and that session's event is signalled. A watcher thread, started
// when a session first enables scanning, wakes on every change of the
// simulator state; it ends when the library is unloaded. Before it starts,
// the calls of the sessions deliver and keep the simulator's scan flag. Decoder settings live in this process;
// attributes and host interfaces live in the simulator (they outlast a run).
//
// The raw channel reaches the host side of a cradle: the far end set with
// `veksim link adc HOST:PORT` (platform/terminal/SimulatedPeer.h), connected
// when a session first uses the channel. While the far end is set and its
// peer has not ended the connection, the connection status is "cradle"
// (0); otherwise it is the USB cable (2) while the terminal's USB link is
// attached, else 5 with no Bluetooth scanner, that is, not connected.
//
// A reader may instead submit a raw read with an event (ReadRawChannel with
// an eventfd): a pump thread then takes what the host side sends into the
// raw queue (ReadRawChannelQueue) and signals the event; when the host side
// ends its connection the pump tells the sessions registered for service
// events (RegisterForEvents, ReadEventQueue: type 12, the connection status
// changed) and connects again to the far end until it answers, telling them
// once more when it does.
#include "StandIn.h"
#include "platform/terminal/SimulatedPeer.h"
#include "platform/terminal/AdcApi.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/terminal/TerminalProfile.h"
#include "platform/UsbLink.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#define ADC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Platform::SimulatorControl;

constexpr int32_t kFailed = -1;
constexpr int32_t kBadHandle = -2;
constexpr int32_t kBadRecord = -3;
constexpr int32_t kNoLabel = -4;
constexpr int32_t kNotSupported = -6;

struct Session {
    bool ScanEnabled = false;
    int EventFd = -1;
    bool ReadPending = false;
    std::optional<SimulatorControl::Label> Ready;
    int RawEventFd = -1;          // a submitted raw read's event; -1: none
    int NotifyFd = -1;            // service events; -1: not registered
    std::deque<uint32_t> Events;  // service events not read yet
};

void Signal(int eventFd)
{
    uint64_t one = 1;
    if (eventFd >= 0 && write(eventFd, &one, sizeof one) < 0) {
        // A closed event loses the signal; what it told stays queued.
    }
}

class AdcService {
public:
    ~AdcService() { (void)StandIn::StopWatcher(m_lock, m_stop, m_control, m_watcher); }

    AdcHandle Open()
    {
        std::lock_guard guard(m_lock);
        if (!m_control) {
            auto control = SimulatorControl::ForCurrentTerminal();
            if (!control.Ok())
                return 0;
            m_control = control.Value();
            Platform::TerminalProfile profile = Platform::TerminalProfile::Load();
            m_supported = profile.SupportedDecoders;
            m_enabled.clear();
            for (char code : profile.EnabledDecoders) {
                if (m_supported.find(code) != std::string::npos)
                    m_enabled.push_back(code);
            }
            m_reader = {};
            m_reader.ReaderType = static_cast<uint32_t>(profile.ReaderType);
            m_reader.Aim = 1;
            DeliverLocked(); // what an ended process left: no session here scans yet
        }
        AdcHandle handle = m_next++;
        m_sessions[handle] = {};
        return handle;
    }

    // answers whether it was the last session
    int32_t Close(AdcHandle handle, bool& last)
    {
        std::lock_guard guard(m_lock);
        const int32_t result = m_sessions.erase(handle) ? 0 : kBadHandle;
        last = m_sessions.empty();
        return result;
    }

    template <typename Action>
    int32_t WithSession(AdcHandle handle, Action action)
    {
        std::lock_guard guard(m_lock);
        auto found = m_sessions.find(handle);
        if (found == m_sessions.end())
            return kBadHandle;
        return action(found->second);
    }

    // Hands queued labels to sessions waiting for one. Caller holds m_lock.
    void DeliverLocked()
    {
        if (!m_control)
            return;
        bool anyEnabled = false;
        for (auto& [handle, session] : m_sessions) {
            anyEnabled = anyEnabled || session.ScanEnabled;
            if (!session.ScanEnabled || !session.ReadPending || session.Ready)
                continue;
            std::optional<SimulatorControl::Label> label = m_control->TakeLabel();
            if (!label)
                break;
            session.Ready = std::move(label);
            session.ReadPending = false;
            uint64_t one = 1;
            if (session.EventFd >= 0 && write(session.EventFd, &one, sizeof one) < 0) {
                // A closed event loses the signal; the label stays ready for the next read.
            }
        }
        if (m_control->IsScanEnabled() != anyEnabled)
            m_control->SetScanEnabled(anyEnabled);
        // The watcher starts with the first session that scans: until then
        // the simulator's changes bring nothing to deliver here.
        if (anyEnabled && !m_stop && !m_watcher.joinable())
            m_watcher = std::thread([this] { Watch(); });
    }

    // A service event for every session registered for them.
    void PostEvent(uint32_t type)
    {
        std::lock_guard guard(m_lock);
        for (auto& [handle, session] : m_sessions) {
            if (session.NotifyFd < 0 || session.Events.size() >= 64)
                continue;
            session.Events.push_back(type);
            Signal(session.NotifyFd);
        }
    }
    // Signals every submitted raw read; false when none is left.
    bool SignalRawReaders()
    {
        std::lock_guard guard(m_lock);
        bool any = false;
        for (auto& [handle, session] : m_sessions) {
            if (session.RawEventFd >= 0) {
                Signal(session.RawEventFd);
                any = true;
            }
        }
        return any;
    }
    bool AnyRawReader()
    {
        std::lock_guard guard(m_lock);
        return std::any_of(m_sessions.begin(), m_sessions.end(), [](const auto& entry) { return entry.second.RawEventFd >= 0; });
    }

    std::mutex m_lock;
    std::map<AdcHandle, Session> m_sessions; // guarded by m_lock
    std::string m_supported;                 // guarded by m_lock
    std::string m_enabled;                   // guarded by m_lock
    AdcReaderParams m_reader {};             // guarded by m_lock
    AdcScanParams m_scan {};                 // guarded by m_lock
    std::map<char, AdcDecoderParams> m_decoders; // guarded by m_lock
    AdcUpcEanParams m_upcEan {};             // guarded by m_lock
    std::shared_ptr<SimulatorControl> m_control;

private:
    void Watch()
    {
        for (;;) {
            uint32_t seen = m_control->GetChangeCount();
            {
                std::lock_guard guard(m_lock);
                if (m_stop)
                    return;
                DeliverLocked();
            }
            m_control->WaitForChange(seen);
        }
    }

    AdcHandle m_next = 1;    // guarded by m_lock
    bool m_stop = false;     // guarded by m_lock
    std::thread m_watcher;
};

AdcService& Service()
{
    static AdcService service;
    return service;
}

template <typename Record>
bool Fits(const Record* record)
{
    return record && record->Head.AllocatedSize >= sizeof(Record);
}

// Runs an action on a caller's record under the session lock. A record too
// small for its type is refused before the handle is looked at.
template <typename Record, typename Action>
int32_t WithRecord(AdcHandle handle, Record* record, Action action)
{
    if (!Fits(record))
        return kBadRecord;
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session& session) { return action(service, session); });
}

// Hands a stored record to the caller: the caller's allocation stays, the
// used size is the record's own.
template <typename Record>
void CopyOut(Record* out, const Record& stored)
{
    uint32_t allocated = out->Head.AllocatedSize;
    *out = stored;
    out->Head = { allocated, sizeof(Record) };
}

} // namespace

ADC_EXPORT AdcHandle ADCAPI_Open(uint32_t mode, const char* clientName)
{
    (void)mode;
    (void)clientName;
    return Service().Open();
}

static void ForgetRawHost();

ADC_EXPORT int32_t ADCAPI_Close(AdcHandle handle)
{
    bool last = false;
    const int32_t result = Service().Close(handle, last);
    if (last)
        ForgetRawHost(); // the next session connects afresh
    return result;
}

ADC_EXPORT int32_t ADCAPI_ScanEnable(AdcHandle handle, uint32_t on)
{
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session& session) {
        session.ScanEnabled = on != 0;
        service.DeliverLocked();
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_SoftTrigger(AdcHandle handle, uint32_t on)
{
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        service.m_control->SetTriggerPressed(on != 0);
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_ReadLabel(AdcHandle handle, int eventFd, AdcLabel* label, int32_t timeoutMs)
{
    (void)timeoutMs;
    return WithRecord(handle, label, [&](AdcService& service, Session& session) {
        session.EventFd = eventFd;
        session.ReadPending = true;
        service.DeliverLocked();
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_ReadLabelQueue(AdcHandle handle, AdcLabel* label)
{
    return WithRecord(handle, label, [&](AdcService&, Session& session) {
        if (!session.Ready)
            return kNoLabel;
        size_t room = std::min<size_t>(label->DataLength, sizeof label->Data);
        if (session.Ready->Data.size() > room)
            return kBadRecord; // the label stays ready for a larger record
        label->Type = session.Ready->Type;
        label->Status = 0;
        label->DataLength = static_cast<uint32_t>(session.Ready->Data.size());
        std::memcpy(label->Data, session.Ready->Data.data(), session.Ready->Data.size());
        label->Head.UsedSize = sizeof(AdcLabel);
        session.Ready.reset();
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_FlushReadLabel(AdcHandle handle)
{
    return Service().WithSession(handle, [&](Session& session) {
        session.ReadPending = false;
        session.Ready.reset();
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_GetReaderParams(AdcHandle handle, AdcReaderParams* params)
{
    return WithRecord(handle, params, [&](AdcService& service, Session&) {
        CopyOut(params, service.m_reader);
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_SetReaderParams(AdcHandle handle, AdcReaderParams* params)
{
    return WithRecord(handle, params, [&](AdcService& service, Session&) {
        if (params->Aim > 4 || params->Focus > 1)
            return kFailed;
        service.m_reader.Aim = params->Aim;
        service.m_reader.Focus = params->Focus;
        return 0;
    });
}

static int32_t FillList(AdcDecoderList* list, const std::string& codes)
{
    if (!Fits(list))
        return kBadRecord;
    size_t count = std::min(codes.size(), sizeof list->Codes - 1);
    list->Count = static_cast<uint32_t>(count);
    std::memset(list->Codes, 0, sizeof list->Codes);
    std::memcpy(list->Codes, codes.data(), count);
    list->Head.UsedSize = sizeof(AdcDecoderList);
    return 0;
}

ADC_EXPORT int32_t ADCAPI_GetSupportedDecoders(AdcHandle handle, AdcDecoderList* list)
{
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) { return FillList(list, service.m_supported); });
}

ADC_EXPORT int32_t ADCAPI_GetEnabledDecoders(AdcHandle handle, AdcDecoderList* list)
{
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) { return FillList(list, service.m_enabled); });
}

ADC_EXPORT int32_t ADCAPI_SetEnabledDecoders(AdcHandle handle, AdcDecoderList* list)
{
    return WithRecord(handle, list, [&](AdcService& service, Session&) {
        // The list ends at its zero byte (bounded by the record).
        std::string codes(list->Codes, strnlen(list->Codes, sizeof list->Codes));
        for (char code : codes) {
            if (service.m_supported.find(code) == std::string::npos)
                return kNotSupported;
        }
        service.m_enabled = codes;
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_GetScanParameters(AdcHandle handle, AdcScanParams* params)
{
    return WithRecord(handle, params, [&](AdcService& service, Session&) {
        if (service.m_scan.Head.AllocatedSize == 0)
            service.m_scan.DecodeBeepTime = 200;
        CopyOut(params, service.m_scan);
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_SetScanParameters(AdcHandle handle, AdcScanParams* params)
{
    return WithRecord(handle, params, [&](AdcService& service, Session&) {
        service.m_scan = *params;
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_GetDecoderParams(AdcHandle handle, char decoder, AdcDecoderParams* params)
{
    return WithRecord(handle, params, [&](AdcService& service, Session&) {
        if (service.m_supported.find(decoder) == std::string::npos)
            return kNotSupported;
        auto found = service.m_decoders.find(decoder);
        if (found == service.m_decoders.end()) {
            AdcDecoderParams fresh {};
            fresh.Length1 = 4;
            fresh.Length2 = 55;
            found = service.m_decoders.emplace(decoder, fresh).first;
        }
        CopyOut(params, found->second);
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_SetDecoderParams(AdcHandle handle, char decoder, AdcDecoderParams* params)
{
    return WithRecord(handle, params, [&](AdcService& service, Session&) {
        if (service.m_supported.find(decoder) == std::string::npos)
            return kNotSupported;
        service.m_decoders[decoder] = *params;
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_GetUPCEANParams(AdcHandle handle, AdcUpcEanParams* params)
{
    return WithRecord(handle, params, [&](AdcService& service, Session&) {
        CopyOut(params, service.m_upcEan);
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_SetUPCEANParams(AdcHandle handle, AdcUpcEanParams* params)
{
    return WithRecord(handle, params, [&](AdcService& service, Session&) {
        service.m_upcEan = *params;
        return 0;
    });
}

// --- Host connections ------------------------------------------------------------
// The simulated scanner is built in: no cradle, no Bluetooth scanner.

static int32_t AnswerValue(AdcHandle handle, uint32_t* value, uint32_t answer)
{
    if (!value)
        return kBadRecord;
    return Service().WithSession(handle, [&](Session&) {
        *value = answer;
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_GetDataConnectionType(AdcHandle handle, uint32_t* value)
{
    return AnswerValue(handle, value, 0);
}
ADC_EXPORT int32_t ADCAPI_GetUSBConnectionType(AdcHandle handle, uint32_t* value)
{
    return AnswerValue(handle, value, 0);
}
ADC_EXPORT int32_t ADCAPI_GetRS232ConnectionType(AdcHandle handle, uint32_t* value)
{
    return AnswerValue(handle, value, 0);
}
ADC_EXPORT int32_t ADCAPI_GetBlueToothConnectionType(AdcHandle handle, uint32_t* value)
{
    return AnswerValue(handle, value, 0);
}
ADC_EXPORT int32_t ADCAPI_GetBlueToothConnectionStatus(AdcHandle handle, uint32_t* value)
{
    return AnswerValue(handle, value, 1);
}
// The raw channel's connection to the host side; defined below.
static bool RawHostReachable();

// The terminal on its USB cable (the link `veksim usb attach` plugs in): the
// service tells the cable (2) while no cradle's host answers. It is asked,
// not followed: no service event tells a change of the cable.
static bool OnUsbCable()
{
    return Platform::GetUsbLinkState().Attached;
}

ADC_EXPORT int32_t ADCAPI_GetConnectionStatus(AdcHandle handle, uint32_t* value)
{
    return AnswerValue(handle, value, RawHostReachable() ? 0 : OnUsbCable() ? 2 : 5);
}

// --- Attributes ----------------------------------------------------------------------

ADC_EXPORT int32_t ADCAPI_AttributeGet(AdcHandle handle, uint32_t id, char* type, void* buffer, uint32_t size,
    uint32_t* length)
{
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        auto attribute = service.m_control->GetAttribute(id);
        if (!attribute)
            return kFailed;
        if (type)
            *type = attribute->Type;
        if (buffer && attribute->Bytes.size() > size)
            return kBadRecord;
        if (buffer)
            std::memcpy(buffer, attribute->Bytes.data(), attribute->Bytes.size());
        if (length)
            *length = static_cast<uint32_t>(attribute->Bytes.size());
        return 0;
    });
}

static int32_t SetAttribute(AdcHandle handle, uint32_t id, const void* buffer, uint32_t size)
{
    if (!buffer || size > SimulatorControl::kMaxAttributeBytes)
        return kBadRecord;
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        auto attribute = service.m_control->GetAttribute(id);
        if (!attribute)
            return kFailed; // the service knows its attributes; it does not grow new ones
        attribute->Bytes.assign(static_cast<const char*>(buffer), size);
        return service.m_control->SetAttribute(id, *attribute).Ok() ? 0 : kFailed;
    });
}

ADC_EXPORT int32_t ADCAPI_AttributeSet(AdcHandle handle, uint32_t id, const void* buffer, uint32_t size)
{
    return SetAttribute(handle, id, buffer, size);
}

ADC_EXPORT int32_t ADCAPI_AttributeStore(AdcHandle handle, uint32_t id, const void* buffer, uint32_t size)
{
    return SetAttribute(handle, id, buffer, size);
}

ADC_EXPORT int32_t ADCAPI_AttributeGetHost(AdcHandle handle, const char* host, void* buffer, uint32_t size,
    uint32_t* length)
{
    if (!host || !buffer)
        return kBadRecord;
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        auto bytes = service.m_control->GetHostAttributes(host);
        if (!bytes)
            return kAdcNoHostAttributes;
        size_t count = std::min<size_t>(bytes->size(), size);
        std::memcpy(buffer, bytes->data(), count);
        if (length)
            *length = static_cast<uint32_t>(count);
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_AttributeStoreHost(AdcHandle handle, const char* host, const void* buffer, uint32_t size)
{
    if (!host || !buffer)
        return kBadRecord;
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        return service.m_control->SetHostAttributes(host, std::string_view(static_cast<const char*>(buffer), size)).Ok()
            ? 0
            : kFailed;
    });
}

ADC_EXPORT int32_t ADCAPI_AttributeDefaults(AdcHandle handle, const char* host)
{
    if (!host)
        return kBadRecord;
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        std::string_view name(host);
        std::string defaults = name == "RAW" ? std::string("\x00\x0A\x05\x14\x00\x00\x00\x00", 8)
            : name == "XUA"                  ? std::string("\x03\x00\x00\x00\x00\x00\x00\x00", 8)
                                             : std::string(8, '\0');
        return service.m_control->SetHostAttributes(name, defaults).Ok() ? 0 : kFailed;
    });
}

// --- The injection path ------------------------------------------------------------
// A label sent to the service joins the queue of scanned labels (a reader of
// the label channel gets it as if scanned); a key is kept among the
// synthesised keys, its modifier in the high byte of the flags.

namespace {

// The data of a record whose sizes hold together; none otherwise.
std::optional<std::string_view> RecordData(const AdcDataRecord* record)
{
    if (record == nullptr || record->Head.AllocatedSize < offsetof(AdcDataRecord, Data)
        || record->DataLength > record->Head.AllocatedSize - offsetof(AdcDataRecord, Data))
        return std::nullopt;
    return std::string_view(record->Data, record->DataLength);
}

bool StatusFits(const AdcStatusRecord* status)
{
    return status != nullptr && status->Head.AllocatedSize >= sizeof(AdcStatusRecord);
}

} // namespace

ADC_EXPORT int32_t ADCAPI_SendLabel(
    AdcHandle handle, uint32_t, AdcDataRecord* label, AdcStatusRecord* status, int32_t)
{
    const std::optional<std::string_view> data = RecordData(label);
    if (!data || !StatusFits(status) || data->size() > SimulatorControl::kMaxLabelBytes)
        return kBadRecord;
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        if (!service.m_control->InjectLabel(static_cast<uint8_t>(label->Word & 0xFF), *data).Ok())
            return kBadRecord;
        status->Result = 0;
        status->Head.UsedSize = sizeof(AdcStatusRecord);
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_SendKey(
    AdcHandle handle, uint32_t, uint32_t modifier, uint32_t keyCode, AdcStatusRecord* status, int32_t)
{
    if (!StatusFits(status) || modifier < 1 || modifier > 7 || keyCode > 255)
        return kBadRecord;
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        service.m_control->RecordKeyEvent(static_cast<uint8_t>(keyCode), modifier << 8);
        status->Result = 0;
        status->Head.UsedSize = sizeof(AdcStatusRecord);
        return 0;
    });
}

ADC_EXPORT int32_t ADCAPI_DataSessionStart(AdcHandle handle)
{
    return Service().WithSession(handle, [](Session&) { return 0; });
}

ADC_EXPORT int32_t ADCAPI_DataSessionEnd(AdcHandle handle)
{
    return Service().WithSession(handle, [](Session&) { return 0; });
}

// --- The raw channel -----------------------------------------------------------

namespace {

class RawChannel {
public:
    ~RawChannel() { StopPump(); }

    // The host side's connection: made on first use while the far end is
    // set; a pulled one stays pulled until the last session closes (or, while
    // the pump runs, until the far end answers again).
    std::shared_ptr<Platform::SimulatedPeer> Peer()
    {
        std::lock_guard guard(m_lock);
        if (!m_peer) {
            auto peer = Platform::SimulatedPeer::Connect("adc");
            if (peer)
                m_peer = std::move(peer.Value());
        }
        return m_peer;
    }
    bool Reachable()
    {
        std::lock_guard guard(m_lock);
        if (m_peer)
            return m_peer->IsUp();
        return !m_pumping && !Platform::SimulatedPeer::GetFarEnd("adc").empty();
    }
    void Forget()
    {
        StopPump();
        std::lock_guard guard(m_lock);
        m_peer.reset();
        m_queue.clear();
    }

    // Starts the pump when it does not run.
    void StartPump()
    {
        std::lock_guard guard(m_lock);
        if (m_pumping)
            return;
        if (m_pump.joinable())
            m_pump.join(); // a pump that ended by itself
        m_pumping = true;
        m_stop = false;
        m_pump = std::thread([this] { Pump(); });
    }

    // Up to room bytes of the raw queue; 0 when it is empty. What is left
    // signals the readers again.
    size_t Take(char* data, size_t room)
    {
        size_t count = 0;
        bool more = false;
        {
            std::lock_guard guard(m_lock);
            count = std::min(room, m_queue.size());
            std::copy_n(m_queue.begin(), count, data);
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
            more = !m_queue.empty();
        }
        if (more)
            (void)Service().SignalRawReaders();
        return count;
    }

private:
    static constexpr size_t kQueueLimit = 64 * 1024; // the host side waits beyond it
    static constexpr int kPollMs = 50;                // real time: the pump's round

    void StopPump()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_pump.joinable())
            m_pump.join();
        std::lock_guard guard(m_lock);
        m_pumping = false;
    }

    // Waits a round of real time; false once stopped.
    bool Pause()
    {
        std::unique_lock guard(m_lock);
        m_wake.wait_for(guard, std::chrono::milliseconds(kPollMs), [this] { return m_stop; });
        return !m_stop;
    }

    void Pump()
    {
        bool up = true; // as the sessions last heard
        char buffer[256];
        for (;;) {
            {
                std::lock_guard guard(m_lock);
                if (m_stop)
                    break;
            }
            if (!Service().AnyRawReader())
                break;
            std::shared_ptr<Platform::SimulatedPeer> peer = Peer();
            if (peer && peer->IsUp()) {
                if (!up) {
                    up = true;
                    Service().PostEvent(12);
                }
                bool full = false;
                {
                    std::lock_guard guard(m_lock);
                    full = m_queue.size() >= kQueueLimit;
                }
                const size_t got = full ? 0 : peer->Receive(buffer, sizeof buffer, kPollMs);
                if (got > 0) {
                    {
                        std::lock_guard guard(m_lock);
                        m_queue.insert(m_queue.end(), buffer, buffer + got);
                    }
                    (void)Service().SignalRawReaders();
                } else if (full && !Pause()) {
                    break;
                }
                continue;
            }
            // The host side went (or never came): tell, and try again.
            if (up) {
                up = false;
                Service().PostEvent(12);
            }
            {
                std::lock_guard guard(m_lock);
                m_peer.reset();
            }
            if (!Pause())
                break;
        }
        std::lock_guard guard(m_lock);
        m_pumping = false;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::shared_ptr<Platform::SimulatedPeer> m_peer; // guarded by m_lock; used outside it by one sender and one receiver
    std::deque<char> m_queue;                        // guarded by m_lock
    bool m_pumping = false;                          // guarded by m_lock
    bool m_stop = false;                             // guarded by m_lock
    std::thread m_pump;
};

RawChannel& Raw()
{
    static RawChannel channel;
    return channel;
}

// The service's raw mode: the host attributes "RAW" byte 2 = 5 and byte 3 =
// 10 or 20 (the channel's two timing settings), attribute 383 = 18.
int32_t RawReady(AdcHandle handle)
{
    AdcService& service = Service();
    return service.WithSession(handle, [&](Session&) {
        auto host = service.m_control->GetHostAttributes("RAW");
        auto mode = service.m_control->GetAttribute(383);
        const bool configured = host && host->size() >= 4 && (*host)[2] == 5 && ((*host)[3] == 10 || (*host)[3] == 20)
            && mode && mode->Bytes.size() == 1 && mode->Bytes[0] == 18;
        return configured ? 0 : kAdcRawNotConfigured;
    });
}

} // namespace

static bool RawHostReachable()
{
    return Raw().Reachable();
}

static void ForgetRawHost()
{
    Raw().Forget();
}

ADC_EXPORT int32_t ADCAPI_WriteRawChannel(
    AdcHandle handle, uint32_t, AdcDataRecord* data, AdcStatusRecord* status, int32_t)
{
    const std::optional<std::string_view> bytes = RecordData(data);
    if (!bytes || !StatusFits(status))
        return kBadRecord;
    if (const int32_t ready = RawReady(handle); ready != 0)
        return ready;
    std::shared_ptr<Platform::SimulatedPeer> peer = Raw().Peer();
    if (peer == nullptr || !peer->Send(bytes->data(), bytes->size()))
        return kAdcNoHost;
    status->Result = 0;
    status->Head.UsedSize = sizeof(AdcStatusRecord);
    return 0;
}

// eventFd 0: reads what the host side sent, waiting up to timeoutMs. An
// eventfd (above 0) submits the read instead: the answer comes at once and
// the event is signalled whenever bytes wait in the raw queue; data may then
// be null. Null data without an event cancels the session's submitted read.
ADC_EXPORT int32_t ADCAPI_ReadRawChannel(AdcHandle handle, uint32_t eventFd, AdcDataRecord* data, int32_t timeoutMs)
{
    if (eventFd == 0 && data == nullptr)
        return Service().WithSession(handle, [](Session& session) {
            session.RawEventFd = -1;
            return 0;
        });
    if (eventFd > 0 && eventFd <= static_cast<uint32_t>(INT32_MAX)) {
        if (const int32_t ready = RawReady(handle); ready != 0)
            return ready;
        const int32_t submitted = Service().WithSession(handle, [&](Session& session) {
            session.RawEventFd = static_cast<int>(eventFd);
            return 0;
        });
        if (submitted == 0) {
            Raw().StartPump();
            (void)Service().SignalRawReaders(); // bytes may already wait
        }
        return submitted;
    }
    if (data == nullptr || data->Head.AllocatedSize < offsetof(AdcDataRecord, Data))
        return kBadRecord;
    const size_t room = std::min<size_t>(data->DataLength, data->Head.AllocatedSize - offsetof(AdcDataRecord, Data));
    if (const int32_t ready = RawReady(handle); ready != 0)
        return ready;
    std::shared_ptr<Platform::SimulatedPeer> peer = Raw().Peer();
    const size_t got = peer != nullptr ? peer->Receive(data->Data, room, std::max(timeoutMs, 0)) : 0;
    if (got == 0)
        return kAdcRawNothingQueued;
    data->DataLength = static_cast<uint32_t>(got);
    data->Head.UsedSize = 8;
    return 0;
}

// What a submitted read has queued: up to DataLength bytes (bounded by the
// record); 1 when nothing waits.
ADC_EXPORT int32_t ADCAPI_ReadRawChannelQueue(AdcHandle handle, uint32_t, AdcDataRecord* data)
{
    if (data == nullptr || data->Head.AllocatedSize < offsetof(AdcDataRecord, Data))
        return kBadRecord;
    const size_t room = std::min<size_t>(data->DataLength, data->Head.AllocatedSize - offsetof(AdcDataRecord, Data));
    const int32_t known = Service().WithSession(handle, [](Session&) { return 0; });
    if (known != 0)
        return known;
    const size_t got = Raw().Take(data->Data, room);
    if (got == 0)
        return 1;
    data->DataLength = static_cast<uint32_t>(got);
    data->Head.UsedSize = 8;
    return 0;
}

// Service events to an eventfd (-1: no more).
ADC_EXPORT int32_t ADCAPI_RegisterForEvents(AdcHandle handle, int eventFd)
{
    return Service().WithSession(handle, [&](Session& session) {
        session.NotifyFd = eventFd;
        if (eventFd < 0)
            session.Events.clear();
        return 0;
    });
}

// The oldest service event's type; 1 when none waits.
ADC_EXPORT int32_t ADCAPI_ReadEventQueue(AdcHandle handle, uint32_t* type)
{
    if (type == nullptr)
        return kBadRecord;
    return Service().WithSession(handle, [&](Session& session) {
        if (session.Events.empty())
            return 1;
        *type = session.Events.front();
        session.Events.pop_front();
        return 0;
    });
}
