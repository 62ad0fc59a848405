/*
 * Holds one process-wide text grid of column width, line height, left origin and top origin,
 * defaulting to 12, 16, 0 and 0. Get copies the four into a value struct and Set overwrites all
 * four. Each value is a separate relaxed atomic, with no lock joining them.
 */
#include "screen/TVekTextGrid.h"

std::atomic<uint32_t> TVekTextGrid::s_columnWidth{12};
std::atomic<uint32_t> TVekTextGrid::s_lineHeight{16};
std::atomic<uint32_t> TVekTextGrid::s_leftOrigin{0};
std::atomic<uint32_t> TVekTextGrid::s_topOrigin{0};

TVekTextGridValues TVekTextGrid::Get()
{
    TVekTextGridValues values;
    values.ColumnWidth = s_columnWidth.load(std::memory_order_relaxed);
    values.LineHeight = s_lineHeight.load(std::memory_order_relaxed);
    values.LeftOrigin = s_leftOrigin.load(std::memory_order_relaxed);
    values.TopOrigin = s_topOrigin.load(std::memory_order_relaxed);
    return values;
}

void TVekTextGrid::Set(const TVekTextGridValues& values)
{
    s_columnWidth.store(values.ColumnWidth, std::memory_order_relaxed);
    s_lineHeight.store(values.LineHeight, std::memory_order_relaxed);
    s_leftOrigin.store(values.LeftOrigin, std::memory_order_relaxed);
    s_topOrigin.store(values.TopOrigin, std::memory_order_relaxed);
}
