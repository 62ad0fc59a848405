// A link that a script opens and drives itself, by name, besides the host
// links: the base of every auxiliary device. The base keeps name, type and
// settings, the valid and active flags, the receive buffer, and its place in
// the owning list's open list; the device classes add the transport.
//
// Made only by CVekAuxDevice::Create into a CVekAuxDeviceList, which owns it
// and destroys it when a device of the same name replaces it or the list
// ends. Used on the interpreter thread; Abort may come from another thread.
#pragma once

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
    // Closes this device when it competes with other for the same hardware.
    virtual void ReleaseFor(CVekAuxDevice& other) {}
    // Devices that share the terminal's ADC service and Bluetooth radio.
    [[nodiscard]] virtual bool SharesScanHardware() const { return false; }

    [[nodiscard]] CVekAuxDeviceList* GetOwner() const { return m_owner; }

protected:
    CVekAuxDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings);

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
