// The demonstration scene.
#include "DemoScene.h"

#include "platform/ui/Display.h"
#include "platform/ui/WindowCalls.h"

#include <array>
#include <string>

namespace UiDemo {

namespace {
constexpr Gfx::Color kRed = 0x0000FF;
constexpr Gfx::Color kGreen = 0x00A000;
constexpr Gfx::Color kBlue = 0xFF0000;
constexpr Gfx::Color kPaper = 0xF0F0F0;
constexpr uint32_t kLabelId = 100;
} // namespace

// Shows its text, framed.
class DemoScene::Label : public Ui::Window {
protected:
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        Gfx::Rect client = Ui::GetClientRect(GetHandle());
        painter.FillRect(client, Gfx::kWhite);
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        std::wstring text = Ui::GetWindowText(GetHandle());
        painter.DrawText(text, client, Gfx::TextFormat::Center | Gfx::TextFormat::VCenter |
                                           Gfx::TextFormat::SingleLine | Gfx::TextFormat::NoPrefix);
    }
    void OnSetText(const std::wstring&) override { Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No); }
};

class DemoScene::MainWindow : public Ui::Window {
public:
    explicit MainWindow(std::FILE* report) : m_report(report) {}
    ~MainWindow() override { Destroy(); }

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override
    {
        painter.FillRect(Ui::GetClientRect(GetHandle()), kPaper);
        return true;
    }

    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        painter.SetPen(Gfx::Pen::None());
        painter.FillRect({10, 10, 110, 60}, kRed);
        painter.SetPen(Gfx::Pen::Solid(Gfx::kBlack, 2));
        painter.SetBrush(Gfx::Brush::Solid(kBlue));
        painter.Ellipse({130, 10, 230, 60});
        painter.SetBrush(Gfx::Brush::Solid(kGreen));
        painter.RoundRect({10, 70, 110, 120}, {16, 16});
        const std::array<Gfx::Point, 3> triangle{Gfx::Point{180, 70}, Gfx::Point{230, 120}, Gfx::Point{130, 120}};
        painter.SetBrush(Gfx::Brush::Solid(Gfx::kWhite));
        painter.Polygon(triangle);
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        painter.SetTextColor(Gfx::kBlack);
        Gfx::Rect title{10, 130, 230, 150};
        painter.DrawText(L"Hello, terminal", title, Gfx::TextFormat::Center | Gfx::TextFormat::SingleLine);
        painter.SetTextColor(kBlue);
        Gfx::Rect body{10, 155, 230, 200};
        painter.DrawText(L"Shapes, text and a label that shows your last key and tap.", body,
                         Gfx::TextFormat::WordBreak);
    }

    void OnKeyDown(uint32_t virtualKey, intptr_t) override
    {
        Report("key down 0x%02X\n", virtualKey);
        SetLabel(L"key 0x" + Hex(virtualKey));
        if (virtualKey == Ui::VK_ESCAPE)
            Platform::PostQuitMessage(0);
    }

    void OnStylusDown(Gfx::Point point) override
    {
        Report("tap down %d,%d\n", point.X, point.Y);
        SetLabel(L"tap " + std::to_wstring(point.X) + L"," + std::to_wstring(point.Y));
    }

    void OnClose() override { Platform::PostQuitMessage(0); }

private:
    template <typename... Values>
    void Report(const char* format, Values... values)
    {
        if (!m_report)
            return;
        std::fprintf(m_report, format, values...);
        std::fflush(m_report);
    }
    static std::wstring Hex(uint32_t value)
    {
        static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
        return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
    }
    void SetLabel(const std::wstring& text)
    {
        Ui::SetWindowText(Ui::GetChildById(GetHandle(), kLabelId), text);
    }

    std::FILE* m_report;
};

DemoScene::DemoScene(std::FILE* report)
    : m_main(std::make_unique<MainWindow>(report)), m_label(std::make_unique<Label>())
{
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    if (!m_main->Create({L"UiDemo", Ui::WS_VISIBLE, {0, 0, screen.Width, screen.Height}, Ui::WindowHandle::None, 0,
                         L"uidemo"}))
        return;
    (void)m_label->Create({L"Label", Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::WS_BORDER, {10, 210, 230, 240},
                           m_main->GetHandle(), kLabelId, L"no input yet"});
}

DemoScene::~DemoScene()
{
    m_label.reset();
    m_main.reset();
}

bool DemoScene::IsCreated() const
{
    return m_main->IsCreated() && m_label->IsCreated();
}

Ui::WindowHandle DemoScene::GetMainWindow() const
{
    return m_main->GetHandle();
}

} // namespace UiDemo
