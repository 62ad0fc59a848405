/*
 * Parses and evaluates one comparison between two operands, each either a record field ("F" and a
 * field number from 1) or a constant ("C" and its text). AddCondition turns the operator word or
 * symbol into a code and parses both operands. If the constant comes first, it swaps the operands
 * and mirrors the operator so a field always leads. When both operands are constants, the result
 * is decided once and Evaluate returns it without a file. Otherwise each Evaluate reads the field
 * text of the record through TVekDatabase and compares it as text or as a number, depending on the
 * operator code.
 */
#include "foundation/CVekFileLogicalCompare.h"

#include "foundation/TVekDatabase.h"
#include "platform/Text.h"

#include <array>
#include <charconv>
#include <string>

namespace {

// An operator's code is its position in this list, so the word form and the symbol form of one
// comparison are six apart: "GT" is 2 and ">" is 8.
constexpr std::array<std::wstring_view, 12> kOperators = {
    L"EQ", L"NE", L"GT", L"LT", L"GE", L"LE", L"=", L"<>", L">", L"<", L">=", L"<=",
};

// The operator that keeps the truth when the operands change places.
int32_t Mirrored(int32_t code)
{
    // Swapping the operands keeps the truth only with the mirrored operator: "C5 GT F1" becomes
    // "F1 LT C5".
    switch (code) {
    case 2: return 3; // GT <-> LT
    case 3: return 2;
    case 4: return 5; // GE <-> LE
    case 5: return 4;
    case 8: return 9; // > <-> <
    case 9: return 8;
    case 10: return 11; // >= <-> <=
    case 11: return 10;
    default: return code; // EQ NE = <> stay
    }
}

template <typename T>
bool Holds(int32_t code, const T& a, const T& b)
{
    // Taking the code modulo 6 folds both forms onto one comparison: 8 % 6 == 2, which is a > b.
    switch (code % 6) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a > b;
    case 3: return a < b;
    case 4: return a >= b;
    default: return a <= b;
    }
}

} // namespace

std::optional<int32_t> CVekFileLogicalCompare::OperatorCode(std::wstring_view text)
{
    // The match is exact and case-sensitive, so "eq" is not an operator.
    for (size_t code = 0; code < kOperators.size(); ++code) {
        if (kOperators[code] == text)
            return static_cast<int32_t>(code);
    }
    return std::nullopt;
}

std::optional<CVekFileLogicalCompare::Operand> CVekFileLogicalCompare::ParseOperand(std::wstring_view text)
{
    if (text.empty())
        return std::nullopt;
    Operand operand;
    // A bare "C" gives an empty constant whose number is 0; the number is parsed once, here.
    if (text[0] == L'C') {
        operand.Kind = kConstantOperand;
        operand.Text = text.substr(1);
        operand.Number = GetNumber(operand.Text);
        return operand;
    }
    // "F" and a field number from 1; nine digits at most, so it cannot wrap.
    const std::wstring_view digits = text.substr(1);
    if (text[0] != L'F' || digits.empty() || digits.size() > 9)
        return std::nullopt;
    uint32_t number = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        number = number * 10 + static_cast<uint32_t>(c - L'0');
    }
    // "F0" is refused; the stored field is 0-based, so "F1" becomes field 0.
    if (number == 0)
        return std::nullopt;
    operand.Kind = kFieldOperand;
    operand.Field = number - 1;
    return operand;
}

double CVekFileLogicalCompare::GetNumber(std::wstring_view text)
{
    // Leading and trailing spaces are trimmed; an empty or all-space text gives 0.
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos)
        return 0;
    text = text.substr(first, text.find_last_not_of(L' ') - first + 1);
    // The sign comes only from the first character, and every '-' is then dropped: "-1,5" becomes
    // "1.5" and yields -1.5.
    const bool negative = text.front() == L'-';
    std::string plain;
    plain.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'-')
            continue;
        plain += c == L',' ? '.' : (c < 0x80 ? static_cast<char>(c) : '?');
    }
    // Digits or a point first: no sign, no "inf" or "nan" words.
    if (plain.empty() || !((plain[0] >= '0' && plain[0] <= '9') || plain[0] == '.'))
        return 0;
    double value = 0;
    // from_chars reads the longest number at the front and the rest is ignored, so "12abc" gives
    // 12.
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    (void)end;
    if (error != std::errc())
        return 0;
    return negative ? -value : value;
}

