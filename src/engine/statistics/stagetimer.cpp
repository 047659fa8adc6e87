/*
 * Measures stages of the engine's work. The constructor reports the stage name to the engine's
 * progress display, then records the process's processor time and starts a wall clock. The
 * destructor adds the elapsed wall and processor time to the stage's entry in fStageMs, creating
 * the entry the first time. The two helpers read the system's counters and return 0 when the call
 * fails; StageLabel turns a stage name into a readable sentence.
 */
#include "engine/statistics/stagetimer.h"

#include "engine/core/jobunit.h"

#include <sys/resource.h>

#include <ctime>

namespace merota {

std::int64_t ProcessCpuMs() {
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    // Worked: tv_sec 2 and tv_nsec 500000000 give 2000 + 500 = 2500 ms.
    return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t PeakMemoryKb() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return usage.ru_maxrss;  // KiB on Linux
}

QString StageLabel(const QString& stage) {
    static const struct {
        const char* stage;
        const char* label;
    } labels[] = {
        {"copy", "Copying the source tables into the working tables"},
        {"layering", "Ordering the job networks into layers"},
        {"calendars", "Loading the workplace calendars"},
        {"load", "Loading the jobs"},
        {"priorities", "Computing the job priorities"},
        {"ranking", "Weighing the critical paths"},
        {"placement", "Placing every job without capacity limits"},
        {"schedule", "Building the plan"},
        {"usage", "Measuring the workplaces' working time"},
        {"usage-table", "Filling the workplace usage table"},
        {"resolve", "Resolving conflicts"},
        {"export", "Exporting the plan to m_Scheduled"},
        // Steps that run as commands of their own outside a Start.
        {"Export", "Exporting the plan to m_Scheduled"},
        {"Save", "Saving the plan under a name"},
        {"Load", "Loading a saved plan"},
        {"ReInitJobs", "Placing every job without capacity limits"},
        {"BigGen_Jobs", "Generating the jobs"},
    };
    // A linear, case-sensitive match, which is why "export" and "Export" each need an entry.
    for (const auto& l : labels)
        if (stage == QLatin1String(l.stage)) return QString::fromLatin1(l.label);
    return {};
}

StageTimer::StageTimer(TF_JobUnit& engine, const QString& name) : engine_(engine), name_(name) {
    engine_.progress(name_);
    // Sampled after progress(), so the time the progress display takes is not charged to the
    // stage.
    cpu0_ = ProcessCpuMs();
    timer_.start();
}

StageTimer::~StageTimer() {
    const qint64 wall = timer_.elapsed();
    const std::int64_t cpu = ProcessCpuMs() - cpu0_;
    const std::int64_t peak = PeakMemoryKb();
    for (auto& s : engine_.fStageMs) {
        if (s.stage == name_) {
            s.ms += wall;
            s.cpuMs += cpu;
            // Peak memory is a high-water mark, so it replaces the stored value instead of adding
            // to it.
            s.peakKb = peak;
            return;
        }
    }
    engine_.fStageMs.push_back({name_, wall, cpu, peak});
}

}  // namespace merota
