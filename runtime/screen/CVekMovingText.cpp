// The moving text: markup, rendering and scrolling.
#include "screen/CVekMovingText.h"

#include "screen/CFormBackground.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>

namespace {

// Decimal digits only (an empty field is 0); nullopt otherwise.
std::optional<int32_t> Number(std::string_view field)
{
    return field.empty() ? std::optional<int32_t>(0) : ParseDigitsField(field);
}

uint32_t Resolve(CVekStyles::ColorKind kind, uint32_t colour)
{
    // Explicit colours are used as given; any other kind takes the form background's colour as it
    // is when rendering or painting.
    return kind == CVekStyles::ColorKind::Explicit ? colour : CFormBackground::Get().GetColor();
}

} // namespace

CVekMovingText::CVekMovingText(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekMovingText::~CVekMovingText()
{
    Destroy();
}

bool CVekMovingText::Create(std::string_view markup, bool enabled, const Gfx::Rect& rect, int32_t direction,
    int32_t speed, const CVekStyles::CTextStyle& style, Ui::WindowHandle parent, uint32_t id, const Sources& sources)
{
    // A refused markup leaves the band as it was.
    m_lines = Parse(markup, style, sources);
    m_style = std::make_unique<CVekStyles::CTextStyle>(style);
    m_direction = direction;
    // Negative speeds count as 0, standing still. The period is 100 / speed, truncated: speed 3
    // gives 33, speed 4 gives 25.
    m_speed = std::max(speed, 0);
    m_period = m_speed > 0 ? static_cast<uint32_t>(100 / m_speed) : 0;
    // Rendered at the given rectangle's size, so the picture is never smaller than the band.
    Render({rect.Width(), rect.Height()});
    // Each Create starts the picture again at the band's top-left.
    m_offset = {0, 0};
    const uint32_t windowStyle = Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED);
    // On a band that already exists the window is not created again, only moved and given the
    // font, so Create can replace the text.
    if (!IsCreated() && !Ui::Window::Create({kClassName, windowStyle, rect, parent, id, L""}))
        return false;
    (void)Ui::MoveWindow(GetHandle(), rect, Ui::Repaint::Yes);
    (void)Ui::SetWindowFont(GetHandle(), m_style->GetDescription(), Ui::Repaint::No);
    // Scrolling runs only when enabled and with a speed above 0; otherwise any running timer is
    // stopped.
    m_scrolling = enabled && m_speed > 0;
    if (m_scrolling)
        (void)Ui::SetTimer(GetHandle(), kScrollTimer, m_period);
    else
        (void)Ui::KillTimer(GetHandle(), kScrollTimer);
    return true;
}

std::vector<CVekMovingText::Line> CVekMovingText::Parse(std::string_view markup, const CVekStyles::CTextStyle& style,
    const Sources& sources)
{
    std::vector<Line> lines;
    // Styles are shared by the elements drawn in them.
    std::shared_ptr<const CVekStyles::CTextStyle> current = std::make_shared<CVekStyles::CTextStyle>(style);
    size_t at = 0;
    // Text before each <!...!> tag goes in the current style; text after the last complete tag, or
    // after an unclosed <!, is taken as plain text.
    while (at < markup.size()) {
        const size_t open = markup.find("<!", at);
        const size_t close = open == std::string_view::npos ? std::string_view::npos : markup.find("!>", open + 2);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            AddText(lines, markup.substr(at), current, sources);
            break;
        }
        if (open > at)
            AddText(lines, markup.substr(at, open - at), current, sources);
        const std::string_view tag = markup.substr(open + 2, close - open - 2);
        if (!tag.empty() && tag[0] == 'I') {
            AddPicture(lines, tag.substr(1), sources);
        } else if (!tag.empty() && tag.find_first_not_of("0123456789") == std::string_view::npos) {
            const std::optional<int32_t> number = Number(tag);
            const CVekStyles::CTextStyle& named =
                sources.Styles != nullptr ? sources.Styles->GetTextStyle(number.value_or(-1)) : style;
            current = std::make_shared<CVekStyles::CTextStyle>(named);
        } else {
            // Any style parse failure becomes a bad text argument, so Create throws before
            // anything is changed.
            try {
                current = CVekStyles::ParseTextStyle(tag, false);
            } catch (const TException&) {
                throw TXCeptInterpreterBadParam(kTextArgument);
            }
        }
        // Resumes after the !>, so tag content is never drawn.
        at = close + 2;
    }
    return lines;
}

