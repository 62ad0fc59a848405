// Compiled lines against the plain walk: random program lines over random
// values, tokenized again and again with the values changed between runs,
// give the same tokens both ways.
#include "interpreter/CExpressionParser.h"
#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekStaticInstruction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

class LineMaker {
public:
    // wide: also tokens of 32 raw bytes and more, values that grow tokens
    // past their first block, and expressions that fail.
    explicit LineMaker(uint32_t seed, bool wide = false) : m_random(seed), m_wide(wide) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // A token's raw text: plain bytes, references that resolve, fail or are
    // no names at all, escapes good and bad, a lone "&" or "\" at the end.
    std::string Token()
    {
        static const char* const kPieces[] = {"abc", "12", " ", "&A0", "&B1", "&Z9", "&00", "&99", "&a1", "&z0",
            "&CU012", "&CU0", "&AB1", "&x!", "&&A0", "&A", "&", "\\41", "\\7C", "\\5C", "\\26", "\\4g", "\\",
            "\\0D\\0A", "&A0\\41", "\\26A0", "&C2&C2", "&A0B", ":", "=", "&B1&"};
        static const char* const kWidePieces[] = {"a constant of more than 32 bytes!", "&A0 and thirty bytes of text"};
        std::string token;
        const int pieces = Pick(5);
        for (int i = 0; i < pieces; ++i) {
            if (m_wide && Pick(6) == 0)
                token += kWidePieces[Pick(static_cast<int>(std::size(kWidePieces)))];
            else
                token += kPieces[Pick(static_cast<int>(std::size(kPieces)))];
        }
        return token;
    }

    std::string Line()
    {
        static const char* const kStarts[] = {"VMV", "BIF", " \tVEV", "!BLP", "<XYZ", "* note", "1AB", "", "A"};
        std::string line = kStarts[Pick(static_cast<int>(std::size(kStarts)))];
        if (Pick(10) == 0) {
            // Past the 100 tokens kept (short ones: a line holds 1023 bytes).
            for (int i = 0; i < 120; ++i)
                line += Pick(4) == 0 ? "|&A0" : "|x";
            return line;
        }
        const int tokens = Pick(7);
        for (int i = 0; i < tokens; ++i) {
            line += "|";
            if (m_wide && Pick(12) == 0)
                line += ":==&a1+1"; // fails without a procedure
            else if (Pick(8) == 0)
                line += ":==" + std::string(Pick(2) == 0 ? "(&A0+1)*2" : "Length('&B1')#&C2");
            else
                line += Token();
        }
        return line;
    }

    // A value that holds what a line holds: "|", "&" and names, "\" and
    // escapes, nothing at all.
    std::string Value()
    {
        static const char* const kValues[] = {"", "7", "x|y", "&A0", "\\41", "&", "\\", "a&B1b", "||", "0.5",
            "&CU012", "long value with blanks"};
        if (m_wide && Pick(5) == 0)
            return std::string(static_cast<size_t>(40 + Pick(120)), 'v');
        return kValues[Pick(static_cast<int>(std::size(kValues)))];
    }

private:
    std::mt19937 m_random;
    bool m_wide = false;
};

std::vector<std::string> Tokens(const TVekTokenList& list)
{
    std::vector<std::string> tokens;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        tokens.push_back(list.GetToken(i).GetText() + "#" + std::to_string(list.GetToken(i).GetCapacity()));
    return tokens;
}

class TokenizeCompiledTest : public ::testing::Test {
protected:
    TokenizeCompiledTest() : m_parser(&m_variables) { m_parser.BuildFunctionTable(); }

    void SetValues(LineMaker& maker)
    {
        for (const char* name : {"A0", "B1", "Z9", "00", "C2"})
            m_variables.GetVariableByName(name)->SetBytes(maker.Value());
        if (m_variables.GetCurrentContext() != nullptr) {
            m_variables.GetVariableByName("a1")->SetBytes(maker.Value());
            m_variables.GetVariableByName("z0")->SetBytes(maker.Value());
        }
    }

