// Fuzz target: any bytes as a statement through the tokenizer, with
// variables that hold escapes and references and the expression parser, so
// ":==" tokens, "&" references and "\" escapes all meet arbitrary input.
// Every token that comes out is read back through the conversions, and the
// views a direct runner would get of the same text as a compiled line, when
// it can have them, must hold the same tokens.
#include "interpreter/CExpressionParser.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

struct Fixture {
    Fixture() : parser(&variables)
    {
        parser.BuildFunctionTable();
        variables.SetCurrentContext(&context);
        variables.GetVariable(100)->SetBytes("x|y");
        variables.GetVariable(101)->SetBytes("&A0\\7C");
        variables.GetVariable(102)->SetBytes("12,5");
    }
    TVekVariableTable variables;
    CVekProcedureContext context{0};
    CExpressionParser parser;
    TVekTokenList list;
    TVekDirectStorage direct;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    if (size > 8192)
        return 0;
    try {
        TVekDynInstruction statement(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
        Tokenize(fixture.list, statement, TokenizeServices{&fixture.variables, &fixture.parser, nullptr});
        const auto compiled
            = TVekLineTemplates::Compile(std::string_view(reinterpret_cast<const char*>(data), size));
        TVekStatementArgs args;
        if (FillDirectArgs(*compiled, fixture.variables, fixture.direct, args)) {
            if (args.Count != fixture.list.GetCount())
                __builtin_trap();
            for (uint32_t i = 0; i < args.Count; ++i) {
                if (args.Args[i].Text != fixture.list.GetToken(i).View())
                    __builtin_trap();
            }
        }
        for (uint32_t i = 0; i < fixture.list.GetCount(); ++i) {
            const TVekToken& token = fixture.list.GetToken(i);
            (void)token.GetDouble();
            (void)token.IsDecimal();
            try {
                (void)token.GetInteger();
                (void)token.GetFloat();
                (void)token.GetUInt16();
            } catch (const TException&) {
            }
        }
    } catch (const TException&) {
        // Script errors of variables inside expressions are the execute
        // loop's to report; anything else escapes and is a finding.
    }
    return 0;
}
