// CVekStatusBar: the runtime's first status bar, a 26-pixel band across the
// bottom of the screen in up to ten cells, each showing one kind of
// information: battery, level bars, a rotating indicator, clock, date and
// link (information), link state, logo, blinking picture, variable 71,
// voice, voice text, interpreter position.
//
// It repaints itself on timer 100: a tick stops the timer and repaints, and
// only the information cells (kinds 5, 11 and 12) start it again, with the
// interval the cells painted before them left (a battery that blinks asks
// for 2000 ms, a link in progress 250 ms; the information cell then leaves
// 15000 ms for the next round unless a cell shortens it again).
//
// A topmost pop-up window, owned by the main window, which creates it, fills
// its cells and shows or hides it; created, painted and destroyed on the
// user-interface thread. What it shows of the runtime comes from the status
// source (IVekStatusSource.h); the power status from the terminal.
//
// Not for forms: scripts never place it.
#pragma once

#include "screen/CFontStyle.h"
#include "screen/CVekBitmap.h"

#include "platform/ui/Window.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class CVekStatusBar : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekStatusBar";
    static constexpr int32_t kHeight = 26;
    static constexpr uintptr_t kRepaintTimer = 100;
    static constexpr size_t kMaxCells = 10;
    static constexpr uint32_t kBackground = 0xDECFC6; // 0x00BBGGRR
    static constexpr uint32_t kSeparator = 0xD2D2D2;
    static constexpr uint32_t kBlinkPeriodMs = 2000;

    enum CellKind : int32_t {
        kBattery = 1,
        kLevelBars = 2,
        kRotating = 3,
        kClock = 4,
        kInformation = 5,
        kLinkState = 6,
        kLogo = 7,
        kBlinking = 8,
        kVariable = 9,
        kVoice = 10,
        kVoiceText = 11,
        kPosition = 12,
    };

    CVekStatusBar();
    ~CVekStatusBar() override;

    // A topmost pop-up at the bottom of the screen, screen width wide, and
    // the repaint timer started. Hidden until the main window shows it.
    bool Create(Ui::WindowHandle owner);
    // Adds a cell while fewer than ten are there and the cells do not yet
    // reach past the screen's width; false otherwise.
    bool AddCell(int32_t kind, int32_t width);
    [[nodiscard]] size_t GetCellCount() const { return m_cellCount; }
    [[nodiscard]] int32_t GetCellKind(size_t index) const { return m_cells[index].Kind; }
    [[nodiscard]] uint32_t GetInterval() const { return m_intervalMs; }

    // In full screen on the very bottom, else right above the task bar.
    void Reposition(bool fullScreen);
    // The information cell steps on: date and time, voice text (with voice
    // on), interpreter position, and back. Nothing without one.
    void CycleKeyMode();
    // Voice events (items 0..8); 0 for an item above 8.
    int SetStatusText(int item, intptr_t value);
    void Repaint();

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnTimer(uintptr_t id) override;
    void OnStylusDown(Gfx::Point point) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    struct StatusCell {
        int32_t Kind = 0;
        int32_t Width = 0;
    };

    // What the last paint showed in each cell, for the dump.
    struct CellShown {
        std::wstring Text;
        int32_t Value = -1;
    };

    void PaintCell(Gfx::Painter& painter, size_t index, const Gfx::Rect& cell);
    void PaintBattery(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown);
    void PaintLevelBars(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown);
    void PaintClock(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown);
    void PaintInformation(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown);
    void PaintLink(Gfx::Painter& painter, const Gfx::Rect& cell, CellShown& shown);
    void PaintCorner(Gfx::Painter& painter, const Gfx::Rect& cell, const wchar_t* word);
    void DrawPicture(Gfx::Painter& painter, const CVekBitmap& picture, int32_t x, int32_t y) const;
    void RestartTimer();

    std::array<StatusCell, kMaxCells> m_cells{};
    std::array<CellShown, kMaxCells> m_shown{};
    size_t m_cellCount = 0;
    int32_t m_usedWidth = 0;
    uint32_t m_intervalMs = 5000;
    bool m_timerRunning = false;
    uint32_t m_textColour = 0;
    // Made at the first paint: a bar that never shows needs no font.
    const CFontStyle& TextFont();
    const CFontStyle& SmallFont();
    std::optional<CFontStyle> m_textFont;  // "Tahoma,8,B"
    std::optional<CFontStyle> m_smallFont; // "Tahoma,6"
    // Pictures by resource number, loaded at the first paint (a bar that
    // never shows needs none); a picture that does not load stays empty.
    void LoadPictures();
    bool m_picturesLoaded = false;
    CVekBitmap m_mainsPicture;   // 1101
    CVekBitmap m_blinkPicture;   // 1102
    CVekBitmap m_logoPicture;    // 1120
    CVekBitmap m_linkPictures[5]; // 1105..1109
    CVekBitmap m_rotatingPictures[4]; // 1111..1114
    bool m_voiceFlags[5] = {};
    bool m_voiceAlternate = false;
    int32_t m_voiceLevel = 0;
    int32_t m_voiceThreshold = 0;
    std::wstring m_voiceText;
    uint32_t m_voiceTextTick = 0;
    int32_t m_level = 100;   // kind 2
    int32_t m_phase = 0;     // kind 3, 0..7
    uint32_t m_paints = 0;   // kind 8 shows its picture on every second paint
};
