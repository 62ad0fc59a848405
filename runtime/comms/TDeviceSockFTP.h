// The FTP link ("SockFTP"): the link device of a file-transfer protocol
// entry. Opening it logs in to the FTP server of the address text
// ("host[:port]", port 21 by default); the host command set then moves whole
// files over the FTP client (comms/FtpClient.h) instead of frames. Writes
// only signal activity and reads find nothing: nothing travels on the link
// itself.
//
// Parameters (the protocol entry's parameter text): 1 user name, 2
// password, 3 start directory (each at most 64 bytes), 4 passive data
// connections when the text begins with "Y".
//
// Open never throws: a failed log-in answers 0 and leaves the device closed
// (the FTP client's last reply tells why). Close ends the session ("QUIT").
// There is one FTP session per process, so one FTP link is open at a time.
//
// Threads: as TDevice. Interrupt makes a log-in or transfer under way end.
#pragma once

#include "comms/TDeviceNet.h"

#include <string>

class TDeviceSockFTP : public TDeviceNet {
public:
    static constexpr size_t kFieldBytes = 64;

    TDeviceSockFTP() = default;
    ~TDeviceSockFTP() override;

    [[nodiscard]] bool IsSame(std::wstring_view name, const std::wstring_view* option) override;
    int32_t Open(std::wstring_view address, const std::wstring_view* option) override;
    void Close() override;
    void SetParam(uint32_t index, std::string_view text) override;
    void PurgeFromHost() override {}
    void PurgeFromPeer() override {}
    [[nodiscard]] uint32_t GetReadChunk() const override { return 0; }
    [[nodiscard]] std::wstring GetTypeName() const override { return L"SockFTP"; }

    [[nodiscard]] bool IsPassive() const { return m_passive; }
    [[nodiscard]] const std::string& GetUser() const { return m_user; }
    [[nodiscard]] const std::string& GetDirectory() const { return m_directory; }

protected:
    void CancelSockets() override {}

private:
    std::string m_user; // ANSI, at most 63 bytes
    std::string m_password;
    std::string m_directory;
    bool m_passive = false;
};
