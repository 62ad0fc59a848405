#include "input/CVekDeviceWrappers.h"

#include "foundation/MainWindow.h"

#include <atomic>

namespace {

std::atomic<CVekDeviceWrappers*> g_processWrappers{nullptr};

uintptr_t MainWindowValue()
{
    return static_cast<uintptr_t>(GetMainWindowHandle());
}

} // namespace

CVekDeviceWrappers::CVekDeviceWrappers()
{
    CVekDeviceWrappers* none = nullptr;
    g_processWrappers.compare_exchange_strong(none, this);
}

CVekDeviceWrappers::~CVekDeviceWrappers()
{
    CVekDeviceWrappers* self = this;
    g_processWrappers.compare_exchange_strong(self, nullptr);
}

CVekDeviceWrappers* CVekDeviceWrappers::GetForProcess()
{
    return g_processWrappers.load();
}

void CVekDeviceWrappers::SetComponentRecorder(ComponentRecorder recorder)
{
    std::lock_guard guard(m_lock);
    m_recorder = std::move(recorder);
}

void CVekDeviceWrappers::SetInformationBox(InformationBox box)
{
    std::lock_guard guard(m_lock);
    m_box = std::move(box);
}

void CVekDeviceWrappers::Record(std::wstring_view component, std::wstring_view file, const CVekDeviceLibrary* wrapper)
{
    ComponentRecorder recorder;
    {
        std::lock_guard guard(m_lock);
        recorder = m_recorder;
    }
    if (recorder)
        recorder(component, file, wrapper != nullptr ? std::wstring_view(wrapper->GetVersionText()) : L"n/a");
}

template <typename T>
void CVekDeviceWrappers::Store(std::shared_ptr<T>& slot, std::shared_ptr<T> wrapper)
{
    {
        std::lock_guard guard(m_lock);
        if (std::shared_ptr<T> old = std::exchange(slot, std::move(wrapper)))
            m_retired.push_back(std::move(old));
    }
    FreeRetired(false);
}

void CVekDeviceWrappers::FreeRetired(bool everything)
{
    std::vector<std::shared_ptr<CVekDeviceLibrary>> unused;
    {
        std::lock_guard guard(m_lock);
        // A retired wrapper is reachable only from here: once its count is 1
        // nobody can take it again, and dropping the last reference below
        // runs its destructor (and the library's unloading) on this thread,
        // after every other holder's release.
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            if (everything || it->use_count() == 1) {
                unused.push_back(std::move(*it));
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }
}

int CVekDeviceWrappers::InitScanner(std::wstring_view fileName)
{
    std::shared_ptr<CVekScanner> scanner = GetScanner();
    if (scanner != nullptr && scanner->GetFileName() == fileName)
        return 1; // already loaded: not initialised again
    scanner = nullptr;
    if (!fileName.empty()) {
        scanner = CVekScanner::Create(fileName);
        Record(L"SCAN", fileName, scanner.get());
        if (scanner == nullptr)
            return 0;
    }
    Store(m_scanner, scanner);
    if (scanner == nullptr)
        return 1;
    if (scanner->Initialize(MainWindowValue()) != 0)
        return 1;
    (void)scanner->Uninitialize();
    Store(m_scanner, std::shared_ptr<CVekScanner>());
    InformationBox box;
    {
        std::lock_guard guard(m_lock);
        box = m_box;
    }
    if (box)
        box(kScannerFailedText);
    return 0;
}

int CVekDeviceWrappers::InitWLan(std::wstring_view fileName)
{
    std::shared_ptr<CVekWLan> wlan;
    if (!fileName.empty()) {
        wlan = CVekWLan::Create(fileName);
        Record(L"WLAN", fileName, wlan.get());
        if (wlan == nullptr)
            return 0;
    }
    Store(m_wlan, std::move(wlan));
    return 1;
}

int CVekDeviceWrappers::InitRfid(std::wstring_view fileName)
{
    std::shared_ptr<CVekRFID> rfid = GetRfid();
    if (rfid != nullptr && rfid->GetFileName() == fileName)
        return 1;
    rfid = nullptr;
    if (!fileName.empty()) {
        rfid = CVekRFID::Create(fileName);
        Record(L"RFID", fileName, rfid.get());
        if (rfid == nullptr)
            return 0;
    }
    Store(m_rfid, rfid);
    if (rfid != nullptr)
        (void)rfid->Initialize(MainWindowValue()); // the reader stays loaded whatever it answers
    return 1;
}

std::shared_ptr<CVekScanner> CVekDeviceWrappers::GetScanner() const
{
    std::lock_guard guard(m_lock);
    return m_scanner;
}

std::shared_ptr<CVekWLan> CVekDeviceWrappers::GetWLan() const
{
    std::lock_guard guard(m_lock);
    return m_wlan;
}

std::shared_ptr<CVekRFID> CVekDeviceWrappers::GetRfid() const
{
    std::lock_guard guard(m_lock);
    return m_rfid;
}

std::wstring CVekDeviceWrappers::GetVersionText(std::wstring_view component) const
{
    std::lock_guard guard(m_lock);
    const CVekDeviceLibrary* wrapper = component == L"SCAN" ? static_cast<const CVekDeviceLibrary*>(m_scanner.get())
        : component == L"WLAN"                              ? static_cast<const CVekDeviceLibrary*>(m_wlan.get())
        : component == L"RFID"                              ? static_cast<const CVekDeviceLibrary*>(m_rfid.get())
                                                            : nullptr;
    return wrapper != nullptr ? wrapper->GetVersionText() : L"n/a";
}

void CVekDeviceWrappers::ReleaseAll()
{
    if (auto scanner = GetScanner(); scanner != nullptr && scanner->IsInitialized())
        (void)scanner->Uninitialize();
    if (auto rfid = GetRfid())
        (void)rfid->Uninitialize();
    Store(m_scanner, std::shared_ptr<CVekScanner>());
    Store(m_wlan, std::shared_ptr<CVekWLan>());
    Store(m_rfid, std::shared_ptr<CVekRFID>());
    FreeRetired(true);
}
