// The plug-ins' parts on their own: alias expansion and the path check, the
// listing's selection and order, the variables' answer and its bound, the
// build date.
#include "hostfiles/TQuarlinListing.h"
#include "hostfiles/TQuarlinPaths.h"
#include "hostsysvars/TSysVarPlugin.h"

#include "platform/FileStatus.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace VekAgent;

TQuarlinPaths BuiltIn()
{
    TQuarlinPaths paths;
    paths.SetAlias("VEK", "\\Program Files\\VEK\\");
    paths.SetAlias("RAM", "\\VEK");
    paths.SetAlias("PRJ", "<VEK>\\Projects\\");
    paths.SetAlias("VOICE", "<VEK>\\Voice\\");
    paths.SetAlias("TTS", "<VOICE>\\Speech\\");
    paths.SetAlias("DEFAULT", "<PRJ>\\Default\\");
    paths.SetAlias("P", "\\My Documents");
    // LOOP refers to itself, so expanding it never reaches a path free of aliases; the failing
    // case below relies on this.
    paths.SetAlias("LOOP", "<LOOP>\\x");
    return paths;
}

// Each case is expanded in place and traced to the end of its alias chain: "<TTS>\hello.wav" goes
// through VOICE and VEK to "\Program Files\VEK\Voice\Speech\hello.wav", with one backslash at
// every seam. A letter followed by ':' or ';' names a one-letter alias, so "Q:a.txt" with no Q
// alias and "ab" are plain relative names placed under DEFAULT.
TEST(TQuarlinPaths, ExpandsAliasesOneLetterAliasesAndRelativeNames)
{
    const TQuarlinPaths paths = BuiltIn();
    const struct {
        const char* Path;
        const char* Expanded;
    } cases[] = {
        { "\\abs\\a.txt", "\\abs\\a.txt" },
        { "<TTS>\\hello.wav", "\\Program Files\\VEK\\Voice\\Speech\\hello.wav" },
        { "<tts>hello.wav", "\\Program Files\\VEK\\Voice\\Speech\\hello.wav" },
        { "<NOPE>\\a.txt", "<NOPE>\\a.txt" }, // no such alias: unexpanded
        { "P:a.txt", "\\My Documents\\a.txt" },
        { "p;a.txt", "\\My Documents\\a.txt" },
        { "Q:a.txt", "\\Program Files\\VEK\\Projects\\Default\\Q:a.txt" },
        { "a.txt", "\\Program Files\\VEK\\Projects\\Default\\a.txt" },
        { ".\\Backup\\", "\\Program Files\\VEK\\Projects\\Default\\Backup\\" },
        { "ab", "\\Program Files\\VEK\\Projects\\Default\\ab" },
        { "<RAM>\\f", "\\VEK\\f" },
    };
    for (const auto& c : cases) {
        std::string path = c.Path;
        ASSERT_TRUE(paths.Expand(path)) << c.Path;
        EXPECT_EQ(path, c.Expanded) << c.Path;
    }
    // An expansion longer than a path may be, or one that never ends, fails
    // without running past its bound.
    std::string looping = "<LOOP>\\a";
    EXPECT_FALSE(paths.Expand(looping));
    // A relative name of 250 characters gets DEFAULT's expansion put in front, which makes it
    // longer still.
    std::string longest(250, 'x');
    EXPECT_FALSE(paths.Expand(longest));
    TQuarlinPaths relative;
    relative.SetAlias("DEFAULT", "sub");
    std::string endless = "a.txt";
    EXPECT_FALSE(relative.Expand(endless)) << "a relative DEFAULT would grow for ever";
}

// Refused are ".." steps, forward slashes, control bytes and DEL, over-long names and an embedded
// NUL. Dots that form no ".." step, alias brackets, spaces and bytes above 0x7F are kept.
TEST(TQuarlinPaths, RefusesNamesThatAreNoTerminalNames)
{
    for (const char* bad : { "..\\x", "a\\..\\..\\x", "..", "/etc/passwd", "a/b",
             "a\x01"
             "b",
             "a\x7f", "\t" }) {
        EXPECT_FALSE(IsAcceptableHostPath(bad)) << bad;
    }
    EXPECT_FALSE(IsAcceptableHostPath(std::string(260, 'a')));
    // The length of 3 keeps the NUL and the 'b' after it, which a C string would cut off.
    EXPECT_FALSE(IsAcceptableHostPath(std::string("a\0b", 3)));
    for (const char* good : { "a..b", "...", ".\\a", "<DEFAULT>x", "\\a b\\c.txt", "x\xe9.txt" })
        EXPECT_TRUE(IsAcceptableHostPath(good)) << good;
}

