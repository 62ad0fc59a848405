#include "app/CDiagAbout.h"

#include "shell/HalLibrary.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/FontLibrary.h"
#include "platform/ui/gfx/Painter.h"

namespace {

constexpr int32_t kTextBandHeight = 30;

} // namespace

class CDiagAbout::SplashWindow : public Ui::Window {
public:
    explicit SplashWindow(const std::wstring& text) : m_text(text) {}

    [[nodiscard]] bool IsDone() const { return m_done; }

protected:
    int OnCreate() override
    {
        if (BindHalLibrary()) {
            if (auto fullScreen = GetHalEntries().VEKHAL_SetFullScreen)
                (void)fullScreen(static_cast<uintptr_t>(GetHandle()), 1);
        }
        (void)Ui::SetTimer(GetHandle(), kCloseTimer, kShowMs);
        return 0;
    }
    bool OnEraseBackground(Gfx::Painter& painter) override
    {
        // FIXME: the terminal's picture comes from the hardware abstraction
        // library's resources, which its build does not carry yet.
        painter.FillRect(Ui::GetClientRect(GetHandle()), Gfx::kWhite);
        return true;
    }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        const Gfx::Rect client = Ui::GetClientRect(GetHandle());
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
    void DescribeTo(Ui::DumpWriter& writer) const override { writer.TextField("splash", m_text); }

private:
    void Close()
    {
        (void)Ui::KillTimer(GetHandle(), kCloseTimer);
        m_done = true;
    }

    std::wstring m_text;
    bool m_done = false;
};

CDiagAbout::CDiagAbout(std::wstring_view text) : m_text(text) {}

int CDiagAbout::DoModal()
{
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    SplashWindow window(m_text);
    if (!window.Create({L"CDiagAbout", Ui::WS_VISIBLE, {0, 0, screen.Width, screen.Height}, Ui::WindowHandle::None,
            0, L"", true}))
        return -1;
    (void)Ui::SetWindowZOrder(window.GetHandle(), Ui::ZOrder::Topmost);
    (void)Ui::SetFocus(window.GetHandle());

    Ui::Message message;
    bool quit = false;
    while (!window.IsDone()) {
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