    // Tokenizes line both ways; the outcome as tokens, or the failure (and
    // the tokens it left when tokensOnFailure).
    std::vector<std::string> Run(const std::string& line, bool compiled, bool tokensOnFailure = false)
    {
        TVekStaticInstruction statement;
        std::memcpy(statement.GetBuffer(), line.data(), line.size());
        statement.SetLength(static_cast<uint32_t>(line.size()));
        const TokenizeServices services{&m_variables, &m_parser, nullptr};
        TVekTokenList& list = compiled ? m_compiled : m_plain;
        try {
            if (compiled)
                Tokenize(list, statement, services);
            else
                TokenizePlain(list, statement, services);
        } catch (const TException&) {
            std::vector<std::string> failed{"throws"};
            if (tokensOnFailure) {
                const std::vector<std::string> left = Tokens(list);
                failed.insert(failed.end(), left.begin(), left.end());
            }
            return failed;
        }
        return Tokens(list);
    }

    TVekVariableTable m_variables;
    CExpressionParser m_parser;
    TVekTokenList m_plain;
    TVekTokenList m_compiled;
};

TEST_F(TokenizeCompiledTest, ACompiledLineGivesThePlainWalksTokens)
{
    LineMaker maker(1212);
    CVekProcedureContext context(0);
    for (int round = 0; round < 3000; ++round) {
        const std::string line = maker.Line();
        // Several runs of the line: the first plain, then compiled, each over
        // other values and with or without a procedure for local names.
        for (int run = 0; run < 4; ++run) {
            m_variables.SetCurrentContext(maker.Pick(3) == 0 ? nullptr : &context);
            SetValues(maker);
            const std::vector<std::string> plain = Run(line, false);
            EXPECT_EQ(Run(line, true), plain) << "line: " << line << " run " << run;
        }
        // The later runs went through the line's template.
        EXPECT_NE(m_compiled.GetTemplates().Find(line), nullptr) << line;
    }
    m_variables.SetCurrentContext(nullptr);
}

// The views a direct runner gets of a compiled line hold the tokens of the
// plain walk: the same bytes, a constant with its memo, every other token
// with its template's memo and where its values landed, as the compiled
// fill of the token list records them. Lines the views cannot hold (an
// expression, a name that is not a numbered variable in use, too much) are
// refused and take the token list.
TEST_F(TokenizeCompiledTest, DirectViewsHoldThePlainWalksTokens)
{
    LineMaker maker(4242, true);
    CVekProcedureContext context(0);
    TVekDirectStorage storage;
    int viewed = 0;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string line = maker.Line();
        const std::unique_ptr<TVekLineTemplates::Template> compiled = TVekLineTemplates::Compile(line);
        for (int run = 0; run < 3; ++run) {
            m_variables.SetCurrentContext(maker.Pick(3) == 0 ? nullptr : &context);
            SetValues(maker);
            TVekStatementArgs args;
            if (!FillDirectArgs(*compiled, m_variables, storage, args)) {
                ++refused;
                continue;
            }
            ++viewed;
            const std::vector<std::string> plain = Run(line, false);
            (void)Run(line, true);
            (void)Run(line, true); // met before: filled from its template
            ASSERT_EQ(args.Count, plain.size()) << line;
            for (uint32_t i = 0; i < args.Count; ++i) {
                const TVekArgView& view = args.Args[i];
                EXPECT_EQ(std::string(view.Text), m_plain.GetToken(i).GetText()) << line << " token " << i;
                ASSERT_NE(view.Memo == nullptr, view.FillMemo == nullptr) << line << " token " << i;
                const TVekTokenFill* fill = m_compiled.GetToken(i).GetFill();
                if (view.FillMemo == nullptr) {
                    EXPECT_EQ(fill, nullptr) << line << " token " << i;
                    continue;
                }
                ASSERT_NE(fill, nullptr) << line << " token " << i;
                EXPECT_EQ(std::vector(view.Values.begin(), view.Values.end()), fill->Values) << line << " token " << i;
            }
        }
    }
    m_variables.SetCurrentContext(nullptr);
    EXPECT_GT(viewed, 1000);
    EXPECT_GT(refused, 1000);
}

