// The demonstration scene.
#include "DemoScene.h"

#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/CheckBox.h"
#include "platform/ui/controls/DateTimePicker.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/PushButton.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/Slider.h"
#include "platform/ui/controls/StaticText.h"

#include <string>

namespace UiDemo {

namespace {
// Colours are laid out as 0x00BBGGRR, so kRed sets only the low byte and kBlue only the third.
constexpr Gfx::Color kRed = 0x0000FF;
constexpr Gfx::Color kBlue = 0xFF0000;
constexpr Gfx::Color kPaper = 0xF0F0F0;
// The id passed to RegisterHotKey in OnCreate, and the only id OnHotKey acts on.
constexpr int kQuitHotKey = 1;
} // namespace

// Shows its text, framed.
class DemoScene::Label : public Ui::Window {
protected:
    // The whole client area is filled white and the text is centred on one line. NoPrefix keeps an
    // '&' in the text literal.
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        Gfx::Rect client = Ui::GetClientRect(GetHandle());
        painter.FillRect(client, Gfx::kWhite);
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        std::wstring text = Ui::GetWindowText(GetHandle());
        painter.DrawText(text, client, Gfx::TextFormat::Center | Gfx::TextFormat::VCenter |
                                           Gfx::TextFormat::SingleLine | Gfx::TextFormat::NoPrefix);
    }
    // Only an invalidate is needed, with no erase, because OnPaint fills the whole client area
    // itself.
    void OnSetText(const std::wstring&) override { Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No); }
};

class DemoScene::MainWindow : public Ui::Window {
public:
    explicit MainWindow(std::FILE* report) : m_report(report) {}
    // Destroy runs while this object and its overrides still exist, so OnDestroy can unregister
    // the hot key.
    ~MainWindow() override { Destroy(); }

protected:
    // The result is ignored. Without the hot key Escape does not quit, but the scene is still
    // built.
    int OnCreate() override
    {
        (void)Ui::RegisterHotKey(GetHandle(), kQuitHotKey, 0, Ui::VK_ESCAPE);
        return 0;
    }

    void OnDestroy() override { (void)Ui::UnregisterHotKey(GetHandle(), kQuitHotKey); }

    // Returning true reports the background as erased, so the paper colour shows wherever OnPaint
    // does not draw.
    bool OnEraseBackground(Gfx::Painter& painter) override
    {
        painter.FillRect(Ui::GetClientRect(GetHandle()), kPaper);
        return true;
    }

    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        // With no pen the rectangle has no outline. The ellipse then gets a 2-pixel black outline
        // around a blue fill.
        painter.SetPen(Gfx::Pen::None());
        painter.FillRect({10, 10, 110, 60}, kRed);
        painter.SetPen(Gfx::Pen::Solid(Gfx::kBlack, 2));
        painter.SetBrush(Gfx::Brush::Solid(kBlue));
        painter.Ellipse({130, 10, 230, 60});
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        painter.SetTextColor(Gfx::kBlack);
        Gfx::Rect title{10, 64, 230, 82};
        painter.DrawText(L"Hello, terminal", title, Gfx::TextFormat::Center | Gfx::TextFormat::SingleLine);
    }

    // The controls stand on the window's paper.
    intptr_t OnOtherMessage(const Ui::Message& message) override
    {
        switch (message.Number) {
        case Ui::WM_CTLCOLORSTATIC:
        case Ui::WM_CTLCOLORBTN:
            // LParam is the control asking for its colours. Sliders, static texts and the check
            // box get the paper background. The check box is matched only on WM_CTLCOLORSTATIC, so
            // the push button keeps its defaults.
            if (Ui::GetWindowClassName(static_cast<Ui::WindowHandle>(message.LParam)) == L"Slider" ||
                Ui::GetWindowClassName(static_cast<Ui::WindowHandle>(message.LParam)) == L"Static" ||
                (message.Number == Ui::WM_CTLCOLORSTATIC &&
                 Ui::GetWindowControlId(static_cast<Ui::WindowHandle>(message.LParam)) == kCheckId)) {
                // WParam points at the ControlColors the control reads after this call. Returning
                // 1 tells it the colours were set, and 0 leaves them as they are.
                reinterpret_cast<Ui::ControlColors*>(message.WParam)->Background = kPaper;
                return 1;
            }
            return 0;
        case Ui::WM_HSCROLL: {
            const auto from = static_cast<Ui::WindowHandle>(message.LParam);
            const uint32_t id = Ui::GetWindowControlId(from);
            // The low word carries the scroll code and the high word the thumb position, which
            // Scroll uses for thumb codes.
            const auto code = static_cast<uint16_t>(message.WParam & 0xFFFF);
            // The slider is reported only when tracking ends, so a drag gives one line, e.g.
            // "slider 40".
            if (id == kSliderId && code == Ui::TB_ENDTRACK) {
                const intptr_t position = Platform::SendMessage(from, Ui::TBM_GETPOS, 0, 0).Value();
                Report("slider %d\n", static_cast<int>(position));
                SetLabel(L"slider " + std::to_wstring(position));
            } else if (id == kScrollId) {
                Scroll(from, code, static_cast<int32_t>(message.WParam >> 16));
            }
            return 0;
        }
        default:
            return 0;
        }
    }

    intptr_t OnCommand(uintptr_t wParam, intptr_t lParam) override
    {
        // WParam packs the control id and the notification code. LParam is the handle of the
        // sending control.
        const uint32_t id = Ui::CommandParamId(wParam);
        const uint16_t code = Ui::CommandParamCode(wParam);
        const auto from = static_cast<Ui::WindowHandle>(lParam);
        if ((id == kButtonId || id == kCheckId) && code == Ui::BN_CLICKED) {
            Report("command %u %u\n", id, code);
            if (id == kButtonId) {
                SetLabel(L"OK pressed");
            } else {
                // The state is read back from the check box after the click, so the label follows
                // what the control now shows.
                const bool checked = Platform::SendMessage(from, Ui::BM_GETCHECK, 0, 0).Value() == Ui::BST_CHECKED;
                SetLabel(checked ? L"Boost on" : L"Boost off");
            }
        } else if ((id == kDateId || id == kTimeId) && code == Ui::DTN_DATETIMECHANGE) {
            Report("command %u %u\n", id, code);
            // The picker's own text becomes the label, e.g. "24/12/2026" in the dd/MM/yyyy format
            // set at construction.
            SetLabel(Ui::GetWindowText(from));
        }
        return 0;
    }

    void OnKeyDown(uint32_t virtualKey, intptr_t) override
    {
        // For the A key (0x41) the report line is "key down 0x41" and the label is "key 0x41".
        Report("key down 0x%02X\n", virtualKey);
        SetLabel(L"key 0x" + Hex(virtualKey));
    }

    void OnHotKey(int id, uint32_t, uint32_t) override
    {
        // Posting the quit message ends the message loop that the owner runs. The scene itself
        // stays built until its owner destroys it.
        if (id == kQuitHotKey)
            Platform::PostQuitMessage(0);
    }

    void OnStylusDown(Gfx::Point point) override
    {
        Report("tap down %d,%d\n", point.X, point.Y);
        SetLabel(L"tap " + std::to_wstring(point.X) + L"," + std::to_wstring(point.Y));
    }

    // Closing also posts quit instead of destroying the window. The scene's owner tears everything
    // down.
    void OnClose() override { Platform::PostQuitMessage(0); }

