// Pictures on a form end to end: the runtime program headless on the manual
// clock, with inline printer texts, picture files and printer-text data
// files, read back through the window dump and a screenshot.
#include "FormProgramFixture.h"

#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/ImageDecoders.h"

#include <gtest/gtest.h>

namespace {

class PictureProgram : public VekTest::FormProgramFixture {
protected:
    // A 16 x 16 picture file in one colour.
    void WriteColourFile(const std::string& relative, Gfx::Color colour)
    {
        auto dib = Gfx::Dib::Create(16, 16, 24);
        ASSERT_TRUE(dib.Ok());
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                dib->SetColor(x, y, colour);
        const std::vector<uint8_t> bytes = Gfx::EncodeBmp(dib.Value());
        WriteFile(relative, std::string(bytes.begin(), bytes.end()));
    }
};

} // namespace

TEST_F(PictureProgram, InlineTextsFilesAndDataFileRecordsShowAsPictures)
{
    WriteColourFile("pics/red.bmp", Gfx::Rgb(255, 0, 0));
    // Records "key|text": the frame number picks the record.
    // Record 003 is longer than 2048 bytes (a blank 128 x 64 signature): read whole.
    WriteFile("pics/marks.blc", "001|HEX,004,008,00,00000000\r\n"
                                "002|HEX,004,008,00,ffffffff\r\n"
                                "003|HEX,064,128,00," + std::string(2048, '0') + "\r\n");
    std::string blackCells;
    for (int i = 0; i < 16; ++i)
        blackCells += "k0"; // three 0 nibbles and a fourth: one black cell
    WriteSystemProgram("DSF|Pictures|7|1\r\n"
                       "DPC|021|011|016|016|3|||BLC,016,016,1," + blackCells + "\r\n"
                       "DPC|021|041|020|020|3|255:255:255;1;0:0:255;2||\\pics\\red.bmp\r\n"
                       "DPC|061|011|||3|||\\pics\\marks.blc;0;0;2\r\n"
                       "DPC|061|041|032|032|3|0:255:0||\\pics\\red.bmp|S\r\n"
                       "DPC|101|101|||3|||\\pics\\marks.blc;0;0;3\r\n"
                       "DPC|201|011|040|030|3|||#4900|F\r\n"
                       "TWT|30000\r\n");
    StartVek();
    const std::string dump = WaitForDumpWithAll({"instruction=PC id=5005", "wait-timer=30000",
        "class=\"CVekPictureBox\" id=5000 rect=10,20,26,36 visible", "class=\"CVekPictureBox\" id=5004 rect=100,100,228,164 visible"});
    const std::string expected[] = {
        "window class=\"CVekPictureBox\" id=5000 rect=10,20,26,36 visible enabled text=\"\" picture=16x16x1 back-color=#FFFFFF "
        "frame=none scale=center",
        "screen-object instruction=PC id=5000 x=10 y=20 kind=0",
        "window class=\"CVekPictureBox\" id=5001 rect=40,20,60,40 visible enabled text=\"\" picture=16x16x24 "
        "back-color=#FFFFFF frame=single frame-color=#0000FF frame-width=2 scale=center",
        "window class=\"CVekPictureBox\" id=5002 rect=10,60,18,64 visible enabled text=\"\" picture=8x4x1",
        // Fitted into 32 x 32: the picture is scaled to the box.
        "window class=\"CVekPictureBox\" id=5003 rect=40,60,72,92 visible enabled text=\"\" picture=32x32x24 "
        "back-color=#00FF00 frame=none scale=fit",
        "window class=\"CVekPictureBox\" id=5004 rect=100,100,228,164 visible enabled text=\"\" picture=128x64x1",
        // Picture "#4900": the hardware library's resource 5000 (the terminal), stretched to the box.
        "window class=\"CVekPictureBox\" id=5005 rect=10,200,40,240 visible enabled text=\"\" picture=30x40x24",
    };
    for (const std::string& line : expected)
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;

    const Gfx::Dib shot = Screenshot("pictures");
    ASSERT_FALSE(shot.IsEmpty());
    const struct {
        int32_t X, Y;
        Gfx::Color Colour;
    } pixels[] = {
        {10, 20, 0x000000}, {25, 35, 0x000000}, {26, 36, 0xFFFFFF}, // the inline black square, white beyond
        {40, 20, 0xFF0000}, {41, 39, 0xFF0000},                     // the blue frame, two pixels wide
        {42, 22, 0x0000FF}, {57, 37, 0x0000FF},                     // the red picture inside it
        {10, 60, 0x000000}, {17, 63, 0x000000}, {18, 63, 0xFFFFFF}, // record 002: black 8 x 4
        {40, 60, 0x0000FF}, {71, 91, 0x0000FF},                     // red stretched over 32 x 32
    };
    for (const auto& p : pixels)
        EXPECT_EQ(shot.GetColor(p.X, p.Y), p.Colour) << p.X << "," << p.Y;
    Finish();
}

