// Map: Windows-1252 tables | iconv code pages | UTF-8 | UTF-16LE | case.
#include "platform/Text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <locale.h>
#include <memory>
#include <wctype.h>

namespace Platform {

namespace {

// --- Windows-1252 -----------------------------------------------------------

// 0x80..0x9F of Windows-1252. The five undefined bytes map to the C1 control
// of the same value, as the terminal's conversion did, so they round-trip.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

// Only 0x80..0x9F need the table; every other byte is its own code point, e.g. 0x41 gives U+0041
// and 0xE9 gives U+00E9.
wchar_t Cp1252ToWide(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) {
        // byte - 0x80 indexes the 32 entries, so 0x80 reads entry 0 and 0x9F entry 31.
        return static_cast<wchar_t>(kCp1252High[byte - 0x80]);
    }
    return static_cast<wchar_t>(byte);
}

// Answers false when the code point has no 1252 byte.
bool WideToCp1252(uint32_t c, char& byte)
{
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte; 0x80..0x9F fall through,
    // because those bytes mean the table's characters instead.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<char>(c);
        return true;
    }
    // A linear search of the 32 entries finds the reverse mapping, and the index plus 0x80 is the
    // byte. A C1 control kept by the table is found here and maps back to its own value, which
    // closes the round trip.
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == c) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

