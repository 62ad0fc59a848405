/*
 * Maps one fixed-layout SimulatorState file per run folder into each process that opens it and
 * exposes it through SimulatorControl's getters and setters, each of which holds a process-shared
 * robust mutex while it touches the mapping. Open creates, sizes and seeds the file under an
 * exclusive flock, and ForCurrentTerminal keeps one opened object per run folder for the life of
 * the process. Every mutating call releases the lock and then calls Changed, which bumps
 * ChangeCount and wakes every futex waiter blocked in WaitForChange. Getters of profile-given
 * values first run ApplyProfileEdits, which compares the profile's fingerprint with the stored one
 * and copies over only the facts whose profile value moved. Labels, RFID tags and key events live
 * in fixed rings indexed modulo their capacity.
 */
#include "platform/terminal/SimulatorControl.h"

#include "platform/Registry.h"
#include "platform/TerminalRoot.h"
#include "platform/terminal/TerminalProfile.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace Platform {

// The shared layout. Fixed sizes only: every process of the terminal maps the
// same bytes. kVersion changes whenever the layout does; a file of another
// version is re-created.
struct SimulatorState {
    static constexpr uint32_t kMagic = 0x4D495356; // "VSIM"
    static constexpr uint32_t kVersion = 7;
    static constexpr size_t kAttributeSlots = 32;

    // Magic and Version must stay the first two words: Open checks them with a single pread of two
    // uint32_t at offset 0 before it maps the file.
    uint32_t Magic;
    uint32_t Version;
    pthread_mutex_t Mutex; // process-shared, robust
    // Waited on and woken through the futex syscall as a plain 32-bit word, so it must stay a
    // lock-free atomic of uint32_t size inside the mapping.
    std::atomic<uint32_t> ChangeCount; // futex word

    struct LabelSlot {
        uint8_t Type;
        uint32_t Length;
        char Data[SimulatorControl::kMaxLabelBytes];
    } Labels[SimulatorControl::kMaxQueuedLabels];
    // Always below kMaxQueuedLabels; the next free slot is (LabelHead + LabelCount) modulo the
    // capacity.
    uint32_t LabelHead; // index of the oldest queued label
    uint32_t LabelCount;

    // Compared with the new value to count only presses that follow a release.
    int32_t TriggerPressed;
    uint32_t TriggerPresses;
    int32_t ScanEnabled;
    struct AttributeSlot {
        uint32_t Id; // 0: free
        char Type;
        uint32_t Length;
        char Bytes[SimulatorControl::kMaxAttributeBytes];
    } Attributes[kAttributeSlots];
    // Eight raw bytes each, not zero-ended; HostSlot picks one of the three by name, and all 8
    // bytes are read and written whole.
    char HostUsb[8];
    char HostRs232[8];
    char HostRaw[8];

    int32_t BatteryPercent;
    int32_t AcOnline;
    int32_t WlanQuality;
    int32_t WlanAssociated;
    int32_t BacklightOn;
    int32_t BacklightIntensity;
    int32_t KeyLightOn;
    int32_t KeyboardState;
    int32_t AlphaMode;
    SimulatorControl::Led Leds[SimulatorControl::kLedCount];
    uint32_t BeepCount;
    SimulatorControl::Beep LastBeep;
    int32_t BeeperVolume;
    SimulatorControl::KeyEvent KeyEvents[SimulatorControl::kMaxKeyEvents];
    uint32_t KeyEventCount; // all recorded; the newest kMaxKeyEvents are kept
    int32_t DisplayPowerOn;
    uint32_t DisplaySettings[3]; // the display driver's settings words
    int32_t KeyMapMode;          // the keypad driver's key map mode

    // The profile as last applied: its fingerprint, and the values it gave
    // to the live facts above. An edit of the profile changes exactly the
    // facts whose profile value changed.
    uint64_t ProfileFingerprint;
    // The profile values as last copied into the live facts; ApplyProfileEdits compares each new
    // profile value with these, not with the live fields, so a value set by hand survives an edit
    // that leaves its profile value alone.
    struct ProfileFacts {
        int32_t BatteryPercent;
        int32_t AcOnline;
        int32_t WlanQuality;
        int32_t WlanAssociated;
        int32_t BacklightIntensity;
        int32_t KeyboardState;
        int32_t AlphaMode;
    } Applied;