// Each test gets a fresh root in the temporary folder, named by process id, and makes it the
// terminal root. Resolve and Load then work against real folders that TearDown removes.
class QuarlinResolve : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() / ("vek-quarlin-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root / "Program Files" / "VEK" / "Projects" / "Default");
        Platform::SetTerminalRoot(m_root);
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    std::filesystem::path m_root;
};

TEST_F(QuarlinResolve, ResolvesInsideTheRootAndRefusesTheRest)
{
    const TQuarlinPaths paths = BuiltIn();
    // Resolve yields a wide path from the root, or nothing; Entry takes no wildcard and Pattern
    // does.
    auto resolved = paths.Resolve("a.txt", TQuarlinPaths::TKind::Entry);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, L"\\Program Files\\VEK\\Projects\\Default\\a.txt");
    auto pattern = paths.Resolve("*.log", TQuarlinPaths::TKind::Pattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(*pattern, L"\\Program Files\\VEK\\Projects\\Default\\*.log");
    EXPECT_FALSE(paths.Resolve("*.log", TQuarlinPaths::TKind::Entry)) << "no wildcard in a name";
    // The run folder in any letter case, a climb out after an alias, a drive letter and a UNC path
    // are each refused in both kinds.
    for (const char* refused :
        { "\\.vekrun\\x", "\\.VekRun\\named\\*", "<VEK>..\\..\\..\\x", "C:\\x", "\\\\srv\\x" }) {
        EXPECT_FALSE(paths.Resolve(refused, TQuarlinPaths::TKind::Entry)) << refused;
        EXPECT_FALSE(paths.Resolve(refused, TQuarlinPaths::TKind::Pattern)) << refused;
    }
}

// The built-in aliases, then "agent.ini": its aliases added or replacing,
// its backup folder expanded like any host path.
TEST_F(QuarlinResolve, LoadsTheAliasesAndTheBackupFolderOfAgentIni)
{
    {
        // With no agent.ini only the built-ins are there; FindAlias ignores letter case, and
        // aliases are kept unexpanded, as TTS shows.
        const TQuarlinPaths defaults = TQuarlinPaths::Load();
        EXPECT_EQ(defaults.GetBackupFolder(), "\\Program Files\\VEK\\Projects\\Default\\Backup\\");
        ASSERT_NE(defaults.FindAlias("vek"), nullptr);
        EXPECT_EQ(*defaults.FindAlias("vek"), "\\Program Files\\VEK\\");
        ASSERT_NE(defaults.FindAlias("TTS"), nullptr);
        EXPECT_EQ(*defaults.FindAlias("TTS"), "<VOICE>\\Speech\\");
    }
    const auto folder = m_root / "Program Files" / "VEK" / "Agent";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "agent.ini") << "[Settings]\nBackupPath=<DATA>\\Saved\n[Alias]\nDOCS=\\My Documents\\\n"
                                           "DATA=\\Data\n";
    // The second Load reads the file: DOCS is added, DATA replaced, and BackupPath "<DATA>\Saved"
    // expands with the new DATA and gains a trailing backslash.
    const TQuarlinPaths paths = TQuarlinPaths::Load();
    ASSERT_NE(paths.FindAlias("docs"), nullptr);
    EXPECT_EQ(*paths.FindAlias("docs"), "\\My Documents\\");
    EXPECT_EQ(*paths.FindAlias("DATA"), "\\Data") << "replaced";
    EXPECT_EQ(paths.GetBackupFolder(), "\\Data\\Saved\\");
}

