// The parameter instructions in the runtime program itself: `vek` started
// headless on a terminal root of its own (the simulated terminal behind its
// device libraries) runs a script, which writes what it read into a data
// file that is read back after the program has ended.
#include "app/tests/VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class ParamProgram : public VekTest::VekProgramFixture {
protected:
    // Runs script to its end; the lines it wrote to the data file "LG".
    std::string RunScript(const std::string& script)
    {
        WriteSystemProgram(script);
        VekTest::VekProcess& vek = StartVek();
        EXPECT_EQ(vek.WaitForExit(), kExitEnded);
        return ReadFile("Program Files/VEK/Projects/Default/LG.dat");
    }
    // Runs veksim on this terminal root; its exit status.
    int Veksim(const std::string& arguments)
    {
        const std::string veksim = (VekTest::ProgramFolder() / "veksim").string() + " --root '" + m_root.string() + "' ";
        return std::system((veksim + arguments).c_str());
    }
};

TEST_F(ParamProgram, NamedSystemParametersReachTheSimulatedTerminal)
{
    // Backlight brightness and time-outs, the scan service's host mode, the
    // terminal's facts, a system variable by name; a name the get side does
    // not know reads "?" and fails, a mode the scan service refuses fails.
    // The battery rows are the time-outs on battery power: the backlight's
    // and the terminal's suspend.
    const std::string lines = RunScript(
        "PGS|G|DEVICE_BRIGHTNESS|A1|BATTERY_BACKLIGHT_TIMEOUT|A2|BATTERY_SUSPEND_TIMEOUT|A3\r\n"
        "PGS|S|DEVICE_BRIGHTNESS|2|BATTERY_BACKLIGHT_TIMEOUT|30|AC_BACKLIGHT_TIMEOUT|60|SCANSVC_RS232|CDC;19200\r\n"
        "VMV|Z1|&99\r\n"
        "PGS|S|battery_suspend_timeout|120\r\n"
        "VMV|Z4|&99\r\n"
        "PGS|G|DEVICE_BRIGHTNESS|B1|BATTERY_BACKLIGHT_TIMEOUT|B2|AC_BACKLIGHT_TIMEOUT|B3|scansvc_rs232|B4\r\n"
        "PGS|G|BATTERY_SUSPEND_TIMEOUT|B5\r\n"
        "VMV|Z2|&99\r\n"
        "PGS|G|SYS_MANUFACTURER|C1|sys_screen_width|C2|SYS_SCREEN_HEIGHT|C3|VEK_LOG_LISTENER|C4|NO_SUCH_NAME|C5\r\n"
        "VMV|Z3|&99\r\n"
        "PGS|S|SCANSVC_RS232|NOT_A_MODE\r\n"
        "VMV|Z5|&99\r\n"
        "VMV|C6|before\r\n"
        "PGS|S|95|from a name\r\n"
        "PGS|G|95|C6\r\n"
        "FWR|LG|F|&A1;&A2;&A3;&Z1;&Z4\r\n"
        "FWR|LG|F|&B1;&B2;&B3;&B4;&B5;&Z2\r\n"
        "FWR|LG|F|&C1;&C2;&C3;&C4;&C5;&Z3;&Z5;&C6\r\n");
    EXPECT_EQ(lines, "000005;-00001;000180;0;0\r\n"
                     "000002;000030;000060;CDC;19200;000120;0\r\n"
                     "MOT;000240;000320;27015;?;1;1;from a name\r\n");
}

