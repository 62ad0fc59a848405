// The tokens of one statement: 100 token slots created with the list and
// reused for every statement, and the count of valid ones. Token 0 is the
// mnemonic, tokens 1 to count-1 are the arguments.
//
// The interpreter owns one list for the statements it executes; every other
// user (the RPC text server, tests) owns its own. Filled by Tokenize on the
// owner's thread; instruction objects read it while they run.
#pragma once

#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekToken.h"

#include <array>
#include <cstdint>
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
        return m_tokens[i];
    }

    // --- For Tokenize ------------------------------------------------------
    void Clear() { m_count = 0; }
    // The next slot, counted at once (so a failure while it is written leaves
    // it counted, as the list's users expect).
    [[nodiscard]] TVekToken& AddToken() { return m_tokens[m_count++]; }
    [[nodiscard]] std::vector<uint8_t>& GetScratch() { return m_scratch; }
    [[nodiscard]] TVekLineTemplates& GetTemplates() { return m_templates; }
    // Called when templates were dropped, before they are destroyed: no
    // token keeps a pointer into one (its memo, or the bytes it views).
    void ForgetMemos()
    {
        for (TVekToken& token : m_tokens) {
            token.KeepViewedBytes();
            token.SetMemo(nullptr);
            token.EditFill().Memo = nullptr;
        }
    }

private:
    [[noreturn]] static void ThrowNoToken();

    std::array<TVekToken, kMaxTokens> m_tokens;
    uint32_t m_count = 0;
    std::vector<uint8_t> m_scratch; // Expand's work buffer, kept between statements
    TVekLineTemplates m_templates; // the lines this list has met
};
