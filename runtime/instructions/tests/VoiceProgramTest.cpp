// The voice library in the runtime program itself: `vek` headless loads the
// simulated terminal's stand-in engine ("VekVoice.dll"), which writes each
// call it takes into the run folder's "voice-calls.log".
#include "app/tests/VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VoiceProgram : public VekTest::VekProgramFixture {};

TEST_F(VoiceProgram, TheInitialisationInstructionLoadsAndInitialisesTheEngine)
{
    // A library without the voice interface is refused; the stand-in loads,
    // is initialised with its folders and stays: a second load does nothing.
    WriteSystemProgram("ZVR|VOICE_DLL|A1|VOICE_ENGINE|A2\r\n"
                       "ZCE|VOICE|\\Windows\\VekRFID.dll\r\n"
                       "VMV|A3|&99\r\n"
                       "ZCE|VOICE|\\Windows\\VekVoice.dll||\\My Documents\\models|\\My Documents\\work\r\n"
                       "VMV|A4|&99\r\n"
                       "ZVR|VOICE_DLL|B1|VOICE_ENGINE|B2\r\n"
                       "ZCE|VOICE|NoSuchVoice.dll\r\n"
                       "VMV|A5|&99\r\n"
                       "FWR|LG|F|&A1;&A2;&A3;&A4;&B1;&B2;&A5\r\n");
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"),
        "n/a;n/a;1;0;VekVoice stand-in 1.0;stand-in engine 1.0;0\r\n");

    const std::string calls = ReadFile(".vekrun/voice-calls.log");
    EXPECT_NE(calls.find("SetRuntimeLogger "), std::string::npos) << calls;
    EXPECT_NE(calls.find("InitializeN \\My Documents\\work \\My Documents\\models 0 "
                         "\\Program Files\\VEK\\Runtime\\Voice\\\n"),
        std::string::npos)
        << calls;
    // The engine is let go when the runtime ends.
    EXPECT_NE(calls.find("Uninitialize\n"), std::string::npos) << calls;
    EXPECT_TRUE(Exists("My Documents/work"));
}

} // namespace
