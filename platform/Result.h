// Errors of the platform layer.
//
// Platform calls answer a [[nodiscard]] Status or Result<T>. The error numbers
// are the terminal's system error numbers, because the runtime's callers test
// them (2 file not found, 18 no more files, 183 already exists, ...). Errno
// values from Linux are mapped once, in ErrorFromErrno.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

namespace Platform {

enum class Error : uint32_t {
    Success = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    NotEnoughMemory = 8,
    InvalidData = 13,
    NoMoreFiles = 18,
    WriteFault = 29,
    ReadFault = 30,
    SharingViolation = 32,
    LockViolation = 33,
    HandleEof = 38,
    DiskFull = 39, // the terminal's "handle disk full", which its file layer reported
    NotSupported = 50,
    FileExists = 80,
    InvalidParameter = 87,
    BrokenPipe = 109,
    InsufficientBuffer = 122,
    InvalidName = 123,
    ModuleNotFound = 126,
    ProcedureNotFound = 127,
    DirectoryNotEmpty = 145,
    BadPathName = 161,
    AlreadyExists = 183,
    FilenameTooLong = 206,
    MoreData = 234,
    DirectoryName = 267, // a folder where a file was expected, or the reverse
    OperationAborted = 995,
    Timeout = 1460,
    GenericFailure = 31,
};

// Maps a Linux errno to the terminal's error number (GenericFailure when none fits).
[[nodiscard]] Error ErrorFromErrno(int errnoValue);

// Thread-local "last error", kept for callers whose contract reads the system
// error after a failed call (socket errors, Win32-style APIs).
[[nodiscard]] uint32_t GetLastError();
void SetLastError(uint32_t error);

class [[nodiscard]] Status {
public:
    Status() = default; // success
    Status(Error error) : m_error(error) {}
    [[nodiscard]] bool Ok() const { return m_error == Error::Success; }
    explicit operator bool() const { return Ok(); }
    [[nodiscard]] Error GetError() const { return m_error; }
    [[nodiscard]] uint32_t GetCode() const { return static_cast<uint32_t>(m_error); }

private:
    Error m_error = Error::Success;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_value(error) {}
    [[nodiscard]] bool Ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return Ok(); }
    [[nodiscard]] Error GetError() const
    {
        return Ok() ? Error::Success : std::get<Error>(m_value);
    }
    [[nodiscard]] T& Value() { return std::get<T>(m_value); }
    [[nodiscard]] const T& Value() const { return std::get<T>(m_value); }
    [[nodiscard]] T* operator->() { return &Value(); }
    [[nodiscard]] T& operator*() { return Value(); }

private:
    std::variant<T, Error> m_value;
};

} // namespace Platform
