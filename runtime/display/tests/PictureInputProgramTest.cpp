// Picture input end to end: the runtime program headless with the imager's
// scanner library of the simulated terminal, a picture shown to the imager
// through veksim, read back from the capture's file, the window dump and a
// screenshot.
#include "FormProgramFixture.h"

#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/ImageDecoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace {

class PictureInputProgram : public VekTest::FormProgramFixture {
protected:
    // veksim on this test's terminal: its exit status, and what it printed.
    int Simulate(const std::string& command, std::string* output = nullptr)
    {
        const std::filesystem::path printed = m_root.string() + "-veksim.txt";
        const std::string tool = (VekTest::ProgramFolder() / "veksim").string();
        const int status = std::system(
            (tool + " --root '" + m_root.string() + "' " + command + " > '" + printed.string() + "'").c_str());
        if (output != nullptr) {
            std::ifstream in(printed);
            output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::error_code error;
        std::filesystem::remove(printed, error);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A picture file of 4 x 3 pixels: the left half red, the right half blue.
    void WriteHalvesPicture(const std::string& relative)
    {
        auto dib = Gfx::Dib::Create(4, 3, 24);
        ASSERT_TRUE(dib.Ok());
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                dib->SetColor(x, y, x < 2 ? Gfx::Rgb(255, 0, 0) : Gfx::Rgb(0, 0, 255));
        const std::vector<uint8_t> bytes = Gfx::EncodeBmp(dib.Value());
        WriteFile(relative, std::string(bytes.begin(), bytes.end()));
    }
};

} // namespace

TEST_F(PictureInputProgram, APictureTheImagerTakesEndsTheWaitAndShows)
{
    WriteHalvesPicture("Imager/shelf.bmp");
    WriteFile("pics/readme.txt", "pictures"); // the folder the capture goes to
    WriteSystemProgram("ZCE|SCAN|VekImager.dll\r\n"
                       "DSF|Picture|7|1\r\n"
                       "DPI|021|011|090|120|3||_B|\\pics\\shot.png|png|F|240;320|90|Y\r\n"
                       "DPI|121|011|090|120|3|||\\pics\\other.bmp||S\r\n"
                       "TWT|30000\r\n");
    StartVek();
    // The screen object is listed with "deferred-show" until its window is shown.
    std::string dump = WaitForDumpWithAll({"class=\"CVekPictureInput\" id=5000", "border-color=#FF0000",
        "instruction=PI id=5000 x=10 y=20 kind=14 blocking=1"});
    // Blocking: the script waits for the picture; the first box has the focus.
    EXPECT_NE(dump.find("instruction=PI id=5000 x=10 y=20 kind=14 blocking=1 input-begun=0 end-on-picture=yes"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("canvas=fit canvas-rect=1,0,109x82 border-color=#FF0000 file=\"\\\\pics\\\\shot.png\" "
                        "format=png capture=160,120,320x240 quality=90 picture=none"),
        std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("instruction=PI id=5001"), std::string::npos) << dump;

    ASSERT_EQ(Simulate("imager take missing.bmp"), 1);
    ASSERT_EQ(Simulate("imager take ..\\shelf.bmp"), 1);
    ASSERT_EQ(Simulate("imager take shelf.bmp"), 0);
    dump = WaitForDumpWithAll({"instruction=PI id=5001", "wait-timer=30000",
        "class=\"CVekPictureInputBorder\" id=5001 rect=10,120,130,210 visible"});
    EXPECT_NE(dump.find("instruction=PI id=5000 x=10 y=20 kind=14 blocking=0 input-begun=1"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("border-color=#FFFFFF file=\"\\\\pics\\\\shot.png\" format=png capture=160,120,320x240 "
                        "quality=90 picture=320x240"),
        std::string::npos)
        << dump;
    // The second box scrolls its 640 x 480 canvas with both bars, centred.
    EXPECT_NE(dump.find("canvas=scrolled canvas-rect=-272,-207,640x480 scroll=272,207"), std::string::npos) << dump;

    // One picture taken; the second box has the focus now and has armed the
    // imager with its own capture.
    std::string state;
    ASSERT_EQ(Simulate("imager status", &state), 0);
    EXPECT_NE(state.find("reading 1\ncapture \\pics\\other.bmp\nformat 0\npart 0,0,640x480\nquality 100\n"),
        std::string::npos)
        << state;
    EXPECT_NE(state.find("pictures 1\n"), std::string::npos) << state;
    EXPECT_NE(state.find("queued 0\n"), std::string::npos) << state;
    // The capture is the middle of the frame the picture filled.
    const std::string bytes = ReadFile("pics/shot.png");
    auto shot = Gfx::DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(shot.Ok()) << shot.GetError();
    EXPECT_EQ(shot->GetWidth(), 320);
    EXPECT_EQ(shot->GetHeight(), 240);
    EXPECT_EQ(shot->GetColor(10, 10), Gfx::Rgb(255, 0, 0));
    EXPECT_EQ(shot->GetColor(310, 230), Gfx::Rgb(0, 0, 255));

    const Gfx::Dib screen = Screenshot("picture-input");
    ASSERT_FALSE(screen.IsEmpty());
    EXPECT_EQ(screen.GetColor(11, 21), 0xFFFFFFu);           // the border, white again
    EXPECT_EQ(screen.GetColor(20, 60), Gfx::Rgb(255, 0, 0));  // the picture's left half
    EXPECT_EQ(screen.GetColor(110, 60), Gfx::Rgb(0, 0, 255)); // and its right half
    Finish();
}

TEST_F(PictureInputProgram, BadArgumentsAreScriptErrorsAndBuildNothing)
{
    WriteSystemProgram("DPI|021|011|090|120|3|||\\pics\\a.gif|GIF\r\n"
                       "DPI|021|011|090|120|3|||\\pics\\a.bmp|BMP|X\r\n"
                       "DPI|021|011|090|120|3|||\\pics\\a.bmp|bmp|S|500;640\r\n"
                       "DPI|021|011|090|120|3|||\\pics\\a.bmp|jpg|S|240;x\r\n"
                       "TWT|30000\r\n");
    StartVek();
    for (const char* expected : {"Invalid parameter #9", "Invalid parameter #10", "Invalid parameter #11"}) {
        const std::string dump = WaitForDump(expected);
        EXPECT_NE(dump.find(expected), std::string::npos) << dump;
        EXPECT_EQ(Control("advance 15000"), "OK\n");
    }
    std::string dump = WaitForDump("<240;x>");
    EXPECT_NE(dump.find("Invalid parameter #11"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    dump = WaitForDump("wait-timer=30000");
    EXPECT_EQ(dump.find("instruction=PI"), std::string::npos) << dump;
    Finish();
}
