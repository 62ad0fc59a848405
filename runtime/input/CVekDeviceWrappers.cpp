/*
 * Keeps one shared wrapper per device-library kind and swaps them under m_lock. Each Init method
 * goes through Load, which records a component row and hands the new wrapper to Store. Store puts
 * the old wrapper on m_retired, and FreeRetired drops it once the list holds its only reference.
 * The getters return copies of a slot, so a caller keeps its wrapper alive past any later
 * replacement. The recorder and information box are copied out under the lock and called after it
 * is released. The first set constructed registers itself as the process's set, which
 * ProcessScanner reads at each call.
 */
#include "input/CVekDeviceWrappers.h"

#include "foundation/MainWindow.h"

#include <atomic>

namespace {

// Stays null until a set is constructed; the compare-exchanges below let only the first set
// register and only that set clear it.
std::atomic<CVekDeviceWrappers*> g_processWrappers{nullptr};

uintptr_t MainWindowValue()
{
    return static_cast<uintptr_t>(GetMainWindowHandle());
}

// The scanner of the process's set, for code below this one.
std::shared_ptr<CVekScanner> ProcessScanner()
{
    const CVekDeviceWrappers* wrappers = CVekDeviceWrappers::GetForProcess();
    return wrappers != nullptr ? wrappers->GetScanner() : nullptr;
}

} // namespace

CVekDeviceWrappers::CVekDeviceWrappers()
{
    CVekDeviceWrappers* none = nullptr;
    // Stores this only while the pointer is still null, so a second set leaves the first one
    // registered.
    g_processWrappers.compare_exchange_strong(none, this);
    CVekScanner::SetProcessSource(&ProcessScanner);
}

CVekDeviceWrappers::~CVekDeviceWrappers()
{
    CVekDeviceWrappers* self = this;
    // Clears the pointer only if this set is the registered one.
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
    // The recorder is called without m_lock held, since std::mutex is not recursive and the
    // callback may reach this object again.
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
        // Any non-empty old wrapper moves to m_retired; storing an empty pointer is how a kind is
        // unloaded.
        if (std::shared_ptr<T> old = std::exchange(slot, std::move(wrapper)))
            m_retired.push_back(std::move(old));
    }
    // Runs after the lock is released; a just-retired wrapper that nobody else holds has a count
    // of 1 and is freed in this same call.
    FreeRetired(false);
}