    struct TagSlot {
        uint32_t Length;
        char Data[SimulatorControl::kMaxTagBytes];
    } Tags[SimulatorControl::kMaxQueuedTags];
    uint32_t TagHead; // index of the oldest queued tag
    uint32_t TagCount;
    int32_t RfidReading;

    int32_t BluetoothRadioOn;
    int32_t BluetoothLinkUp;
    char BluetoothPeer[SimulatorControl::kMaxBluetoothAddressBytes + 1];
    char BluetoothDefault[SimulatorControl::kMaxBluetoothAddressBytes + 1];
    int32_t GprsModemOn;
    int32_t GprsNetwork;
    int32_t GprsConnected;
    char GprsAccessPoint[SimulatorControl::kMaxAccessPointBytes + 1];
    int32_t SoftInputShown;
    uint32_t WaveOutVolume; // left channel in the low 16 bits, right in the high 16
};

// Holds the shared mutex; recovers it when its last holder died.
class SimulatorControl::Lock {
public:
    // A process that died holding the mutex makes the lock return EOWNERDEAD with the lock taken;
    // marking it consistent keeps it usable for later holders, and the guarded data is used as the
    // dead holder left it.
    explicit Lock(SimulatorState* state) : m_state(state)
    {
        if (pthread_mutex_lock(&m_state->Mutex) == EOWNERDEAD)
            pthread_mutex_consistent(&m_state->Mutex);
    }
    // Every method releases the mutex by leaving the scope of its Lock, including its early
    // returns.
    ~Lock() { pthread_mutex_unlock(&m_state->Mutex); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    SimulatorState* m_state;
};

namespace {

// Only called on a freshly zeroed file, before anything takes a Lock on it; robust lets the next
// locker recover after a holder dies, and process-shared lets separate mappings lock it.
void InitialiseMutex(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// The seven profile values that ApplyProfileEdits tracks; their order must match ProfileFacts
// because this is aggregate initialisation.
SimulatorState::ProfileFacts FactsOf(const TerminalProfile& profile)
{
    return { profile.BatteryPercent, profile.AcOnline, profile.WlanQuality, profile.WlanAssociated,
        profile.BacklightIntensity, profile.KeyboardState, profile.AlphaMode };
}

// Matches the key map mode bits the header names: 0 for alpha, 0x8020 (bits 0x20 and 0x8000)
// otherwise.
int32_t KeyMapModeOf(bool alpha)
{
    return alpha ? 0 : 0x8020;
}

// The profile's bytes, zero-padded; a profile value that did not read (no
// bytes, no buffer behind them) leaves the attributes zero.
void CopyHost(char (&target)[8], const std::vector<uint8_t>& bytes)
{
    // Zeroed first so a profile value shorter than 8 bytes, or an empty one, leaves a zero tail.
    std::memset(target, 0, sizeof target);
    // At most 8 bytes are taken; any further profile bytes are dropped.
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof target), target);
}

} // namespace

// Failed opens are not cached, so a later call tries again; successful ones stay in the static
// map, and so stay mapped, until the process ends.
Result<std::shared_ptr<SimulatorControl>> SimulatorControl::ForCurrentTerminal()
{
    static std::mutex cacheLock;
    static std::map<std::filesystem::path, std::shared_ptr<SimulatorControl>> cache;
    // Read before the cache lock is taken; the run folder is the cache key, so a process that
    // switches terminal root gets a separate control.
    std::filesystem::path runFolder = GetRunFolder();
    std::lock_guard guard(cacheLock);
    auto found = cache.find(runFolder);
    if (found != cache.end())
        return found->second;
    Result<std::shared_ptr<SimulatorControl>> opened = Open(runFolder);
    if (opened.Ok())
        cache.emplace(runFolder, opened.Value());
    return opened;
}