TEST_F(PictureProgram, APictureThatDoesNotLoadOrBadOptionsAreScriptErrors)
{
    WriteSystemProgram("DPC|021|011|016|016|3|||\\pics\\missing.bmp\r\n"
                       "DPC|021|011|016|016|3|red||HEX,001,008,00,ff\r\n"
                       "DPC|041|011|016|016|3|||HEX,001,008,00,ff\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDump("Invalid parameter #8");
    EXPECT_NE(dump.find("<DPC>|<021>|<011>|<016>|<016>|<3>|||<\\\\pics\\\\missing.bmp>"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    dump = WaitForDump("Invalid parameter #6");
    EXPECT_NE(dump.find("<red>"), std::string::npos) << dump;
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    // The wait shows the form's windows as it begins: the dump may hold the
    // wait a moment before the picture's object.
    dump = WaitForDumpWithAll({"wait-timer=30000", "screen-object instruction=PC id=5000 x=10 y=40 kind=0"});
    EXPECT_EQ(dump.find("y=20 kind=0"), std::string::npos) << dump; // nothing was built for the errors
    Finish();
}

TEST_F(PictureProgram, ShapesComeInGroupsOfTen)
{
    WriteSystemProgram("DSH|011|011|020|030|3|255:0:0;0:0:255;255:255:255||1|2|1"
                       "|041|011|000|050|3|0:255:0||1|3\r\n"
                       "DSH|061|011|020|020|3|T;T;0:0:0||2|1|2\r\n"
                       "DSH|091|011|000|000|3\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDump("Invalid parameter #3");
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    // The script reaches its wait and the form's windows are shown on two threads.
    dump = WaitForDumpWithAll({"instruction=SH id=5002", "wait-timer=30000",
        "class=\"CVekShape\" id=5000 rect=10,10,40,30 visible", "class=\"CVekShape\" id=5002 rect=10,60,30,80 visible"});
    const std::string expected[] = {
        "window class=\"CVekShape\" id=5000 rect=10,10,40,30 visible enabled text=\"\" shape=rectangle line=single "
        "pen-width=2 pen-color=#FF0000 fill-color=#0000FF back-color=#FFFFFF",
        "screen-object instruction=SH id=5000 x=10 y=10 kind=0",
        // No height: a horizontal line, its box the pen's width.
        "window class=\"CVekShape\" id=5001 rect=10,40,60,43 visible enabled text=\"\" shape=hline line=single "
        "pen-width=3 pen-color=#00FF00 fill-color=#C0C0C0 back-color=#C0C0C0",
        "window class=\"CVekShape\" id=5002 rect=10,60,30,80 visible enabled text=\"\" shape=ellipse line=double "
        "pen-width=1 pen-kind=default fill-kind=default back-color=#000000",
    };
    for (const std::string& line : expected)
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    const Gfx::Dib shot = Screenshot("pictures");
    ASSERT_FALSE(shot.IsEmpty());
    EXPECT_EQ(shot.GetColor(25, 20), 0xFF0000u); // the blue fill
    EXPECT_EQ(shot.GetColor(35, 41), 0x00FF00u); // the green line
    EXPECT_EQ(shot.GetColor(10, 60), 0x000000u); // the ellipse's black corner
    EXPECT_EQ(shot.GetColor(20, 70), 0xFFFFFFu); // filled in the form's white
    Finish();
}

TEST_F(PictureProgram, GaugesShowAConstantOrFollowAVariable)
{
    WriteSystemProgram("VMV|A1|75\r\n"
                       "DGG|011|011|010|100|3|||C50\r\n"
                       "DGG|031|011|010|100|3|0:0:0;255:0:0||VA1|100|50|H|1000\r\n"
                       "DGG|051|011|040|010|3|||C120|0|100|V\r\n"
                       "DGG|101|011|010|100|3|||X1\r\n"
                       "TWT|5000\r\n"
                       "VMV|A1|100\r\n"
                       "TWT|30000\r\n");
    StartVek();
    std::string dump = WaitForDump("Invalid parameter #8");
    EXPECT_EQ(Control("advance 15000"), "OK\n");
    // The script reaches its wait and the form's windows are shown on two
    // threads: the last gauge visible too.
    dump = WaitForDumpWithAll({"instruction=GG id=5002", "wait-timer=5000",
        "class=\"CVekGauge\" id=5000 rect=10,10,110,20 visible", "class=\"CVekGauge\" id=5002 rect=10,50,20,90 visible"});
    const std::string expected[] = {
        "window class=\"CVekGauge\" id=5000 rect=10,10,110,20 visible enabled text=\"\" orientation=horizontal "
        "range=0,100 refresh=0 back-color=#FFFFFF bar-color=#0000FF bar=50",
        "screen-object instruction=GG id=5000 x=10 y=10 kind=12 value=50",
        // Minimum and maximum swapped; 75 between 50 and 100 is half the bar.
        "window class=\"CVekGauge\" id=5001 rect=10,30,110,40 visible enabled text=\"\" orientation=horizontal "
        "range=50,100 refresh=1000 back-color=#000000 bar-color=#FF0000 bar=50",
        "screen-object instruction=GG id=5001 x=10 y=30 kind=12 variable=A1",
        "window class=\"CVekGauge\" id=5002 rect=10,50,20,90 visible enabled text=\"\" orientation=vertical "
        "range=0,100 refresh=0 back-color=#FFFFFF bar-color=#0000FF bar=40",
    };
    for (const std::string& line : expected)
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    const Gfx::Dib shot = Screenshot("gauges");
    ASSERT_FALSE(shot.IsEmpty());
    EXPECT_EQ(shot.GetColor(59, 15), 0xFF0000u);  // the constant's blue half
    EXPECT_EQ(shot.GetColor(60, 15), 0xFFFFFFu);
    EXPECT_EQ(shot.GetColor(15, 50), 0xFF0000u);  // the vertical bar is full
    // The variable changes; the bar follows on its next refresh.
    EXPECT_EQ(Control("advance 5000"), "OK\n");
    EXPECT_EQ(Control("advance 1000"), "OK\n");
    dump = WaitForDumpWithAll({"range=50,100 refresh=1000 back-color=#000000 bar-color=#FF0000 bar=100",
        "wait-timer=30000"});
    EXPECT_NE(dump.find("bar-color=#FF0000 bar=100"), std::string::npos) << dump;
    Finish();
}

TEST_F(PictureProgram, ASignatureIsDrawnWithTheStylusAndStoredAsAPrinterText)
{
    WriteSystemProgram("DII|011|011|064|128|3|||A1|\\sig\\empty.hex|N|3|HEX|HEX\r\n"
                       "DII|081|011|064|128|3|255:0:0;255:255:255||A2|\\sig\\drawn.bmp|Y|3|BLC|BMP\r\n"
                       "DPC|151|011|||3|||&A2\r\n"
                       "TWT|30000\r\n");
    WriteFile("sig/readme.txt", "signatures"); // the folder the files go to
    StartVek();
    std::string dump = WaitForDump("class=\"CVekSignature\" id=5000 rect=10,10,138,74 visible enabled focus");
    EXPECT_NE(dump.find("instruction=II id=5000 x=10 y=10 kind=10 blocking=1 input-begun=0 variable=A1 text=hex "
                        "file=\"\\\\sig\\\\empty.hex\" file-kind=hex"),
        std::string::npos)
        << dump;
    // Enter without a stroke: a blank signature.
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    // The second field's window takes the stylus only once it is shown with
    // the focus; its screen object is listed before that.
    dump = WaitForDumpWithAll({"instruction=II id=5001",
        "class=\"CVekSignature\" id=5001 rect=10,80,138,144 visible enabled focus"});
    EXPECT_EQ(ReadFile("sig/empty.hex"), "HEX,064,128,00," + std::string(2048, '0'));
    EXPECT_NE(dump.find("class=\"CVekSignature\" id=5000 rect=10,10,138,74 visible disabled"), std::string::npos)
        << dump;
    // A line, a corner and a dot, then Enter.
    EXPECT_EQ(Control("stroke 20 90 60 90 60 120"), "OK\n");
    EXPECT_EQ(Control("tap 100 100"), "OK\n");
    dump = Control("dump");
    EXPECT_NE(dump.find("pen-width=3 ink-color=#FF0000 back-color=#FFFFFF clear-button=1 picture=0 strokes=2 points=6"),
        std::string::npos)
        << dump;
    EXPECT_EQ(Control("key RETURN"), "OK\n");
    dump = WaitForDumpWithAll({"instruction=PC id=5002", "wait-timer=30000",
        "class=\"CVekPictureBox\" id=5002 rect=10,150,138,214 visible"});
    // The BLC text in the variable is a picture again.
    EXPECT_NE(dump.find("class=\"CVekPictureBox\" id=5002 rect=10,150,138,214 visible enabled text=\"\" "
                        "picture=128x64x1"),
        std::string::npos)
        << dump;
    const std::string bitmap = ReadFile("sig/drawn.bmp");
    auto drawn = Gfx::DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bitmap.data()), bitmap.size()));
    ASSERT_TRUE(drawn.Ok()) << drawn.GetError();
    EXPECT_EQ(drawn->GetBitCount(), 1);
    EXPECT_EQ(drawn->GetColor(30, 10), Gfx::kBlack);  // on the line
    EXPECT_EQ(drawn->GetColor(50, 25), Gfx::kBlack);  // down from the corner
    EXPECT_EQ(drawn->GetColor(30, 25), Gfx::kWhite);  // off the strokes
    EXPECT_EQ(drawn->GetColor(91, 20), Gfx::kBlack);  // the dot
    EXPECT_EQ(bitmap[10], 66);                         // pixels after the 4-byte gap
    const Gfx::Dib shot = Screenshot("signature");
    ASSERT_FALSE(shot.IsEmpty());
    EXPECT_EQ(shot.GetColor(40, 160), 0x000000u);      // the stored signature shown by the picture
    Finish();
}
