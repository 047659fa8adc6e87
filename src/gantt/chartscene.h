#pragma once
// TChartScene: the chart as the window and the picture export hold it. The
// bar index (barindex.h) knows what is drawn and what lies under a point;
// the painter (chartpainter.h) draws it; the layout export (chartjson.h)
// reports it. The scene only puts the three behind one name.

#include "gantt/barindex.h"
#include "gantt/chartpainter.h"

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QRect>

#include <cstdint>

class QPainter;

namespace merota {

class TChartScene : public TBarIndex {
public:
    explicit TChartScene(const TF_JobUnit& engine) : TBarIndex(engine) {}

    // Painting, each in its canvas's pixels, only what meets `exposed`.
    void PaintScale(QPainter& p, const QRect& exposed) const { TChartPainter(*this).PaintScale(p, exposed); }
    void PaintChart(QPainter& p, const QRect& exposed) const { TChartPainter(*this).PaintChart(p, exposed); }
    void PaintHeaders(QPainter& p, const QRect& exposed, int width) const {
        TChartPainter(*this).PaintHeaders(p, exposed, width);
    }

    // The layout as `merota-cli chart --json` prints it.
    QJsonObject LayoutJson() const;

    QFont HeaderFont() const { return TChartPainter(*this).HeaderFont(); }
    std::uint32_t HeaderTextColor() const { return TChartPainter(*this).HeaderTextColor(); }
    QFont ScaleFont() const { return TChartPainter(*this).ScaleFont(); }
    static QColor Color(std::uint32_t tcolor) { return TChartPainter::Color(tcolor); }
    static void InstallFontSubstitutes() { TChartPainter::InstallFontSubstitutes(); }
};

}  // namespace merota
