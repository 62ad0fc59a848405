// The camera end to end: the runtime program headless with the simulated
// terminal's camera library, pictures given to the camera through veksim,
// keys and the trigger through veksim, the pictures read back from the RAM
// folder and the script's target, and the window dump.
#include "FormProgramFixture.h"

#include "display/TVekFctDisplayDxCamera.h"

#include "platform/ui/gfx/ImageEncoders.h"
#include "platform/ui/gfx/PngCodec.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

class CameraProgram : public VekTest::FormProgramFixture {
protected:
    // veksim's exit status (0 done, 1 failed, 2 usage).
    int Simulate(const std::string& arguments, std::string* output = nullptr)
    {
        // Veksim gives a wait status, not an exit code. A veksim ended by a signal comes out as
        // -1, which matches none of 0, 1 or 2, so every status check fails.
        const int status = Veksim(arguments, output);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A 16 x 12 picture of one colour as a JPEG or PNG file in the root's
    // folder "given": its bytes; the file's host path in path.
    std::string GivePicture(const std::string& name, Gfx::Color color, std::string& path)
    {
        // The 16 x 12 picture is small enough to fill pixel by pixel. Its 192 pixels all get the
        // one colour, so any pixel read back later shows which picture was saved.
        auto dib = Gfx::Dib::Create(16, 12, 24);
        EXPECT_TRUE(dib.Ok());
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x)
                dib->SetColor(x, y, color);
        // Only the extension picks the encoder. "a.png" gives PNG, but a name of four characters
        // or fewer, such as ".png" itself, fails the size test and gives JPEG.
        const bool png = name.size() > 4 && name.substr(name.size() - 4) == ".png";
        // The PNG encoder takes a surface and the JPEG encoder takes the Dib itself.
        auto encoded = png ? Gfx::EncodePng(dib->ToSurface()) : Gfx::EncodeJpeg(dib.Value(), 95);
        EXPECT_TRUE(encoded.Ok());
        // The encoded bytes go into a string so the tests can compare them byte for byte with what
        // ReadFile returns from the slot and target files.
        const std::string bytes(encoded->begin(), encoded->end());
        WriteFile("given/" + name, bytes);
        // The host path goes to veksim's camera command inside single quotes, so it must not
        // itself hold a single quote.
        path = (m_root / "given" / name).string();
        return bytes;
    }
    // Gives the camera the picture; its bytes.
    std::string GiveCamera(const std::string& name, Gfx::Color color)
    {
        std::string path;
        std::string bytes = GivePicture(name, color, path);
        // Status 0 means veksim accepted the picture. The tests that give a missing or non-picture
        // file expect 1 instead and do not use this helper.
        EXPECT_EQ(Simulate("camera '" + path + "'"), 0) << name;
        return bytes;
    }
    // The camera library's state once it holds text (veksim camera).
    std::string WaitForCameraState(const std::string& text)
    {
        // Veksim is polled until the deadline. If the text never appears, the last state read is
        // still returned, so the caller's find check fails and prints that state.
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        std::string state;
        while (std::chrono::steady_clock::now() < deadline) {
            state.clear();
            // A failed veksim call counts like a state without the text, and polling goes on after
            // a 5 ms pause.
            if (Simulate("camera", &state) == 0 && state.find(text) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return state;
    }
    // Presses the trigger until seen holds in the dump, and releases it.
    std::string PressTrigger(const std::string& seen)
    {
        // The trigger stays pressed until seen is in the dump and is released only then. Releasing
        // earlier could end the press before the runtime has acted on it.
        EXPECT_EQ(Simulate("trigger press"), 0);
        std::string dump = WaitForDump(seen);
        EXPECT_NE(dump.find(seen), std::string::npos) << dump;
        EXPECT_EQ(Simulate("trigger release"), 0);
        return dump;
    }
    // Slot 3 gives "My Documents/.camera_003.jpg". The fixed "00" prefix gives three digits only
    // for slots 0 to 9, and the tests use 0 to 4.
    static std::string SlotFile(int slot) { return "My Documents/.camera_00" + std::to_string(slot) + ".jpg"; }
};

} // namespace

TEST_F(CameraProgram, ThePictureTakenIsSavedWhereTheScriptSays)
{
    // A leftover picture with a high slot number and a PNG extension. The check after start-up
    // shows that opening the camera window removes such files.
    WriteFile("My Documents/.camera_007.png", "a picture of the last camera window");
    WriteSystemProgram("DSF|Camera|1|1\r\n"
                       "DZZ|021|011|200|220|3|||\\Photos\\shelf.jpg\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDumpWithAll({"class=\"VEKDXCAMERA\" id=0 rect=10,20,230,220 visible enabled focus",
        "library=1"});
    // A newly built window has brightness step 4, no pictures, slot 0 next and selected, and no
    // snap under way.
    EXPECT_NE(dump.find("mode=single library=1 preview=5,5,199,195 button-bar=0 icons=1 brightness=4 pictures=0 "
                        "next-slot=0 selected-slot=0 snapping=none"),
        std::string::npos)
        << dump;
    // The dump doubles each backslash, so the script's \Photos\shelf.jpg shows as
    // \\Photos\\shelf.jpg, written "\\\\" per backslash in the C++ literal.
    EXPECT_NE(dump.find("instruction=ZZ id=5000 x=10 y=20 kind=16 blocking=1 input-begun=0 "
                        "target=\"\\\\Photos\\\\shelf.jpg\""),
        std::string::npos)
        << dump;
    EXPECT_FALSE(Exists("My Documents/.camera_007.png")); // the last window's pictures went
    // The library reports its own brightness scale: step 4 in the window is 66 here, and the
    // bracketing test shows steps rising to 100.
    std::string state = WaitForCameraState("running 1");
    EXPECT_NE(state.find("initialized 1\nrunning 1\nresolution 640\npreview 5,5,199,195\nflash 2\nautofocus 1\n"
                         "brightness 66\nsnapping none\npictures 0\n"),
        std::string::npos)
        << state;

