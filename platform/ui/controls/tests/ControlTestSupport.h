// Helpers of the control tests: an owner window that records what its
// controls tell it, a fixture on the manual clock, and readers of the dump.
#pragma once

#include "platform/ui/tests/UiTestSupport.h"

#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/controls/ControlMessages.h"
#include "platform/ui/controls/ControlColors.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ControlTest {

using Ui::WindowHandle;

// A top-level window that records the notifications of its controls and
// answers colour queries when told to.
class Owner : public Ui::Window {
public:
    struct Notice {
        uint32_t Number;   // WM_COMMAND, WM_VSCROLL, WM_HSCROLL
        uint32_t Id;       // control id (WM_COMMAND) or 0
        uint32_t Code;     // notification code or scroll request
        uint32_t Position; // scroll position (high word of WParam)
        intptr_t From;     // LParam: the control's handle
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    bool CreateTopLevel(const Gfx::Rect& bounds = {0, 0, 240, 320})
    {
        return Create({L"Owner", Ui::WS_VISIBLE, bounds, WindowHandle::None, 0, L"owner"});
    }
    std::vector<Notice> Notices;
    // Colours given to every WM_CTLCOLOR* query when set.
    std::optional<Ui::ControlColors> Colors;
    std::vector<uint32_t> ColorQueries;
    // Runs on each WM_COMMAND (after recording it).
    std::function<void(const Notice&)> OnNotice;

protected:
    intptr_t OnCommand(uintptr_t wParam, intptr_t lParam) override
    {
        Record({Ui::WM_COMMAND, Ui::CommandParamId(wParam), Ui::CommandParamCode(wParam), 0, lParam});
        return 0;
    }
    intptr_t OnOtherMessage(const Ui::Message& message) override
    {
        switch (message.Number) {
        case Ui::WM_VSCROLL:
        case Ui::WM_HSCROLL:
            Record({message.Number, 0, static_cast<uint32_t>(message.WParam & 0xFFFF),
                    static_cast<uint32_t>((message.WParam >> 16) & 0xFFFF), message.LParam});
            return 0;
        case Ui::WM_CTLCOLORSTATIC:
        case Ui::WM_CTLCOLOREDIT:
        case Ui::WM_CTLCOLORBTN:
        case Ui::WM_CTLCOLORSCROLLBAR:
            ColorQueries.push_back(message.Number);
            if (!Colors)
                return 0;
            *reinterpret_cast<Ui::ControlColors*>(message.WParam) = *Colors;
            return 1;
        default:
            return 0;
        }
    }

private:
    void Record(const Notice& notice)
    {
        Notices.push_back(notice);
        if (OnNotice)
            OnNotice(notice);
    }
};

// The line of the window with this control id in the dump (empty when none).
inline std::string DumpLineOf(uint32_t id)
{
    std::istringstream lines(Ui::DumpWindows());
    const std::string wanted = " id=" + std::to_string(id) + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.find("window ") != std::string::npos && line.find(wanted) != std::string::npos)
            return line;
    }
    return {};
}

// The line of the first window of a class in the dump (empty when none).
inline std::string DumpLineOfClass(const std::string& className)
{
    std::istringstream lines(Ui::DumpWindows());
    const std::string wanted = "class=\"" + className + "\"";
    for (std::string line; std::getline(lines, line);) {
        if (line.find(wanted) != std::string::npos)
            return line;
    }
    return {};
}

// The lines a window adds under its own line (indented deeper), by id.
inline std::vector<std::string> DumpLinesUnder(uint32_t id)
{
    std::istringstream lines(Ui::DumpWindows());
    const std::string wanted = " id=" + std::to_string(id) + " ";
    std::vector<std::string> found;
    size_t indent = std::string::npos;
    for (std::string line; std::getline(lines, line);) {
        const size_t depth = line.find_first_not_of(' ');
        if (indent == std::string::npos) {
            if (line.find("window ") != std::string::npos && line.find(wanted) != std::string::npos)
                indent = depth;
            continue;
        }
        if (depth <= indent || line.compare(depth, 7, "window ") == 0)
            break;
        found.push_back(line.substr(depth));
    }
    return found;
}

// A field's value on a dump line: name=value up to the next blank outside
// quotes; nullopt when absent.
inline std::optional<std::string> FieldOf(const std::string& line, const std::string& name)
{
    const std::string key = " " + name + "=";
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    std::string value;
    bool quoted = false;
    for (size_t i = at + key.size(); i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' && !quoted)
            break;
        if (c == '\\' && quoted && i + 1 < line.size()) {
            value += c;
            value += line[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        value += c;
    }
    return value;
}

inline std::string Field(uint32_t id, const std::string& name)
{
    return FieldOf(DumpLineOf(id), name).value_or("<absent>");
}

// How many pixels of the composed screen inside the rectangle have the colour.
inline int CountColor(const Gfx::Rect& rect, Gfx::Color color)
{
    const Gfx::Surface screen = Ui::Display::Compose();
    int count = 0;
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        for (int x = rect.Left; x < rect.Right; ++x)
            count += screen.GetColor(x, y) == color;
    }
    return count;
}

// Fixture: a 240x320 owner on the test thread, the manual clock, input reset.
class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ui::ResetInput();
        Platform::UseManualClock(100000);
        ASSERT_TRUE(m_owner.CreateTopLevel());
    }
    void TearDown() override
    {
        Ui::ResetInput();
        Platform::UseRealClock();
    }
    void Settle() { UiTest::Settle(); }
    // Taps a screen point (down and up), then lets the clock pass the double-tap time.
    void Tap(Gfx::Point point)
    {
        ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, point));
        ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, point));
        Settle();
        Platform::AdvanceClock(Ui::kDoubleTapMs + 1);
    }
    void Key(uint32_t virtualKey)
    {
        ASSERT_TRUE(Ui::InjectKeystroke(virtualKey));
        Settle();
    }
    // A key with Shift or Control held.
    void Chord(uint32_t modifier, uint32_t virtualKey)
    {
        ASSERT_TRUE(Ui::InjectKeyDown(modifier));
        ASSERT_TRUE(Ui::InjectKeystroke(virtualKey));
        ASSERT_TRUE(Ui::InjectKeyUp(modifier));
        Settle();
    }
    void Type(std::wstring_view text)
    {
        ASSERT_TRUE(Ui::InjectText(text));
        Settle();
    }
    // The codes (notifications, scroll requests) of everything the owner heard.
    [[nodiscard]] std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (const auto& notice : m_owner.Notices)
            codes.push_back(notice.Code);
        return codes;
    }
    [[nodiscard]] static Gfx::Point ScreenOf(WindowHandle window, Gfx::Point client)
    {
        return Ui::ClientToScreen(window, client);
    }
    [[nodiscard]] std::vector<Owner::Notice> Commands() const
    {
        std::vector<Owner::Notice> commands;
        for (const auto& notice : m_owner.Notices) {
            if (notice.Number == Ui::WM_COMMAND)
                commands.push_back(notice);
        }
        return commands;
    }
    Owner m_owner;
};

} // namespace ControlTest
