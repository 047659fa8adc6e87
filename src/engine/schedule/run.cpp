// The engine's part of a Start: the stages of JOB1 and JOB2 in their order,
// each timed for the progress display and the summary.
#include "engine/core/jobunit.h"

#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/statistics/stagetimer.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <vector>

namespace merota {

void TF_JobUnit::StartUp() {
    SaveClear();
    ClearToSave();
    StartClear();
    try {
        LoadDays();
    } catch (const CommandAborted&) {
        UpdateJobStart(true, 0);
        throw;
    }
    UpdateJobStart(true, 0);
}

void TF_JobUnit::StartGantt(std::int32_t startAt) {
    fStageMs.clear();
    // Jobs noted for the plan before are no part of the new one's history.
    ClearToSave();
    ClearSchedule();
    fStartAt = startAt;
    fSchedule.pStart = fStartAt;
    {
        // The operation rows JOB1 keeps for JOB2 stand only within this Start.
        struct DropKeptRows {
            std::vector<TLoadOpRow>& rows;
            ~DropKeptRows() { std::vector<TLoadOpRow>().swap(rows); }
        } drop{fStartOpRows};
        JOB1();
        JOB2();
    }
    {
        StageTimer s(*this, QStringLiteral("schedule"));
        SetDisabledAllNT();
        if (fSchedule.jobcnt > 0) {
            SumarSchedule(0, true);
            CreateShIndex();
        }
        if (fSchedule.pStart == 0) fSchedule.pStart = fStartAt;
        // An empty plan stops where it starts.
        if (fSchedule.pStop < fSchedule.pStart) fSchedule.pStop = fSchedule.pStart;
        AddAllWp();
    }
    {
        StageTimer s(*this, QStringLiteral("usage"));
        CreateWpTempo();
    }
}

void TF_JobUnit::JOB1() {
    GetConfig();
    if (!aCopyData) {
        StageTimer s(*this, QStringLiteral("copy"));
        fCopyOk = CopyData(0);
    }
    {
        StageTimer s(*this, QStringLiteral("layering"));
        fInitCPM = false;
        InitCPM(0);
        fLayeringOk = fInitCPM;
    }
    {
        StageTimer s(*this, QStringLiteral("calendars"));
        LoadWPListFromStart(std::floor(MinToDt(fStartAt)) - 60);
    }
    {
        StageTimer s(*this, QStringLiteral("load"));
        fStartOpRows.clear();
        if (!LoadJobList(false, &fStartOpRows))
            throw CommandAborted(QStringLiteral("The jobs could not be loaded (LoadJobList); the Start stops."));
    }
    // Placing such an operation would run past the last engine minute.
    for (const TJobRec& job : fJobList)
        for (const TNtRec& nt : job.nt)
            for (const TOPRec& op : nt.op)
                if (std::max({op.ts, op.td, op.tij}) > kLongestDurationMinutes) {
                    const QString text = QStringLiteral("Operation %1 of job %2 takes longer than ten years (%3 "
                                                        "minutes); the Start stops. The data check lists such "
                                                        "operations.")
                                             .arg(op.id)
                                             .arg(job.id)
                                             .arg(std::max({op.ts, op.td, op.tij}));
                    ErrorBox(text);
                    throw CommandAborted(text);
                }
    {
        StageTimer s(*this, QStringLiteral("priorities"));
        // Without the job rows every later stage works on nothing and an
        // export would replace the last good plan with an empty one.
        if (!MJobCreate())
            throw CommandAborted(QStringLiteral("The job rows could not be written (MJobCreate); the Start stops."));
    }
}

void TF_JobUnit::JOB2() {
    {
        StageTimer s(*this, QStringLiteral("layering"));
        NetworkCopy2(0);
        InitCPM2(0);
    }
    {
        StageTimer s(*this, QStringLiteral("ranking"));
        CPMAllJobs();
    }
    {
        StageTimer s(*this, QStringLiteral("load"));
        // The operation rows of JOB1's load stand: since then only t_nt, t_cpm,
        // tjob, m_job, m_jobnt and toperation's opr_tij were written, and the
        // arcs and layers, which did change, are read again.
        std::vector<TLoadOpRow> opRows;
        opRows.swap(fStartOpRows);
        if (!LoadJobList(true, &opRows))
            throw CommandAborted(QStringLiteral("The jobs could not be loaded (LoadJobList); the Start stops."));
        NTSuma_td();
    }
    {
        // MJobUpdate places every job without capacity limits.
        StageTimer s(*this, QStringLiteral("placement"));
        if (!MJobUpdate(MinToDt(fStartAt)))
            throw CommandAborted(QStringLiteral("The jobs could not be placed (MJobUpdate); the Start stops."));
    }
    {
        StageTimer s(*this, QStringLiteral("priorities"));
        MJobDomination();
        SetStartedTask();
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
    const bool empty = q.exec(QStringLiteral("select count(*) cnt from t_op")) && q.next() && QInt(QStringLiteral("cnt"), q) == 0;
    if (empty) {
        if (!aCopyData) CopyData(0);
        if (!fInitCPM) InitCPM(0);
    }
    return ValidData(folder);
}

}  // namespace merota