private:
    // The owner moves the scroll bar as it asks.
    void Scroll(Ui::WindowHandle bar, uint16_t code, int32_t thumb)
    {
        // Works from the bar's current values. For example, from 0 a line-down click asks for 1,
        // and a page-down from 0 asks for 20 with the Page of 20 set at construction.
        Ui::ScrollInfo info;
        (void)Platform::SendMessage(bar, Ui::SBM_GETSCROLLINFO, 0, reinterpret_cast<intptr_t>(&info));
        int32_t position = info.Pos;
        switch (code) {
        case Ui::SB_LINEUP: position -= 1; break;
        case Ui::SB_LINEDOWN: position += 1; break;
        case Ui::SB_PAGEUP: position -= info.Page; break;
        case Ui::SB_PAGEDOWN: position += info.Page; break;
        case Ui::SB_THUMBTRACK:
        case Ui::SB_THUMBPOSITION: position = thumb; break;
        case Ui::SB_TOP: position = info.Min; break;
        case Ui::SB_BOTTOM: position = info.Max; break;
        case Ui::SB_ENDSCROLL:
            // End of scroll moves nothing. It only reports where the bar now stands, e.g. "scroll
            // 1" after one arrow click.
            Report("scroll %d\n", position);
            return;
        default:
            return;
        }
        (void)Platform::SendMessage(bar, Ui::SBM_SETPOS, static_cast<uintptr_t>(position), 1);
        // The bar is read back after setting, so the label shows the position the bar kept, not
        // necessarily the one computed above.
        const intptr_t shown = Platform::SendMessage(bar, Ui::SBM_GETPOS, 0, 0).Value();
        SetLabel(L"scroll " + std::to_wstring(shown));
    }
    template <typename... Values>
    void Report(const char* format, Values... values)
    {
        // A null stream turns reporting off. Each line is flushed at once so a test reading the
        // output sees it without waiting.
        if (!m_report)
            return;
        std::fprintf(m_report, format, values...);
        std::fflush(m_report);
    }
    static std::wstring Hex(uint32_t value)
    {
        // Only the low eight bits are shown, as two upper-case digits: 0x141 gives "41".
        static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
        return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
    }
    void SetLabel(const std::wstring& text)
    {
        // The label is found by its id under the main window on each call, not through m_label.
        Ui::SetWindowText(Ui::GetChildById(GetHandle(), kLabelId), text);
    }

    std::FILE* m_report;
};

