/*
 * Tests Registry, which keeps each root's keys and typed values in Windows/registry.dat under a
 * temporary terminal root. Values are written, read back through fresh instances, and checked on
 * disk with the fixture's helpers. File calls are swapped through ScopedFileCalls so that fsync
 * fails or is counted. The cases cover case-insensitive lookup, the errors for missing or
 * malformed paths, refusing to change a damaged file, a failed save leaving the old file whole,
 * skipping saves that change nothing, a bound on key depth, and removing temporaries left by ended
 * processes.
 */
#include "platform/Registry.h"

#include "platform/FileCalls.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

using Platform::Error;
using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryType;
using Platform::RegistryValue;

// Every test uses the LocalMachine root unless it checks the other one.
constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;

// Builds a text value, Text by default. The same helper serves for ExpandText.
RegistryValue Text(std::wstring text, RegistryType type = RegistryType::Text)
{
    RegistryValue value;
    value.Type = type;
    value.Text = std::move(text);
    return value;
}

class RegistryTest : public VekTest::TemporaryTerminalRoot {};

TEST_F(RegistryTest, EveryTypeSurvivesTheFile)
{
    // The values probe the file format. They include lists with no items, one empty item and two
    // empty items, which must stay distinct; names and texts with =, %, brackets, line breaks and
    // non-ASCII characters; the largest 32-bit number; and bytes including 0 and a newline. The
    // empty name is the key's default value.
    RegistryValue multi;
    multi.Type = RegistryType::MultiText;
    multi.Texts = {L"one", L"", L"a,b=c%d"};
    RegistryValue noItems;
    noItems.Type = RegistryType::MultiText;
    RegistryValue oneEmptyItem = noItems;
    oneEmptyItem.Texts = {L""};
    RegistryValue twoEmptyItems = noItems;
    twoEmptyItems.Texts = {L"", L""};
    RegistryValue percentItem = noItems;
    percentItem.Texts = {L"%"};
    RegistryValue number;
    number.Type = RegistryType::Number;
    number.Number = 0xFFFFFFFF;
    RegistryValue binary;
    binary.Type = RegistryType::Binary;
    binary.Bytes = {0x00, 0x7F, 0xFF, '\n'};
    const std::pair<std::wstring, RegistryValue> values[] = {
        {L"Plain", Text(L"hello world")},
        {L"Odd=Name%[x]", Text(L"line1\r\nline2\ttab \u00e9\u20ac")},
        {L"Path", Text(L"%ROOT%\\x", RegistryType::ExpandText)},
        {L"", Text(L"the default value")},
        {L"Empty", Text(L"")},
        {L"List", multi},
        {L"No items", noItems},
        {L"One empty item", oneEmptyItem},
        {L"Two empty items", twoEmptyItems},
        {L"Percent item", percentItem},
        {L"Count", number},
        {L"Blob", binary},
    };
    {
        // Scoped so the writer is gone before reread, a new instance that must get every value
        // from the file, here under a key path written in other case.
        Registry registry;
        for (const auto& [name, value] : values)
            ASSERT_TRUE(registry.SetValue(kMachine, L"Software\\Vek\\Test", name, value).Ok());
    }
    EXPECT_TRUE(HostExists("Windows/registry.dat"));
    Registry reread;
    for (const auto& [name, value] : values) {
        Platform::Result<RegistryValue> got = reread.GetValue(kMachine, L"SOFTWARE\\vek\\test", name);
        ASSERT_TRUE(got.Ok());
        EXPECT_EQ(got.Value(), value);
    }
}

TEST_F(RegistryTest, KeysAndValuesAreFoundWithoutRegardToCase)
{
    Registry registry;
    ASSERT_TRUE(registry.CreateKey(kMachine, L"Software\\Vek\\Ports").Ok());
    ASSERT_TRUE(registry.CreateKey(kMachine, L"software\\VEK\\Comms").Ok());
    ASSERT_TRUE(registry.SetValue(kMachine, L"Software\\Vek", L"Version", Text(L"1")).Ok());
    // Setting VERSION replaces Version, leaving one value that is listed under the latest
    // spelling. Subkeys come back with Comms before Ports, although Ports was created first.
    ASSERT_TRUE(registry.SetValue(kMachine, L"Software\\Vek", L"VERSION", Text(L"2")).Ok());
    EXPECT_EQ(registry.EnumerateSubKeys(kMachine, L"SOFTWARE\\VEK").Value(),
        (std::vector<std::wstring>{L"Comms", L"Ports"}));
    EXPECT_EQ(registry.EnumerateValues(kMachine, L"software\\vek").Value(),
        (std::vector<std::wstring>{L"VERSION"}));
    EXPECT_EQ(registry.GetValue(kMachine, L"Software\\Vek", L"version")->Text, L"2");
    EXPECT_EQ(registry.OpenKey(RegistryRoot::CurrentUser, L"Software\\Vek").GetError(),
        Error::FileNotFound); // the other root is apart
}

