// PXS run by scripts: INI files edited line by line (comments, order and
// unknown lines kept, lines of any length), the "*" listing, and registry
// values of every type written and read back.
#include "MathTimerFixture.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;

class ParamStore : public InstructionScriptFixture {
protected:
    static constexpr char kIni[] = "Temp/cfg.ini";
    static constexpr char kOriginal[] = "; settings\r\n"
                                        "[Main]\r\n"
                                        "Key=old\r\n"
                                        "; a comment without equals\r\n"
                                        "Other=2\r\n"
                                        "\r\n"
                                        "[Next]\r\n"
                                        "Alpha=1\r\n";
};

TEST_F(ParamStore, SetsKeepCommentsOrderAndUnknownLines)
{
    MakeFile(kIni, kOriginal);
    // Keys compare with case, sections without: "key" is a new line of
    // [main]; a key of a missing section appends both at the end.
    Start("PXS|S|\\Temp\\cfg.ini|main|Key|new||main|key|lower||NEXT|Beta|b||Extra|Z|zz\r\n"
          "VMV|A1|&99\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
    EXPECT_EQ(Variable("A1"), "0");
    EXPECT_EQ(ReadHost(kIni), "; settings\r\n"
                              "[Main]\r\n"
                              "Key=new\r\n"
                              "; a comment without equals\r\n"
                              "Other=2\r\n"
                              "\r\n"
                              "key=lower\r\n"
                              "[Next]\r\n"
                              "Alpha=1\r\n"
                              "Beta=b\r\n"
                              "[Extra]\r\n"
                              "Z=zz\r\n");
}

TEST_F(ParamStore, LinesOfAnyLengthAreOneRecord)
{
    // Lines far longer than any read piece: editing the key after them must
    // leave them whole, and a long value reads back whole.
    const std::string longComment = "; " + std::string(3000, 'c') + "\r\n";
    const std::string longValue(2000, 'v');
    MakeFile(kIni, "[S]\r\n" + longComment + "Long=" + longValue + "\r\nK=1\r\n");
    Start("PXS|S|\\Temp\\cfg.ini|S|K|2\r\n"
          "PXS|G|\\Temp\\cfg.ini|S|Long|A1\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(ReadHost(kIni), "[S]\r\n" + longComment + "Long=" + longValue + "\r\nK=2\r\n");
    EXPECT_EQ(Variable("A1"), longValue);
}

TEST_F(ParamStore, GetsValuesListsASectionAndReportsWhatIsMissing)
{
    MakeFile(kIni, kOriginal);
    Start("VMV|A2|unchanged\r\n"
          "PXS|G|\\Temp\\cfg.ini|MAIN|Other|A1\r\n"
          "VMV|B1|&99\r\n"
          "PXS|G|\\Temp\\cfg.ini|Main|Missing|A2\r\n"
          "VMV|B2|&99\r\n"
          "VMV|C2|&95\r\n"
          "PXS|G|\\Temp\\cfg.ini|Main|*|A3\r\n"
          "VMV|B3|&98\r\n"
          "PXS|G|\\Temp\\cfg.ini|Nowhere|K|A4\r\n"
          "VMV|B4|&99\r\n"
          "VMV|C4|&95\r\n"
          "VMV|D4|&98\r\n"
          "PXS|G|\\Temp\\absent.ini|Main|K|A5\r\n"
          "VMV|B5|&99\r\n"
          "VMV|C5|&95\r\n"
          "PXS|G|\\Temp\\cfg.ini||K|A6\r\n"
          "PXS|S|\\Temp\\cfg.ini|Main||v\r\n"
          "PXS|G|\\Temp\\cfg.ini|Main|Key|\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #3", L"Invalid parameter #4",
                            L"Invalid parameter #5"}));
    EXPECT_EQ(Variable("A1"), "2");
    EXPECT_EQ(Variable("B1"), "0");
    EXPECT_EQ(Variable("A2"), "unchanged");
    EXPECT_EQ(Variable("B2"), "1");
    EXPECT_EQ(Variable("C2"), "value name not found");
    EXPECT_EQ(Variable("A3"), "Key=old\r\nOther=2\r\n");
    EXPECT_EQ(Variable("B3"), "000002");
    EXPECT_EQ(Variable("B4"), "1");
    EXPECT_EQ(Variable("C4"), "section not found");
    EXPECT_EQ(Variable("D4"), "000000");
    EXPECT_EQ(Variable("B5"), "1");
    EXPECT_EQ(Variable("C5"), "The file does not exists");
    EXPECT_EQ(ReadHost(kIni), kOriginal);
    EXPECT_FALSE(HostExists("Temp/absent.ini"));
}

