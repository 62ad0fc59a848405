/*
 * Tests the terminal profile reader and the shared simulator control state, and runs the veksim
 * command-line tool as a child process. Most tests make a fresh temporary terminal root with
 * NewRoot, write terminal.ini into it, and remove that folder at the end. Tests that need the
 * process-wide root call Platform::SetTerminalRoot first, so which profile a later load sees
 * depends on that call order. Profile tests load through TerminalProfile::LoadFrom, Load or
 * Defaults. Control tests open SimulatorControl and check the values seeded from the profile, or
 * the values veksim changed. A plain host reader rebuilds the facts the defaults take from the
 * machine so the two can be compared.
 */
#include "platform/TerminalRoot.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/terminal/TerminalProfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using Platform::SimulatorControl;
using Platform::TerminalProfile;

namespace {

// Makes a unique folder under /tmp and writes the given text into it as terminal.ini. mkdtemp
// replaces the XXXXXX in place, so the pattern must be a writable array. An empty text still
// leaves an empty file, which some tests delete to get a root that has no profile.
std::filesystem::path NewRoot(const std::string& profile)
{
    char pattern[] = "/tmp/veksimXXXXXX";
    std::filesystem::path root = mkdtemp(pattern);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before anything reads it.
    std::ofstream(root / "terminal.ini") << profile;
    return root;
}

} // namespace

TEST(TerminalProfile, ReadsItsValuesAndKeepsDefaultsForTheRest)
{
    // BatteryPercent 250 exercises the clamp. The Volumes list has padding spaces and empty items,
    // which must be trimmed and dropped. OsVersion 5.1.1700 splits into major 5, minor 1 and build
    // 1700.
    std::filesystem::path root = NewRoot("[Identity]\nOem=Symbol MC9090-G\nOsVersion=5.1.1700\n[Wlan]\nMac=00:a0:f8:12:34:56\n"
                                         "[Power]\nBatteryPercent=250\n[Storage]\nVolumes= Storage Card ,, Application ,\n");
    auto profile = TerminalProfile::LoadFrom(root / "terminal.ini");
    ASSERT_TRUE(profile.Ok());
    EXPECT_EQ(profile->OemText, "Symbol MC9090-G");
    EXPECT_EQ(profile->OsMajor, 5u);
    EXPECT_EQ(profile->OsMinor, 1u);
    EXPECT_EQ(profile->OsBuild, 1700u);
    // The MAC text is lowercase with colons, yet it must give the same bytes as the uppercase hex
    // here.
    EXPECT_EQ(profile->WlanMac, (std::vector<uint8_t> { 0x00, 0xA0, 0xF8, 0x12, 0x34, 0x56 }));
    EXPECT_EQ(profile->BatteryPercent, 100); // clamped
    EXPECT_EQ(profile->Volumes, (std::vector<std::string> { "Storage Card", "Application" }));
    EXPECT_FALSE(profile->PresetId.empty()); // from the host when not given
    std::filesystem::remove_all(root);
}

TEST(TerminalProfile, CutsAdapterNamesAndDescriptionsToTheirBounds)
{
    // 300 characters overruns both bounds. The first adapter has no colon and so no description;
    // the second gives one after the colon.
    const std::string longName(300, 'n');
    std::filesystem::path root = NewRoot("[Network]\nAdapters=" + longName + "," + longName + ":" + longName + "\n");
    auto profile = TerminalProfile::LoadFrom(root / "terminal.ini");
    ASSERT_TRUE(profile.Ok());
    ASSERT_EQ(profile->NetworkAdapters.size(), 2u);
    for (const auto& [name, description] : profile->NetworkAdapters) {
        // Names are kept to their first 255 characters.
        EXPECT_EQ(name, longName.substr(0, 255));
        EXPECT_EQ(description, longName.substr(0, 127)); // the name stands in for a missing one
    }
    std::filesystem::remove_all(root);
}

