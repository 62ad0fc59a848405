// The 32 built-in functions of expressions: numeric ones over the C library's
// mathematics (abs ... atan2, rand) and text ones that cut, pad, trim, change
// case, reverse and replace (Length ... Replace).
//
// Every function gives a number and a text: a numeric one formats its number
// with "%g", a text one reads its text as a number. Number arguments are read
// as numbers and text arguments as texts, each at most once, in order. Counts
// are the number with its fraction dropped; a negative or not-a-number count
// counts as 0 and a count past 4294967295 as that. Errors: "Value out of
// bound" for a domain error (and for a text that would pass the limit of
// ExpressionLimits.h); errors of the arguments pass through.
#pragma once

class CExpressionParser;

// Adds every built-in to the parser's function table.
void AddBuiltinFunctions(CExpressionParser& parser);
