// An operation interface for tests of the agent's command runners: records
// the connects, sends and disconnects as text lines ("connect Host",
// "send Host XX [data]", "disconnect Host") and answers as told; every other
// operation fails. Any thread.
#pragma once

#include "rpc/IVekAgent.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace VekTest {

// Connect, Disconnect and Send each append one line to m_calls under the single mutex and answer
// from the configured status or send answer; every other operation returns false and touches no
// state.
class RecordingAgent : public IVekAgent {
public:
    // The status Connect answers for the host ("*": any other host); a
    // connect succeeds when its status is 0.
    void SetConnectStatus(const std::wstring& host, int32_t status)
    {
        // A later call for the same host replaces the earlier status.
        std::lock_guard guard(m_lock);
        m_connectStatus[host] = status;
    }
    void SetSendAnswer(bool answer)
    {
        std::lock_guard guard(m_lock);
        m_sendAnswer = answer;
    }
    // Returns a copy taken under the lock, so the caller can read it while other threads keep
    // calling.
    std::vector<std::string> GetCalls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    // Counts whole-line matches only: "connect Host" does not count a line "connect Hostel".
    size_t CountCalls(const std::string& call) const
    {
        std::lock_guard guard(m_lock);
        size_t count = 0;
        for (const std::string& made : m_calls)
            count += made == call ? 1 : 0;
        return count;
    }

    bool SetAddress(int32_t, int32_t) override { return false; }
    bool GetAddress(int32_t*, int32_t*) override { return false; }
    bool SetHostParams(std::wstring_view, int32_t, int32_t, std::wstring_view, std::wstring_view,
        std::wstring_view) override
    {
        return false;
    }
    bool SetProtocolParams(std::wstring_view, std::wstring_view, int32_t, std::wstring_view) override
    {
        return false;
    }
    bool SetConnectionParams(std::wstring_view, std::wstring_view, std::wstring_view, std::wstring_view) override
    {
        return false;
    }
    bool SetDeviceParams(std::wstring_view, std::wstring_view, std::wstring_view) override { return false; }
    bool GetHostParams(std::wstring_view, int32_t*, int32_t*, std::wstring*, std::wstring*, std::wstring*) override
    {
        return false;
    }
    bool GetProtocolParams(std::wstring_view, std::wstring*, int32_t*, std::wstring*) override { return false; }
    bool GetConnectionParams(std::wstring_view, std::wstring*, std::wstring*, std::wstring*) override
    {
        return false;
    }
    bool GetDeviceParams(std::wstring_view, std::wstring*, std::wstring*) override { return false; }
    bool GetHostDeviceType(std::wstring_view, std::wstring*) override { return false; }
    // Looks up the exact host first, then the "*" entry, then falls back to 0; with only {"*": 5}
    // set, connecting "Office" records "connect Office", sets status 5 and returns false.
    bool Connect(std::wstring_view host, std::wstring_view, int32_t* status) override
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back("connect " + Narrow(host));
        auto found = m_connectStatus.find(std::wstring(host));
        if (found == m_connectStatus.end())
            found = m_connectStatus.find(L"*");
        *status = found != m_connectStatus.end() ? found->second : 0;
        return *status == 0;
    }
    bool Disconnect(std::wstring_view host, int32_t* status) override
    {
        std::lock_guard guard(m_lock);
        // Disconnect records the call and always succeeds with status 0.
        m_calls.push_back("disconnect " + Narrow(host));
        *status = 0;
        return true;
    }
    bool Send(std::wstring_view host, const TAgentCommand& command, std::span<const uint8_t> data,
        int32_t* status) override
    {
        std::lock_guard guard(m_lock);
        // The data bytes go inside the brackets as they are, so an empty send records "send Host
        // XX []".
        m_calls.push_back("send " + Narrow(host) + " " + std::string(command.begin(), command.end()) + " [" +
            std::string(data.begin(), data.end()) + "]");
        *status = 0;
        // The status is always 0; only the return follows SetSendAnswer, and it is true until that
        // is called.
        return m_sendAnswer;
    }
    bool Post(std::wstring_view, const TAgentCommand&, std::span<const uint8_t>, int32_t*) override
    {
        return false;
    }
    bool Receive(std::wstring_view, const TAgentCommand&, std::span<uint8_t>, size_t*, uint32_t, int32_t*) override
    {
        return false;
    }
    bool Listen(std::wstring_view) override { return false; }
    bool Abort() override { return false; }
    bool Reset() override { return false; }
    bool GetStatus(TAgentStatusRecord*) override { return false; }

private:
    // Each wide character is converted to char on its own, so only characters that fit in a char
    // come through unchanged.
    static std::string Narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

    mutable std::mutex m_lock;
    // Keyed by the host name as given, with "*" as the entry for any host not listed.
    std::map<std::wstring, int32_t> m_connectStatus; // guarded by m_lock
    bool m_sendAnswer = true;                        // guarded by m_lock
    std::vector<std::string> m_calls;                // guarded by m_lock
};

} // namespace VekTest