TEST(TerminalProfile, RefusesMissingAndOversizedFiles)
{
    // The empty profile only gives a folder in which to place the test files.
    std::filesystem::path root = NewRoot("");
    EXPECT_EQ(TerminalProfile::LoadFrom(root / "absent.ini").GetError(), Platform::Error::FileNotFound);
    // A file one byte past kMaxProfileBytes is InvalidData, while a missing file and a folder
    // named like a profile both give FileNotFound.
    std::ofstream(root / "big.ini") << std::string(TerminalProfile::kMaxProfileBytes + 1, 'x');
    EXPECT_EQ(TerminalProfile::LoadFrom(root / "big.ini").GetError(), Platform::Error::InvalidData);
    std::filesystem::create_directory(root / "folder.ini");
    EXPECT_EQ(TerminalProfile::LoadFrom(root / "folder.ini").GetError(), Platform::Error::FileNotFound);
    // The largest profile there may be is read whole, its last line included.
    const std::string head = "[Identity]\n;";
    const std::string tail = "\nOem=At the end\n";
    std::ofstream(root / "full.ini")
        << head + std::string(TerminalProfile::kMaxProfileBytes - head.size() - tail.size(), 'x') + tail;
    // Checks the size arithmetic before loading, so a failure here points at the test file and not
    // at the reader.
    ASSERT_EQ(std::filesystem::file_size(root / "full.ini"), TerminalProfile::kMaxProfileBytes);
    auto full = TerminalProfile::LoadFrom(root / "full.ini");
    ASSERT_TRUE(full.Ok());
    EXPECT_EQ(full->OemText, "At the end");
    std::filesystem::remove_all(root);
}

namespace {

// The host's facts read the plain way, as the profile's defaults must give
// them: the id from the machine's id, the battery and mains from the power
// supplies, the radio's address from the first adapter with one (in the
// folder's order), every adapter but the loopback by name, sorted.
struct HostFacts {
    std::vector<uint8_t> PresetId;
    std::vector<uint8_t> PlatformId;
    // These start at 100 and on, the values kept when no power supply of that type is listed.
    int32_t BatteryPercent = 100;
    bool AcOnline = true;
    std::vector<uint8_t> WlanMac;
    std::vector<std::pair<std::string, std::string>> Adapters;
};

// Reads a sysfs-style file whole and keeps at most its first 256 bytes. It then drops trailing
// whitespace, such as the closing newline. A file that cannot be opened reads as an empty string.
std::string HostFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.resize(std::min<size_t>(text.size(), 256));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Turns hex text into bytes, skipping '-', ':' and spaces between digits. Any other non-hex
// character, or an odd digit count, gives an empty vector. For example "00:a0:f8" leaves the
// digits "00a0f8" and gives the bytes 0x00, 0xA0 and 0xF8.
std::vector<uint8_t> HostHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (c == '-' || c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        digits += c;
    }
    if (digits.size() % 2 != 0)
        return {};
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

HostFacts ReadHostFactsPlainly()
{
    HostFacts facts;
    // The machine id's bytes are zero-padded to at least 16, so a missing or unreadable id gives
    // all-zero ids. The first 8 bytes are the preset id and the next 8 the platform id.
    std::vector<uint8_t> machine = HostHex(HostFile("/etc/machine-id"));
    machine.resize(std::max<size_t>(machine.size(), 16), 0);
    facts.PresetId.assign(machine.begin(), machine.begin() + 8);
    facts.PlatformId.assign(machine.begin() + 8, machine.begin() + 16);
    // The shared error_code keeps a missing /sys folder from throwing: the loop then runs zero
    // times.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", error)) {
        const std::string type = HostFile(entry.path() / "type");
        // A battery whose capacity file is empty keeps the default. A later battery overrides an
        // earlier one, and its atoi value is clamped to 0..100.
        if (type == "Battery" && !HostFile(entry.path() / "capacity").empty())
            facts.BatteryPercent = std::clamp(std::atoi(HostFile(entry.path() / "capacity").c_str()), 0, 100);
        else if (type == "Mains")
            facts.AcOnline = HostFile(entry.path() / "online") == "1";
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
        const std::string name = entry.path().filename().string();
        // The loopback is neither listed as an adapter nor a source of the radio's address.
        if (name == "lo")
            continue;
        names.push_back(name);
        const std::vector<uint8_t> mac = HostHex(HostFile(entry.path() / "address"));
        // Only the first adapter in directory order whose address is six bytes and not all zero
        // gives WlanMac. The names are sorted only afterwards, so sorting does not change which
        // adapter gives the address.
        if (facts.WlanMac.empty() && mac.size() == 6 && std::any_of(mac.begin(), mac.end(), [](uint8_t b) { return b != 0; }))
            facts.WlanMac = mac;
    }
    // With no such adapter, this fixed fallback address is what the profile defaults are expected
    // to give.
    if (facts.WlanMac.empty())
        facts.WlanMac = { 0x00, 0xA0, 0xF8, 0x00, 0x00, 0x01 };
    // Sorting comes before the cap, so the kMaxNetworkAdapters kept are the first names
    // alphabetically, each described by its own name.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (facts.Adapters.size() < TerminalProfile::kMaxNetworkAdapters)
            facts.Adapters.emplace_back(name, name);
    }
    return facts;
}

