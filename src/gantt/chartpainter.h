#pragma once
// TChartPainter: paints what a TBarIndex holds, each canvas in its own
// pixels and only the rectangle asked for. The chart widget and the picture
// export paint through it; it reads the index and changes nothing.

#include "gantt/barindex.h"

#include <QColor>
#include <QFont>
#include <QRect>

#include <cstdint>

class QPainter;

namespace merota {

class TChartPainter {
public:
    explicit TChartPainter(const TBarIndex& index) : s_(index) {}

    void PaintScale(QPainter& p, const QRect& exposed) const;
    void PaintChart(QPainter& p, const QRect& exposed) const;
    void PaintHeaders(QPainter& p, const QRect& exposed, int width) const;

    // Fonts of the rows and the scale for the index's zoom.
    QFont HeaderFont() const;
    std::uint32_t HeaderTextColor() const;
    QFont ScaleFont() const;

    // The engine's colour value as a painter colour.
    static QColor Color(std::uint32_t tcolor);
    // Maps the families the chart asks for to the ones installed.
    static void InstallFontSubstitutes();

private:
    void PaintBar(QPainter& p, const TChartBar& bar) const;
    void PaintLabel(QPainter& p, const TChartBar& bar) const;
    void PaintWait(QPainter& p, const TStripWait& wait) const;

    const TBarIndex& s_;
};

}  // namespace merota