    // Enter snaps; the snap waits for the picture the camera is given.
    EXPECT_EQ(Simulate("key EN"), 0);
    // The snap names slot 0's file and holds the script, blocking=1, until a picture arrives.
    dump = WaitForDump("snapping=\"\\\\My Documents\\\\.camera_000.jpg\"");
    EXPECT_NE(dump.find("blocking=1"), std::string::npos) << dump;
    std::string path;
    // A path that does not exist is refused with status 1, and the snap keeps waiting.
    EXPECT_EQ(Simulate("camera '" + m_root.string() + "/missing.jpg'"), 1);
    WriteFile("given/notes.jpg", "no picture at all");
    // A .jpg file that holds text rather than a picture is also refused with 1. Only the red
    // picture that follows ends the snap.
    EXPECT_EQ(Simulate("camera '" + (m_root / "given" / "notes.jpg").string() + "'"), 1);
    const std::string red = GiveCamera("red.jpg", Gfx::Rgb(255, 0, 0));

    // The script's wait and the window's last state come on two threads.
    dump = WaitForDumpWithAll({"wait-timer=30000", "pictures=1 next-slot=1 selected-slot=0 snapping=none",
        "class=\"VEKDXCAMERA\" id=0 rect=10,20,230,220 visible disabled", "kind=16 blocking=0 input-begun=1"});
    EXPECT_NE(dump.find("pictures=1 next-slot=1 selected-slot=0 snapping=none"), std::string::npos) << dump;
    EXPECT_NE(dump.find("class=\"VEKDXCAMERA\" id=0 rect=10,20,230,220 visible disabled"), std::string::npos) << dump;
    EXPECT_NE(dump.find("kind=16 blocking=0 input-begun=1"), std::string::npos) << dump;
    // With a JPEG target, the given bytes reach both the slot file and the target unchanged.
    EXPECT_EQ(ReadFile(SlotFile(0)), red);
    EXPECT_EQ(ReadFile("Photos/shelf.jpg"), red);
    // After the snap the library is no longer initialized. It still counts one picture and has
    // none left queued.
    state = WaitForCameraState("initialized 0");
    EXPECT_NE(state.find("pictures 1\n"), std::string::npos) << state;
    EXPECT_NE(state.find("queued 0\n"), std::string::npos) << state;

