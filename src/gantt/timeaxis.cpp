/*
 * Maps engine minutes to chart-canvas pixels and builds the day scale above the chart.
 * HorizontalWindow sets a canvas of three plan widths around the start minute, one span before and
 * two after, together with the pixel factor aKoef. When fPix is set, it also builds fScrDays, the
 * shown working days laid end to end, which switches every conversion to compressed time.
 * getPixTime maps a minute onto that timeline and leaves the day's length, start and table index
 * in the ff fields, which PridajDni reads right after each getPix call.
 */
#include "gantt/timeaxis.h"

#include "common/convert.h"
#include "common/enginetime.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>

namespace merota {

namespace {

constexpr std::int32_t kWeek = 7 * kMinutesPerDay;
constexpr std::int32_t kTwoWeeks = 14 * kMinutesPerDay;
constexpr std::int32_t kYear = 365 * kMinutesPerDay;

// TColor values (0x00BBGGRR).
constexpr std::uint32_t kSaturdayColor = 0xFF0000;
constexpr std::uint32_t kSundayColor = 0x008000;
constexpr std::uint32_t kHolidayColor = 0x0000FF;
constexpr std::uint32_t kBigDateColor = 0x4E4E4E;
constexpr std::uint32_t kScaleColor = 0x494949;       // day width above 15
constexpr std::uint32_t kSmallScaleColor = 0x303030;  // day width 15 or less

// NaN gives 0 and out-of-range values saturate, so the int cast never overflows.
int clampToInt(double r) {
    if (std::isnan(r)) return 0;
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

// Minute sums are formed in 64 bits and saturated back into the 32-bit range.
std::int32_t clampMinute(std::int64_t m) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(m, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Minute 0 is taken as the start of 1970-01-01; the floored day's minutes divided by minutes per
// day give the day offset.
QDate dateOf(std::int32_t m) { return QDate(1970, 1, 1).addDays(FloorDayMin(m) / kMinutesPerDay); }

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// E.g. 450 gives "07:30"; 1500 prints as "25:00".
QString clock(int minutes) { return twoDigits(minutes / 60) + QLatin1Char(':') + twoDigits(minutes % 60); }

const char* const kWeekdays[] = {"1-Monday", "2-Tuesday", "3-Wednesday", "4-Thursday",
                                 "5-Friday", "6-Saturday", "7-Sunday"};

}  // namespace

// Halves round up for positive values, e.g. 2.5 gives 3, while -2.5 gives -2 because truncation
// moves toward zero.
int ChartRound(double v) { return clampToInt(std::trunc(v + 0.5)); }

int ChartTrunc(double v) { return clampToInt(std::trunc(v)); }

void TTimeAxis::SetCalendar(const std::vector<TDaysRec>& days, const std::vector<std::int32_t>& holidays) {
    // Only pointers are kept, so the caller's vectors must outlive the axis. Holidays must be
    // sorted for the binary search in Holiday. Without a calendar no day is shown.
    days_ = &days;
    holidays_ = &holidays;
}

void TTimeAxis::SetPlanWidth(int clientWidth) {
    aScreenW = clientWidth;
    // Kept at least 1 so the span and pixel factor stay positive.
    aPlanW = std::max(1, clientWidth - kLeftColumnW - kSeparatorW - 1);
}

void TTimeAxis::HorizontalWindow(std::int32_t pStart) {
    aDayW = std::clamp(aDayW, kMinDayW, kMaxDayW);
    aStartM = pStart;
    // Minutes one plan width shows; e.g. a plan width of 700 at a day width of 70 gives 14400 (ten
    // days).
    span_ = std::max(1, ChartRound(aPlanW * 1440.0 / aDayW));
    aMinM = clampMinute(std::int64_t{aStartM} - span_);
    aMaxM = clampMinute(std::int64_t{aStartM} + 2 * std::int64_t{span_} + 10);
    aMinMStart = FloorDayMin(aMinM);
    aLenM = 3 * span_;
    // This reduces to aPlanW / span_ pixels per minute; the canvas of aLenM minutes is then three
    // plan widths wide.
    aKoef = 3.0 * aPlanW / (3.0 * span_);
    compressed_ = false;
    // The table, when it finds a day, replaces aMaxM and turns compressed_ on.
    if (fPix) BuildScrDays();
}

bool TTimeAxis::Holiday(std::int32_t day) const {
    return holidays_ && std::binary_search(holidays_->begin(), holidays_->end(), day);
}

int TTimeAxis::DayTypeIndex(QChar letter) const {
    if (!days_ || letter == QLatin1Char('0')) return -1;
    for (std::size_t i = 0; i < days_->size(); ++i)
        if ((*days_)[i].typ == letter.unicode()) return static_cast<int>(i);
    return -1;
}

int TTimeAxis::BuildScrDays() {
    fScrDays.clear();
    compressed_ = false;
    // Days are added until the shown minutes fill four plan widths of pixels, or kMaxScrDays days
    // have been examined.
    const double limit = 4.0 * aPlanW;
    double covered = 0;
    std::int64_t total = 0;
    std::int64_t day = std::int64_t{aMinMStart} - kMinutesPerDay;
    for (int examined = 0; examined < kMaxScrDays && limit >= covered; ++examined) {
        day += kMinutesPerDay;
        if (day > std::numeric_limits<std::int32_t>::max() - kMinutesPerDay) break;
        const auto d = static_cast<std::int32_t>(day);
        // Holidays use the eighth letter of fScreenDays and other days the letter at their weekday
        // (1 Monday to 7 Sunday); a missing letter or "0" hides the day.
        const int position = Holiday(d) ? 8 : WeekdayOfMin(d);
        const QChar letter = position <= fScreenDays.size() ? fScreenDays[position - 1] : QLatin1Char('0');
        const int ix = DayTypeIndex(letter);
        if (ix < 0) continue;
        const TDaysRec& type = (*days_)[static_cast<std::size_t>(ix)];
        TScrDaysRec e;
        e.ix = ix;
        e.len = type.DayLen;
        // The shown time starts at the first interval's start (index 1) when the day type has
        // intervals, else at midnight.
        e.startAt = type.intcnt > 0 ? type.interval[1].start : 0;
        e.start = d + e.startAt;
        e.t = FloorDayMin(e.start);
        e.startDT = MinToDt(e.start);
        e.w = aDayW;
        // sumlen is the running total of shown minutes, so an entry's compressed start is the
        // previous entry's sumlen.
        e.sumlen = fScrDays.empty() ? e.len : fScrDays.back().sumlen + e.len;
        fScrDays.push_back(e);
        total += e.len;
        covered = std::trunc(aKoef * static_cast<double>(total));
    }
    // The day that carried the table past four plan widths is not kept.
    if (covered > limit && !fScrDays.empty()) fScrDays.pop_back();
    if (fScrDays.empty()) return 0;
    // When the last day was popped, it is exactly where PridajDni's loop stops.
    aMaxM = static_cast<std::int32_t>(day);
    compressed_ = fPix;
    return fScrDays.back().sumlen;
}

int TTimeAxis::getPixIndex(std::int32_t t) const {
    const auto after = std::upper_bound(fScrDays.begin(), fScrDays.end(), t,
                                        [](std::int32_t v, const TScrDaysRec& e) { return v < e.start; });
    // Index of the last entry starting at or before t; -1 when t precedes every entry.
    return static_cast<int>(after - fScrDays.begin()) - 1;
}

std::int32_t TTimeAxis::getPixTime(std::int32_t t) const {
    // These defaults (a full day starting at minute 360) stay in force when the axis is not
    // compressed.
    ffDayLen = 1440;
    ffDayExists = 1;
    ffDayStartAt = 360;
    ffIx = -1;
    if (!compressed_) return t;
    const auto k = static_cast<std::size_t>(std::max(getPixIndex(t), 0));
    const TScrDaysRec& e = fScrDays[k];
    const std::int32_t day = FloorDayMin(t);
    // A day that is neither entry k's day nor the next entry's lies in a hidden stretch.
    if (k + 1 < fScrDays.size() && day != e.t && day != fScrDays[k + 1].t) ffDayExists = 0;
    ffDayStartAt = e.startAt;
    ffDayLen = e.len;
    ffIx = static_cast<int>(k);
    const std::int64_t before = k == 0 ? 0 : fScrDays[k - 1].sumlen;
    // Minutes before the working start collapse onto it and minutes past the length onto the end.
    // E.g. with aMinMStart 0, previous sumlen 600, start 1800 and len 480, t = 2000 maps to 800.
    if (t <= e.start) return clampMinute(aMinMStart + before);
    return clampMinute(aMinMStart + before + std::min<std::int64_t>(std::int64_t{t} - e.start, e.sumlen - before));
}

int TTimeAxis::getPix(std::int32_t t) const {
    const std::int32_t T = getPixTime(t);
    return ChartRound((static_cast<double>(T) - aMinM) * aKoef);
}

// Both ends go through compressed time before their difference is scaled.
int TTimeAxis::MDix(std::int32_t t2, std::int32_t t1) const {
    const std::int32_t T2 = getPixTime(t2);
    const std::int32_t T1 = getPixTime(t1);
    return ChartRound((static_cast<double>(T2) - T1) * aKoef);
}

int TTimeAxis::getPix2(std::int32_t t1, std::int32_t pFrom, std::int32_t pStart, double pKoef) const {
    double t = t1;
    // A caller can give its own origin and scale; when compressed, t1 becomes pFrom plus its
    // compressed distance from pFrom.
    if (compressed_) t = static_cast<double>(pFrom) + getPixTime(t1) - getPixTime(pFrom);
    return ChartRound((t - pStart) * pKoef);
}

bool TTimeAxis::ExistsPix(std::int32_t t) const {
    if (!compressed_) return true;
    const std::int32_t day = FloorDayMin(t);
    const auto it = std::lower_bound(fScrDays.begin(), fScrDays.end(), day,
                                     [](const TScrDaysRec& e, std::int32_t v) { return e.t < v; });
    // Only days with a table entry exist; days between entries are hidden.
    return it != fScrDays.end() && it->t == day;
}

std::int32_t TTimeAxis::MinuteAtPix(int x) const {
    // Converts a canvas x back to minutes with the plain factor, measured from aMinM.
    return clampMinute(std::int64_t{ChartTrunc(x / aKoef)} + aMinM);
}

bool TTimeAxis::NeedsRebuild(std::int32_t pos) const {
    // A position more than one span from the window start needs a new window. When compressed, a
    // plan width starting at its pixel must also fit on the canvas.
    if (pos > aStartM + span_ || pos < aStartM - span_) return true;
    if (!compressed_) return false;
    const int x = getPix(pos);
    return x < 0 || x + aPlanW > CanvasWidth();
}

TTimeAxis::Range TTimeAxis::ScrollRange(std::int32_t pStart, std::int32_t pStop) const {
    pStop = std::max(pStop, pStart);
    Range r;
    // The range extends two weeks past a span beyond the schedule's start and stop and always
    // includes aStartM. Both ends sit on day boundaries, with max at the day after the floored
    // upper bound.
    r.min = FloorDayMin(clampMinute(std::min<std::int64_t>(aStartM, std::int64_t{pStart} - span_ - kTwoWeeks)));
    r.max = clampMinute(
        std::int64_t{FloorDayMin(clampMinute(std::max<std::int64_t>(std::int64_t{aStartM} + kTwoWeeks,
                                                                    std::int64_t{pStop} - span_ + kTwoWeeks)))} +
        kMinutesPerDay);
    return r;
}

std::int32_t TTimeAxis::ClampViewStart(std::int32_t pFrom, std::int32_t fStartAt, std::int32_t pStop) {
    const std::int32_t lo = clampMinute(std::int64_t{fStartAt} - kWeek);
    // View starts may run from a week before the schedule start to a year after it, or to pStop
    // when that is later.
    const std::int32_t hi = std::max(clampMinute(std::int64_t{fStartAt} + kYear), pStop);
    return std::clamp(pFrom, lo, std::max(lo, hi));
}

std::int32_t TTimeAxis::ChartPlanStart(std::int32_t pStart, std::int32_t fStartAt) {
    // A non-positive pStart counts as none, so the schedule start is used.
    if (pStart <= 0) return fStartAt;
    const std::int32_t earliest = clampMinute(std::int64_t{fStartAt} - kWeek);
    return pStart < earliest ? earliest : pStart;
}

QString TTimeAxis::DayFormat(int w) {
    if (w >= 65) return QStringLiteral("yyyy.MM.dd");
    if (w >= 35) return QStringLiteral("MM.dd");
    if (w >= 15) return QStringLiteral("dd");
    return QStringLiteral("d");
}

std::vector<TScaleDay> TTimeAxis::PridajDni() const {
    std::vector<TScaleDay> result;
    bool first = true;
    int ov = 0;
    bool skipped = false;  // the day before was hidden
    bool havePrevious = false;
    int previousX = 0, previousW = 0;
    // Each getPix call below refreshes the ff fields that the following lines read for the same
    // day.
    for (std::int64_t m = aMinMStart; m < aMaxM; m += kMinutesPerDay) {
        const auto day = static_cast<std::int32_t>(m);
        TScaleDay d;
        d.m = day;
        d.x = getPix(day);
        d.w = ChartRound(ffDayLen * aKoef);
        if (first) {
            // The compressed table begins with the canvas's first day: no
            // shift of the day before runs into it, so its cell starts with
            // its own first working minute.
            ov = compressed_ ? 0 : std::max(0, ffDayStartAt + ffDayLen - 1440);
            first = false;
        }
        d.ov = ov;
        // w0 is the share of the cell given to the previous day's shift running past midnight;
        // e.g. a shift starting at 1320 and lasting 480 carries 360 minutes over.
        d.w0 = ChartRound(ov * aKoef);
        d.w1 = d.w - d.w0;
        if (compressed_ && ffIx >= 0) {
            // The cell holds the carry-over and the shift up to midnight; what
            // runs past midnight is the next shown cell's carry-over. (With a
            // first cell or one after a hidden stretch the two need not add
            // up to the day type's length.)
            const TScrDaysRec& e = fScrDays[static_cast<std::size_t>(ffIx)];
            d.w1 = ChartRound((std::min(e.startAt + e.len, 1440) - e.startAt) * aKoef);
            d.w = d.w0 + d.w1;
        }
        if (compressed_) {
            // A hidden day gives no cell, and the next shown cell follows straight after the last
            // one with a red line.
            if (ffDayExists == 0) {
                skipped = true;
                continue;
            }
            if (skipped && havePrevious) d.x = previousX + previousW;
            d.redLine = skipped;
        }

        const QDate date = dateOf(day);
        const bool holiday = Holiday(day);
        const int weekday = WeekdayOfMin(day);
        d.bigFont = d.w0 + d.w1 > 100;
        d.color = holiday            ? kHolidayColor
                  : weekday == 6     ? kSaturdayColor
                  : weekday == 7     ? kSundayColor
                  : d.bigFont        ? kBigDateColor
                  : aDayW > 15       ? kScaleColor
                                     : kSmallScaleColor;
        d.label = {d.x + 3, 2, d.w0 + d.w1 - 5, 20, date.toString(DayFormat(d.w))};
        d.hint = date.toString(QStringLiteral("yyyy.MM.dd")) + QLatin1Char('\n') +
                 QLatin1String(kWeekdays[weekday - 1]);
        if (compressed_) {
            const TScrDaysRec& e = fScrDays[static_cast<std::size_t>(ffIx)];
            int end = e.startAt + e.len;
            // Ends after midnight are brought back by a day, up to twice; e.g. start 1320 with len
            // 480 ends at 1800 and shows as 06:00.
            for (int i = 0; i < 2 && end / 60 > 24; ++i) end -= 1440;
            d.hint += QLatin1Char('\n') + clock(e.startAt) + QStringLiteral(" - ") + clock(end);
        }
        HourLabels(d);
        result.push_back(std::move(d));

        if (compressed_) {
            const TScaleDay& shown = result.back();
            previousX = shown.x;
            previousW = shown.w;
            havePrevious = true;
            skipped = false;
            // The next shown cell's carry-over comes from this day's shift.
            ov = std::max(0, ffDayStartAt + ffDayLen - 1440);
        }
    }
    return result;
}

void TTimeAxis::HourLabels(TScaleDay& d) const {
    const auto add = [&d](int x, int width, int index, const QString& time) {
        if (index == 0)
            d.hours.push_back({x + 2, 18, width, 14, QLatin1Char(' ') + time});
        else
            d.hours.push_back({x, 18, width, 14, QStringLiteral("| ") + time});
    };
    if (!compressed_) {
        // Plain cells get marks only above 40 px per day. The day splits into at most 4 parts (one
        // per 35 px), or 8 from 360 px; e.g. 150 px marks 6:00, 12:00 and 18:00.
        if (aDayW <= 40) return;
        const int n = aDayW >= 360 ? 8 : std::min(aDayW / 35, 4);
        for (int f = 1; f < n; ++f)
            d.hours.push_back({d.x + ChartTrunc(static_cast<double>(aDayW) * f / n), 18, aDayW / n - 2, 14,
                               QStringLiteral("| ") + QString::number(24 / n * f) + QStringLiteral(":00")});
        return;
    }
    // Compressed: the day's shown hours over w1, the carry-over of the day
    // before (00:00 to ov) over w0.
    if (d.w1 < 40) return;
    const TScrDaysRec& e = fScrDays[static_cast<std::size_t>(ffIx)];
    const int s = e.startAt;
    const int end = std::min(s + e.len, 1440);
    const int hours = (end - s) / 60;
    int n = std::min(d.w1 / 40, 4);
    if (d.w1 >= 360) n = std::min(d.w1 / 40, 9);
    while (n > 1 && hours % n != 0) --n;
    if (n > 1) {
        // Only the first mark of a cell without carry-over gets the plain label; every other mark
        // gets the bar.
        for (int f = 0; f < n; ++f)
            add(d.x + d.w0 + ChartRound(static_cast<double>(f) * d.w1 / n),
                ChartRound(static_cast<double>(d.w1) / n) - 4, f + d.w0,
                clock(s + ChartRound(static_cast<double>(end - s) * f / n)));
    } else {
        n = 1;
    }
    const int step = hours / n;
    if (d.w0 < 40 || step <= 0) return;
    // The carry-over part shows the hours after midnight it stands for.
    const int n2 = (d.ov / 60) / step;
    for (int f = 0; f < n2; ++f)
        add(d.x + ChartRound(static_cast<double>(f) * d.w0 / n2), ChartRound(static_cast<double>(d.w0) / n2) - 4,
            f, clock(ChartRound(static_cast<double>(f) * d.ov / n2)));
}

}  // namespace merota
