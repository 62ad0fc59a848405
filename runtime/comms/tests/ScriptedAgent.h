// A communication manager for instruction tests: it records every call as a
// line ("Send H AB one|two") and answers what the test has set up: the
// result of each operation by name (kOk unless set), the error status it
// hands out with a failure, the texts its reads give, and the packet a
// receive returns. Calls come from the interpreter thread; the test reads
// the record after the script ended (or under the lock, through Calls).
#pragma once

#include "comms/IVekCommunicationManager.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class ScriptedAgent : public IVekCommunicationManager {
public:
    struct Setup {
        // Looked up by the exact operation name that Note records, such as "Receive" or
        // "GetHostParams"; a name no operation uses changes nothing.
        std::map<std::string, int32_t> Results; // by operation name; kOk unless listed
        // Only Connect, Disconnect, Send, Post and Receive go through Session, and they create an
        // error object only when their result is kFailed and this code is not zero; otherwise
        // *error is left as the caller set it.
        int32_t ErrorCode = 0; // a failed session operation hands out this error...
        // The third VekAgentError argument says whether a text is present, so an empty text is
        // handed out as no text.
        std::wstring ErrorText; // ...with this text (none when empty)
        std::wstring DeviceType = L"UDP";
        // Entry i fills the i-th output of a Get; for example, Texts {L"a"} with GetProtocolParams
        // sets type to "a" and leaves settings untouched, and null outputs are skipped.
        std::vector<std::wstring> Texts; // what every Get answers, in its output order
        // Cut to the caller's buffer: a 10-byte packet into a 4-byte buffer gives its first 4
        // bytes and a length of 4.
        std::string Received; // what Receive returns
    };

    ScriptedAgent(Setup setup, std::mutex& lock, std::vector<std::string>& calls)
        : m_setup(std::move(setup)), m_lock(lock), m_calls(calls)
    {
    }

    int32_t SetHostParams(std::wstring_view host, std::wstring_view protocol, std::wstring_view address,
        std::wstring_view interfaceName, std::wstring_view pair) override
    {
        return Note("SetHostParams", { host, protocol, address, interfaceName, pair });
    }
    int32_t GetHostParams(std::wstring_view host, std::wstring* protocol, std::wstring* address,
        std::wstring* interfaceName, std::wstring* pair) override
    {
        // Only the host name is recorded, not the output pointers, so the line reads
        // "GetHostParams H".
        return Answer("GetHostParams", host, { protocol, address, interfaceName, pair });
    }
    int32_t SetProtocolParams(std::wstring_view name, std::wstring_view type, std::wstring_view settings) override
    {
        return Note("SetProtocolParams", { name, type, settings });
    }
    int32_t GetProtocolParams(std::wstring_view name, std::wstring* type, std::wstring* settings) override
    {
        return Answer("GetProtocolParams", name, { type, settings });
    }
    int32_t SetConnectionParams(std::wstring_view name, std::wstring_view type, std::wstring_view device,
        std::wstring_view settings) override
    {
        return Note("SetConnectionParams", { name, type, device, settings });
    }
    int32_t GetConnectionParams(
        std::wstring_view name, std::wstring* type, std::wstring* device, std::wstring* settings) override
    {
        return Answer("GetConnectionParams", name, { type, device, settings });
    }
    int32_t GetHostDeviceType(std::wstring_view host, std::wstring* type) override
    {
        // DeviceType is written only on kOk, so a scripted failure leaves *type as the caller set
        // it.
        const int32_t result = Note("GetHostDeviceType", { host });
        if (result == kOk && type)
            *type = m_setup.DeviceType;
        return result;
    }
    int32_t SetDeviceParams(std::wstring_view name, std::wstring_view type, std::wstring_view settings) override
    {
        return Note("SetDeviceParams", { name, type, settings });
    }
    int32_t GetDeviceParams(std::wstring_view name, std::wstring* type, std::wstring* settings) override
    {
        return Answer("GetDeviceParams", name, { type, settings });
    }
    int32_t Reset() override { return Note("Reset", {}); }
    int32_t Connect(std::wstring_view host, std::wstring_view option, std::unique_ptr<VekAgentError>* error) override
    {
        return Session(Note("Connect", { host, option }), error);
    }
    int32_t Disconnect(std::wstring_view host, std::unique_ptr<VekAgentError>* error) override
    {
        return Session(Note("Disconnect", { host }), error);
    }
    int32_t Send(std::wstring_view host, std::string_view command, std::span<const uint8_t> data,
        std::unique_ptr<VekAgentError>* error) override
    {
        // The data bytes become characters in the line: bytes "one|two" under command AB to host H
        // give "Send H AB one|two".
        return Session(NoteBytes("Send", host, command, data), error);
    }
    int32_t Post(std::wstring_view host, std::string_view command, std::span<const uint8_t> data,
        std::unique_ptr<VekAgentError>* error) override
    {
        return Session(NoteBytes("Post", host, command, data), error);
    }
    int32_t Receive(std::wstring_view host, std::string_view filter, std::span<uint8_t> buffer, size_t* length,
        uint32_t, std::unique_ptr<VekAgentError>* error) override
    {
        // The filter takes the command's place and the data is empty, so the line ends in a space,
        // as in "Receive H XY "; the timeout argument is ignored.
        const int32_t result = Session(NoteBytes("Receive", host, filter, {}), error);
        if (result == kOk) {
            // The length is written only on kOk, and only as many bytes as both the buffer and the
            // packet hold.
            const size_t count = std::min(buffer.size(), m_setup.Received.size());
            std::memcpy(buffer.data(), m_setup.Received.data(), count);
            *length = count;
        }
        return result;
    }
    int32_t Abort() override { return Note("Abort", {}); }
    // The device name is recorded as given, so a scan device asking for ADC leaves "Listen ADC".
    int32_t Listen(std::wstring_view device) override { return Note("Listen", { device }); }
    // These record the operation name alone and never fill their outputs.
    int32_t GetStatus(std::wstring*, uint32_t*, uint32_t*) override { return Note("GetStatus", {}); }
    int32_t SetAddress(int32_t, int32_t) override { return Note("SetAddress", {}); }
    int32_t GetAddress(int32_t*, int32_t*) override { return Note("GetAddress", {}); }
    int32_t SetTerminalIdentifiers(int32_t, int32_t) override { return Note("SetTerminalIdentifiers", {}); }
    int32_t GetTerminalIdentifiers(int32_t*, int32_t*) override { return Note("GetTerminalIdentifiers", {}); }

