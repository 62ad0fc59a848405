// Form backgrounds from the runtime's libraries: "#n" is picture resource
// n + 100, of the resource library below 5000 and of the hardware abstraction
// library from 5000 on. The hardware library carries its terminal picture
// (120 x 240) as background 5000; the resource library carries 100
// printer-image texts (backgrounds 1 to 100) and pictures from 1001.
#include "display/FormBackgroundImage.h"
#include "screen/CFormBackground.h"
#include "shell/ModuleResources.h"

#include "platform/tests/TemporaryTerminalRoot.h"
#include "platform/ui/gfx/Painter.h"
#include "platform/ui/gfx/Surface.h"

#include <gtest/gtest.h>

namespace {

class BackgroundPicture : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        CFormBackground::Get().Reset();
    }
    void TearDown() override
    {
        CFormBackground::Get().Reset();
        ReleaseResourceLibrary();
        TemporaryTerminalRoot::TearDown();
    }

    static Gfx::Surface Painted()
    {
        Gfx::Surface surface = Gfx::Surface::Create(240, 320);
        Gfx::Painter painter(surface);
        CFormBackground::Get().Paint(painter, { 0, 0, 240, 320 }, { 0, 0 });
        return surface;
    }
};

TEST_F(BackgroundPicture, AResourceNumberPicksTheLibraryAndTheResource)
{
    const struct {
        const wchar_t* Spec;
        bool Picture;
    } cases[] = {
        { L"#4900;S", true }, // 5000 of the hardware abstraction library
        { L"#4950", false }, // 5050: it has no such resource
        { L"#12;S", true }, // 112 of the resource library: a printer-image text
        { L"#150", false }, // 250: the resource library has no such resource
        { L"#99999999999", false }, // no such number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        CFormBackground::Get().Reset();
        ASSERT_TRUE(ApplyBackgroundImage(c.Spec, { 240, 320 }));
        EXPECT_EQ(CFormBackground::Get().HasPicture(), c.Picture);
        EXPECT_EQ(CFormBackground::Get().IsPlainWhite(), !c.Picture);
        EXPECT_EQ(CFormBackground::Get().GetName(), c.Spec);
    }
}

TEST_F(BackgroundPicture, TheTerminalsPictureIsFittedIntoTheWindow)
{
    CFormBackground::Get().SetColor(0x0000FF); // red behind the fitted picture
    ASSERT_TRUE(ApplyBackgroundImage(L"#4900;S", { 240, 320 }));
    EXPECT_FALSE(ApplyBackgroundImage(L"#4900;S", { 240, 320 })); // the same description again: nothing
    // 120 x 240 fitted into 240 x 320 is 160 x 320, centred across.
    const Gfx::Surface surface = Painted();
    EXPECT_EQ(surface.GetPixel(10, 160), 0xFF0000u); // the colour on the spare side (0x00RRGGBB)
    EXPECT_EQ(surface.GetPixel(230, 160), 0xFF0000u);
    EXPECT_EQ(surface.GetPixel(45, 160), 0xFFFFFFu); // the picture's own white margin
    EXPECT_NE(surface.GetPixel(120, 300), 0xFFFFFFu); // the terminal's body
    EXPECT_NE(surface.GetPixel(120, 300), 0xFF0000u);
}

TEST_F(BackgroundPicture, OnlyTheHardwareAbstractionLibraryHasResources)
{
    EXPECT_FALSE(FindModuleResource(ResourceModule::HalLibrary, "BITMAP", 1000).empty());
    EXPECT_TRUE(FindModuleResource(ResourceModule::HalLibrary, "BITMAP", 1001).empty());
    EXPECT_TRUE(FindModuleResource(ResourceModule::HalLibrary, "STRING", 1000).empty());
    EXPECT_TRUE(FindModuleResource(ResourceModule::ResourceLibrary, "JPEG", 112).empty());
}

} // namespace
