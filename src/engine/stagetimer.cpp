/*
 * Measures one named stage of the engine's work for as long as a StageTimer object lives. The
 * constructor reports the name as progress and notes the process CPU time and a wall clock. The
 * destructor adds both elapsed values to the engine's fStageMs entry of that name, or appends a
 * new entry.
 */
#include "engine/stagetimer.h"

#include "engine/jobunit.h"

#include <sys/resource.h>

#include <ctime>

namespace merota {

std::int64_t ProcessCpuMs() {
    timespec ts{};
    // A failed clock read gives 0 rather than an error.
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t PeakMemoryKb() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return usage.ru_maxrss;  // KiB on Linux
}

StageTimer::StageTimer(TF_JobUnit& engine, const QString& name) : engine_(engine), name_(name) {
    engine_.progress(name_);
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
            // The peak is the process's high-water mark so far, so it replaces the stored value
            // instead of adding to it.
            s.peakKb = peak;
            return;
        }
    }
    engine_.fStageMs.push_back({name_, wall, cpu, peak});
}

}  // namespace merota
