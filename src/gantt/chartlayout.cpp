/*
 * Runs the steps of one chart layout that pType selects and answers the canvases' top.
 */
#include "gantt/chartlayout.h"

namespace merota {

int TChartLayout::Mierky(int pType, std::int32_t pStart, int pRow, std::int32_t planStart,
                         std::int32_t planStop) {
    if (pType == 0) {
        axis.SetPlanWidth(clientWidth);
        rows.SetPlanHeight(clientHeight);
    }
    if (pType == 0 || pType == 2) axis.HorizontalWindow(pStart);
    if (pType == 0) hScroll = axis.ScrollRange(planStart, planStop);
    if (pType == 0 || pType == 1) return rows.VerticalWindow(pRow);
    // With pType 2 only the horizontal window moved; the rows keep their window and just report
    // the top for pRow.
    return rows.CanvasTopAt(pRow);
}

}  // namespace merota
