/*
 * Turns one job's sequences and operations into arrow polylines between drawn chart bars. A first
 * pass writes the operation keys of every sequence that takes part into one string, along with the
 * last operation of each sequence that follows it. GetOpFromP2 then picks the drawn bars whose key
 * occurs there. A second pass over the same sequences looks each operation up among those picked
 * bars and emits a coloured MakeLine polyline for every pair it finds.
 */
#include "gantt/deplines.h"

#include "engine/core/barname.h"

#include <QSet>

#include <cmath>

namespace merota {

// A name that does not start with "j", or has no "i", gives an empty key, which never matches;
// e.g. "j12o345i7" gives "j12o345i".
QString OperationKey(const QString& barName) {
    if (!barName.startsWith(QLatin1Char('j'))) return {};
    const qsizetype i = barName.indexOf(QLatin1Char('i'));
    return i < 0 ? QString() : barName.left(i + 1);
}

int GetOpFromP2(const QString& s, const std::vector<TChartBar>& bars, std::vector<const TChartBar*>& pShape) {
    pShape.clear();
    // Every key begins with "j" and holds no other "j", so the text splits into its keys.
    QSet<QString> keys;
    for (const QString& part : s.split(QLatin1Char('j'), Qt::SkipEmptyParts))
        keys.insert(QLatin1Char('j') + part);
    for (const TChartBar& b : bars) {
        // The cap is checked before each bar, so matching bars past kMaxDepBars in vector order
        // are dropped.
        if (static_cast<int>(pShape.size()) >= kMaxDepBars) break;
        const QString key = OperationKey(b.name);
        if (!key.isEmpty() && keys.contains(key)) pShape.push_back(&b);
    }
    return static_cast<int>(pShape.size());
}

// Each of the three low bytes is scaled and rounded on its own, so no channel spills into the
// next; e.g. 200 becomes 170 and 255 becomes 217.
std::uint32_t DepLineColor(int pNTColor) {
    if (pNTColor < 0) return kDepDefaultColor;
    const auto c = static_cast<std::uint32_t>(pNTColor);
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const auto channel = static_cast<std::uint32_t>(std::lround(((c >> shift) & 0xFF) * 0.85));
        out |= channel << shift;
    }
    return out;
}

// Each tip closes back on its own point, so the points drawn as one connected line give the left
// tick, then the shaft from x1-1 to x2+1, then the right tick.
std::vector<QPoint> MakeLine(const QRect& r1, const QRect& r2) {
    const int x1 = r1.left() + r1.width();
    const int y1 = r1.top() + r1.height() / 2;
    const int x2 = r2.left();
    const int y2 = r2.top() + r1.height() / 2;
    return {{x1, y1},         {x1, y1 - 1},     {x1 - 2, y1 - 2}, {x1 - 2, y1 + 2}, {x1, y1 + 1},
            {x1, y1},         {x1 - 1, y1},     {x2 + 1, y2},     {x2, y2},         {x2, y2 - 1},
            {x2 + 2, y2 - 2}, {x2 + 2, y2 + 2}, {x2, y2 + 1},     {x2, y2}};
}

std::vector<TDepLine> MakeLines(const TJobRec& job, const std::vector<TChartBar>& bars) {
    std::vector<TDepLine> lines;
    // Bars are matched to operations by this name prefix, not by identity.
    auto key = [&job](const TOPRec& op) { return BarOpPrefix(job.id, op.id); };
    // Sequences take part when their last operation (index 0) is in the schedule.
    auto takesPart = [](const TNtRec& arc) { return !arc.op.empty() && arc.op.front().taski_plus > 0; };
    QString s;
    // Sequences are visited last to first, as in the second pass; repeated keys are absorbed by
    // the set in GetOpFromP2.
    for (std::size_t k = job.nt.size(); k-- > 0;) {
        const TNtRec& arc = job.nt[k];
        if (!takesPart(arc)) continue;
        for (const TOPRec& op : arc.op) s += key(op);
        for (const TNtRec& n : job.nt)
            if (n.a == arc.b && !n.op.empty()) s += key(n.op.back());
    }
    std::vector<const TChartBar*> shapes;
    // No drawn bar matches, so the job has no arrows and the second pass is skipped.
    if (GetOpFromP2(s, bars, shapes) == 0) return lines;

    QString lastKey;
    const TChartBar* lastBar = nullptr;
    // The later operation of one arrow is the earlier one of the next, so the last key and its
    // result, a miss included, are remembered.
    auto find = [&](const TOPRec& op) -> const TChartBar* {
        const QString k = key(op);
        if (k == lastKey) return lastBar;
        lastKey = k;
        lastBar = nullptr;
        // The first picked bar whose name starts with the key wins, so an operation drawn as
        // several bars is joined at the earliest one in bars' order.
        for (const TChartBar* b : shapes)
            if (b->name.startsWith(k)) {
                lastBar = b;
                break;
            }
        return lastBar;
    };
    auto line = [&lines](const TChartBar* b1, const TChartBar* b2, int ntColor) {
        lines.push_back({MakeLine(b1->rect, b2->rect), DepLineColor(ntColor), b1->name, b2->name});
    };
    for (std::size_t k = job.nt.size(); k-- > 0;) {
        const TNtRec& arc = job.nt[k];
        if (!takesPart(arc)) continue;
        // Operations are kept in reverse time order: the highest index runs first.
        for (std::size_t i = arc.op.size() - 1; i >= 1; --i) {
            const TChartBar* b1 = find(arc.op[i]);
            const TChartBar* b2 = b1 ? find(arc.op[i - 1]) : nullptr;
            if (b1 && b2) line(b1, b2, arc.nt_color);
        }
        // Joins this sequence's index-0 operation to the last-index operation of each sequence
        // whose node a equals this one's node b, in this sequence's colour.
        for (const TNtRec& n : job.nt) {
            if (n.a != arc.b || n.op.empty()) continue;
            const TChartBar* b1 = find(arc.op.front());
            const TChartBar* b2 = b1 ? find(n.op.back()) : nullptr;
            if (b1 && b2) line(b1, b2, arc.nt_color);
        }
    }
    return lines;
}

}  // namespace merota
