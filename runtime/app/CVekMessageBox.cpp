// Divisions: captions and layout; the box window; the modal run.
#include "app/CVekMessageBox.h"

#include "app/CVekRuntime.h"
#include "app/MessageBoxCaptions.h"

#include "foundation/CVekMessageLog.h"
#include "foundation/RuntimeFolders.h"
#include "screen/CVekButton.h"
#include "shell/RuntimeSound.h"

#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/PushButton.h"
#include "platform/ui/controls/StaticText.h"
#include "platform/ui/gfx/FontLibrary.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The private loop's own quit code: a quit with any other code was meant
// for an outer loop and is posted again once the box has gone.
constexpr uint32_t kBoxQuitCode = 0x4D42;

constexpr Gfx::Color kBackground = 0xF0F0F0;
constexpr Gfx::Color kCaptionBar = 0xFF0000; // blue (0x00BBGGRR)
constexpr Gfx::Color kHighlight = 0x800000;
constexpr int32_t kMargin = 5;
// The key code after F12. F12 chooses the first button and this code the second, alongside '1' and
// '2'.
constexpr uint32_t kVkF13 = Ui::VK_F12 + 1;

std::shared_ptr<const Gfx::Font> TextFont()
{
    return Gfx::FontLibrary::GetDefaultFont();
}

std::shared_ptr<const Gfx::Font> ButtonFont()
{
    Gfx::FontDescription description;
    description.Height = -13;
    description.Weight = 700;
    auto font = Gfx::FontLibrary::CreateFont(description);
    // Falls back to the default font when the bold one cannot be made, so layout and painting
    // always have a font.
    return font.Ok() ? font.Value() : Gfx::FontLibrary::GetDefaultFont();
}

// Measures with a painter on a scratch surface (nothing is drawn).
Gfx::Rect MeasureText(const std::shared_ptr<const Gfx::Font>& font, std::wstring_view text, int32_t width,
    uint32_t format)
{
    Gfx::Surface scratch = Gfx::Surface::Create(1, 1);
    Gfx::Painter painter(scratch);
    painter.SetFont(font);
    Gfx::Rect rect{0, 0, width, 0};
    // With CalcRect, the painter writes the text's extent back into rect, which is why rect is a
    // mutable local returned to the caller; a width of 0 lets a single line take its natural
    // width.
    painter.DrawText(text, rect, format | Gfx::TextFormat::CalcRect);
    return rect;
}

const char* IconName(uint32_t style)
{
    // Only the icon bits (0xF0) of the style are read; any other value, 0 included, describes as
    // information.
    switch (style & 0xF0) {
    case CVekMessageBox::kIconStop: return "stop";
    case CVekMessageBox::kIconQuestion: return "question";
    case CVekMessageBox::kIconExclamation: return "exclamation";
    default: return "information";
    }
}

} // namespace

// --- Captions and layout ---------------------------------------------------------

std::vector<std::wstring> CVekMessageBox::GetButtonCaptions(uint32_t style)
{
    // Indexed by the style's low four bits, for example 3 gives Yes, No, Cancel. Shorter rows
    // leave trailing pairs null, which the loop skips. Each key is looked up so a caption table
    // can replace the default text.
    static constexpr const wchar_t* kSets[][3][2] = {
        {{L"MB_OK", L"OK"}},
        {{L"MB_OK", L"OK"}, {L"MB_CANCEL", L"Cancel"}},
        {{L"MB_ABORT", L"Abort"}, {L"MB_RETRY", L"Retry"}, {L"MB_IGNORE", L"Ignore"}},
        {{L"MB_YES", L"Yes"}, {L"MB_NO", L"No"}, {L"MB_CANCEL", L"Cancel"}},
        {{L"MB_YES", L"Yes"}, {L"MB_NO", L"No"}},
        {{L"MB_RETRY", L"Retry"}, {L"MB_CANCEL", L"Cancel"}},
    };
    std::vector<std::wstring> captions;
    const uint32_t set = style & 0x0F;
    // A set number past the table gives no buttons; the box then takes the focus itself, and only
    // its timers, a wait handle or a close can end it.
    if (set >= std::size(kSets))
        return captions;
    for (const auto& entry : kSets[set]) {
        if (entry[0] != nullptr)
            captions.push_back(LookupMessageBoxCaption(entry[0], entry[1]));
    }
    return captions;
}