// Literal bytes of a filled token are copied in blocks when short and whole
// when long; a line whose literals take more than the fill's share of its
// storage is not viewed (the token list fills it).
TEST_F(TokenizeCompiledTest, DirectViewsOfLongLiteralsHoldThePlainWalksTokens)
{
    m_variables.GetVariableByName("A0")->SetBytes("12");
    m_variables.GetVariableByName("B1")->SetBytes(std::string(600, 'v'));
    struct Case {
        std::string Line;
        bool Viewed;
    };
    const Case cases[] = {
        {"VMV|A2|" + std::string(16, 'x') + "&A0" + std::string(16, 'y'), true},
        {"VMV|A2|" + std::string(17, 'x') + "&A0" + std::string(17, 'y') + "|&A0" + std::string(40, 'z'), true},
        {"VMV|A2|" + std::string(500, 'x') + "&A0|" + std::string(12, 'y') + "&A0", true},
        {"VMV|A2|" + std::string(500, 'x') + "&A0|" + std::string(13, 'y') + "&A0", false},
        {"VMV|A2|&B1|" + std::string(400, 'x') + "&A0", true}, // 600 + 400 + 2 bytes: storage holds them
        {"VMV|A2|&B1|" + std::string(500, 'x') + "&A0", false}, // a value past what the literals leave
    };
    TVekDirectStorage storage;
    for (const Case& c : cases) {
        const std::unique_ptr<TVekLineTemplates::Template> compiled = TVekLineTemplates::Compile(c.Line);
        TVekStatementArgs args;
        ASSERT_EQ(FillDirectArgs(*compiled, m_variables, storage, args), c.Viewed) << c.Line;
        if (!c.Viewed)
            continue;
        ASSERT_EQ(args.Count, Run(c.Line, false).size()) << c.Line;
        for (uint32_t i = 0; i < args.Count; ++i)
            EXPECT_EQ(std::string(args.Args[i].Text), m_plain.GetToken(i).GetText()) << c.Line << " token " << i;
    }
}

// Constants of a compiled line are shown from its template while the
// list's slots are left alone; the slots still end up as the plain walk
// leaves them: blocks sized alike (tokens past the first block, slots that
// grew and then show a constant), and a statement that fails while a token
// is written leaves the same tokens, those it left unwritten included, also
// after the set of lines was forgotten.
TEST_F(TokenizeCompiledTest, SlotsEndAsThePlainWalkLeavesThem)
{
    LineMaker maker(2024, true);
    CVekProcedureContext context(0);
    size_t failures = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string line = maker.Line();
        for (int run = 0; run < 4; ++run) {
            m_variables.SetCurrentContext(maker.Pick(3) == 0 ? nullptr : &context);
            SetValues(maker);
            const std::vector<std::string> plain = Run(line, false, true);
            failures += plain.front() == "throws" ? 1 : 0;
            EXPECT_EQ(Run(line, true, true), plain) << "line: " << line << " run " << run;
        }
    }
    m_variables.SetCurrentContext(nullptr);
    EXPECT_GT(failures, 100u);
    EXPECT_GT(m_compiled.GetTemplates().GetDropCount(), 1u);
}

// Tokens of a compiled line view the line's template. When the set of
// lines is full and forgotten, the tokens of the statement before keep
// their bytes: a statement whose expression fails leaves them in the list,
// where the error report reads them.
TEST_F(TokenizeCompiledTest, TokensLeftFromAForgottenLineKeepTheirBytes)
{
    auto tokenize = [this](const std::string& line) {
        TVekStaticInstruction statement;
        std::memcpy(statement.GetBuffer(), line.data(), line.size());
        statement.SetLength(static_cast<uint32_t>(line.size()));
        Tokenize(m_compiled, statement, TokenizeServices{&m_variables, &m_parser, nullptr});
    };
    // The set filled to its bound; the last line met twice, so that its
    // tokens view its template.
    for (size_t i = 0; i + 1 < TVekLineTemplates::kMaxLines; ++i)
        tokenize("VMV|A0|filler " + std::to_string(i));
    const std::string last = "VMV|A0|the last line";
    tokenize(last);
    tokenize(last);
    ASSERT_NE(m_compiled.GetTemplates().Find(last), nullptr);
    const uint64_t drops = m_compiled.GetTemplates().GetDropCount();

    // A new line forgets the set; its expression ("&a1" without a procedure)
    // fails while token 2 is being written.
    EXPECT_THROW(tokenize("VMV|A1|:==&a1+1|x"), TException);
    EXPECT_NE(m_compiled.GetTemplates().GetDropCount(), drops);
    ASSERT_EQ(m_compiled.GetCount(), 3u);
    EXPECT_EQ(m_compiled.GetToken(1).View(), "A1");
    EXPECT_EQ(m_compiled.GetToken(2).View(), "the last line");
}

