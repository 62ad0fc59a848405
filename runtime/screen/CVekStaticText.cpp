// The form's static text: layout over its elements, and the elements'
// painting and taps.
#include "screen/CVekStaticText.h"

#include "screen/CFormBackground.h"

#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

namespace {

constexpr uint32_t kTransparentKey = 0xFF00FF;

// The colour a style word stands for when drawn.
uint32_t Resolve(CVekStyles::ColorKind kind, uint32_t colour)
{
    // The Default kind draws with the form background's colour. This holds for the text colour as
    // well as the back colour.
    return kind == CVekStyles::ColorKind::Default ? CFormBackground::Get().GetColor() : colour;
}

int32_t ScreenWidth()
{
    return Ui::Display::GetScreenSize().Width;
}

} // namespace

// --- Element ---------------------------------------------------------------------

CVekStaticTextElement::CVekStaticTextElement(CVekStaticText& owner)
    : m_owner(&owner)
{
}

CVekStaticTextElement::~CVekStaticTextElement()
{
    Destroy();
}

bool CVekStaticTextElement::Create(Ui::WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, bool visible,
    bool enabled)
{
    // The element starts visible and enabled only as asked. The owning CVekStaticText creates it
    // hidden and shows it after sizing.
    const uint32_t style = Ui::WS_CHILD | (visible ? Ui::WS_VISIBLE : 0) | (enabled ? 0 : Ui::WS_DISABLED);
    return Ui::Window::Create({kClassName, style, bounds, parent, id, L""});
}

void CVekStaticTextElement::SetContent(std::wstring text, uint32_t format, int32_t verticalOffset)
{
    m_text = std::move(text);
    m_format = format;
    m_verticalOffset = verticalOffset;
    (void)Ui::SetWindowText(GetHandle(), m_text); // what the dump and readers see
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekStaticTextElement::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const CVekStyles::CTextStyle* style = m_owner->GetStyle();
    if (style == nullptr)
        return;
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // An explicit back colour equal to kTransparentKey is treated like the Transparent kind.
    const bool transparent = style->BackKind == CVekStyles::ColorKind::Transparent ||
        (style->BackKind == CVekStyles::ColorKind::Explicit && style->BackColor == kTransparentKey);
    if (transparent) {
        // The form background behind the element, where it stands in the main window.
        const Gfx::Rect onScreen = Ui::GetWindowRect(GetHandle());
        const Gfx::Rect parent = Ui::GetWindowRect(Ui::GetParent(GetHandle()));
        // The element's offset inside its parent window picks the matching part of the form
        // background. An element at screen (110,60) in a parent at (100,50) paints from (10,20),
        // at the client's size.
        const Gfx::Rect area = Gfx::Rect::FromSize(onScreen.Left - parent.Left, onScreen.Top - parent.Top,
            client.Width(), client.Height());
        CFormBackground::Get().Paint(painter, area, {0, 0});
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    } else {
        const uint32_t back = Resolve(style->BackKind, style->BackColor);
        painter.FillRect(client, back);
        painter.SetBackgroundColor(back);
        painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    }
    painter.SetTextColor(Resolve(style->TextKind, style->TextColor));
    painter.SetFont(style->GetFont());
    // The text rectangle is shifted down by the offset that Fit worked out for vertical alignment
    // of wrapped text.
    Gfx::Rect text{client.Left, client.Top + m_verticalOffset, client.Right, client.Bottom + m_verticalOffset};
    (void)painter.DrawText(m_text, text, m_format);
}

void CVekStaticTextElement::OnStylusDown(Gfx::Point)
{
    // A tap on either element is reported to the owner as kNotifyStaticClick.
    if (IVekControlOwner* owner = m_owner->GetOwner())
        (void)owner->OnNotify(IVekControlOwner::kNotifyStaticClick, 0);
}

void CVekStaticTextElement::DescribeTo(Ui::DumpWriter& writer) const
{
    if (const CVekStyles::CTextStyle* style = m_owner->GetStyle()) {
        std::string font = Ui::QuoteDumpText(style->GetFace()) + "," + std::to_string(style->GetSize()) + "," +
            std::to_string(style->GetWeight());
        writer.Field("style", font);
        const auto colour = [](CVekStyles::ColorKind kind) {
            return kind == CVekStyles::ColorKind::Default ? "default"
                : kind == CVekStyles::ColorKind::Transparent ? "transparent" : "";
        };
        // The lambda gives "" for an explicit colour, which is then written as a colour value
        // instead of a kind name.
        if (*colour(style->TextKind) != 0)
            writer.Field("text-kind", colour(style->TextKind));
        else
            writer.ColorField("text-color", style->TextColor);
        if (*colour(style->BackKind) != 0)
            writer.Field("back-kind", colour(style->BackKind));
        else
            writer.ColorField("back-color", style->BackColor);
    }
    using namespace Gfx::TextFormat;
    writer.Field("lines", (m_format & SingleLine) ? "single" : "wrapped");
    writer.Field("align", (m_format & Center) ? "center" : (m_format & Right) ? "right" : "left");
    if (m_format & SingleLine)
        writer.Field("valign", (m_format & VCenter) ? "center" : (m_format & Bottom) ? "bottom" : "top");
    else if (m_verticalOffset != 0)
        writer.Field("offset", m_verticalOffset);
    // Only the element marked to describe its owner adds the owner's fields. Create marks only the
    // first, so the owner is written once.
    if (m_describesOwner)
        if (IVekControlOwner* owner = m_owner->GetOwner())
            owner->DescribeObject(writer);
}