TEST_F(RegistryTest, MissingKeysAndValuesAreError2)
{
    Registry registry;
    ASSERT_TRUE(registry.SetValue(kMachine, L"A\\B", L"x", Text(L"1")).Ok());
    EXPECT_EQ(registry.GetValue(kMachine, L"A\\B", L"y").GetError(), Error::FileNotFound);
    EXPECT_EQ(registry.GetValue(kMachine, L"A\\C", L"x").GetError(), Error::FileNotFound);
    EXPECT_EQ(registry.DeleteValue(kMachine, L"A\\B", L"y").GetError(), Error::FileNotFound);
    EXPECT_EQ(registry.EnumerateValues(kMachine, L"Z").GetError(), Error::FileNotFound);
    // A doubled backslash, which is an empty key name, and an empty path are both InvalidParameter
    // rather than FileNotFound.
    EXPECT_EQ(registry.OpenKey(kMachine, L"A\\\\B").GetError(), Error::InvalidParameter);
    EXPECT_EQ(registry.DeleteKey(kMachine, L"").GetError(), Error::InvalidParameter);
    // The value is found as X under a\b despite the different case. The key stays, with no values
    // left.
    ASSERT_TRUE(registry.DeleteValue(kMachine, L"a\\b", L"X").Ok());
    EXPECT_TRUE(registry.EnumerateValues(kMachine, L"A\\B")->empty());
    ASSERT_TRUE(registry.DeleteKey(kMachine, L"a").Ok()); // with everything below it
    EXPECT_EQ(registry.OpenKey(kMachine, L"A\\B").GetError(), Error::FileNotFound);
    EXPECT_EQ(registry.DeleteKey(kMachine, L"a").GetError(), Error::FileNotFound);
}

TEST_F(RegistryTest, AChangeByAnotherInstanceIsSeen)
{
    Registry first;
    Registry second;
    // Two instances in one process each see the other's last write, including one longer than
    // before.
    ASSERT_TRUE(first.SetValue(kMachine, L"K", L"v", Text(L"from first")).Ok());
    EXPECT_EQ(second.GetValue(kMachine, L"K", L"v")->Text, L"from first");
    ASSERT_TRUE(second.SetValue(kMachine, L"K", L"v", Text(L"from second, longer")).Ok());
    EXPECT_EQ(first.GetValue(kMachine, L"K", L"v")->Text, L"from second, longer");
}

// The registry's folder is made by the first call that needs it, and again
// when it was removed while the program runs: no change is lost for want of it.
TEST_F(RegistryTest, AMissingRegistryFolderIsMadeAgain)
{
    Registry registry;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each round removes the folder, so both the first save and a save after removal must make
        // it again.
        std::filesystem::remove_all(Root() / "Windows");
        EXPECT_EQ(registry.GetValue(kMachine, L"K", L"v").GetError(), Error::FileNotFound);
        ASSERT_TRUE(registry.SetValue(kMachine, L"K", L"v", Text(L"kept")).Ok());
        EXPECT_TRUE(HostExists("Windows/registry.dat"));
        EXPECT_EQ(Registry().GetValue(kMachine, L"K", L"v")->Text, L"kept");
    }
}