// Every value of a profile that never comes from the host's facts.
auto ValuesNotFromTheHost(const TerminalProfile& p)
{
    // The tuple lets operator== compare all these fields at once; a difference in any one fails
    // the comparison.
    return std::make_tuple(p.OemText, p.PlatformType, p.OsMajor, p.OsMinor, p.OsBuild, p.Esn, p.MakerSerial,
        p.ModelNumber, p.ScreenWidth, p.ScreenHeight, p.BacklightLevels, p.BacklightIntensity, p.SoftInputPanel,
        p.KeyboardState, p.AlphaMode, p.WlanPresent, p.WlanAssociated, p.WlanQuality, p.PhoneSerial, p.Volumes,
        p.SupportedDecoders, p.EnabledDecoders, p.ReaderType, p.ConfigurationItem2, p.ScannerHostType, p.HostRs232,
        p.HostUsb, p.HostRaw);
}

} // namespace

TEST(TerminalProfile, TheDefaultsGiveTheHostsFactsAsReadPlainly)
{
    // Both reads look at the same machine, so the expectations hold on any host as long as nothing
    // changes between the two reads.
    const HostFacts host = ReadHostFactsPlainly();
    const TerminalProfile profile = TerminalProfile::Defaults();
    EXPECT_EQ(profile.PresetId, host.PresetId);
    EXPECT_EQ(profile.PlatformId, host.PlatformId);
    // The unit id is expected to equal the preset id, not the platform id.
    EXPECT_EQ(profile.UnitId, host.PresetId);
    EXPECT_EQ(profile.BatteryPercent, host.BatteryPercent);
    EXPECT_EQ(profile.AcOnline, host.AcOnline);
    EXPECT_EQ(profile.WlanMac, host.WlanMac);
    EXPECT_EQ(profile.NetworkAdapters, host.Adapters);
}

