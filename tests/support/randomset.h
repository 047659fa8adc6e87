#pragma once
// A seeded random source set for the engine tests: a small factory with mixed
// calendars, capacities and networks, so that a plan built over it meets the
// cases a hand-made fixture rarely combines.

#include <QString>

#include <cstdint>

namespace merota::test {

// How big the set is; the counts are drawn within these bounds.
struct RandomSetShape {
    int minJobs = 12, maxJobs = 25;
    int minWorkplaces = 6, maxWorkplaces = 10;
};

// The set's dates lie in the weeks after Monday 2024-01-08 00:00 (its releases
// in the first days, a holiday on Wednesday 2024-01-10): the plan start to
// run it from, as a date-time value.
inline constexpr double kRandomSetPlanStart = 45299.0;

// The SQL that replaces the source tables (and empties the working tables,
// the history and the configuration) with the set drawn from `seed`:
// - day types around the clock (A), two shifts with a break (B), a night shift
//   past midnight (N) and a short day (S); workplaces with weekends off, some
//   working holidays on their holiday letter, a few dated exceptions, one of
//   them always a day off ('0');
// - capacities 1, 1.5 and 2, demands 1 and 0.5, durations 15-240 minutes with
//   run-on times equal, shorter or longer;
// - networks that are chains, a fork that joins again, or two starting arcs
//   joining; releases over the first days; some jobs with a binding due date
//   (some within reach, some not); a few started and a few excluded operations.
// The same seed gives the same SQL.
QString RandomSourceSetSql(std::uint32_t seed, const RandomSetShape& shape = {});

}  // namespace merota::test
