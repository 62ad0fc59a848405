// CVekStatusBar2: the second status bar, a status element that shows the
// progress of a file in transfer (cells filled by the percentage), else the
// clock, or the keyboard's modifier state while a modifier is held (bit 16
// an orange circle, bit 128 a blue one, both two small ones).
//
// The cells lie in the middle three fifths of the element; a height of 21 or
// more is shrunk by a third top and bottom, one of 11 to 20 by 2 pixels; ten
// cells, or as many of 4 pixels as fit when a tenth is below 5 pixels (fewer
// than two: creation fails).
//
// Owned by the main window; see CVekStatusElement for the threads. The key
// state is kept by the main window from the keyboard's notifications.
#pragma once

#include "screen/CVekStatusElement.h"

class CVekStatusBar2 final : public CVekStatusElement {
public:
    static constexpr uint32_t kBlue = 0xEFBE52; // 0x00BBGGRR
    static constexpr uint32_t kOrange = 0x31A6F7;
    static constexpr uint32_t kShiftBit = 16;
    static constexpr uint32_t kSecondBit = 128;
    enum class Mode { None = 0, Clock = 1, Progress = 2, Keys = 3 };

    CVekStatusBar2();
    bool SetFramePicture(std::wstring_view) override { return false; }
    bool Create(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetKeyState(uint32_t state) { m_keyState = state; }
    void SetTextColour(uint32_t colour) { m_textColour = colour; }
    [[nodiscard]] Mode GetMode() const { return m_mode; }
    [[nodiscard]] int32_t GetCellCount() const { return m_cellCount; }
    [[nodiscard]] int32_t GetCellStep() const { return m_cellStep; }

protected:
    bool Update() override;
    void DrawContent(Gfx::Painter& painter, const Gfx::Rect& area) override;
    void DescribeContent(Ui::DumpWriter& writer) const override;

private:
    int32_t m_cellCount = 10;
    int32_t m_cellStep = 0;
    Gfx::Rect m_cellArea{};
    std::atomic<Mode> m_mode{Mode::None};
    std::wstring m_clockText;
    uint32_t m_percent = 0;
    std::atomic<uint32_t> m_keyState{0};
    uint32_t m_drawnKeyState = 0;
};
