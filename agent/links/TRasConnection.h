// The record of one dial-up phone-book entry and its settings: user name,
// password, phone number (PPP) or access point (GPRS), PIN, IP and DNS
// choices, time-outs, operator and signal levels. Filled once from the
// interface's settings text; read afterwards.
//
// Settings text: fourteen ";"-separated fields in order (user name;
// password; phone number or access point; PIN; IP automatic "Y"/other; IP
// address; DNS automatic; first DNS; second DNS; connection timeout ms;
// operator "A" (automatic, 0), "C" (-1) or a number; minimum signal level to
// connect; to send; idle timeout s). An empty or missing field keeps the
// default. Numbers are decimal digits alone; any other character gives 0. A
// text longer than its field is refused and the field keeps its default
// rather than hold a cut value (the address fields take a whole dotted
// address of 15 characters).
//
// Part of a TInterfaceRas; no lock (built before any thread sees it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VekAgent {

class TRasConnection {
public:
    enum class Kind : int32_t { Ppp = 0, Gprs = 1 };

    // Field widths in characters, the terminator included.
    static constexpr size_t kUserNameChars = 257;
    static constexpr size_t kPasswordChars = 257;
    static constexpr size_t kPhoneNumberChars = 129;
    static constexpr size_t kAccessPointChars = 64;
    static constexpr size_t kPinChars = 9;
    static constexpr size_t kAddressChars = 16; // a dotted address and its terminator

    TRasConnection(Kind kind, std::wstring_view entryName, std::wstring_view settings);
    virtual ~TRasConnection() = default;
    TRasConnection(const TRasConnection&) = delete;
    TRasConnection& operator=(const TRasConnection&) = delete;

    [[nodiscard]] virtual const std::wstring& GetEntryName() const { return m_entryName; }
    // The settings as text: user name; password; phone number (PPP) or access
    // point (GPRS); PIN; Y/N; IP address; Y/N; first DNS; second DNS; minimum
    // signal to connect; to send; idle timeout. Always true.
    bool Describe(std::wstring& text) const;

    [[nodiscard]] Kind GetKind() const { return m_kind; }
    [[nodiscard]] const std::wstring& GetUserName() const { return m_userName; }
    [[nodiscard]] const std::wstring& GetPassword() const { return m_password; }
    [[nodiscard]] const std::wstring& GetPhoneNumber() const { return m_phoneNumber; }
    [[nodiscard]] const std::wstring& GetAccessPoint() const { return m_accessPoint; }
    [[nodiscard]] const std::wstring& GetPin() const { return m_pin; }
    [[nodiscard]] bool IsIpAutomatic() const { return m_ipAutomatic; }
    [[nodiscard]] const std::wstring& GetIpAddress() const { return m_ipAddress; }
    [[nodiscard]] bool IsDnsAutomatic() const { return m_dnsAutomatic; }
    [[nodiscard]] const std::wstring& GetFirstDns() const { return m_firstDns; }
    [[nodiscard]] const std::wstring& GetSecondDns() const { return m_secondDns; }
    [[nodiscard]] int32_t GetConnectionTimeoutMs() const { return m_connectionTimeoutMs; }
    [[nodiscard]] int32_t GetOperator() const { return m_operator; }
    [[nodiscard]] int32_t GetMinSignalConnect() const { return m_minSignalConnect; }
    [[nodiscard]] int32_t GetMinSignalSend() const { return m_minSignalSend; }
    [[nodiscard]] int32_t GetIdleTimeoutSeconds() const { return m_idleTimeoutSeconds; }

private:
    void ReadSettings(std::wstring_view settings);

    Kind m_kind;
    std::wstring m_entryName;
    std::wstring m_userName;
    std::wstring m_password;
    std::wstring m_phoneNumber; // PPP only
    std::wstring m_accessPoint; // GPRS only
    std::wstring m_pin;
    bool m_ipAutomatic = true;
    std::wstring m_ipAddress;
    bool m_dnsAutomatic = true;
    std::wstring m_firstDns;
    std::wstring m_secondDns;
    int32_t m_connectionTimeoutMs = 120000;
    int32_t m_operator = -1; // 0 automatic selection, -1 "C", else an operator number
    int32_t m_minSignalConnect = 25;
    int32_t m_minSignalSend = 15;
    int32_t m_idleTimeoutSeconds = 600;
};

} // namespace VekAgent
