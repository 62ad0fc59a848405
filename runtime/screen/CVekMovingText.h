// CVekMovingText: a band that scrolls a rendered picture of marked-up text
// and images left, right, up or down, one pixel per timer tick.
//
// Markup (single-byte text): plain text split at ";" into lines (the first
// piece continues the last line), and tags between "<!" and "!>": a tag of
// digits is a text style by number, "I" followed by "name;cell height;cell
// width;frame;orientation" a picture (the name a picture source of its own) (a frame of a picture strip when the
// cell sizes and frame are given; orientation "H" frames across, "V" or
// nothing down), anything else an inline text-style description. Lines are
// centred and stacked; the picture is at least the window's size and filled
// with the background of the band's style.
//
// Scrolling: with the window enabled and a speed above 0, timer 100 ticks
// every 100 / speed ms (speeds above 100 every ms); each tick moves the
// picture by one pixel and a picture that has left the window re-enters from
// the other side. Painting stops the timer and starts it again, so a step
// comes a full period after the last paint.
//
// Owned by its screen object; created, ticking, painting and destroyed on the
// user-interface thread.
#pragma once

#include "screen/CVekBitmap.h"
#include "screen/CVekStyles.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CVekMovingText : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekMovingText";
    static constexpr uintptr_t kScrollTimer = 100;
    enum Direction : int32_t { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };
    // The argument a refused markup is reported against (the text of the
    // moving-text instruction).
    static constexpr int32_t kTextArgument = 8;

    // What the markup needs of the runtime: text styles by number, pictures by
    // name (none when they do not load) and the code page of the texts.
    struct Sources {
        const CVekStyles* Styles = nullptr;
        std::function<std::unique_ptr<CVekBitmap>(std::string_view name)> LoadPicture;
        unsigned CodePage = 1252;
    };

    explicit CVekMovingText(IVekControlOwner* owner = nullptr);
    ~CVekMovingText() override;
    // The screen object told of the band (its dump line), once there is one.
    void SetOwner(IVekControlOwner* owner) { m_owner = owner; }

    // Parses and renders the markup, creates the window hidden (disabled when
    // not enabled) and starts scrolling (a speed of 0 or less stands still).
    // TXCeptInterpreterBadParam(kTextArgument) for a picture tag with a frame
    // above 1 and no cell size, or a style tag that is no text style.
    bool Create(std::string_view markup, bool enabled, const Gfx::Rect& rect, int32_t direction, int32_t speed,
        const CVekStyles::CTextStyle& style, Ui::WindowHandle parent, uint32_t id, const Sources& sources);

    [[nodiscard]] Gfx::Point GetOffset() const { return m_offset; }
    [[nodiscard]] Gfx::Size GetPictureSize() const { return {m_picture.GetWidth(), m_picture.GetHeight()}; }
    // The rendered band.
    [[nodiscard]] const CVekBitmap& GetPicture() const { return m_picture; }
    // The lines' texts as parsed (pictures as "[picture]").
    [[nodiscard]] std::vector<std::wstring> GetLineTexts() const;
    // Moves one pixel as a tick does.
    void Step();

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnTimer(uintptr_t id) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    struct Element {
        std::shared_ptr<const CVekStyles::CTextStyle> Style;
        std::wstring Text;
        std::unique_ptr<CVekBitmap> Picture;
        int32_t Width = 0;
        int32_t Height = 0;
    };
    struct Line {
        std::vector<Element> Elements;
        int32_t Width = 0;
        int32_t Height = 0;
    };

    [[nodiscard]] static std::vector<Line> Parse(std::string_view markup, const CVekStyles::CTextStyle& style,
        const Sources& sources);
    static void AddText(std::vector<Line>& lines, std::string_view text,
        const std::shared_ptr<const CVekStyles::CTextStyle>& style, const Sources& sources);
    static void AddPicture(std::vector<Line>& lines, std::string_view tag, const Sources& sources);
    void Render(Gfx::Size client);

    IVekControlOwner* m_owner;
    std::vector<Line> m_lines;
    std::unique_ptr<CVekStyles::CTextStyle> m_style; // the band's own copy
    CVekBitmap m_picture;
    Gfx::Point m_offset;
    int32_t m_direction = kLeft;
    int32_t m_speed = 0;
    uint32_t m_period = 0; // ms between steps
    bool m_scrolling = false;
};
