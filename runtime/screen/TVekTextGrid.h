// The text grid: where text columns and lines of a form stand. Display
// arguments of one or two characters count columns and lines of this grid
// (column width and line height in pixels, from the left and top origin).
//
// One grid for the process. The screen-grid parameter instruction sets it on
// the interpreter thread; display instructions read it on either thread, so
// each value is an atomic word and a reader may see a grid half set (the
// script sets the grid before it builds forms).
#pragma once

#include <atomic>
#include <cstdint>

struct TVekTextGridValues {
    uint32_t ColumnWidth = 12; // pixels
    uint32_t LineHeight = 16;  // pixels
    uint32_t LeftOrigin = 0;   // pixels
    uint32_t TopOrigin = 0;    // pixels
};

class TVekTextGrid {
public:
    [[nodiscard]] static TVekTextGridValues Get();
    static void Set(const TVekTextGridValues& values);
    // Back to the defaults (12 x 16 from 0, 0).
    static void Reset() { Set(TVekTextGridValues{}); }

private:
    static std::atomic<uint32_t> s_columnWidth;
    static std::atomic<uint32_t> s_lineHeight;
    static std::atomic<uint32_t> s_leftOrigin;
    static std::atomic<uint32_t> s_topOrigin;
};
