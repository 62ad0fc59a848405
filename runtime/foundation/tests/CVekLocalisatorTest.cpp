/*
 * Tests the message lookup that reads 'name|text' lines from a .loc file under a temporary
 * terminal root. Lookup copies one message by name and answers its length. It answers -1 for an
 * unknown name and -2 when the output is too small. Substitute replaces each '@{name}' reference
 * in a text and reports how many references it found and how many it replaced. Substitute answers
 * -1 when its output would overflow and 0 when no message file is open. Names match without regard
 * to case, numeric names match by value, and the file is indexed only as far as a lookup needs.
 */
#include "foundation/CVekLocalisator.h"

#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CVekLocalisatorTest : public VekTest::TemporaryTerminalRoot {
protected:
    // The result of substituting text with a generous output, or "<-1>" / "<0>".
    struct Outcome {
        // -7 marks a count that the call never wrote.
        std::string Text;
        int32_t Found = -7;
        int32_t Replaced = -7;
    };

    static Outcome Substitute(CVekLocalisator& messages, const std::string& text, int32_t size = 1024)
    {
        std::string output(static_cast<size_t>(size), '#');
        Outcome outcome;
        int32_t length = messages.Substitute(text.data(), static_cast<uint32_t>(text.size()),
            output.data(), size, &outcome.Found, &outcome.Replaced);
        // A length of zero or below is shown as '<n>', so a missing file (0) and an overflow (-1)
        // compare as plain text.
        outcome.Text = length > 0 ? output.substr(0, static_cast<size_t>(length))
                                  : "<" + std::to_string(length) + ">";
        return outcome;
    }

    static std::string Lookup(CVekLocalisator& messages, const std::string& name, int32_t space = 64)
    {
        std::string output(static_cast<size_t>(space), '#');
        int32_t length = messages.Lookup(name, output.data(), space);
        // Zero counts as success here, because an empty message is a valid answer.
        return length >= 0 ? output.substr(0, static_cast<size_t>(length))
                           : "<" + std::to_string(length) + ">";
    }
};

TEST_F(CVekLocalisatorTest, ReplacesKnownReferencesAndKeepsTheRest)
{
    MakeFile("Apps/PROG.loc", "12|Hello\r\nTITLE|Stock\r\n");
    CVekLocalisator messages(L"\\Apps\\PROG", true);
    ASSERT_TRUE(messages.HasFile());

    struct Case {
        const char* Text;
        const char* Expected;
        int32_t Found;
        int32_t Replaced;
    };
    // With 29 bytes of name, the '}' is the 30th byte after '@{', the last place it may fall. At
    // 30 or 31 bytes the reference is not counted and the text is copied unchanged.
    const std::string name29(29, 'n');
    const std::string name30(30, 'n');
    const std::string name31(31, 'n');
    const Case cases[] = {
        {"@{12} @{title}!", "Hello Stock!", 2, 2},
        {"@{unknown}", "@{unknown}", 1, 0},
        {"a@{}b", "a@{}b", 0, 0},
        {"x@{12", "x@{12", 0, 0},     // no '}'
        {"ab@{", "ab@{", 0, 0},       // fewer than four bytes left
        {"@{@{12}", "@{Hello", 2, 1}, // the scan goes on right after a stray "@{"
        {"@{ 12 }", "Hello", 1, 1},   // a number with blanks is still the number
        {"no refs", "no refs", 0, 0},
    };
    for (const Case& c : cases) {
        Outcome outcome = Substitute(messages, c.Text);
        EXPECT_EQ(outcome.Text, c.Expected) << c.Text;
        EXPECT_EQ(outcome.Found, c.Found) << c.Text;
        EXPECT_EQ(outcome.Replaced, c.Replaced) << c.Text;
    }

    // The '}' must lie within 30 bytes after "@{".
    EXPECT_EQ(Substitute(messages, "@{" + name29 + "}").Found, 1);
    EXPECT_EQ(Substitute(messages, "@{" + name30 + "}").Found, 0);
    EXPECT_EQ(Substitute(messages, "@{" + name31 + "}").Found, 0);
    EXPECT_EQ(Substitute(messages, "@{" + name31 + "}").Text, "@{" + name31 + "}");
}

// Lines starting with ';' are comments, and lines without '|' are skipped. Blanks around a name
// are trimmed, and only the first '|' divides name from text. An empty name reads as number 0.
// Lines ending in LF only, and a last line without any line end, are still read.
TEST_F(CVekLocalisatorTest, ReadsTheMessageFileFormat)
{
    MakeFile("Apps/PROG.loc",
        ";C|comment\r\n"
        ";5|numbered comment\r\n"
        "no bar here\r\n"
        "  7 |seven\r\n"
        "|zero\r\n"
        "Pipes|a|b|c\r\n"
        "unix|lf only\n"
        "Empty|\r\n"
        "dup|first\r\n"
        "later|x\r\n"
        "DUP|second\r\n"
        "last|no line end");
    CVekLocalisator messages(L"\\Apps\\PROG", true);

    // Indexing stops at the first "dup"; indexing further replaces it.
    EXPECT_EQ(Lookup(messages, "dup"), "first");
    // After the whole file is indexed, the later 'DUP' line has replaced the earlier 'dup'.
    EXPECT_EQ(Lookup(messages, "C"), "<-1>"); // indexes the whole file
    EXPECT_EQ(Lookup(messages, "Dup"), "second");
    EXPECT_EQ(Lookup(messages, "5"), "<-1>");
    EXPECT_EQ(Lookup(messages, "no bar here"), "<-1>");
    EXPECT_EQ(Lookup(messages, "7"), "seven");
    EXPECT_EQ(Lookup(messages, "+7"), "seven");
    EXPECT_EQ(Lookup(messages, "0"), "zero");
    EXPECT_EQ(Lookup(messages, "pipes"), "a|b|c");
    EXPECT_EQ(Lookup(messages, "UNIX"), "lf only");
    EXPECT_EQ(Lookup(messages, "empty"), "");
    EXPECT_EQ(Lookup(messages, "last"), "no line end");
    EXPECT_EQ(Lookup(messages, "missing"), "<-1>");
}

