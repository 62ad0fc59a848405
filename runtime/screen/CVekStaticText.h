// CVekStaticText: a form's static text, laid out over one or two element
// windows (CVekStaticTextElement) with alignment, word wrap and a two-part
// layout (the first line, then the rest below it).
//
// Modes: 0 one line; 2 the first line in the first element and the rest,
// word-wrapped, in the second; any other value word-wrapped in the first.
// A rectangle without width reaches to the right edge of the screen and takes
// the text's width; one without height takes the text's height. A word-wrapped
// text in a taller rectangle sits at the top, centre or bottom as its
// vertical alignment says. Colours follow the style: a colour marked default
// is the form background's at the time of drawing; a transparent background
// shows the form background behind the text.
//
// Owned by its screen object; created, used and destroyed on the
// user-interface thread. Its elements tell the owner of taps (0x111).
#pragma once

#include "screen/CVekStyles.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>

class CVekStaticText;

class CVekStaticTextElement : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekStaticTextElement";

    explicit CVekStaticTextElement(CVekStaticText& owner);
    ~CVekStaticTextElement() override;

    bool Create(Ui::WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, bool visible, bool enabled);
    // What the element draws: its text, DrawText format and the text's offset
    // from the top. Repaints.
    void SetContent(std::wstring text, uint32_t format, int32_t verticalOffset);
    [[nodiscard]] const std::wstring& GetText() const { return m_text; }
    [[nodiscard]] uint32_t GetFormat() const { return m_format; }
    // Describes the owning screen object under this window's dump line.
    void SetDescribesOwner(bool describes) { m_describesOwner = describes; }

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnStylusDown(Gfx::Point point) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    CVekStaticText* m_owner;
    std::wstring m_text;
    uint32_t m_format = 0;
    int32_t m_verticalOffset = 0;
    bool m_describesOwner = false;
};

class CVekStaticText {
public:
    enum Mode : int32_t { kSingleLine = 0, kWordWrap = 1, kFirstLineThenRest = 2 };

    explicit CVekStaticText(IVekControlOwner* owner);
    ~CVekStaticText();
    CVekStaticText(const CVekStaticText&) = delete;
    CVekStaticText& operator=(const CVekStaticText&) = delete;

    // Lays the text out (hidden unless visible); horizontal alignment 1
    // centre, 2 right, other left; vertical 1 centre, 2 bottom, other top.
    // Again on an existing text it moves and restyles the elements it has.
    bool Create(const std::wstring& text, bool visible, bool enabled, const Gfx::Rect& rect,
        const CVekStyles::CTextStyle& style, int32_t mode, int32_t horizontal, int32_t vertical,
        Ui::WindowHandle parent, uint32_t id);
    void SetText(const std::wstring& text);
    // The elements' texts joined.
    [[nodiscard]] std::wstring GetText() const;
    void Show(bool shown);
    void SetEnabled(bool enabled);

    [[nodiscard]] const CVekStyles::CTextStyle* GetStyle() const { return m_style.get(); }
    [[nodiscard]] IVekControlOwner* GetOwner() const { return m_owner; }
    [[nodiscard]] CVekStaticTextElement* GetFirstElement() const { return m_first.get(); }
    [[nodiscard]] CVekStaticTextElement* GetSecondElement() const { return m_second.get(); }
    [[nodiscard]] int32_t GetMode() const { return m_mode; }

private:
    // Places an element for its text: the missing width or height measured,
    // the text moved down for its vertical alignment.
    void Fit(CVekStaticTextElement& element, std::wstring text, uint32_t format, Gfx::Rect rect, bool wrapped);
    [[nodiscard]] Gfx::Rect Measure(const std::wstring& text, uint32_t format, int32_t width) const;
    [[nodiscard]] uint32_t MainFormat() const;
    CVekStaticTextElement& EnsureSecond();

    IVekControlOwner* m_owner;
    std::unique_ptr<CVekStaticTextElement> m_first;
    std::unique_ptr<CVekStaticTextElement> m_second;
    std::unique_ptr<CVekStyles::CTextStyle> m_style;
    Gfx::Rect m_rect;
    int32_t m_mode = kFirstLineThenRest;
    int32_t m_horizontal = 0;
    int32_t m_vertical = 0;
    bool m_visible = false;
    bool m_enabled = true;
    Ui::WindowHandle m_parent = Ui::WindowHandle::None;
    uint32_t m_id = 0;
};
