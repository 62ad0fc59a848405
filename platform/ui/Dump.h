// The structural dump: the window tree as stable text (docs/UI-DUMP.md).
//
// Tests of the system and of applications compare it, so its format only
// grows: new fields go at the end of a line, new lines under their window.
// Each window writes the common fields; a control adds its own through
// Window::DescribeTo, which runs on the window's owner thread (the dump sends
// it a message), so controls need no locks for it.
//
// Any thread may dump; the owners of the windows must be pumping their
// queues (or be the dumping thread).
#pragma once

#include "platform/ui/gfx/Color.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Ui {

// What DescribeTo writes into: fields go at the end of the window's line,
// lines under it (one level deeper than the window).
class DumpWriter {
public:
    void Field(std::string_view name, std::string_view value);
    void Field(std::string_view name, int64_t value);
    void TextField(std::string_view name, std::wstring_view text); // quoted and escaped
    void ColorField(std::string_view name, Gfx::Color color);      // #RRGGBB
    void Line(std::string_view text);

    // The line so far and the lines below it.
    [[nodiscard]] const std::string& GetFields() const { return m_fields; }
    [[nodiscard]] const std::string& GetLines() const { return m_lines; }
    void SetIndent(std::string indent) { m_indent = std::move(indent); }

private:
    std::string m_fields;
    std::string m_lines;
    std::string m_indent;
};

// "text" quoted: UTF-8, with \" \\ \n \r \t and \xHH for other control characters.
[[nodiscard]] std::string QuoteDumpText(std::wstring_view text);

// The whole dump: a header line, the screen line, then every top-level
// window from the top of the z-order, each followed by its children.
[[nodiscard]] std::string DumpWindows();

} // namespace Ui
