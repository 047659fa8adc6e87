#pragma once
// TChartLayout: the time axis and the rows of one chart, laid out together
// (Mierky). The chart widget, the picture export and the tests set the zoom
// (aDayW, aRowH) and the window's client size, call Mierky, then build the
// rows and read the geometry.

#include "gantt/rowlayout.h"
#include "gantt/timeaxis.h"

#include <cstdint>

namespace merota {

class TChartLayout {
public:
    TTimeAxis axis;
    TRowLayout rows;

    // The window's client size; read by a full layout.
    int clientWidth = 0;
    int clientHeight = 0;

    // pType 0: everything (sizes, horizontal window, horizontal scroll range,
    // vertical window); 1: the vertical window only; 2: the horizontal window
    // only. pStart is the view's left edge, pRow the first visible row;
    // planStart and planStop are the schedule's pStart and pStop. Answers the
    // canvases' top.
    int Mierky(int pType, std::int32_t pStart, int pRow, std::int32_t planStart, std::int32_t planStop);

    // The horizontal scroll bar after the last full layout.
    TTimeAxis::Range hScroll;
};

}  // namespace merota
