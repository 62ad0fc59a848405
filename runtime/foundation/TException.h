// The runtime's exception family.
//
// Every failure inside the runtime is thrown as one of these classes, by value,
// and caught by reference (catch (const TXCeptFile& e)). The classes carry data
// only: the thrower fills them in, the catcher reads them and reports. The
// execute loop catches the three script errors (bad parameter, bad parameter
// count, syntax error) and goes on with the next line; every other failure
// ends the application. DescribeException gives the texts it shows.
//
// Any thread may throw and catch them; an exception is owned by the throw and
// lives until the end of the handler that reports it. Not for errors of the
// platform layer (those are Platform::Status / Result values) nor for the
// expression evaluator, whose errors are plain message texts.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A failure without detail: a number that does not parse, a thread that cannot
// be started, many instruction failures. Base of the family.
class TException {
public:
    TException() = default;
    TException(const TException&) = default;
    TException& operator=(const TException&) = default;
    virtual ~TException() = default;

    // The class name of the object, so a catcher of the base can name it.
    [[nodiscard]] virtual const char* GetClassName() const { return "TException"; }
};

// A script line that cannot be understood.
class TXCeptInterpreterSyntaxError : public TException {
public:
    // An empty text keeps no message; any other text is kept whole.
    explicit TXCeptInterpreterSyntaxError(std::string_view message);
    // A null text keeps no message.
    explicit TXCeptInterpreterSyntaxError(const char* message);

    [[nodiscard]] const char* GetClassName() const override { return "TXCeptInterpreterSyntaxError"; }
    // Single-byte text in the ANSI code page; empty optional = no message.
    [[nodiscard]] const std::optional<std::string>& GetMessage() const { return m_message; }

private:
    std::optional<std::string> m_message;
};

// The argument with the given number (1-based; the mnemonic is 0) is invalid.
class TXCeptInterpreterBadParam : public TException {
public:
    explicit TXCeptInterpreterBadParam(int32_t paramNumber)
        : m_paramNumber(paramNumber)
    {
    }
    // cause: what was wrong with the argument, in words ("unknown label
    // \"X\""), for the developer's report beside the box; the box's own
    // text stays "Invalid parameter #n".
    TXCeptInterpreterBadParam(int32_t paramNumber, std::string cause)
        : m_paramNumber(paramNumber), m_cause(std::move(cause))
    {
    }

    [[nodiscard]] const char* GetClassName() const override { return "TXCeptInterpreterBadParam"; }
    [[nodiscard]] int32_t GetParamNumber() const { return m_paramNumber; }
    [[nodiscard]] const std::string& GetCause() const { return m_cause; }

private:
    int32_t m_paramNumber;
    std::string m_cause; // empty when not known
};

// The instruction has too few or too many arguments.
class TXCeptInterpreterBadParamsNumber : public TException {
public:
    [[nodiscard]] const char* GetClassName() const override { return "TXCeptInterpreterBadParamsNumber"; }
};

// The instruction or option is not implemented in this runtime.
class TXCeptInterpreterNotYetImplemented : public TException {
public:
    [[nodiscard]] const char* GetClassName() const override { return "TXCeptInterpreterNotYetImplemented"; }
};

// A memory block failure. Codes other than the three below are the error
// number of a wide text that did not fit a fixed-size ANSI buffer.
class TXCeptMemory : public TException {
public:
    static constexpr uint32_t kAllocationFailed = 0;
    static constexpr uint32_t kUnallocatedBlock = 1;
    static constexpr uint32_t kBeyondBlock = 2;

    explicit TXCeptMemory(uint32_t code)
        : m_code(code)
    {
    }

    [[nodiscard]] const char* GetClassName() const override { return "TXCeptMemory"; }
    [[nodiscard]] uint32_t GetCode() const { return m_code; }

private:
    uint32_t m_code;
};

// A file failure, reduced to the four causes that reports distinguish.
class TXCeptFile : public TException {
public:
    static constexpr uint32_t kNotFound = 0;
    static constexpr uint32_t kAccessDenied = 1; // also a sharing violation
    static constexpr uint32_t kDiskFull = 2;
    static constexpr uint32_t kOther = 3;

    explicit TXCeptFile(uint32_t code)
        : m_code(code)
    {
    }

    // File not found (2) -> 0; access denied (5) and sharing violation (32)
    // -> 1; disk full (39, 112) -> 2; anything else (a bad path, end of file)
    // -> 3.
    [[nodiscard]] static uint32_t CodeFromPlatformError(Platform::Error error);
    [[nodiscard]] static TXCeptFile FromPlatformError(Platform::Error error)
    {
        return TXCeptFile(CodeFromPlatformError(error));
    }

    [[nodiscard]] const char* GetClassName() const override { return "TXCeptFile"; }
    [[nodiscard]] uint32_t GetCode() const { return m_code; }

private:
    uint32_t m_code;
};

// A link failure: the device's code for it, the socket layer's error number
// read at the failure, and the place in the runtime that threw.
class TXCeptNetwork : public TException {
public:
    static constexpr uint32_t kDeviceBusy = 0;
    static constexpr uint32_t kConnectionClosed = 1;

    // A null source file is kept as none.
    TXCeptNetwork(uint32_t code, uint32_t systemError, const wchar_t* sourceFile, int32_t sourceLine);

    [[nodiscard]] const char* GetClassName() const override { return "TXCeptNetwork"; }
    [[nodiscard]] uint32_t GetCode() const { return m_code; }
    [[nodiscard]] uint32_t GetSystemError() const { return m_systemError; }
    [[nodiscard]] const std::optional<std::wstring>& GetSourceFile() const { return m_sourceFile; }
    [[nodiscard]] int32_t GetSourceLine() const { return m_sourceLine; }

private:
    uint32_t m_code;
    uint32_t m_systemError;
    std::optional<std::wstring> m_sourceFile;
    int32_t m_sourceLine;
};

// What the execute loop does after reporting a failure.
enum class ExceptionOutcome {
    NextLine, // a script error: the script goes on with the next line
    EndApplication, // the runtime shows the box and quits
};

// The report of a failure: message-box title and body. For the three script
// errors the body is the first part of the text, which the execute loop
// completes with the program, line and tokens.
struct ExceptionReport {
    std::wstring Title;
    std::wstring Body;
    ExceptionOutcome Outcome = ExceptionOutcome::EndApplication;
};

// The report of an exception of the family. programName and line (as shown to
// the user) fill the texts of classes without their own message.
[[nodiscard]] ExceptionReport DescribeException(
    const TException& exception, std::wstring_view programName, int line);

// The report of a failure that is no exception of the family.
[[nodiscard]] ExceptionReport DescribeUnexpectedFailure(std::wstring_view programName, int line);
