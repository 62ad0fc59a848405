// The statement tokenizer: splits a statement at "|" into a token list,
// replacing ":==" expression tokens by their value and decoding escapes and
// "&" variable references in every other token.
//
// Grammar of a statement (no quoting: "|" always separates):
//   statement := blanks ["!" | "<" | ">"] token {"|" token}
//   blanks    := {" " | TAB}
// A statement whose first character after the blanks (and after one of
// "!<>") is not "A" to "Z" is no instruction: the list gets the single token
// "**", which no family knows. At most 100 tokens are kept; the rest of the
// text is ignored. A token longer than 3 bytes that begins with ":==" is an
// expression: its value as text ("?" when it does not parse or fails).
//
// Program lines met again are filled from the list's compiled templates
// (TVekLineTemplates), with the outcome of the plain walk; statements built
// at run time, a run with the trace on and a run without variables always
// take the plain walk.
//
// Runs on the thread that owns the list; takes no lock.
#pragma once

#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekStatementArgs.h"

#include <cstdint>
#include <utility>

class CExpressionParser;
class CVekLogger;
class TVekInstruction;
class TVekTokenList;
class TVekVariableTable;

// What the tokenizer reaches while it expands tokens; any of them may be
// none (no variables: references stay as written; no parser: expressions
// give "?"; no trace: no hex dumps).
struct TokenizeServices {
    TVekVariableTable* Variables = nullptr;
    CExpressionParser* Parser = nullptr;
    CVekLogger* Trace = nullptr;
};

// Fills list from statement. Never fails on the text; memory exhaustion gives
// TXCeptMemory and leaves the tokens finished so far (the one being written
// counted). The TException family of variable look-ups inside expressions
// passes through.
void Tokenize(TVekTokenList& list, const TVekInstruction& statement, const TokenizeServices& services);
// The plain walk alone (what a compiled line must give).
void TokenizePlain(TVekTokenList& list, const TVekInstruction& statement, const TokenizeServices& services);

// Where a compiled line's arguments are filled as views (FillDirectArgs).
struct TVekDirectStorage {
    static constexpr uint32_t kMaxValues = 32;
    static constexpr uint32_t kBytes = 1024;

    std::pair<uint32_t, uint32_t> Values[kMaxValues];
    char Bytes[kBytes];
};

// The tokens of a compiled program line as views (the template's, their
// bytes in storage or the template), exactly as Tokenize would fill them (the
// same bytes, memos and value positions), for a direct runner; valid until
// the next call. False for a line that takes the token list: an expression
// token, a reference that is not a numbered variable in use, more tokens,
// references or bytes than storage holds.
bool FillDirectArgs(const TVekLineTemplates::Template& line, const TVekVariableTable& variables,
    TVekDirectStorage& storage, TVekStatementArgs& args);
