/*
 * Paints the chart, scale and header canvases from a TBarIndex, which it reads and never changes,
 * drawing only what the index already laid out. Each Paint call takes the exposed rectangle, fills
 * it with the canvas background and draws what intersects it, back to front: grid, work lines,
 * bars, plan-start line and arrows on the chart; day labels, waits and strip bars on the scale.
 * Colours travel as TColor values and become QColor only when drawn, and the fonts follow the zoom
 * (aRowH, aDayW). Rectangles and their marks are drawn as filled pixel spans.
 */
#include "gantt/chartpainter.h"

#include "gantt/timeaxis.h"

#include <QBrush>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace merota {

namespace {

// TColor keeps red in the low byte: 0x0000FF gives QColor(255, 0, 0).
QColor ToQColor(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace

QColor TChartPainter::Color(std::uint32_t tcolor) { return ToQColor(tcolor); }

// Gives the font names the painter asks for fallback families, tried in the order listed when a
// family is missing; the table is process-wide, so one call serves every painter.
void TChartPainter::InstallFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("Arial Narrow"),
                               {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow"),
                                QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"),
                                                          QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Small Fonts"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont TChartPainter::HeaderFont() const {
    const int h = s_.layout.rows.aRowH;
    QFont f(h > 11 ? QStringLiteral("Arial Narrow") : QStringLiteral("Small Fonts"));
    // Size and face step with the row height: aRowH 20 gives 12 px bold Arial Narrow, aRowH 10
    // gives 8 px plain Small Fonts.
    f.setPixelSize(h > 23 ? 13 : h >= 17 ? 12 : h >= 12 ? 11 : 8);
    f.setBold(h > 11);
    return f;
}

std::uint32_t TChartPainter::HeaderTextColor() const {
    const int h = s_.layout.rows.aRowH;
    if (h > 23) return 0x2C2C2C;
    if (h >= 17) return 0x494949;
    if (h >= 12) return 0x303030;
    return 0x3A3A3A;
}

QFont TChartPainter::ScaleFont() const {
    QFont f(QStringLiteral("Arial Narrow"));
    f.setPixelSize(s_.layout.axis.aDayW > 15 ? 12 : 11);
    f.setBold(true);
    return f;
}

void TChartPainter::PaintBar(QPainter& p, const TChartBar& b) const {
    const QRect r = b.rect;
    const int W = r.width(), H = r.height();
    QPen pen(ToQColor(b.pen), b.penWidth, b.kind == TChartBar::Kind::Transport ? Qt::DotLine : Qt::SolidLine);
    pen.setJoinStyle(Qt::MiterJoin);
    if (b.kind == TChartBar::Kind::Badge) {
        p.setPen(pen);
        p.setBrush(ToQColor(b.fill));
        // Badges are ellipses shrunk by one pixel right and bottom so the stroke stays inside
        // rect; they carry no marks.
        p.drawEllipse(r.adjusted(0, 0, -1, -1));
        return;
    }
    // The rectangle: its outline inside its bounds, as the window's shapes
    // draw it; filled rectangles are the painter's fastest path.
    const QColor penColor = ToQColor(b.pen);
    const int pw = b.penWidth;
    // A bar no wider or no taller than both pen strokes together is all outline: a 2-pixel-wide
    // bar with pen width 1 is filled in pen colour alone.
    if (W <= 2 * pw || H <= 2 * pw) {
        p.fillRect(r, penColor);
    } else if (b.kind == TChartBar::Kind::Transport) {
        p.fillRect(r, ToQColor(b.fill));
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // drawRect strokes one pixel past width and height, so the rect is shrunk to keep the
        // dotted outline on the bar's own pixels.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        // Fill inset by the pen width, then four pen-coloured strips, top, bottom and the two
        // sides between them, so no pixel is painted twice.
        p.fillRect(r.adjusted(pw, pw, -pw, -pw), ToQColor(b.fill));
        p.fillRect(r.left(), r.top(), W, pw, penColor);
        p.fillRect(r.left(), r.bottom() - pw + 1, W, pw, penColor);
        p.fillRect(r.left(), r.top() + pw, pw, H - 2 * pw, penColor);
        p.fillRect(r.right() - pw + 1, r.top() + pw, pw, H - 2 * pw, penColor);
    }
    if (b.kind == TChartBar::Kind::ColorStrip || b.kind == TChartBar::Kind::Transport) return;
    // The marks, as filled spans: lines and small shapes at whole pixels.
    const int x = r.left(), y = r.top();
    const QColor gray = ToQColor(TChartColors::kMarkGray);
    // width1 and width2 count from the left edge and are skipped when they would reach the last
    // two pixels; width1 is a 2-pixel line along the top, width2 a gray tick leaving 3 pixels free
    // above and below.
    if (b.width1 > 0 && b.width1 < W - 2) p.fillRect(x + 1, y + 1, b.width1, 2, penColor);
    if (b.width2 > 0 && b.width2 < W - 2 && H > 6) p.fillRect(x + b.width2, y + 3, 1, H - 6, gray);
    if (b.extraColor >= 0 && W >= 8) {
        // A small square in the sequence's colour, drawn with a 2-pixel pen.
        const int my = y + H / 2 - 1;
        const QColor mark = ToQColor(static_cast<std::uint32_t>(b.extraColor));
        // The four spans make a 5×5 ring from x+2 to x+6 and my−2 to my+2, open only at its centre
        // pixel.
        p.fillRect(x + 2, my - 2, 5, 2, mark);
        p.fillRect(x + 2, my + 1, 5, 2, mark);
        p.fillRect(x + 2, my, 2, 1, mark);
        p.fillRect(x + 5, my, 2, 1, mark);
    }
    if (b.started && W > 3) p.fillRect(x + 2, y + H - 4, W - 3, 1, ToQColor(TChartColors::kStartedLine));
    // Right-angled triangles with legs of three pixels, one span per row.
    auto corner = [&](int cx, int cy, int dx, int dy) {
        // Rows of 4, 3, 2 and 1 pixels stepped by dy from (cx, cy); dx > 0 starts each span at cx,
        // dx < 0 ends it there, so the right angle sits at (cx, cy).
        for (int k = 0; k < 4; ++k) {
            const int len = 4 - k;
            p.fillRect(dx > 0 ? x + cx : x + cx - len + 1, y + cy + dy * k, len, 1, gray);
        }
    };
    // Deadline in the lower right, from-end in the upper right, mix in the upper left.
    if (b.deadline) corner(W - 2, H - 2, -1, -1);
    if (b.fromEnd) corner(W - 2, 2, -1, 1);
    if (b.mix) corner(2, 2, 1, 1);
    if (b.kind == TChartBar::Kind::Bar) PaintLabel(p, b);
    if (b.late > 0 && b.kind == TChartBar::Kind::Bar) {
        // Its job ends after its due date: a red right edge, seen in any fill.
        p.fillRect(x + std::max(0, W - 4), y, std::min(4, W), H, ToQColor(TChartColors::kLate));
    }
    if (b.beforePlanStart) {
        // Red hatching over the part before the plan start, a red left edge
        // and a dashed base line, so every bar of the job stands out wherever
        // the chart is scrolled to.
        const QColor red = ToQColor(TChartColors::kBeforePlanStart);
        const int planStartX = s_.layout.axis.MPix(s_.PlanStartAt());
        if (r.left() < planStartX) {
            // Only columns left of the plan start are hatched, inset by the pen width top and
            // bottom: a bar from x 100 to 139 with the plan start at 120 hatches columns 100 to
            // 119.
            const QRect early = QRect(r.left(), r.top(), std::min(planStartX, r.right() + 1) - r.left(), H);
            p.fillRect(early.adjusted(0, pw, 0, -pw), QBrush(red, Qt::BDiagPattern));
        }
        p.fillRect(x, y, std::min(3, W), H, red);
        // The base line dashed red and white: it tells also on a red job.
        for (int dx = 0; dx < W; dx += 6) {
            p.fillRect(x + dx, r.bottom() - 1, std::min(4, W - dx), 2, red);
            if (dx + 4 < W) p.fillRect(x + dx + 4, r.bottom() - 1, std::min(2, W - dx - 4), 2, Qt::white);
        }
    }
}

void TChartPainter::PaintLabel(QPainter& p, const TChartBar& b) const {
    // Narrower bars would show only an ellipsis.
    constexpr int kMinLabelW = 40;
    if (b.rect.width() < kMinLabelW || b.jobName.isEmpty()) return;
    // Clear of the outline, the sequence mark and the corner triangles.
    const int left = b.extraColor >= 0 ? 9 : 4;
    const QRect area = b.rect.adjusted(left, 0, -5, 0);
    const QFont font = HeaderFont();
    const QFontMetrics fm(font);
    const QString full = b.jobName + QStringLiteral(" / ") + QString::number(b.op);
    // The full "job / operation" text when it fits, otherwise the job name alone cut with an
    // ellipsis; the empty check below leaves the bar bare when eliding yields nothing.
    const QString text = fm.horizontalAdvance(full) <= area.width()
                             ? full
                             : fm.elidedText(b.jobName, Qt::ElideRight, area.width());
    if (text.isEmpty()) return;
    const QColor fill = ToQColor(b.fill);
    p.setFont(font);
    // White on dark fills, black on light ones, split at half lightness.
    p.setPen(fill.lightness() < 128 ? Qt::white : Qt::black);
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TChartPainter::PaintChart(QPainter& p, const QRect& exposed) const {
    const TRowLayout& rl = s_.layout.rows;
    p.fillRect(exposed, ToQColor(TChartColors::kChartCanvasColor));
    // Day boundary lines.
    p.setPen(ToQColor(TChartColors::kSilver));
    for (const TScaleDay& d : s_.Days())
        if (d.x >= exposed.left() && d.x <= exposed.right()) p.drawLine(d.x, exposed.top(), d.x, exposed.bottom());
    // Silver line under each workplace.
    for (int y : s_.RowLines())
        if (y >= exposed.top() && y <= exposed.bottom()) p.drawLine(exposed.left(), y, exposed.right(), y);
    const QColor work = ToQColor(TChartColors::kWorkLineColor);
    // With highlighting off, work lines are 2-pixel bands under the bars; with it on they come
    // after the bars, 4 px tall. A row's y is its offset from aStartRow: row 12, aStartRow 10,
    // aRowH 20 gives y 41.
    if (!s_.highlightNonWorking)
        for (const TWorkLine& w : s_.WorkLines())
            p.fillRect(QRect(w.x1, (w.row - rl.aStartRow) * rl.aRowH + 1, w.x2 - w.x1, 2).intersected(exposed), work);
    if (rl.aRowH > 0) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const int k0 = std::max(0, exposed.top() / rl.aRowH);
        // Only canvas rows the exposed band covers are searched, and never past 2·aRowPage rows.
        const int k1 = std::min(2 * rl.aRowPage - 1, exposed.bottom() / rl.aRowH);
        for (int k = k0; k <= k1; ++k) {
            QRect previous;
            std::uint32_t previousPen = 0;
            // RowBars may answer bars that end before the exposed area, so the intersects test
            // below still filters them; previous starts empty on each row, so duplicates are only
            // skipped within a row.
            for (const TChartBar& b : s_.RowBars(rl.aStartRow + k, exposed.left(), exposed.right())) {
                if (!b.rect.intersects(exposed)) continue;
                // Bars of a pixel or two on the same columns look the same: paint one.
                if (b.rect.width() <= 2 && b.rect == previous && b.pen == previousPen) continue;
                if (s_.heldDx != 0 && b.name == s_.held) continue;  // painted where the pointer holds it
                PaintBar(p, b);
                previous = b.rect;
                previousPen = b.pen;
            }
        }
        if (s_.heldDx != 0)
            if (const TChartBar* b = s_.FindBar(s_.held)) {
                // A copy of the held bar is shifted by heldDx and drawn after the others, so the
                // dragged bar appears once, at its new place, over its neighbours.
                TChartBar moved = *b;
                moved.rect.translate(s_.heldDx, 0);
                if (moved.rect.intersects(exposed)) PaintBar(p, moved);
            }
    }
    if (s_.highlightNonWorking)
        for (const TWorkLine& w : s_.WorkLines()) {
            // One pixel wider than the thin band, so the stretch covers its x2 column too.
            const QRect r(w.x1, (w.row - rl.aStartRow) * rl.aRowH + 1, w.x2 - w.x1 + 1, 4);
            if (r.intersects(exposed)) p.fillRect(r, work);
        }
    // The plan start, "now": work left of it was due before the plan began.
    if (const std::optional<int> nowX = s_.NowX(); nowX && *nowX + 1 >= exposed.left() && *nowX <= exposed.right())
        p.fillRect(QRect(*nowX, exposed.top(), 2, exposed.height()), ToQColor(TChartColors::kNowLine));
    // Arrows come last, 2 px wide in their own colour, over the bars and the now line.
    for (const TDepLine& a : s_.arrows) {
        QPen pen(ToQColor(a.color), 2, Qt::SolidLine);
        p.setPen(pen);
        p.setBrush(Qt::white);
        p.drawPolyline(a.points.data(), static_cast<int>(a.points.size()));
    }
}

void TChartPainter::PaintScale(QPainter& p, const QRect& exposed) const {
    p.fillRect(exposed, ToQColor(TChartColors::kScaleCanvasColor));
    // The background is painted again behind each label and hour mark, clearing what earlier days
    // drew there.
    const QColor bg = ToQColor(TChartColors::kScaleCanvasColor);
    const QFont scaleFont = ScaleFont();
    QFont bigFont(QStringLiteral("Arial"));
    bigFont.setPixelSize(15);
    bigFont.setBold(true);
    QFont hourFont(QStringLiteral("Arial Narrow"));
    hourFont.setPixelSize(11);
    hourFont.setBold(true);
    for (const TScaleDay& d : s_.Days()) {
        // A day counts as at least one pixel wide when tested against the exposed area.
        if (d.x > exposed.right() || d.x + std::max(d.w, 1) < exposed.left()) continue;
        const TScaleLabel& l = d.label;
        const QRect lr(l.x, l.y, std::max(l.width, 0), l.height);
        // A label of width 0 or less is not written; its day still gets its hour marks and line.
        if (l.width > 0) {
            p.fillRect(lr, bg);
            p.setFont(d.bigFont ? bigFont : scaleFont);
            p.setPen(d.color ? ToQColor(d.color) : ToQColor(0x494949));
            p.drawText(lr, Qt::AlignCenter, l.text);
        }
        p.setFont(hourFont);
        p.setPen(ToQColor(0x808080));
        for (const TScaleLabel& h : d.hours) {
            const QRect hr(h.x, h.y, std::max(h.width, 0), h.height);
            p.fillRect(hr, bg);
            p.drawText(hr, Qt::AlignLeft | Qt::AlignVCenter, h.text);
        }
        p.setPen(ToQColor(d.redLine ? TChartColors::kRed : TChartColors::kSilver));
        p.drawLine(d.x, 0, d.x, TTimeAxis::kScaleH - 1);
    }
    // The scale rule.
    p.setPen(ToQColor(TChartColors::kSilver));
    p.drawLine(exposed.left(), 33, exposed.right(), 33);
    // The waits first: a wait inside an operation's run lies under its bar.
    for (const TStripWait& w : s_.StripWaits())
        if (w.rect.intersects(exposed)) PaintWait(p, w);
    for (const TChartBar& b : s_.StripBars())
        if (b.rect.intersects(exposed)) PaintBar(p, b);
}

void TChartPainter::PaintWait(QPainter& p, const TStripWait& w) const {
    const QRect r = w.rect;
    std::uint32_t color = TChartColors::kWaitIdle;
    switch (w.cause) {
    case ExplainCause::Machine:
        p.fillRect(r, ToQColor(TChartColors::kWaitMachineBack));
        p.fillRect(r, QBrush(ToQColor(TChartColors::kWaitMachine), Qt::BDiagPattern));
        color = TChartColors::kWaitMachine;
        break;
    case ExplainCause::Calendar:
        p.fillRect(r, QBrush(ToQColor(TChartColors::kWaitCalendar), Qt::Dense5Pattern));
        color = TChartColors::kWaitCalendar;
        break;
    case ExplainCause::Predecessor: color = TChartColors::kWaitPredecessor; break;
    case ExplainCause::Release: color = TChartColors::kWaitRelease; break;
    case ExplainCause::Fixed: color = TChartColors::kWaitFixed; break;
    case ExplainCause::Idle: break;
    }
    // Machine and calendar marks are patterns over the full rect; the other causes get a solid
    // band inset 2 px top and bottom.
    if (w.cause != ExplainCause::Machine && w.cause != ExplainCause::Calendar)
        p.fillRect(r.adjusted(0, 2, 0, -2), ToQColor(color));
    // A base line in the cause's colour: a narrow or stippled mark still
    // tells; a left edge parts the waits behind one job from those behind the next.
    p.fillRect(r.left(), r.bottom() - 1, r.width(), 2, ToQColor(color));
    // Marks 2 px wide or less get no left edge, which would cover most of them.
    if (r.width() > 2) p.fillRect(r.left(), r.top(), 1, r.height(), ToQColor(color));
}

void TChartPainter::PaintHeaders(QPainter& p, const QRect& exposed, int width) const {
    p.fillRect(exposed, ToQColor(TChartColors::kChartCanvasColor));
    p.setFont(HeaderFont());
    const QColor text = ToQColor(HeaderTextColor());
    for (const TRowHeader& h : s_.Headers()) {
        const QRect r(0, h.y, width - 1, h.height);
        if (!r.intersects(exposed)) continue;
        std::uint32_t bg = h.background;
        // The highlighted row keeps its even or odd banding, in green.
        if (h.row == s_.workLineRow) bg = h.background == TRowLayout::kEvenColor ? TChartColors::kHighlightEven : TChartColors::kHighlightOdd;
        p.fillRect(r, ToQColor(bg));
        p.setPen(h.conflict ? ToQColor(TChartColors::kConflictText) : text);
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, h.text);
    }
}

}  // namespace merota
