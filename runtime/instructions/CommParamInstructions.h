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
// on the interpreter thread while the communication thread is idle.
#pragma once

#include "instructions/ParamInstruction.h"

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

// The parameter family's makers of PCX, PCH and PCP: the classic class when
// the running interpreter's agent flag is clear; none otherwise (the agent
// generation is not built yet).
[[nodiscard]] TVekFctParams* MakeCommConnectionParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule);
[[nodiscard]] TVekFctParams* MakeCommHostParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule);
[[nodiscard]] TVekFctParams* MakeCommProtocolParams(
    TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, TVekFctParams::CountRule rule);