TEST_F(RegistryTest, ACorruptFileIsReportedKeptAndNeverOverwritten)
{
    // Each case is a file that does not parse. Get and set must both fail with InvalidData, the
    // file must be left as it was, and a copy must exist under registry.dat.corrupt. The copy is
    // removed before each case, so the check sees this case's copy.
    const std::string damaged = "VEK registry 1\n[HKEY_LOCAL_MACHINE\\K]\nno equals sign here\n";
    const struct {
        const char* Label;
        std::string Content;
    } cases[] = {
        {"bad line", damaged},
        {"bad version", "VEK registry 9\n"},
        {"value before any key", "VEK registry 1\nx=text:1\n"},
        {"cut escape", "VEK registry 1\n[HKEY_LOCAL_MACHINE\\K]\nx=text:%4\n"},
        {"number too big", "VEK registry 1\n[HKEY_LOCAL_MACHINE\\K]\nx=number:4294967296\n"},
        {"odd binary", "VEK registry 1\n[HKEY_LOCAL_MACHINE\\K]\nx=binary:abc\n"},
        {"unknown root", "VEK registry 1\n[HKEY_NOWHERE\\K]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove(Root() / "Windows/registry.dat.corrupt");
        MakeFile("Windows/registry.dat", c.Content);
        Registry registry;
        EXPECT_EQ(registry.GetValue(kMachine, L"K", L"x").GetError(), Error::InvalidData);
        EXPECT_EQ(registry.SetValue(kMachine, L"K", L"x", Text(L"new")).GetError(), Error::InvalidData);
        EXPECT_EQ(ReadHost("Windows/registry.dat"), c.Content);
        EXPECT_EQ(ReadHost("Windows/registry.dat.corrupt"), c.Content);
    }
}

// Stands in for fsync, failing as a full disk would. The save is expected to report that as
// DiskFull.
int FailingFsync(int)
{
    errno = ENOSPC;
    return -1;
}

TEST_F(RegistryTest, AFailedSaveLeavesTheOldFileWhole)
{
    Registry registry;
    ASSERT_TRUE(registry.SetValue(kMachine, L"K", L"v", Text(L"old")).Ok());
    const std::string before = ReadHost("Windows/registry.dat");
    Platform::FileCalls calls;
    calls.Fsync = &FailingFsync;
    {
        Platform::ScopedFileCalls inject(calls);
        EXPECT_EQ(registry.SetValue(kMachine, L"K", L"v", Text(L"new")).GetError(), Error::DiskFull);
    }
    EXPECT_EQ(ReadHost("Windows/registry.dat"), before);
    // The failed change is not kept either: the value read afterwards is still the old one.
    EXPECT_EQ(registry.GetValue(kMachine, L"K", L"v")->Text, L"old"); // read back from the file
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Root() / "Windows"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // The registry and its lock file, no temporary left.
    EXPECT_EQ(files, (std::vector<std::string>{"registry.dat", "registry.dat.lock"}));
}

// Counts fsync calls during one case; reset before each.
int g_registryFsyncs = 0;

int CountRegistryFsync(int fd)
{
    ++g_registryFsyncs;
    return ::fsync(fd);
}

// Setting what the file already holds leaves the file alone (no save, no
// flush); any difference, the name's case included, is saved as before.
TEST_F(RegistryTest, ASettingTheFileAlreadyHoldsIsNotSavedAgain)
{
    RegistryValue number;
    number.Type = RegistryType::Number;
    number.Number = 1;
    RegistryValue otherNumber = number;
    otherNumber.Number = 2;
    RegistryValue numberAsText = Text(L"1");
    struct Case {
        const wchar_t* Key;
        const wchar_t* Name;
        RegistryValue Value;
        bool Saved;
    };
    // No save happens only when the key (in any case), the name's spelling, the type and the value
    // all match. For example, a Number 1 against a Text "1" differs by type, so it is saved.
    const Case cases[] = {
        {L"Comm", L"AutoCnct", number, false},
        {L"COMM", L"AutoCnct", number, false}, // the key is found without regard to case
        {L"Comm", L"autocnct", number, true},  // the name is written as given
        {L"Comm", L"AutoCnct", otherNumber, true},
        {L"Comm", L"AutoCnct", numberAsText, true},
        {L"Comm\\Sub", L"AutoCnct", number, true}, // a new key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Platform::WideToUtf8(c.Key) << " " << Platform::WideToUtf8(c.Name));
        Registry registry;
        (void)registry.DeleteKey(kMachine, L"Comm");
        ASSERT_TRUE(registry.SetValue(kMachine, L"Comm", L"AutoCnct", number).Ok());
        const std::string before = ReadHost("Windows/registry.dat");
        // For cases with no save, the file's write time must stay the same as well as its content.
        const auto stamp = std::filesystem::last_write_time(Root() / "Windows/registry.dat");
        Platform::FileCalls calls;
        calls.Fsync = &CountRegistryFsync;
        g_registryFsyncs = 0;
        {
            Platform::ScopedFileCalls inject(calls);
            ASSERT_TRUE(registry.SetValue(kMachine, c.Key, c.Name, c.Value).Ok());
        }
        EXPECT_EQ(g_registryFsyncs > 0, c.Saved);
        EXPECT_EQ(ReadHost("Windows/registry.dat") != before, c.Saved);
        if (!c.Saved) {
            EXPECT_EQ(std::filesystem::last_write_time(Root() / "Windows/registry.dat"), stamp);
        }
        // Another instance reads what was set either way.
        Registry other;
        const auto read = other.GetValue(kMachine, c.Key, c.Name);
        ASSERT_TRUE(read.Ok());
        EXPECT_EQ(read.Value(), c.Value);
    }
}

// For example, depth 3 gives 0\1\2. Names repeat every ten levels, but each path is distinct.
std::wstring KeyOfDepth(size_t depth)
{
    std::wstring key;
    for (size_t i = 0; i < depth; ++i)
        key += (i ? L"\\" : L"") + std::to_wstring(i % 10);
    return key;
}

TEST_F(RegistryTest, KeyDepthIsBounded)
{
    Registry registry;
    // 512 levels are accepted; 513 are refused with InvalidParameter by both SetValue and
    // CreateKey.
    const std::wstring deepest = KeyOfDepth(512);
    ASSERT_TRUE(registry.SetValue(kMachine, deepest, L"v", Text(L"deep")).Ok());
    EXPECT_EQ(registry.SetValue(kMachine, KeyOfDepth(513), L"v", Text(L"deeper")).GetError(),
        Error::InvalidParameter);
    EXPECT_EQ(registry.CreateKey(kMachine, KeyOfDepth(513)).GetError(), Error::InvalidParameter);
    Registry reread; // the deepest key reads back from the file
    EXPECT_EQ(reread.GetValue(kMachine, deepest, L"v")->Text, L"deep");
}

TEST_F(RegistryTest, AFileWithAKeyTooDeepIsDamagedNotACrash)
{
    // One key line 50 000 names deep: reading, saving over and destroying a
    // tree that deep blew the stack.
    std::string line = "[HKEY_LOCAL_MACHINE";
    // 50000 levels, far beyond the 512 allowed through calls. The file must be reported as
    // InvalidData and left unchanged.
    for (int i = 0; i < 50000; ++i)
        line += "\\k";
    const std::string content = "VEK registry 1\n" + line + "]\nv=text:x\n";
    MakeFile("Windows/registry.dat", content);
    {
        Registry registry;
        EXPECT_EQ(registry.SetValue(kMachine, L"K", L"v", Text(L"x")).GetError(), Error::InvalidData);
    }
    EXPECT_EQ(ReadHost("Windows/registry.dat"), content);
}

// The pid of a process that has ended.
pid_t EndedProcess()
{
    // The child exits at once and is reaped, so the returned pid belongs to a process that has
    // ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(RegistryTest, SavesRemoveTemporariesOfKilledSaves)
{
    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(::getpid());
    // Temporaries of the ended pid, in both naming forms, must be removed by the next save. Those
    // of this live process, a name with extra characters after the number, and another file's
    // temporary must stay.
    const std::string leftovers[] = {
        "Windows/registry.dat.tmp" + dead + "-7",          // of earlier versions
        "Windows/.registry.dat.vekrep" + dead + "-0",
    };
    const std::string kept[] = {
        "Windows/registry.dat.tmp" + alive + "-7",         // a save running now
        "Windows/.registry.dat.vekrep" + alive + "-999999", // ours, running now
        "Windows/registry.dat.tmp" + dead + "-7x",          // not a temporary's name
        "Windows/.other.dat.vekrep" + dead + "-0",          // another file's
    };
    for (const std::string& name : leftovers)
        MakeFile(name, "half");
    for (const std::string& name : kept)
        MakeFile(name, "half");
    Registry registry;
    ASSERT_TRUE(registry.SetValue(kMachine, L"K", L"v", Text(L"x")).Ok());
    for (const std::string& name : leftovers)
        EXPECT_FALSE(HostExists(name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(HostExists(name)) << name;
}

} // namespace
