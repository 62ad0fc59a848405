/*
 * Joins the left text and then the right text, failing with kValueOutOfBound before appending if
 * the result would pass kMaxExpressionTextLength.
 */
#include "interpreter/CParseTreeNodeConcatenation.h"

#include "interpreter/CExpressionError.h"
#include "interpreter/ExpressionLimits.h"

TBuffer CParseTreeNodeConcatenation::EvaluateText() const
{
    TBuffer text = Left().EvaluateText();
    const TBuffer right = Right().EvaluateText();
    // The sum is taken in 64 bits so that two large lengths cannot wrap below the limit.
    if (uint64_t(text.GetLength()) + right.GetLength() > kMaxExpressionTextLength)
        throw CExpressionError(CExpressionError::kValueOutOfBound);
    text.Append(right);
    return text;
}
