// The speech instructions in the runtime program itself: `vek` headless loads
// the simulated terminal's voice engine ("VekVoice.dll"), which speaks with
// espeak-ng into the sound device (VEK_AUDIO; its played file is read here),
// hears what `veksim say` tells it and writes each call it takes into the
// run folder's "voice-calls.log".
#include "app/tests/VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class SpeechProgram : public VekTest::VekProgramFixture {
protected:
    void TearDown() override
    {
        ::unsetenv("VEK_AUDIO");
        VekProgramFixture::TearDown();
    }

    // Moves the terminal's clock on in steps of stepMs until done().
    template <typename Done>
    bool AdvanceUntil(Done done, int stepMs = 50)
    {
        for (int step = 0; step < 4000; ++step) {
            if (done())
                return true;
            if (Control("advance " + std::to_string(stepMs)) != "OK\n")
                return done(); // the runtime may have ended meanwhile
        }
        return done();
    }

    int Veksim(const std::string& arguments)
    {
        const std::string veksim =
            (VekTest::ProgramFolder() / "veksim").string() + " --root '" + m_root.string() + "' ";
        return std::system((veksim + arguments).c_str());
    }

    std::string Calls() const { return ReadFile(".vekrun/voice-calls.log"); }
};

uint32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

TEST_F(SpeechProgram, AForegroundPromptIsSpokenIntoTheSoundDeviceBeforeTheScriptGoesOn)
{
    ASSERT_EQ(::setenv("VEK_AUDIO", ("file:;" + (m_root / "played.wav").string()).c_str(), 1), 0);
    WriteSystemProgram("SPO|F|hello\r\n"
                       "VMV|B1|&99\r\n"
                       "VMV|B2|&98\r\n"
                       "ZCE|VOICE|\\Windows\\VekVoice.dll\r\n"
                       "SPO|F|please scan the next pallet\r\n"
                       "VMV|A1|&99\r\n"
                       "VMV|A2|&90\r\n"
                       "SPO|B|\\My Documents\\none.wav\r\n"
                       "VMV|A3|&99\r\n"
                       "VMV|A4|&98\r\n"
                       "FWR|LG|F|&B1;&B2;&A1;&A2;&A3;&A4\r\n");
    VekTest::VekProcess& vek = StartVek();
    // The script writes its results once the foreground prompt has played.
    ASSERT_TRUE(AdvanceUntil([&] { return Exists("Program Files/VEK/Projects/Default/LG.dat"); }))
        << StderrText() << Calls();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"),
        "0;Voice DLL not loaded;0;please scan the next pallet;1;File not found\r\n");
    EXPECT_NE(Calls().find("PromptOutEx please scan the next pallet 1 0 512 0 1 (null)\n"), std::string::npos)
        << Calls();

    // The prompt as the sound device played it: 16-bit speech of a second
    // or more, not silence.
    const std::string wave = ReadFile("played.wav");
    ASSERT_GT(wave.size(), 44u);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    const uint32_t rate = Le32(wave, 24);
    const uint32_t dataBytes = Le32(wave, 40);
    ASSERT_EQ(wave.size(), 44u + dataBytes);
    ASSERT_GT(rate, 0u);
    const uint64_t milliseconds = uint64_t{dataBytes} * 1000 / (rate * 2);
    EXPECT_GT(milliseconds, 800u);
    EXPECT_LT(milliseconds, 6000u);
    int peak = 0;
    for (size_t i = 44; i + 1 < wave.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int16_t>(static_cast<uint8_t>(wave[i]) | wave[i + 1] << 8)));
    EXPECT_GT(peak, 1000);
}

