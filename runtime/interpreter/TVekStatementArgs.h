// A statement's tokens seen as views: the bytes of each and what the
// tokenizer attaches to it (a constant's memo; for a token filled from its
// template, the template token's memo and where its references' values
// landed). The quick instructions (VMV, VEV, BIF, BLP) run on views, taken
// from the token list when their instruction object runs, or filled straight
// from a compiled line's template by the execute loop, which then runs the
// family's direct runner of the mnemonic without a token list or an
// instruction object (TVekDirectRunner). Both ways run the same code on the
// same bytes.
#pragma once

#include "interpreter/TVekTokenMemo.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class CExpressionParser;
class TVekSourceCode;
class TVekTokenList;
class TVekVariableTable;

// Every field is written when a view is made (no defaults: arrays of views
// are left unwritten past the count).
struct TVekArgView {
    std::string_view Text;
    TVekTokenMemo* Memo; // of a constant token (TVekToken::GetMemo), or none
    TVekTokenMemo* FillMemo; // of a token filled with its references' values, or none
    std::span<const std::pair<uint32_t, uint32_t>> Values; // with FillMemo: (start, length) per reference
};

struct TVekStatementArgs {
    uint32_t Count = 0; // tokens, mnemonic included
    const TVekArgView* Args = nullptr;

    // Argument i, or none past the count.
    [[nodiscard]] const TVekArgView* Find(uint32_t i) const { return i < Count ? &Args[i] : nullptr; }
};

// The views of the first count tokens of a token list, kept here.
class TVekTokenViews {
public:
    TVekTokenViews(const TVekTokenList& list, uint32_t count);
    TVekTokenViews(const TVekTokenViews&) = delete;
    TVekTokenViews& operator=(const TVekTokenViews&) = delete;

    [[nodiscard]] const TVekStatementArgs& Get() const { return m_args; }

private:
    static constexpr uint32_t kInline = 16;
    TVekArgView m_inline[kInline];
    std::vector<TVekArgView> m_more; // a statement of more tokens
    TVekStatementArgs m_args;
};

// What a direct runner works with besides its arguments.
struct TVekDirectContext {
    TVekVariableTable& Variables;
    TVekSourceCode* Program; // the running program (jumps), or none
    CExpressionParser* Parser; // the host's, or none
};

// Runs a statement of a quick mnemonic from views, count checks first,
// exactly as its instruction object would run it on the same tokens
// (errors raised alike). A family offers one per code, or none.
using TVekDirectRunner = void (*)(const TVekStatementArgs& args, const TVekDirectContext& context);
using TVekDirectResolver = TVekDirectRunner (*)(uint16_t code);
