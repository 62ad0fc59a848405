// The communication instructions of the classic generation (mnemonics
// beginning with "C"): open, check and close links to a host by name, and
// exchange frames with it through the runtime's communication thread.
//
// The transfer instructions (CNO, CNI, CNK, CNS) follow one road: fill the
// thread's frame record, stop the script fetching lines, open the link by
// name and post one command to the thread. The thread runs the exchange and
// wakes the interpreter, whose completion step stores the results (97 the
// last answer's command, 96 the statistics, 95 the last answer's data, the
// received fields of CNI) and lets the script go on. When the link cannot
// be opened, variable 99 becomes "1" and the script goes on at once.
//
// Variables: 99 "0" success / "1" failure, 98 an error text, 95 a message.
// Line arguments ("+n", "-n", a number) are jumps as in the branch
// instructions.
//
// Created by CreateCommFunction on the interpreter thread and run there once;
// the thread's link is touched only while no command runs.
#pragma once

#include "interpreter/TVekFunction.h"

#include <cstdint>
#include <string>

class TCommThread;
class TVekInterpreter;

class TVekFctComms : public TVekFunction {
public:
    TVekFctComms(TVekTokenList& tokens, TVekVariableTable& variables, TCommThread* thread)
        : TVekFunction(tokens, variables)
        , m_thread(thread)
    {
    }

protected:
    [[nodiscard]] static TVekInterpreter& Interpreter();
    // The thread; TException without one.
    [[nodiscard]] TCommThread& Thread() const;
    // Stops fetching, opens the link with open (0 on success), posts command.
    // A failed open sets variable 99 to "1" and lets the script go on.
    template <typename Open> void Transfer(uint32_t command, Open&& open);
    // Jumps to the line argument i names; TXCeptInterpreterBadParam(i) when
    // it names no line.
    void JumpTo(uint32_t i) const;
    // The checks' results: 97 "000000" / "000001", 95 the text, 99, and the
    // line argument 2 (up) or 3 (down) when the statement has it.
    void ReportCheck(bool up, const char* upText, const char* downText);
    // Arguments first and on joined by "|" into the frame record's data;
    // false (the script error "Not enough buffer space" reported) when they
    // do not fit.
    bool FillFrameData(uint32_t first);

    TCommThread* m_thread;
};

// CNO link, command, data fields...: sends one record and waits for the
// host's answer.
class TVekFctCommsNetworkOutput final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { CheckAtLeast(3); }
    int32_t Execute() override;
};

// CNI link, expected command, variables...: waits for the host's frame of
// that command and splits its data into the variables.
class TVekFctCommsNetworkInput final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { CheckAtLeast(3); }
    int32_t Execute() override;
};

// CNK link, line when done, line when the host is not active: sends "SR"
// and expects "ST" on the open link.
class TVekFctCommsNetworkCheck final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// CNS link, indicator mode: serves the host until it sends "QX".
class TVekFctCommsNetworkStart final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { }
    int32_t Execute() override;
};

// CNC link, line when connected, line when not, link header.
class TVekFctCommsNetworkConnect final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// CND [link] [mode]: mode 1 closes the link device and keeps it, any other
// closes and forgets the whole link.
class TVekFctCommsNetworkDisconnect final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { }
    int32_t Execute() override;
};

// CRZ ["Agent"]: closes the link and every auxiliary device; with "Agent"
// also resets the agent link.
class TVekFctCommsReset final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { }
    int32_t Execute() override;
};

// CPD: phone dialling, not available in this generation: variable 99 "1".
class TVekFctCommsPhoneDial final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { }
    int32_t Execute() override;
};

// CDK device, line when connected, line when not: whether the device is the
// open link device.
class TVekFctCommsDeviceCheck final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// CCK (the WLAN) and CXK connection: whether the connection is up; lines 2
// (connected) and 3 (not) when present.
class TVekFctCommsConnectionCheck final : public TVekFctComms {
public:
    TVekFctCommsConnectionCheck(
        TVekTokenList& tokens, TVekVariableTable& variables, TCommThread* thread, bool named)
        : TVekFctComms(tokens, variables, thread)
        , m_named(named)
    {
    }

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;

private:
    [[nodiscard]] static bool IsWLanAssociated();
    // The GPRS library is loaded and its wrapper has a connection up.
    [[nodiscard]] static bool IsGprsConnected();
    bool m_named; // CXK: argument 1 names a connection entry
};

// CXC connection: brings a connection up (a direct one opens its device).
class TVekFctCommsConnectionConnect final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { }
    int32_t Execute() override;
};

// CXD [connection]: drops the dial-up connection.
class TVekFctCommsConnectionDisconnect final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { }
    int32_t Execute() override;
};

// CMD device dial data...: opens the device as the link device and dials:
// the fields joined by "|" go to the modem as commands (a text that begins
// with "," is a list of commands, sent a second apart), and the modem's
// answer is read up to a known result. Afterwards 99 is "1" when the result
// is a failure ("NO CARRIER", "BUSY", ...), "0" otherwise, and 98 holds the
// answer from the result on.
class TVekFctCommsModem final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { CheckAtLeast(3); }
    int32_t Execute() override;
};

// CRP "S" [port] | "C" host [port]: serves the RPC text server (S listens
// on the port, C connects to the host; port 2010 when missing or no number)
// while the script waits at this line; when the server ends (the peer's
// "EXIT") the script goes on at the next line. Variable 99 "0". Another
// first letter: TXCeptInterpreterBadParam(1); a socket that cannot be made,
// bound or listened on: TXCeptNetwork. The server's threads and the one
// that waits for their end belong to a session the interpreter keeps
// (TVekFctCommsRemoteProcedureCall.cpp). The server posts "CRP|J" to have its
// work run on the interpreter thread; without a session "J" is a bad first
// argument as any other letter.
class TVekFctCommsRemoteProcedureCall final : public TVekFctComms {
public:
    using TVekFctComms::TVekFctComms;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};
