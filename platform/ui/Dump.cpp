// The structural dump of the window tree.
#include "platform/ui/Dump.h"

#include "platform/Text.h"
#include "platform/ui/Display.h"
#include "platform/ui/WindowTree.h"

#include <cstdio>
#include <vector>

namespace Ui {

namespace {

// Asks a window's owner for the window's own fields and lines (Window.cpp answers it).
uint32_t DescribeMessage()
{
    // Registered on first use and kept in a static, so every dump reuses the same number.
    static const uint32_t number = Platform::RegisterWindowMessage("VekUi Describe");
    return number;
}

// One window, collected under the tree lock: the handle to send the describe message to, its depth
// as indentation, and its common fields.
struct Entry {
    WindowHandle Handle;
    std::string Indent;
    std::string Fields;
};

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    // Zero-padded uppercase hex at least digits wide, e.g. 0x1F with 2 digits gives "1F"; larger
    // values print more digits.
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Runs with the tree lock held; pre-order, so each window precedes its children, and children are
// indented two more spaces.
void Collect(const WindowTree& tree, const WindowState& state, const std::string& indent, std::vector<Entry>& out)
{
    DumpWriter writer;
    writer.TextField("class", state.ClassName);
    writer.Field("id", static_cast<int64_t>(state.ControlId));
    const Gfx::Rect& r = state.Bounds;
    writer.Field("rect", std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
                             "," + std::to_string(r.Bottom));
    // Flags have no names; visible/hidden and enabled/disabled always appear, and the rest appear
    // only when they are set.
    std::string flags = (state.Style & WS_VISIBLE) ? "visible" : "hidden";
    flags += (state.Style & WS_DISABLED) ? " disabled" : " enabled";
    if (tree.Focus == state.Handle)
        flags += " focus";
    if (tree.Capture == state.Handle)
        flags += " capture";
    if (state.Topmost)
        flags += " topmost";
    if (state.Style & WS_BORDER)
        flags += " border";
    if (state.Style & WS_VSCROLL)
        flags += " vscroll";
    if (state.Style & WS_HSCROLL)
        flags += " hscroll";
    // Fixed order: class, id and rect, then the flags, then text, font and colours.
    std::string fields = writer.GetFields() + " " + flags;
    DumpWriter rest;
    rest.TextField("text", state.Text);
    if (state.Font) {
        const Gfx::FontDescription& font = *state.Font;
        std::string value = QuoteDumpText(font.Face) + "," + std::to_string(font.Height) + "," +
                            std::to_string(font.Weight);
        if (font.Italic)
            value += ",italic";
        if (font.Underline)
            value += ",underline";
        if (font.StrikeOut)
            value += ",strikeout";
        rest.Field("font", value);
    }
    if (state.TextColor)
        rest.ColorField("text-color", *state.TextColor);
    if (state.BackgroundColor)
        rest.ColorField("back-color", *state.BackgroundColor);
    out.push_back({state.Handle, indent, fields + rest.GetFields()});
    for (const auto& child : state.Children)
        Collect(tree, *child, indent + "  ", out);
}

} // namespace

void DumpWriter::Field(std::string_view name, std::string_view value)
{
    // Each field starts with a space, so GetFields can be appended right after "window" or after
    // earlier fields.
    m_fields += ' ';
    m_fields += name;
    m_fields += '=';
    m_fields += value;
}

void DumpWriter::Field(std::string_view name, int64_t value)
{
    Field(name, std::to_string(value));
}

void DumpWriter::TextField(std::string_view name, std::wstring_view text)
{
    Field(name, QuoteDumpText(text));
}

void DumpWriter::ColorField(std::string_view name, Gfx::Color color)
{
    Field(name, "#" + Hex(Gfx::PixelFromColor(color), 6));
}

void DumpWriter::Line(std::string_view text)
{
    // Empty text adds no line.
    if (text.empty())
        return;
    m_lines += m_indent;
    m_lines += text;
    m_lines += '\n';
}

std::string QuoteDumpText(std::wstring_view text)
{
    std::string quoted = "\"";
    for (wchar_t c : text) {
        switch (c) {
        case L'"':
            quoted += "\\\"";
            break;
        case L'\\':
            quoted += "\\\\";
            break;
        case L'\n':
            quoted += "\\n";
            break;
        case L'\r':
            quoted += "\\r";
            break;
        case L'\t':
            quoted += "\\t";
            break;
        default:
            // Other control characters become \xHH, e.g. 0x01 becomes \x01.
            if (c < 0x20 || c == 0x7F)
                quoted += "\\x" + Hex(static_cast<uint32_t>(c), 2);
            else
                quoted += Platform::WideToUtf8(std::wstring_view(&c, 1));
        }
    }
    quoted += '"';
    return quoted;
}

std::string DumpWindows()
{
    // Read before the tree lock is taken, so the screen lock is not nested inside it here.
    const Gfx::Size size = Display::GetScreenSize();
    std::vector<Entry> entries;
    {
        WindowTree& tree = WindowTree::Get();
        std::lock_guard guard(tree.Lock);
        for (const auto& state : tree.TopLevel)
            Collect(tree, *state, "", entries);
    }
    std::string dump = "vek-ui-dump 1\n";
    dump += "screen " + std::to_string(size.Width) + "x" + std::to_string(size.Height) + "\n";
    for (const Entry& entry : entries) {
        DumpWriter writer;
        // Lines a window writes about itself sit two spaces deeper than the window line.
        writer.SetIndent(entry.Indent + "  ");
        // The window's own fields, written on its owner thread.
        (void)Platform::SendMessage(entry.Handle, DescribeMessage(), reinterpret_cast<uintptr_t>(&writer),
                                    0);
        dump += entry.Indent + "window" + entry.Fields + writer.GetFields() + "\n" + writer.GetLines();
    }
    return dump;
}

} // namespace Ui
