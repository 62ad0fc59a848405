// The network instructions of the agent generation (CNC, CND, CNI, CNO, CNS
// while the interpreter's agent flag is set): they talk to hosts through the
// agent, over the interpreter's communication manager (CVekAgentCtrl), and
// run to their end on the interpreter thread; nothing is posted to the
// communication thread.
//
// Before CNC, CNI, CNO and CNS reach the agent they close the classic link
// (so that it holds no port the agent needs), ask the agent which device
// type carries the host and close the script's auxiliary devices that would
// compete with it.
//
// Variables: 99 "0" success / "1" failure; 95 the failure text of CND and
// CNI (and of the device-type question); 98 the failure text of CNC, CNO and
// CNS. A failure text is the agent's status text ("TIMEOUT", "BUSY", ...),
// empty when the agent gave none. Without a communication manager: 99 "1",
// 95 "Communication Manager missing". A receive that runs out of time runs
// the keyboard wait's time-out (97 "TO" when it is armed).
//
// Made by CreateCommFunction on the interpreter thread and run there once.
#pragma once

#include "instructions/TVekFctComms.h"

#include <memory>
#include <string>
#include <string_view>

class IVekCommunicationManager;
class VekAgentError;

class TVekFctCommsAgent : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

    // Receive buffers and the joined data of CNO.
    static constexpr size_t kBufferSize = 4096;

protected:
    // The manager; none: 99 "1" and 95 "Communication Manager missing".
    [[nodiscard]] IVekCommunicationManager* Manager();
    // The shared start of CNC, CNI, CNO and CNS: the manager, or none when
    // the instruction has already reported why not (hasManager tells
    // whether there was one).
    [[nodiscard]] IVekCommunicationManager* Prepare(std::wstring_view host, bool* hasManager = nullptr);
    // Brackets an exchange (the hot-key activity of the communication
    // thread).
    void Activity(bool on, uint32_t value);
    // 99 "1" and variable n the error's text (empty without one).
    void ReportFailure(uint32_t n, const std::unique_ptr<VekAgentError>& error);
    // 99 "0" for a success (true); otherwise as ReportFailure.
    bool Report(int32_t result, uint32_t n, const std::unique_ptr<VekAgentError>& error);
    // The keyboard wait's time-out, as when its timer fires.
    void RunTimeout();
    // Argument i as two 8-bit characters (zeros fill a short one); fallback
    // when it is missing or empty.
    [[nodiscard]] std::string Command(uint32_t i, std::string_view fallback) const;
};

// CNC [host] line-on-success line-on-failure: opens a session with the host.
// A host the agent cannot name a device type for has failed to connect too
// (its failure line is taken); without a manager no line is taken.
class TVekFctCommsNetworkConnectV4 final : public TVekFctCommsAgent {
public:
    using TVekFctCommsAgent::TVekFctCommsAgent;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// CND [host]: ends the session with the host.
class TVekFctCommsNetworkDisconnectV4 final : public TVekFctCommsAgent {
public:
    using TVekFctCommsAgent::TVekFctCommsAgent;

protected:
    void CheckParams() override { }
    int32_t Execute() override;
};

// CNI host filter variables...: receives one packet whose command passes
// the filter ("??" and "**" pass any) and splits its data at "|" into the
// variables; the last variable reached takes the rest.
class TVekFctCommsNetworkInputV4 final : public TVekFctCommsAgent {
public:
    using TVekFctCommsAgent::TVekFctCommsAgent;

protected:
    void CheckParams() override { CheckAtLeast(3); }
    int32_t Execute() override;
};

// CNO host command data...: sends one command with its data and waits for
// the exchange to end. "FR" (file from the host) and "TF" (file to the host)
// send the two file names, the terminal's one as a full path.
class TVekFctCommsNetworkOutputV4 final : public TVekFctCommsAgent {
public:
    using TVekFctCommsAgent::TVekFctCommsAgent;

protected:
    void CheckParams() override { CheckAtLeast(3); }
    int32_t Execute() override;
};

// CNS [host]: opens a session and lets the host run it until it sends "QX".
class TVekFctCommsNetworkStartV4 final : public TVekFctCommsAgent {
public:
    using TVekFctCommsAgent::TVekFctCommsAgent;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};
