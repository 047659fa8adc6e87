#pragma once
// Times one stage of the work on a plan into TF_JobUnit::fStageMs (wall time,
// processor time and the process's peak memory when it ended) and announces it
// to the progress display. A stage that runs twice adds up.

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

namespace merota {

class TF_JobUnit;

// Processor time of the whole process so far, in milliseconds.
std::int64_t ProcessCpuMs();
// Largest resident memory the process has held so far, in KiB.
std::int64_t PeakMemoryKb();

// What a person is told while stage `stage` of a StageTimer (or a step that
// runs as a command of its own, such as "Export") runs ("copy": "Copying the
// source tables into the working tables"); empty for the names that steps
// inside a stage report their progress under.
QString StageLabel(const QString& stage);

class StageTimer {
public:
    StageTimer(TF_JobUnit& engine, const QString& name);
    ~StageTimer();
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    TF_JobUnit& engine_;
    QString name_;
    QElapsedTimer timer_;
    std::int64_t cpu0_;
};

}  // namespace merota