// Accepts the Unicode scalar values only: at most U+10FFFF and outside D800..DFFF. A 32-bit
// wchar_t can hold either kind of value, so every encoder checks this first.
bool IsEncodable(uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The length follows the range: below 0x80 one byte, below 0x800 two, below 0x10000 three, else
// four. The lead byte carries the top bits and each continuation byte 6 bits, e.g. U+00E9 gives C3
// A9 and U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c)
{
    // Replacing first keeps values above U+10FFFF out of the four-byte branch and keeps surrogates
    // out of the output.
    if (!IsEncodable(c)) {
        c = kReplacementCharacter;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// --- iconv code pages -------------------------------------------------------

// The iconv name of a code page number; empty for numbers that name no byte
// code page.
std::string IconvName(unsigned codePage)
{
    // Numbers that have a name of their own in iconv are mapped here; any other number falls
    // through to the generic form below, e.g. 850 gives "CP850".
    switch (codePage) {
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28593:
        return "ISO-8859-3";
    case 28594:
        return "ISO-8859-4";
    case 28595:
        return "ISO-8859-5";
    case 28596:
        return "ISO-8859-6";
    case 28597:
        return "ISO-8859-7";
    case 28598:
        return "ISO-8859-8";
    case 28599:
        return "ISO-8859-9";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    case 932:
        return "CP932";
    case 936:
        return "GBK";
    case 949:
        return "UHC";
    case 950:
        return "BIG5";
    default:
        break;
    }
    // Only the single- and double-byte "CPnnn" tables are meant here; UTF-16
    // and UTF-32 numbers (1200, 1201, 12000, 12001) are no byte code pages.
    if (codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001) {
        return {};
    }
    // Sixteen bytes hold "CP", the ten digits of the largest 32-bit unsigned value and the
    // terminator, so snprintf never cuts the name.
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", codePage);
    return name;
}

// Lets unique_ptr close an iconv descriptor held as void*; unique_ptr calls it only for non-null
// handles, and OpenIconv never stores the failure value.
struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// iconv_open answers (iconv_t)-1 for a pair of names it cannot convert; that becomes an empty
// handle, so callers test it like a pointer.
IconvHandle OpenIconv(const char* to, const char* from)
{
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    return IconvHandle(handle);
}

// Runs iconv over the whole input. On a byte sequence the target cannot take,
// onInvalid is told how far the input got and answers how many input bytes
// to skip, after appending its replacement to out.
template <typename OnInvalid>
void RunIconv(iconv_t handle, std::string_view input, std::string& out, OnInvalid onInvalid)
{
    // iconv takes char** for input it only reads; in and inLeft advance together as bytes are
    // consumed.
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    // Output goes through a fixed 1 KiB chunk copied to out after each call, so out needs no size
    // in advance.
    std::array<char, 1024> chunk;
    while (inLeft > 0) {
        char* outPtr = chunk.data();
        size_t outLeft = chunk.size();
        size_t done = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
        // Bytes written before an error or a full chunk are kept: chunk.size() - outLeft is what
        // iconv wrote.
        out.append(chunk.data(), chunk.size() - outLeft);
        // iconv only answers something other than -1 once the whole input is taken.
        if (done != static_cast<size_t>(-1)) {
            break;
        }
        // E2BIG only means the chunk filled; the next pass starts on an empty chunk where this one
        // stopped.
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL (truncated at the end): replace and skip.
        size_t skip = onInvalid(std::string_view(in, inLeft), out);
        // A skip of 0 would loop on the same byte forever, and one beyond inLeft would run past
        // the input, so both become one byte.
        if (skip == 0 || skip > inLeft) {
            skip = 1; // an error always leaves input behind
        }
        in += skip;
        inLeft -= skip;
        iconv(handle, nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
    }
    // Flush any shift state of stateful encodings.
    char* outPtr = chunk.data();
    size_t outLeft = chunk.size();
    // A call with null input writes any closing shift sequence; its bytes are appended only when
    // it succeeds.
    if (iconv(handle, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
        out.append(chunk.data(), chunk.size() - outLeft);
    }
}

// Counts the bytes of one UTF-8 character from its lead: below 0x80 one, 0xF0 and up four, 0xE0
// and up three, else two. WideToCodePage uses it to skip the whole character iconv could not
// write, e.g. three bytes for lead 0xE2.
size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    return 2;
}

// --- Case -------------------------------------------------------------------

// The C.UTF-8 character tables, opened once without touching the process
// locale. Null when the host has no such locale (then only Latin-1 maps).
locale_t CaseLocale()
{
    // The function-local static is set up once even with concurrent callers, and a null result is
    // kept too. The locale is used only through the _l functions, so no thread's locale changes.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Latin-1 capitals are A-Z and 0xC0..0xDE without 0xD7, each exactly 0x20 below its small letter,
// which is why callers add or subtract 0x20.
bool IsLatin1Upper(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
// 0xDF and 0xFF are outside this range, so the 0x20 rule never moves them.
bool IsLatin1Lower(uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

} // namespace

// --- Code pages -------------------------------------------------------------

bool IsCodePageSupported(unsigned codePage)
{
    // 1252 and 65001 are built in and need no iconv table.
    if (codePage == kAnsiCodePage || codePage == kUtf8CodePage) {
        return true;
    }
    std::string name = IconvName(codePage);
    // Opens a test converter to UTF-8; the temporary handle is closed at the end of the
    // expression.
    return !name.empty() && OpenIconv("UTF-8", name.c_str()) != nullptr;
}

Result<std::wstring> CodePageToWide(std::string_view text, unsigned codePage)
{
    // Each byte becomes exactly one wide character, so no byte can fail and the lengths match.
    if (codePage == kAnsiCodePage) {
        std::wstring out;
        out.reserve(text.size());
        for (char byte : text) {
            out.push_back(Cp1252ToWide(static_cast<unsigned char>(byte)));
        }
        return out;
    }
    if (codePage == kUtf8CodePage) {
        return Utf8ToWide(text);
    }
    std::string name = IconvName(codePage);
    IconvHandle handle = name.empty() ? nullptr : OpenIconv("UTF-8", name.c_str());
    if (!handle) {
        // A number with no name and a name that iconv rejects both end here.
        return Error::InvalidParameter;
    }
    std::string utf8;
    utf8.reserve(text.size());
    // Each byte iconv rejects becomes one U+FFFD and iconv resumes at the next byte, so a bad
    // two-byte sequence can give two replacements or a replacement and a character.
    RunIconv(static_cast<iconv_t>(handle.get()), text, utf8, [](std::string_view, std::string& out) {
        AppendUtf8(out, kReplacementCharacter);
        return size_t { 1 };
    });
    return Utf8ToWide(utf8);
}

Result<std::string> WideToCodePage(std::wstring_view text, unsigned codePage, bool* lossy)
{
    // lost collects every loss and is written to *lossy once at the end, so *lossy is false after
    // a clean conversion.
    bool lost = false;
    std::string out;
    if (codePage == kAnsiCodePage) {
        out.reserve(text.size());
        for (wchar_t c : text) {
            char byte = '?';
            // Each wide character gives one byte or '?', so the output has one byte per character.
            if (!WideToCp1252(static_cast<uint32_t>(c), byte)) {
                byte = '?';
                lost = true;
            }
            out.push_back(byte);
        }
    } else {
        for (wchar_t c : text) {
            // Counted here because WideToUtf8 turns these into U+FFFD before iconv sees them, and
            // for UTF-8 no later step could notice.
            if (!IsEncodable(static_cast<uint32_t>(c))) {
                lost = true; // written as U+FFFD, which few code pages hold
            }
        }
        std::string utf8 = WideToUtf8(text);
        if (codePage == kUtf8CodePage) {
            out = std::move(utf8);
        } else {
            std::string name = IconvName(codePage);
            // UTF-8 in and code page out, the reverse of CodePageToWide.
            IconvHandle handle = name.empty() ? nullptr : OpenIconv(name.c_str(), "UTF-8");
            if (!handle) {
                // *lossy is set on failure too, so a caller that reads only the flag sees that
                // nothing was converted.
                if (lossy) {
                    *lossy = true;
                }
                return Error::InvalidParameter;
            }
            out.reserve(text.size());
            // Each character iconv cannot write becomes one '?' while its whole UTF-8 sequence is
            // skipped, e.g. U+4E2D into ISO-8859-1 skips three bytes for one '?'.
            RunIconv(static_cast<iconv_t>(handle.get()), utf8, out,
                [&lost](std::string_view rest, std::string& o) {
                    lost = true;
                    o.push_back('?');
                    return Utf8SequenceLength(static_cast<unsigned char>(rest.front()));
                });
        }
    }
    if (lossy) {
        *lossy = lost;
    }
    return out;
}

std::wstring AnsiToWide(std::string_view text, unsigned codePage)
{
    Result<std::wstring> wide = CodePageToWide(text, codePage);
    // Failure gives an empty string, which looks like empty input; the Result form tells them
    // apart.
    return wide.Ok() ? std::move(wide.Value()) : std::wstring();
}

std::string WideToAnsi(std::wstring_view text, unsigned codePage, bool* lossy)
{
    Result<std::string> bytes = WideToCodePage(text, codePage, lossy);
    return bytes.Ok() ? std::move(bytes.Value()) : std::string();
}

// --- UTF-8 ------------------------------------------------------------------

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    // One byte per character is a floor; longer sequences grow the string.
    out.reserve(text.size());
    for (wchar_t c : text) {
        AppendUtf8(out, static_cast<uint32_t>(c));
    }
    return out;
}

// Decodes one sequence at a time: the lead fixes the count of continuation bytes and its own bits,
// and each continuation adds 6 bits. Example: E2 82 AC gives ((0x2 << 6 | 0x02) << 6) | 0x2C =
// U+20AC.
std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        size_t need = 0;
        uint32_t c = 0;
        // Leads 0xC0 and 0xC1 could only start overlong forms, so they go to the else branch with
        // 0xF5..0xFF and stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            c = lead & 0x07;
        } else {
            // A byte that cannot start a sequence is replaced alone and decoding resumes at the
            // next byte.
            out.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        // The second byte's range excludes overlong forms, surrogates and
        // values beyond U+10FFFF, so a sequence that passes is valid.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // E0 needs at least A0 against overlong forms, ED at most 9F against surrogates, F0 at
        // least 90 against overlong forms, and F4 at most 8F to stay within U+10FFFF.
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        } else if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
        size_t j = i + 1;
        size_t got = 0;
        while (got < need && j < n) {
            const auto next = static_cast<unsigned char>(text[j]);
            // Only the first continuation byte uses the narrowed range; later ones take any
            // 0x80..0xBF.
            if (next < (got == 0 ? low : 0x80) || next > (got == 0 ? high : 0xBF)) {
                break;
            }
            c = (c << 6) | (next & 0x3F);
            ++got;
            ++j;
        }
        // A broken sequence is one U+FFFD; the byte that broke it starts anew.
        out.push_back(got == need ? static_cast<wchar_t>(c) : kReplacementCharacter);
        // i jumps to j, so consumed bytes are not read again; e.g. E2 41 gives U+FFFD then 'A'.
        i = j;
    }
    return out;
}

// --- UTF-16LE ---------------------------------------------------------------

std::string WideToUtf16Le(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    // Writes one 16-bit unit low byte first, whatever the host's byte order.
    auto put = [&out](uint32_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    };
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (!IsEncodable(c)) {
            c = kReplacementCharacter;
        }
        // The value less 0x10000 fits in 20 bits: the high 10 go in a D800 unit, the low 10 in a
        // DC00 unit, e.g. U+1F600 gives D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 | (c >> 10));
            put(0xDC00 | (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::wstring Utf16LeToWide(const void* bytes, size_t byteCount)
{
    // Reads byte by byte, so the buffer needs no alignment and the host's byte order does not
    // matter.
    const auto* p = static_cast<const unsigned char*>(bytes);
    const size_t units = byteCount / 2;
    auto unitAt = [p](size_t i) { return static_cast<uint32_t>(p[2 * i] | (p[2 * i + 1] << 8)); };
    std::wstring out;
    // The extra slot is for the U+FFFD of an odd byte count.
    out.reserve(units + 1);
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        // i + 1 < units keeps the look-ahead inside the buffer; a high surrogate in the last unit
        // is replaced below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        // A lone low surrogate, or a high one not followed by a low one, becomes U+FFFD and the
        // next unit is read on its own.
        out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? kReplacementCharacter : static_cast<wchar_t>(unit));
    }
    // The half unit dropped by the division above is marked with one U+FFFD.
    if (byteCount % 2 != 0) {
        out.push_back(kReplacementCharacter);
    }
    return out;
}

std::wstring Utf16LeToWide(std::string_view bytes)
{
    return Utf16LeToWide(bytes.data(), bytes.size());
}

// --- Case -------------------------------------------------------------------

wchar_t ToUpper(wchar_t c)
{
    const auto code = static_cast<uint32_t>(c);
    // ASCII is mapped without the locale, so the common case needs no table lookup.
    if (code < 0x80) {
        return code >= 'a' && code <= 'z' ? static_cast<wchar_t>(code - 0x20) : c;
    }
    // Surrogates and values beyond U+10FFFF are returned unchanged and never reach towupper_l.
    if (!IsEncodable(code)) {
        return c;
    }
    if (locale_t locale = CaseLocale()) {
        return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(code), locale));
    }
    // Without the locale only Latin-1 maps; ÿ is handled alone because its capital U+0178 is not
    // 0x20 away.
    if (code == 0xFF) {
        return 0x178;
    }
    return IsLatin1Lower(code) ? static_cast<wchar_t>(code - 0x20) : c;
}

wchar_t ToLower(wchar_t c)
{
    const auto code = static_cast<uint32_t>(c);
    if (code < 0x80) {
        return code >= 'A' && code <= 'Z' ? static_cast<wchar_t>(code + 0x20) : c;
    }
    if (!IsEncodable(code)) {
        return c;
    }
    if (locale_t locale = CaseLocale()) {
        return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(code), locale));
    }
    // The reverse of the ÿ case in ToUpper, so the fallback pair round-trips.
    if (code == 0x178) {
        return 0xFF;
    }
    return IsLatin1Upper(code) ? static_cast<wchar_t>(code + 0x20) : c;
}

