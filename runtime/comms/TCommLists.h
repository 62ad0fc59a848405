// The configured lists of the communication thread: links (host profiles),
// protocols, connections and devices, each mapping a name to what a link is
// made of. Scripts fill them with the communication parameter instructions;
// the thread reads them when it opens a link.
//
// Every list starts with an entry named "Default"; a new entry goes in
// front; adding under an existing name (compared exactly) replaces that
// entry's fields in place, so an entry in use stays valid. Entries are never
// removed one by one.
//
// Threads: used on the interpreter thread (parameters, link opening) and on
// the communication thread (host commands) while the interpreter waits for
// it; no lock, as the interpreter changes them only while no command runs.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

// Device type codes.
enum TDeviceType : uint32_t {
    kDeviceSerial = 0,
    kDeviceIrCOMM = 1,
    kDeviceIrLPT = 2,
    kDeviceRawIR = 3,
    kDeviceBluetooth = 4,
    kDeviceNetUDP = 6,
    kDeviceNetUDPWan = 7,
    kDeviceNetTCP = 8,
    kDeviceSockTCP = 9,
    kDeviceSockUDP = 10,
    kDeviceSerialUSB = 11,
    kDeviceNetUDPWanUSB = 12,
    kDeviceSockFTP = 13,
    kDeviceRawScan = 14,
    kDeviceScanService = 15,
};

struct TDeviceEntry {
    std::wstring Name;
    uint32_t Type = kDeviceSerial;
    std::wstring Port = L"COM1:";
    std::wstring Parameters; // for the device's ApplyParams
};

struct TConnectionEntry {
    enum Kind : uint32_t { kDirect = 0, kPPP = 1, kGPRS = 2, kWLan = 3, kLan = 4 };
    std::wstring Name;
    uint32_t Kind = kDirect;
    std::wstring Device = L"Default"; // the device entry that carries it
    std::wstring Parameters;
};

struct TProtocolEntry {
    // Transports: 0 the connection's device, 1 "NetUDP", 2 "NetUDPWan",
    // 3 "NetTCP", 4 file transfer over "SockFTP" without framing.
    enum Kind : uint32_t { kOnDevice = 0, kNetUDP = 1, kNetUDPWan = 2, kNetTCP = 3, kFileTransfer = 4 };
    std::wstring Name;
    uint32_t Kind = kOnDevice;
    uint32_t Version = 31; // framing version 10-39
    std::wstring Parameters; // packet size;retries;time-out
};

struct TLinkEntry {
    std::wstring Name;
    uint32_t SubNet = 1;
    uint32_t HostAddress = 99; // the protocol's peer address when not 0
    std::wstring Protocol = L"Default";
    std::wstring Connection = L"Default";
    std::wstring Address; // for opening the device; empty: the thread's default
    std::wstring Extra;
};

template <typename Entry> class TConfiguredList {
public:
    // With its "Default" entry.
    TConfiguredList()
    {
        Entry entry;
        entry.Name = L"Default";
        AddOrUpdate(std::move(entry));
    }

    // Replaces the fields of the entry of that name, or puts a new one in
    // front. Answers the entry.
    Entry& AddOrUpdate(Entry entry)
    {
        if (Entry* found = Find(entry.Name)) {
            *found = std::move(entry);
            return *found;
        }
        m_entries.push_front(std::make_unique<Entry>(std::move(entry)));
        return *m_entries.front();
    }
    [[nodiscard]] Entry* Find(std::wstring_view name)
    {
        for (auto& entry : m_entries) {
            if (entry->Name == name)
                return entry.get();
        }
        return nullptr;
    }
    [[nodiscard]] size_t GetCount() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    std::list<std::unique_ptr<Entry>> m_entries; // front: the newest
};

struct TCommLists {
    TConfiguredList<TLinkEntry> Links;
    TConfiguredList<TProtocolEntry> Protocols;
    TConfiguredList<TConnectionEntry> Connections;
    TConfiguredList<TDeviceEntry> Devices;
};
