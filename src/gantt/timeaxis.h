#pragma once
// TTimeAxis: where engine minutes fall on the chart. It holds the horizontal
// window of the canvases (three plan widths around the view's left edge), maps
// minutes to pixels and back, builds the compressed axis that shows only the
// chosen days and their working hours, and lays out the day and hour scale.
// It paints nothing: the chart widget, the capacity chart and the picture
// export draw with what it computes.
//
// Every rounding adds 0.5 and truncates toward zero, negative pixels too, so
// the left edge of the canvas lands where the window has always put it.

#include "engine/core/records.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace merota {

// Add 0.5, truncate toward zero; clamped to the int range.
int ChartRound(double v);
// Truncate toward zero; clamped to the int range.
int ChartTrunc(double v);

// One text box of the scale canvas.
struct TScaleLabel {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QString text;
};

// One day of the scale: its label, hint, hour labels and boundary line.
struct TScaleDay {
    std::int32_t m = 0;   // 00:00 of the day
    int x = 0;            // the day's left edge; its boundary line is drawn here
    int w = 0;            // width of the day's cell
    int w0 = 0;           // carry-over part: work of the day before running past midnight
    int ov = 0;           // its minutes
    int w1 = 0;           // the rest, w - w0
    TScaleLabel label;    // the date, in the format its width allows
    QString hint;         // date, weekday and, on the compressed axis, the shown hours
    std::uint32_t color = 0;  // TColor of the date text
    bool bigFont = false;     // w0 + w1 > 100: the large date font
    bool redLine = false;     // a hidden stretch lies just before this day (scale line red)
    std::vector<TScaleLabel> hours;
};

class TTimeAxis {
public:
    static constexpr int kMinDayW = 5;
    static constexpr int kMaxDayW = 2000;
    static constexpr int kDefaultDayW = 500;
    static constexpr int kLeftColumnW = 185;  // row headers and info block
    static constexpr int kSeparatorW = 2;
    static constexpr int kScaleH = 60;
    static constexpr int kMaxScrDays = 5000;  // days BuildScrDays examines at most

    // The engine's day types and holidays (day-start minutes, ascending). The
    // axis reads them while it lives and never writes them.
    void SetCalendar(const std::vector<TDaysRec>& days, const std::vector<std::int32_t>& holidays);
    // A temporary would be gone before the axis reads it.
    void SetCalendar(const std::vector<TDaysRec>&&, const std::vector<std::int32_t>&) = delete;
    void SetCalendar(const std::vector<TDaysRec>&, const std::vector<std::int32_t>&&) = delete;

    // aScreenW := the window's client width; aPlanW := what is left of it for
    // the chart (at least 1).
    void SetPlanWidth(int clientWidth);
    // Centres the canvases on pStart: span, aMinM, aMaxM, aMinMStart, aLenM,
    // aKoef, and with fPix the compressed axis. aDayW is kept within the
    // zoom's range.
    void HorizontalWindow(std::int32_t pStart);
    // Fills fScrDays and sets aMaxM; answers the shown minutes. At most
    // kMaxScrDays days are examined. When no day is shown (every day hidden,
    // or letters that name no day type) the table stays empty and the axis
    // maps as the normal one until the next horizontal window.
    int BuildScrDays();

    // The compressed axis is in force for this window (fPix and a shown day).
    bool Compressed() const { return compressed_; }
    // Minutes in one plan width.
    int Span() const { return span_; }

    // Minute t to the canvases' x.
    int getPix(std::int32_t t) const;
    int MPix(std::int32_t t) const { return getPix(t); }
    // Width of the span t1..t2.
    int MDix(std::int32_t t2, std::int32_t t1) const;
    // getPix with origin pStart and scale pKoef (the capacity chart's axis).
    int getPix2(std::int32_t t1, std::int32_t pFrom, std::int32_t pStart, double pKoef) const;
    // The compressed minute of t; sets the ff… side results.
    std::int32_t getPixTime(std::int32_t t) const;
    // The fScrDays entry whose shown part holds t (or precedes it); -1 before the first or without a table.
    int getPixIndex(std::int32_t t) const;
    // Whether the day of t is shown.
    bool ExistsPix(std::int32_t t) const;
    // The minute at canvas x (no compression: dragging is off on the compressed axis).
    std::int32_t MinuteAtPix(int x) const;

    // Scrolling to pos leaves the drawn canvases: more than one plan width
    // from aStartM, or, on the compressed axis, a view that would begin left
    // of the canvas or end past it (hidden days take no room there).
    bool NeedsRebuild(std::int32_t pos) const;
    // Left of the scale and chart canvases when the view starts at pos.
    int CanvasLeftAt(std::int32_t pos) const { return -getPix(pos) - 1; }
    int CanvasWidth() const { return 3 * aPlanW; }
    int CanvasLeft() const { return 1 - aPlanW; }

    // The horizontal scroll bar's range for a plan from pStart to pStop
    // (two weeks to spare on both sides).
    struct Range {
        std::int32_t min = 0;
        std::int32_t max = 0;
    };
    Range ScrollRange(std::int32_t pStart, std::int32_t pStop) const;
    // The left edge a redraw may start at: from a week before the plan start
    // up to a year after it, or to the plan's end when that is later.
    static std::int32_t ClampViewStart(std::int32_t pFrom, std::int32_t fStartAt, std::int32_t pStop);
    // The plan start the chart uses: fStartAt when the schedule has none, at
    // most a week before fStartAt.
    static std::int32_t ChartPlanStart(std::int32_t pStart, std::int32_t fStartAt);

    // The day scale over the canvases, day by day; hidden days of the
    // compressed axis are left out.
    std::vector<TScaleDay> PridajDni() const;
    // Date format of a day w pixels wide (Qt date format).
    static QString DayFormat(int w);

    // Window fields (engine minutes, pixels).
    int aDayW = kDefaultDayW;
    int aScreenW = 0;
    int aPlanW = 1;
    std::int32_t aStartM = 0;
    std::int32_t aMinM = 0;
    std::int32_t aMaxM = 0;
    std::int32_t aMinMStart = 0;
    std::int32_t aLenM = 0;
    double aKoef = 0.0;
    bool fPix = false;
    QString fScreenDays = QStringLiteral("AAAAA000");
    std::vector<TScrDaysRec> fScrDays;

    // Side results of the last mapping call.
    mutable int ffDayLen = 1440;
    mutable int ffDayExists = 1;
    mutable int ffDayStartAt = 360;
    mutable int ffIx = -1;

private:
    bool Holiday(std::int32_t day) const;
    int DayTypeIndex(QChar letter) const;
    void HourLabels(TScaleDay& day) const;

    const std::vector<TDaysRec>* days_ = nullptr;
    const std::vector<std::int32_t>* holidays_ = nullptr;
    int span_ = 0;
    bool compressed_ = false;
};

}  // namespace merota
