// The tokens of one statement: 100 token slots created with the list and
// reused for every statement, and the count of valid ones. Token 0 is the
// mnemonic, tokens 1 to count-1 are the arguments.
//
// A statement filled from a compiled line shows the line's constant tokens
// themselves (kept whole in its template) in place of its own slots; only
// the tokens that hold values are written into the slots. Each slot's block
// is still sized as if the statement had been written into it, so the slots
// keep the sizes the plain walk gives them.
//
// The interpreter owns one list for the statements it executes; every other
// user (the RPC text server, tests) owns its own. Filled by Tokenize on the
// owner's thread; instruction objects read it while they run.
#pragma once

#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekToken.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

class TVekTokenList {
public:
    static constexpr uint32_t kMaxTokens = 100;

    TVekTokenList() = default;
    TVekTokenList(const TVekTokenList&) = delete;
    TVekTokenList& operator=(const TVekTokenList&) = delete;

    [[nodiscard]] uint32_t GetCount() const { return m_count; }
    // Token i; TException when i is at or beyond the count.
    [[nodiscard]] const TVekToken& GetToken(uint32_t i) const
    {
        if (i >= m_count)
            ThrowNoToken(); // inline: instructions read their tokens many times a statement
        return *m_shown[i];
    }

    // --- For Tokenize ------------------------------------------------------
    void Clear() { m_count = 0; }
    // The next slot, counted at once (so a failure while it is written leaves
    // it counted, as the list's users expect).
    [[nodiscard]] TVekToken& AddToken()
    {
        const uint32_t i = m_count++;
        KeepShownBytes(i);
        m_mayBeLarge.Add(i);
        return m_tokens[i];
    }
    // Shows token, a constant a compiled line keeps whole, as the next token
    // (counted) in place of its slot, whose block is sized as writing the
    // token into it would have sized it.
    void AddShared(const TVekToken& token)
    {
        const uint32_t i = m_count++;
        m_shown[i] = &token;
        if (m_mayBeLarge.Has(i))
            FitSlot(i);
    }

    // --- A compiled line of this list's templates shown at once ----------------
    // Its tokens are written into their slots first, in order, each through
    // WriteSlot; then ShowLine shows the whole line. A failure while slot i is
    // written leaves the line shown up to it (ShowLineUpTo(line, i)), slot i
    // counted. Only for a line whose constants fit their slots as they are
    // (ShowsAsIs).
    [[nodiscard]] bool ShowsAsIs(const TVekLineTemplates::Template& line) const
    {
        return !line.Showing.empty() && !m_mayBeLarge.Meets(line.Shared);
    }
    // Slot i, counted as the last token; what it showed is left as it is
    // until KeepShownBytes(i) or ShowLine.
    [[nodiscard]] TVekToken& WriteSlot(uint32_t i)
    {
        m_count = i + 1;
        return m_tokens[i];
    }
    // After slot i was written: whether its block is larger than the first.
    void NoteWritten(uint32_t i)
    {
        if (m_tokens[i].HoldsFirstBlock())
            m_mayBeLarge.Remove(i);
        else
            m_mayBeLarge.Add(i);
    }
    void ShowLine(const TVekLineTemplates::Template& line)
    {
        const auto count = static_cast<uint32_t>(line.Showing.size());
        std::memcpy(m_shown.data(), line.Showing.data(), count * sizeof(const TVekToken*));
        m_count = count;
    }
    void ShowLineUpTo(const TVekLineTemplates::Template& line, uint32_t i)
    {
        if (i != 0)
            std::memcpy(m_shown.data(), line.Showing.data(), i * sizeof(const TVekToken*));
    }
    // Shows slot i as token i, holding the bytes of the token shown there
    // until now: a statement whose writing fails leaves the bytes the slot
    // would hold had every statement been written into the slots.
    void KeepShownBytes(uint32_t i)
    {
        if (m_shown[i] != &m_tokens[i])
            CopyShown(i);
    }

    [[nodiscard]] std::vector<uint8_t>& GetScratch() { return m_scratch; }
    [[nodiscard]] TVekLineTemplates& GetTemplates() { return m_templates; }
    // Called when templates were dropped, before they are destroyed: no
    // token keeps a pointer into one (its memo, or the bytes it views), and
    // the tokens shown from templates are copied into their slots.
    void ForgetMemos();

private:
    [[noreturn]] static void ThrowNoToken();
    [[nodiscard]] std::array<const TVekToken*, kMaxTokens> OwnSlots() const;
    // Sizes slot i's block for the token shown in its place.
    void FitSlot(uint32_t i);
    void CopyShown(uint32_t i);

    std::array<TVekToken, kMaxTokens> m_tokens;
    // What token i shows: slot i, or a constant in a template. Entries above
    // the count keep what was shown last; every one stays valid until
    // ForgetMemos.
    std::array<const TVekToken*, kMaxTokens> m_shown = OwnSlots();
    // Not in: slot i holds its first 32-byte block (it fits every constant
    // shown in its place as it is).
    TokenSet m_mayBeLarge;
    uint32_t m_count = 0;
    std::vector<uint8_t> m_scratch; // Expand's work buffer, kept between statements
    TVekLineTemplates m_templates{m_tokens.data()}; // the lines this list has met
};
static_assert(TVekTokenList::kMaxTokens <= 128, "token indices are kept in a TokenSet and a byte");