CVekMessageBox::Layout CVekMessageBox::ComputeLayout(Gfx::Size parent) const
{
    Layout layout;
    // The margin is 10 on parents narrower than 201 pixels, else 40, and the width is capped at
    // 240; for example, a 240-wide parent gives 200, a 480-wide one 240.
    const int32_t width = std::min(parent.Width - (parent.Width < 201 ? 10 : 40), 240);
    const int32_t textLeft = kMargin + kIconSize + kMargin;
    // The text starts after the icon column with a margin either side, and keeps at least 1 pixel
    // of width so it is never measured at zero or less.
    const int32_t textWidth = std::max(width - textLeft - 10, 1);
    int32_t textHeight = MeasureText(m_look ? m_look->Message->GetFont() : TextFont(), m_text, textWidth,
        Gfx::TextFormat::WordBreak | Gfx::TextFormat::NoPrefix).Height();
    // At most the parent's height - 100, then at least 40: on a parent lower
    // than 140 pixels the minimum wins rather than a negative height.
    textHeight = std::max(std::min(textHeight, parent.Height - 100), kMinTextHeight);
    layout.TextHeight = textHeight;
    const int32_t height = textHeight + 70;
    // Centred in the parent; for example, a 200×110 box on a 240×320 parent is placed at (20,
    // 105).
    layout.Box = Gfx::Rect::FromSize((parent.Width - width) / 2, (parent.Height - height) / 2, width, height);
    const int32_t top = kCaptionBarHeight + kMargin;
    layout.Icon = Gfx::Rect::FromSize(kMargin, top, kIconSize, kIconSize);
    layout.Text = Gfx::Rect::FromSize(textLeft, top, textWidth, textHeight);

    const auto font = m_look ? m_look->Button->GetFont() : ButtonFont();
    const size_t count = m_captions.size();
    if (count == 0)
        return layout;
    const int32_t n = static_cast<int32_t>(count);
    int32_t widest = 0;
    int32_t tallest = 0;
    for (const std::wstring& caption : m_captions) {
        const Gfx::Rect extent = MeasureText(font, caption, 0, Gfx::TextFormat::SingleLine | Gfx::TextFormat::NoPrefix);
        widest = std::max(widest, extent.Width());
        tallest = std::max(tallest, extent.Height());
    }
    // Each button is as wide as the widest caption, but no wider than an equal share of the box,
    // plus 10; for example, captions of 20 and 40 pixels in a 200-wide box with two buttons give
    // min(40, 100) + 10 = 50.
    const int32_t buttonWidth = std::min(widest, width / n) + 10;
    const int32_t buttonHeight = tallest + 10;
    // The leftover width is split into n + 1 equal gaps, clamped at 0 when the buttons overflow;
    // in the example, (200 - 100) / 3 = 33.
    const int32_t gap = std::max((width - n * buttonWidth) / (n + 1), 0);
    const int32_t bottom = height - kMargin;
    for (int32_t i = 0; i < n; ++i) {
        // Button i starts after i + 1 gaps and i buttons (x = 33 and 116 in the example). All the
        // buttons share one row ending a margin above the box's bottom.
        const int32_t x = gap * (i + 1) + buttonWidth * i;
        layout.Buttons.push_back({x, bottom - buttonHeight, x + buttonWidth, bottom});
    }
    return layout;
}

// --- The box window ---------------------------------------------------------------

// A button of a box in a defined style: a button item (CVekButton.h) in the
// style's font, colours and frame, which a tap chooses as a push button's
// click does. The box's keys choose and select as for push buttons.
namespace {

// Draws a button item's normal image and turns a stylus press into the BN_CLICKED command a push
// button would send its parent, so the box's OnCommand handles both kinds alike.
class MessageBoxItemButton : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekMessageBoxButton";

    ~MessageBoxItemButton() override { Destroy(); }

