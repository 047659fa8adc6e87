#pragma once
// "Why is this job late?": the chain of a job's own operations that decides
// its finish, and for each link where the time went. Read from the plan as it
// stands; nothing is changed.
//
// The chain runs back from the operation that ends last, each time to the
// network predecessor that ends last, until an operation with none (or a
// started one, or one of a locked job: it stands where it is). Each link
// covers the time from where the previous link let go of it to the end of
// its own machine time (the last link: to its stop, the job's finish): the
// working minutes of its duration, and the waits before and inside it, each
// with its cause:
//   release      before the job's release (from the plan start on)
//   predecessor  the transport of the previous link (its stop after its
//                machine end), behind that operation
//   machine      its workplace had no room, behind another operation
//   calendar     its workplace did not work (night, weekend, holiday, exception)
//   fixed        it is started or its job is locked: it stands where it is
//   idle         none of these held it: the plan left the workplace free
//                (a job placed back from its due date, a task moved by hand)
// The minutes of every link add up to finish - chain start.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace merota {

class TF_JobUnit;

enum class ExplainCause { Machine, Predecessor, Calendar, Release, Fixed, Idle };

// "machine", "predecessor", "calendar", "release", "fixed", "idle".
QString ExplainCauseName(ExplainCause cause);

struct ExplainWait {
    ExplainCause cause = ExplainCause::Idle;
    std::int64_t minutes = 0;
    std::int32_t from = 0, to = 0;  // the stretch, engine minutes (to - from >= minutes)
    std::int32_t behindJob = 0, behindOp = 0;  // machine: the operation in the way; else 0
    // calendar: "night" (outside the shifts of a working day), "weekend" (a
    // day without work by the week's pattern), "holiday" or "exception" (a
    // dated exception of the workplace); else empty
    QString day;
};

struct ExplainLink {
    std::int32_t op = 0, wp = 0;
    std::int32_t start = 0, stop = 0;
    // Working minutes from its start to where the chain leaves it: its
    // machine end, or for the last link its stop.
    std::int64_t workMinutes = 0;
    std::vector<ExplainWait> waits;  // in time order: before the start, then inside it
};

struct JobExplanation {
    std::int32_t job = 0;
    QString name;
    std::int32_t due = 0, finish = 0;
    std::int64_t lateness = 0;  // finish - due; negative: early
    bool deadline = false;
    std::int32_t chainStart = 0;
    std::vector<ExplainLink> chain;  // first link first
};

// The explanation of job `jobId`; nullopt when it has no operation in the plan.
std::optional<JobExplanation> ExplainJob(TF_JobUnit& e, std::int32_t jobId);

// Every job that ends after its due date, the latest first.
std::vector<JobExplanation> ExplainLateJobs(TF_JobUnit& e);

// The longest wait of the explanation ("calendar (weekend) 2880 min", "machine
// behind job 7 3000 min"); empty when it did not wait.
QString MainCauseText(const JobExplanation& x);

// The longest wait in a planner's words: "mostly waiting behind J12
// (operation 1200) on workplace 3, 2d 2h 00m", or "mostly due before its
// work could begin, …" when its due date lies further before the chain's
// start than any wait; empty when neither.
QString MainCauseWords(const TF_JobUnit& e, const JobExplanation& x);

// What a job's hint and its properties say of its finish: "Late 2d 3h 05m,
// mostly waiting behind …", or "On time" when it is not late. Explains that
// one job only.
QString JobLatenessSummary(TF_JobUnit& e, std::int32_t jobId);

}  // namespace merota
