/*
 * Tests RegisterNavigatorItem and UnregisterNavigatorItem against a navigator file in a temporary
 * terminal root. Each test writes the file, calls the functions, then inspects the result by
 * parsing it again (MenuNames, CountCommands) or by its raw bytes (ReadNavigator). The last test
 * runs the vekpakset tool as a separate process, with VEK_ROOT set to the same root.
 */
#include "NavigatorMenu.h"

#include "platform/Process.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kLauncher[] = L"\\Application\\VEK\\StartVek.exe";

class NavigatorMenu : public VekTest::TemporaryTerminalRoot {
protected:
    void WriteNavigator(const std::string& text) { MakeFile("Platform/navigator.xml", text); }

    std::string ReadNavigator() const
    {
        // Binary mode, so byte-for-byte comparisons see the file exactly as saved.
        std::ifstream file(Root() / "Platform" / "navigator.xml", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The menu's children: items by their name, other elements by their tag, comments as "".
    std::vector<std::string> MenuNames() const
    {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(
            (Root() / "Platform" / "navigator.xml").c_str(), pugi::parse_default | pugi::parse_comments));
        std::vector<std::string> names;
        for (pugi::xml_node child : document.child("navigator").child("menu").children())
            names.push_back(std::string(child.name()) == "item" ? child.child_value("name") : child.name());
        return names;
    }

    int CountCommands(const std::string& command) const
    {
        pugi::xml_document document;
        // Loaded without parse_comments, since only command elements are counted; the match is
        // exact and case-sensitive.
        EXPECT_TRUE(document.load_file((Root() / "Platform" / "navigator.xml").c_str()));
        int count = 0;
        for (const pugi::xpath_node& node : document.select_nodes("//navigator/menu/item/command"))
            count += command == node.node().child_value() ? 1 : 0;
        return count;
    }

    // The menu has four children, with the comment second, so its third child is the Notes item.
    static constexpr char kMenu[] = "<?xml version=\"1.0\"?>\n<navigator>\n  <menu>\n"
                                    "    <item><name>Mail</name><command>\\Windows\\mail.exe</command></item>\n"
                                    "    <!-- the user's own -->\n"
                                    "    <item><name>Notes</name><command>\\Windows\\notes.exe</command></item>\n"
                                    "    <item><name>Games</name><command>\\Windows\\games.exe</command></item>\n"
                                    "  </menu>\n</navigator>\n";
};

} // namespace

TEST_F(NavigatorMenu, RegisterAddsOneEntryBeforeTheThirdChild)
{
    WriteNavigator(kMenu);
    EXPECT_EQ(RegisterNavigatorItem(kLauncher), NavigatorChange::Changed);
    // The comment counts as a child and stays.
    EXPECT_EQ(MenuNames(), (std::vector<std::string>{"Mail", "", "VEK", "Notes", "Games"}));
    EXPECT_NE(ReadNavigator().find("<!-- the user's own -->"), std::string::npos);
    EXPECT_EQ(RegisterNavigatorItem(kLauncher), NavigatorChange::Unchanged);
    // A differently cased path counts as the same command, so nothing is added.
    EXPECT_EQ(RegisterNavigatorItem(L"\\APPLICATION\\vek\\startvek.EXE"), NavigatorChange::Unchanged);
    EXPECT_EQ(CountCommands("\\Application\\VEK\\StartVek.exe"), 1);
}

TEST_F(NavigatorMenu, AShortMenuGetsTheEntryAtItsEnd)
{
    // These menus have zero, one and two children, all fewer than three, so the entry always lands
    // last.
    for (const char* menu : {"<navigator><menu/></navigator>",
             "<navigator><menu><item><name>Mail</name><command>m</command></item></menu></navigator>",
             "<navigator><menu><a/><b/></menu></navigator>"}) {
        SCOPED_TRACE(menu);
        WriteNavigator(menu);
        EXPECT_EQ(RegisterNavigatorItem(kLauncher), NavigatorChange::Changed);
        EXPECT_EQ(MenuNames().back(), "VEK");
    }
}