    bool Create(Ui::WindowHandle parent, uint32_t id, const Gfx::Rect& rect, std::wstring caption,
        const CVekButtonStyleRef& style)
    {
        m_item.Caption = caption;
        // The rect is in the item's own coordinates, with its origin at 0,0, because it paints
        // into its own window.
        m_item.Rect = {0, 0, rect.Width(), rect.Height()};
        // Built from the push-button style's text style, frame kind and frame colour, so the item
        // paints as that style's buttons do.
        m_item.Style = std::make_shared<CVekControlStyle>(CVekInputStyleRef{style.Text, style.FrameKind, style.FrameColor});
        m_item.FrameKind = style.FrameKind;
        m_item.FrameColor = style.FrameColor;
        m_item.Position = CVekButtonItem::kRight; // a caption without a picture fills the item
        return Ui::Window::Create({kClassName, Ui::WS_CHILD | Ui::WS_VISIBLE, rect, parent, id, caption});
    }

protected:
    // Reports the background as erased without painting it; OnPaint blits the item image over the
    // window instead.
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        const Gfx::Surface& image = CVekButton::GetItemImage(m_item, CVekButtonItem::kNormal);
        painter.Blit({0, 0}, image, Gfx::Rect{0, 0, image.GetWidth(), image.GetHeight()});
    }
    void OnStylusDown(Gfx::Point) override
    {
        (void)Platform::SendMessage(Ui::GetParent(GetHandle()), Ui::WM_COMMAND,
            Ui::MakeCommandParam(Ui::GetWindowControlId(GetHandle()), Ui::BN_CLICKED),
            static_cast<intptr_t>(GetHandle()));
    }
    void DescribeTo(Ui::DumpWriter& writer) const override { DescribeButtonItem(writer, m_item); }

private:
    CVekButtonItem m_item;
};

} // namespace

// The box: its caption bar and buttons are child controls; the icon, the
// text and the selection's highlight it paints itself.
class CVekMessageBox::BoxWindow : public Ui::Window {
public:
    BoxWindow(CVekMessageBox& box, Layout layout) : m_box(box), m_layout(std::move(layout)) {}
    ~BoxWindow() override { Destroy(); }

    [[nodiscard]] const Layout& GetLayout() const { return m_layout; }
    [[nodiscard]] size_t GetButtonCount() const { return m_layout.Buttons.size(); }

    // Makes the caption bar and the buttons (the focus comes last, in DoModal).
    bool CreateChildren()
    {
        const Gfx::Rect client = Ui::GetClientRect(GetHandle());
        m_captionBar = std::make_unique<Ui::StaticText>();
        // The caption bar spans the client's full width at the top; a leading space holds the
        // caption off the left edge.
        if (!m_captionBar->Create(GetHandle(), kCaptionBarId, {0, 0, client.Right, kCaptionBarHeight},
                Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::SS_CENTERIMAGE | Ui::SS_NOPREFIX, L" " + m_box.m_caption))
            return false;
        (void)Ui::SetWindowFont(m_captionBar->GetHandle(),
            m_box.m_look ? m_box.m_look->Caption->GetDescription() : ButtonDescription(), Ui::Repaint::No);
        for (size_t i = 0; i < m_layout.Buttons.size(); ++i) {
            // The ids run from kFirstButtonId in caption order, which OnCommand turns back into
            // the button index.
            const uint32_t id = kFirstButtonId + static_cast<uint32_t>(i);
            std::unique_ptr<Ui::Window> button;
            // With a defined look, the buttons are item windows in that look; otherwise they are
            // plain push buttons, the first one marked as the default.
            if (const Look* look = m_box.m_look.get()) {
                auto item = std::make_unique<MessageBoxItemButton>();
                if (!item->Create(GetHandle(), id, m_layout.Buttons[i], m_box.m_captions[i],
                        CVekButtonStyleRef{look->Button.get(), look->ButtonFrameKind, look->ButtonFrameColor}))
                    return false;
                button = std::move(item);
            } else {
                auto push = std::make_unique<Ui::PushButton>();
                const uint32_t style = Ui::WS_CHILD | Ui::WS_VISIBLE | (i == 0 ? Ui::BS_DEFPUSHBUTTON : Ui::BS_PUSHBUTTON);
                if (!push->Create(GetHandle(), id, m_layout.Buttons[i], style, m_box.m_captions[i]))
                    return false;
                button = std::move(push);
            }
            (void)Ui::SetWindowFont(button->GetHandle(),
                m_box.m_look ? m_box.m_look->Button->GetDescription() : ButtonDescription(), Ui::Repaint::No);
            m_buttons.push_back(std::move(button));
        }
        return true;
    }

