// What the instructions work out from a token that is a constant of its
// program line (written without "&" and "\", so its bytes are the same on
// every run of the line): kept beside the line's compiled template the first
// time it is worked out and read back on every later run. A refusal is kept
// too, so that the same error is raised at the same point of execution.
//
// A token filled from a template points at its memo (TVekToken::GetMemo);
// every other token has none and is read as it stands. Used on the thread
// that owns the token list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct TVekTokenMemo {
    enum State : uint8_t { kUnknown = 0, kKnown, kRefused };

    // TVekToken::GetFloat.
    State FloatState = kUnknown;
    float Float = 0;

    // A comparison operand: decimal, integer (with its value) or text.
    State OperandState = kUnknown;
    bool OperandDecimal = false;
    bool OperandInteger = false;
    int32_t Integer = 0;

    // A variable name: the number of a plain numbered name ("00".."Z9"),
    // refused for every other name.
    State PlainNameState = kUnknown;
    uint16_t PlainNumber = 0;

    // An operator, as the index in the reading instruction's own table.
    State OperatorState = kUnknown;
    uint8_t Operator = 0;

    // A jump target written as a number: its value, whether it is relative
    // ("+" or "-" first) and whether it is zero.
    State NumberTargetState = kUnknown;
    bool TargetRelative = false;
    bool TargetZero = false;
    int64_t TargetValue = 0;

    // A jump target written as a label: the line it named in one program
    // while that program had found so many labels.
    uint64_t LabelProgram = 0; // the program's serial; 0: none yet
    size_t LabelsFound = 0;
    uint32_t LabelLine = 0;

    // An expression this token is (a ":==" token) or holds (a token whose
    // references resolved): the parser's compiled form, the parser's and its
    // tables' generation it belongs to (0: none).
    std::shared_ptr<void> Expression;
    uint64_t ExpressionGeneration = 0;
};

// A token filled from its template with every "&" reference resolved: the
// template token's memo and, per reference in the order of the text, where
// its value landed in the token (start, length).
struct TVekTokenFill {
    TVekTokenMemo* Memo = nullptr; // none: the token holds no such filling
    std::vector<std::pair<uint32_t, uint32_t>> Values;
};
