// VekRFID: the RFID reader's library on the simulated terminal ("VekRFID.dll").
//
// The reader reads one tag per submitted read: while a read is pending and
// the reader is enabled, a watcher thread takes the next tag injected into
// the simulator (veksim rfid), keeps it as the current data and posts the
// notification message 0xC00 to the window given to VEKRFID_Initialize.
// Tags are wide text of the tag's bytes (Windows-1252).
#include "StandIn.h"

#include "platform/MessageQueue.h"
#include "platform/Text.h"

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Platform::SimulatorControl;

constexpr uint32_t kNotificationMessage = 0xC00;

class Reader {
public:
    ~Reader() { Stop(); }

    int Initialize(uintptr_t window)
    {
        std::lock_guard guard(m_lock);
        m_window = window;
        if (m_watcher.joinable())
            return 1;
        m_control = StandIn::Simulator();
        if (!m_control)
            return 0;
        m_stop = false;
        m_watcher = std::thread([this] { Watch(); });
        return 1;
    }

    void Stop()
    {
        if (auto control = StandIn::StopWatcher(m_lock, m_stop, m_control, m_watcher))
            control->SetRfidReading(false);
    }

    template <typename Action>
    int With(Action action)
    {
        std::lock_guard guard(m_lock);
        return action();
    }

    void SetReading(bool reading)
    {
        std::shared_ptr<SimulatorControl> control;
        bool active = false;
        {
            std::lock_guard guard(m_lock);
            m_reading = reading;
            active = reading && m_enabled;
            control = m_control;
        }
        if (control)
            control->SetRfidReading(active);
    }

    // Guarded by m_lock.
    std::mutex m_lock;
    bool m_enabled = true;
    bool m_reading = false;
    std::wstring m_data;
    bool m_dataReady = false;

private:
    void Watch()
    {
        StandIn::WatchSimulator(m_lock, m_stop, *m_control, kNotificationMessage, [this]() -> uintptr_t {
            if (!m_enabled || !m_reading)
                return 0;
            std::optional<std::string> tag = m_control->TakeRfidTag();
            if (!tag)
                return 0;
            m_data = Platform::AnsiToWide(*tag);
            m_dataReady = true;
            m_reading = false;
            return m_window;
        }, [this] { m_control->SetRfidReading(false); });
    }

    uintptr_t m_window = 0; // guarded by m_lock
    bool m_stop = false;    // guarded by m_lock
    std::shared_ptr<SimulatorControl> m_control;
    std::thread m_watcher;
};

Reader& TheReader()
{
    static Reader reader;
    return reader;
}

} // namespace

STANDIN_EXPORT int VEKRFID_Initialize(uintptr_t window)
{
    return TheReader().Initialize(window);
}

STANDIN_EXPORT int VEKRFID_Uninitialize()
{
    TheReader().Stop();
    return 1;
}

STANDIN_EXPORT int VEKRFID_Enable()
{
    TheReader().With([] { TheReader().m_enabled = true; return 1; });
    return 1;
}

STANDIN_EXPORT int VEKRFID_Disable()
{
    TheReader().With([] { TheReader().m_enabled = false; return 1; });
    TheReader().SetReading(false);
    return 1;
}

STANDIN_EXPORT int VEKRFID_IsEnabled()
{
    return TheReader().With([] { return TheReader().m_enabled ? 1 : 0; });
}

STANDIN_EXPORT int VEKRFID_SubmitRead(int)
{
    TheReader().SetReading(true);
    return 1;
}

STANDIN_EXPORT int VEKRFID_CancelRead()
{
    TheReader().SetReading(false);
    return 1;
}

STANDIN_EXPORT int VEKRFID_OnRFIDDone(uintptr_t, intptr_t)
{
    return TheReader().With([] { return TheReader().m_dataReady ? 1 : 0; });
}

STANDIN_EXPORT int VEKRFID_GetDataLength()
{
    return TheReader().With([] { return TheReader().m_dataReady ? static_cast<int>(TheReader().m_data.size()) : 0; });
}

// Copies the tag and its terminating zero when it fits in size characters.
STANDIN_EXPORT int VEKRFID_GetData(wchar_t* buffer, int size)
{
    return TheReader().With([&] {
        Reader& reader = TheReader();
        if (!reader.m_dataReady || buffer == nullptr || size <= 0
            || reader.m_data.size() + 1 > static_cast<size_t>(size))
            return 0;
        std::wmemcpy(buffer, reader.m_data.c_str(), reader.m_data.size() + 1);
        return 1;
    });
}

STANDIN_EXPORT char* GetDllVersion(char* buffer)
{
    return StandIn::CopyVersion(buffer, "1.00 simulated RFID");
}