// What a profile without the host's facts answers is what the whole profile
// answers, for every value that is not a host's fact, with a file and without.
TEST(TerminalProfile, WithoutHostFactsTheOtherValuesAreTheSame)
{
    // The process-wide root is saved here and restored after the loop, since Load and
    // LoadWithoutHostFacts read terminal.ini from it.
    const std::filesystem::path previous = Platform::GetTerminalRoot();
    const struct {
        const char* Name;
        const char* Profile; // nullptr: no file
    } cases[] = {
        { "no file", nullptr },
        { "empty file", "" },
        { "values", "[Identity]\nOem=Intermec CK3\nPlatformType=SmartPhone\nOsVersion=6.5.3\nEsn=E1\n"
                    "[Display]\nWidth=480\nHeight=640\nBacklightLevels=9\nSoftInputPanel=1\n"
                    "[Keyboard]\nMode=alpha\n[Rcm]\nConfigItem2=7\n[Scanner]\nReaderType=2\n"
                    "[Power]\nBatteryPercent=40\nAcOnline=0\n[Network]\nAdapters=RNDISFN:USB Cable\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::path root = NewRoot("");
        // The no-file case removes the empty profile NewRoot wrote, leaving a root with nothing in
        // it.
        if (c.Profile == nullptr)
            std::filesystem::remove(root / "terminal.ini");
        else
            std::ofstream(root / "terminal.ini") << c.Profile;
        // Each case points the process-wide root at its own folder before both loads.
        Platform::SetTerminalRoot(root);
        const TerminalProfile whole = TerminalProfile::Load();
        const TerminalProfile texts = TerminalProfile::LoadWithoutHostFacts();
        // Only the values listed in ValuesNotFromTheHost are compared. Host facts may differ
        // between the two loads when the file does not give them.
        EXPECT_EQ(ValuesNotFromTheHost(texts), ValuesNotFromTheHost(whole));
        // Only the values case has a [Power] section, and it also gives Adapters. That case checks
        // that the file's battery, mains and adapters come through without host facts.
        if (c.Profile != nullptr && std::string(c.Profile).find("[Power]") != std::string::npos) {
            // Host facts the file gives are the file's either way.
            EXPECT_EQ(texts.BatteryPercent, 40);
            EXPECT_FALSE(texts.AcOnline);
            EXPECT_EQ(texts.NetworkAdapters, whole.NetworkAdapters);
        } else {
            // When the file gives no adapters, the load without host facts lists none.
            EXPECT_TRUE(texts.NetworkAdapters.empty());
        }
        std::filesystem::remove_all(root);
    }
    Platform::SetTerminalRoot(previous);
}

TEST(SimulatorControl, LabelQueueIsBoundedAndOrdered)
{
    std::filesystem::path root = NewRoot("");
    // Open is given a .vekrun path under a fresh root, so the queue starts empty, as the counts
    // below need.
    auto opened = SimulatorControl::Open(root / ".vekrun");
    ASSERT_TRUE(opened.Ok());
    SimulatorControl& control = *opened.Value();
    // An empty label and one a byte over kMaxLabelBytes are both InvalidParameter; a label of
    // exactly kMaxLabelBytes is accepted.
    EXPECT_EQ(control.InjectLabel('7', "").GetError(), Platform::Error::InvalidParameter);
    EXPECT_EQ(control.InjectLabel('7', std::string(SimulatorControl::kMaxLabelBytes + 1, 'x')).GetError(),
        Platform::Error::InvalidParameter);
    EXPECT_TRUE(control.InjectLabel('7', std::string(SimulatorControl::kMaxLabelBytes, 'x')).Ok());
    // One label is already queued, so counting from 1 fills the queue to kMaxQueuedLabels, and the
    // next label is refused with DiskFull.
    for (size_t i = 1; i < SimulatorControl::kMaxQueuedLabels; ++i)
        EXPECT_TRUE(control.InjectLabel('5', std::to_string(i)).Ok());
    EXPECT_EQ(control.InjectLabel('5', "one too many").GetError(), Platform::Error::DiskFull);
    // Labels come out first in, first out: the long '7' label first, then "1".
    auto first = control.TakeLabel();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Type, '7');
    EXPECT_EQ(first->Data.size(), SimulatorControl::kMaxLabelBytes);
    EXPECT_EQ(control.TakeLabel()->Data, "1");
    // Clearing drops every label still queued, so the next take finds nothing.
    control.ClearLabels();
    EXPECT_FALSE(control.TakeLabel().has_value());
    std::filesystem::remove_all(root);
}

// Host attributes the profile gives empty, as bad hexadecimal or short seed
// zero-padded attributes.
TEST(SimulatorControl, SeedsHostAttributesFromEmptyBadOrShortProfileValues)
{
    // HostUSB is empty, HostRaw is not hex, and HostRS232 gives two bytes. Each attribute reads as
    // 8 bytes, with the given bytes first and zeros after.
    std::filesystem::path root = NewRoot("[Scanner]\nHostUSB=\nHostRaw=zz\nHostRS232=0102\n");
    // Points the process-wide root at this folder so that the seeding sees this profile.
    Platform::SetTerminalRoot(root);
    auto opened = SimulatorControl::Open(root / ".vekrun");
    ASSERT_TRUE(opened.Ok());
    const SimulatorControl& control = *opened.Value();
    EXPECT_EQ(control.GetHostAttributes("XUA"), std::string(8, '\0'));
    EXPECT_EQ(control.GetHostAttributes("RAW"), std::string(8, '\0'));
    EXPECT_EQ(control.GetHostAttributes("MHA"), std::string("\x01\x02") + std::string(6, '\0'));
    std::filesystem::remove_all(root);
}