TEST_F(ParamStore, RegistryValuesOfEveryTypeRoundTrip)
{
    Start("PXS|S|%REG|HKEY_LOCAL_MACHINE\\Software\\X|Count|12||HKEY_LOCAL_MACHINE\\Software\\X|Mixed|12a\r\n"
          "PXS|S|%REG|hkey_current_user\\A|S|text|S|HKEY_CLASSES_ROOT\\B|E|%TEMP%|E\r\n"
          "PXS|S|%REG|HKEY_USERS\\C|M|one item|M|HKEY_USERS\\C|Bin|\\00\\01ab|B\r\n"
          "PXS|S|%REG|HKEY_USERS\\C|Dw|-1|D\r\n"
          "PXS|S|%REG|HKEY_USERS\\C|Items|a\\00b|M\r\n"
          "PGC|S|65001\r\n"
          "PXS|S|%REG|HKEY_USERS\\C|Caf|Caf\\C3\\A9|S\r\n"
          "PXS|G|%REG|HKEY_USERS\\C|Caf|A9\r\n"
          "PGC|S|1252\r\n"
          "VMV|Z1|&99\r\n"
          "PXS|G|%REG|HKEY_LOCAL_MACHINE\\Software\\X|Count|A1|B1|HKEY_LOCAL_MACHINE\\Software\\X|Mixed|A2|B2\r\n"
          "PXS|G|%REG|HKEY_CURRENT_USER\\A|S|A3|B3|HKEY_CLASSES_ROOT\\B|E|A4|B4\r\n"
          "PXS|G|%REG|HKEY_USERS\\C|M|A5|B5|HKEY_USERS\\C|Bin|A6|B6\r\n"
          "PXS|G|%REG|HKEY_USERS\\C|Dw|A7\r\n"
          "PXS|G|%REG|HKEY_USERS\\C|Items|A8|B8\r\n"
          "VMV|Z2|&99\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
    EXPECT_EQ(Variable("Z1"), "0");
    EXPECT_EQ(Variable("Z2"), "0");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"12", "D"}, {"12a", "S"}, {"text", "S"}, {"%TEMP%", "E"}, {std::string("one item\0", 9), "M"},
        {std::string("\0\1ab", 4), "B"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(Variable("A" + n), expected[i].first) << i;
        EXPECT_EQ(Variable("B" + n), expected[i].second) << i;
    }
    EXPECT_EQ(Variable("A7"), "4294967295");
    // Every item of a multi-text is kept, each with its terminator (the
    // value's closing one is left off, as for every text): not only the
    // first item. So a one-item text reads back with its terminator (above).
    EXPECT_EQ(Variable("A8"), std::string("a\0b\0", 4));
    EXPECT_EQ(Variable("B8"), "M");
    EXPECT_EQ(Variable("A9"), "Caf\xC3\xA9"); // in the script's code page both ways
    // What the registry holds is typed as the letters said.
    Platform::Registry registry;
    auto count = registry.GetValue(Platform::RegistryRoot::LocalMachine, L"Software\\X", L"Count");
    ASSERT_TRUE(count.Ok());
    EXPECT_EQ(count.Value().Type, Platform::RegistryType::Number);
    EXPECT_EQ(count.Value().Number, 12u);
    auto items = registry.GetValue(Platform::RegistryRoot::Users, L"C", L"Items");
    ASSERT_TRUE(items.Ok());
    EXPECT_EQ(items.Value().Texts, (std::vector<std::wstring>{L"a", L"b"}));
    auto text = registry.GetValue(Platform::RegistryRoot::Users, L"C", L"Caf");
    ASSERT_TRUE(text.Ok());
    EXPECT_EQ(text.Value().Text, L"Caf\u00E9");
}

TEST_F(ParamStore, RegistryFailuresAreReportedAndTheStatementGoesOn)
{
    struct Case {
        std::string Statement;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {"PXS|S|%REG|NoBackslash|N|1", "The key is incorrect"},
        {"PXS|S|%REG|HKEY_NOWHERE\\K|N|1", "The key is incorrect"},
        {"PXS|S|%REG|HKEY_USERS\\K|N|1|Q", "The type is incorrect"},
        // A missing key is made, as for writing; a missing value is a bad
        // type, as is a number that is no number (nothing is written).
        {"PXS|G|%REG|HKEY_USERS\\Missing|N|A1", "The type is incorrect"},
        {"PXS|G|%REG|HKEY_USERS\\K|Missing|A1", "The type is incorrect"},
        {"PXS|S|%REG|HKEY_USERS\\K|Present|12a|D", "The type is incorrect"},
        {"PXS|G|%REG|HKEY_USERS\\K|Present|A2|A3", ""},
    };
    std::string script = "PXS|S|%REG|HKEY_USERS\\K|Present|1\r\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        script += "VMV|A1|unchanged\r\n" + cases[i].Statement + "\r\nVMV|B" + n + "|&99\r\nVMV|C" + n + "|&95\r\n";
    }
    // "%reg" is a file name, which does not exist.
    script += "PXS|S|%reg|HKEY_USERS\\K|N|1\r\nVMV|D1|&95\r\n";
    // An empty key path or value name is an argument error.
    script += "PXS|S|%REG||N|1\r\nPXS|G|%REG|HKEY_USERS\\K||A1\r\nPXS|G|%REG|HKEY_USERS\\K|Present|\r\n";
    Start(script);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #3", L"Invalid parameter #4",
                            L"Invalid parameter #5"}));
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(Variable("B" + n), cases[i].Message.empty() ? "0" : "1") << cases[i].Statement;
        if (!cases[i].Message.empty()) {
            EXPECT_EQ(Variable("C" + n), cases[i].Message) << cases[i].Statement;
        }
    }
    EXPECT_EQ(Variable("A1"), "unchanged");
    EXPECT_EQ(Variable("A2") + Variable("A3"), "1D"); // the refused number left the value as it was
    EXPECT_EQ(Variable("D1"), "The file does not exists");
}

} // namespace