void CVekMovingText::AddText(std::vector<Line>& lines, std::string_view text,
    const std::shared_ptr<const CVekStyles::CTextStyle>& style, const Sources& sources)
{
    size_t start = 0;
    bool first = true;
    for (;;) {
        const size_t end = text.find(';', start);
        const std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Each ';' starts a new line: the first piece joins the last line, so text after a tag
        // continues that line, and each later piece opens one. After a tag, "a;b" adds a to the
        // tag's line and b on a new line; ";;" adds empty lines.
        if (lines.empty() || !first)
            lines.emplace_back();
        Element element;
        element.Style = style;
        // A style code page below 0 means the band's code page from sources.
        const unsigned codePage = style->CodePage < 0 ? sources.CodePage : static_cast<unsigned>(style->CodePage);
        auto wide = Platform::CodePageToWide(piece, codePage);
        element.Text = wide.Ok() ? std::move(wide.Value()) : Platform::AnsiToWide(piece);
        // Measured once here; Render lays lines out from these sizes.
        const Gfx::Size extent = style->GetTextExtent(element.Text);
        element.Width = extent.Width;
        element.Height = extent.Height;
        lines.back().Elements.push_back(std::move(element));
        first = false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
}

void CVekMovingText::AddPicture(std::vector<Line>& lines, std::string_view tag, const Sources& sources)
{
    std::vector<std::string_view> fields;
    // The fields are name, cell height, cell width, frame and orientation; missing fields read as
    // empty, and empty numbers as 0.
    for (size_t start = 0;;) {
        const size_t end = tag.find(';', start);
        fields.push_back(tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    auto field = [&](size_t n) { return n < fields.size() ? fields[n] : std::string_view(); };
    const std::optional<int32_t> cellHeight = Number(field(1));
    const std::optional<int32_t> cellWidth = Number(field(2));
    std::optional<int32_t> frame = Number(field(3));
    if (frame && *frame == 0)
        frame = 1;
    const std::string_view orientation = field(4);
    // A field that is no number, or an orientation other than H or V in either case (empty is
    // allowed), drops the tag silently; a frame above 1 without both cell sizes is an error
    // instead.
    if (!cellHeight || !cellWidth || !frame)
        return; // a field that is no number drops the tag
    if (!orientation.empty() && orientation != "H" && orientation != "h" && orientation != "V" && orientation != "v")
        return;
    if (*frame > 1 && (*cellHeight == 0 || *cellWidth == 0))
        throw TXCeptInterpreterBadParam(kTextArgument);
    // A missing loader, a failed load or an empty picture also drops the tag.
    std::unique_ptr<CVekBitmap> picture = sources.LoadPicture ? sources.LoadPicture(field(0)) : nullptr;
    if (!picture || picture->IsEmpty())
        return;
    // With both cell sizes set, the picture is replaced by the frame CreateFrame cuts out; down is
    // 0 for H and 1 for V or no orientation.
    if (*cellHeight > 0 && *cellWidth > 0) {
        const int32_t down = orientation == "H" || orientation == "h" ? 0 : 1;
        picture =
            std::make_unique<CVekBitmap>(CVekBitmap::CreateFrame(*picture, *cellWidth, *cellHeight, *frame, down));
    }
    // A picture never opens a line; it joins the last one, or the first when there is none.
    if (lines.empty())
        lines.emplace_back();
    Element element;
    element.Width = picture->GetWidth();
    element.Height = picture->GetHeight();
    element.Picture = std::move(picture);
    lines.back().Elements.push_back(std::move(element));
}

void CVekMovingText::Render(Gfx::Size client)
{
    int32_t width = 0;
    int32_t height = 0;
    for (Line& line : m_lines) {
        line.Width = 0;
        line.Height = 0;
        for (const Element& element : line.Elements) {
            line.Width += element.Width;
            line.Height = std::max(line.Height, element.Height);
        }
        width = std::max(width, line.Width);
        height += line.Height;
    }
    width = std::max(width, client.Width);
    height = std::max(height, client.Height);
    // At least 1 by 1, so empty markup still gets a bitmap; if none can be made, the picture is
    // left empty.
    auto dib = Gfx::Dib::Create(std::max(width, 1), std::max(height, 1), 24);
    if (!dib.Ok()) {
        m_picture = CVekBitmap();
        return;
    }
    // The surface starts in the band's background colour, which shows round and between the
    // elements.
    const uint32_t background = Resolve(m_style->BackKind, m_style->BackColor);
    Gfx::Surface surface = Gfx::Surface::Create(dib.Value().GetWidth(), dib.Value().GetHeight(), background);
    Gfx::Painter painter(surface);
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    int32_t y = 0;
    for (const Line& line : m_lines) {
        int32_t x = (width - line.Width) / 2;
        for (const Element& element : line.Elements) {
            if (element.Picture) {
                (void)element.Picture->Draw(painter, x, y, {}, 1.0F, 1.0F);
            } else {
                // Text cells span the line's full height with the text centred vertically;
                // pictures are drawn at the line's top.
                Gfx::Rect cell{x, y, x + element.Width, y + line.Height};
                if (element.Style->BackKind != CVekStyles::ColorKind::Transparent)
                    painter.FillRect(cell, Resolve(element.Style->BackKind, element.Style->BackColor));
                painter.SetFont(element.Style->GetFont());
                painter.SetTextColor(Resolve(element.Style->TextKind, element.Style->TextColor));
                (void)painter.DrawText(element.Text, cell,
                    Gfx::TextFormat::SingleLine | Gfx::TextFormat::VCenter | Gfx::TextFormat::NoPrefix);
            }
            x += element.Width;
        }
        y += line.Height;
    }
    // The surface is copied into the bitmap only after all drawing.
    Gfx::Dib picture = std::move(dib.Value());
    picture.CopyFromSurface(surface);
    m_picture = CVekBitmap(std::move(picture));
}

void CVekMovingText::Step()
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    const int32_t w = m_picture.GetWidth();
    const int32_t h = m_picture.GetHeight();
    // One pixel per tick. Going left in a band 200 wide with a picture 300 wide, the offset runs
    // from 0 down to -300, then jumps to 200. A direction other than left, right or up moves down.
    switch (m_direction) {
    case kLeft:
        if (--m_offset.X < -w)
            m_offset.X = client.Width();
        break;
    case kRight:
        if (++m_offset.X > std::max(client.Width(), w))
            m_offset.X = -w;
        break;
    case kUp:
        if (--m_offset.Y < -std::max(client.Height(), h))
            m_offset.Y = h;
        break;
    default:
        if (++m_offset.Y > std::max(client.Height(), h))
            m_offset.Y = -h;
        break;
    }
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekMovingText::OnTimer(uintptr_t id)
{
    if (id == kScrollTimer)
        Step();
}

void CVekMovingText::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    // The band stands still while it is drawn; its next step counts from here.
    if (m_scrolling)
        (void)Ui::KillTimer(GetHandle(), kScrollTimer);
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The client is filled first, since the offset picture can leave parts of it uncovered.
    painter.FillRect(client, Resolve(m_style->BackKind, m_style->BackColor));
    (void)m_picture.Draw(painter, m_offset.X, m_offset.Y, {}, 1.0F, 1.0F);
    // The timer starts again, so the next step counts from the end of this paint.
    if (m_scrolling)
        (void)Ui::SetTimer(GetHandle(), kScrollTimer, m_period);
}

std::vector<std::wstring> CVekMovingText::GetLineTexts() const
{
    std::vector<std::wstring> texts;
    for (const Line& line : m_lines) {
        std::wstring text;
        for (const Element& element : line.Elements)
            text += element.Picture ? L"[picture]" : element.Text;
        texts.push_back(std::move(text));
    }
    return texts;
}

void CVekMovingText::DescribeTo(Ui::DumpWriter& writer) const
{
    static constexpr const char* kDirections[] = {"left", "right", "up", "down"};
    // The direction is clamped into the name table's 0..3 range before the lookup.
    writer.Field("direction", kDirections[std::clamp(m_direction, 0, 3)]);
    writer.Field("speed", m_speed);
    writer.Field("offset", std::to_string(m_offset.X) + "," + std::to_string(m_offset.Y));
    writer.Field("picture", std::to_string(m_picture.GetWidth()) + "x" + std::to_string(m_picture.GetHeight()));
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
    for (const std::wstring& text : GetLineTexts())
        writer.Line("line " + Ui::QuoteDumpText(text));
}
