/*
 * Formats log text like vsnprintf, except that wide-text conversions are turned into
 * ANSI-code-page bytes here. HasWideConversion scans a format with ParseConversion. A format that
 * parses fully and holds no wide conversion goes to vsnprintf in one call. Any other format is
 * walked by FormatLogText: literal text goes to Output::Append, and each conversion is rebuilt as
 * a spec of one conversion, its argument read with the va_arg type its length and letter select,
 * and formatted by snprintf into the room Output has left. Output counts the full length even past
 * the capacity, so the answer is the length the whole text needs, as vsnprintf gives.
 */
#include "foundation/LogLineFormat.h"

#include "platform/Text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// One conversion of a format: "%", flags, width, precision, length, letter.
struct Conversion {
    // Set only when ParseConversion succeeds; both the scan and the formatting loop resume here.
    const char* End = nullptr; // just past the conversion letter
    std::string Flags;
    bool WidthFromArgument = false;
    bool PrecisionFromArgument = false;
    std::string Width;     // digits, or empty
    std::string Precision; // "." and digits, or empty (".*" handled apart)
    std::string Length;    // "", "hh", "h", "l", "ll", "L", "j", "z", "t", "q"
    char Letter = 0;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Parses the conversion after the "%" at text; false for one we do not know.
bool ParseConversion(const char* text, Conversion& out)
{
    // Starts past the '%'. Flags are any run of these characters, so "%-08d" gives Flags "-0" and
    // Width "8".
    const char* p = text + 1;
    while (*p != 0 && std::strchr("-+ #0'", *p) != nullptr)
        out.Flags += *p++;
    if (*p == '*') {
        out.WidthFromArgument = true;
        ++p;
    } else {
        while (IsDigit(*p))
            out.Width += *p++;
    }
    // Reached after the width digits, so the "1" of "%1$s" has already been read as a width when
    // the '$' is seen.
    if (*p == '$')
        return false; // positional arguments
    if (*p == '.') {
        ++p;
        // A "." without digits gives Precision ".", which printf reads as a precision of zero.
        if (*p == '*') {
            out.PrecisionFromArgument = true;
            ++p;
        } else {
            out.Precision = ".";
            while (IsDigit(*p))
                out.Precision += *p++;
        }
    }
    // Two-letter lengths are tested first so that "ll" is not read as "l" followed by the letter
    // 'l'; p[1] is read only when p[0] is not NUL.
    if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l')) {
        out.Length.assign(p, 2);
        p += 2;
    } else if (*p != 0 && std::strchr("hlLjztq", *p) != nullptr) {
        out.Length.assign(p, 1);
        ++p;
    }
    // The letter set has no 'n', so "%n" is refused like any unknown letter; a format ending just
    // after a length, such as "%l", is refused too.
    if (*p == 0 || std::strchr("diouxXcCsSeEfFgGaAp%", *p) == nullptr)
        return false;
    out.Letter = *p;
    out.End = p + 1;
    return true;
}

// Appends formatted pieces to a caller's buffer, counting what would not fit.
class Output {
public:
    Output(char* dest, size_t capacity) : m_dest(dest), m_capacity(capacity) {}

    // Copies only what fits below the last byte, which is kept for the terminator that Finish
    // writes, but counts all count bytes. Once the length reaches the capacity nothing more is
    // copied, and a capacity of 0 is never written.
    void Append(const char* bytes, size_t count)
    {
        if (m_length < m_capacity) {
            const size_t room = m_capacity - 1 - m_length; // keep the terminator's byte
            std::memcpy(m_dest + m_length, bytes, count < room ? count : room);
        }
        m_length += count;
    }

    // Formats one conversion with snprintf into the remaining room.
    template <typename T>
    bool AppendFormatted(const std::string& spec, T value)
    {
        // When the buffer is full, snprintf gets null and 0 and only measures. With room bytes it
        // writes at most room - 1 bytes and a terminator, which the next piece overwrites.
        char* target = m_length < m_capacity ? m_dest + m_length : nullptr;
        const size_t room = m_length < m_capacity ? m_capacity - m_length : 0;
        const int written = std::snprintf(target, room, spec.c_str(), value);
        if (written < 0)
            return false;
        m_length += static_cast<size_t>(written);
        return true;
    }

    // Terminates at the length, or at the last byte when the text was cut: capacity 8 and length
    // 12 put the NUL at dest[7], keep 7 bytes and answer 12. A length that does not fit an int
    // answers -1.
    int Finish()
    {
        if (m_capacity != 0)
            m_dest[m_length < m_capacity ? m_length : m_capacity - 1] = 0;
        return m_length > INT32_MAX ? -1 : static_cast<int>(m_length);
    }

private:
    char* m_dest;
    size_t m_capacity;
    size_t m_length = 0;
};

// "%S" and "%C" are wide by themselves; "%s" and "%c" are wide only with the 'l' length.
bool IsWideConversion(const Conversion& c)
{
    return c.Letter == 'S' || c.Letter == 'C'
        || ((c.Letter == 's' || c.Letter == 'c') && c.Length == "l");
}

} // namespace