// --- Static text ---------------------------------------------------------------------

CVekStaticText::CVekStaticText(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekStaticText::~CVekStaticText() = default;

uint32_t CVekStaticText::MainFormat() const
{
    uint32_t format = Gfx::TextFormat::NoPrefix;
    if (m_mode == kSingleLine) {
        format |= Gfx::TextFormat::SingleLine;
        // Vertical flags apply only to single lines, with 1 = centre and 2 = bottom. Wrapped text
        // gets its vertical placement from Fit's offset.
        format |= m_vertical == 1 ? Gfx::TextFormat::VCenter : m_vertical == 2 ? Gfx::TextFormat::Bottom : 0;
    } else {
        format |= Gfx::TextFormat::WordBreak;
    }
    format |= m_horizontal == 1 ? Gfx::TextFormat::Center : m_horizontal == 2 ? Gfx::TextFormat::Right : 0;
    return format;
}

bool CVekStaticText::Create(const std::wstring& text, bool visible, bool enabled, const Gfx::Rect& rect,
    const CVekStyles::CTextStyle& style, int32_t mode, int32_t horizontal, int32_t vertical, Ui::WindowHandle parent,
    uint32_t id)
{
    m_style = std::make_unique<CVekStyles::CTextStyle>(style);
    m_rect = rect;
    m_mode = mode;
    m_horizontal = horizontal;
    m_vertical = vertical;
    m_visible = visible;
    m_enabled = enabled;
    m_parent = parent;
    m_id = id;
    // Create may run again. It reuses the first element, hides any second one and lays the text
    // out afresh.
    if (!m_first) {
        m_first = std::make_unique<CVekStaticTextElement>(*this);
        m_first->SetDescribesOwner(true);
    }
    // The element is created hidden and shown by Show only after SetText has sized it.
    if (!m_first->IsCreated() && !m_first->Create(parent, id, rect, false, enabled))
        return false;
    (void)Ui::EnableWindow(m_first->GetHandle(), enabled);
    (void)Ui::SetWindowFont(m_first->GetHandle(), m_style->GetDescription(), Ui::Repaint::No);
    if (m_second) {
        (void)Ui::EnableWindow(m_second->GetHandle(), enabled);
        (void)Ui::ShowWindow(m_second->GetHandle(), Ui::ShowMode::Hide);
    }
    SetText(text);
    Show(visible);
    return true;
}

CVekStaticTextElement& CVekStaticText::EnsureSecond()
{
    if (!m_second)
        m_second = std::make_unique<CVekStaticTextElement>(*this);
    // The second element shares the parent, id, rect and enabled state of the first, and starts
    // hidden.
    if (!m_second->IsCreated())
        (void)m_second->Create(m_parent, m_id, m_rect, false, m_enabled);
    return *m_second;
}

Gfx::Rect CVekStaticText::Measure(const std::wstring& text, uint32_t format, int32_t width) const
{
    // Measuring draws on a 1x1 scratch surface with CalcRect, so only the rectangle's size is
    // used.
    Gfx::Surface scratch = Gfx::Surface::Create(1, 1);
    Gfx::Painter painter(scratch);
    painter.SetFont(m_style->GetFont());
    Gfx::Rect rect{0, 0, width, 0};
    (void)painter.DrawText(text, rect, format | Gfx::TextFormat::CalcRect);
    return rect;
}

void CVekStaticText::Fit(CVekStaticTextElement& element, std::wstring text, uint32_t format, Gfx::Rect rect,
    bool wrapped)
{
    int32_t offset = 0;
    const bool noWidth = rect.Width() <= 0;
    // With no width, the screen width (at least one pixel past Left) bounds the measure. Left 10
    // on a 240 screen measures within 230, and 80 measured gives Right 90.
    if (noWidth)
        rect.Right = std::max(ScreenWidth(), rect.Left + 1);
    if (noWidth || rect.Height() <= 0) {
        const Gfx::Rect measured = Measure(text, format, rect.Width());
        if (noWidth)
            rect.Right = rect.Left + measured.Width();
        if (rect.Height() <= 0)
            rect.Bottom = rect.Top + measured.Height();
    } else if (wrapped && m_vertical != 0) {
        const int32_t height = Measure(text, format, rect.Width()).Height();
        // Wrapped text shorter than its box is pushed down. Height 60 and text 24 give an offset
        // of 18 centred or 36 at the bottom. Taller text gets offset 0.
        if (rect.Height() > height)
            offset = m_vertical == 1 ? (rect.Height() - height) / 2 : rect.Height() - height;
    }
    element.SetContent(std::move(text), format, offset);
    (void)Ui::MoveWindow(element.GetHandle(), rect, Ui::Repaint::Yes);
}

void CVekStaticText::SetText(const std::wstring& text)
{
    if (!m_first || !m_style)
        return;
    const uint32_t format = MainFormat();
    // With no width in m_rect, the lines may reach the screen's right edge.
    const int32_t width = m_rect.Width() > 0 ? m_rect.Width() : std::max(ScreenWidth() - m_rect.Left, 1);
    if (m_mode == kSingleLine) {
        Fit(*m_first, text, format, m_rect, false);
        return;
    }
    Gfx::Size size{width, 0};
    const std::wstring wrapped = m_style->WrapText(text, size);
    if (m_mode != kFirstLineThenRest) {
        Fit(*m_first, wrapped, format, m_rect, true);
        return;
    }
    const uint32_t firstFormat = Gfx::TextFormat::NoPrefix | Gfx::TextFormat::SingleLine;
    const size_t lineEnd = wrapped.find(L'\n');
    if (lineEnd == std::wstring::npos) {
        // The text fits on one line, so it all goes to the first element, unwrapped, and the
        // second is emptied and hidden.
        Fit(*m_first, text, firstFormat, m_rect, false);
        if (m_second) {
            m_second->SetContent(L"", format, 0);
            (void)Ui::ShowWindow(m_second->GetHandle(), Ui::ShowMode::Hide);
        }
        return;
    }
    // The first line as it was cut from the text, the rest below it.
    size_t cut = 0;
    // The cut is found in the original text by counting characters other than CR or LF up to the
    // wrapped line's length. "Hello world" wrapped to "Hello\nworld" gives cut 5, first line
    // "Hello" and rest "world".
    for (size_t i = 0, kept = 0; i < text.size() && kept < lineEnd; ++i) {
        if (text[i] != L'\n' && text[i] != L'\r')
            ++kept;
        cut = i + 1;
    }
    const std::wstring firstLine = text.substr(0, cut);
    size_t restStart = cut;
    while (restStart < text.size() && (text[restStart] == L' ' || text[restStart] == L'\n' || text[restStart] == L'\r'))
        ++restStart;
    const std::wstring rest = text.substr(restStart);

    const int32_t lineHeight = Measure(firstLine, firstFormat, width).Height();
    Gfx::Rect firstRect{m_rect.Left, m_rect.Top, m_rect.Left + width, m_rect.Top + lineHeight};
    const bool hasHeight = m_rect.Height() > 0;
    // When the first line is as tall as the given height, it takes the whole rectangle and the
    // rest is not shown.
    if (hasHeight && lineHeight >= m_rect.Height()) {
        firstRect.Bottom = m_rect.Bottom; // the first line alone fills the rectangle
        Fit(*m_first, firstLine, firstFormat, firstRect, false);
        if (m_second)
            (void)Ui::ShowWindow(m_second->GetHandle(), Ui::ShowMode::Hide);
        return;
    }
    Fit(*m_first, firstLine, firstFormat, firstRect, false);
    CVekStaticTextElement& second = EnsureSecond();
    // With no given height, the second rectangle has zero height, so Fit measures it.
    const Gfx::Rect secondRect{m_rect.Left, firstRect.Bottom, m_rect.Left + width, hasHeight ? m_rect.Bottom : firstRect.Bottom};
    Gfx::Size restSize{width, 0};
    // The rest keeps only the horizontal alignment and is passed as not wrapped, so it gets no
    // vertical offset.
    Fit(second, m_style->WrapText(rest, restSize), Gfx::TextFormat::NoPrefix | Gfx::TextFormat::WordBreak |
            (format & (Gfx::TextFormat::Center | Gfx::TextFormat::Right)),
        secondRect, false);
    (void)Ui::ShowWindow(second.GetHandle(), m_visible ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}

std::wstring CVekStaticText::GetText() const
{
    std::wstring text = m_first ? m_first->GetText() : std::wstring();
    if (m_second && !m_second->GetText().empty())
        text += m_second->GetText();
    return text;
}

void CVekStaticText::Show(bool shown)
{
    m_visible = shown;
    if (m_first && m_first->IsCreated())
        (void)Ui::ShowWindow(m_first->GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    if (m_second && m_second->IsCreated()) {
        // The second element is shown only when it holds text.
        const bool used = !m_second->GetText().empty();
        (void)Ui::ShowWindow(m_second->GetHandle(), shown && used ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    }
}

void CVekStaticText::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_first && m_first->IsCreated())
        (void)Ui::EnableWindow(m_first->GetHandle(), enabled);
    if (m_second && m_second->IsCreated())
        (void)Ui::EnableWindow(m_second->GetHandle(), enabled);
}