Result<std::shared_ptr<SimulatorControl>> SimulatorControl::Open(const std::filesystem::path& runFolder)
{
    std::error_code error;
    // Errors are ignored here; a folder that could not be made shows as the open failing just
    // below.
    std::filesystem::create_directories(runFolder, error);
    std::filesystem::path file = runFolder / "simulator.state";
    // O_CREAT with 0666 lets any process of the terminal create or share the file, subject to the
    // umask.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return ErrorFromErrno(errno);

    // Creation and seeding happen under an exclusive file lock, so two
    // processes starting together seed the state once.
    if (flock(fd, LOCK_EX) != 0) {
        int saved = errno;
        ::close(fd);
        return ErrorFromErrno(saved);
    }
    struct stat info {};
    fstat(fd, &info);
    // A file of any other size, including a just-created empty one, is treated as fresh and seeded
    // anew.
    bool fresh = static_cast<size_t>(info.st_size) != sizeof(SimulatorState);
    if (!fresh) {
        uint32_t header[2] = {};
        // A short read or a wrong magic or version also counts as fresh, so a file of another
        // layout is rebuilt rather than mapped.
        fresh = pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)
            || header[0] != SimulatorState::kMagic || header[1] != SimulatorState::kVersion;
    }
    // Truncating to 0 first discards the old bytes; extending again fills the whole layout with
    // zeros, which is the state Seed starts from.
    if (fresh && (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(SimulatorState)) != 0)) {
        int saved = errno;
        ::close(fd);
        return ErrorFromErrno(saved);
    }
    // MAP_SHARED makes every write visible to each process that maps the same file.
    void* mapping = mmap(nullptr, sizeof(SimulatorState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        int saved = errno;
        ::close(fd);
        return ErrorFromErrno(saved);
    }
    auto* state = static_cast<SimulatorState*>(mapping);
    // From here on the object owns the descriptor and mapping; its destructor unmaps and closes
    // them.
    std::shared_ptr<SimulatorControl> control(new SimulatorControl(fd, state));
    if (fresh) {
        // Must precede Seed because Seed takes a Lock on this mutex.
        InitialiseMutex(&state->Mutex);
        control->Seed();
        // Version and Magic are written only after seeding, so a process that dies while seeding
        // leaves them zero and the next Open seeds again.
        state->Version = SimulatorState::kVersion;
        state->Magic = SimulatorState::kMagic;
    }
    // Only the flock is released; the descriptor stays open until the destructor.
    flock(fd, LOCK_UN);
    return control;
}

SimulatorControl::SimulatorControl(int fd, SimulatorState* state) : m_fd(fd), m_state(state) {}

SimulatorControl::~SimulatorControl()
{
    // Runs when the last shared_ptr holder lets go; with ForCurrentTerminal's cache that is at
    // process end.
    munmap(m_state, sizeof(SimulatorState));
    ::close(m_fd);
}

void SimulatorControl::Seed()
{
    // The fingerprint first: an edit made while the profile is read shows as
    // a new fingerprint at the next look.
    const uint64_t fingerprint = TerminalProfile::GetFingerprint();
    TerminalProfile profile = TerminalProfile::Load();
    {
        Lock lock(m_state);
        m_state->ProfileFingerprint = fingerprint;
        // Applied starts equal to the live facts, so the first edit compares against the seeded
        // profile values.
        m_state->Applied = FactsOf(profile);
        m_state->LabelHead = m_state->LabelCount = 0;
        m_state->TagHead = m_state->TagCount = 0;
        m_state->RfidReading = 0;
        m_state->BluetoothRadioOn = 1;
        m_state->BluetoothLinkUp = 0;
        std::memset(m_state->BluetoothPeer, 0, sizeof m_state->BluetoothPeer);
        std::memset(m_state->BluetoothDefault, 0, sizeof m_state->BluetoothDefault);
        m_state->GprsModemOn = 1;
        m_state->GprsNetwork = 1;
        m_state->GprsConnected = 0;
        std::memset(m_state->GprsAccessPoint, 0, sizeof m_state->GprsAccessPoint);
        m_state->TriggerPressed = 0;
        m_state->TriggerPresses = 0;
        m_state->ScanEnabled = 0;
        std::memset(m_state->Attributes, 0, sizeof m_state->Attributes);
        // The profile's scanner host type goes in as a single byte of attribute 383.
        m_state->Attributes[0] = { 383, 'B', 1, { static_cast<char>(profile.ScannerHostType) } };
        m_state->Attributes[1] = { 676, 'F', 1, { 0 } };
        CopyHost(m_state->HostUsb, profile.HostUsb);
        CopyHost(m_state->HostRs232, profile.HostRs232);
        CopyHost(m_state->HostRaw, profile.HostRaw);
        m_state->BatteryPercent = profile.BatteryPercent;
        m_state->AcOnline = profile.AcOnline;
        m_state->WlanQuality = profile.WlanQuality;
        m_state->WlanAssociated = profile.WlanAssociated;
        m_state->BacklightOn = 1;
        m_state->BacklightIntensity = profile.BacklightIntensity;
        m_state->KeyLightOn = 0;
        m_state->KeyboardState = profile.KeyboardState;
        m_state->AlphaMode = profile.AlphaMode;
        // Each light starts off with zero on and off times.
        for (auto& led : m_state->Leds)
            led = {};
        m_state->BeepCount = 0;
        m_state->LastBeep = {};
        m_state->BeeperVolume = 2;
        m_state->KeyEventCount = 0;
        m_state->DisplayPowerOn = 1;
        m_state->DisplaySettings[0] = 12;
        m_state->DisplaySettings[1] = static_cast<uint32_t>(profile.BacklightIntensity);
        m_state->DisplaySettings[2] = static_cast<uint32_t>(profile.BacklightLevels);
        m_state->KeyMapMode = KeyMapModeOf(profile.AlphaMode);
        m_state->SoftInputShown = 0;
        // Both channels at 0xFFFF, which the header gives as full.
        m_state->WaveOutVolume = 0xFFFFFFFF;
    }
    // The simulated display driver owns the backlight settings key, as the
    // terminal's does: the backlight time-outs are written into it.
    Platform::Registry registry;
    (void)registry.CreateKey(Platform::RegistryRoot::CurrentUser, L"ControlPanel\\backlight");
    // Called after the lock is released, as in every mutating method.
    Changed();
}

