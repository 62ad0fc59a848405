// Helpers of the zip and listing tests: a terminal root with the zip library
// bound, and Python's zipfile module as an independent reader and writer of
// archives (run as a subprocess in the root folder).
#pragma once

#include "foundation/ZipLibrary.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace VekTest {

class ZipTerminalRoot : public TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        ASSERT_TRUE(BindZipLibrary()) << "vekzlib.so is missing from the program folder";
    }

    static bool HasPython()
    {
        return std::system("python3 -c 'import zipfile' >/dev/null 2>&1") == 0;
    }

    // Runs a Python script with the terminal root as its current folder; its
    // standard output, or "<failed>" when it exits with an error.
    std::string RunPython(const std::string& script)
    {
        const std::filesystem::path file = Root() / "script.py";
        std::ofstream(file) << script;
        const std::string command
            = "cd '" + Root().string() + "' && python3 '" + file.string() + "' 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return "<failed>";
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, read);
        const int status = ::pclose(pipe);
        std::filesystem::remove(file);
        return status == 0 ? output : "<failed>" + output;
    }
};

} // namespace VekTest
