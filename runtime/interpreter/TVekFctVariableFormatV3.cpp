// VFM: formats a number (modes "N", "I", "D") with FormatNumber, or a text
// (mode "S") by trimming blanks and zeros, changing case and fitting a width.
#include "interpreter/TVekFctVariable.h"

#include "interpreter/FormatNumber.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <cctype>
#include <string>

namespace {

// Widths above this cap make the call throw TXCeptInterpreterBadParam(6).
constexpr int32_t kMaxWidth = 65535;

// Only space and tab count as blanks when trimming; other whitespace stays in the text.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

int32_t TVekFctVariableFormatV3::Execute()
{
    std::unique_ptr<TVekVariable> destination = Destination(1);
    const char mode = GetArgLetterOr(3, 'S');
    if (mode == 'N' || mode == 'I' || mode == 'D') {
        const double value = GetThirdArgDouble();
        const char sign = GetArgLetterOr(4, 'N');
        char fill = '0';
        int32_t digits = 5;
        int32_t decimals = 0;
        // Mode "I" keeps 5 digits, no decimals and fill '0'; "D" uses 7 digits and 4 decimals;
        // only "N" reads fill, digits and decimals from arguments 5 to 7, with -1 for absent ones.
        if (mode == 'D') {
            digits = 7;
            decimals = 4;
        } else if (mode == 'N') {
            fill = GetArgLetterOr(5, ' ');
            digits = GetArgUIntOr(6, -1);
            decimals = GetArgUIntOr(7, -1);
        }
        char text[kFormatNumberSize];
        (void)FormatNumber(text, value, sign, fill, digits, decimals); // the overflow form is stored as well
        destination->SetBytes(text);
        return 0;
    }
    if (mode != 'S')
        throw TXCeptInterpreterBadParam(3);

    std::string_view options = ArgOrEmpty(4);
    // With no options, blanks are trimmed at both ends and nothing else changes.
    if (options.empty())
        options = "LR";
    const auto has = [&](char c) { return options.find(c) != std::string_view::npos; };
    // Upper and lower case together are contradictory, so argument 4 is rejected.
    if (has('A') && has('a'))
        throw TXCeptInterpreterBadParam(4);

    std::string_view text = ArgOrEmpty(2);
    bool zerosRemoved = false;
    // "L" strips leading blanks; "N" strips leading blanks and zeros.
    if (has('L') || has('N')) {
        const bool zeros = has('N');
        size_t i = 0;
        while (i < text.size() && (IsBlank(text[i]) || (zeros && text[i] == '0'))) {
            zerosRemoved = zerosRemoved || text[i] == '0';
            ++i;
        }
        text.remove_prefix(i);
    }
    if (has('R') || has('n')) {
        const bool zeros = has('n');
        size_t n = text.size();
        while (n > 0 && (IsBlank(text[n - 1]) || (zeros && text[n - 1] == '0'))) {
            zerosRemoved = zerosRemoved || text[n - 1] == '0';
            --n;
        }
        // A separator left bare by trailing zero removal goes too: "12.00" with "n" becomes "12".
        if (zeros && n > 0 && (text[n - 1] == '.' || text[n - 1] == ','))
            --n;
        text = text.substr(0, n);
    }
    std::string result(text);
    if (has('A')) {
        for (char& c : result)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (has('a')) {
        for (char& c : result)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // "0.00" with "Nn" trims to "" and "0.5" with "N" to ".5"; a leading '0' is restored, giving
    // "0" and "0.5".
    const bool keepZero = zerosRemoved && (result.empty() || result[0] == '.' || result[0] == ',');

    // A width of -1 (absent) skips fitting.
    const int32_t width = GetArgUIntOr(6, -1);
    if (width > kMaxWidth)
        throw TXCeptInterpreterBadParam(6); // a width is no reason to allocate gigabytes
    if (width >= 0) {
        const size_t size = static_cast<size_t>(width);
        // Longer text keeps its first width bytes.
        if (result.size() > size) {
            result.resize(size);
        } else if (result.size() < size) {
            const char fill = GetArgLetterOr(5, ' ');
            // "r" pads on the left to right-justify; otherwise the fill goes on the right.
            if (has('r'))
                result.insert(0, size - result.size(), fill);
            else
                result.append(size - result.size(), fill);
        }
    }
    // The kept zero comes on top of the width.
    if (keepZero)
        result.insert(0, 1, '0');
    destination->SetBytes(result);
    return 0;
}