    // Moves the selection (and the focus) to button index.
    void Select(int index)
    {
        if (m_buttons.empty())
            return;
        // index must be below the button count; the callers pass 0 or a value taken modulo it. The
        // selection is kept in the box, where Enter and the highlight read it, and the whole box
        // is repainted so the old highlight goes.
        m_box.m_selected = index;
        (void)Ui::SetFocus(m_buttons[static_cast<size_t>(index)]->GetHandle());
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::Yes);
    }

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override
    {
        painter.FillRect(Ui::GetClientRect(GetHandle()), Background());
        return true;
    }

    void OnPaint(Gfx::Painter& painter, const Gfx::Rect&) override
    {
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
        DrawIcon(painter);
        painter.SetFont(m_box.m_look ? m_box.m_look->Message->GetFont() : TextFont());
        painter.SetTextColor(m_box.m_look ? m_box.m_look->Message->TextColor : Gfx::kBlack);
        Gfx::Rect text = m_layout.Text;
        painter.DrawText(m_box.m_text, text, Gfx::TextFormat::WordBreak | Gfx::TextFormat::NoPrefix |
                                                 Gfx::TextFormat::EditControl);
        if (m_box.m_selected >= 0 && static_cast<size_t>(m_box.m_selected) < m_layout.Buttons.size()) {
            const Gfx::Rect& button = m_layout.Buttons[static_cast<size_t>(m_box.m_selected)];
            // A rectangle 6 pixels larger on each side than the selected button, painted on the
            // box behind the button's own window, so it shows around the button.
            painter.FillRect({button.Left - 6, button.Top - 6, button.Right + 6, button.Bottom + 6}, kHighlight);
        }
    }

    intptr_t OnCommand(uintptr_t wParam, intptr_t) override
    {
        const uint32_t id = static_cast<uint32_t>(wParam & 0xFFFF);
        // The low 16 bits carry the control id and the high 16 bits the notification; only clicks
        // with the box's own button ids choose, for example kFirstButtonId + 1 chooses index 1.
        if ((wParam >> 16) == Ui::BN_CLICKED && id >= kFirstButtonId && id < kFirstButtonId + m_buttons.size())
            m_box.Choose(static_cast<int>(id - kFirstButtonId));
        return 0;
    }

    intptr_t OnOtherMessage(const Ui::Message& message) override
    {
        if (message.Number != Ui::WM_CTLCOLORSTATIC && message.Number != Ui::WM_CTLCOLORBTN)
            return 0;
        auto* colours = reinterpret_cast<Ui::ControlColors*>(message.WParam);
        // The second parameter is the control's handle, which separates the caption bar from the
        // message text.
        const bool captionBar = m_captionBar && static_cast<intptr_t>(m_captionBar->GetHandle()) == message.LParam;
        if (const Look* look = m_box.m_look.get()) {
            // Buttons take the button style, the caption bar the caption style, and any other
            // static the message style; a style without an explicit back colour falls back to
            // kBackground.
            const CVekStyles::CTextStyle& style = message.Number == Ui::WM_CTLCOLORBTN ? *look->Button
                : captionBar                                                       ? *look->Caption
                                                                                   : *look->Message;
            colours->Text = style.TextColor;
            colours->Background = style.BackKind == CVekStyles::ColorKind::Explicit ? style.BackColor : kBackground;
            return 1;
        }
        colours->Text = captionBar ? Gfx::kWhite : Gfx::kBlack;
        colours->Background = captionBar ? kCaptionBar : kBackground;
        // Without a look, the buttons take the system button face instead of kBackground.
        if (message.Number == Ui::WM_CTLCOLORBTN)
            colours->Background = Ui::SystemColor::ButtonFace;
        return 1;
    }

    void OnTimer(uintptr_t id) override
    {
        if (id == kPollTimer) {
            for (Platform::Event* event : m_box.m_waitHandles) {
                if (event->IsSet()) {
                    // Each poll checks every wait handle; the first one found set ends the box as
                    // if the first button had been chosen.
                    m_box.Choose(0);
                    return;
                }
            }
        } else if (id == kSoundTimer) {
            StopRuntimeSound();
            // Each repeat stops the current sound first, then plays the file again and counts the
            // play.
            m_box.PlaySound();
        } else if (id == kTimeoutTimer) {
            // A time-out also answers as the first button.
            m_box.Choose(0);
        }
    }

    // Closing the window chooses the first button too, so DoModal always ends with a choice.
    void OnClose() override { m_box.Choose(0); }

    void DescribeTo(Ui::DumpWriter& writer) const override
    {
        writer.Field("icon", IconName(m_box.m_style));
        writer.Field("timeout", static_cast<int64_t>(m_box.m_timeoutMs));
        writer.Field("sound", m_box.m_sound ? "on" : "off");
        writer.Field("selected", static_cast<int64_t>(m_box.m_selected));
        if (m_box.m_look)
            writer.Field("style", m_box.m_look->Icon ? "defined-icon" : "defined");
        writer.Line("text " + Ui::QuoteDumpText(m_box.m_text));
    }

