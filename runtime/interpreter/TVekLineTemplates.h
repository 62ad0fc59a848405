// Compiled lines: the program lines that run again and again (the body of a
// loop) are split and decoded once into a template, which the tokenizer then
// fills from the current values instead of walking the text anew.
//
// A template holds, per token, its raw span of the line, whether it is an
// expression, and its pieces in the order the tokenizer's walk meets them:
// decoded literal bytes, and the "&" references that may resolve (names that
// can never name a variable are literal bytes already, as the walk leaves
// them). Filling reads every reference's value at that moment; inserted bytes
// are never scanned again, a "|" inside a value stays inside its token, and a
// reference whose look-up fails leaves its "&" and hands the rest of the
// token to the plain walk from the byte after it, so the outcome is the plain
// tokenizer's in every case. Expression tokens are evaluated from their raw
// text as always.
//
// A line is compiled the second time it is met (a line that runs once costs
// only its hash); lines are recognised by their text, so a template never
// depends on the program it came from and outlives none. A line of a program
// is found again by where it came from (the program's serial and the line
// number, which name one text for ever) without hashing the text. At most
// kMaxLines lines are known; past that the whole set is forgotten and built
// again. Forgotten templates are kept until ReleaseDropped, so that tokens
// that point into them can first be told (TVekTokenList::ForgetMemos).
//
// Each constant token (no "&", no "\") keeps a memo of what the instructions
// work out from it (TVekTokenMemo): the tokenizer points the token at it. A
// constant shorter than a token's first block is kept whole as a token of
// the template, with its memo, which the list shows in place of its own slot
// (TVekTokenList::AddShared); nothing writes it after it is compiled.
//
// A set made for a token list (TVekLineTemplates(slots)) also lists, per
// template, what the list shows as each token with its own slots filled in
// (Showing), so that a statement shows its constants with one copy, and the
// tokens written into slots in their order (Written).
//
// Owned by a token list and used on its thread.
#pragma once

#include "interpreter/TVekStatementArgs.h"
#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenMemo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A set of token indices of a statement (below 128).
struct TokenSet {
    uint64_t Words[2] = {0, 0};

    void Add(uint32_t i) { Words[i >> 6] |= uint64_t{1} << (i & 63); }
    void Remove(uint32_t i) { Words[i >> 6] &= ~(uint64_t{1} << (i & 63)); }
    [[nodiscard]] bool Has(uint32_t i) const { return (Words[i >> 6] >> (i & 63) & 1) != 0; }
    [[nodiscard]] bool Meets(const TokenSet& other) const
    {
        return ((Words[0] & other.Words[0]) | (Words[1] & other.Words[1])) != 0;
    }
};

class TVekLineTemplates {
public:
    static constexpr size_t kMaxLines = 1024;

