// The dial-up connections a link may need before its device is used: PPP
// over a modem (a phone number), GPRS over the terminal's cellular modem (an
// access point), and GPRS through the terminal's GPRS library. Each dial
// builds the phone-book entry "VekRas" and the dialling location "VekLoc"
// (comms/ModemServices.h) and removes them when the connection goes down.
//
// States: created (not connected) -> SetParam from the entry's text ->
// Connect (connected; "VekRas" and "VekLoc" exist, "VekLoc" is current) ->
// Disconnect (entry and location removed, the former location current
// again) -> destroyed (a connected one is disconnected first). A connection
// whose link dropped (its address is on no adapter any more) is taken down
// and dialled again by the next Connect.
//
// Connect throws TXCeptNetwork kind 3 (the modem's port is missing or busy)
// or 4 (the modem, the SIM, the network or the dial failed); the GPRS
// library's failed disconnect throws kind 1.
//
// Owned by the communication thread; driven by the interpreter thread and
// the communication thread in turn, never at once. No lock.
#pragma once

#include "comms/TConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The GPRS library as a dial-up connection reaches it (the runtime's wrapper
// of the library a script loaded).
class IGprsDialer {
public:
    // The texts in the library's record order: SIM PIN, user name,
    // password, first and second name server, phone number, connection
    // type, IP address, packet-data protocol, access point.
    struct ConnectTexts {
        std::wstring SimPin, UserName, Password, FirstNameServer, SecondNameServer, PhoneNumber, ConnectionType,
            IpAddress, PacketProtocol, AccessPoint;
    };
    virtual ~IGprsDialer() = default;
    // 0 connected, else the library's error.
    virtual int Connect(const ConnectTexts& texts, uint32_t timeoutMs) = 0;
    // Non-zero once disconnected.
    virtual int Disconnect() = 0;
};

class TConnectionRas : public TConnection {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 120000;

    TConnectionRas(std::wstring_view name, std::wstring_view modemName, bool internalModem, uint32_t speed);
    ~TConnectionRas() override;

    void Connect() override;
    void Disconnect() override;
    [[nodiscard]] std::optional<std::wstring> GetAddress() const override { return m_ipAddress; }
    void SetParam(uint32_t, std::string_view) override { }

    // The link is still up: the connection's address is on an adapter.
    [[nodiscard]] bool IsStillUp() const;

    [[nodiscard]] const std::wstring& GetModemName() const { return m_modemName; }
    [[nodiscard]] bool IsInternalModem() const { return m_internalModem; }
    [[nodiscard]] uint32_t GetSpeed() const { return m_speed; }
    [[nodiscard]] const std::wstring& GetPhoneNumber() const { return m_phoneNumber; }
    [[nodiscard]] const std::wstring& GetAccessPoint() const { return m_accessPoint; }
    [[nodiscard]] const std::wstring& GetSimPin() const { return m_simPin; }
    [[nodiscard]] bool IsServerAssignedAddress() const { return m_serverAssignedAddress; }
    [[nodiscard]] int32_t GetOperator() const { return m_operator; }
    [[nodiscard]] uint32_t GetTimeoutMs() const { return m_timeoutMs; }

protected:
    // Parameters 1 to 11; the third is the phone number or the access point.
    void SetRasParam(uint32_t index, std::string_view text, bool thirdIsPhoneNumber);
    // The RAS part of Connect and Disconnect (the modem's preparation, the
    // entry, the location, the dial).
    void DialUp();
    void HangUp();

    std::wstring m_modemName; // the modem's port, "Generic IrDA", "Bluetooth" or "USB Cable:"
    bool m_internalModem = false; // the terminal's own GSM modem on that port
    uint32_t m_speed = 0; // bits per second; 0 for the modems that are no serial device
    std::wstring m_savedLocation; // the location current before the dial
    std::wstring m_userName;
    std::wstring m_password;
    std::wstring m_phoneNumber;
    std::wstring m_accessPoint;
    std::string m_initText; // nothing sets it
    std::wstring m_simPin;
    bool m_serverAssignedAddress = true;
    std::wstring m_ipAddress; // requested, then the one the dial got
    bool m_serverAssignedNameServers = true;
    std::wstring m_firstNameServer;
    std::wstring m_secondNameServer;
    int32_t m_operator = -1; // -1 leave the modem's choice, 0 automatic, else a numeric operator
    uint32_t m_timeoutMs = kDefaultTimeoutMs;

private:
    void PrepareInternalModem();
    bool m_radioPowered = false;
};

class TConnectionPPP : public TConnectionRas {
public:
    using TConnectionRas::TConnectionRas;
    void SetParam(uint32_t index, std::string_view text) override { SetRasParam(index, text, true); }
};

class TConnectionGPRS : public TConnectionRas {
public:
    using TConnectionRas::TConnectionRas;
    void SetParam(uint32_t index, std::string_view text) override { SetRasParam(index, text, false); }
};

class TConnectionGPRSDLL : public TConnectionRas {
public:
    TConnectionGPRSDLL(std::wstring_view name, std::wstring_view modemName, bool internalModem, uint32_t speed,
        std::shared_ptr<IGprsDialer> library);
    ~TConnectionGPRSDLL() override;

    void Connect() override;
    void Disconnect() override;
    void SetParam(uint32_t index, std::string_view text) override;

    [[nodiscard]] uint32_t GetLibraryTimeoutMs() const { return m_libraryTimeoutMs; }

private:
    std::shared_ptr<IGprsDialer> m_library;
    std::wstring m_connectionType = L"GPRS";
    std::wstring m_packetProtocol = L"IP";
    uint32_t m_libraryTimeoutMs = kDefaultTimeoutMs;
};