private:
    static Gfx::FontDescription ButtonDescription()
    {
        Gfx::FontDescription description;
        description.Height = -13;
        description.Weight = 700;
        return description;
    }

    [[nodiscard]] Gfx::Color Background() const
    {
        const Look* look = m_box.m_look.get();
        return look != nullptr && look->Message->BackKind == CVekStyles::ColorKind::Explicit ? look->Message->BackColor
                                                                                          : kBackground;
    }

    void DrawIcon(Gfx::Painter& painter)
    {
        const Gfx::Rect& icon = m_layout.Icon;
        if (m_box.m_look && m_box.m_look->Icon) {
            painter.Save();
            painter.SetTextColor(Gfx::kBlack); // a one-bit picture: black on white
            painter.SetBackgroundColor(Gfx::kWhite);
            painter.SetBackgroundMode(Gfx::BackgroundMode::Opaque);
            painter.DrawDib(icon, *m_box.m_look->Icon, Gfx::Rect{});
            painter.Restore();
            return;
        }
        painter.SetPen(Gfx::Pen::Solid(Gfx::kBlack, 1));
        Gfx::Color colour = 0xFF8000; // information: blue circle
        const wchar_t* mark = L"i";
        // The built-in icon is a filled circle with a mark, coloured by the icon bits; an unknown
        // value keeps the information look.
        switch (m_box.m_style & 0xF0) {
        case kIconStop: colour = 0x0000FF; mark = L"X"; break;
        case kIconQuestion: colour = 0xFF8000; mark = L"?"; break;
        case kIconExclamation: colour = 0x00FFFF; mark = L"!"; break;
        default: break;
        }
        painter.SetBrush(Gfx::Brush::Solid(colour));
        painter.Ellipse(icon);
        painter.SetFont(ButtonFont());
        // The mark is black on the exclamation circle and white on all the others.
        painter.SetTextColor((m_box.m_style & 0xF0) == kIconExclamation ? Gfx::kBlack : Gfx::kWhite);
        Gfx::Rect markRect = icon;
        painter.DrawText(mark, markRect, Gfx::TextFormat::Center | Gfx::TextFormat::VCenter |
                                             Gfx::TextFormat::SingleLine);
    }

    CVekMessageBox& m_box;
    Layout m_layout;
    std::unique_ptr<Ui::StaticText> m_captionBar;
    std::vector<std::unique_ptr<Ui::Window>> m_buttons; // push buttons, or button items in a defined style
};

// --- The modal run -----------------------------------------------------------------

CVekMessageBox::CVekMessageBox(Ui::WindowHandle owner, uint32_t style, std::wstring_view caption,
    std::wstring_view text, uint32_t timeoutMs, bool sound)
    : m_owner(owner), m_style(style), m_caption(caption), m_text(text), m_timeoutMs(timeoutMs), m_sound(sound)
{
    // The captions are fixed here from the style's low bits; the layout and the child buttons both
    // index m_captions.
    m_captions = GetButtonCaptions(style);
    if (m_sound) {
        m_soundFile = GetBaseFolder() + L"Runtime\\" + kSoundFileName;
        // The sound repeats only when its file exists under the base folder's Runtime folder;
        // otherwise no sound timer is armed.
        m_repeatSound = Platform::GetFileStatus(m_soundFile).Ok();
        // Only question boxes get a log tag; the others are logged without one.
        if ((m_style & 0xF0) == kIconQuestion)
            m_logTag = L"Question";
    }
}

