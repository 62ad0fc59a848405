// The kinds of token of the expression language (values as the system numbers
// them; 0 is "no token yet").
#pragma once

#include <cstdint>

enum class ExprTokenKind : uint8_t {
    None = 0,
    OpenParen = 1,    // (
    CloseParen = 2,   // )
    Comma = 3,        // ,
    Plus = 4,         // +
    Minus = 5,        // -
    Times = 6,        // *
    Slash = 7,        // /
    Percent = 8,      // %
    Caret = 9,        // ^
    Hash = 10,        // # (concatenation)
    End = 11,         // end of the expression
    Literal = 12,     // a quoted text, or a plain word or number
    FunctionName = 13, // a name directly followed by "(" (which it includes)
    Variable = 14,    // "&" and a variable name (the token is the name)
};