// Nothing is cut to fit: a message needs exactly its length, so 'Hello' fits in 5. 'abc@{1}' needs
// 3 + 5 = 8 bytes. Plain text that does not fit also gives -1.
TEST_F(CVekLocalisatorTest, RefusesWhatDoesNotFitTheOutput)
{
    MakeFile("Apps/PROG.loc", "1|Hello\r\n");
    CVekLocalisator messages(L"\\Apps\\PROG", true);
    EXPECT_EQ(Lookup(messages, "1", 4), "<-2>");
    EXPECT_EQ(Lookup(messages, "1", 5), "Hello");
    EXPECT_EQ(Substitute(messages, "@{1}", 4).Text, "<-1>");
    EXPECT_EQ(Substitute(messages, "abc@{1}", 7).Text, "<-1>");
    EXPECT_EQ(Substitute(messages, "abc@{1}", 8).Text, "abcHello");
    EXPECT_EQ(Substitute(messages, "abcdef", 5).Text, "<-1>");
    EXPECT_EQ(Substitute(messages, "@{zz}", 3).Text, "<-1>"); // "@{" kept, then no room
}

// 600 short lines and a 10000-byte line spread the file over several 4096-byte chunks. 'k599'
// finds 'K599' because names match without regard to case.
TEST_F(CVekLocalisatorTest, IndexesAcrossChunksAndLongLines)
{
    std::string file;
    for (int i = 0; i < 600; ++i)
        file += "K" + std::to_string(i) + "|message " + std::to_string(i) + "\r\n";
    file += "LONG|" + std::string(10000, 'L') + "\r\n";
    file += "AFTER|after the long line\r\n";
    MakeFile("Apps/PROG.loc", file);
    CVekLocalisator messages(L"\\Apps\\PROG", true);

    EXPECT_EQ(Lookup(messages, "k599"), "message 599");
    EXPECT_EQ(Lookup(messages, "k3"), "message 3"); // already indexed
    EXPECT_EQ(Lookup(messages, "AFTER"), "after the long line");
    EXPECT_EQ(Lookup(messages, "LONG", 10000), std::string(10000, 'L'));
    // A line straddling a 4096-byte chunk boundary is read whole.
    for (int i = 0; i < 600; i += 37)
        EXPECT_EQ(Lookup(messages, "K" + std::to_string(i)), "message " + std::to_string(i));
}

// When no PROG.loc exists beside the named program, project.loc in the same folder is used. With
// false, the name is taken as the file itself. A missing, empty or folder file leaves HasFile
// false, and after Close every lookup answers -1.
TEST_F(CVekLocalisatorTest, FindsTheProjectFileOrNone)
{
    MakeFile("Apps/project.loc", "1|from project\r\n");
    CVekLocalisator fallback(L"\\Apps\\OTHER", true);
    EXPECT_EQ(Substitute(fallback, "@{1}").Text, "from project");

    CVekLocalisator direct(L"\\Apps\\project.loc", false);
    EXPECT_EQ(Lookup(direct, "1"), "from project");

    CVekLocalisator none(L"\\Nowhere\\PROG", true);
    EXPECT_FALSE(none.HasFile());
    Outcome outcome = Substitute(none, "@{1}");
    EXPECT_EQ(outcome.Text, "<0>"); // the caller keeps its own text
    EXPECT_EQ(outcome.Found, 0);

    // A folder in place of the message file is no message file, searched
    // for or named.
    MakeFolder("Folder/PROG.loc");
    MakeFile("Folder/project.loc", "1|from the folder's project\r\n");
    CVekLocalisator besideFolder(L"\\Folder\\PROG", true);
    EXPECT_EQ(Lookup(besideFolder, "1"), "from the folder's project");
    CVekLocalisator folder(L"\\Folder\\PROG.loc", false);
    EXPECT_FALSE(folder.HasFile());
    EXPECT_EQ(Substitute(folder, "@{1}").Text, "<0>");

    MakeFile("Empty/PROG.loc", "");
    CVekLocalisator empty(L"\\Empty\\PROG", true);
    EXPECT_FALSE(empty.HasFile());
    EXPECT_EQ(Substitute(empty, "@{1}").Text, "<0>");

    fallback.Close();
    EXPECT_FALSE(fallback.HasFile());
    EXPECT_EQ(Lookup(fallback, "1"), "<-1>");
}

} // namespace
