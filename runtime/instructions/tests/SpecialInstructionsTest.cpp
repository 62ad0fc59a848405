// The special (S), extended-script (X) and reserved (Z) instructions run by
// scripts through the interpreter in a temporary terminal root: file
// translation, the script's log line, the reboot request, calls of JScript
// functions through the script enabler library (loaded by name from the
// program folder), and the runtime's own switches and versions.
#include "instructions/tests/FileScriptFixture.h"

#include "comms/IVekCommThread.h"
#include "shell/PlatformFunctions.h"

#include "platform/File.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds to the file-script fixture only a helper that checks many script variables at once.
class SpecialInstructions : public VekTest::FileScriptFixture {
protected:
    // Checks each name/value pair in turn and streams the name into the failure message, so a
    // mismatch says which variable it was; an empty list checks nothing.
    void ExpectVariables(const std::vector<std::pair<std::string, std::string>>& expected)
    {
        for (const auto& [name, value] : expected)
            EXPECT_EQ(Variable(name), value) << name;
    }
};

// --- SFC -------------------------------------------------------------------------------------

constexpr char kLocMessages[] = "; messages of the tests\r\nHELLO|Bonjour\r\nNAME|Monde\r\n"
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ012|the longest name\r\n";

TEST_F(SpecialInstructions, TranslatesTheKnownPlaceholdersOfAFile)
{
    MakeProjectFile("project.loc", kLocMessages);
    // Shows which text is left alone: the lower-case @{name} still maps to NAME's message, while
    // the unknown OTHER, the empty @{} and the brace-less @HELLO stay as written.
    MakeProjectFile("in.txt", "@{HELLO} @{name} @{OTHER}! @{} @HELLO");
    MakeProjectFile("same.txt", "<@{NAME}>");
    RunScript({
        "SFC|TR|in.txt|out.txt",
        "VMV|A0|&99&96&97",
        "SFC|TR|same.txt",
        "VMV|A1|&99&96&97",
    });
    EXPECT_EQ(ProjectFile("out.txt"), "Bonjour Monde @{OTHER}! @{} @HELLO");
    EXPECT_EQ(ProjectFile("in.txt"), "@{HELLO} @{name} @{OTHER}! @{} @HELLO");
    // The same file is rewritten through a temporary that is gone after.
    EXPECT_EQ(ProjectFile("same.txt"), "<Monde>");
    // Translating a file onto itself goes through the name plus ".loctemp", so this checks that
    // the temporary is removed afterwards.
    EXPECT_FALSE(std::filesystem::exists(Root() / kProject / "same.txt.loctemp"));
    // A0 splits as status 0, then 000003 and 000002: three named placeholders in in.txt, two of
    // them with messages. A1 is one of each for same.txt.
    ExpectVariables({{"A0", "0000003000002"}, {"A1", "0000001000001"}});
}

TEST_F(SpecialInstructions, APlaceholderAcrossTheEdgeOfABlockIsStillReplaced)
{
    // Blocks are 512 bytes: one placeholder starts 4 bytes before the first
    // edge, one with the longest name (29 characters) 28 bytes before the
    // second.
    MakeProjectFile("project.loc", kLocMessages);
    std::string text(508, 'a');
    text += "@{HELLO}";
    // After "@{HELLO}" the text is 516 bytes long, so 1024 - 28 - 516 = 480 'b's follow. The
    // 32-byte long placeholder then starts at 996 and runs past 1024.
    text += std::string(1024 - 28 - text.size(), 'b');
    text += "@{ABCDEFGHIJKLMNOPQRSTUVWXYZ012}";
    text += std::string(600, 'c');
    MakeProjectFile("edge.txt", text);
    RunScript({"SFC|TR|edge.txt|edged.txt", "VMV|A0|&99&96&97"});
    std::string expected(508, 'a');
    expected += "Bonjour";
    // 516 is text's size after the first placeholder, so the 'b' run matches the 480 written
    // above.
    expected += std::string(1024 - 28 - 516, 'b');
    expected += "the longest name";
    expected += std::string(600, 'c');
    EXPECT_EQ(ProjectFile("edged.txt"), expected);
    // Both placeholders crossing a block edge were found and both were translated.
    ExpectVariables({{"A0", "0000002000002"}});
}