bool HasWideConversion(const char* format)
{
    // Each step resumes after the parsed conversion, so "%%" is skipped whole and its second '%'
    // is not taken for a new conversion. A format that fails to parse answers true so that it
    // reaches the path that answers -1, not vsnprintf.
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p, '%')) {
        Conversion conversion;
        if (!ParseConversion(p, conversion))
            return true; // the slow path refuses it cleanly
        if (IsWideConversion(conversion))
            return true;
        p = conversion.End;
    }
    return false;
}

int FormatLogText(char* dest, size_t capacity, const char* format, va_list args)
{
    if (!HasWideConversion(format)) {
        const int written = std::vsnprintf(dest, capacity, format, args);
        return written;
    }
    Output out(dest, capacity);
    const char* p = format;
    while (*p != 0) {
        const char* percent = std::strchr(p, '%');
        if (percent == nullptr) {
            out.Append(p, std::strlen(p));
            break;
        }
        out.Append(p, static_cast<size_t>(percent - p));
        Conversion c;
        // Answers -1 at once; whatever was appended before stays in dest.
        if (!ParseConversion(percent, c))
            return -1;
        p = c.End;
        if (c.Letter == '%') {
            out.Append("%", 1);
            continue;
        }
        // The width, the precision and then the value are read from the arguments in that order,
        // the same order printf uses. A "*" width is written as digits: "%*d" with 5 becomes
        // "%5d", and with -5 it becomes "%-5d", which left-justifies as printf does.
        std::string spec = "%" + c.Flags;
        spec += c.WidthFromArgument ? std::to_string(va_arg(args, int)) : c.Width;
        if (c.PrecisionFromArgument) {
            const int precision = va_arg(args, int);
            // A negative precision argument means no precision, as in printf, so nothing is added.
            if (precision >= 0)
                spec += "." + std::to_string(precision);
        } else {
            spec += c.Precision;
        }
        const std::string& n = c.Length;
        bool ok = true;
        switch (c.Letter) {
        case 'd':
        case 'i':
            // Arguments with the "hh" and "h" lengths arrive promoted to int, so they are read as
            // int, and the length kept in the spec lets snprintf narrow them. "z" and "t" are read
            // as ptrdiff_t here and as size_t in the unsigned case.
            spec += n + c.Letter;
            if (n == "l")
                ok = out.AppendFormatted(spec, va_arg(args, long));
            else if (n == "ll" || n == "q")
                ok = out.AppendFormatted(spec, va_arg(args, long long));
            else if (n == "j")
                ok = out.AppendFormatted(spec, va_arg(args, intmax_t));
            else if (n == "z" || n == "t")
                ok = out.AppendFormatted(spec, va_arg(args, ptrdiff_t));
            else
                ok = out.AppendFormatted(spec, va_arg(args, int));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            spec += n + c.Letter;
            if (n == "l")
                ok = out.AppendFormatted(spec, va_arg(args, unsigned long));
            else if (n == "ll" || n == "q")
                ok = out.AppendFormatted(spec, va_arg(args, unsigned long long));
            else if (n == "j")
                ok = out.AppendFormatted(spec, va_arg(args, uintmax_t));
            else if (n == "z" || n == "t")
                ok = out.AppendFormatted(spec, va_arg(args, size_t));
            else
                ok = out.AppendFormatted(spec, va_arg(args, unsigned int));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // Floating arguments arrive promoted to double. Only "L" reads a long double; any
            // other length is left out of the spec, so "%lf" is formatted as "%f".
            if (n == "L")
                ok = out.AppendFormatted(spec + "L" + c.Letter, va_arg(args, long double));
            else
                ok = out.AppendFormatted(spec + c.Letter, va_arg(args, double));
            break;
        case 'p':
            ok = out.AppendFormatted(spec + "p", va_arg(args, void*));
            break;
        case 'c':
        case 'C':
            // The character is read as wint_t, converted alone, and its first ANSI byte is
            // formatted with "%c". The cast through unsigned char passes a byte above 0x7F as
            // 128-255 rather than as a negative int.
            if (IsWideConversion(c)) {
                const wchar_t wide[2] = {static_cast<wchar_t>(va_arg(args, wint_t)), 0};
                const std::string narrow = Platform::WideToAnsi(std::wstring_view(wide, 1));
                ok = out.AppendFormatted(spec + "c", static_cast<int>(static_cast<unsigned char>(narrow[0])));
            } else {
                ok = out.AppendFormatted(spec + "c", va_arg(args, int));
            }
            break;
        case 's':
        case 'S':
            if (IsWideConversion(c)) {
                const wchar_t* wide = va_arg(args, const wchar_t*);
                // A null text is formatted as "(null)" on both paths rather than being handed to
                // snprintf.
                const std::string narrow = wide != nullptr ? Platform::WideToAnsi(wide) : "(null)";
                ok = out.AppendFormatted(spec + "s", narrow.c_str());
            } else {
                const char* text = va_arg(args, const char*);
                ok = out.AppendFormatted(spec + "s", text != nullptr ? text : "(null)");
            }
            break;
        // Each letter ParseConversion accepts has a case above; anything else answers -1.
        default:
            return -1;
        }
        if (!ok)
            return -1;
    }
    return out.Finish();
}
