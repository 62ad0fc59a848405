#include "platform/TerminalRoot.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/terminal/TerminalProfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using Platform::SimulatorControl;
using Platform::TerminalProfile;

namespace {

std::filesystem::path NewRoot(const std::string& profile)
{
    char pattern[] = "/tmp/veksimXXXXXX";
    std::filesystem::path root = mkdtemp(pattern);
    std::ofstream(root / "terminal.ini") << profile;
    return root;
}

} // namespace

TEST(TerminalProfile, ReadsItsValuesAndKeepsDefaultsForTheRest)
{
    std::filesystem::path root = NewRoot("[Identity]\nOem=Symbol MC9090-G\nOsVersion=5.1.1700\n[Wlan]\nMac=00:a0:f8:12:34:56\n"
                                         "[Power]\nBatteryPercent=250\n[Storage]\nVolumes= Storage Card , Application\n");
    auto profile = TerminalProfile::LoadFrom(root / "terminal.ini");
    ASSERT_TRUE(profile.Ok());
    EXPECT_EQ(profile->OemText, "Symbol MC9090-G");
    EXPECT_EQ(profile->OsMajor, 5u);
    EXPECT_EQ(profile->OsMinor, 1u);
    EXPECT_EQ(profile->OsBuild, 1700u);
    EXPECT_EQ(profile->WlanMac, (std::vector<uint8_t> { 0x00, 0xA0, 0xF8, 0x12, 0x34, 0x56 }));
    EXPECT_EQ(profile->BatteryPercent, 100); // clamped
    EXPECT_EQ(profile->Volumes, (std::vector<std::string> { "Storage Card", "Application" }));
    EXPECT_FALSE(profile->PresetId.empty()); // from the host when not given
    std::filesystem::remove_all(root);
}

TEST(TerminalProfile, RefusesMissingAndOversizedFiles)
{
    std::filesystem::path root = NewRoot("");
    EXPECT_EQ(TerminalProfile::LoadFrom(root / "absent.ini").GetError(), Platform::Error::FileNotFound);
    std::ofstream(root / "big.ini") << std::string(TerminalProfile::kMaxProfileBytes + 1, 'x');
    EXPECT_EQ(TerminalProfile::LoadFrom(root / "big.ini").GetError(), Platform::Error::InvalidData);
    std::filesystem::remove_all(root);
}

TEST(SimulatorControl, LabelQueueIsBoundedAndOrdered)
{
    std::filesystem::path root = NewRoot("");
    auto opened = SimulatorControl::Open(root / ".vekrun");
    ASSERT_TRUE(opened.Ok());
    SimulatorControl& control = *opened.Value();
    EXPECT_EQ(control.InjectLabel('7', "").GetError(), Platform::Error::InvalidParameter);
    EXPECT_EQ(control.InjectLabel('7', std::string(SimulatorControl::kMaxLabelBytes + 1, 'x')).GetError(),
        Platform::Error::InvalidParameter);
    EXPECT_TRUE(control.InjectLabel('7', std::string(SimulatorControl::kMaxLabelBytes, 'x')).Ok());
    for (size_t i = 1; i < SimulatorControl::kMaxQueuedLabels; ++i)
        EXPECT_TRUE(control.InjectLabel('5', std::to_string(i)).Ok());
    EXPECT_EQ(control.InjectLabel('5', "one too many").GetError(), Platform::Error::DiskFull);
    auto first = control.TakeLabel();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Type, '7');
    EXPECT_EQ(first->Data.size(), SimulatorControl::kMaxLabelBytes);
    EXPECT_EQ(control.TakeLabel()->Data, "1");
    control.ClearLabels();
    EXPECT_FALSE(control.TakeLabel().has_value());
    std::filesystem::remove_all(root);
}

// Another process (the command-line tool) changes the state; this process sees it.
TEST(SimulatorControl, IsSharedWithOtherProcesses)
{
    std::filesystem::path root = NewRoot("[Power]\nBatteryPercent=80\nAcOnline=0\n");
    Platform::SetTerminalRoot(root);
    auto opened = SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(opened.Ok());
    SimulatorControl& control = *opened.Value();
    EXPECT_EQ(control.GetBatteryPercent(), 80);
    EXPECT_FALSE(control.IsAcOnline());
    const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
    std::string tool = (folder ? std::filesystem::path(folder) : Platform::GetProgramFolder()) / "veksim";
    std::string prefix = tool + " --root '" + root.string() + "' ";
    uint32_t seen = control.GetChangeCount();
    EXPECT_EQ(std::system((prefix + "battery 15").c_str()), 0);
    EXPECT_EQ(std::system((prefix + "ac on").c_str()), 0);
    EXPECT_EQ(std::system((prefix + "scan EAN13 4006381333931").c_str()), 0);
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
