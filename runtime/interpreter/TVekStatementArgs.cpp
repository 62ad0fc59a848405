/*
 * Builds views of a token list's first tokens, kept inline for up to sixteen and in a vector
 * beyond, and points the statement arguments at them.
 */
#include "interpreter/TVekStatementArgs.h"

#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include <algorithm>

TVekTokenViews::TVekTokenViews(const TVekTokenList& list, uint32_t count)
{
    // A count past the list is cut to it: asking 20 of a 5-token list gives 5 views.
    count = std::min(count, list.GetCount());
    TVekArgView* views = m_inline;
    if (count > kInline) {
        m_more.resize(count);
        views = m_more.data();
    }
    for (uint32_t i = 0; i < count; ++i) {
        const TVekToken& token = list.GetToken(i);
        const TVekTokenFill* fill = token.GetFill();
        // Without a fill, FillMemo is null and Values empty.
        views[i] = TVekArgView{token.View(), token.GetMemo(), fill != nullptr ? fill->Memo : nullptr,
            fill != nullptr ? std::span(fill->Values) : std::span<const std::pair<uint32_t, uint32_t>>()};
    }
    m_args.Count = count;
    m_args.Args = views;
}
