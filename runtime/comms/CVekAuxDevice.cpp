/*
 * Implements the shared base of auxiliary devices. It makes devices by type into the owning list
 * and keeps the open-list link through Open, Close and the destructor. It also holds the receive
 * buffer and provides the pattern, skip and print operations, which are built only on the virtual
 * Read and Write a device class supplies. Create removes any device of the same name before making
 * the new one. ReleaseForType builds a temporary device that each open device compares itself
 * against.
 */
#include "comms/CVekAuxDevice.h"

#include "comms/CVEKAuxBTExplorer.h"
#include "comms/CVekAuxADC.h"
#include "comms/CVekAuxADCRaw.h"
#include "comms/CVekAuxADCScan.h"
#include "comms/CVekAuxDeviceList.h"
#include "comms/CVekAuxSocket.h"


#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

CVekAuxDevice::CVekAuxDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
    : m_name(name)
    , m_type(type)
    , m_settings(settings)
{
}

CVekAuxDevice::~CVekAuxDevice()
{
    // Without this, a destroyed device would stay in the owner's open list.
    if (m_owner != nullptr)
        m_owner->UnlinkOpen(*this);
}

bool CVekAuxDevice::Create(
    CVekAuxDeviceList& list, std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    // The old device goes even when the new one turns out invalid, so a failed Create still
    // removes the name.
    if (CVekAuxDevice* existing = FindByName(list, name))
        list.Remove(*existing);

    std::unique_ptr<CVekAuxDevice> device;
    // Exact type names are tried before the "COM" prefix; any other type leaves device null and
    // Create returns false.
    if (type == L"SCANSVC")
        device = std::make_unique<CVekAuxADCScan>(name, settings);
    else if (type == L"SOCKET")
        device = std::make_unique<CVekAuxSocket>(name, settings);
    else if (type == L"BTVCOMM")
        device = std::make_unique<CVEKAuxBTExplorer>(name, settings);
    else if (type.starts_with(L"COM"))
        device = std::make_unique<CVekAuxADCRaw>(name, type, settings);
    if (!device || !device->IsValid())
        return false;
    list.Add(std::move(device));
    return true;
}

CVekAuxDevice* CVekAuxDevice::FindByName(CVekAuxDeviceList& list, std::wstring_view name)
{
    return list.FindByName(name);
}

void CVekAuxDevice::ReleaseForType(CVekAuxDeviceList& list, std::wstring_view type)
{
    // A stand-in of the kind the agent will use: the ADC service, or the
    // Bluetooth radio; the other kinds share nothing with our devices.
    std::unique_ptr<CVekAuxDevice> stand;
    // COM types and ADC share the ADC service; this code never opens the temporary device, and it
    // is destroyed on return.
    if (type.starts_with(L"COM") || type == L"ADC")
        stand = std::make_unique<CVekAuxADC>(L"", L"ADC", L"");
    else if (type == L"BTVCOMM")
        stand = std::make_unique<CVEKAuxBTExplorer>(L"", L"");
    if (!stand)
        return;
    // Walks a copy of the open list, since a device that closes itself unlinks from it.
    for (CVekAuxDevice* device : list.GetOpenDevices())
        device->ReleaseFor(*stand);
}

bool CVekAuxDevice::Open()
{
    // LinkOpen moves the device to the front even if it is already linked.
    if (m_owner != nullptr)
        m_owner->LinkOpen(*this);
    m_active = true;
    return true;
}

bool CVekAuxDevice::Close()
{
    m_active = false;
    if (m_owner != nullptr)
        m_owner->UnlinkOpen(*this);
    return true;
}

bool CVekAuxDevice::SetBuffer(std::span<uint8_t> buffer)
{
    m_buffer = buffer;
    // Attaching resets the count, so FindPattern fills from the start of the new buffer.
    m_count = 0;
    return buffer.data() != nullptr;
}

void CVekAuxDevice::DropBuffer()
{
    m_buffer = {};
}

// --- Pattern reads --------------------------------------------------------------------------

int32_t CVekAuxDevice::MatchPattern(std::string_view pattern, int32_t timeoutMs)
{
    if (pattern.empty())
        return 1;
    // window holds the last pattern.size() bytes; each read asks only for the missing bytes, so
    // nothing after a match is consumed.
    std::string window(pattern.size(), '\0');
    size_t have = 0;
    for (;;) {
        const int32_t got = Read(std::span(reinterpret_cast<uint8_t*>(window.data()) + have, window.size() - have),
            timeoutMs);
        if (got == 0)
            return 0;
        if (got < 0)
            return -1;
        have += static_cast<size_t>(got);
        if (have < window.size())
            continue;
        // A match empties the receive buffer's count, so the pattern is not kept.
        if (window == pattern) {
            m_count = 0;
            return 1;
        }
        // Keep the longest tail that could still begin the pattern.
        size_t keep = window.size() - 1;
        // Tries the longest proper tail first: pattern "aab" with window "aaa" keeps "aa", so one
        // more byte is read before comparing.
        for (; keep > 0; --keep)
            if (std::string_view(window).substr(window.size() - keep) == pattern.substr(0, keep))
                break;
        // The kept tail moves to the front, and the next read overwrites the bytes after it.
        window.replace(0, keep, window, window.size() - keep, keep);
        have = keep;
    }
}

int32_t CVekAuxDevice::FindPattern(std::string_view pattern, size_t maximum, int32_t timeoutMs)
{
    if (m_buffer.data() == nullptr)
        return -1;
    // The maximum is clamped to the buffer; a count already at the limit returns 1 without
    // reading.
    const size_t limit = std::min(maximum, m_buffer.size());
    while (m_count < limit) {
        // With an end pattern it reads one byte at a time and never reads past the pattern;
        // without one it asks for all the room left.
        const size_t want = pattern.empty() ? limit - m_count : 1;
        const int32_t got = Read(m_buffer.subspan(m_count, want), timeoutMs);
        if (got == 0)
            return 0;
        if (got < 0)
            return -1;
        m_count += static_cast<size_t>(got);
        // Checked after every byte: "\r\n" ending at 10 bytes read leaves the count at 8.
        if (!pattern.empty() && m_count >= pattern.size()
            && std::memcmp(m_buffer.data() + m_count - pattern.size(), pattern.data(), pattern.size()) == 0) {
            m_count -= pattern.size();
            return 1;
        }
    }
    // Reaching the limit without the pattern also returns 1.
    return 1;
}

int32_t CVekAuxDevice::Skip(size_t count, int32_t timeoutMs)
{
    std::array<uint8_t, 32> scratch {};
    while (count > 0) {
        // Chunks of at most 32 bytes go into scratch and are discarded.
        const int32_t got = Read(std::span(scratch.data(), std::min(count, scratch.size())), timeoutMs);
        if (got == 0)
            return 0;
        if (got < 0)
            return -1;
        count -= std::min(count, static_cast<size_t>(got));
    }
    return 1;
}

// --- Printing -------------------------------------------------------------------------------

int32_t CVekAuxDevice::PrintFile(std::wstring_view path, uint32_t offset, int64_t length,
    const PrintSwitches& switches, const VariableLookup& lookup, int32_t)
{
    // Each converted chunk goes to this device's Write; the time-out argument is unused.
    const PrintOutcome outcome = PrintConverted(path, offset, length, switches, lookup,
        [this](std::span<const uint8_t> bytes) { return Write(bytes); });
    return outcome == PrintOutcome::Done ? 1 : -1;
}
