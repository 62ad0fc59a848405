// The abstract variable of the script language: a short-lived view over a
// value that lives elsewhere (the interpreter's variable table, a procedure
// context, a data-file field, or nowhere for computed values).
//
// A value is a byte string in the interpreter's code page and may hold any
// byte, NUL included. Every look-up creates a new variable object; the caller
// deletes it once used. Used by the thread that looked it up.
#pragma once

#include <cstdint>

class TVekVariable {
public:
    explicit TVekVariable(uint32_t number) : m_number(number) {}
    TVekVariable(const TVekVariable&) = delete;
    TVekVariable& operator=(const TVekVariable&) = delete;
    virtual ~TVekVariable() = default;

    [[nodiscard]] uint32_t GetNumber() const { return m_number; }

    // Replaces the value by length bytes (bytes may be null when length is 0).
    virtual void Set(const void* bytes, uint32_t length) = 0;
    // The value's first byte, not terminated; valid until the next operation.
    [[nodiscard]] virtual const uint8_t* GetData() = 0;
    [[nodiscard]] virtual uint32_t GetLength() = 0;
    // Reverses the value's bytes in place: 1, or 0 when the kind of variable
    // does not support it (nothing changes then).
    virtual int32_t Reverse() { return 0; }

private:
    uint32_t m_number;
};
