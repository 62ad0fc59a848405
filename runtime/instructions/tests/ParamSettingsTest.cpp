// The general, log and system parameters run by scripts in-process: what each
// statement leaves in its result variable and in variable 99, and the
// argument errors, which stop only their own statement.
#include "MathTimerFixture.h"

#include "foundation/DateTimeSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;

// One statement; "@" stands for a result variable that holds "old" before
// it runs (a statement without "@" still gets one, left as it is). Error is
// the text of the box the statement shows, empty for none; status is
// variable 99 right after the statement.
struct Case {
    std::string Statement;
    std::string Result;
    std::string Status;
    std::wstring Error;
};

class ParamSettings : public InstructionScriptFixture {
protected:
    void RunCases(const std::vector<Case>& cases)
    {
        ASSERT_LE(cases.size(), 130u);
        std::string script;
        std::vector<std::wstring> errors;
        for (size_t i = 0; i < cases.size(); ++i) {
            std::string statement = cases[i].Statement;
            if (const size_t at = statement.find('@'); at != std::string::npos)
                statement.replace(at, 1, Name('A', i));
            // Variable 99 is "0" before each statement, so a statement that
            // leaves it alone shows "0".
            script += "VMV|" + Name('A', i) + "|old\r\nPGS|S|99|0\r\n" + statement + "\r\n";
            script += "VMV|" + Name('N', i) + "|&99\r\n";
            if (!cases[i].Error.empty())
                errors.push_back(cases[i].Error);
        }
        Start(script);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(Errors(), errors);
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(Variable(Name('A', i)), cases[i].Result) << cases[i].Statement;
            EXPECT_EQ(Variable(Name('N', i)), cases[i].Status) << cases[i].Statement;
        }
    }

    // Results in A0 to M9, statuses in N0 to Z9.
    static std::string Name(char first, size_t i)
    {
        return {static_cast<char>(first + i / 10), static_cast<char>('0' + i % 10)};
    }
};

TEST_F(ParamSettings, RegionalSettingsAndTheirArgumentErrors)
{
    RunCases({
        {"PGL|G|@", "3", "0", L""},
        {"PGL|S|E||2", "old", "0", L""},
        {"PGL|G|||@", "2", "0", L""},
        {"PGL|G||@", "4", "0", L""}, // the year form stays
        {"PGL|S|||||4", "old", "0", L""},
        {"PGL|G|||||@", "1", "0", L""}, // no separator reads as 1
        {"PGL|S|||||2", "old", "0", L""},
        {"PGL|G|||||@", "2", "0", L""},
        {"PGL|S|||||7", "old", "0", L"Invalid parameter #6"},
        {"PGL|S|X", "old", "0", L"Invalid parameter #2"},
        {"PGL|S||5", "old", "0", L"Invalid parameter #3"},
        {"PGL|S|||3", "old", "0", L"Invalid parameter #4"},
        {"PGL|S||||x", "old", "0", L"Invalid parameter #5"},
        // Steps before a failing one stay applied.
        {"PGL|S|D|3|1|2|9", "old", "0", L"Invalid parameter #6"},
        {"PGL|G|@", "2", "0", L""},
        {"PGL|G|||||@", "2", "0", L""},
        {"PGD|S|20311305060708", "old", "0", L"Invalid parameter #2"},
        {"PGD|G", "old", "0", L"Bad number of parameters"},
        {"PGC|S|1250", "old", "0", L""},
        {"PGC|G|@", "1250", "0", L""},
        {"PGC|S|x", "old", "0", L"Invalid parameter #2"},
        {"PGC|G|?", "old", "0", L"Invalid parameter #2"},
    });
    EXPECT_EQ(m_interpreter->GetDateStyle(), 3);
    EXPECT_EQ(DateTimeSettings::GetLanguage(), 2);
}

