// The classic communication parameter instructions: PCX (connections), PCH
// (hosts) and PCP (protocols) define and read back the definitions from which
// the classic link is built, in the communication thread's configured lists
// (comms/ClassicCommParameters.h). Mode letter in argument 1 (see
// TVekFctParams); the instruction's own arguments begin at argument 2.
//
// Set: an unknown connection or protocol type is TXCeptInterpreterBadParam(3)
// and nothing is stored; variable 99 is not touched. Get: an unknown name
// sets variable 99 to "1" and leaves the receiving variables; otherwise each
// receiving variable that is present gets its text.
//
// Made by the parameter family's factory while the agent flag is clear; run
// on the interpreter thread while the communication thread is idle. The
// agent generation follows the classic classes below.
#pragma once

#include "instructions/ParamInstruction.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class IVekCommunicationManager;
class TCommThread;

class TVekFctParamsCommConnection final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

class TVekFctParamsCommHost final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

class TVekFctParamsCommProtocol final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

// The agent generation of PCX, PCH and PCP, and PCD in both generations:
// the definitions go to the agent through the interpreter's communication
// manager and are read back from it. Set: 99 "0" on success; on failure 99
// "1" and 98 the manager's text or "SetConnectionParams failed" (and so on
// for hosts, protocols and devices); without a manager 99 "1" and 95
// "Communication Manager missing". Get: the same with "Get..." texts; each
// receiving variable that is present and writable gets its text.
//
// Host address pairs are "terminal;sub-network" (or the sub-network alone),
// protocol types "type;version" (or the type alone, version 0).
class TVekFctParamsCommAgent : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    // The manager; none: 99 "1" and 95 "Communication Manager missing".
    [[nodiscard]] IVekCommunicationManager* Manager();
    // 99 from the manager's result; failure text in 98.
    void Report(int32_t result, const char* failure);
    // Each text to the writable variable of argument first + its index.
    void StoreAll(uint32_t first, std::initializer_list<const std::wstring*> texts);
};

class TVekFctParamsCommConnectionV4 final : public TVekFctParamsCommAgent {
public:
    using TVekFctParamsCommAgent::TVekFctParamsCommAgent;

protected:
    void Set() override;
    void Get() override;
};

class TVekFctParamsCommHostV4 final : public TVekFctParamsCommAgent {
public:
    using TVekFctParamsCommAgent::TVekFctParamsCommAgent;

protected:
    void Set() override;
    void Get() override;
};

class TVekFctParamsCommProtocolV4 final : public TVekFctParamsCommAgent {
public:
    using TVekFctParamsCommAgent::TVekFctParamsCommAgent;

protected:
    void Set() override;
    void Get() override;
};

// PCD name type settings: makes (or replaces) the script's auxiliary device
// of that name and, when the runtime runs with the agent, defines the device
// in the agent too ("BTVCOMM" without settings takes the default Bluetooth
// address). Get answers the communication thread's device entry of that
// name when there is one (type cut at ":", any variable, 99 untouched), else
// the agent's definition.
class TVekFctParamsCommDeviceV4 final : public TVekFctParamsCommAgent {
public:
    using TVekFctParamsCommAgent::TVekFctParamsCommAgent;

protected:
    void Set() override;
    void Get() override;
};

// The parameter family's makers of PCX, PCH and PCP: the classic class when
// the running interpreter's agent flag is clear, the agent generation's when
// it is set; PCD is always TVekFctParamsCommDeviceV4.
[[nodiscard]] TVekFctParams* MakeCommConnectionParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule);
[[nodiscard]] TVekFctParams* MakeCommHostParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule);
[[nodiscard]] TVekFctParams* MakeCommProtocolParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule);
[[nodiscard]] TVekFctParams* MakeCommDeviceParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule);
