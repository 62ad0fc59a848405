// The input/output instructions in the runtime program itself: `vek` started
// headless on a terminal root of its own, its beeper and lights those of the
// simulated terminal behind the hardware abstraction library, its sound
// device the file device (VEK_AUDIO).
#include "app/tests/VekProcess.h"

#include "app/ExitStatus.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/tests/WaveBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using VekTest::LittleEndian;

class IoProgram : public VekTest::VekProgramFixture {
protected:
    void TearDown() override
    {
        ::unsetenv("VEK_AUDIO");
        VekProgramFixture::TearDown();
    }

    std::shared_ptr<Platform::SimulatorControl> Simulator()
    {
        auto opened = Platform::SimulatorControl::Open(m_root / ".vekrun");
        EXPECT_TRUE(opened.Ok());
        return opened.Ok() ? opened.Value() : nullptr;
    }

    // Moves the terminal's clock on in steps of 10 ms until done().
    template <typename Done>
    bool AdvanceUntil(Done done)
    {
        for (int step = 0; step < 2000; ++step) {
            if (done())
                return true;
            if (Control("advance 10") != "OK\n")
                return false;
        }
        return done();
    }

    // Runs veksim on this terminal root; its exit status.
    int Veksim(const std::string& arguments)
    {
        const std::string veksim =
            (VekTest::ProgramFolder() / "veksim").string() + " --root '" + m_root.string() + "' ";
        return std::system((veksim + arguments).c_str());
    }
};

TEST_F(IoProgram, BeepsAndLightsGoThroughTheHardwareLibrary)
{
    // A beep of the script's own that the script waits for; then IBP
    // without arguments, one beep of the defaults (250 ms at 2000 Hz) in the
    // background; four lights.
    WriteSystemProgram("IBP|40|1500|1|F\r\n"
                       "VMV|A1|&99\r\n"
                       "IBP\r\n"
                       "VMV|A2|&99\r\n"
                       "ILD|1|B\r\n"
                       "ILD|2|E\r\n"
                       "ILD|2|D\r\n"
                       "ILD|3|B|100|900\r\n"
                       "TWT|30000\r\n"
                       "FWR|LG|F|&A1;&A2\r\n");
    VekTest::VekProcess& vek = StartVek();
    auto simulator = Simulator();
    ASSERT_NE(simulator, nullptr);
    const auto lastBeepIs = [&](int32_t hz, int32_t ms) {
        const Platform::SimulatorControl::Beep beep = simulator->GetLastBeep();
        return beep.FrequencyHz == hz && beep.DurationMs == ms;
    };
    ASSERT_TRUE(AdvanceUntil([&] { return lastBeepIs(1500, 40); })) << "the script's beep never sounded";
    const uint32_t beeps = simulator->GetBeepCount();
    ASSERT_TRUE(AdvanceUntil([&] { return lastBeepIs(2000, 250); })) << "the default beep never sounded";
    EXPECT_EQ(simulator->GetBeepCount(), beeps + 1);
    (void)WaitForDump("wait-timer=30000");

    EXPECT_EQ(simulator->GetLed(1).Mode, 2);
    EXPECT_EQ(simulator->GetLed(1).OnMs, 500);
    EXPECT_EQ(simulator->GetLed(1).OffMs, 500);
    EXPECT_EQ(simulator->GetLed(2).Mode, 0);
    EXPECT_EQ(simulator->GetLed(3).OnMs, 100);
    EXPECT_EQ(simulator->GetLed(3).OffMs, 900);

    EXPECT_EQ(Control("advance 30000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "0;0\r\n");
}

TEST_F(IoProgram, ABadLightModeIsABadArgumentAndAMissingSoundFails)
{
    // Each refused statement is reported (the box stands 15 s) and the
    // script goes on; a sound file that is not there fails in variable 99.
    WriteSystemProgram("IPS|\\My Documents\\none.wav|B\r\n"
                       "VMV|A1|&99\r\n"
                       "IPS\r\n"
                       "ILD|1|X\r\n"
                       "FWR|LG|F|&A1\r\n");
    VekTest::VekProcess& vek = StartVek();
    const std::string dump = WaitForDump("Invalid parameter #2");
    EXPECT_NE(dump.find("Invalid parameter #2"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "1\r\n");
}

TEST_F(IoProgram, TheRecorderWindowRecordsIntoAWaveAndPutsTheSettingsBack)
{
    // The microphone: 1000 bytes of 8-bit samples at 8000 Hz, then silence.
    std::string samples;
    for (int i = 0; i < 1000; ++i)
        samples.push_back(static_cast<char>((i * 7) & 0xFF));
    const std::string format = VekTest::Pcm8Format(8000);
    WriteFile("microphone.wav", VekTest::Pcm8Wave(8000, samples));
    ASSERT_EQ(::setenv("VEK_AUDIO", ("file:" + (m_root / "microphone.wav").string()).c_str(), 1), 0);

    // The microphone gain is 0 when the recorder opens; the user raises it
    // there, and it is 0 again once the recorder has gone.
    WriteSystemProgram("PGS|S|MICROPHONE_GAIN|0\r\n"
                       "IRS|\\My Documents\\rec.wav|8000|8\r\n"
                       "VMV|A1|&99\r\n"
                       "PGS|G|MICROPHONE_GAIN|A2\r\n"
                       "FWR|LG|F|&A1;&A2\r\n"
                       "IRS|\\My Documents\\other.wav|8000|12\r\n");
    VekTest::VekProcess& vek = StartVek();
    // Recording has begun once "||" can be pressed.
    std::string dump = WaitForDump("text=\"||\"");
    const auto recording = [&] {
        dump = Control("dump");
        const size_t stop = dump.find("text=\"||\"");
        const size_t line = dump.rfind('\n', stop);
        return stop != std::string::npos && dump.substr(line, stop - line).find(" enabled") != std::string::npos;
    };
    for (int attempt = 0; attempt < 5000 && !recording(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(recording()) << dump;
    EXPECT_NE(dump.find("text=\"Voice Recorder\""), std::string::npos) << dump;

    ASSERT_EQ(Veksim("tap 27 60"), 0); // the gain slider's channel, above its thumb
    ASSERT_EQ(Control("advance 125"), "OK\n"); // 1000 bytes
    ASSERT_EQ(Veksim("tap 205 10"), 0); // the close button
    // Twelve bits a sample are refused before any window opens.
    dump = WaitForDump("Invalid parameter #3");
    EXPECT_NE(dump.find("Invalid parameter #3"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "0;000000\r\n");
    EXPECT_FALSE(Exists("My Documents/other.wav"));

    const std::string file = ReadFile("My Documents/rec.wav");
    ASSERT_EQ(file.size(), 1046u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(4, 4), LittleEndian(1038, 4));
    EXPECT_EQ(file.substr(8, 12), "WAVEfmt " + LittleEndian(18, 4));
    EXPECT_EQ(file.substr(20, 18), format + LittleEndian(0, 2));
    EXPECT_EQ(file.substr(38, 8), "data" + LittleEndian(1000, 4));
    EXPECT_EQ(file.substr(46), samples);
}

} // namespace