TEST_F(ParamSettings, TerminalSettingsLogAndPathAliases)
{
    RunCases({
        {"PGT|S|5|x|?", "old", "0", L""},
        {"PGT|S|0", "old", "0", L"Invalid parameter #2"},
        {"PGT|S|256", "old", "0", L"Invalid parameter #2"},
        {"PGT|S|", "old", "0", L""},
        {"PDL|S|YES", "old", "0", L"Invalid parameter #2"},
        {"PDL|S|y|300", "old", "0", L""},
        {"PDL|G|@", "N", "0", L""},
        {"PDL|G|99", "old", "0", L"Invalid parameter #2"},
        {"PDL|S|Y|70000", "old", "0", L"Invalid parameter #3"},
        {"PFD|S|data|\\Temp", "old", "0", L""},
        {"PFD|G|DATA|@", "\\Temp\\", "0", L""},
        {"PFD|S|da*ta|\\Other", "old", "0", L""},
        {"PFD|G|da*ta|@", "", "0", L""},
        {"PFD|S||\\Default", "old", "0", L""},
        {"PFD|G|DEFAULT|@", "\\Default\\", "0", L""},
        {"PFD|S|data|\\A|x", "old", "0", L"Bad number of parameters"},
        // The port argument must be there, even empty: a plain runtime error.
        {"PLG|S|N", "old", "0", L"VEK Exception (system.sys line 67)"},
        {"PLG|S|N||CHAP|" + std::string(65, 'p'), "old", "0", L"Invalid parameter #5"},
        {"PLG|G||@", "27015", "0", L""},
    });
    EXPECT_EQ(m_interpreter->GetTerminalId(), 5);
}

TEST_F(ParamSettings, NamedSystemParametersWithoutTheirLibraries)
{
    RunCases({
        // Unknown names and refused values stop the statement at the value.
        {"PGS|S|NO_SUCH_NAME|1", "old", "0", L"Invalid parameter #3"},
        {"PGS|S|VEK_AGENT|Y|NO_SUCH_NAME|1|@|x", "old", "0", L"Invalid parameter #5"},
        {"PGS|S|RFID_ENABLE|yes", "old", "0", L"Invalid parameter #3"},
        {"PGS|S|MICROPHONE_BOOST|", "old", "0", L"Invalid parameter #3"},
        {"PGS|S|MAX_AUDIO_VOLUME|loud", "old", "0", L"Invalid parameter #3"},
        {"PGS|S|VEK_AGENT", "old", "0", L"Invalid parameter #3"},
        {"PGS|S|VEK_AGENT|Y|BEEP_VOLUME", "old", "0", L"Invalid parameter #5"},
        {"PGS|S|SCAN_X|1", "old", "0", L"Invalid parameter #3"},
        // Missing libraries only fail.
        {"PGS|S|RFID_ENABLE|on", "old", "1", L""},
        {"PGS|S|BT_RADIOMODE|", "old", "1", L""},
        {"PGS|S|BT_RADIOMODE|x", "old", "1", L""},
        {"PGS|S|SCAN_BTMAC|00:11", "old", "1", L""},
        {"PGS|G|RFID_ENABLE|@", "0", "0", L""},
        {"PGS|G|BT_RADIOMODE|@", "O", "0", L""},
        {"PGS|G|WIFI_RSSI|@", "00000", "0", L""},
        {"PGS|G|SCAN_ISBTCONNECTED|@", "?", "0", L""},
        {"PGS|G|SCAN_DECODER|@", "?", "1", L""},
        {"PGS|G|NO_SUCH_NAME|@", "?", "1", L""},
        // Names ignore case; system variables are read and written by name,
        // and a system variable receives nothing.
        {"PGS|S|default_btmac|00:A0:F8:12:34:56", "old", "0", L""},
        {"PGS|G|Default_BTMac|@", "00:A0:F8:12:34:56", "0", L""},
        {"PGS|S|98|by name", "old", "0", L""},
        {"PGS|G|98|@", "by name", "0", L""},
        {"PGS|G|NO_SUCH_NAME|98", "old", "0", L""},
        {"PGS|G|VEK_STACK_DEPTH|@", "000000", "0", L""},
        {"PGS|G|VEK_LOG_LISTENER|@", "27015", "0", L""},
        {"PGS|G|CONNECTION_STATUS_BTDIRECT|@", "0", "0", L""},
    });
}

