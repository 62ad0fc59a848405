// A variable reference of an expression ("&A0", "&b3", "&CU012"): the
// variable's current bytes at each evaluation, read through the interpreter's
// variable table. A name the table gives no variable for reads as the empty
// text (and 0); script errors of the look-up (TException) pass through.
#pragma once

#include "interpreter/CParseTreeNode.h"

#include <cstdint>
#include <string>
#include <string_view>

class TVekVariableTable;

class CParseTreeNodeVariable : public CParseTreeNode {
public:
    // variables: not owned, outlives the tree; none reads every name as empty.
    CParseTreeNodeVariable(std::string_view name, TVekVariableTable* variables);

    [[nodiscard]] bool IsText() const override { return true; }
    [[nodiscard]] double EvaluateNumber() const override;
    [[nodiscard]] TBuffer EvaluateText() const override;

    [[nodiscard]] const std::string& GetName() const { return m_name; }

private:
    // The bytes of a plain numbered variable read in place ("00".."Z9" of no
    // dynamic class, already in use); false for every other name, which
    // GetVariableByName answers.
    [[nodiscard]] bool Peek(std::string_view& bytes) const;

    std::string m_name; // without the "&"
    TVekVariableTable* m_variables;
    uint32_t m_number = 0; // of a plain numbered name
    bool m_plain = false; // the name is "00".."Z9"
};
