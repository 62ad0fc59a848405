// libFuzzer target: any text as an expression, parsed and evaluated twice
// against a few variables (numbered and local). Only expression errors and
// script errors of variable look-ups may leave; a tree must give the same
// text on every evaluation (rand aside). Inputs are cut to 1024 bytes, the
// longest statement line.
#include "foundation/CVekProcedureContext.h"
#include "foundation/TException.h"
#include "foundation/TVekUserVar.h"
#include "foundation/TVekVariableTable.h"
#include "interpreter/CExpressionError.h"
#include "interpreter/CExpressionParser.h"
#include "interpreter/CParseTreeNode.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Fixture {
    Fixture()
        : Parser(&Variables)
    {
        Variables.SetCurrentContext(&Context);
        Variables.GetVariable(100)->SetBytes("12.5");
        Variables.GetVariable(111)->SetBytes(std::string_view("a|b\0c\\", 6));
        Context.GetVariable(100)->SetBytes("-3");
    }

    CVekProcedureContext Context {0};
    TVekVariableTable Variables;
    CExpressionParser Parser;
};

std::optional<std::string> Evaluate(const CParseTreeNode& tree)
{
    try {
        return std::string(TBuffer::EvaluateToDataNode(&tree)->GetText());
    } catch (const CExpressionError&) {
        return std::nullopt;
    } catch (const TException&) {
        return std::nullopt;
    }
}

// True when the text may call rand, whose value changes between evaluations.
bool MayCallRand(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find("rand") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    const std::string_view text(reinterpret_cast<const char*>(data), size < 1024 ? size : 1024);
    const std::unique_ptr<CParseTreeNode> tree = fixture.Parser.Parse(text);
    if (!tree) {
        if (fixture.Parser.GetLastError() == nullptr)
            std::abort(); // a failed parse always says why
        return 0;
    }
    const std::optional<std::string> first = Evaluate(*tree);
    const std::optional<std::string> second = Evaluate(*tree);
    // rand may differ between the two, and so may whether the text fails
    // (a remainder of rand() that is 0).
    if (first.has_value() != second.has_value() && !MayCallRand(text))
        std::abort();
    if (first && *first != *second && !MayCallRand(text))
        std::abort();
    (void)fixture.Parser.EvaluateToText(text);
    return 0;
}
