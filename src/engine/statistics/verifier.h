#pragma once
// The plan verifier: reads a plan through the engine's const view and names
// every place where it breaks the planning rules (working time, the tasks
// mirroring their operations, precedence within and between arcs, releases,
// fixed operations, capacity), and reports what is allowed but worth seeing
// (deadline jobs placed before the plan start, deadlines overrun).
//
// It reads the calendar from the records on its own and never asks the
// engine's timing or calendar code: a fault there must not hide itself by
// answering the question that checks it.

#include "engine/core/jobunit.h"

#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace merota {

// The rules, in the order findings are sorted.
enum class PlanRule { WorkingTime, TaskMismatch, Sequence, Arc, Release, BeforePlanStart, DeadlineOverrun, Fixed, Capacity };

// "working-time", "task", "sequence", "arc", "release", "before-plan-start",
// "deadline-overrun", "fixed", "capacity".
QString PlanRuleName(PlanRule rule);

struct PlanFinding {
    PlanRule rule{};
    bool broken = true;  // false: reported only (deadline overrun, deadline job before the plan start)
    std::int32_t job = 0, op = 0, wp = 0;
    std::int32_t otherOp = 0;          // the predecessor, or the other task of an overload; 0 = none
    std::int32_t start = 0, stop = 0;  // the times the finding is about
    std::int64_t minutes = 0;          // how far off (minutes early/late/overrun), or 0
    QString text;
};

// Start and stop of the fixed operations (started, or of a locked job) that
// were in the plan at a moment.
struct PlanFixedTimes {
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> times;  // op id -> (start, stop)
};

PlanFixedTimes CaptureFixedTimes(const TF_JobUnit& e);

// Every finding, sorted by rule, then time. With `fixed`, the operations it
// holds must still be in the plan at the same start and stop.
std::vector<PlanFinding> VerifyPlan(const TF_JobUnit& e, const PlanFixedTimes* fixed = nullptr);

// The findings that break a rule (not the ones only reported).
int BrokenCount(const std::vector<PlanFinding>& findings);

}  // namespace merota
