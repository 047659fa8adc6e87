// The engine's part of a Start: the stages of JOB1 and JOB2 in their order,
// each timed for the progress display and the summary.
#include "engine/jobunit.h"

#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <cmath>

namespace merota {

namespace {
// Times one stage into fStageMs and announces it to the progress display.
class Stage {
public:
    // The progress display is told before the timer starts, so the time spent announcing the stage
    // is not counted in it.
    Stage(TF_JobUnit& engine, const char* name) : engine_(engine), name_(QString::fromLatin1(name)) {
        engine_.progress(name_);
        timer_.start();
    }
    // The time is booked when the Stage leaves its scope, so a stage that throws is still timed;
    // "load" and "priorities" also run in both JOB1 and JOB2, and each name keeps a single summed
    // entry.
    ~Stage() {
        // A stage that runs twice in one Start (layering) adds up.
        for (auto& s : engine_.fStageMs) {
            if (s.stage == name_) {
                s.ms += timer_.elapsed();
                return;
            }
        }
        engine_.fStageMs.push_back({name_, timer_.elapsed()});
    }
    // A copy would book the same stage's time a second time when it is destroyed.
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

private:
    TF_JobUnit& engine_;
    QString name_;
    QElapsedTimer timer_;
};
}  // namespace

// Stage times and the schedule are cleared first, so fStageMs holds only this Start; JOB1 prepares
// the data, JOB2 ranks and places the jobs, and the final "schedule" stage builds the summary.
void TF_JobUnit::StartGantt(std::int32_t startAt) {
    fStageMs.clear();
    ClearSchedule();
    fStartAt = startAt;
    fSchedule.pStart = fStartAt;
    JOB1();
    JOB2();
    {
        Stage s(*this, "schedule");
        SetDisabledAllNT();
        if (fSchedule.jobcnt > 0) {
            SumarSchedule(0, true);
            CreateShIndex();
        }
        // Falls back to fStartAt if a stage left pStart at zero.
        if (fSchedule.pStart == 0) fSchedule.pStart = fStartAt;
        AddAllWp();
    }
}

void TF_JobUnit::JOB1() {
    GetConfig();
    if (!aCopyData) {
        Stage s(*this, "copy");
        fCopyOk = CopyData(0);
    }
    {
        Stage s(*this, "layering");
        // The reset means fLayeringOk reports only this InitCPM call, not a flag left over from an
        // earlier Start.
        fInitCPM = false;
        InitCPM(0);
        fLayeringOk = fInitCPM;
    }
    {
        Stage s(*this, "calendars");
        // floor drops the time of day from MinToDt's value, and the calendars are loaded from 60
        // whole units before it.
        LoadWPListFromStart(std::floor(MinToDt(fStartAt)) - 60);
    }
    {
        Stage s(*this, "load");
        LoadJobList(false);
    }
    {
        Stage s(*this, "priorities");
        MJobCreate();
    }
}

void TF_JobUnit::JOB2() {
    {
        Stage s(*this, "layering");
        NetworkCopy2(0);
        InitCPM2(0);
    }
    {
        Stage s(*this, "ranking");
        CPMAllJobs();
    }
    {
        Stage s(*this, "load");
        LoadJobList(true);
        NTSuma_td();
    }
    {
        // MJobUpdate places every job without capacity limits.
        Stage s(*this, "placement");
        MJobUpdate(MinToDt(fStartAt));
    }
    {
        Stage s(*this, "priorities");
        MJobDomination();
        SetStartedTask();
        // An abort still ends the whole Start; any other error is shown in a box, and StartGantt
        // goes on to its schedule stage.
        try {
            MJobRecalc(fPrefKoef);
            MJobColors();
            CreateOpIndex();
            CreateNtIndex();
            WriteNTInOut();
            CreateJobNT();
            fSchedule.sh_order = 0;
            if (fSchedule.jobcnt > 0) {
                SumarSchedule(0, true);
                CreateShIndex();
            }
        } catch (const CommandAborted&) {
            throw;
        } catch (const std::exception& e) {
            ErrorBox(QStringLiteral("JOB2: ") + QString::fromLocal8Bit(e.what()));
        }
    }
}

bool TF_JobUnit::CheckImportedData(const QString& folder) {
    QSqlQuery q(database());
    // A failed query or a missing row leaves empty false, so data is refilled only when t_op is
    // known to hold zero rows; validation runs either way.
    const bool empty = q.exec(QStringLiteral("select count(*) cnt from t_op")) && q.next() && QInt(QStringLiteral("cnt"), q) == 0;
    if (empty) {
        if (!aCopyData) CopyData(0);
        if (!fInitCPM) InitCPM(0);
    }
    return ValidData(folder);
}

}  // namespace merota