TEST_F(SpeechProgram, AnAnswerFillsTheWaitingFieldAndAKeyWordEndsAKeyWait)
{
    // Words said while a field waits are its value; a word of the
    // vocabulary's key entry presses Enter for the key wait after it.
    WriteSystemProgram("ZCE|VOICE|\\Windows\\VekVoice.dll\r\n"
                       "PVV|commands|Y|F|finished;K;EN\r\n"
                       "DBI|7|1|1|15|3|||A5||1\r\n"
                       "FWR|FD|F|&A5\r\n"
                       "BKP|EN|k1|**|a1\r\n"
                       "BLB|a1\r\n"
                       "FWR|LG|F|any;&98\r\n"
                       "BSK|e1\r\n"
                       "BLB|k1\r\n"
                       "FWR|LG|F|&A5;&97;&98\r\n"
                       "BLB|e1\r\n");
    VekTest::VekProcess& vek = StartVek();
    ASSERT_EQ(Veksim("wait-input --timeout 60"), 0) << Control("dump");
    ASSERT_EQ(Veksim("say pallet 42"), 0);
    // The field has its value once the script wrote it.
    ASSERT_TRUE(AdvanceUntil([&] { return Exists("Program Files/VEK/Projects/Default/FD.dat"); }, 10))
        << Control("dump") << Calls();
    ASSERT_EQ(Veksim("wait-input --timeout 60"), 0) << Control("dump");
    ASSERT_EQ(Veksim("say Finished"), 0);
    EXPECT_EQ(vek.WaitForExit(), kExitEnded) << Calls();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "pallet 42;KB;EN\r\n");

    const std::string calls = Calls();
    // The field registered with the engine at its position, as an input box.
    EXPECT_NE(calls.find("AddBlockingVoiceObject 1 "), std::string::npos) << calls;
    EXPECT_NE(calls.find("Heard pallet 42 0 "), std::string::npos) << calls;
    EXPECT_NE(calls.find("Heard Finished 1 -1\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("DeleteEvent\n"), std::string::npos) << calls;
}

TEST_F(SpeechProgram, ParametersVocabulariesAndSettingsReachTheEngine)
{
    WriteSystemProgram("PVV|colors|Y|F|red\r\n"
                       "VMV|B1|&99\r\n"
                       "VMV|B2|&98\r\n"
                       "ZCE|VOICE|\\Windows\\VekVoice.dll\r\n"
                       "PVS|S|User_Name|Ann|Speed|120\r\n"
                       "VMV|A1|&99\r\n"
                       "PVS|G|user_name|A2|speed|A3\r\n"
                       "PVV|colors|Y|P|red|blue;W;BLUE|stop;K;ENF1|go;K;VRQQ\r\n"
                       "VMV|A4|&99\r\n"
                       "PVV||Y|F\r\n"
                       "VMV|A5|&99\r\n"
                       "VMV|A6|&98\r\n"
                       "STS|S|AB|slow\r\n"
                       "VMV|C1|&99\r\n"
                       "VMV|C2|&98\r\n"
                       "STS|S|a|slow\r\n"
                       "VMV|C3|&99\r\n"
                       "SGT|L|hello|C4\r\n"
                       "VMV|C5|&97\r\n"
                       "SPE||N\r\n"
                       "SPD|M;S|2|say a colour|red;blue|the colours\r\n"
                       "VMV|C6|&99\r\n"
                       "SPC|**|x|a note\r\n"
                       "VMV|C7|&99\r\n"
                       "FWR|LG|F|&B1;&B2;&A1;&A2;&A3;&A4;&A5;&A6\r\n"
                       "FWR|LG|F|&C1;&C2;&C3;&C5;&C6;&C7\r\n"
                       "FWR|PH|F|&C4\r\n"
                       "PVS|S|NoSuchThing|1\r\n");
    VekTest::VekProcess& vek = StartVek();
    // An unknown parameter is a bad argument: the box stands 15 s.
    const std::string dump = WaitForDump("Invalid parameter #2");
    EXPECT_NE(dump.find("Invalid parameter #2"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"),
        "0;Voice DLL not loaded;0;Ann;120;0;1;Invalid list name\r\n"
        "1;Invalid Id;0;000001;0;0\r\n");
    EXPECT_GT(ReadFile("Program Files/VEK/Projects/Default/PH.dat").size(), 3u); // the phonemes of hello

    const std::string calls = Calls();
    for (const char* line : {"SetParameter2 User_Name Ann 1\n", "GetParameter speed 512\n", "GetWordList colors 0\n",
             "AddEntry red 0 (null) (null)\n", "AddEntry blue 0 BLUE (null)\n",
             "AddEntry stop 4096 (null) (null) 0xd 0x700000\n", "AddEntry go 4097 (null) (null) 0xc00c0000\n",
             "AddTTSStyle A slow\n", "EnableSpeechOut 0\n", "LogComment "}) {
        EXPECT_NE(calls.find(line), std::string::npos) << line << "\n" << calls;
    }
    EXPECT_EQ(calls.find("EnableSpeechIn"), std::string::npos) << "SPE left speech input as it was";
    EXPECT_EQ(calls.find("AddTTSStyle AB"), std::string::npos);
}

} // namespace