void SimulatorControl::Reset()
{
    // Re-seeds the mapped state in place; the mutex and the file itself are kept.
    Seed();
}

void SimulatorControl::ApplyProfileEdits() const
{
    // The first, locked check lets the common case of no edit return without loading the profile.
    const uint64_t fingerprint = TerminalProfile::GetFingerprint();
    {
        Lock lock(m_state);
        if (m_state->ProfileFingerprint == fingerprint)
            return;
    }
    // The profile is loaded with no lock held, so the fingerprint is checked again after
    // relocking.
    const SimulatorState::ProfileFacts facts = FactsOf(TerminalProfile::Load());
    bool changed = false;
    {
        Lock lock(m_state);
        if (m_state->ProfileFingerprint == fingerprint)
            return; // another process applied this edit meanwhile
        m_state->ProfileFingerprint = fingerprint;
        SimulatorState::ProfileFacts& applied = m_state->Applied;
        // Example: Applied battery 80, live set to 30 by a tool; an edit to 50 sets live and
        // Applied to 50, while an edit that touches only WLAN keeps the 30.
        auto apply = [&changed](int32_t& live, int32_t& was, int32_t now) {
            if (was == now)
                return false; // a value the edit left alone keeps what was set since
            live = was = now;
            changed = true;
            return true;
        };
        apply(m_state->BatteryPercent, applied.BatteryPercent, facts.BatteryPercent);
        apply(m_state->AcOnline, applied.AcOnline, facts.AcOnline);
        apply(m_state->WlanQuality, applied.WlanQuality, facts.WlanQuality);
        apply(m_state->WlanAssociated, applied.WlanAssociated, facts.WlanAssociated);
        apply(m_state->BacklightIntensity, applied.BacklightIntensity, facts.BacklightIntensity);
        apply(m_state->KeyboardState, applied.KeyboardState, facts.KeyboardState);
        // Only an AlphaMode change rewrites KeyMapMode, so a key map mode set by hand outlives
        // edits that leave AlphaMode alone.
        if (apply(m_state->AlphaMode, applied.AlphaMode, facts.AlphaMode))
            m_state->KeyMapMode = KeyMapModeOf(facts.AlphaMode != 0);
    }
    // Nothing changed means no wake-up, so waiters are not woken by edits of values outside the
    // tracked facts.
    if (changed)
        Changed();
}

void SimulatorControl::Changed() const
{
    // Bumped before the wake so that each woken waiter sees a count different from the one it
    // waited on; the count may wrap, as only inequality is tested.
    m_state->ChangeCount.fetch_add(1);
    // INT32_MAX wakes every waiter on the word, in any process that maps it.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_state->ChangeCount), FUTEX_WAKE, INT32_MAX, nullptr,
        nullptr, 0);
}

uint32_t SimulatorControl::GetChangeCount() const
{
    return m_state->ChangeCount.load();
}

void SimulatorControl::WaitForChange(uint32_t seenCount) const
{
    // Looping covers the case of a wake-up while the count still equals seenCount.
    while (m_state->ChangeCount.load() == seenCount) {
        // Returns at once when the word already differs (EAGAIN) or on a wake.
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_state->ChangeCount), FUTEX_WAIT, seenCount, nullptr,
            nullptr, 0);
    }
}

