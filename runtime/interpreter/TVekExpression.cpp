/*
 * Compiles expression text into a TVekExpression that owns the parse tree, using the running
 * interpreter's parser; the length overload finds that parser and passes a view of the bytes to
 * the parser overload.
 */
#include "interpreter/TVekExpression.h"

#include "interpreter/CExpressionParser.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"

CExpressionParser* GetScriptExpressionParser()
{
    TVekInterpreter* running = TVekInterpreter::GetRunning();
    return running != nullptr ? running->GetHost().GetExpressionParser() : nullptr;
}

std::unique_ptr<TVekExpression> CompileExpression(CExpressionParser& parser, std::string_view text)
{
    std::unique_ptr<CParseTreeNode> root = parser.Parse(text);
    // A failed parse yields no expression rather than one holding an empty tree.
    if (!root)
        return nullptr;
    return std::make_unique<TVekExpression>(std::move(root));
}

std::unique_ptr<TVekExpression> CompileExpression(const char* text, uint32_t length)
{
    CExpressionParser* parser = GetScriptExpressionParser();
    if (parser == nullptr)
        return nullptr;
    return CompileExpression(*parser, std::string_view(text, length));
}