void CVekDeviceWrappers::FreeRetired(bool everything)
{
    // Declared outside the locked block, so the wrappers destroyed at the end of the function are
    // destroyed after m_lock is released.
    std::vector<std::shared_ptr<CVekDeviceLibrary>> unused;
    {
        std::lock_guard guard(m_lock);
        // A retired wrapper is reachable only from here: once its count is 1
        // nobody can take it again, and dropping the last reference below
        // runs its destructor (and the library's unloading) on this thread,
        // after every other holder's release.
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            // With everything, an entry leaves the list whatever its count; its last remaining
            // holder then destroys it.
            if (everything || it->use_count() == 1) {
                unused.push_back(std::move(*it));
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }
}

template <typename T, typename Make>
CVekDeviceWrappers::LoadStep CVekDeviceWrappers::Load(std::shared_ptr<T>& slot, std::wstring_view component,
    std::wstring_view fileName, bool keepSameName, Make make, std::shared_ptr<T>& loaded)
{
    if (keepSameName) {
        std::lock_guard guard(m_lock);
        if (slot != nullptr && slot->GetFileName() == fileName)
            return LoadStep::Unchanged; // already loaded: not initialised again
    }
    // An empty name leaves loaded null and falls through to Store, so InitWLan("") empties the
    // slot and returns 1.
    loaded = nullptr;
    if (!fileName.empty()) {
        loaded = make();
        // Failures are recorded too, with the version "n/a".
        Record(component, fileName, loaded.get());
        // Returns before Store, so the slot keeps its previous wrapper.
        if (loaded == nullptr)
            return LoadStep::Failed;
    }
    Store(slot, loaded);
    return LoadStep::Stored;
}

int CVekDeviceWrappers::InitScanner(std::wstring_view fileName)
{
    std::shared_ptr<CVekScanner> scanner;
    const LoadStep step = Load(m_scanner, L"SCAN", fileName, true, [&] { return CVekScanner::Create(fileName); },
        scanner);
    // Unchanged gives 1 and Failed gives 0; in the Unchanged case scanner is still null and
    // nothing is initialised.
    if (step != LoadStep::Stored)
        return step == LoadStep::Unchanged ? 1 : 0;
    // Initialize returning 0 counts as success; a null scanner here means an empty name unloaded
    // the kind.
    if (scanner == nullptr || scanner->Initialize(MainWindowValue()) != 0)
        return 1;
    (void)scanner->Uninitialize();
    // The previous scanner was already retired by Load, so after a failed initialisation the slot
    // ends empty.
    Store(m_scanner, std::shared_ptr<CVekScanner>());
    // Copied under the lock and shown outside it, since the box waits for the user.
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
    // Load runs without keepSameName here, so Unchanged never occurs and only Failed gives 0.
    return Load(m_wlan, L"WLAN", fileName, false, [&] { return CVekWLan::Create(fileName); }, wlan)
            == LoadStep::Failed
        ? 0
        : 1;
}

int CVekDeviceWrappers::InitRfid(std::wstring_view fileName)
{
    std::shared_ptr<CVekRFID> rfid;
    const LoadStep step = Load(m_rfid, L"RFID", fileName, true, [&] { return CVekRFID::Create(fileName); }, rfid);
    if (step == LoadStep::Failed)
        return 0;
    // rfid is null both when the name is unchanged and when the name is empty, so no Initialize
    // runs then.
    if (rfid != nullptr)
        (void)rfid->Initialize(MainWindowValue()); // the reader stays loaded whatever it answers
    return 1;
}

int CVekDeviceWrappers::InitGprs(std::wstring_view fileName)
{
    std::shared_ptr<CVekGprs> gprs;
    const LoadStep step = Load(m_gprs, L"GPRS", fileName, true, [&] { return CVekGprs::Create(fileName); }, gprs);
    if (step != LoadStep::Stored)
        return step == LoadStep::Unchanged ? 1 : 0;
    if (gprs == nullptr || gprs->Initialize(MainWindowValue()) != 0)
        return 1;
    (void)gprs->Uninitialize(); // a modem that does not initialise goes again, without a message
    Store(m_gprs, std::shared_ptr<CVekGprs>());
    return 0;
}

int CVekDeviceWrappers::InitBluetooth(std::wstring_view fileName, std::wstring_view defaultAddress)
{
    std::shared_ptr<CVekBluetooth> bluetooth;
    return Load(m_bluetooth, L"BT", fileName, false,
               [&] { return CVekBluetooth::Create(fileName, defaultAddress); }, bluetooth)
            == LoadStep::Failed
        ? 0
        : 1;
}

int CVekDeviceWrappers::InitVoice(std::wstring_view fileName, IRuntimeLogger* logger)
{
    // Returns 1 for any file name, empty or different, once a voice wrapper is held.
    if (GetVoice() != nullptr)
        return 1; // a voice library, once loaded, stays for the run
    std::shared_ptr<CVekVoice> voice = CVekVoice::Create(fileName);
    Record(L"VOICE_DLL", fileName, voice.get());
    // Stays "n/a" when loading fails or GetEngineVersion returns 0.
    std::wstring engineVersion = L"n/a";
    if (voice != nullptr) {
        constexpr size_t kEngineVersionChars = 128;
        wchar_t buffer[kEngineVersionChars] = {};
        if (voice->GetEngineVersion(buffer, static_cast<VoiceValue>(kEngineVersionChars)) != 0) {
            // Forces a terminator, so a version filling all 128 characters is cut at 127 rather
            // than read past the buffer.
            buffer[kEngineVersionChars - 1] = L'\0';
            engineVersion = buffer;
        }
    }
    {
        ComponentRecorder recorder;
        {
            std::lock_guard guard(m_lock);
            recorder = m_recorder;
        }
        if (recorder)
            recorder(L"VOICE_ENGINE", fileName, engineVersion);
    }
    // The VOICE_ENGINE row is recorded before this check, so a failed load still records both
    // rows.
    if (voice == nullptr)
        return 0;
    {
        std::lock_guard guard(m_lock);
        // Set only for a loaded wrapper; GetVersionText also answers "n/a" while m_voice is null.
        m_voiceEngineVersion = engineVersion;
    }
    (void)voice->SetRuntimeLogger(reinterpret_cast<VoiceValue>(logger));
    Store(m_voice, std::move(voice));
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

std::shared_ptr<CVekGprs> CVekDeviceWrappers::GetGprs() const
{
    std::lock_guard guard(m_lock);
    return m_gprs;
}

std::shared_ptr<CVekBluetooth> CVekDeviceWrappers::GetBluetooth() const
{
    std::lock_guard guard(m_lock);
    return m_bluetooth;
}

std::shared_ptr<CVekVoice> CVekDeviceWrappers::GetVoice() const
{
    std::lock_guard guard(m_lock);
    return m_voice;
}

std::wstring CVekDeviceWrappers::GetVersionText(std::wstring_view component) const
{
    std::lock_guard guard(m_lock);
    if (component == L"VOICE_ENGINE")
        return m_voice != nullptr ? m_voiceEngineVersion : L"n/a";
    // Any name outside these six gives nullptr and therefore "n/a".
    const CVekDeviceLibrary* wrapper = component == L"SCAN" ? static_cast<const CVekDeviceLibrary*>(m_scanner.get())
        : component == L"WLAN"                              ? static_cast<const CVekDeviceLibrary*>(m_wlan.get())
        : component == L"RFID"                              ? static_cast<const CVekDeviceLibrary*>(m_rfid.get())
        : component == L"GPRS"                              ? static_cast<const CVekDeviceLibrary*>(m_gprs.get())
        : component == L"BT"                                ? static_cast<const CVekDeviceLibrary*>(m_bluetooth.get())
        : component == L"VOICE_DLL"                         ? static_cast<const CVekDeviceLibrary*>(m_voice.get())
                                                            : nullptr;
    return wrapper != nullptr ? wrapper->GetVersionText() : L"n/a";
}

void CVekDeviceWrappers::ReleaseBluetooth()
{
    Store(m_bluetooth, std::shared_ptr<CVekBluetooth>());
    FreeRetired(false);
}

void CVekDeviceWrappers::ReleaseAll()
{
    ReleaseBluetooth();
    // The others in the order of the runtime's shutdown: scanner, WLAN,
    // GPRS, RFID, each closed before its library goes.
    if (auto scanner = GetScanner(); scanner != nullptr && scanner->IsInitialized())
        (void)scanner->Uninitialize();
    Store(m_scanner, std::shared_ptr<CVekScanner>());
    Store(m_wlan, std::shared_ptr<CVekWLan>());
    // The getter's copy lets Uninitialize run without m_lock held.
    if (auto gprs = GetGprs())
        (void)gprs->Uninitialize();
    Store(m_gprs, std::shared_ptr<CVekGprs>());
    if (auto rfid = GetRfid())
        (void)rfid->Uninitialize();
    Store(m_rfid, std::shared_ptr<CVekRFID>());
    Store(m_voice, std::shared_ptr<CVekVoice>()); // the engine is uninitialised with its wrapper
    // Empties m_retired whatever the counts.
    FreeRetired(true);
}