// Another process (the command-line tool) changes the state; this process sees it.
TEST(SimulatorControl, IsSharedWithOtherProcesses)
{
    std::filesystem::path root = NewRoot("[Power]\nBatteryPercent=80\nAcOnline=0\n");
    Platform::SetTerminalRoot(root);
    // ForCurrentTerminal opens the state of the root set just before, the same root the veksim
    // runs below get through --root.
    auto opened = SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(opened.Ok());
    SimulatorControl& control = *opened.Value();
    EXPECT_EQ(control.GetBatteryPercent(), 80);
    EXPECT_FALSE(control.IsAcOnline());
    const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
    // VEK_TEST_PROGRAM_DIR, when set, names the folder that holds the built veksim; otherwise
    // veksim is looked for in this program's folder.
    std::string tool = (folder ? std::filesystem::path(folder) : Platform::GetProgramFolder()) / "veksim";
    // The root is single-quoted for the shell that std::system starts.
    std::string prefix = tool + " --root '" + root.string() + "' ";
    // The change count is read before veksim runs, so any change the commands below make moves the
    // count past this value.
    uint32_t seen = control.GetChangeCount();
    EXPECT_EQ(std::system((prefix + "battery 15").c_str()), 0);
    EXPECT_EQ(std::system((prefix + "ac on").c_str()), 0);
    EXPECT_EQ(std::system((prefix + "scan EAN13 4006381333931").c_str()), 0);
    // An unknown label type and a battery level over 100 must fail with a non-zero status; their
    // messages are dropped.
    EXPECT_NE(WEXITSTATUS(std::system((prefix + "scan NOPE 1 2>/dev/null").c_str())), 0);
    EXPECT_NE(WEXITSTATUS(std::system((prefix + "battery 101 2>/dev/null").c_str())), 0);
    control.WaitForChange(seen); // returns at once: the count moved
    EXPECT_EQ(control.GetBatteryPercent(), 15);
    EXPECT_TRUE(control.IsAcOnline());
    auto label = control.TakeLabel();
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->Type, '5');
    EXPECT_EQ(label->Data, "4006381333931");
    std::filesystem::remove_all(root);
}

