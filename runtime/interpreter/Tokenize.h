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

#include "foundation/TVekVariableTable.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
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
    // kBytes, and the slack a short literal's block copy may write past them.
    char Bytes[kBytes + TVekLineTemplates::kLiteralSlack];
};

namespace TokenizeDetail {

// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that
// may overlap.
template <typename Word>
inline void CopyHeadAndTail(uint8_t* to, const uint8_t* from, uint32_t n)
{
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies n bytes; short copies (nearly every value of a statement) without
// a call into the C library.
inline void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t n)
{
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        CopyHeadAndTail<uint64_t>(to, from, n);
    } else if (n >= 4) {
        CopyHeadAndTail<uint32_t>(to, from, n);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

} // namespace TokenizeDetail

// The value a reference to a numbered (local false) or local variable gives a
// filled token: a local never made reads empty; false where the line cannot
// be filled (a local without a procedure context: the plain walk keeps its
// "&"; a numbered variable never used or of a dynamic class).
[[gnu::always_inline]] inline bool PeekReferenced(
    const TVekVariableTable& variables, bool local, uint32_t number, std::span<const uint8_t>& value)
{
    if (!local) [[likely]]
        return variables.PeekNumber(number, value);
    if (variables.GetCurrentContext() == nullptr)
        return false;
    const TMemStatic* block = variables.PeekLocalBlock(number);
    return block == nullptr || ViewValueBlock(*block, value);
}

// The tokens of a compiled program line as views (the template's, their
// bytes in storage or the template), exactly as Tokenize would fill them (the
// same bytes, memos and value positions), for a direct runner; valid until
// the next call. False for a line that takes the token list: an expression
// token, a reference that is not a numbered variable in use nor a local one
// of a current context, more tokens,
// references or bytes than storage holds.
[[gnu::always_inline]] inline bool FillDirectArgs(const TVekLineTemplates::Template& line,
    const TVekVariableTable& variables, TVekDirectStorage& storage, TVekStatementArgs& args)
{
    using Step = TVekLineTemplates::Template::FillStep;
    constexpr uint32_t kSlack = TVekLineTemplates::kLiteralSlack;
    static_assert(TVekLineTemplates::kMaxViewedReferences <= TVekDirectStorage::kMaxValues);
    static_assert(TVekLineTemplates::kMaxFillLiteralBytes <= TVekDirectStorage::kBytes);
    if (!line.Viewable)
        return false;
    // The literals fit (a viewable line has no more of them than storage
    // holds): the values share what they leave.
    uint32_t valueRoom = TVekDirectStorage::kBytes - line.FillLiteralBytes;
    // Everything the loop reads is in locals first: the bytes it writes
    // could otherwise be taken to change the template.
    const Step* next = line.Steps.data();
    const Step* const end = next + line.Steps.size();
    const char* const literals = line.Decoded.data();
    TVekArgView* const views = line.Views.data();
    char* const bytes = storage.Bytes;
    uint32_t used = 0; // bytes of storage
    uint32_t start = 0; // of the token being filled
    uint32_t references = 0;
    uint32_t firstReference = 0; // of the token being filled
    for (; next != end; ++next) {
        const Step step = *next;
        if (step.Length <= kSlack) {
            // A block copy: the template's literals and the storage both
            // have kSlack bytes of room past their ends.
            std::memcpy(bytes + used, literals + step.Offset, kSlack);
        } else {
            std::memcpy(bytes + used, literals + step.Offset, step.Length);
        }
        used += step.Length;
        if (step.Reference) {
            std::span<const uint8_t> value;
            if (!PeekReferenced(variables, step.Local, step.Number, value))
                return false;
            if (value.size() > valueRoom)
                return false;
            const auto size = static_cast<uint32_t>(value.size());
            valueRoom -= size;
            TokenizeDetail::CopyBytes(reinterpret_cast<uint8_t*>(bytes + used), value.data(), size);
            storage.Values[references++] = {used - start, size};
            used += size;
        }
        if (step.Ends) {
            TVekArgView& view = views[step.Token];
            view.Text = std::string_view(bytes + start, used - start);
            view.Values = std::span<const std::pair<uint32_t, uint32_t>>(
                storage.Values + firstReference, references - firstReference);
            start = used;
            firstReference = references;
        }
    }
    args = line.Args;
    return true;
}