    // The window shows the picture over its grey.
    const Gfx::Dib screen = Screenshot("camera");
    ASSERT_FALSE(screen.IsEmpty());
    // Pixel 12,22 lies inside the window's rect, which starts at 10,20, but outside the picture,
    // so it shows the window's grey.
    EXPECT_EQ(screen.GetColor(12, 22), 0xB4B4B4u);
    // JPEG is lossy, so the middle pixel is tested against thresholds rather than exact red.
    const Gfx::Color middle = screen.GetColor(110, 120);
    EXPECT_GT(Gfx::RedOf(middle), 200) << std::hex << middle;
    EXPECT_LT(Gfx::BlueOf(middle), 60) << std::hex << middle;
    Finish();
}

TEST_F(CameraProgram, AutomaticModeSnapsAtOnceAndConvertsToTheScriptsFormat)
{
    WriteSystemProgram("DSF|Camera|1|1\r\n"
                       "DZZ|021|011|200|200|3|||\\Photos\\a.png|PNG|800;600|a|N|N|N\r\n"
                       "TWT|30000\r\n");
    StartVek();
    // In mode "a" the snap starts with no key pressed.
    std::string dump = WaitForDump("snapping=\"\\\\My Documents\\\\.camera_000.png\"");
    EXPECT_NE(dump.find("mode=auto library=1 preview=5,5,195,195 button-bar=0 icons=0"), std::string::npos) << dump;
    const std::string state = WaitForCameraState("snapping");
    // The script's 800;600 shows up in the library as resolution 800.
    EXPECT_NE(state.find("resolution 800\npreview 5,5,195,195\nflash 0\nautofocus 0\n"), std::string::npos) << state;
    (void)GiveCamera("blue.jpg", Gfx::Rgb(0, 0, 255)); // a JPEG for a PNG file

    dump = WaitForDumpWithAll({"wait-timer=30000", "kind=16 blocking=0 input-begun=1"});
    EXPECT_NE(dump.find("kind=16 blocking=0 input-begun=1"), std::string::npos) << dump;
    const std::string saved = ReadFile("Photos/a.png");
    // These are the eight bytes of the PNG signature. They show the JPEG that was given was
    // converted, not copied.
    EXPECT_EQ(saved.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(ReadFile("My Documents/.camera_000.png"), saved);
    // The decoded width is 16, the given picture's width, not the 800 asked for. The blue middle
    // pixel shows it is the given picture.
    auto picture = Gfx::DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(saved.data()),
        saved.size()));
    ASSERT_TRUE(picture.Ok()) << picture.GetError();
    EXPECT_EQ(picture->GetWidth(), 16);
    EXPECT_GT(Gfx::BlueOf(picture->GetColor(8, 6)), 200);
    Finish();
}

TEST_F(CameraProgram, AFailedSaveLeavesNoFileAndTheScriptGoesOn)
{
    // A plain file named "Taken" stands where the target's folder would have to be made, so saving
    // to \Taken\x.jpg cannot succeed.
    WriteFile("Taken", "a file where the target's folder would be");
    WriteSystemProgram("DSF|Camera|1|1\r\n"
                       "DZZ|021|011|200|200|3|||\\Taken\\x.jpg|||A\r\n"
                       "TWT|30000\r\n");
    StartVek();
    (void)WaitForDump("snapping=\"\\\\My Documents\\\\.camera_000.jpg\"");
    const std::string picture = GiveCamera("green.jpg", Gfx::Rgb(0, 255, 0));
    const std::string dump = WaitForDumpWithAll({"wait-timer=30000", "kind=16 blocking=0 input-begun=1"});
    EXPECT_NE(dump.find("kind=16 blocking=0 input-begun=1"), std::string::npos) << dump;
    // The slot file is still written, and the file "Taken" keeps its text. The failed save does
    // not stop the script: blocking=0 with input-begun=1.
    EXPECT_EQ(ReadFile(SlotFile(0)), picture);
    EXPECT_EQ(ReadFile("Taken"), "a file where the target's folder would be");
    Finish();
}