    struct Piece {
        uint32_t Offset = 0; // literal: in Decoded; reference: the "&" in the token
        uint32_t Length = 0; // literal: bytes; reference: the name's length (2 or 5)
        bool Reference = false;
        bool Numbered = false; // a reference of a name "00".."Z9"
        bool Local = false; // a reference of a local name "a0".."z9"
        // Of a numbered reference (TVekVariableTable::PlainNumber) or a
        // local one (TVekVariableTable::LocalNumber).
        uint16_t Number = 0;
    };
    struct Token {
        uint32_t Start = 0; // raw span in the line
        uint32_t Length = 0;
        bool Expression = false; // ":==" and at least one byte
        bool Untouched = false; // neither "&" nor "\": the raw bytes are the token
        uint32_t FirstPiece = 0;
        uint32_t PieceCount = 0;
        uint32_t References = 0; // the pieces that are references
        mutable TVekTokenMemo Memo; // of an untouched token
    };
    struct Template {
        std::string Text; // the line
        bool Comment = false; // no instruction: the single token "**"
        // 1 << 24 | the mnemonic's three bytes when token 0 is a constant of
        // three bytes (the key the dispatcher reads); 0 otherwise.
        uint32_t Mnemonic = 0;
        std::vector<Token> Tokens;
        std::vector<Piece> Pieces;
        std::string Decoded;
        // What the list shows as token i: a constant kept whole (in
        // SharedTokens), or none for a token written into the list's slot.
        std::vector<const TVekToken*> Shown;
        std::unique_ptr<TVekToken[]> SharedTokens;
        // Of a set made for a token list: Shown with the list's own slot in
        // place of every none, the tokens written into slots (their
        // indices, ascending), and the tokens kept whole.
        std::vector<const TVekToken*> Showing;
        std::vector<uint8_t> Written;
        TokenSet Shared;
        // The tokens as a direct runner sees them (FillDirectArgs), when the
        // line has no expression token and at most kMaxViews tokens: the
        // constants' views are made once, the others (Filled, their
        // indices) written on every run.
        bool Viewable = false;
        mutable std::vector<TVekArgView> Views;
        // How the others are filled, token after token, each step the
        // literal bytes (in Decoded) before a numbered or local reference,
        // or before the token's end, then that reference's value; a token's
        // last step closes it.
        struct FillStep {
            uint32_t Offset = 0; // of the literal bytes, in Decoded
            uint32_t Length = 0;
            uint16_t Number = 0; // of the reference (Piece::Number)
            bool Reference = false;
            bool Local = false; // the reference is of a local variable
            bool Ends = false; // the token's last step
            uint8_t Token = 0; // the token filled
        };
        std::vector<FillStep> Steps;
        uint32_t FillLiteralBytes = 0; // the literal bytes of Steps together
        TVekStatementArgs Args; // Views as a runner takes them
        // A viewable line's tokens as a binder sees them, and what the
        // execute loop made of it for the dispatch of stamp BoundStamp (0:
        // never): the dispatch's entry of its mnemonic when the line runs
        // directly (none: it does not), and the bound runner (none: not
        // bound) and its state.
        std::vector<TVekBindToken> BindTokens;
        std::vector<TVekBindPiece> BindPieces;
        mutable uint64_t BoundStamp = 0;
        mutable const void* DirectEntry = nullptr;
        mutable TVekBoundRunner BoundRun = nullptr;
        mutable TVekBoundState Bound;
    };
    // A line of more tokens, or of more references or a reference that is
    // neither a numbered nor a local variable, is never viewable.
    static constexpr uint32_t kMaxViews = 16;
    static constexpr uint32_t kMaxViewedReferences = 32;
    // Nor is a line whose filled tokens have more literal bytes than this.
    static constexpr uint32_t kMaxFillLiteralBytes = 512;
    // A viewable line's Decoded has this many bytes past its last literal,
    // so that a literal this short is copied as one block.
    static constexpr uint32_t kLiteralSlack = 16;

    TVekLineTemplates() = default;
    // A set for the token list whose slots are slots[0..kMaxTokens).
    explicit TVekLineTemplates(const TVekToken* slots) : m_slots(slots) {}
    TVekLineTemplates(const TVekLineTemplates&) = delete;
    TVekLineTemplates& operator=(const TVekLineTemplates&) = delete;

    // The template of a line met before, compiled now if it was met once;
    // none the first time.
    [[nodiscard]] const Template* Find(std::string_view line);
    // The same for line number line of the program of serial program (not
    // 0), whose text is line.
    [[nodiscard]] const Template* FindLine(uint64_t program, uint32_t number, std::string_view line);
    // Counts the times templates were forgotten (tokens may point into them).
    [[nodiscard]] uint64_t GetDropCount() const { return m_drops; }
    // Whether templates were forgotten and not yet destroyed.
    [[nodiscard]] bool HasDropped() const { return !m_dropped.empty(); }
    // Destroys the templates forgotten so far.
    void ReleaseDropped() { m_dropped.clear(); }

    // The template of a line, as Find compiles it.
    [[nodiscard]] static std::unique_ptr<Template> Compile(std::string_view line);

private:
    struct Entry {
        std::unique_ptr<Template> Compiled; // none: met once
    };
    // The lines found lately by their origin, at (program, number) mixed.
    struct Origin {
        uint64_t Program = 0;
        uint32_t Number = 0;
        const Template* Compiled = nullptr;
    };
    static constexpr size_t kOrigins = 1024;

    void Drop();
    // Fills in what is shown from the slots of the list this set is for.
    void Bind(Template& line) const;

    std::unordered_map<uint64_t, Entry> m_lines; // by the hash of the text
    std::vector<std::unique_ptr<Template>> m_dropped; // forgotten, not yet destroyed
    std::array<Origin, kOrigins> m_origins{};
    uint64_t m_drops = 0;
    const TVekToken* m_slots = nullptr; // of the list this set is for, or none
};
