/*
 * Out-of-line members of the token list: the out-of-range throw, the first table in which each
 * slot shows itself, the pass that detaches slots from templates about to go, and the sizing or
 * copying of a slot whose place a template constant holds.
 */
#include "interpreter/TVekTokenList.h"

#include "foundation/TException.h"

void TVekTokenList::ThrowNoToken()
{
    throw TException();
}

std::array<const TVekToken*, TVekTokenList::kMaxTokens> TVekTokenList::OwnSlots() const
{
    std::array<const TVekToken*, kMaxTokens> slots{};
    for (uint32_t i = 0; i < kMaxTokens; ++i)
        slots[i] = &m_tokens[i];
    return slots;
}

void TVekTokenList::ForgetMemos()
{
    for (uint32_t i = 0; i < kMaxTokens; ++i) {
        TVekToken& token = m_tokens[i];
        // The shown constant's bytes are copied in first, then any bytes the slot still views, so
        // no slot points into a dropped template afterwards.
        KeepShownBytes(i);
        token.KeepViewedBytes();
        token.SetMemo(nullptr);
        token.EditFill().Memo = nullptr;
    }
}

void TVekTokenList::FitSlot(uint32_t i)
{
    TVekToken& token = m_tokens[i];
    token.FitBlockTo(m_shown[i]->GetLength());
    if (token.HoldsFirstBlock())
        m_mayBeLarge.Remove(i);
}

void TVekTokenList::CopyShown(uint32_t i)
{
    TVekToken& token = m_tokens[i];
    token.Assign(m_shown[i]->GetData(), m_shown[i]->GetLength());
    m_shown[i] = &token;
}