TEST_F(NavigatorMenu, UnregisterRemovesEveryEntryOfTheCommand)
{
    // Two entries with the same command in different case, plus one unrelated item that must
    // survive.
    WriteNavigator("<navigator><menu>"
                   "<item><name>VEK</name><command>\\Application\\VEK\\StartVek.exe</command></item>"
                   "<item><name>Mail</name><command>m</command></item>"
                   "<item><name>VEK</name><command>\\application\\vek\\STARTVEK.exe</command></item>"
                   "</menu></navigator>");
    EXPECT_EQ(UnregisterNavigatorItem(kLauncher), NavigatorChange::Changed);
    EXPECT_EQ(MenuNames(), (std::vector<std::string>{"Mail"}));
    const std::string after = ReadNavigator();
    EXPECT_EQ(UnregisterNavigatorItem(kLauncher), NavigatorChange::Unchanged);
    // Unchanged skips the save, so the file's bytes are identical, not merely equivalent.
    EXPECT_EQ(ReadNavigator(), after); // nothing to remove: not even saved again
}

TEST_F(NavigatorMenu, CommandsCompareOnTheirFirst1024Characters)
{
    // 1101 characters; changing the last one, at index 1100, lies past the first 1024 and so is
    // not seen by the comparison.
    const std::wstring longCommand = L"\\" + std::wstring(1100, L'a');
    std::wstring sameStart = longCommand;
    sameStart.back() = L'b';
    WriteNavigator(kMenu);
    EXPECT_EQ(RegisterNavigatorItem(longCommand), NavigatorChange::Changed);
    EXPECT_EQ(RegisterNavigatorItem(sameStart), NavigatorChange::Unchanged);
}

TEST_F(NavigatorMenu, AFileThatIsNoMenuIsLeftAlone)
{
    // An unclosed element, text that is not XML, XML without a menu, and an empty file: each must
    // give Failed and keep its exact bytes.
    const char* files[] = {"<navigator><menu>", "not xml at all", "<navigator><list/></navigator>", ""};
    for (const char* text : files) {
        SCOPED_TRACE(text);
        WriteNavigator(text);
        EXPECT_EQ(RegisterNavigatorItem(kLauncher), NavigatorChange::Failed);
        EXPECT_EQ(UnregisterNavigatorItem(kLauncher), NavigatorChange::Failed);
        EXPECT_EQ(ReadNavigator(), text);
    }
    // Without a file, registering fails and must not create one.
    std::filesystem::remove(Root() / "Platform" / "navigator.xml");
    EXPECT_EQ(RegisterNavigatorItem(kLauncher), NavigatorChange::Failed);
    EXPECT_FALSE(std::filesystem::exists(Root() / "Platform" / "navigator.xml"));
}

// The installation library through the tool the package's scripts run.
TEST_F(NavigatorMenu, TheInstallationToolAddsTheEntryOnceAndRemovesIt)
{
    ::setenv("VEK_ROOT", Root().c_str(), 1);
    // The tool's exit code, or -1 when it could not be started or reported no exit code.
    auto run = [](const wchar_t* verb) {
        auto ran = Platform::StartProcess(L"vekpakset", verb, Platform::ProcessWait::UntilExit);
        return ran.Ok() ? ran.Value().ExitCode.value_or(-1) : -1;
    };
    // Install_Exit should delete this registry import file.
    MakeFile("Application/VEK_Install.reg", "REGEDIT4\r\n");
    // No navigator yet: the tool makes an empty one for the entry.
    EXPECT_EQ(run(L"install"), 0);
    // A second install finds the entry already there, so the count stays at one.
    EXPECT_EQ(run(L"install"), 0);
    EXPECT_EQ(CountCommands("\\Application\\VEK\\StartVek.exe"), 1);
    EXPECT_FALSE(std::filesystem::exists(Root() / "Application" / "VEK_Install.reg"));
    EXPECT_EQ(run(L"remove"), 0);
    EXPECT_EQ(CountCommands("\\Application\\VEK\\StartVek.exe"), 0);
    // Removing the only entry leaves the menu with no children.
    EXPECT_EQ(MenuNames(), std::vector<std::string>{});
    EXPECT_EQ(run(L"remove"), 0); // nothing left to remove is no error
    // An unknown verb is a usage error with status 1.
    EXPECT_EQ(run(L"bogus"), 1);
    ::unsetenv("VEK_ROOT");
}
