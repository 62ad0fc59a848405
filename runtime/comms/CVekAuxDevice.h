// A link that a script opens and drives itself, by name, besides the host
// links: the base of every auxiliary device. The base keeps name, type and
// settings, the valid and active flags, the receive buffer, and its place in
// the owning list's open list; the device classes add the transport.
//
// Made only by CVekAuxDevice::Create into a CVekAuxDeviceList, which owns it
// and destroys it when a device of the same name replaces it or the list
// ends. Used on the interpreter thread; Abort may come from another thread.
#pragma once

#include "comms/PrintConversion.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class CVekAuxDeviceList;

class CVekAuxDevice {
public:
    virtual ~CVekAuxDevice();
    CVekAuxDevice(const CVekAuxDevice&) = delete;
    CVekAuxDevice& operator=(const CVekAuxDevice&) = delete;

    // Replaces a device of the same name by a new one of the class the type
    // names; false (and nothing added) for an unknown type or unusable settings.
    static bool Create(CVekAuxDeviceList& list, std::wstring_view name, std::wstring_view type,
        std::wstring_view settings);
    [[nodiscard]] static CVekAuxDevice* FindByName(CVekAuxDeviceList& list, std::wstring_view name);
    // Offers a stand-in of the kind the agent will use for that type to every
    // open device, which closes itself when it would compete.
    static void ReleaseForType(CVekAuxDeviceList& list, std::wstring_view type);

    [[nodiscard]] virtual const std::wstring& GetName() const { return m_name; }
    [[nodiscard]] virtual const std::wstring& GetType() const { return m_type; }
    [[nodiscard]] virtual const std::wstring& GetParamText() const { return m_settings; }
    [[nodiscard]] virtual bool IsValid() const { return m_valid; }
    [[nodiscard]] virtual bool IsActive() const { return m_active; }
    virtual bool Open();
    virtual bool Close();
    virtual bool Write(std::span<const uint8_t> data) { return false; }
    // Bytes read; 0 on time-out or abort; negative on error.
    virtual int32_t Read(std::span<uint8_t> buffer, int32_t timeoutMs) { return -1; }
    virtual bool Flush() { return false; }
    virtual void Abort() {}
    // Attaches the receive buffer (count back to 0); false for no buffer.
    virtual bool SetBuffer(std::span<uint8_t> buffer);
    virtual void DropBuffer();
    [[nodiscard]] virtual size_t GetCount() const { return m_count; }
    // Waits for a start pattern: 1 matched (the pattern's bytes are not kept
    // in the receive buffer), 0 time-out or abort, -1 error or no pattern.
    // An empty pattern matches at once.
    virtual int32_t MatchPattern(std::string_view pattern, int32_t timeoutMs);
    // Reads into the receive buffer until the end pattern came (it is not
    // counted) or min(maximum, buffer size) bytes are there: 1; 0 time-out
    // or abort; -1 error or no buffer. Without an end pattern it reads as
    // much as still fits.
    virtual int32_t FindPattern(std::string_view pattern, size_t maximum, int32_t timeoutMs);
    // Reads and drops count bytes: 1, 0 time-out or abort, -1 error.
    virtual int32_t Skip(size_t count, int32_t timeoutMs);

    using PrintSwitches = ::PrintSwitches;
    using VariableLookup = ::VariableLookup;
    // Sends length bytes (-1: to the end) of a file from offset through the
    // switches' conversion: 1 sent (an offset past the end sends nothing),
    // -1 the file cannot be read or positioned, or a write failed.
    virtual int32_t PrintFile(std::wstring_view path, uint32_t offset, int64_t length,
        const PrintSwitches& switches, const VariableLookup& lookup, int32_t timeoutMs);

    // Closes this device when it competes with other for the same hardware.
    virtual void ReleaseFor(CVekAuxDevice& other) {}
    // Devices that share the terminal's ADC service and Bluetooth radio.
    [[nodiscard]] virtual bool SharesScanHardware() const { return false; }

    [[nodiscard]] CVekAuxDeviceList* GetOwner() const { return m_owner; }

protected:
    CVekAuxDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings);
    // A class that rebuilds its settings text from what it read.
    void SetParamText(std::wstring_view settings) { m_settings = settings; }

    bool m_valid = false;
    bool m_active = false;
    CVekAuxDeviceList* m_owner = nullptr;
    std::span<uint8_t> m_buffer;
    size_t m_count = 0;

private:
    friend class CVekAuxDeviceList;

    std::wstring m_name;
    std::wstring m_type;
    std::wstring m_settings;
};