TEST_F(ParamSettings, BarcodeParametersWithoutAScannerLibrary)
{
    RunCases({
        // A set leaves variable 99 as it was ("1" here), a get sets "0".
        {"PGS|S|99|1\r\nPBS|S|EAN13|x", "old", "1", L""},
        {"PGS|S|99|1\r\nPBS|G|EAN13|@|@", "old", "0", L""},
        {"PGS|S|99|1\r\nPBE|S|anything", "old", "1", L""},
        {"PBS|S|EAN13", "old", "0", L"Bad number of parameters"},
        {"PBE|G", "old", "0", L"Bad number of parameters"},
        {"PBS|x|EAN13|x", "old", "0", L"Invalid parameter #1"},
    });
}

TEST_F(ParamSettings, KeyMapsAndTheParametrisedInputsTimeOut)
{
    CVekDeviceWrappers devices;
    CVekRuntimeKeys keys{devices};
    m_shell.SetRuntimeKeys(&keys);
    RunCases({
        {"PKM|P|R|F1|XA|TG|S1", "old", "0", L""},
        {"PKM|S|A|^a|EN", "old", "0", L""},
        // An unknown name stops the statement there; pairs before it stay.
        {"PKM|P|A|F2|F3|F4|ZZ", "old", "0", L"Invalid parameter #6"},
        {"PKM|P|A|F10|F3", "old", "0", L"Invalid parameter #3"},
        {"PKM|P|U", "old", "0", L"Invalid parameter #2"},
        {"PKM|X|R", "old", "0", L"Invalid parameter #1"},
        {"PKM|P|Q", "old", "0", L"Invalid parameter #2"},
        {"PKM|P|R|F1", "old", "0", L"Bad number of parameters"},
        {"PIN|2000|first|0|second|3000|third", "old", "0", L""},
        {"PIN|5", "old", "0", L"Bad number of parameters"},
    });
    // The map of lookups holds F1 -> user key 10, the toggle (stored as its
    // mapped code) -> shift F1, and F2 -> F3 from the statement that failed.
    const std::vector<std::pair<uint32_t, uint32_t>> mapped = {
        {0x700000, 0x200A0000}, {0x80220000, 0x01700000}, {0x710000, 0x720000}};
    for (const auto& [from, to] : mapped) {
        uint32_t code = from;
        EXPECT_TRUE(keys.TranslateKey(code)) << std::hex << from;
        EXPECT_EQ(code, to) << std::hex << from;
    }
    uint32_t unmapped = 0x730000; // F4: its pair failed
    EXPECT_FALSE(keys.TranslateKey(unmapped));
    EXPECT_EQ(keys.GetInputKeys().GetIntervalMs(), 3000u);
    EXPECT_EQ(keys.GetInputKeys().GetTimeoutCommand(), "BSK|third");
    m_interpreter.reset(); // before the keys it used
}

TEST_F(ParamSettings, AnInputTimeOutOfZeroClearsTheTable)
{
    CVekDeviceWrappers devices;
    CVekRuntimeKeys keys{devices};
    m_shell.SetRuntimeKeys(&keys);
    keys.GetInputKeys().SetTimeoutCommand(1000, "BSK|old");
    RunCases({{"PIN|0|LABEL", "old", "0", L""}});
    EXPECT_EQ(keys.GetInputKeys().GetIntervalMs(), 0u);
    EXPECT_EQ(keys.GetInputKeys().GetTimeoutCommand(), "");
    m_interpreter.reset();
}

} // namespace