TEST_F(CameraProgram, TheTriggerSnapsAndTheSixthPictureOverwritesSlotZero)
{
    WriteSystemProgram("DSF|Camera|1|1\r\n"
                       "DZZ|021|011|200|220|3|||\\Photos\\pick.jpg|||P\r\n"
                       "TWT|30000\r\n");
    std::vector<std::string> given;
    const Gfx::Color colors[] = {Gfx::Rgb(255, 0, 0), Gfx::Rgb(0, 255, 0), Gfx::Rgb(0, 0, 255),
        Gfx::Rgb(255, 255, 0), Gfx::Rgb(0, 255, 255), Gfx::Rgb(255, 0, 255)};
    // All six pictures are queued before start-up and are used in the order given, one per snap.
    for (size_t i = 0; i < 6; ++i)
        given.push_back(GiveCamera("p" + std::to_string(i) + ".jpg", colors[i]));
    StartVek();
    std::string dump = WaitForDumpWithAll({"class=\"VEKDXCAMERA\"", "visible enabled focus", "library=1"});
    EXPECT_NE(dump.find("mode=preview library=1 preview=5,5,199,163 button-bar=1 icons=1"), std::string::npos)
        << dump;

    // Brightness: up three times from 4 stops at 6, down seven times at 0.
    EXPECT_EQ(Simulate("key UP UP UP"), 0);
    dump = WaitForDump("brightness=6");
    EXPECT_NE(WaitForCameraState("brightness 100").find("brightness 100"), std::string::npos);
    EXPECT_EQ(Simulate("key DW DW DW DW DW DW DW"), 0);
    dump = WaitForDump("brightness=0");
    EXPECT_NE(dump.find("brightness=0"), std::string::npos) << dump;
    EXPECT_NE(WaitForCameraState("brightness 0").find("brightness 0\n"), std::string::npos);
    // F switches the flash off (it was automatic) and on again.
    EXPECT_EQ(Simulate("key F"), 0);
    EXPECT_NE(WaitForCameraState("flash 0").find("flash 0\n"), std::string::npos);
    EXPECT_EQ(Simulate("key F"), 0);
    EXPECT_NE(WaitForCameraState("flash 1").find("flash 1\n"), std::string::npos);

    // The first picture; the preview stops after each, so every further
    // picture takes one press to restart it and one to snap.
    dump = PressTrigger("pictures=1 next-slot=1 selected-slot=0");
    EXPECT_NE(dump.find("blocking=1"), std::string::npos) << dump; // mode P waits for Enter
    EXPECT_EQ(ReadFile(SlotFile(0)), given[0]);
    // Left and right with only one picture keep it selected.
    EXPECT_EQ(Simulate("key LF RG"), 0);
    // The dump is read right after veksim's wait-input returns, not polled. It must show that
    // neither key moved the selection.
    EXPECT_EQ(Simulate("wait-input"), 0);
    EXPECT_NE(Control("dump").find("pictures=1 next-slot=1 selected-slot=0"), std::string::npos);
    for (int picture = 2; picture <= 6; ++picture) {
        // This press only restarts the preview, which shows as running 1 in the library. The next
        // press, made by PressTrigger, snaps.
        EXPECT_EQ(Simulate("trigger press"), 0);
        EXPECT_NE(WaitForCameraState("running 1").find("running 1"), std::string::npos);
        EXPECT_EQ(Simulate("trigger release"), 0);
        // Picture 2 goes to slot 1, with pictures=2 next-slot=2 selected-slot=1. Picture 6 wraps
        // to slot 0, with pictures=5, because the count stops at 5, and next-slot=1
        // selected-slot=0.
        const int slot = (picture - 1) % 5;
        PressTrigger("pictures=" + std::to_string(std::min(picture, 5)) + " next-slot="
            + std::to_string((slot + 1) % 5) + " selected-slot=" + std::to_string(slot));
    }
    // Slots 1 to 4 keep pictures 2 to 5. Slot 0 now holds the sixth picture.
    for (int slot = 1; slot < 5; ++slot)
        EXPECT_EQ(ReadFile(SlotFile(slot)), given[static_cast<size_t>(slot)]) << slot;
    EXPECT_EQ(ReadFile(SlotFile(0)), given[5]);

    // Right moves the selection on to slot 1; left back to 0. An Enter at
    // once after the trigger is ignored; later it accepts the selection.
    EXPECT_EQ(Simulate("key RG"), 0);
    dump = WaitForDump("selected-slot=1");
    EXPECT_EQ(Simulate("key LF"), 0);
    dump = WaitForDump("pictures=5 next-slot=1 selected-slot=0");
    EXPECT_EQ(Simulate("key EN"), 0);
    EXPECT_EQ(Simulate("wait-input"), 0);
    // The Enter right after the trigger left the script blocked. After the clock is advanced by
    // 300, a second Enter accepts the selection.
    EXPECT_NE(Control("dump").find("blocking=1"), std::string::npos);
    EXPECT_EQ(Control("advance 300"), "OK\n");
    EXPECT_EQ(Simulate("key EN"), 0);
    dump = WaitForDumpWithAll({"wait-timer=30000", "kind=16 blocking=0 input-begun=1"});
    EXPECT_NE(dump.find("kind=16 blocking=0 input-begun=1"), std::string::npos) << dump;
    // The target gets slot 0's picture, the sixth one given.
    EXPECT_EQ(ReadFile("Photos/pick.jpg"), given[5]);
    Finish();
}