// Creation failures do not stop construction. The main window failing returns early with
// m_controlsCreated still false. Each child is created before being ANDed into created, so every
// control is still attempted after an earlier one fails.
DemoScene::DemoScene(std::FILE* report)
    : m_main(std::make_unique<MainWindow>(report)), m_label(std::make_unique<Label>())
{
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    if (!m_main->Create({L"UiDemo", Ui::WS_VISIBLE, {0, 0, screen.Width, screen.Height}, Ui::WindowHandle::None, 0,
                         L"uidemo"}))
        return;
    const Ui::WindowHandle main = m_main->GetHandle();
    constexpr uint32_t kChild = Ui::WS_CHILD | Ui::WS_VISIBLE;
    bool created = m_label->Create({L"Label", kChild | Ui::WS_BORDER, {10, 286, 230, 312}, main, kLabelId,
                                    L"no input yet"});

    auto name = std::make_unique<Ui::StaticText>();
    created = name->Create(main, kNameId, {10, 90, 58, 108}, kChild | Ui::SS_CENTERIMAGE, L"Name:") && created;
    auto edit = std::make_unique<Ui::Edit>();
    created = edit->Create(main, kEditId, {60, 88, 230, 108}, kChild | Ui::WS_BORDER | Ui::ES_AUTOHSCROLL,
                           L"edit me") && created;
    auto button = std::make_unique<Ui::PushButton>();
    created = button->Create(main, kButtonId, {10, 114, 90, 138}, kChild | Ui::BS_DEFPUSHBUTTON, L"OK") && created;
    auto check = std::make_unique<Ui::CheckBox>();
    created = check->Create(main, kCheckId, {100, 116, 230, 136}, kChild | Ui::BS_AUTOCHECKBOX, L"Boost") && created;

    Platform::LocalTime when;
    when.Year = 2026;
    when.Month = 12;
    when.Day = 24;
    when.Hour = 9;
    when.Minute = 30;
    auto date = std::make_unique<Ui::DateTimePicker>();
    created = date->Create(main, kDateId, {10, 144, 124, 166}, kChild) && created;
    auto time = std::make_unique<Ui::DateTimePicker>();
    created = time->Create(main, kTimeId, {130, 144, 230, 166}, kChild | Ui::DTS_TIMEFORMAT) && created;
    // Formats and value are applied only when every window so far was created.
    if (created) {
        date->SetFormat(L"dd/MM/yyyy");
        (void)date->SetValue(when);
        time->SetFormat(L"HH:mm");
        (void)time->SetValue(when);
        const Gfx::FontDescription calendarFont{-11, 400, false, false, false, L"Tahoma"};
        date->SetCalendarFont(calendarFont);
    }

    auto slider = std::make_unique<Ui::Slider>();
    created = slider->Create(main, kSliderId, {10, 172, 230, 200}, kChild | Ui::TBS_AUTOTICKS) && created;
    // The slider gets ticks every 10, a page of 10 and a starting position of 40.
    if (created) {
        slider->SetTickStep(10);
        slider->SetPos(40, Ui::Repaint::Yes);
        slider->SetPageSize(10);
    }
    auto scroll = std::make_unique<Ui::ScrollBar>();
    created = scroll->Create(main, kScrollId, {10, 206, 230, 222}, kChild | Ui::SBS_HORZ) && created;
    if (created) {
        Ui::ScrollInfo info;
        info.Max = 99;
        info.Page = 20;
        (void)scroll->SetInfo(info, Ui::Repaint::Yes);
    }
    auto notes = std::make_unique<Ui::Edit>();
    // This id is not one of the named ids, so no handler in MainWindow reacts to the notes edit.
    created = notes->Create(main, 109, {10, 228, 230, 280},
                            kChild | Ui::WS_BORDER | Ui::WS_VSCROLL | Ui::ES_MULTILINE | Ui::ES_AUTOVSCROLL,
                            L"Shapes, text and one of each control. The label shows your last key, tap or control.") &&
              created;

    // Every control is kept even if its creation failed, so all of them are destroyed with the
    // scene.
    m_controls.push_back(std::move(name));
    m_controls.push_back(std::move(edit));
    m_controls.push_back(std::move(button));
    m_controls.push_back(std::move(check));
    m_controls.push_back(std::move(date));
    m_controls.push_back(std::move(time));
    m_controls.push_back(std::move(slider));
    m_controls.push_back(std::move(scroll));
    m_controls.push_back(std::move(notes));
    m_controlsCreated = created;
}

// Children go first, the controls and then the label, and the main window that parents them goes
// last.
DemoScene::~DemoScene()
{
    m_controls.clear();
    m_label.reset();
    m_main.reset();
}

bool DemoScene::IsCreated() const
{
    // True only when the main window and every child were created.
    return m_main->IsCreated() && m_controlsCreated;
}

Ui::WindowHandle DemoScene::GetMainWindow() const
{
    return m_main->GetHandle();
}

} // namespace UiDemo
