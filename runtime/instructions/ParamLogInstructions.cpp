// PDL, PLG and PFD.
#include "instructions/ParamLogInstructions.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/SetPathAlias.h"
#include "interpreter/TVekInterpreter.h"

#include "foundation/CVekLogger.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Text.h"

#include <string>

namespace {

CVekLogger* FindLogger(TVekInterpreter& interpreter)
{
    // The host may have no trace logger, so every caller must handle null.
    return interpreter.GetHost().GetTraceLogger();
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// --- PDL -----------------------------------------------------------------------------

void TVekFctParamsDebugLog::Set()
{
    // on is true when argument 2 is the letter 'Y', as GetArgSingleLetter checks it.
    const bool on = GetArgSingleLetter(2, 'Y');
    uint32_t threshold = 0;
    // The level is argument 3, so it exists only with more than 3 tokens: mnemonic, mode, flag and
    // level. It is read before the logger is looked up.
    const bool hasThreshold = m_count > 3;
    if (hasThreshold)
        threshold = GetArgUInt16(3);
    CVekLogger* logger = FindLogger(GetInterpreter());
    if (logger == nullptr)
        return;
    if (on) {
        logger->SetModeBits(CVekLogger::kModeWriteFiles);
    } else {
        (void)logger->ResetBuffer();
        logger->ClearModeBits(CVekLogger::kModeWriteFiles);
    }
    if (hasThreshold)
        logger->SetLevelThreshold(static_cast<uint16_t>(threshold));
}

void TVekFctParamsDebugLog::Get()
{
    // Both output variables are checked before anything is written, so a bad threshold argument
    // leaves the state variable unchanged.
    std::unique_ptr<TVekVariable> state = FindWritable(2);
    if (!state)
        throw TXCeptInterpreterBadParam(2);
    std::unique_ptr<TVekVariable> threshold;
    if (m_count > 3) {
        threshold = FindWritable(3);
        if (!threshold)
            throw TXCeptInterpreterBadParam(3);
    }
    CVekLogger* logger = FindLogger(GetInterpreter());
    // Without a logger the state reads "N" and the threshold reads the logger's default.
    const bool on = logger != nullptr && (logger->GetMode() & CVekLogger::kModeWriteFiles) != 0;
    state->SetBytes(on ? "Y" : "N");
    if (threshold)
        threshold->SetSigned(logger != nullptr ? logger->GetLevelThreshold() : CVekLogger::kDefaultLevelThreshold);
}

// --- PLG -----------------------------------------------------------------------------

void TVekFctParamsLogSettings::Set()
{
    // SetSuccess is called before any check, so it has already run when this Set fails.
    SetSuccess();
    const bool save = ArgIsLetter(2, 'Y', false);
    // A missing port argument fails with a plain TException, not a bad-parameter error.
    if (m_count <= 3)
        throw TException(); // the port argument must be there, even empty
    CVekLogger* logger = FindLogger(GetInterpreter());
    const std::string_view port = GetArgBytes(3);
    if (!port.empty() && logger != nullptr) {
        uint16_t number = CVekLogger::kDefaultListenerPort;
        // A port that is not a number falls back to the default port. An empty port saves no
        // listener settings.
        if (IsInteger(port))
            number = static_cast<uint16_t>(ParseInteger(port.data(), static_cast<uint32_t>(port.size())));
        (void)logger->SaveListenerSettings(number, save);
    }
    // The mode is trimmed and upper-cased, so " open " counts as OPEN. Any other mode ends Set
    // after the port step, leaving authentication unchanged.
    const std::string mode = Platform::AnsiToUpper(std::string(Trimmed(GetArgBytes(4))));
    CVekLogger::Authentication authentication;
    if (mode == "OPEN")
        authentication = CVekLogger::Authentication::Open;
    else if (mode == "CHAP")
        authentication = CVekLogger::Authentication::Chap;
    else
        return;
    std::string password(GetArgBytes(5));
    // An empty password takes the default. The length limit is checked after that substitution.
    if (password.empty())
        password = CVekLogger::kDefaultPassword;
    // An over-long password fails after the port has already been saved.
    if (password.size() > CVekLogger::kMaxPasswordLength)
        throw TXCeptInterpreterBadParam(5);
    if (logger != nullptr)
        (void)logger->SaveAuthenticationSettings(authentication, Platform::AnsiToWide(password, GetScriptCodePage()), save);
}

void TVekFctParamsLogSettings::Get()
{
    CVekLogger* logger = FindLogger(GetInterpreter());
    // Both outputs are optional, and arguments that name no writable variable are skipped. Open
    // authentication reads back as "NONE", although it is set as "OPEN".
    if (std::unique_ptr<TVekVariable> port = FindWritable(3))
        port->SetSigned(logger != nullptr ? logger->GetListenerPort() : CVekLogger::kDefaultListenerPort);
    if (std::unique_ptr<TVekVariable> mode = FindWritable(4)) {
        const CVekLogger::Authentication authentication =
            logger != nullptr ? logger->GetAuthentication() : CVekLogger::Authentication::Chap;
        mode->SetBytes(authentication == CVekLogger::Authentication::Open ? "NONE"
                : authentication == CVekLogger::Authentication::Chap    ? "CHAP"
                                                                       : "?");
    }
}

// --- PFD -----------------------------------------------------------------------------

void TVekFctParamsFileDevice::Set()
{
    TPathAliases& aliases = GetInterpreter().GetPathAliases();
    // Alias and path pairs start at argument 2, and an alias argument left empty takes the name
    // "default".
    for (uint32_t i = 2; i + 1 < m_count; i += 2) {
        const std::wstring alias = GetArgWideString(i, L"default");
        // A name with a forbidden character is ignored, as the setter answers.
        (void)SetPathAlias(aliases, alias, GetArgWide(i + 1));
    }
}

void TVekFctParamsFileDevice::Get()
{
    SetSuccess();
    TPathAliases& aliases = GetInterpreter().GetPathAliases();
    for (uint32_t i = 2; i + 1 < m_count; i += 2) {
        // A pair whose second argument names no writable variable is skipped. An unknown alias
        // gives empty text.
        std::unique_ptr<TVekVariable> variable = FindWritable(i + 1);
        if (!variable)
            continue;
        std::wstring path;
        if (!aliases.GetAlias(GetArgWideString(i, L"default"), path))
            path.clear();
        variable->SetText(path, GetScriptCodePage());
    }
}