TEST_F(ParamProgram, TheKeyboardModeIsTheKeyboardStateVariable)
{
    // PGS has no name for the keyboard mode: its pairs reach system variable
    // 01, the keyboard state, which the simulated keyboard driver keeps (the
    // profile starts it numeric).
    const std::string lines = RunScript("PGS|G|01|A1\r\n"
                                        "PGS|S|01|a\r\n"
                                        "PGS|G|01|A2\r\n"
                                        "PGS|S|01|N\r\n"
                                        "PGS|G|01|A3\r\n"
                                        "PGS|S|01|A\r\n"
                                        "FWR|LG|F|&A1;&A2;&A3;&01\r\n");
    EXPECT_EQ(lines, "N;A;N;A\r\n");
    const std::string command =
        (VekTest::ProgramFolder() / "veksim").string() + " --root '" + m_root.string() + "' status";
    std::string status;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            status += buffer;
        EXPECT_EQ(::pclose(pipe), 0);
    }
    // The simulated terminal's keyboard keeps the mode in its key-state
    // word: the alpha bit (1) set last.
    EXPECT_NE(status.find("state 0x1 "), std::string::npos) << status;
}

TEST_F(ParamProgram, ScreenParametersLayOutTheForm)
{
    // A logical screen of 120 x 160 from (6, 4) on the 240 x 320 screen
    // doubles everything; the text grid's columns are 10 and its lines 20
    // pixels from (3, 2); the form takes the default full-screen mode the
    // script chose, and the status elements, bar mode and second bar's
    // colours are the script's.
    WriteSystemProgram("PSA|4|6|160|120\r\n"
                       "PSC|GXY|20;10|VOXY|2;3\r\n"
                       "PSF|S|W\r\n"
                       "PSE|batt\r\n"
                       "PST|S|1\r\n"
                       "PST|D|2|255:0:0;T\r\n"
                       "PSF|G|A1\r\n"
                       "PST|G|A2\r\n"
                       "FWR|LG|F|&A1;&A2\r\n"
                       "DSF|Laid out|1\r\n"
                       "DST|2|3|1|5|3|||grid\r\n"
                       "DST|005|005|1|5|3|||pixels\r\n"
                       "TWT|30000\r\n");
    VekTest::VekProcess& vek = StartVek();
    (void)WaitForDump("wait-timer=30000");
    const std::string dump = WaitForDump("text=\"pixels\"");
    EXPECT_NE(dump.find("text=\"Laid out\" scale=2.000,2.000"), std::string::npos) << dump;
    EXPECT_NE(dump.find("status-bar=1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("full-screen=0 default-full-screen=0 status-elements=2"), std::string::npos) << dump;
    // The second status bar's colours are kept for it: red text on the
    // window's own colour.
    EXPECT_NE(dump.find("status-bar2-text=#FF0000 status-bar2-background=#FFFFFF"), std::string::npos) << dump;
    // Line 2, column 3: 4 + 2 * (2 + 20) and 6 + 2 * (3 + 2 * 10); 5 columns
    // of 10 and a line of 20, doubled. Pixel 4 is the same without the grid.
    EXPECT_NE(dump.find("rect=52,48,152,88 visible enabled text=\"grid\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("screen-object instruction=ST id=5000 x=52 y=48"), std::string::npos) << dump;
    EXPECT_NE(dump.find("screen-object instruction=ST id=5001 x=14 y=12"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 60000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "W;1\r\n");
}

TEST_F(ParamProgram, SignalStrengthComesFromTheWLanLibraryTheScriptLoaded)
{
    // Before the library is loaded the strength reads 0; the simulated radio
    // of the profile then answers through the library. No RFID library is
    // there to switch on.
    WriteFile("terminal.ini", "[Wlan]\r\nPresent=1\r\nAssociated=1\r\nQuality=20\r\n");
    const std::string lines = RunScript("PGS|G|WIFI_RSSI|A1|RFID_ENABLE|A2\r\n"
                                        "ZCE|WLAN|VekWLanSBL.dll\r\n"
                                        "PGS|G|WIFI_RSSI|A3|wifi_signal_strength|A4\r\n"
                                        "PGS|S|RFID_ENABLE|on\r\n"
                                        "VMV|Z1|&99\r\n"
                                        "FWR|LG|F|&A1;&A2;&A3;&A4;&Z1\r\n");
    EXPECT_EQ(lines, "00000;0;-00070;-00070;1\r\n");
}

TEST_F(ParamProgram, TheScannerRowsAndSymbologiesGoToTheScannerLibraryTheScriptLoaded)
{
    // Without the library the Bluetooth scanner reads "?" and PBS leaves
    // variable 99 alone. With it: the Bluetooth scanner and named parameters
    // this terminal's library does not provide fail; a symbology's
    // parameters and switch round trip, an unknown one fails; the last scan
    // (veksim scans a label while the script waits) reads back with its
    // type and AIM code.
    WriteSystemProgram("PGS|G|SCAN_ISBTCONNECTED|A1\r\n"
                       "PGS|S|99|5\r\n"
                       "PBS|S|EA8|Y|N\r\n"
                       "VMV|A2|&99\r\n"
                       "ZCE|SCAN|\\Windows\\VekScanSBL.dll\r\n"
                       "PGS|G|SCAN_ISBTCONNECTED|A3\r\n"
                       "PGS|S|SCAN_BTMAC|00:11:22:33:44:55\r\n"
                       "VMV|A4|&99\r\n"
                       "PGS|G|scan_timeout|A5\r\n"
                       "VMV|A6|&99\r\n"
                       "PBS|S|EA8|Y|N\r\n"
                       "VMV|B1|&99\r\n"
                       "PBS|G|EA8|B2|B3\r\n"
                       "PBS|S|EA8|N|e\r\n"
                       "VMV|B4|&99\r\n"
                       "PBS|G|EA8|B5|B6\r\n"
                       "PBS|S|XYZ|N|Y\r\n"
                       "VMV|B7|&99\r\n"
                       "PBS|G|XYZ|B8\r\n"
                       "VMV|B9|&99\r\n"
                       "BKP|_S|k1|5000|t1\r\n"
                       "BLB|k1\r\n"
                       "PGS|G|SCAN_LAST_DATA|C1|SCAN_LAST_TYPE|C2|SCAN_LAST_AIM|C3\r\n"
                       "BLB|t1\r\n"
                       "FWR|LG|F|&A1;&A2;&A3;&A4;&A5;&A6\r\n"
                       "FWR|LG|F|&B1;&B2;&B3;&B4;&B5;&B6;&B7;&B8;&B9\r\n"
                       "FWR|LG|F|&C1;&C2;&C3\r\n");
    VekTest::VekProcess& vek = StartVek();
    ASSERT_EQ(Veksim("wait-input --timeout 60"), 0);
    ASSERT_EQ(Veksim("scan EAN13 4006381333931"), 0);
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "?;5;N;1;?;1\r\n"
                                                                     "0;Y;;N;0;N;;Y;1;?;1\r\n"
                                                                     "4006381333931;E13;E0\r\n");
}

TEST_F(ParamProgram, TheScannerVariablesAreTheLoadedScannersSettings)
{
    // Before the load the beep time reads 0 and no decoder is on; after it
    // the beep time, the check mask (only decoders with a check digit keep
    // "Y") and the reader's aim and focus are written and read back.
    const std::string lines = RunScript("VMV|A1|&05\r\n"
                                        "VMV|A2|&20\r\n"
                                        "ZCE|SCAN|\\Windows\\VekScanSBL.dll\r\n"
                                        "VCP|05|250|1252|1252\r\n"
                                        "VMV|A3|&05\r\n"
                                        "VCP|21|YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY|1252|1252\r\n"
                                        "VMV|A4|&21\r\n"
                                        "VCP|22|200;3;Y|1252|1252\r\n"
                                        "VMV|A5|&22\r\n"
                                        "FWR|LG|F|&A1;&A2;&A3;&A4;&A5\r\n");
    EXPECT_EQ(lines, "0;" + std::string(44, 'N') + ";250;YYYNNNYYNNNNY" + std::string(19, 'N') + ";200;3;Y\r\n");
}

TEST_F(ParamProgram, TheAgentFlagIsSetAndReadByTheScript)
{
    // The runtime makes its agent link only when something needs it, so a
    // flag cleared first reads back "N"; set again, the link is made.
    const std::string lines = RunScript("PGS|S|VEK_AGENT|N\r\n"
                                        "PGS|G|VEK_AGENT|A1\r\n"
                                        "PGS|S|VEK_AGENT|Y\r\n"
                                        "PGS|G|VEK_AGENT|A2\r\n"
                                        "FWR|LG|F|&A1;&A2\r\n");
    EXPECT_EQ(lines, "N;Y\r\n");
}

TEST_F(ParamProgram, TheClockAndTheRegionalSettingsAreTheRuntimesOwn)
{
    // The clock moves the terminal's offset (the manual clock stands still,
    // so the time reads back exactly); month and day names follow the
    // language and numbers the decimal separator, whatever the host's locale.
    const std::string lines = RunScript("PGD|S|20310405060708\r\n"
                                        "PGD|G|A1\r\n"
                                        "PGL|S|F|4|2|2|2\r\n"
                                        "MDF|A2|20310405|%A %d %B %Y|%Y%M%D\r\n"
                                        "MOP|A3|+|1|0,5||Z|3|2\r\n"
                                        "PGL|G|B1|B2|B3|B4|B5\r\n"
                                        "PGL|S|D||1|1|4\r\n"
                                        "MDF|A4|20310405|%A %d %B %Y|%Y%M%D\r\n"
                                        "MOP|A5|+|1|0,5||Z|3|2\r\n"
                                        "PGL|G|B6|B7|B8|B9|C1\r\n"
                                        "PGL|S|E\r\n"
                                        "MDF|A6|20310405|%A %d %B %Y|%Y%M%D\r\n"
                                        "PGD|G|A7\r\n"
                                        "FWR|LG|F|&A1;&A2;&A3;&A4;&A5;&A6;&A7\r\n"
                                        "FWR|LG|F|&B1&B2&B3&B4&B5;&B6&B7&B8&B9&C1\r\n");
    EXPECT_EQ(lines, "20310405060708;Samedi 5 Avril 2031;001,50;Zaterdag 5 April 2031;001.50;"
                     "Saturday 5 April 2031;20310405060708\r\n"
                     "14222;24111\r\n");
    // The host's own clock was never touched.
    EXPECT_LT(std::time(nullptr), 1900000000);
}

TEST_F(ParamProgram, TheTerminalIdentifierAndTheLogListenerAreSaved)
{
    // The identifier goes into VEK.cfg with the settings, the listener's port
    // and log-in mode into device.ini [LOG] (a save flag "N" changes only the
    // running logger).
    const std::string lines = RunScript("PGT|S|5|x|?\r\n"
                                        "PLG|S|N|3000\r\n"
                                        "PLG|G||A1|A2\r\n"
                                        "PLG|S|Y|2000|open\r\n"
                                        "PLG|G||A3|A4\r\n"
                                        "FWR|LG|F|&A1;&A2;&A3;&A4\r\n");
    EXPECT_EQ(lines, "03000;CHAP;02000;NONE\r\n");
    const std::string ini = ReadFile("Program Files/VEK/Runtime/device.ini");
    EXPECT_NE(ini.find("[LOG]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Listener = 2000"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Authentication = OPEN"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Password"), std::string::npos) << ini;
    // A second run reads the identifier back from the settings record.
    std::filesystem::remove(m_root / "Program Files/VEK/Projects/Default/LG.dat");
    const std::string second = RunScript("PGS|S|VEK_AGENT|N\r\nVMV|A1|&71\r\nFWR|LG|F|&A1\r\n");
    EXPECT_EQ(second, "005\r\n");
}

TEST_F(ParamProgram, PathAliasesNameTheTerminalsMediaAndTheSystemFolder)
{
    WriteFile("terminal.ini", "[Storage]\r\nVolumes=Storage Card\r\n");
    WriteFile("Storage Card/readme.txt", "card");
    const std::string lines = RunScript("PFD|S|card|#SC|sys|.\\Sub|ram|#RD\r\n"
                                        "PFD|G|CARD|A1|SYS|A2|da*ta|A3\r\n"
                                        "FWR|LG|F|&A1;&A2\r\n");
    EXPECT_EQ(lines, "\\Storage Card\\;\\Program Files\\VEK\\System\\Sub\\\r\n");
}

TEST_F(ParamProgram, KeyMapsTranslateTheKeysATesterPresses)
{
    // Each round maps F1 and waits for the key it is mapped to; veksim
    // presses F1 once the script waits. The defined map ("S") serves while
    // the map of lookups ("P") is empty; once "P" holds a pair, it serves.
    WriteSystemProgram("PKM|S|U|F1|F3\r\n"
                       "BKP|F3|k1|F1|u1|5000|t1\r\n"
                       "BLB|u1\r\n"
                       "FWR|LG|F|unmapped\r\n"
                       "BLB|k1\r\n"
                       "FWR|LG|F|&97;&98\r\n"
                       "PKM|P|A|F1|F4\r\n"
                       "BKP|F4|k2|F3|u2|5000|t1\r\n"
                       "BLB|u2\r\n"
                       "FWR|LG|F|by the defined map\r\n"
                       "BLB|k2\r\n"
                       "FWR|LG|F|&97;&98\r\n"
                       "BSK|e\r\n"
                       "BLB|t1\r\n"
                       "FWR|LG|F|timeout\r\n"
                       "BLB|e\r\n");
    VekTest::VekProcess& vek = StartVek();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Veksim("wait-input --timeout 60"), 0) << round;
        ASSERT_EQ(Veksim("key F1"), 0) << round;
    }
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "KB;F3\r\nKB;F4\r\n");
}

TEST_F(ParamProgram, IniFilesAreEditedLineByLineAndRegistryValuesRoundTrip)
{
    // Comments, blank and unknown lines and the order stay; a key of another
    // case is a new line of its section, a missing section is appended with
    // its key; "*" lists a section's key lines. Registry values of every type
    // are written, read back with their type letters, and kept in the
    // terminal's registry for the next run.
    WriteFile("My Documents/app.ini", "; settings of the app\r\n"
                                      "[Main]\r\n"
                                      "Key=old\r\n"
                                      "; a note\r\n"
                                      "Other=2\r\n"
                                      "\r\n"
                                      "[Next]\r\n"
                                      "Alpha=1\r\n");
    const std::string lines = RunScript(
        "PXS|S|\\My Documents\\app.ini|main|Key|new||MAIN|key|lower||Added|Z|zz\r\n"
        "VMV|A1|&99\r\n"
        "PXS|G|\\My Documents\\app.ini|Main|*|A2\r\n"
        "VMV|A3|&98\r\n"
        "PXS|G|\\My Documents\\app.ini|added|Z|A4||Next|Missing|A5\r\n"
        "VMV|A6|&99\r\n"
        "VMV|A7|&95\r\n"
        "PXS|S|%REG|HKEY_LOCAL_MACHINE\\Software\\App|Count|12||HKEY_LOCAL_MACHINE\\Software\\App|Name|twelve|S\r\n"
        "PXS|S|%REG|HKEY_LOCAL_MACHINE\\Software\\App|Path|%TEMP%\\x|E|HKEY_LOCAL_MACHINE\\Software\\App|List|one|M\r\n"
        "PXS|S|%REG|HKEY_LOCAL_MACHINE\\Software\\App|Raw|ab\\01|B\r\n"
        "VMV|B1|&99\r\n"
        "PXS|G|%REG|HKEY_LOCAL_MACHINE\\Software\\App|Count|C1|D1|HKEY_LOCAL_MACHINE\\Software\\App|Name|C2|D2\r\n"
        "PXS|G|%REG|HKEY_LOCAL_MACHINE\\Software\\App|Path|C3|D3|HKEY_LOCAL_MACHINE\\Software\\App|Raw|C4|D4\r\n"
        "VMV|B2|&99\r\n"
        "FWR|LG|F|&A1;&A3;&A4;&A6;&A7\r\n"
        "FWR|LG|F|&B1;&B2;&C1&D1;&C2&D2;&C3&D3;&C4&D4\r\n"
        "FWR|LG|F|&A2\r\n");
    EXPECT_EQ(ReadFile("My Documents/app.ini"), "; settings of the app\r\n"
                                                "[Main]\r\n"
                                                "Key=new\r\n"
                                                "; a note\r\n"
                                                "Other=2\r\n"
                                                "\r\n"
                                                "key=lower\r\n"
                                                "[Next]\r\n"
                                                "Alpha=1\r\n"
                                                "[Added]\r\n"
                                                "Z=zz\r\n");
    EXPECT_EQ(lines, "0;000003;zz;1;value name not found\r\n"
                     "0;0;12D;twelveS;%TEMP%\\xE;ab\x01"
                     "B\r\n"
                     "Key=new\r\nOther=2\r\nkey=lower\r\n\r\n");
    // A second run of the runtime finds the values in the terminal's registry.
    std::filesystem::remove(m_root / "Program Files/VEK/Projects/Default/LG.dat");
    const std::string second =
        RunScript("PXS|G|%REG|hkey_local_machine\\Software\\App|List|A1|A2|HKEY_LOCAL_MACHINE\\Software\\App|Count|A3|A4\r\n"
                  "FWR|LG|F|&A2;&A3;&A4\r\n");
    EXPECT_EQ(second, "M;12;D\r\n");
}

TEST_F(ParamProgram, TheParametrisedInputTimesOutAfterItsIntervalUnlessCleared)
{
    // An input field waits; with PIN's interval the time-out branches to its
    // label and marks variable 97 "TO". After PIN|0 the field waits however
    // long the clock runs, and veksim's keys end it.
    WriteSystemProgram("PIN|3000|T1\r\n"
                       "DSF|First|1\r\n"
                       "DBI|1|1|1|15|3|||A1||3\r\n"
                       "FWR|LG|F|no time-out\r\n"
                       "BLB|T1\r\n"
                       "FWR|LG|F|T1;&97;&98\r\n"
                       "PIN|0|T2\r\n"
                       "DSF|Second|1\r\n"
                       "DBI|1|1|1|15|3|||A2||3\r\n"
                       "FWR|LG|F|entered;&A2\r\n"
                       "BSK|E\r\n"
                       "BLB|T2\r\n"
                       "FWR|LG|F|T2\r\n"
                       "BLB|E\r\n");
    VekTest::VekProcess& vek = StartVek();
    ASSERT_EQ(Veksim("wait-input --timeout 60"), 0);
    // The field may arm its time-out again while it is being set up, so the
    // clock moves in steps until the second form shows; it never shows
    // before the interval has passed. Once the clock has run far enough, the
    // runtime is given real time (generous under a slow build) to get there.
    uint64_t advanced = 0;
    bool second = false;
    std::string dump;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!second && std::chrono::steady_clock::now() < deadline) {
        if (advanced < 20000) {
            ASSERT_EQ(Control("advance 500"), "OK\n");
            advanced += 500;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        dump = Control("dump");
        second = dump.find("text=\"Second\"") != std::string::npos;
    }
    ASSERT_TRUE(second) << "no time-out after " << advanced << " ms\n" << dump;
    EXPECT_GE(advanced, 3000u);
    ASSERT_EQ(Veksim("wait-input --timeout 60"), 0);
    EXPECT_EQ(Control("advance 60000"), "OK\n");
    ASSERT_EQ(Veksim("key 7 EN"), 0);
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "T1;TO;?\r\nentered;7\r\n");
}

} // namespace