// Lets another thread end a WaitForChange by bumping the count even though no state changed.
void SimulatorControl::Wake()
{
    Changed();
}

// --- Scanner -------------------------------------------------------------------

Status SimulatorControl::InjectLabel(uint8_t type, std::string_view data)
{
    // Checked before locking; empty data or more than kMaxLabelBytes never enters the queue.
    if (data.empty() || data.size() > kMaxLabelBytes)
        return Error::InvalidParameter;
    {
        Lock lock(m_state);
        if (m_state->LabelCount >= kMaxQueuedLabels)
            return Error::DiskFull;
        // Example: head 14 with 3 queued writes slot (14 + 3) % 16 = 1, wrapping around the ring.
        auto& slot = m_state->Labels[(m_state->LabelHead + m_state->LabelCount) % kMaxQueuedLabels];
        slot.Type = type;
        slot.Length = static_cast<uint32_t>(data.size());
        std::memcpy(slot.Data, data.data(), data.size());
        ++m_state->LabelCount;
    }
    Changed();
    return {};
}

std::optional<SimulatorControl::Label> SimulatorControl::TakeLabel()
{
    Label label;
    {
        Lock lock(m_state);
        if (m_state->LabelCount == 0)
            return std::nullopt;
        // The oldest label leaves first; head stays below the capacity because it is advanced
        // modulo it.
        auto& slot = m_state->Labels[m_state->LabelHead % kMaxQueuedLabels];
        label.Type = slot.Type;
        // The length is capped at the slot size, so a damaged Length cannot read past the slot.
        label.Data.assign(slot.Data, std::min<size_t>(slot.Length, kMaxLabelBytes));
        m_state->LabelHead = (m_state->LabelHead + 1) % kMaxQueuedLabels;
        --m_state->LabelCount;
    }
    // Taking also signals, so a waiter watching the queue length sees it shrink.
    Changed();
    return label;
}

Status SimulatorControl::InjectRfidTag(std::string_view tag)
{
    // Same rules as InjectLabel: empty or over kMaxTagBytes is rejected before locking.
    if (tag.empty() || tag.size() > kMaxTagBytes)
        return Error::InvalidParameter;
    {
        Lock lock(m_state);
        if (m_state->TagCount >= kMaxQueuedTags)
            return Error::DiskFull;
        // The next free slot past the oldest tag, wrapping modulo kMaxQueuedTags.
        auto& slot = m_state->Tags[(m_state->TagHead + m_state->TagCount) % kMaxQueuedTags];
        slot.Length = static_cast<uint32_t>(tag.size());
        std::memcpy(slot.Data, tag.data(), tag.size());
        ++m_state->TagCount;
    }
    Changed();
    return {};
}

std::optional<std::string> SimulatorControl::TakeRfidTag()
{
    std::string tag;
    {
        Lock lock(m_state);
        if (m_state->TagCount == 0)
            return std::nullopt;
        const auto& slot = m_state->Tags[m_state->TagHead % kMaxQueuedTags];
        // Bounded by kMaxTagBytes in case Length holds more than the slot.
        tag.assign(slot.Data, std::min<size_t>(slot.Length, kMaxTagBytes));
        m_state->TagHead = (m_state->TagHead + 1) % kMaxQueuedTags;
        --m_state->TagCount;
    }
    Changed();
    return tag;
}

size_t SimulatorControl::GetQueuedRfidTagCount() const
{
    Lock lock(m_state);
    return m_state->TagCount;
}

size_t SimulatorControl::GetQueuedLabelCount() const
{
    Lock lock(m_state);
    return m_state->LabelCount;
}

void SimulatorControl::ClearLabels()
{
    {
        Lock lock(m_state);
        // The old slot bytes stay but are unreachable once the count is zero.
        m_state->LabelHead = m_state->LabelCount = 0;
    }
    Changed();
}

void SimulatorControl::SetTriggerPressed(bool pressed)
{
    {
        Lock lock(m_state);
        // Counts rising edges only: pressing twice without a release counts one press.
        if (pressed && !m_state->TriggerPressed)
            ++m_state->TriggerPresses;
        m_state->TriggerPressed = pressed;
    }
    Changed();
}

bool SimulatorControl::IsTriggerPressed() const
{
    Lock lock(m_state);
    return m_state->TriggerPressed != 0;
}

uint32_t SimulatorControl::GetTriggerPressCount() const
{
    Lock lock(m_state);
    return m_state->TriggerPresses;
}