TEST_F(SpecialInstructions, WithoutMessagesTheFileIsCopiedAndFailuresAreReported)
{
    MakeProjectFile("in.txt", "@{HELLO}");
    MakeProjectFile("old.txt", "kept");
    RunScript({
        "SFC|TR|in.txt|copy.txt|none.loc",
        "VMV|A0|&99&96&97",
        "SFC|TR|missing.txt|old.txt",
        "VMV|A1|&99&98",
        "SFC|tr|in.txt|copy2.txt",
        "SFC",
    });
    EXPECT_EQ(ProjectFile("copy.txt"), "@{HELLO}");
    // Status 0 with both counts printed as "?": with no message file, the source was copied
    // without any translating.
    EXPECT_EQ(Variable("A0"), "0??");
    // Without messages a missing file cannot be copied; the target stays as
    // it was.
    EXPECT_EQ(Variable("A1"), "1Error copying file");
    EXPECT_EQ(ProjectFile("old.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(Root() / kProject / "copy2.txt"));
    // The lower-case "tr" and the bare "SFC" report script errors in that order. Neither creates a
    // file.
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #1", L"Bad number of parameters"}));
}

TEST_F(SpecialInstructions, AnUnreadableSourceLeavesTheTargetWhole)
{
    MakeProjectFile("project.loc", kLocMessages);
    MakeProjectFile("old.txt", "kept");
    // Unlike the copy without messages, a translation from a missing source fails with "File
    // error", and no temporary is left next to the target.
    RunScript({"SFC|TR|missing.txt|old.txt", "VMV|A0|&99&98"});
    EXPECT_EQ(Variable("A0"), "1File error");
    EXPECT_EQ(ProjectFile("old.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(Root() / kProject / "old.txt.loctemp"));
}

// --- SLG, SRB --------------------------------------------------------------------------------

TEST_F(SpecialInstructions, TheScriptsLogLineGoesToTheRuntimeLog)
{
    // A1 is still empty when the first SLG runs. The empty "SLG|" adds no LOG line, so exactly one
    // line is expected.
    RunScript({"SLG|Stock counted: &A1", "SLG|", "VMV|A1|x"});
    std::vector<std::string> logged;
    for (const std::string& line : m_shell.Lines()) {
        // rfind with position 0 is a starts-with check on the "LOG\t" prefix.
        if (line.rfind("LOG\t", 0) == 0)
            logged.push_back(line);
    }
    EXPECT_EQ(logged, std::vector<std::string>{"LOG\tStock counted: "});
}

TEST_F(SpecialInstructions, ARebootEndsTheScriptThroughTheProcesssHandler)
{
    struct Case {
        const char* Line;
        std::vector<bool> Requests; // clean or not
    };
    // SRB with no letter, or with W, requests a reboot that is not clean; H and C request a clean
    // one. Each request reaches the handler exactly once.
    const Case cases[] = {{"SRB", {false}}, {"SRB|W", {false}}, {"SRB|H", {true}}, {"SRB|C", {true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        std::vector<bool> requests;
        // The handler captures requests by reference, so it is cleared before that vector goes out
        // of scope at the end of each pass.
        SetRebootHandler([&](bool clean) {
            requests.push_back(clean);
            // The runtime ends as the program's handler does.
            m_interpreter->Stop();
        });
        RunScript({"VMV|A0|before", c.Line, "VMV|A0|after"});
        SetRebootHandler(nullptr);
        EXPECT_EQ(requests, c.Requests);
        // The handler stopped the interpreter, so the line after SRB never ran.
        EXPECT_EQ(Variable("A0"), "before");
    }
    // An unknown letter is a parameter error that neither calls a handler nor ends the script.
    RunScript({"SRB|X", "VMV|A0|on"});
    EXPECT_EQ(Errors().back(), L"Invalid parameter #1");
    EXPECT_EQ(Variable("A0"), "on");
}

// --- XES -------------------------------------------------------------------------------------

constexpr char kCalcScript[] = "function Add(a, b) { return Number(a) + Number(b); }\r\n"
                           "function Join() { return Array.prototype.join.call(arguments, '+'); }\r\n"
                           "function Boom() {\r\n  return undefinedName * 2;\r\n}\r\n";

TEST_F(SpecialInstructions, CallsAScriptFunctionWithTextParameters)
{
    MakeProjectFile("calc.js", kCalcScript);
    MakeProjectFile("calc.txt", kCalcScript);
    RunScript({
        "XES|calc.js|Add|A0|2|3",
        "VMV|B0|&99;&98",
        "XES|$JScript;calc.txt|Join|A1|x|y|z",
        "VMV|B1|&99;&98",
        "XES|\\Program Files\\VEK\\Projects\\Default\\calc.js|Join|A2",
        "XES|calc.js|Add",
        "VMV|B2|&99",
    });
    // Here &99 is six digits, unlike SFC's single digit. A call with no result variable, or with
    // no arguments, still succeeds with status 000000.
    ExpectVariables({{"A0", "5"}, {"B0", "000000;"}, {"A1", "x+y+z"}, {"B1", "000000;"}, {"A2", ""},
        {"B2", "000000"}});
}

TEST_F(SpecialInstructions, ScriptFailuresAreReportedInTheStatusVariables)
{
    MakeProjectFile("calc.js", kCalcScript);
    MakeProjectFile("bad.js", "function (\r\n");
    const std::string project = "\\Program Files\\VEK\\Projects\\Default\\";
    struct Case {
        std::string Line;
        // For engine errors the text goes on with details from the engine, so only the start is
        // compared.
        std::string Text; // variable 98 (a prefix when Prefix)
        bool Prefix = false;
    };
    const std::vector<Case> cases = {
        {"XES|$JScript|Add|A0", "Invalid filename format"},
        {"XES|calc.txt|Add|A0", "Invalid file extension"},
        {"XES|calc|Add|A0", "Invalid file extension"},
        {"XES|calc.VBS|Add|A0", "Unsupported scripting language (VBScript) [0x80004005]"},
        {"XES|$Perl;calc.js|Add|A0", "Unsupported scripting language (Perl) [0x80004005]"},
        {"XES|calc.js|Missing|A0", "Unknown function [0x80020006]"},
        {"XES|none.js|Add|A0", "Failed to load script from file \"" + project + "none.js\" [0x80004005]"},
        {"XES|bad.js|Add|A0", "Failed to load script from file \"" + project + "bad.js\":SyntaxError", true},
        {"XES|calc.js|Boom|A0", "Error executing script:ReferenceError", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        // Every failure sets status 000001 and leaves the result variable as it was.
        RunScript({"VMV|A0|untouched", c.Line, "VMV|B0|&99"});
        EXPECT_EQ(Variable("B0"), "000001");
        EXPECT_EQ(Variable("A0"), "untouched");
        if (c.Prefix)
            EXPECT_EQ(Variable("98").substr(0, c.Text.size()), c.Text) << Variable("98");
        else
            EXPECT_EQ(Variable("98"), c.Text);
    }
    // The script error's position and number follow its description.
    RunScript({"XES|calc.js|Boom|A0"});
    const std::string text = Variable("98");
    const std::string position = " (ln 4 col 0, rc = 1)";
    // Guards the substr below: if text were shorter than the suffix, the start index would wrap
    // around.
    ASSERT_GT(text.size(), position.size());
    EXPECT_EQ(text.substr(text.size() - position.size()), position) << text;

    // A line that names no function is a script error rather than a status failure.
    RunScript({"XES|calc.js"});
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Bad number of parameters"});
}

// --- Z ---------------------------------------------------------------------------------------

TEST_F(SpecialInstructions, VersionsOfTheRuntimesComponents)
{
    RunScript({"ZVR|SCRIPT|A0|FOO|A1|VOICE_DLL|A2", "ZVR|SCRIPT|A3|EXE"});
    // Components go in name/variable pairs. An unknown name and the voice engine both give "n/a".
    ExpectVariables({{"A0", "3.10.1 w5"}, {"A1", "n/a"}, {"A2", "n/a"}, {"A3", ""}});
    // The odd-length second line is refused as a whole, so A3 never gets SCRIPT's version.
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Bad number of parameters"});
}

TEST_F(SpecialInstructions, TheDesktopLinksAutomaticConnectionIsSwitched)
{
    RunScript({
        "ZAS|W|Y", "ZAS|R|A0",
        "ZAS|W|N", "ZAS|R|A1",
        "ZAS|W|YES", "ZAS|X|Y", "ZAS|W",
    });
    ExpectVariables({{"A0", "Y"}, {"A1", "N"}});
    Platform::Registry registry;
    auto value = registry.GetValue(Platform::RegistryRoot::CurrentUser, L"ControlPanel\\Comm", L"AutoCnct");
    ASSERT_TRUE(value.Ok());
    // The last valid write was N. The rejected "YES" did not change the stored value, which reads
    // back as 0.
    EXPECT_EQ(value.Value().Number, 0u);
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #2", L"Invalid parameter #1",
                            L"Bad number of parameters"}));
}

// The classic road's worker as far as the desktop-link switch reaches it:
// it records how its link was closed.
class LinkClosingWorker final : public IVekCommThread {
public:
    // Holds a reference to the test's vector, so that vector must outlive the worker.
    explicit LinkClosingWorker(std::vector<int32_t>& closes) : m_closes(closes) {}
    bool Start() override { return true; }
    void PostQuit() override {}
    // Records each close with its mode. The rest of the interface is a stub.
    void CloseLink(int32_t mode) override { m_closes.push_back(mode); }
    uint32_t GetTerminalID() const override { return 0; }
    void SetTerminalID(uint32_t) override {}
    uint32_t GetSubNetID() const override { return 0; }
    void SetSubNetID(uint32_t) override {}
    std::wstring GetHostAddress() const override { return {}; }
    void SetHostAddress(std::wstring_view) override {}
    TCommExchangeResults& GetExchangeResults() override { return m_results; }

private:
    std::vector<int32_t>& m_closes;
    TCommExchangeResults m_results;
};

TEST_F(SpecialInstructions, SwitchingTheDesktopLinkOnFirstLetsTheClassicLinkGo)
{
    std::vector<int32_t> closes;
    // Every worker the shell builds reports into this test's closes.
    m_shell.m_commMaker = [&](TLogicalFiles&, TCommCompletion&, std::function<void()>) {
        return std::make_unique<LinkClosingWorker>(closes);
    };
    // Only the switch on takes the line; the link goes with its device and
    // dial-up connection.
    RunScript({"ZAS|W|N", "ZAS|R|A0", "ZAS|W|Y", "ZAS|R|A1"});
    // Writing N while the link was off, and reading twice, closed nothing. Only switching on
    // closed the link, once with mode 1.
    EXPECT_EQ(closes, std::vector<int32_t>{1});
    ExpectVariables({{"A0", "N"}, {"A1", "Y"}});
    // The interpreter goes before closes leaves scope. The maker, which captures closes by
    // reference, is then cleared so that later tests cannot reach it.
    m_interpreter.reset();
    m_shell.m_commMaker = nullptr;
}

TEST_F(SpecialInstructions, AResetForgetsTheLogicalFiles)
{
    // The second ZRZ resets an already empty set. The last FWR opens AB again and appends to the
    // existing file.
    RunScript({"FWR|AB|F|one", "FWR|CD|F|two", "ZRZ", "ZRZ", "FWR|AB|F|three"});
    // The reset forgets only the logical file entries, not the data already written.
    EXPECT_EQ(ProjectFile("AB.dat"), "one\r\nthree\r\n");
    // The reset left only the entry the last line made.
    EXPECT_EQ(m_interpreter->GetLogicalFiles().GetCount(), 1u);
}

// --- FCK of a file that another user holds ---------------------------------------------------

TEST_F(SpecialInstructions, ACheckOfAFileThatCannotBeOpenedFailsWhereTheFileIs)
{
    MakeProjectFile("HD.dat", "123456789\r\n");
    // No sharing is allowed while held is open, up to the end of the test. The runtime's own open
    // of HD.dat therefore fails although the file exists.
    auto held = Platform::File::Open(L"\\Program Files\\VEK\\Projects\\Default\\HD.dat",
        Platform::FileAccess::ReadWrite, Platform::FileShare::None, Platform::FileDisposition::OpenExisting);
    ASSERT_TRUE(held.Ok());
    RunScript({
        "FCK|HD|+1|+2|D0|D1|D2|D3",
        "VMV|A1|&99;&97;&98;&D0;&D1;&D2;&D3",
    });
    // Argument 2's line, which a missing file would have skipped.
    EXPECT_EQ(Variable("A1"), "1;000000;00000000000000;00000000000000;000000;000001;000000");
}

} // namespace
