/*
 * Text conversions for every kind of variable, built only on the three virtual operations Set,
 * GetData and GetLength, so a subclass needs no code of its own for them. Numbers are printed with
 * snprintf and stored through SetBytes. Reads go through View, a string_view over GetData and
 * GetLength that is valid only until the next operation. The escaped form is built byte by byte:
 * NeedsEscape picks the bytes that become a backslash and two hexadecimal digits. EscapedLength
 * counts in 64 bits, so a length beyond 32 bits is caught before any buffer is sized.
 */
#include "foundation/TVekVariable.h"

#include "foundation/TException.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// printf of one number into a text; widths are bounded by the callers.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char small[64];
    // The first attempt goes into a 64-byte stack buffer. Because snprintf returns the full length
    // even when it cuts the text, a longer text is printed a second time into a string of exactly
    // that size plus its terminator, which resize then drops.
    const int needed = std::snprintf(small, sizeof small, format, args...);
    if (needed < 0)
        return {};
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(needed));
    return text;
}

void CheckWidth(int32_t width)
{
    // The width is bounded in both directions because a negative width pads to its absolute size:
    // -1025 is refused just as 1025 is.
    if (width > TVekVariable::kMaxNumberWidth || width < -TVekVariable::kMaxNumberWidth)
        throw TException();
}

} // namespace

std::string_view TVekVariable::View()
{
    const uint32_t length = GetLength();
    const uint8_t* data = GetData();
    return {reinterpret_cast<const char*>(data), length};
}

void TVekVariable::SetBytes(std::string_view bytes)
{
    if (bytes.size() > UINT32_MAX)
        throw TXCeptMemory(TXCeptMemory::kBeyondBlock);
    Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void TVekVariable::SetText(std::wstring_view text, unsigned codePage)
{
    // The whole conversion is stored: a multi-byte code page may need more
    // bytes than the text has characters, and a cut would split a character.
    Platform::Result<std::string> converted = Platform::WideToCodePage(text, codePage);
    // When the requested code page fails, the conversion is tried again in the ANSI code page; if
    // that fails too, the value becomes empty.
    if (!converted)
        converted = Platform::WideToCodePage(text, Platform::kAnsiCodePage);
    SetBytes(converted ? std::string_view(*converted) : std::string_view());
}

void TVekVariable::SetSigned(int32_t value)
{
    // The width 6 includes the sign. 42 prints as +00042 and the sign is dropped, giving 00042; 0
    // gives 00000; -42 prints as -00042 and keeps its sign; 123456 prints as +123456 and stores
    // 123456.
    std::string text = Format("%+06d", value);
    std::string_view stored(text);
    if (value >= 0)
        stored.remove_prefix(1);
    SetBytes(stored);
}

void TVekVariable::SetUnsigned(uint32_t value, int32_t width)
{
    CheckWidth(width);
    const unsigned long number = value;
    SetBytes(width == 0 ? Format("%lu", number) : Format("%0*lu", static_cast<int>(width), number));
}

void TVekVariable::SetLong(int32_t value, int32_t width)
{
    CheckWidth(width);
    const long number = value;
    // Here -1 is the unpadded width, where SetUnsigned uses 0; a width of 0 goes through %0*ld and
    // pads to nothing.
    SetBytes(width == -1 ? Format("%ld", number) : Format("%0*ld", static_cast<int>(width), number));
}

std::string TVekVariable::GetText()
{
    return std::string(View());
}

char* TVekVariable::GetText(char* buffer)
{
    const std::string_view value = View();
    // An empty value may have a null data pointer, which must not reach memcpy.
    if (!value.empty())
        std::memcpy(buffer, value.data(), value.size());
    // The terminator is written even for an empty value, so buffer must hold at least one byte.
    buffer[value.size()] = '\0';
    return buffer;
}

char* TVekVariable::GetEscaped(char* buffer)
{
    char* out = buffer;
    for (const char c : View()) {
        const auto byte = static_cast<uint8_t>(c);
        // The high nibble becomes the first digit and the low nibble the second, so each escaped
        // byte takes three output bytes, as GetEscapedLength counts.
        if (NeedsEscape(byte)) {
            *out++ = '\\';
            *out++ = kHexDigits[byte >> 4];
            *out++ = kHexDigits[byte & 0x0F];
        } else {
            *out++ = c;
        }
    }
    *out = '\0';
    return buffer;
}

std::string TVekVariable::GetEscaped()
{
    return Escape(View());
}

uint32_t TVekVariable::GetEscapedLength()
{
    const uint64_t length = EscapedLength(View());
    // A value of 4 GB that escapes past 32 bits has no 32-bit length.
    if (length > UINT32_MAX)
        throw TXCeptMemory(TXCeptMemory::kBeyondBlock);
    return static_cast<uint32_t>(length);
}

uint64_t TVekVariable::EscapedLength(std::string_view bytes)
{
    uint64_t length = bytes.size();
    for (const char c : bytes) {
        if (NeedsEscape(static_cast<uint8_t>(c)))
            length += 2;
    }
    return length;
}

void TVekVariable::AppendEscaped(std::string& out, std::string_view bytes)
{
    // Reserving the exact escaped size up front means the appends below never reallocate.
    out.reserve(out.size() + EscapedLength(bytes));
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (NeedsEscape(byte)) {
            const char escape[3] = {'\\', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
            out.append(escape, 3);
        } else {
            out.push_back(c);
        }
    }
}

std::string TVekVariable::Escape(std::string_view bytes)
{
    std::string out;
    AppendEscaped(out, bytes);
    return out;
}