void SimulatorControl::SetScanEnabled(bool enabled)
{
    {
        Lock lock(m_state);
        m_state->ScanEnabled = enabled;
    }
    Changed();
}

bool SimulatorControl::IsScanEnabled() const
{
    Lock lock(m_state);
    return m_state->ScanEnabled != 0;
}

std::optional<SimulatorControl::Attribute> SimulatorControl::GetAttribute(uint32_t id) const
{
    Lock lock(m_state);
    for (const auto& slot : m_state->Attributes) {
        // Id 0 never matches, so free slots are never returned as attributes.
        if (id != 0 && slot.Id == id)
            return Attribute { slot.Type, std::string(slot.Bytes, std::min<size_t>(slot.Length, kMaxAttributeBytes)) };
    }
    return std::nullopt;
}

Status SimulatorControl::SetAttribute(uint32_t id, const Attribute& attribute)
{
    // Id 0 is reserved to mark a free slot, so it is refused.
    if (id == 0 || attribute.Bytes.size() > kMaxAttributeBytes)
        return Error::InvalidParameter;
    {
        Lock lock(m_state);
        SimulatorState::AttributeSlot* target = nullptr;
        // An existing slot of the same id wins even when a free slot comes before it: ids 383, 0,
        // 50 with id 50 first pick the free slot, then switch to the third slot.
        for (auto& slot : m_state->Attributes) {
            if (slot.Id == id) {
                target = &slot;
                break;
            }
            if (!target && slot.Id == 0)
                target = &slot;
        }
        // DiskFull when every slot holds another id.
        if (!target)
            return Error::DiskFull;
        target->Id = id;
        target->Type = attribute.Type;
        // The bytes are not zero-ended; Length alone gives their size.
        target->Length = static_cast<uint32_t>(attribute.Bytes.size());
        std::memcpy(target->Bytes, attribute.Bytes.data(), attribute.Bytes.size());
    }
    Changed();
    return {};
}

namespace {
// Names match exactly and case-sensitively; any other name gives nullptr, which the callers turn
// into nullopt or FileNotFound.
char* HostSlot(SimulatorState* state, std::string_view name)
{
    if (name == "XUA")
        return state->HostUsb;
    if (name == "MHA")
        return state->HostRs232;
    if (name == "RAW")
        return state->HostRaw;
    return nullptr;
}
} // namespace

std::optional<std::string> SimulatorControl::GetHostAttributes(std::string_view name) const
{
    Lock lock(m_state);
    const char* slot = HostSlot(m_state, name);
    // All 8 bytes are returned, zeros included.
    return slot ? std::optional<std::string>(std::string(slot, 8)) : std::nullopt;
}

Status SimulatorControl::SetHostAttributes(std::string_view name, std::string_view bytes)
{
    // Exactly 8 bytes are required, as the slots have no length field.
    if (bytes.size() != 8)
        return Error::InvalidParameter;
    {
        Lock lock(m_state);
        char* slot = HostSlot(m_state, name);
        if (!slot)
            return Error::FileNotFound;
        std::memcpy(slot, bytes.data(), 8);
    }
    Changed();
    return {};
}

// --- Plain values --------------------------------------------------------------

namespace {

// A zero-ended text field of the shared layout.
template <size_t N>
bool StoreText(char (&field)[N], std::string_view text)
{
    // Refuses text that would fill the field, keeping room for the terminating zero.
    if (text.size() >= N)
        return false;
    // Zero-filled so no bytes of a longer previous text stay after the new one.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
    return true;
}

template <size_t N>
std::string LoadText(const char (&field)[N])
{
    // strnlen is bounded by N, so a field without a zero still reads only its own bytes.
    return std::string(field, strnlen(field, N));
}

// A switch's new value; off also clears the state that depends on it.
int32_t Switched(bool on, int32_t& dependent)
{
    // Clears the dependent flag in the same locked write as the switch, so no reader sees the
    // switch off with its link still up.
    if (!on)
        dependent = 0;
    return on ? 1 : 0;
}

} // namespace

// A value and its pair of calls. FromProfile: the getter first applies an
// edit of the profile (ApplyProfileEdits), for the values the profile gives.
enum class Source { Live, FromProfile };

