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
#include <type_traits>
#include <utility>
#include <vector>

class CExpressionParser;
class TLogicalFiles;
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
    TLogicalFiles* LogicalFiles = nullptr; // the interpreter's logical-file table (F)
};

// Runs a statement of a quick mnemonic from views exactly as its instruction
// object would run it on the same tokens (errors raised alike); the
// dispatcher has checked the count its descriptor declares (TVekArgCount).
// A family offers one per code, or none.
using TVekDirectRunner = void (*)(const TVekStatementArgs& args, const TVekDirectContext& context);
using TVekDirectResolver = TVekDirectRunner (*)(uint16_t code);

// --- Bound lines ---------------------------------------------------------------------
// A family may also bind a compiled line of a quick mnemonic, or of a call
// or return, once: what its tokens hold is worked out when the line is first
// run directly (constants read, variables' numbers taken), and the line's
// statement then runs from that straight on the variables, without its
// arguments filled. The bound
// runner takes the cases it knows (plain values, jumps it has resolved) and
// refuses every other one having changed nothing: the direct runner then
// runs the statement from its filled arguments.

// A piece of a filled token: literal bytes, then the value of a numbered or
// local variable when Reference.
struct TVekBindPiece {
    std::string_view Literal;
    bool Reference = false;
    bool Local = false; // a local variable of the current procedure context
    uint16_t Number = 0; // TVekVariableTable::PlainNumber, or LocalNumber when Local
};

// A compiled line's token as a binder sees it: a constant (its bytes), a
// token that is a numbered or local variable's reference and nothing else
// (the variable's number), or one filled from pieces; with its memo (the
// view's Memo of a constant, FillMemo of the others). All of it is kept as
// long as the line.
struct TVekBindToken {
    enum class Form : uint8_t { Constant, Reference, Filled };
    Form Shape = Form::Filled;
    bool Local = false; // Reference: to a local variable (TVekBindPiece)
    uint16_t Number = 0; // Reference
    std::string_view Text; // Constant
    TVekTokenMemo* Memo = nullptr;
    std::span<const TVekBindPiece> Pieces; // Filled
};

struct TVekBindLine {
    uint32_t Count = 0; // tokens, mnemonic included
    const TVekBindToken* Tokens = nullptr;
};

// What a binder keeps for its runner, beside the line.
struct alignas(8) TVekBoundState {
    static constexpr size_t kBytes = 96;
    unsigned char Bytes[kBytes];

    template <typename T>
    [[nodiscard]] T& As()
    {
        static_assert(sizeof(T) <= kBytes && alignof(T) <= 8 && std::is_trivially_destructible_v<T>);
        return *reinterpret_cast<T*>(Bytes);
    }
    template <typename T>
    [[nodiscard]] const T& As() const
    {
        static_assert(sizeof(T) <= kBytes && alignof(T) <= 8 && std::is_trivially_destructible_v<T>);
        return *reinterpret_cast<const T*>(Bytes);
    }
};

// Runs the statement of a bound line, line being its line number in the
// running program (context.Program): the line to go on with (line + 1, or a
// jump's target) with every change made, or kBoundRefused with nothing
// changed. What it throws (a memory failure) is reported as the statement's.
inline constexpr uint32_t kBoundRefused = 0xFFFFFFFF;
// A bound call or return (kTraitMovesProgram) runs as its direct runner
// would: it sets its program's next line (line + 1) itself, moves to the
// other program and answers this.
inline constexpr uint32_t kBoundMoved = 0xFFFFFFFE;
using TVekBoundRunner = uint32_t (*)(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line);
// Binds line (a state written into state), or answers none (the line runs
// from its filled arguments).
using TVekLineBinder = TVekBoundRunner (*)(const TVekBindLine& line, TVekBoundState& state);
using TVekBinderResolver = TVekLineBinder (*)(uint16_t code);
