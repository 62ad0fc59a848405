// A record condition of a file grid: first operand, operator, second operand,
// such as "F2 EQ CABC" (field 2 equals ABC) or "F3 >= C100" (field 3 is at
// least 100). Operands are "F" and a field number from 1, or "C" and a
// constant text; operators are case-sensitive:
//
//   text (wide, case-sensitive, character by character)   number (64-bit float)
//   EQ 0  NE 1  GT 2  LT 3  GE 4  LE 5                      = 6  <> 7  > 8  < 9  >= 10  <= 11
//
// A constant compared with a field of a fixed-width file is cut and padded
// once to that field exactly as a field write stores it, so "F1 EQ CABC" on a
// 5-wide blank-filled field matches "ABC  ". On a delimited file fields have
// no padding and the constant is compared as it is. A constant written first
// is moved second with the operator mirrored ("C5 LT F1" is "F1 GT C5"). A
// condition of two constants is decided once. A new condition lets every
// record pass.
//
// A value, copied into each index built with it; used on the thread that
// evaluates (the grid's), with the data file's own lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TVekDatabase;

class CVekFileLogicalCompare {
public:
    static constexpr int32_t kFieldOperand = 0;
    static constexpr int32_t kConstantOperand = 1;
    static constexpr int32_t kLastTextOperator = 5;
    static constexpr int32_t kLastOperator = 11;

    // Results of AddCondition.
    static constexpr int32_t kAdded = 0;
    static constexpr int32_t kBadOperator = 1;
    static constexpr int32_t kBadFirstOperand = 2;
    static constexpr int32_t kBadSecondOperand = 3;

    struct Operand {
        int32_t Kind = kConstantOperand;
        uint32_t Field = 0;  // 0-based
        std::wstring Text;   // a constant's text; a field's value last read
        double Number = 0;
        bool Prepared = false; // the constant is padded to its field
    };

    CVekFileLogicalCompare() = default;
    CVekFileLogicalCompare(const CVekFileLogicalCompare&) = default;
    CVekFileLogicalCompare& operator=(const CVekFileLogicalCompare&) = default;
    virtual ~CVekFileLogicalCompare() = default;

    // kAdded, or the first fault found (the condition is unchanged then).
    int32_t AddCondition(std::wstring_view first, std::wstring_view second, std::wstring_view operatorText);
    // True when the record of file (none: no file) satisfies the condition.
    [[nodiscard]] bool Evaluate(TVekDatabase* file, uint32_t record);

    [[nodiscard]] bool IsConstant() const { return m_constant; }
    [[nodiscard]] bool GetConstantResult() const { return m_constantResult; }
    // Field 0 against a constant with a text operator.
    [[nodiscard]] bool IsFirstFieldText() const { return m_firstFieldText; }
    [[nodiscard]] int32_t GetOperator() const { return m_operator; }
    [[nodiscard]] const Operand& GetFirst() const { return m_first; }
    [[nodiscard]] const Operand& GetSecond() const { return m_second; }

    // The operator code of a text, none when unknown.
    [[nodiscard]] static std::optional<int32_t> OperatorCode(std::wstring_view text);
    // None for a bad operand ("", "F0", "X1", "F" without digits).
    [[nodiscard]] static std::optional<Operand> ParseOperand(std::wstring_view text);
    // The number of a text: blanks trimmed, a leading "-" makes it negative
    // (every "-" is dropped), "," is a decimal point; its longest numeric
    // prefix, 0 without digits.
    [[nodiscard]] static double GetNumber(std::wstring_view text);

private:
    [[nodiscard]] const std::wstring& GetText(Operand& operand, TVekDatabase* file, uint32_t record);
    [[nodiscard]] double GetNumberOf(Operand& operand, TVekDatabase* file, uint32_t record);
    [[nodiscard]] bool Decide(TVekDatabase* file, uint32_t record);

    Operand m_first;
    Operand m_second;
    int32_t m_operator = 0;
    bool m_constant = true;
    bool m_constantResult = true;
    bool m_firstFieldText = false;
};