private:
    // Each wide character is cast to char, so only ASCII text comes through unchanged.
    static std::string Narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

    // The line is built before the lock is taken, and each argument adds one space plus its text,
    // so an empty argument still adds the space; with no arguments the line is the bare name, as
    // in "Reset".
    int32_t Note(const std::string& operation, std::initializer_list<std::wstring_view> arguments)
    {
        std::string line = operation;
        for (std::wstring_view argument : arguments)
            line += " " + Narrow(argument);
        std::lock_guard lock(m_lock);
        m_calls.push_back(line);
        const auto found = m_setup.Results.find(operation);
        return found == m_setup.Results.end() ? kOk : found->second;
    }
    int32_t NoteBytes(
        const std::string& operation, std::wstring_view host, std::string_view command, std::span<const uint8_t> data)
    {
        const std::string bytes(reinterpret_cast<const char*>(data.data()), data.size());
        // Each byte becomes one wide character, and Narrow casts it straight back, so the bytes
        // reach the record as they were sent.
        const std::wstring wide(bytes.begin(), bytes.end());
        return Note(operation, { host, std::wstring(command.begin(), command.end()), wide });
    }
    int32_t Answer(const std::string& operation, std::wstring_view name, std::initializer_list<std::wstring*> outputs)
    {
        const int32_t result = Note(operation, { name });
        // A scripted failure returns before any output is filled.
        if (result != kOk)
            return result;
        size_t i = 0;
        for (std::wstring* output : outputs) {
            if (output && i < m_setup.Texts.size())
                *output = m_setup.Texts[i];
            ++i;
        }
        return result;
    }
    int32_t Session(int32_t result, std::unique_ptr<VekAgentError>* error)
    {
        if (result == kFailed && error && m_setup.ErrorCode != 0)
            *error = std::make_unique<VekAgentError>(m_setup.ErrorCode, m_setup.ErrorText, !m_setup.ErrorText.empty());
        return result;
    }

    Setup m_setup;
    std::mutex& m_lock;
    std::vector<std::string>& m_calls;
};
