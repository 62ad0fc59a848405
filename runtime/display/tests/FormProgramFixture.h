// The runtime program headless on the manual clock with a form script, read
// back through the window dump and screenshots (the form tests end to end).
#pragma once

#include "app/tests/VekProcess.h"

#include "app/ExitStatus.h"
#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/ImageDecoders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace VekTest {

class FormProgramFixture : public VekProgramFixture {
protected:
    // The dump lines of the screen objects, in dump order.
    static std::vector<std::string> ObjectLines(const std::string& dump)
    {
        std::vector<std::string> lines;
        std::istringstream in(dump);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("screen-object ");
            if (at != std::string::npos)
                lines.push_back(line.substr(at));
        }
        return lines;
    }
    // The screen as a picture.
    Gfx::Dib Screenshot(const std::string& name)
    {
        const std::filesystem::path file = m_root.string() + "-" + name + ".png";
        m_shots.push_back(file);
        EXPECT_EQ(Control("screenshot " + file.string()), "OK\n");
        auto picture = Gfx::LoadImageFile(file);
        EXPECT_TRUE(picture.Ok()) << picture.GetError();
        return picture.Ok() ? std::move(picture.Value()) : Gfx::Dib();
    }
    // The dump once it holds every one of texts (the last one at the
    // deadline, or once the runtime has ended).
    std::string WaitForDumpWithAll(const std::vector<std::string>& texts)
    {
        const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
        std::string dump;
        while (std::chrono::steady_clock::now() < deadline) {
            dump = Control("dump");
            bool all = true;
            for (const std::string& text : texts)
                all = all && dump.find(text) != std::string::npos;
            if (all || (m_vek && !m_vek->IsRunning()))
                return dump;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return dump;
    }
    // Ends the script's last wait and the program.
    void Finish()
    {
        EXPECT_EQ(Control("advance 60000"), "OK\n");
        EXPECT_EQ(m_vek->WaitForExit(), kExitEnded);
    }
    void TearDown() override
    {
        std::error_code error;
        for (const std::filesystem::path& shot : m_shots)
            std::filesystem::remove(shot, error);
        VekProgramFixture::TearDown();
    }

    std::vector<std::filesystem::path> m_shots;
};

} // namespace VekTest
