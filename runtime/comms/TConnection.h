// The base of the dial-up connections (PPP, GPRS over the modem, GPRS
// through the GPRS library) that come up before a link and go down after
// it. The base keeps the name and the connected flag; parameters are
// numbered pieces of a ";"-separated text.
//
// Owned by the communication thread; used on the interpreter thread while
// the thread is idle and on the communication thread while a command runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TConnection {
public:
    explicit TConnection(std::wstring_view name)
        : m_name(name)
    {
    }
    virtual ~TConnection() = default;
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    virtual void Connect() { m_connected = true; }
    virtual void Disconnect() { m_connected = false; }
    // The connection's IP address text; none by default.
    [[nodiscard]] virtual std::optional<std::wstring> GetAddress() const { return std::nullopt; }
    virtual void SetParam(uint32_t, std::string_view) { }
    void ApplyParams(std::string_view text);

    [[nodiscard]] const std::wstring& GetName() const { return m_name; }
    [[nodiscard]] bool IsConnected() const { return m_connected; }

protected:
    void SetConnected(bool connected) { m_connected = connected; }

private:
    std::wstring m_name;
    bool m_connected = false;
};