// Adjust is evaluated with the lock held and may read or change other fields through m_state; a
// FromProfile getter runs ApplyProfileEdits before taking its own lock, because that call locks
// too.
#define VEK_SIMULATOR_VALUE(Setter, Getter, Type, Field, Adjust, From)                                        \
    void SimulatorControl::Setter(Type value)                                                               \
    {                                                                                                       \
        {                                                                                                   \
            Lock lock(m_state);                                                                             \
            m_state->Field = Adjust;                                                                        \
        }                                                                                                   \
        Changed();                                                                                          \
    }                                                                                                       \
    Type SimulatorControl::Getter() const                                                                   \
    {                                                                                                       \
        if (From == Source::FromProfile)                                                                    \
            ApplyProfileEdits();                                                                            \
        Lock lock(m_state);                                                                                 \
        return static_cast<Type>(m_state->Field);                                                           \
    }

// Example: setting 150 stores 100 and setting -5 stores 0.
VEK_SIMULATOR_VALUE(SetBatteryPercent, GetBatteryPercent, int32_t, BatteryPercent, std::clamp(value, 0, 100),
    Source::FromProfile)
VEK_SIMULATOR_VALUE(SetAcOnline, IsAcOnline, bool, AcOnline, value, Source::FromProfile)
VEK_SIMULATOR_VALUE(SetWlanQuality, GetWlanQuality, int32_t, WlanQuality, std::clamp(value, 0, 0xFFFF),
    Source::FromProfile)
VEK_SIMULATOR_VALUE(SetWlanAssociated, IsWlanAssociated, bool, WlanAssociated, value, Source::FromProfile)
VEK_SIMULATOR_VALUE(SetBacklightOn, IsBacklightOn, bool, BacklightOn, value, Source::Live)
VEK_SIMULATOR_VALUE(SetBacklightIntensity, GetBacklightIntensity, int32_t, BacklightIntensity, value,
    Source::FromProfile)
VEK_SIMULATOR_VALUE(SetKeyLightOn, IsKeyLightOn, bool, KeyLightOn, value, Source::Live)
VEK_SIMULATOR_VALUE(SetKeyboardState, GetKeyboardState, int32_t, KeyboardState, value, Source::FromProfile)
VEK_SIMULATOR_VALUE(SetAlphaMode, IsAlphaMode, bool, AlphaMode, value, Source::FromProfile)
VEK_SIMULATOR_VALUE(SetBeeperVolume, GetBeeperVolume, int32_t, BeeperVolume, value, Source::Live)
VEK_SIMULATOR_VALUE(SetDisplayPowerOn, IsDisplayPowerOn, bool, DisplayPowerOn, value, Source::Live)
VEK_SIMULATOR_VALUE(SetKeyMapMode, GetKeyMapMode, int32_t, KeyMapMode, value, Source::FromProfile)
VEK_SIMULATOR_VALUE(SetSoftInputShown, IsSoftInputShown, bool, SoftInputShown, value, Source::Live)
VEK_SIMULATOR_VALUE(SetWaveOutVolume, GetWaveOutVolume, uint32_t, WaveOutVolume, value, Source::Live)
VEK_SIMULATOR_VALUE(SetRfidReading, IsRfidReading, bool, RfidReading, value, Source::Live)
VEK_SIMULATOR_VALUE(SetBluetoothLinkUp, IsBluetoothLinkUp, bool, BluetoothLinkUp, value && m_state->BluetoothRadioOn,
    Source::Live)
// A radio, modem or network going off takes the link over it along.
VEK_SIMULATOR_VALUE(SetBluetoothRadioOn, IsBluetoothRadioOn, bool, BluetoothRadioOn,
    Switched(value, m_state->BluetoothLinkUp), Source::Live)
VEK_SIMULATOR_VALUE(SetGprsModemOn, IsGprsModemOn, bool, GprsModemOn, Switched(value, m_state->GprsConnected),
    Source::Live)
VEK_SIMULATOR_VALUE(SetGprsNetwork, HasGprsNetwork, bool, GprsNetwork, Switched(value, m_state->GprsConnected),
    Source::Live)
#undef VEK_SIMULATOR_VALUE

// A zero-ended text of the shared layout; InvalidParameter when it does not fit.
#define VEK_SIMULATOR_TEXT(Setter, Getter, Field)                                                             \
    Status SimulatorControl::Setter(std::string_view text)                                                  \
    {                                                                                                       \
        {                                                                                                   \
            Lock lock(m_state);                                                                             \
            if (!StoreText(m_state->Field, text))                                                           \
                return Error::InvalidParameter;                                                             \
        }                                                                                                   \
        Changed();                                                                                          \
        return {};                                                                                          \
    }                                                                                                       \
    std::string SimulatorControl::Getter() const                                                            \
    {                                                                                                       \
        Lock lock(m_state);                                                                                 \
        return LoadText(m_state->Field);                                                                    \
    }

