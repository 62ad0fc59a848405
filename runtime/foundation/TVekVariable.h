// The abstract variable of the script language: a short-lived view over a
// value that lives elsewhere (the interpreter's variable table, a procedure
// context, a data-file field, or nowhere for computed values).
//
// A value is a byte string in the interpreter's code page and may hold any
// byte, NUL included. Every look-up (TVekVariableTable) creates a new variable
// object; the caller deletes it once used. Used by the thread that looked it
// up; the operations take no lock.
//
// Numbers: 0 to 99 are the system range, written only by the runtime itself
// (results 99 and 98, procedure results 90 and 91); scripts write 100 and up.
// 100 to 359 are numbered variables, local variables of a procedure have keys
// from 100 (a0) to 759 (z9) in their context, and every field variable has 360.
//
// The escaped form: NUL, CR, LF, "|" and "\" written as "\" and two upper-case
// hexadecimal digits, every other byte as it is. It is how a value travels
// inside a "|"-separated statement or reply, which the tokenizer decodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TVekVariable {
public:
    // Numbers below this are the system range.
    static constexpr uint32_t kFirstUserNumber = 100;
    // The number of every field variable.
    static constexpr uint32_t kFieldVariableNumber = 360;
    // The widest padded number SetUnsigned and SetLong write: a wider one is a
    // script error (TException), not an allocation of the width's size.
    static constexpr int32_t kMaxNumberWidth = 1024;

    explicit TVekVariable(uint32_t number) : m_number(number) {}
    TVekVariable(const TVekVariable&) = delete;
    TVekVariable& operator=(const TVekVariable&) = delete;
    virtual ~TVekVariable() = default;

    [[nodiscard]] uint32_t GetNumber() const { return m_number; }
    [[nodiscard]] bool IsSystem() const { return IsSystem(m_number); }
    [[nodiscard]] static bool IsSystem(uint32_t number) { return number < kFirstUserNumber; }

    // Replaces the value by length bytes (bytes may be null when length is 0).
    virtual void Set(const void* bytes, uint32_t length) = 0;
    // The value's first byte, not terminated; valid until the next operation.
    [[nodiscard]] virtual const uint8_t* GetData() = 0;
    [[nodiscard]] virtual uint32_t GetLength() = 0;
    // Reverses the value's bytes in place: 1, or 0 when the kind of variable
    // does not support it (nothing changes then).
    virtual int32_t Reverse() { return 0; }

    // --- Values as text (through the operations above, for every kind) --------

    // Set with the bytes of a text.
    void SetBytes(std::string_view bytes);
    // Stores the wide text in the code page (1252 unless the interpreter's is
    // another). Characters the code page cannot hold become '?'.
    void SetText(std::wstring_view text, unsigned codePage = 1252);
    // "%+06d" without its "+": 42 is 00042, -42 is -00042, 123456 is 123456.
    void SetSigned(int32_t value);
    // Width 0: "%lu"; otherwise "%0*lu" (zero-padded to the width; a negative
    // width pads with blanks on the right, as printf does).
    void SetUnsigned(uint32_t value, int32_t width);
    // Width -1: "%ld"; otherwise "%0*ld".
    void SetLong(int32_t value, int32_t width);

    // A copy of the value.
    [[nodiscard]] std::string GetText();
    // The value and a terminating NUL into buffer, which holds GetLength() + 1
    // bytes. Returns buffer.
    char* GetText(char* buffer);
    // The escaped form into buffer, which holds GetEscapedLength() + 1 bytes,
    // terminated. Returns buffer.
    char* GetEscaped(char* buffer);
    [[nodiscard]] std::string GetEscaped();
    // Length of the escaped form without the terminator.
    [[nodiscard]] uint32_t GetEscapedLength();

    // The escaped form of any bytes, and its length (3 for each escaped byte,
    // 1 for every other).
    [[nodiscard]] static std::string Escape(std::string_view bytes);
    [[nodiscard]] static uint64_t EscapedLength(std::string_view bytes);
    // Appends the escaped form of bytes to out.
    static void AppendEscaped(std::string& out, std::string_view bytes);
    // True for the five bytes that the escaped form writes as "\XX".
    [[nodiscard]] static bool NeedsEscape(uint8_t byte)
    {
        return byte == 0 || byte == '\r' || byte == '\n' || byte == '|' || byte == '\\';
    }

private:
    [[nodiscard]] std::string_view View();

    uint32_t m_number;
};
