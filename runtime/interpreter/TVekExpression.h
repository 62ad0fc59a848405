// An expression ready to evaluate: the tree the application's expression
// parser built from a text. Made by CompileExpression for the instructions
// that evaluate one text, evaluated with TBuffer::EvaluateToDataNode of
// GetRoot(), destroyed by its maker's caller (which frees the tree).
//
// Interpreter thread (the parser is not reentrant).
#pragma once

#include "interpreter/CParseTreeNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CExpressionParser;

class TVekExpression {
public:
    explicit TVekExpression(std::unique_ptr<CParseTreeNode> root) : m_root(std::move(root)) {}

    [[nodiscard]] const CParseTreeNode* GetRoot() const { return m_root.get(); }
    // Always empty: the tree is all that is kept of the text.
    [[nodiscard]] const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
    std::unique_ptr<CParseTreeNode> m_root;
};

// A new expression from length bytes of text, parsed by the running
// interpreter's expression parser; none when the text does not parse (the
// parser keeps the message as its last error) or there is no parser.
[[nodiscard]] std::unique_ptr<TVekExpression> CompileExpression(const char* text, uint32_t length);
[[nodiscard]] std::unique_ptr<TVekExpression> CompileExpression(CExpressionParser& parser, std::string_view text);

// The running interpreter's expression parser, or none.
[[nodiscard]] CExpressionParser* GetScriptExpressionParser();