TEST_F(CameraProgram, BracketingTakesASeriesOfFiveAtRisingBrightness)
{
    WriteSystemProgram("DSF|Camera|1|1\r\n"
                       "DZZ|021|011|200|220|3|||\\Photos\\best.jpg|jpg||B\r\n"
                       "TWT|30000\r\n");
    std::vector<std::string> given;
    for (int i = 0; i < 5; ++i)
        given.push_back(GiveCamera("b" + std::to_string(i) + ".jpg", Gfx::Rgb(static_cast<uint8_t>(50 * i), 0, 0)));
    StartVek();
    (void)WaitForDumpWithAll({"class=\"VEKDXCAMERA\"", "visible enabled focus", "library=1"});
    EXPECT_EQ(Simulate("key EN"), 0);
    // One Enter takes the whole series. Five pictures fill slots 0 to 4, the next slot wraps to 0,
    // the last slot taken is selected, and brightness ends at step 6.
    std::string dump = WaitForDump("pictures=5 next-slot=0 selected-slot=4");
    EXPECT_NE(dump.find("brightness=6"), std::string::npos) << dump;
    EXPECT_NE(dump.find("blocking=1"), std::string::npos) << dump;
    const std::string state = WaitForCameraState("running 0");
    EXPECT_NE(state.find("running 0\n"), std::string::npos) << state;
    EXPECT_NE(state.find("pictures 5\n"), std::string::npos) << state;
    EXPECT_NE(state.find("snap-brightness 32 50 66 82 100\n"), std::string::npos) << state;
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(ReadFile(SlotFile(slot)), given[static_cast<size_t>(slot)]) << slot;

    EXPECT_EQ(Control("advance 300"), "OK\n");
    EXPECT_EQ(Simulate("key EN"), 0);
    dump = WaitForDump("wait-timer=30000");
    // Enter accepts the selected slot 4, so the target gets the fifth picture of the series.
    EXPECT_EQ(ReadFile("Photos/best.jpg"), given[4]);
    Finish();
}

TEST_F(CameraProgram, WithoutTheCameraLibraryOnlyTheTimeOutEndsTheWait)
{
    WriteSystemProgram("PIN|5000|late\r\n"
                       "DSF|Camera|1|1\r\n"
                       "DZZ|021|011|200|220|3|||\\Photos\\none.jpg\r\n"
                       "TWT|30000\r\n"
                       "BLB|late\r\n"
                       "TWT|40000\r\n");
    // The program folder lacks VekDSCamera.so, so the window is built with library=0.
    StartVek(ProgramFolderWithout({"VekDSCamera.so"}));
    std::string dump = WaitForDumpWithAll({"class=\"VEKDXCAMERA\"", "visible enabled focus", "library=0"});
    EXPECT_EQ(Simulate("key EN"), 0); // nothing to snap with
    EXPECT_EQ(Simulate("wait-input"), 0);
    dump = Control("dump");
    EXPECT_NE(dump.find("pictures=0 next-slot=0 selected-slot=0 snapping=none"), std::string::npos) << dump;
    // Enter finds nothing to snap with: no picture, no snap started, and the script stays blocked.
    EXPECT_NE(dump.find("blocking=1"), std::string::npos) << dump;
    // The picture shown without a camera (the resource library's 1142).
    const Gfx::Dib screen = Screenshot("no-camera");
    ASSERT_FALSE(screen.IsEmpty());
    // The pixel at 20,30 is not the plain grey, because the no-camera picture is drawn there.
    EXPECT_NE(screen.GetColor(20, 30), 0xB4B4B4u);

    // The time-out may be armed again while the window is set up: the
    // clock moves in steps until the script has gone on.
    for (int step = 0; step < 40 && dump.find("wait-timer=40000") == std::string::npos; ++step) {
        // The clock is advanced 500 at a time, at most 40 times or 20000 in all, until the dump
        // shows the script's second wait of 40000.
        EXPECT_EQ(Control("advance 500"), "OK\n");
        dump = Control("dump");
    }
    dump = WaitForDumpWithAll({"wait-timer=40000", "visible disabled"});
    EXPECT_NE(dump.find("visible disabled"), std::string::npos) << dump;
    // A time-out ends the wait without writing the target.
    EXPECT_FALSE(Exists("Photos/none.jpg"));
    // The dump names the wait as the statement starts it; the clock's advance
    // counts only once the runtime waits on it.
    EXPECT_EQ(Control("wait-timer"), "OK\n40000\n");
    Finish();
}