namespace {

// The ```ini block of docs/SIMULATOR.md.
std::string DocumentedProfile()
{
    // VEK_SOURCE_DIR is a macro naming the source folder, so the file is found wherever the test
    // runs.
    std::ifstream in(std::filesystem::path(VEK_SOURCE_DIR) / "docs" / "SIMULATOR.md");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The block runs from just after the seven-character "```ini\n" opener to the next fence. A
    // missing opener or a missing closing fence gives an empty string, which the test below then
    // fails on.
    const size_t start = text.find("```ini\n");
    if (start == std::string::npos)
        return {};
    const size_t end = text.find("```", start + 7);
    return end == std::string::npos ? std::string() : text.substr(start + 7, end - start - 7);
}

std::string ToolPath()
{
    const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
    return (folder ? std::filesystem::path(folder) : Platform::GetProgramFolder()) / "veksim";
}

enum class ErrorOutput { Dropped, Kept };

// Runs veksim; its exit status and what it wrote to standard output (and to
// standard error when kept).
std::pair<int, std::string> RunTool(const std::string& arguments, ErrorOutput errors = ErrorOutput::Dropped)
{
    std::string output;
    // Standard error is either merged into the pipe or discarded, so it never mixes with the
    // test's own output.
    const char* redirection = errors == ErrorOutput::Kept ? " 2>&1" : " 2>/dev/null";
    FILE* pipe = ::popen((ToolPath() + " " + arguments + redirection).c_str(), "r");
    if (!pipe)
        return { -1, output };
    char buffer[256];
    // Reads in pieces of at most 255 characters until end of file; fgets keeps the newlines, so
    // the text comes back as it was written.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    // A failed popen and a tool ended by a signal both report -1, so callers can tell them from a
    // real exit status.
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

} // namespace

// The example in the developers' guide reads as it says, comments and all.
TEST(TerminalProfile, TheDocumentedExampleReadsAsDocumented)
{
    const std::string example = DocumentedProfile();
    // Fails early when the comment lines of the example are gone, because the reader is meant to
    // be tested on them.
    ASSERT_NE(example.find("; the OEM text"), std::string::npos) << "the example has lost its comments";
    std::filesystem::path root = NewRoot(example);
    auto profile = TerminalProfile::LoadFrom(root / "terminal.ini");
    ASSERT_TRUE(profile.Ok());
    EXPECT_EQ(profile->OemText, "Symbol MC9090-G");
    EXPECT_EQ(profile->PlatformType, "PocketPC");
    EXPECT_EQ(profile->OsMajor, 5u);
    EXPECT_EQ(profile->OsMinor, 1u);
    EXPECT_EQ(profile->OsBuild, 1700u);
    // The unique id is expected to be 20 bytes long.
    EXPECT_EQ(profile->UniqueId.size(), 20u);
    EXPECT_EQ(profile->MakerSerial, "LXE-0042");
    EXPECT_EQ(profile->BatteryPercent, 85);
    EXPECT_FALSE(profile->AcOnline);
    EXPECT_FALSE(profile->AlphaMode);
    EXPECT_EQ(profile->WlanQuality, 20);
    ASSERT_EQ(profile->NetworkAdapters.size(), 1u);
    EXPECT_EQ(profile->NetworkAdapters[0], (std::pair<std::string, std::string> { "RNDISFN", "USB Cable" }));
    EXPECT_EQ(profile->PhoneSerial, "356938035643809");
    EXPECT_EQ(profile->Volumes, (std::vector<std::string> { "Storage Card", "Application" }));
    EXPECT_EQ(profile->SupportedDecoders, "0124579<@");
    EXPECT_EQ(profile->EnabledDecoders, "0124");
    EXPECT_EQ(profile->ScannerHostType, 5);
    std::filesystem::remove_all(root);
}

TEST(TerminalProfile, ASemicolonStartsACommentOnlyAfterASpace)
{
    const struct {
        const char* Value;   // as written after "SupportedDecoders="
        const char* Read;
    } cases[] = {
        { "0123456789:;<=>?@", "0123456789:;<=>?@" }, // Code 93's code is ';'
        { "01;23 ; comment", "01;23" },
        { "0124\t; after a tab", "0124" },
        { " ; nothing but a comment", "" },
        { "ab;", "ab;" },
    };
    // Every value ends in "\r\n", so the carriage return must not be kept. A second section
    // follows, so the comment on its Serial line is checked too.
    for (const auto& c : cases) {
        std::filesystem::path root =
            NewRoot(std::string("[Scanner]\nSupportedDecoders=") + c.Value + "\r\n[Phone]\nSerial=12 ; x\n");
        auto profile = TerminalProfile::LoadFrom(root / "terminal.ini");
        ASSERT_TRUE(profile.Ok()) << c.Value;
        EXPECT_EQ(profile->SupportedDecoders, c.Read) << c.Value;
        EXPECT_EQ(profile->PhoneSerial, "12") << c.Value;
        std::filesystem::remove_all(root);
    }
}

// veksim refuses a terminal root that does not exist unless told to create
// it; a root that exists is a terminal even before anything ran in it.
TEST(Veksim, ARootMustExistUnlessCreated)
{
    // The parent holds a profile from NewRoot and so is itself a terminal root; only the child
    // folder is missing.
    std::filesystem::path parent = NewRoot("");
    const std::filesystem::path missing = parent / "mistyped";
    auto [refused, refusedOutput] = RunTool("--root '" + missing.string() + "' battery 40");
    // Without --create a missing root is refused with exit 1, before any folder or state is made.
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a mistyped root became a terminal";

    auto [created, createdOutput] = RunTool("--root '" + missing.string() + "' --create battery 40");
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    // The state set in the run with --create is kept and read back by a later run.
    EXPECT_NE(RunTool("--root '" + missing.string() + "' status").second.find("battery 40%"), std::string::npos);

    // Prepared for a terminal, nothing of it run yet: driven at once.
    const std::filesystem::path prepared = parent / "prepared";
    std::filesystem::create_directories(prepared);
    // The profile alone makes this folder a terminal root; it has no base folder yet.
    std::ofstream(prepared / "terminal.ini") << "[Power]\nBatteryPercent=70\n";
    auto [driven, drivenOutput] = RunTool("--root '" + prepared.string() + "' ac off");
    EXPECT_EQ(driven, 0);
    auto [shown, status] = RunTool("--root '" + prepared.string() + "' status");
    EXPECT_EQ(shown, 0);
    // PrintStatus writes the battery and ac lines one after the other, which this search relies
    // on.
    EXPECT_NE(status.find("battery 70%\nac off"), std::string::npos) << status;

    // A file is no terminal root, --create or not.
    std::ofstream(parent / "file") << "x";
    // A regular file given as the root fails even with --create.
    EXPECT_EQ(RunTool("--root '" + (parent / "file").string() + "' --create status").first, 1);
    std::filesystem::remove_all(parent);
}

namespace {

// The names in a folder and below it, sorted.
std::vector<std::string> Entries(const std::filesystem::path& folder)
{
    // Lists every path below the folder, relative to it, and sorts the list so that two listings
    // compare equal whatever the directory order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A folder that holds neither the base folder nor a profile (a source tree,
// a mistyped --root) is refused by every command, the runtime's included,
// with a message, and nothing is written into it; help touches no folder.
// --create makes such a folder a terminal root.
TEST(Veksim, RefusesAFolderThatIsNoTerminalRootAndWritesNothingThere)
{
    char pattern[] = "/tmp/veksimXXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    // The base folder sits under demo and not under the root itself, so the root still holds
    // neither a base folder nor a profile.
    std::filesystem::create_directories(folder / "demo" / "Program Files" / "VEK"); // one level too deep
    std::ofstream(folder / "README.md") << "sources\n";
    const std::vector<std::string> before = Entries(folder);
    const std::string root = "--root '" + folder.string() + "' ";
    // Every command, including those that would only talk to the runtime, must exit 1, say why,
    // and leave the listing as it was.
    for (const char* command : { "status", "battery 40", "usb attach network", "key EN", "wait-input --timeout 1" }) {
        auto [status, output] = RunTool(root + command, ErrorOutput::Kept);
        EXPECT_EQ(status, 1) << command;
        EXPECT_NE(output.find("is not a terminal root"), std::string::npos) << command << ": " << output;
        EXPECT_EQ(Entries(folder), before) << command;
    }
    // Help answers with exit 0 and the usage text, and writes nothing; the help forms are handled
    // before the root is checked.
    for (const char* help : { "--help", "-h", "help" }) {
        auto [status, output] = RunTool(root + help);
        EXPECT_EQ(status, 0) << help;
        EXPECT_NE(output.find("usage: veksim"), std::string::npos) << help;
        EXPECT_EQ(Entries(folder), before) << help;
    }
    const std::filesystem::path missing = folder / "nowhere";
    // --help after a --root that does not exist still answers, and no folder is created.
    EXPECT_EQ(RunTool("--root '" + missing.string() + "' --help").first, 0);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The base folder in another letter case counts; --create makes one.
    std::filesystem::create_directories(folder / "demo" / "program files" / "vek");
    EXPECT_EQ(RunTool("--root '" + (folder / "demo").string() + "' battery 40").first, 0);
    // --create on the original folder makes the base folder under the names as written, and a
    // later status run reads back the battery it set.
    EXPECT_EQ(RunTool(root + "--create battery 30").first, 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Program Files" / "VEK"));
    EXPECT_NE(RunTool(root + "status").second.find("battery 30%"), std::string::npos);
    std::filesystem::remove_all(folder);
}

// An edit of the profile applies at once, to exactly the values it changed.
TEST(SimulatorControl, AProfileEditChangesTheValuesItChangesAtOnce)
{
    // The profile gives the battery, the WLAN quality and the keyboard mode, the three values that
    // the edits below change or leave.
    std::filesystem::path root = NewRoot("[Power]\nBatteryPercent=80\n[Wlan]\nQuality=20\n[Keyboard]\nMode=numeric\n");
    Platform::SetTerminalRoot(root);
    auto opened = SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(opened.Ok());
    SimulatorControl& control = *opened.Value();
    // This makes the battery differ from the profile's 80, so the next edit can show that a value
    // the edit did not touch stays as set.
    control.SetBatteryPercent(15); // as veksim would
    const uint32_t seen = control.GetChangeCount();

    // Rewrites the profile in place: the quality and the mode change, while the battery line stays
    // at 80.
    std::ofstream(root / "terminal.ini") << "[Power]\nBatteryPercent=80\n[Wlan]\nQuality=7\n[Keyboard]\nMode=alpha\n";
    // The getters see the edit without any reload call.
    EXPECT_EQ(control.GetWlanQuality(), 7);
    EXPECT_TRUE(control.IsAlphaMode());
    EXPECT_EQ(control.GetKeyMapMode(), 0); // the keypad follows the mode
    EXPECT_EQ(control.GetBatteryPercent(), 15); // the edit left the battery alone
    EXPECT_NE(control.GetChangeCount(), seen); // waiters hear of the edit

    std::ofstream(root / "terminal.ini") << "[Power]\nBatteryPercent=60\n[Wlan]\nQuality=7\n[Keyboard]\nMode=alpha\n";
    // This edit does change the battery line, so the profile's 60 replaces the 15 set earlier.
    EXPECT_EQ(control.GetBatteryPercent(), 60);
    std::filesystem::remove(root / "terminal.ini"); // back to the defaults: every fact differs or not
    // With the profile removed, the values fall back to the defaults.
    EXPECT_EQ(control.GetWlanQuality(), TerminalProfile::Defaults().WlanQuality);
    std::filesystem::remove_all(root);
}