VEK_SIMULATOR_TEXT(SetBluetoothPeer, GetBluetoothPeer, BluetoothPeer)
VEK_SIMULATOR_TEXT(SetBluetoothDefaultAddress, GetBluetoothDefaultAddress, BluetoothDefault)
#undef VEK_SIMULATOR_TEXT

bool SimulatorControl::ConnectGprs(std::string_view accessPoint)
{
    {
        Lock lock(m_state);
        // Connecting needs both the modem and the network; otherwise nothing is changed and no
        // signal is sent.
        if (!m_state->GprsModemOn || !m_state->GprsNetwork)
            return false;
        m_state->GprsConnected = 1;
        (void)StoreText(m_state->GprsAccessPoint, accessPoint.substr(0, kMaxAccessPointBytes));
    }
    Changed();
    return true;
}

void SimulatorControl::DisconnectGprs()
{
    {
        Lock lock(m_state);
        // The access point text is kept but GetGprsAccessPoint hides it while not connected.
        m_state->GprsConnected = 0;
    }
    Changed();
}

bool SimulatorControl::IsGprsConnected() const
{
    Lock lock(m_state);
    return m_state->GprsConnected != 0;
}

std::string SimulatorControl::GetGprsAccessPoint() const
{
    Lock lock(m_state);
    return m_state->GprsConnected ? LoadText(m_state->GprsAccessPoint) : std::string();
}

void SimulatorControl::SetDisplaySettings(const std::array<uint32_t, 3>& words)
{
    {
        Lock lock(m_state);
        std::copy(words.begin(), words.end(), m_state->DisplaySettings);
    }
    Changed();
}

std::array<uint32_t, 3> SimulatorControl::GetDisplaySettings() const
{
    Lock lock(m_state);
    return { m_state->DisplaySettings[0], m_state->DisplaySettings[1], m_state->DisplaySettings[2] };
}

void SimulatorControl::SetLed(int number, const Led& led)
{
    // Out-of-range numbers are ignored without signalling a change.
    if (number < 0 || number >= kLedCount)
        return;
    {
        Lock lock(m_state);
        m_state->Leds[number] = led;
    }
    Changed();
}

SimulatorControl::Led SimulatorControl::GetLed(int number) const
{
    // Out of range yields a light that is off with zero times.
    if (number < 0 || number >= kLedCount)
        return {};
    Lock lock(m_state);
    return m_state->Leds[number];
}

void SimulatorControl::RecordBeep(const Beep& beep)
{
    {
        Lock lock(m_state);
        // Counts every beep; only the last one's tone is kept.
        ++m_state->BeepCount;
        m_state->LastBeep = beep;
    }
    Changed();
}

uint32_t SimulatorControl::GetBeepCount() const
{
    Lock lock(m_state);
    return m_state->BeepCount;
}

SimulatorControl::Beep SimulatorControl::GetLastBeep() const
{
    Lock lock(m_state);
    return m_state->LastBeep;
}

void SimulatorControl::RecordKeyEvent(uint8_t virtualKey, uint32_t flags)
{
    {
        Lock lock(m_state);
        // Slot is the count modulo kMaxKeyEvents, so the newest event overwrites the oldest once
        // the ring is full.
        m_state->KeyEvents[m_state->KeyEventCount % kMaxKeyEvents] = { virtualKey, flags };
        ++m_state->KeyEventCount;
    }
    Changed();
}

std::vector<SimulatorControl::KeyEvent> SimulatorControl::GetKeyEvents() const
{
    Lock lock(m_state);
    uint32_t count = m_state->KeyEventCount;
    // Example: count 20 gives first 4, reading slots 4..15 then 0..3, which are the 16 newest
    // events oldest first.
    uint32_t first = count > kMaxKeyEvents ? count - static_cast<uint32_t>(kMaxKeyEvents) : 0;
    std::vector<KeyEvent> events;
    for (uint32_t i = first; i < count; ++i)
        events.push_back(m_state->KeyEvents[i % kMaxKeyEvents]);
    return events;
}

void SimulatorControl::ClearKeyEvents()
{
    {
        Lock lock(m_state);
        // Resetting the count alone empties the ring; the slots are overwritten from slot 0 by the
        // next events.
        m_state->KeyEventCount = 0;
    }
    Changed();
}

} // namespace Platform