CVekMessageBox::~CVekMessageBox() = default;

void CVekMessageBox::SetLook(const CVekStyles& styles)
{
    // The look is picked by the icon bits alone; an undefined style clears any earlier look, so
    // the box falls back to its built-in fonts and colours.
    const CVekStyles::CMessageBoxStyle& style = styles.GetMessageBoxStyle(m_style & 0xF0);
    if (!style.Defined) {
        m_look.reset();
        return;
    }
    auto look = std::make_unique<Look>();
    // Each text style is copied, so the look does not share storage with the style tables.
    auto copy = [](const CVekStyles::CTextStyle& text) { return std::make_unique<CVekStyles::CTextStyle>(text); };
    look->Caption = copy(style.OwnCaption ? *style.OwnCaption : styles.GetTextStyle(style.CaptionStyle));
    look->Message = copy(style.OwnMessage ? *style.OwnMessage : styles.GetTextStyle(style.MessageStyle));
    // A button style number names a push-button style, whose text style,
    // frame kind and frame colour the buttons take; the style's own button
    // text style has a plain black frame.
    if (style.OwnButton) {
        look->Button = copy(*style.OwnButton);
    } else {
        const CVekStyles::CPushButtonStyle& button = styles.GetPushButtonStyle(style.ButtonStyle);
        look->Button = copy(styles.GetTextStyle(button.TextStyle));
        look->ButtonFrameKind = button.FrameKind;
        look->ButtonFrameColor = button.FrameColor;
    }
    if (style.Icon && !style.Icon->IsEmpty()) {
        auto icon = style.Icon->CopyRect(Gfx::Rect{0, 0, style.Icon->GetWidth(), style.Icon->GetHeight()});
        // A failed copy leaves the look without an icon, and the built-in circle is drawn instead.
        if (icon.Ok())
            look->Icon = std::make_unique<Gfx::Dib>(std::move(icon.Value()));
    }
    m_look = std::move(look);
}

void CVekMessageBox::SetWaitHandles(std::span<Platform::Event* const> events)
{
    // Only the pointers are kept; the events must outlive DoModal, whose poll timer reads them.
    m_waitHandles.assign(events.begin(), events.end());
}

void CVekMessageBox::Choose(int index)
{
    // Only the first choice counts, and a later timer, key or click is ignored. m_closing also
    // tells DoModal that the quit came from the box.
    if (m_closing)
        return;
    m_closing = true;
    m_choice = index;
    // The private code lets DoModal tell the box's own quit from one meant for an outer loop.
    Platform::PostQuitMessage(kBoxQuitCode);
}

void CVekMessageBox::PlaySound()
{
    if (PlayRuntimeSound(m_soundFile))
        ++m_soundPlays;
}

