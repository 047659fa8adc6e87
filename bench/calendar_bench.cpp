// Operation timing on a five-day, two-shift calendar with holidays and pause
// days: nanoseconds and heap allocations per call.
//
//   calendar_bench [--benchmark_filter=...]
//
// Every operation is timed from a different minute (1024 starts spread over a
// year and over 50 workplaces), so the holiday cache and the branch predictor
// see what a real placement run gives them, not one hot case.

#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"

#include <QCoreApplication>
#include <QDate>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

// Counts every heap allocation of the process.
namespace {
// Read once before and once after each timing loop; the difference divided by the iterations gives
// allocs/op. Relaxed order is enough because only the total is read, never paired with other data.
std::atomic<long long> gAllocations{0};
}

// Replaces the global throwing new. A zero-byte request asks malloc for one byte, so the answer is
// still a distinct non-null pointer, and a null from malloc becomes bad_alloc, as the standard new
// requires.
void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so both the plain and the sized delete must hand
// it back to free; neither touches the counter, so allocs/op counts allocations, not frees.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace merota {
namespace {

constexpr int kWorkplaces = 50;
// Each timing loop walks the starts in a ring, index i % kStarts, so a long run repeats the same
// 1024 cases in the same order.
constexpr int kStarts = 1024;

// Engine minute of midnight on d, counted from 1970-01-01: the day difference times
// kMinutesPerDay, so 1970-01-03 gives 2 * kMinutesPerDay.
std::int32_t dayMinute(const QDate& d) {
    return static_cast<std::int32_t>((d.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * kMinutesPerDay);
}

// One engine with its calendar, and the cases every benchmark draws from: wp[k] and start[k]
// together form case k.
struct Plant {
    TF_JobUnit u;
    std::vector<int> wp;              // workplace of each start
    std::vector<std::int32_t> start;  // engine minutes through 2024

    Plant() {
        // Two shifts with a break in each: 900 working minutes a day.
        TDaysRec a, b;
        // The four stretches add up as the comment says: 240 + 210 + 240 + 210 = 900 minutes, with
        // breaks from 10:00 to 10:30 and from 18:00 to 18:30.
        TF_JobUnit::ParseDaysRow(QStringLiteral("A"),
                                 QStringLiteral("06:00-10:00, 10:30-14:00, 14:00-18:00, 18:30-22:00"), a);
        // Row B is one stretch of 480 minutes; the workplaces' day strings and pause days below
        // name the rows by these letters.
        TF_JobUnit::ParseDaysRow(QStringLiteral("B"), QStringLiteral("06:00-14:00"), b);
        u.fDays = {a, b};

        const QDate first(2024, 1, 1);
        // Holidays: the usual dozen of a year.
        for (const QDate& d : {QDate(2024, 1, 1), QDate(2024, 1, 6), QDate(2024, 3, 29), QDate(2024, 4, 1),
                               QDate(2024, 5, 1), QDate(2024, 5, 8), QDate(2024, 7, 5), QDate(2024, 8, 29),
                               QDate(2024, 9, 1), QDate(2024, 9, 15), QDate(2024, 11, 1), QDate(2024, 11, 17),
                               QDate(2024, 12, 24), QDate(2024, 12, 25), QDate(2024, 12, 26)})
            u.fHoliList.push_back(dayMinute(d));

        // A fixed seed gives the same pause days, workplaces and starts on every run, so figures
        // from two runs compare.
        std::mt19937 rnd(20240101);
        // Slot 0 of fWpList holds the sentinel, so workplace id 10 * n sits at slot n;
        // BM_ShiftDayFromStart indexes the list by id / 10 on that rule.
        u.fWpList = {WorkplaceSentinel()};
        for (int id = 1; id <= kWorkplaces; ++id) {
            TWPRec w;
            w.id = id * 10;
            w.ma.id = w.id;
            w.ma.days = "AAAAA00B";
            // About twenty pause days a year: most without work, some short days; latest first.
            std::vector<int> days;
            // Offsets 0 to 365 cover every day of 2024, a leap year; two draws may hit the same
            // day, and such duplicates are kept.
            for (int k = 0; k < 20; ++k) days.push_back(static_cast<int>(rnd() % 366));
            // Sorting through reverse iterators puts the largest offset first, which is the
            // latest-first order the comment asks for.
            std::sort(days.rbegin(), days.rend());
            // Every offset divisible by three gets the short row B, the others "0": offset 300
            // gives B, offset 301 gives "0".
            for (int k : days) w.ma.extra.push_back({dayMinute(first.addDays(k)), k % 3 == 0 ? "B" : "0"});
            u.fWpList.push_back(w);
        }
        for (int i = 0; i < kStarts; ++i) {
            // Workplace ids 10, 20, ... 500, each one of the 50 built above.
            wp.push_back(static_cast<int>(1 + rnd() % kWorkplaces) * 10);
            // A start day among the first 340 days of 2024, plus a minute within that day.
            start.push_back(dayMinute(first.addDays(static_cast<int>(rnd() % 340))) +
                            static_cast<std::int32_t>(rnd() % kMinutesPerDay));
        }
    }
};

// Built on the first call and shared by every benchmark; each benchmark calls this before reading
// the allocation counter, so the set-up is never counted.
Plant& plant() {
    static Plant p;
    return p;
}

// td, tij: a short operation (under one shift), a day, two days, a week.
const int kTd[] = {120, 900, 1800, 4500};
// Indexed by the same range(0) as kTd: label n describes kTd[n].
const char* const kLabel[] = {"short 120 min", "one day 900 min", "two days 1800 min", "a week 4500 min"};

// Per-call figures: totals divided by the loop's iteration count. BM_Timing overwrites the label
// set here with one that also says whether the answer was reused.
void report(benchmark::State& state, long long allocations, long long stretches) {
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/op"] = static_cast<double>(allocations) / n;
    state.counters["stretches/op"] = static_cast<double>(stretches) / n;
    state.SetLabel(kLabel[state.range(0)]);
}

// kForward chooses the timing from the start or from the end; range(0) picks the duration from
// kTd, and range(1) whether one answer record serves all iterations.
template <bool kForward>
void BM_Timing(benchmark::State& state) {
    Plant& p = plant();
    const int td = kTd[state.range(0)];
    const bool reuse = state.range(1) != 0;
    // With reuse every call writes into this one record, so storage it grew earlier can serve
    // again; otherwise a record is built and destroyed each iteration, and its allocations count
    // against the call.
    TTransRec kept;
    long long stretches = 0;
    std::size_t i = 0;
    const long long before = gAllocations.load();
    for (auto _ : state) {
        TTransRec fresh;
        TTransRec& t = reuse ? kept : fresh;
        // i counts calls across the whole run, so the case changes on every call: call 1025 uses
        // case 0 again.
        const std::size_t k = i++ % kStarts;
        if constexpr (kForward)
            p.u.TimeToMaFromStartMin(p.wp[k], 0, p.start[k], td, td + 60, 30, t);
        else
            p.u.TimeToMaFromEndMin(p.wp[k], 0, p.start[k], td, td + 60, 30, t);
        // The stretches in the answer, summed to give stretches/op: how many working stretches one
        // operation of this length needs.
        stretches += static_cast<long long>(t.t.size());
        // Keeps the answer's stop as an observed value, so the compiler cannot drop the call as
        // unused.
        benchmark::DoNotOptimize(t.Stop);
    }
    report(state, gAllocations.load() - before, stretches);
    // Replaces the label report set, adding which answer mode ran.
    state.SetLabel(std::string(kLabel[state.range(0)]) + (reuse ? ", answer reused" : ", fresh answer"));
}

// The same forward timing, entered through a date-time value rather than an engine minute. The
// conversions happen before the counter is read, so neither their time nor their vector is
// counted; one record is reused throughout.
void BM_TimingFromDateTime(benchmark::State& state) {
    Plant& p = plant();
    const int td = kTd[state.range(0)];
    std::vector<double> at;
    for (std::int32_t m : p.start) at.push_back(MinToDt(m));
    TTransRec t;
    long long stretches = 0;
    std::size_t i = 0;
    const long long before = gAllocations.load();
    for (auto _ : state) {
        const std::size_t k = i++ % kStarts;
        p.u.TimeToMaFromStart(p.wp[k], 0, at[k], td, td + 60, 30, t);
        stretches += static_cast<long long>(t.t.size());
        benchmark::DoNotOptimize(t.Stop);
    }
    report(state, gAllocations.load() - before, stretches);
}

void BM_ShiftDayFromStart(benchmark::State& state) {
    Plant& p = plant();
    std::size_t i = 0;
    const long long before = gAllocations.load();
    for (auto _ : state) {
        const std::size_t k = i++ % kStarts;
        // id / 10 gives the workplace's slot in fWpList, e.g. id 250 gives slot 25.
        const TMachineRec& ma = p.u.fWpList[static_cast<std::size_t>(p.wp[k] / 10)].ma;
        benchmark::DoNotOptimize(p.u.ShiftDayFromStartMin(ma, p.start[k], 0, p.wp[k]));
    }
    // No stretches here: the call answers one value, not a list of stretches.
    state.counters["allocs/op"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

// Four durations times the two answer modes: eight runs for each direction.
BENCHMARK_TEMPLATE(BM_Timing, true)->Name("TimeToMaFromStart")->ArgsProduct({{0, 1, 2, 3}, {1, 0}});
BENCHMARK_TEMPLATE(BM_Timing, false)->Name("TimeToMaFromEnd")->ArgsProduct({{0, 1, 2, 3}, {1, 0}});
// Only the short and the one-day durations.
BENCHMARK(BM_TimingFromDateTime)->Name("TimeToMaFromStart(date-time)")->DenseRange(0, 1);
BENCHMARK(BM_ShiftDayFromStart)->Name("ShiftDayFromStart");

}  // namespace
}  // namespace merota

// The Qt application object exists before any benchmark, and the engine's messages go to standard
// error; an unknown argument ends the run with status 1 before anything is timed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    merota::setMessageSink(std::make_shared<merota::StderrSink>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
