#pragma once
// The chart's layout as the picture export reports it (merota-cli chart
// --json): the window's geometry fields, the row headers and every bar with
// its canvas, name, place, colours and whether its job begins before the plan
// start, the job strip's bars (operation, arc, place), the waits the strip
// marks (the operation held back, cause, minutes, x and width of the drawn
// part, the job and operation in the way or null), the shaded
// non-working time, the dependency arrows, and the x of the plan start (now_x, null
// when the drawn window does not hold it).

#include <QJsonObject>

namespace merota {

class TBarIndex;

QJsonObject ChartLayoutJson(const TBarIndex& index);

}  // namespace merota
