// The terminal check tool run as a real program on a temporary terminal root.
#include "DeviceTestTerminal.h"

#include <sys/wait.h>

#include <cstdio>

namespace {

struct ProgramRun {
    std::string Output;
    int ExitCode = -1;
};

// Runs the program through the shell with --root. The root is single-quoted so spaces survive, and
// stderr is merged into the captured output. The output is read in 512-byte chunks until end of
// file. If popen fails, or the program does not exit normally, ExitCode stays -1.
ProgramRun RunVekterm(const std::filesystem::path& programFolder, const std::filesystem::path& root)
{
    std::string command = (programFolder / "vekterm").string() + " --root '" + root.string() + "' 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[512];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.Output.append(chunk, count);
    int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// Each expected line is searched for anywhere in the output, so the order of lines is not checked.
TEST(Vekterm, ShowsTheTerminalOfTheProfile)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    ProgramRun run = RunVekterm(DeviceTestTerminal::ProgramFolder(), terminal.Root());
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    for (const char* expected : { "  manufacturer: MOT\n", "  VEK platform: MOT_MC9090_WM5\n", "  platform id: 6\n",
             "  serial: 756799267567532724\n", "  ESN: S1234567890\n", "  internal modem: COM6:\n",
             "  adapter address: 00-A0-F8-12-34-56\n", "  signal dBm: -60\n", "  version: 3.30.05-005 w5 SBLADC\n" })
        EXPECT_NE(run.Output.find(expected), std::string::npos) << expected << "\n" << run.Output;
}

// A program folder with the radio driver and the scan service missing: the
// libraries load and answer their "not available" values, nothing crashes.
TEST(Vekterm, MissingVendorLibrariesGiveTheFailureValues)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    std::filesystem::path folder = terminal.Root() / "programs";
    std::filesystem::create_directory(folder);
    // The new folder receives copies of only these files, and the run below uses that folder as
    // the program folder.
    for (const char* file : { "vekterm", "libvekplat.so", "libveksimulator.so", "VekTerminal.so", "VekScanSBL.so",
             "VekWLanSBL.so", "coredll.so" })
        std::filesystem::copy_file(DeviceTestTerminal::ProgramFolder() / file, folder / file);
    ProgramRun run = RunVekterm(folder, terminal.Root());
    EXPECT_EQ(run.ExitCode, 1) << run.Output; // VekHAL.so is missing
    for (const char* expected : { "VekHAL.dll: not found\n", "  manufacturer: MOT\n", "  ready: no\n",
             "  associated: 0\n", "  adapter address: (none)\n", "  signal dBm: 0\n", "  ESN: (failed: )\n" })
        EXPECT_NE(run.Output.find(expected), std::string::npos) << expected << "\n" << run.Output;
}
