#include "platform/Registry.h"

#include "platform/FileCalls.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using Platform::Error;
using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryType;
using Platform::RegistryValue;

constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;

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
    RegistryValue multi;
    multi.Type = RegistryType::MultiText;
    multi.Texts = {L"one", L"", L"a,b=c%d"};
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
        {L"Count", number},
        {L"Blob", binary},
    };
    {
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
    EXPECT_EQ(registry.OpenKey(kMachine, L"A\\\\B").GetError(), Error::InvalidParameter);
    EXPECT_EQ(registry.DeleteKey(kMachine, L"").GetError(), Error::InvalidParameter);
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
    ASSERT_TRUE(first.SetValue(kMachine, L"K", L"v", Text(L"from first")).Ok());
    EXPECT_EQ(second.GetValue(kMachine, L"K", L"v")->Text, L"from first");
    ASSERT_TRUE(second.SetValue(kMachine, L"K", L"v", Text(L"from second, longer")).Ok());
    EXPECT_EQ(first.GetValue(kMachine, L"K", L"v")->Text, L"from second, longer");
}

TEST_F(RegistryTest, ACorruptFileIsReportedKeptAndNeverOverwritten)
{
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
    EXPECT_EQ(registry.GetValue(kMachine, L"K", L"v")->Text, L"old"); // read back from the file
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Root() / "Windows"))
        files += entry.path().filename().string().find(".tmp") == std::string::npos ? 1 : 100;
    EXPECT_EQ(files, 2u); // the registry and its lock file, no temporary left
}

} // namespace