int32_t CVekFileLogicalCompare::AddCondition(
    std::wstring_view first, std::wstring_view second, std::wstring_view operatorText)
{
    const std::optional<int32_t> code = OperatorCode(operatorText);
    if (!code)
        return kBadOperator;
    std::optional<Operand> a = ParseOperand(first);
    if (!a)
        return kBadFirstOperand;
    std::optional<Operand> b = ParseOperand(second);
    if (!b)
        return kBadSecondOperand;
    int32_t op = *code;
    if (a->Kind == kConstantOperand && b->Kind == kFieldOperand) {
        std::swap(a, b); // the field first, the operator mirrored so the truth holds
        op = Mirrored(op);
    }
    m_firstFieldText = false;
    if (a->Kind == kFieldOperand && b->Kind == kConstantOperand) {
        // The constant takes the field's index so that GetText can pad it to that field's width.
        b->Field = a->Field; // the constant is padded to this field
        m_firstFieldText = a->Field == 0 && op <= kLastTextOperator;
    }
    m_first = std::move(*a);
    m_second = std::move(*b);
    m_operator = op;
    m_constant = false;
    // Two constants never depend on a record, so they are decided here with no file.
    if (m_first.Kind == kConstantOperand && m_second.Kind == kConstantOperand) {
        m_constantResult = Decide(nullptr, 0);
        m_constant = true;
    }
    return kAdded;
}

const std::wstring& CVekFileLogicalCompare::GetText(Operand& operand, TVekDatabase* file, uint32_t record)
{
    // The text is cleared first, so a null file or a failed GoToRecord gives empty text and a
    // number of 0.
    if (operand.Kind == kFieldOperand) {
        operand.Text.clear();
        if (file && file->GoToRecord(record)) {
            // The buffer is one byte wider than the field, and ReadField's count trims it to what
            // was actually read.
            std::string bytes(size_t(file->GetFieldWidth(operand.Field)) + 1, '\0');
            const uint32_t got = file->ReadField(operand.Field, bytes.data(), static_cast<uint32_t>(bytes.size()));
            bytes.resize(got);
            operand.Text = Platform::AnsiToWide(bytes);
        }
        operand.Number = GetNumber(operand.Text);
        return operand.Text;
    }
    // A constant meets a fixed-width field with the field's own width and
    // padding, once; a delimited field has neither.
    if (!operand.Prepared && file && file->GetDescription().IsFixedLayout()) {
        const std::string ansi = Platform::WideToAnsi(operand.Text);
        operand.Text = Platform::AnsiToWide(TVekDatabase::PadField(file->GetDescription(), operand.Field, ansi));
        operand.Prepared = true;
    }
    return operand.Text;
}

double CVekFileLogicalCompare::GetNumberOf(Operand& operand, TVekDatabase* file, uint32_t record)
{
    // A constant's number stays as parsed; only a field is read again for each record.
    if (operand.Kind == kFieldOperand)
        (void)GetText(operand, file, record);
    return operand.Number;
}

bool CVekFileLogicalCompare::Decide(TVekDatabase* file, uint32_t record)
{
    if (m_operator < 0 || m_operator > kLastOperator)
        return false;
    // Text operators compare wide strings character by character, so "10" is less than "9".
    if (m_operator <= kLastTextOperator) {
        const std::wstring& a = GetText(m_first, file, record);
        const std::wstring& b = GetText(m_second, file, record);
        return Holds(m_operator, a, b);
    }
    const double a = GetNumberOf(m_first, file, record);
    const double b = GetNumberOf(m_second, file, record);
    return Holds(m_operator, a, b);
}

bool CVekFileLogicalCompare::Evaluate(TVekDatabase* file, uint32_t record)
{
    if (m_constant)
        return m_constantResult;
    return Decide(file, record);
}
