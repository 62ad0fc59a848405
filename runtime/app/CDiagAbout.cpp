/*
 * Shows a full-screen splash with a picture and a line of text, and runs its own message loop
 * until the splash is closed by its timer, a stylus tap or a key. DoModal loads the picture scaled
 * to the screen height, creates the window topmost and focused, and pumps messages until the
 * window reports it is done. The erase step fills white and draws the picture at the top; the
 * paint step centres the text in a band along the bottom. A quit message that arrives during the
 * loop ends it and is posted again after the window is destroyed.
 */
#include "app/CDiagAbout.h"

#include "shell/HalLibrary.h"
#include "shell/ModuleResources.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/FontLibrary.h"
#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/Painter.h"

#include <string>

namespace {

// Height of the strip along the bottom edge where the text is centred.
constexpr int32_t kTextBandHeight = 30;

} // namespace

class CDiagAbout::SplashWindow : public Ui::Window {
public:
    SplashWindow(const std::wstring& text, CVekBitmap picture) : m_text(text), m_picture(std::move(picture)) {}

    [[nodiscard]] bool IsDone() const { return m_done; }

protected:
    int OnCreate() override
    {
        // The full-screen request is made only when the HAL library binds and provides that entry;
        // the window is passed by its handle value.
        if (BindHalLibrary()) {
            if (auto fullScreen = GetHalEntries().VEKHAL_SetFullScreen)
                (void)fullScreen(static_cast<uintptr_t>(GetHandle()), 1);
        }
        (void)Ui::SetTimer(GetHandle(), kCloseTimer, kShowMs);
        return 0;
    }
    bool OnEraseBackground(Gfx::Painter& painter) override
    {
        const Gfx::Rect client = Ui::GetClientRect(GetHandle());
        painter.FillRect(client, Gfx::kWhite);
        if (!m_picture.IsEmpty())
            (void)m_picture.Draw(painter, (client.Width() - m_picture.GetWidth()) / 2, 0, {}, 1.0f, 1.0f);
        return true;
    }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        const Gfx::Rect client = Ui::GetClientRect(GetHandle());
        // For a client area running from 0 to 320 in height, the band covers 290 to 320.
        Gfx::Rect band{client.Left, client.Bottom - kTextBandHeight, client.Right, client.Bottom};
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        painter.SetFont(Gfx::FontLibrary::GetDefaultFont());
        painter.SetTextColor(Gfx::kBlack);
        painter.DrawText(m_text, band,
            Gfx::TextFormat::Center | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine);
    }
    void OnTimer(uintptr_t id) override
    {
        if (id == kCloseTimer)
            Close();
    }
    void OnStylusDown(Gfx::Point) override { Close(); }
    void OnKeyDown(uint32_t, intptr_t) override { Close(); }
    void DescribeTo(Ui::DumpWriter& writer) const override
    {
        writer.TextField("splash", m_text);
        if (!m_picture.IsEmpty())
            writer.Field("picture", std::to_string(m_picture.GetWidth()) + "x" + std::to_string(m_picture.GetHeight()));
    }

private:
    // Closing only stops the timer and sets the flag; DoModal's loop sees the flag and destroys
    // the window.
    void Close()
    {
        (void)Ui::KillTimer(GetHandle(), kCloseTimer);
        m_done = true;
    }

    std::wstring m_text;
    CVekBitmap m_picture;
    bool m_done = false;
};

CDiagAbout::CDiagAbout(std::wstring_view text) : m_text(text) {}

// Returns an empty bitmap when the resource is missing or undecodable, or when either height is
// not positive. A picture that already matches the screen is returned as is; any other is
// stretched to the screen height with its aspect ratio kept.
CVekBitmap CDiagAbout::LoadTerminalPicture(Gfx::Size screen)
{
    const std::vector<uint8_t> bytes = FindModuleResource(ResourceModule::HalLibrary, "BITMAP", kTerminalPicture);
    if (bytes.empty())
        return {};
    auto decoded = Gfx::DecodeImage(bytes);
    if (!decoded.Ok() || decoded->GetHeight() <= 0 || screen.Height <= 0)
        return {};
    CVekBitmap picture(std::move(decoded.Value()));
    if (picture.GetWidth() == screen.Width && picture.GetHeight() == screen.Height)
        return picture;
    // The product is taken in 64 bits before dividing. For example, a 320x240 picture on a 240x320
    // screen becomes 320 * 320 / 240 = 426 wide.
    const int64_t width = static_cast<int64_t>(picture.GetWidth()) * screen.Height / picture.GetHeight();
    return CVekBitmap::CreateScaled(picture, static_cast<int32_t>(width), screen.Height,
        CVekBitmap::ScaleMode::Stretch, Gfx::kWhite, 24);
}

int CDiagAbout::DoModal()
{
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    SplashWindow window(m_text, LoadTerminalPicture(screen));
    // The trailing true makes the window topmost; if creation fails, DoModal returns -1.
    if (!window.Create({L"CDiagAbout", Ui::WS_VISIBLE, {0, 0, screen.Width, screen.Height}, Ui::WindowHandle::None,
            0, L"", true}))
        return -1;
    (void)Ui::SetWindowZOrder(window.GetHandle(), Ui::ZOrder::Topmost);
    (void)Ui::SetFocus(window.GetHandle());

    Ui::Message message;
    bool quit = false;
    while (!window.IsDone()) {
        // GetMessage fails on a quit message; its WParam is kept so the quit can be posted again.
        if (!Platform::GetMessage(message)) {
            quit = true;
            break;
        }
        (void)Ui::TranslateMessage(message);
        (void)Platform::DispatchMessage(message);
    }
    window.Destroy();
    if (quit)
        Platform::PostQuitMessage(static_cast<uint32_t>(message.WParam));
    return 0;
}
