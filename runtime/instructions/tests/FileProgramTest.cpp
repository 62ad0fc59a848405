// The file instructions in the runtime program itself: `vek` started headless
// on a terminal root of its own runs a script that keeps a data file, and the
// bytes it leaves are read back after it exits.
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

} // namespace
