/*
 * Builds the runtime's exception objects and turns any of them into the title and body of a
 * message box, with what the execute loop does next. DescribeException tries each concrete class
 * in turn with dynamic_cast and takes the first that matches; every class derives straight from
 * TException, so only the last step, the generic report, depends on the order. The three script
 * errors return NextLine; every other report keeps the default outcome of ExceptionReport, which
 * ends the application. CodeFromPlatformError reduces a platform error to the four causes
 * TXCeptFile tells apart.
 */
#include "foundation/TException.h"

#include "platform/Text.h"

TXCeptInterpreterSyntaxError::TXCeptInterpreterSyntaxError(std::string_view message)
{
    // An empty view keeps no message, so the const char* constructor gives the same result for a
    // null pointer and for "".
    if (!message.empty()) {
        m_message.emplace(message);
    }
}

TXCeptInterpreterSyntaxError::TXCeptInterpreterSyntaxError(const char* message)
    : TXCeptInterpreterSyntaxError(message ? std::string_view(message) : std::string_view())
{
}

uint32_t TXCeptFile::CodeFromPlatformError(Platform::Error error)
{
    // The error's number is compared as it is; any number not listed, a bad path for example,
    // becomes kOther.
    switch (static_cast<uint32_t>(error)) {
    case 2:
        return kNotFound;
    case 5:
    case 32:
        return kAccessDenied;
    case 39:
    case 112:
        return kDiskFull; // "handle disk full" and "disk full"
    default:
        return kOther;
    }
}

TXCeptNetwork::TXCeptNetwork(
    uint32_t code, uint32_t systemError, const wchar_t* sourceFile, int32_t sourceLine)
    : m_code(code)
    , m_systemError(systemError)
    , m_sourceLine(sourceLine)
{
    // A null pointer leaves the optional empty rather than holding an empty text.
    if (sourceFile) {
        m_sourceFile.emplace(sourceFile);
    }
}

namespace {

// "%d" of the reports: codes are shown as signed numbers.
std::wstring Signed(uint32_t value)
{
    // A code of 0xFFFFFFFF is shown as "-1" rather than 4294967295.
    return std::to_wstring(static_cast<int32_t>(value));
}

std::wstring AtLine(std::wstring_view programName, int line)
{
    return L"(" + std::wstring(programName) + L" line " + std::to_wstring(line) + L")";
}

} // namespace

ExceptionReport DescribeException(const TException& exception, std::wstring_view programName, int line)
{
    using Outcome = ExceptionOutcome;
    // The first three cases are script errors: their body is only the opening of the text, which
    // the execute loop completes.
    if (dynamic_cast<const TXCeptInterpreterBadParamsNumber*>(&exception) != nullptr) {
        return { L"VEK syntax error", L"Bad number of parameters", Outcome::NextLine };
    }
    if (auto* e = dynamic_cast<const TXCeptInterpreterBadParam*>(&exception)) {
        return { L"VEK syntax error", L"Invalid parameter #" + std::to_wstring(e->GetParamNumber()),
            Outcome::NextLine };
    }
    if (auto* e = dynamic_cast<const TXCeptInterpreterSyntaxError*>(&exception)) {
        // A syntax error without a message shows the heading alone.
        std::wstring message = e->GetMessage() ? Platform::AnsiToWide(*e->GetMessage()) : std::wstring();
        return { L"VEK syntax error", L"Syntax Error :\r\n" + message, Outcome::NextLine };
    }
    // Codes other than the two known ones show the socket layer's error number, not the device's
    // code.
    if (auto* e = dynamic_cast<const TXCeptNetwork*>(&exception)) {
        switch (e->GetCode()) {
        case TXCeptNetwork::kDeviceBusy:
            return { L"Network Error", L"Device Busy" };
        case TXCeptNetwork::kConnectionClosed:
            return { L"Network Error", L"Connection closed" };
        default:
            return { L"Network Error", L"Unhandled " + Signed(e->GetSystemError()) };
        }
    }
    if (auto* e = dynamic_cast<const TXCeptFile*>(&exception)) {
        switch (e->GetCode()) {
        case TXCeptFile::kNotFound:
            return { L"File Error", L"File not found" };
        case TXCeptFile::kAccessDenied:
            return { L"File Error", L"Access denied" };
        default:
            // kDiskFull and kOther reach this case too, shown as "Unhandled 2" and "Unhandled 3".
            return { L"File Error", L"Unhandled " + Signed(e->GetCode()) };
        }
    }
    if (auto* e = dynamic_cast<const TXCeptMemory*>(&exception)) {
        switch (e->GetCode()) {
        case TXCeptMemory::kAllocationFailed:
            return { L"Memory Error", L"Memory Allocation" };
        case TXCeptMemory::kUnallocatedBlock:
        case TXCeptMemory::kBeyondBlock:
            return { L"Memory Error", L"Unallocated block" };
        default:
            // Codes above 2 are the error numbers of wide texts that did not fit, shown signed.
            return { L"Memory Error", L"Unhandled " + Signed(e->GetCode()) };
        }
    }
    // Classes with no case of their own, such as TXCeptInterpreterNotYetImplemented or a bare
    // TException, get this generic text and end the application.
    return { L"VEK Error", L"VEK Exception " + AtLine(programName, line) };
}

ExceptionReport DescribeUnexpectedFailure(std::wstring_view programName, int line)
{
    return { L"VEK Error", L"Unexpected system error " + AtLine(programName, line) };
}