std::wstring ToUpper(std::wstring_view text)
{
    // Each character maps to exactly one, so the result keeps the input's length.
    std::wstring out(text);
    for (wchar_t& c : out) {
        c = ToUpper(c);
    }
    return out;
}

std::wstring ToLower(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out) {
        c = ToLower(c);
    }
    return out;
}

char AnsiToUpper(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // The four 1252 letters whose partners lie in 0x80..0x9F are switched by hand; the rest follow
    // the Latin-1 0x20 rule.
    switch (byte) {
    case 0x9A:
        return static_cast<char>(0x8A); // š
    case 0x9C:
        return static_cast<char>(0x8C); // œ
    case 0x9E:
        return static_cast<char>(0x8E); // ž
    case 0xFF:
        return static_cast<char>(0x9F); // ÿ
    default:
        break;
    }
    // Non-letters and letters with no partner, such as ß and µ, are returned as they are.
    return IsLatin1Lower(byte) ? static_cast<char>(byte - 0x20) : c;
}

char AnsiToLower(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
    case 0x8A:
        return static_cast<char>(0x9A); // Š
    case 0x8C:
        return static_cast<char>(0x9C); // Œ
    case 0x8E:
        return static_cast<char>(0x9E); // Ž
    case 0x9F:
        return static_cast<char>(0xFF); // Ÿ
    default:
        break;
    }
    return IsLatin1Upper(byte) ? static_cast<char>(byte + 0x20) : c;
}

std::string AnsiToUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = AnsiToUpper(c);
    }
    return out;
}

std::string AnsiToLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = AnsiToLower(c);
    }
    return out;
}

// Compares upper-cased code points by number, not by locale collation; e.g. "b" against "A"
// compares 0x42 with 0x41 and answers 1.
int CompareNoCase(std::wstring_view a, std::wstring_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<uint32_t>(ToUpper(a[i]));
        const auto y = static_cast<uint32_t>(ToUpper(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // When one is a prefix of the other, the shorter one sorts first.
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    // Strings of different length are unequal, so the size check skips the loop for them.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool AnsiEqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Both sides are upper-cased, so š (0x9A) equals Š (0x8A) through the switch in
        // AnsiToUpper.
        if (AnsiToUpper(a[i]) != AnsiToUpper(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace Platform
