#pragma once
// What a plan leaves a planner to know after a command: the tasks still in
// conflict and the jobs that begin before the plan start (deadline jobs placed
// back from a due date that cannot be met). Read from the plan as it stands;
// the windows and merota-cli word and show them.

#include <QString>

#include <cstdint>
#include <vector>

namespace merota {

class TF_JobUnit;
struct TJobRec;

struct ConflictLeft {
    std::int32_t job = 0, op = 0, wp = 0;
    std::int32_t start = 0;
};

// Live tasks on a conflict row, by start.
std::vector<ConflictLeft> ConflictsLeft(const TF_JobUnit& e);

// "2 tasks are still in conflict: operation 101 of job 1 on workplace 3 at
// 2026-01-05 06:00, …" naming at most `listed` of them; empty when none.
QString ConflictsLeftText(const TF_JobUnit& e, int listed = 5);

// Minutes a job finishes after its due date (its stop past db_stop); 0 when
// it is on time. The chart's late mark, the jobs window and the job
// properties show it.
std::int32_t JobLateness(const TJobRec& job);
// Lateness as the planner reads it: "2d 3h 05m".
QString LatenessText(std::int32_t minutes);

struct EarlyJob {
    std::int32_t job = 0;
    QString name;
    std::int32_t start = 0;   // its earliest placed operation
    std::int32_t minutes = 0;  // how long before the plan start
};

// Jobs with a placed operation before the plan start, the earliest first.
std::vector<EarlyJob> JobsBeforePlanStart(const TF_JobUnit& e);

// "1 job begins before the plan start: …"; empty when none.
QString JobsBeforePlanStartText(const TF_JobUnit& e, int listed = 5);

// The data check's box text for people: each finding "(NN) (MMM) words ids"
// becomes "words ids (check NN, MMM)", the words first and the numbers last.
QString ReadableFindings(const QString& boxText);

}  // namespace merota