int CVekMessageBox::DoModal()
{
    Gfx::Size parent = Ui::Display::GetScreenSize();
    // The box is laid out against the owner's client area when the owner is a live window, else
    // against the whole screen.
    if (m_owner != Ui::WindowHandle::None && Ui::IsWindow(m_owner)) {
        const Gfx::Rect client = Ui::GetClientRect(m_owner);
        parent = {client.Width(), client.Height()};
    }
    Layout layout = ComputeLayout(parent);
    const Gfx::Rect bounds = layout.Box;
    BoxWindow window(*this, std::move(layout));
    // A failure to create the window or its children returns -1, apart from the 1-based button
    // answers below.
    if (!window.Create({L"CVekMessageBox", Ui::WS_VISIBLE | Ui::WS_BORDER, bounds, Ui::WindowHandle::None, 0,
            m_caption, true}) ||
        !window.CreateChildren())
        return -1;
    const Ui::WindowHandle handle = window.GetHandle();

    // The timers are armed before anything tells another thread's window
    // (taking the focus does): while it waits for that window, this thread
    // answers what others send it, so the box could be seen whole and a
    // clock moved on before its time-out started. Whoever sees the focus in
    // the box sees its timers running.
    (void)Ui::SetTimer(handle, kPollTimer, kPollIntervalMs);
    // With sound, the time-out, the repeating sound and a log line are set up; without it, only
    // the time-out. A time-out of 0 arms no timer, so the box waits for a choice.
    if (m_sound) {
        if (m_timeoutMs != 0)
            (void)Ui::SetTimer(handle, kTimeoutTimer, m_timeoutMs);
        if (m_repeatSound) {
            (void)Ui::SetTimer(handle, kSoundTimer, kSoundRepeatMs);
            // Plays once at once; the sound timer repeats it every kSoundRepeatMs.
            PlaySound();
        }
        if (CVekRuntime* runtime = CVekRuntime::Get(); runtime != nullptr && runtime->GetMessageLog() != nullptr) {
            runtime->GetMessageLog()->Write(
                m_logTag.empty() ? std::nullopt : std::optional<std::wstring_view>(m_logTag), m_text);
        }
    } else if (m_timeoutMs != 0) {
        (void)Ui::SetTimer(handle, kTimeoutTimer, m_timeoutMs);
    }
    (void)Ui::SetWindowZOrder(handle, Ui::ZOrder::Topmost);
    // With no buttons, the box itself takes the focus so keys still reach this loop.
    if (window.GetButtonCount() == 0)
        (void)Ui::SetFocus(handle);
    else
        window.Select(0); // the first button takes the focus

    Ui::Message message;
    bool outerQuit = false;
    uint32_t outerCode = 0;
    const int buttons = static_cast<int>(window.GetButtonCount());
    // Keys are filtered before dispatch: those handled here never reach the focused button, and
    // once the box is closing, keys pass through as usual.
    while (Platform::GetMessage(message)) {
        if (message.Number == Ui::WM_KEYDOWN && !m_closing) {
            const uint32_t key = static_cast<uint32_t>(message.WParam);
            // The number and function keys choose a button the box has
            // (another one does nothing), as a tap on it would.
            const int index = (key == '1' || key == Ui::VK_F12) ? 0
                              : (key == '2' || key == kVkF13) ? 1
                              : key == '3' ? 2
                                           : -1;
            if (index >= 0) {
                if (index < buttons)
                    Choose(index);
                continue;
            }
            // Enter and the arrows are the box's own while nothing else can
            // close it.
            if (key == Ui::VK_RETURN || key == Ui::VK_LEFT || key == Ui::VK_UP || key == Ui::VK_RIGHT ||
                key == Ui::VK_DOWN) {
                // While wait handles are set, Enter and the arrows are swallowed, so only number
                // keys, taps, timers and the handles end the box.
                if (m_waitHandles.empty() && buttons > 0) {
                    if (key == Ui::VK_RETURN)
                        Choose(m_selected);
                    else if (key == Ui::VK_LEFT || key == Ui::VK_UP)
                        window.Select((m_selected + buttons - 1) % buttons);
                    else
                        window.Select((m_selected + 1) % buttons);
                }
                continue;
            }
        }
        (void)Ui::TranslateMessage(message);
        (void)Platform::DispatchMessage(message);
    }
    // GetMessage ends on any quit. A foreign code, or a quit before the box chose, belongs to an
    // outer loop and is posted again below; a box ended that way without a choice answers as its
    // first button.
    if (message.WParam != kBoxQuitCode || !m_closing) {
        outerQuit = true;
        outerCode = static_cast<uint32_t>(message.WParam);
        if (!m_closing)
            m_choice = 0;
    }
    (void)Ui::KillTimer(handle, kPollTimer);
    (void)Ui::KillTimer(handle, kSoundTimer);
    (void)Ui::KillTimer(handle, kTimeoutTimer);
    if (m_repeatSound)
        StopRuntimeSound();
    // Destroyed before the outer quit is posted again, so that quit reaches the outer loop with
    // the box already gone.
    window.Destroy();
    if (outerQuit)
        Platform::PostQuitMessage(outerCode);
    // The answer is 1-based: the first button gives 1, and No in a Yes/No box gives 2.
    return m_choice + 1;
}