TEST_F(TokenizeCompiledTest, FetchedLinesTokenizeAsTheirTextThroughReloadsAndForgetting)
{
    // As the interpreter fetches: the line is looked up when it is read from
    // its program, and the statement is tokenized from what was found.
    LineMaker maker(4711);
    TVekStaticInstruction fetched;
    auto tokenizeFetched = [&]() -> std::vector<std::string> {
        try {
            Tokenize(m_compiled, fetched, TokenizeServices{&m_variables, &m_parser, nullptr});
        } catch (const TException&) {
            return {"throws"};
        }
        return Tokens(m_compiled);
    };
    size_t compiledRuns = 0;
    for (int round = 0; round < 60; ++round) {
        // A program, then another of other lines at the same numbers (a
        // program loaded again after its file was replaced).
        std::vector<std::string> lines;
        std::string text;
        while (lines.size() < 5) {
            std::string line = maker.Line();
            if (line.empty())
                continue; // an empty line ends a program
            text += line + "\r\n";
            lines.push_back(std::move(line));
        }
        const std::unique_ptr<TVekSourceCode> program = TVekSourceCode::LoadFromText(text);
        for (int run = 0; run < 3; ++run) {
            for (uint32_t n = 1; n <= lines.size(); ++n) {
                SetValues(maker);
                program->SetNextLine(n);
                ASSERT_TRUE(program->NextStatement(fetched, m_compiled.GetTemplates()));
                ASSERT_EQ(std::string_view(fetched.GetText(), fetched.GetLength()), lines[n - 1]);
                compiledRuns += fetched.GetCompiled() != nullptr ? 1 : 0;
                if (round % 7 == 6 && n == 2 && fetched.GetCompiled() != nullptr) {
                    // The whole set forgotten between the fetch and the
                    // tokenizing: the template found stays until it ends.
                    for (size_t i = 0; i <= TVekLineTemplates::kMaxLines; ++i)
                        (void)m_compiled.GetTemplates().Find("VMV|A0|forgetting " + std::to_string(i));
                }
                const std::vector<std::string> compiled = tokenizeFetched();
                EXPECT_EQ(compiled, Run(lines[n - 1], false)) << lines[n - 1];
            }
        }
    }
    EXPECT_GT(compiledRuns, 300u); // most runs after the first were filled from templates
}

TEST(LineTemplates, ALineIsCompiledTheSecondTimeItIsMet)
{
    TVekLineTemplates templates;
    EXPECT_EQ(templates.Find("VMV|A0|&A1"), nullptr);
    const TVekLineTemplates::Template* compiled = templates.Find("VMV|A0|&A1");
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(templates.Find("VMV|A0|&A1"), compiled);
    EXPECT_EQ(templates.Find("VMV|A0|&A2"), nullptr); // another line: met once
    ASSERT_EQ(compiled->Tokens.size(), 3u);
    EXPECT_TRUE(compiled->Tokens[0].Untouched);
    EXPECT_EQ(compiled->Tokens[2].PieceCount, 1u);
    EXPECT_TRUE(compiled->Pieces[compiled->Tokens[2].FirstPiece].Reference);

    // Names that can never name a variable are literal bytes of the template.
    const std::unique_ptr<TVekLineTemplates::Template> line = TVekLineTemplates::Compile("VMV|&x!\\41|&ab");
    ASSERT_EQ(line->Tokens.size(), 3u);
    EXPECT_EQ(line->Tokens[1].PieceCount, 1u);
    EXPECT_EQ(line->Decoded.substr(0, 4), "&x!A");
}

} // namespace