TEST(TQuarlinListing, SelectsByAttributesAndSortsFoldersFirst)
{
    using namespace Platform::FileAttribute;
    // The "-f" and "-r" lines show that the case of the letters does not matter, and a '-' letter
    // rules out an entry with that attribute.
    EXPECT_TRUE(TQuarlinListing::IsSelected("+FDRA-HS", Archive));
    EXPECT_FALSE(TQuarlinListing::IsSelected("+FDRA-HS", Archive | Hidden));
    EXPECT_TRUE(TQuarlinListing::IsSelected("+H", Archive | Hidden));
    EXPECT_FALSE(TQuarlinListing::IsSelected("-D", Directory));
    EXPECT_FALSE(TQuarlinListing::IsSelected("-f", Archive));
    EXPECT_FALSE(TQuarlinListing::IsSelected("-r", Archive | ReadOnly));

    // The fields are kind, name, extension, size as text, date and attributes; Sort rearranges
    // these lines in place, so each call starts from the order the last one left.
    std::vector<TQuarlinListing::TLine> lines = {
        { 'F', "b", "txt", "9", "2020/01/01 00:00:00", "-a--" },
        { 'F', "a", "txt", "10", "2021/01/01 00:00:00", "-a--" },
        { 'D', "z", "", "0", "2019/01/01 00:00:00", "----" },
        { 'F', "c", "", "0", "2019/01/01 00:00:00", "-a--" },
    };
    auto order = [&](const char* letters) {
        TQuarlinListing::Sort(lines, letters);
        std::string names;
        for (const auto& line : lines)
            names += line.Name;
        return names;
    };
    // Folder z always comes first. Under "S" the sizes compare as numbers, 0 < 9 < 10, so c, b, a;
    // as text "10" would come before "9". Under "d" the dates go descending, 2021, 2020, 2019, so
    // a, b, c, and "?" keeps that order.
    EXPECT_EQ(order("NESD"), "zabc");
    EXPECT_EQ(order("n"), "zcba");
    EXPECT_EQ(order("S"), "zcba") << "sizes as numbers; 0 compares as text";
    EXPECT_EQ(order("d"), "zabc");
    EXPECT_EQ(order("?"), "zabc") << "unknown letters change nothing (stable)";
    // After the last sort lines[0] is z and lines[1] is a; the fields are joined by ';', each line
    // ends in CRLF, and a folder's size prints as "<DIR>".
    EXPECT_EQ(TQuarlinListing::Format({ lines[0], lines[1] }),
        "D;z;<DIR>;2019/01/01 00:00:00;----\r\nF;a;10;2021/01/01 00:00:00;-a--\r\n");
}

// A runtime of the test's own: fixed version and date, nothing else works.
class FixedRuntime final : public IVekPluginRuntimeControl {
public:
    explicit FixedRuntime(std::string version)
        : m_version(std::move(version))
    {
    }
    bool PauseRuntime() override { return false; }
    bool RestartRuntime() override { return false; }
    // The version is copied with snprintf, so it is cut to the caller's buffer size and always
    // ends in a NUL.
    bool GetRuntimeVersion(char* out, size_t size) override
    {
        std::snprintf(out, size, "%s", m_version.c_str());
        return true;
    }
    // Failing here lets the test check that a source which fails gives an empty field.
    bool GetRuntimeBuildDate(char*, size_t) override { return false; }

private:
    std::string m_version;
};

TEST(TSysVarPlugin, AnswersOneFieldPerNameWithinTheAnswersBound)
{
    TSysVarPlugin plugin(std::make_unique<FixedRuntime>("1.2.3"));
    // Names are split on '|' and matched in any case; the answer has one field per name in the
    // same order, so "|" gives two empty fields and one separator.
    EXPECT_EQ(plugin.QueryVariables("VEK_VER|nothing|vek_ver"), "1.2.3||1.2.3");
    EXPECT_EQ(plugin.QueryVariables(""), "");
    EXPECT_EQ(plugin.QueryVariables("|"), "|");
    EXPECT_EQ(plugin.QueryVariables("VEK_DTE"), "") << "a source that fails gives an empty field";

    // Values that together pass 1024 bytes: each is cut to the room left,
    // and the separators still come while there is room.
    TSysVarPlugin large(std::make_unique<FixedRuntime>(std::string(400, 'v')));
    // Four values of 400 bytes and three separators make 1603 bytes; the first 802 bytes are two
    // whole values, each with its separator.
    const std::string answer = large.QueryVariables("VEK_VER|VEK_VER|VEK_VER|VEK_VER");
    EXPECT_LE(answer.size(), TSysVarPlugin::kAnswerBytes);
    EXPECT_EQ(answer.substr(0, 802), std::string(400, 'v') + "|" + std::string(400, 'v') + "|");
    EXPECT_EQ(answer.find_first_not_of("v|"), std::string::npos);

    // With no runtime every variable is empty, so two names answer with the separator alone.
    TSysVarPlugin none(nullptr);
    EXPECT_EQ(none.QueryVariables("VEK_VER|VEK_DTE"), "|");
}

// "Mmm d yyyy" becomes dd/mm/yyyy with the day padded to two digits, and a double space before a
// one-digit day is accepted. Text in any other form, even empty, comes back unchanged.
TEST(VekPluginRuntimeControl, BuildDatesBecomeDayMonthYear)
{
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        { "Aug 27 2010", "27/08/2010" },
        { "Mar  3 2011", "03/03/2011" },
        { "Apr 30 2011", "30/04/2011" },
        { "Jan 1 2020", "01/01/2020" },
        { "Jun 1 2020", "01/06/2020" },
        { "May 9 2020", "09/05/2020" },
        { "Dec 24 2020", "24/12/2020" },
        { "2011-03-03", "2011-03-03" },
        { "Mar 2011", "Mar 2011" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBuildDate(c.Text), c.Expected) << c.Text;
}

} // namespace
