// The special, extended-script and reserved instructions in the runtime
// program itself: `vek` started headless on a terminal root of its own
// translates a file, writes its log line, calls JScript functions through
// the script enabler library, reads its components' versions, switches the
// desktop link and ends with the terminal's reboot status.
#include "app/tests/VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class SpecialProgram : public VekTest::VekProgramFixture {
protected:
    static constexpr const char* kProject = "Program Files/VEK/Projects/Default/";

    int Veksim(const std::string& arguments)
    {
        const std::string veksim = (VekTest::ProgramFolder() / "veksim").string() + " --root '" + m_root.string() + "' ";
        return std::system((veksim + arguments).c_str());
    }
};

TEST_F(SpecialProgram, TheRuntimeTranslatesLogsCallsAScriptAndEndsForAReboot)
{
    WriteFile(std::string(kProject) + "project.loc", "GREETING|Good morning\r\n");
    // The placeholder straddles the first 512-byte block.
    WriteFile(std::string(kProject) + "in.txt", std::string(505, '.') + "@{GREETING}" + std::string(100, '.'));
    WriteFile(std::string(kProject) + "calc.js",
        "function Total(price, count) { return (Number(price) * Number(count)).toFixed(2); }\r\n");
    WriteSystemProgram("PDL|S|Y\r\n"
                       "SFC|TR|in.txt|out.txt\r\n"
                       "VMV|A0|&99&96&97\r\n"
                       "SLG|Stock counted by the script\r\n"
                       "XES|calc.js|Total|A1|2.50|4\r\n"
                       "VMV|A2|&99\r\n"
                       "XES|calc.js|Missing|A3\r\n"
                       "VMV|A4|&99 &98\r\n"
                       "XES|calc.vbs|Total|A5\r\n"
                       "VMV|A6|&99 &98\r\n"
                       "ZVR|SCRIPT|B1|NONE|B2\r\n"
                       "ZAS|W|Y\r\n"
                       "ZAS|R|B3\r\n"
                       "ZAS|W|N\r\n"
                       "ZAS|R|B4\r\n"
                       "FWR|LG|F|&A0;&A1;&A2\r\n"
                       "FWR|LG|F|&A4\r\n"
                       "FWR|LG|F|&A6\r\n"
                       "FWR|LG|F|&B1;&B2;&B3;&B4\r\n"
                       "ZRZ\r\n"
                       "FWR|LG|F|after the reset\r\n"
                       "SRB|W\r\n"
                       "FWR|LG|F|never written\r\n");
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitReboot);
    EXPECT_EQ(ReadFile(std::string(kProject) + "out.txt"),
        std::string(505, '.') + "Good morning" + std::string(100, '.'));
    EXPECT_EQ(ReadFile(std::string(kProject) + "LG.dat"),
        "0000001000001;10.00;000000\r\n"
        "000001 Unknown function [0x80020006]\r\n"
        "000001 Unsupported scripting language (VBScript) [0x80004005]\r\n"
        "3.10.1 w5;n/a;Y;N\r\n"
        "after the reset\r\n");
    const std::string log = ReadFile("My Documents/Vek.log/VekClient001.log");
    EXPECT_NE(log.find("\tLOG\tStock counted by the script\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Terminal reboot (warm)"), std::string::npos) << log;
}

TEST_F(SpecialProgram, TheLocalBluetoothAddressComesFromTheSimulatedStack)
{
    // The radio sits on the WLAN module: its address is the WLAN MAC with
    // the last byte one higher. The stack answers only while the scan
    // service runs, which the script switches on (and then waits 10 s of the
    // runtime's clock for it to settle).
    WriteFile("terminal.ini", "[Wlan]\nMac=00-A0-F8-12-34-56\n");
    ASSERT_EQ(Veksim("bluetooth on"), 0);
    WriteSystemProgram("PGS|G|BLUETOOTH_LOCAL_ADDRESS|A0\r\n"
                       "VMV|A1|&99\r\n"
                       "PGS|S|BLUETOOTH_SCANSVC|1\r\n"
                       "PGS|G|BLUETOOTH_LOCAL_ADDRESS|A2\r\n"
                       "VMV|A3|&99\r\n"
                       "FWR|LG|F|&A0;&A1;&A2;&A3\r\n");
    VekTest::VekProcess& vek = StartVek();
    // The clock moves on until the script has ended: whenever its wait
    // begins, the advances after it end it.
    const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
    while (vek.IsRunning() && std::chrono::steady_clock::now() < deadline) {
        (void)Control("advance 1000");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile(std::string(kProject) + "LG.dat"), "?;1;00:A0:F8:12:34:57;0\r\n");
}

TEST_F(SpecialProgram, AScriptFailureTheEngineLeavesUnexplainedIsStillReported)
{
    // An enabler whose engine fails the call as a script error while its
    // error object says number 0.
    const std::filesystem::path programs = ProgramFolderWithout({"VekCEScript.so"});
    std::filesystem::copy_file(VekTest::ProgramFolder() / "VekSilentScript.so", programs / "VekCEScript.so");
    WriteFile(std::string(kProject) + "calc.js", "function Total() { return 1; }\r\n");
    WriteSystemProgram("VMV|A1|kept\r\n"
                       "XES|calc.js|Total|A1\r\n"
                       "FWR|LG|F|&99;&98;&A1\r\n");
    VekTest::VekProcess& vek = StartVek(programs);
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile(std::string(kProject) + "LG.dat"), "000001;Error executing script;kept\r\n");
}

} // namespace