// Only the 5 to 30 tokens allowed for DZZ reach these checks, and each line is refused at a single
// argument.
TEST_F(CameraProgram, BadArgumentsAreScriptErrorsAndBuildNothing)
{
    struct Case {
        const char* Arguments;
        int Refused;
    };
    const Case cases[] = {
        {"021|011|100|200", 3},                     // too low
        {"021|011|200|110", 4},                     // too narrow
        {"021|011|200|150|3|||\\p.jpg|jpg||p", 4},  // a preview with choice needs 160
        {"021|011|200|200|3|||\\p.jpg|bmp", 9},
        {"021|011|200|200|3|||\\p.jpg|jpg|640;4x0", 10},
        {"021|011|200|200|3|||\\p.jpg|jpg|1;2;3", 10},
        {"021|011|200|200|3|||\\p.jpg|jpg|99999999999", 10},
        {"021|011|200|200|3|||\\p.jpg|jpg||X", 11},
    };
    std::string program;
    for (const Case& entry : cases)
        program += std::string("DZZ|") + entry.Arguments + "\r\n";
    WriteSystemProgram(program + "TWT|30000\r\n");
    StartVek();
    for (size_t line = 1; line <= std::size(cases); ++line) {
        const Case& entry = cases[line - 1];
        const std::string expected = "Invalid parameter #" + std::to_string(entry.Refused);
        const std::string dump = WaitForDumpWithAll({expected, ", line " + std::to_string(line)});
        EXPECT_NE(dump.find(expected), std::string::npos) << entry.Arguments << "\n" << dump;
        // After each error the clock is advanced 15000 before the next line's error is awaited.
        EXPECT_EQ(Control("advance 15000"), "OK\n");
    }
    const std::string dump = WaitForDump("wait-timer=30000");
    // Since every line was refused, no camera instruction and no camera window exist once the
    // script reaches its wait.
    EXPECT_EQ(dump.find("instruction=ZZ"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("VEKDXCAMERA"), std::string::npos) << dump;
    Finish();
}

// A single item is the height, and the width stays 640: "600" gives 640 x 600. An empty text gives
// 640 x 480. Leading zeros are read, 65535 is the largest value, and anything but digits and one
// semicolon is refused, a leading space included.
TEST(CameraResolution, WidthAndHeightFromOneOrTwoItems)
{
    struct Case {
        const char* Text;
        bool Accepted;
        int32_t Width, Height;
    };
    const Case cases[] = {
        {"", true, 640, 480},        {"800;600", true, 800, 600}, {"600", true, 640, 600},
        {";600", true, 640, 600},    {"800;", true, 800, 480},    {"0065535;1", true, 65535, 1},
        {"65536", false, 0, 0},      {"8x0", false, 0, 0},        {"800;-1", false, 0, 0},
        {"1;2;3", false, 0, 0},      {" 800", false, 0, 0},
    };
    for (const Case& entry : cases) {
        const auto resolution = TVekFctDisplayDxCamera::ParseResolution(entry.Text);
        ASSERT_EQ(resolution.has_value(), entry.Accepted) << entry.Text;
        if (!resolution)
            continue;
        EXPECT_EQ(resolution->Width, entry.Width) << entry.Text;
        EXPECT_EQ(resolution->Height, entry.Height) << entry.Text;
    }
}
