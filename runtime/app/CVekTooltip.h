// A one-line hint near the bottom right of the screen that hides itself
// after 3 s on the runtime's clock (voice and device messages use it).
//
// A child of the main window, made hidden over it and kept above its
// siblings; Show places it at the text's width (x = screen width - text
// width - 20, never left of 0; y = screen height - 46; text width + 10 by 20
// pixels), shows it and starts the hide timer again.
//
// Owned by the main window; created, shown and destroyed on the
// user-interface thread.
#pragma once

#include "platform/ui/Window.h"

#include <cstdint>
#include <string>
#include <string_view>

class CVekTooltip : public Ui::Window {
public:
    static constexpr uintptr_t kHideTimer = 100;
    static constexpr uint32_t kShowMs = 3000;
    static constexpr uint32_t kBackground = 0x80FFFF; // light yellow (0x00BBGGRR)

    // False when the window system refuses the window.
    bool CreateOver(Ui::WindowHandle parent);
    void Show(std::wstring_view text);
    [[nodiscard]] const std::wstring& GetText() const { return m_text; }

protected:
    bool OnEraseBackground(Gfx::Painter& painter) override;
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnTimer(uintptr_t id) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    std::wstring m_text;
};
