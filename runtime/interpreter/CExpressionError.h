// An error of expression parsing or evaluation: a bare message text, thrown by
// value and caught by reference. Not of the TException family: where an
// expression is evaluated (":==" arguments, the Evaluate instruction) it
// becomes the value "?" instead of a script error box.
//
// The messages are the system's own, misspellings included: scripts and hosts
// compare them.
#pragma once

class CExpressionError {
public:
    static constexpr const char* kMissingLeftParenthesis = "Missing left parenthesis";
    static constexpr const char* kUnknownFunction = "Unknwon Function";
    static constexpr const char* kMissingParameters = "Missing parameters";
    static constexpr const char* kExpressionIsVoid = "Expression is void";
    static constexpr const char* kExpectedOperator = "Expected operator but found data";
    static constexpr const char* kMissingFunctionParenthesis = "Missing left parenthesis for funtion";
    static constexpr const char* kDivideByZero = "Divide by zero";
    static constexpr const char* kValueOutOfBound = "Value out of bound";
    // Limits of this runtime, so no text can exhaust the stack or the heap.
    static constexpr const char* kTooDeep = "Expression too deeply nested";
    static constexpr const char* kTooLong = "Expression too long";

    // message: a text of static storage (one of the above).
    explicit constexpr CExpressionError(const char* message) : m_message(message) {}

    [[nodiscard]] const char* GetMessage() const { return m_message; }

private:
    const char* m_message;
};
