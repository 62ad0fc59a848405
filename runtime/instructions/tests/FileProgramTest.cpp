// The file instructions in the runtime program itself: `vek` started headless
// on a terminal root of its own runs a script that keeps a data file, and the
// bytes it leaves are read back after it exits, or while its script waits.
#include "app/tests/VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

namespace {

class FileProgram : public VekTest::VekProgramFixture {};

TEST_F(FileProgram, TheRuntimeProgramKeepsASortedDataFile)
{
    WriteSystemProgram("FDF|CU||||||1|3|4\r\n"
                       "FDS|CU|F|R;Z||L|\r\n"
                       "FWR|CU|F|7|bob\r\n"
                       "FWR|CU|F|3|al\r\n"
                       "FWR|CU|F|5|eve\r\n"
                       "FSK|CU|L|+1|+2\r\n"
                       "FUP|CU|P|2|zed\r\n"
                       "FSK|CU|F|5|+1|+2\r\n"
                       "FDL|CU\r\n"
                       "FCK|CU|+1|+1||||A3\r\n"
                       "FWR|LG|F|&A3 records\r\n");
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/CU.dat"), "003|al  \r\n007|zed \r\n");
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "000002 records\r\n");
}

TEST_F(FileProgram, WhatTheScriptWroteIsOnTheDiskWhileItWaits)
{
    // The records are held in the runtime while the script writes; the wait
    // is a point where another program may look (or the runtime be killed).
    WriteSystemProgram("FDF|GI||K|||;|0|0\r\n"
                       "VMV|A1|0\r\n"
                       "BLB|write\r\n"
                       "FWR|GI|F|&A1;ITEM&A1\r\n"
                       "BLP|A1||<|500|write\r\n"
                       "FSK|GI|F|+1|+1\r\n"
                       "FUP|GI|F|first;changed\r\n"
                       "TWT|5000\r\n"
                       "FWR|GI|F|after;wait\r\n"
                       "TWT|7000\r\n");
    std::string records = "first;changed\r\n";
    for (int i = 1; i < 500; ++i)
        records += std::to_string(i) + ";ITEM" + std::to_string(i) + "\r\n";
    VekTest::VekProcess& vek = StartVek();
    EXPECT_NE(WaitForDump("wait-timer=5000").find("wait-timer=5000"), std::string::npos);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/GI.dat"), records);
    EXPECT_EQ(Control("advance 5000"), "OK\n");
    EXPECT_NE(WaitForDump("wait-timer=7000").find("wait-timer=7000"), std::string::npos);
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/GI.dat"), records + "after;wait\r\n");
    EXPECT_EQ(Control("advance 7000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

} // namespace
