#pragma once
// Small helpers the engine tests share: engine minutes of a fixed test week,
// day types from their text, a private folder for the daily error log, and
// the engine's part of a Start.

#include "common/enginetime.h"
#include "common/errorlog.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/testdata.h"
#include "engine/statistics/verifier.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <string>

namespace merota {

// The tests' one door to the engine's private plan state and steps: a
// fixture that must set a record or a flag directly writes through State(e);
// reads go through e.plan(). A test that drives the steps a command is made
// of (placement, schedule, conflict check, history) calls them through
// Steps(e), outside any plan edit, as the engine's commands do inside theirs.
struct TJobUnitTestAccess {
    static TPlanState& State(TF_JobUnit& e) { return e; }
    // Called before each closing step of every plan edit; empty: none.
    static void SetCloseProbe(TF_JobUnit& e, std::function<void(TCloseStep)> probe) {
        e.closeProbe_ = std::move(probe);
    }

    TF_JobUnit& e;
#define MEROTA_TEST_STEP(name)                                  \
    template <class... Args>                                    \
    decltype(auto) name(Args&&... args) {                       \
        return e.name(std::forward<Args>(args)...);             \
    }
    MEROTA_TEST_STEP(LoadJobList)
    MEROTA_TEST_STEP(NTSuma_td)
    MEROTA_TEST_STEP(CreateOpIndex)
    MEROTA_TEST_STEP(CreateNtIndex)
    MEROTA_TEST_STEP(NTSelect)
    MEROTA_TEST_STEP(RightNT)
    MEROTA_TEST_STEP(LeftNT)
    MEROTA_TEST_STEP(SetNT)
    MEROTA_TEST_STEP(SetNTi)
    MEROTA_TEST_STEP(SimpleAddJobFromStart)
    MEROTA_TEST_STEP(SimpleAddJobFromEnd)
    MEROTA_TEST_STEP(JobStartStopRecalc)
    MEROTA_TEST_STEP(ReInitJobs)
    MEROTA_TEST_STEP(SetStartedTask)
    MEROTA_TEST_STEP(AddAllWp)
    MEROTA_TEST_STEP(ClearSchedule)
    MEROTA_TEST_STEP(AddJobToSchedule)
    MEROTA_TEST_STEP(AddNTToSchedule)
    MEROTA_TEST_STEP(DelJobFromSchedule)
    MEROTA_TEST_STEP(SetNtDisabled)
    MEROTA_TEST_STEP(SetNtDisabledAt)
    MEROTA_TEST_STEP(SetDisabledAllNT)
    MEROTA_TEST_STEP(DeactivateTask)
    MEROTA_TEST_STEP(CapKonf)
    MEROTA_TEST_STEP(CapKonfView)
    MEROTA_TEST_STEP(CapKonfAll)
    MEROTA_TEST_STEP(AddKonflikt)
    MEROTA_TEST_STEP(CapArangeTask)
    MEROTA_TEST_STEP(AllControlKonflikt)
    MEROTA_TEST_STEP(CreateShIndex)
    MEROTA_TEST_STEP(ResortStartStop)
    MEROTA_TEST_STEP(ResortOpStartIndex)
    MEROTA_TEST_STEP(SumarSchedule)
    MEROTA_TEST_STEP(ChangeWppIndex)
    MEROTA_TEST_STEP(StartLiveRows)
    MEROTA_TEST_STEP(StopLiveRows)
    MEROTA_TEST_STEP(NoteTaskTimes)
    MEROTA_TEST_STEP(ChainLiveRow)
    MEROTA_TEST_STEP(NoteSlotJob)
    MEROTA_TEST_STEP(ReLoadJobNT)
    MEROTA_TEST_STEP(ScheduleAddNT)
    MEROTA_TEST_STEP(AddToSave)
    MEROTA_TEST_STEP(ClearToSave)
    MEROTA_TEST_STEP(SaveGr)
    MEROTA_TEST_STEP(LoadGr)
    MEROTA_TEST_STEP(ReadGR)
    MEROTA_TEST_STEP(WriteActGr)
    MEROTA_TEST_STEP(LoadJobData)
    MEROTA_TEST_STEP(XLoadJobs)
    MEROTA_TEST_STEP(OpToSchedule)
    MEROTA_TEST_STEP(CapOneSchedule)
    MEROTA_TEST_STEP(CapSchedule)
    MEROTA_TEST_STEP(CapOneScheduleByStart)
    MEROTA_TEST_STEP(ChangeIndex)
    MEROTA_TEST_STEP(ShiftOpTo)
    MEROTA_TEST_STEP(JOB1)
    MEROTA_TEST_STEP(JOB2)
#undef MEROTA_TEST_STEP
};

inline TJobUnitTestAccess Steps(TF_JobUnit& e) {
    return TJobUnitTestAccess{e};
}

}  // namespace merota

namespace merota::test {

// Replaces the source tables with the generators' small set ("generate
// small") or big set of 500 jobs on 300 workplaces, drawn from `seed`.
inline void GenerateSet(TF_JobUnit& e, int seed, bool big) {
    TestDataRandom random(seed);
    if (big) {
        e.BigGen_Days();
        e.BigGen_machines(300);
        e.BigGen_Jobs(random, 500, 300);
    } else {
        e.Gen_Days();
        e.Gen_machines();
        e.Gen_Jobs(random);
    }
}

// The rules the plan verifier finds broken, a line each; empty when none.
// With `fixed`, the operations captured there must have kept their times.
inline std::string BrokenRules(const TF_JobUnit& e, const PlanFixedTimes* fixed = nullptr) {
    std::string lines;
    for (const PlanFinding& f : VerifyPlan(e, fixed))
        if (f.broken) lines += PlanRuleName(f.rule).toStdString() + ": " + f.text.toStdString() + "\n";
    return lines;
}

// A Start at `planStart` (days since 1899-12-30) over the source tables as
// they are: history cleared, day types and job windows as at start-up, the
// calendars from 60 days before.
inline void StartOverSourceTables(TF_JobUnit& e, double planStart) {
    e.SaveClear();
    Steps(e).ClearToSave();
    e.StartClear();
    e.LoadDays();
    e.UpdateJobStart(true, 0);
    e.LoadWPListFromStart(planStart - 60);
    e.StartGantt(DtToMin(planStart));
}

// Empty source and working tables, then one workplace (id 1) working around
// the clock every day: the ground for ChainJobSql's jobs.
// The active tasks the plan shows in conflict.
inline int ConflictTasks(const TF_JobUnit& e) {
    int n = 0;
    for (const TWppRec& row : e.plan().fSchedule.wpp)
        for (const TTaskRec& t : row.task) n += t.active == 1 && t.konflikt == 1;
    return n;
}

inline QString OneWorkplaceSql() {
    return QStringLiteral(
        "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
        "delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;"
        "delete from s_save; delete from tconfig;"
        "truncate table m_job; truncate table m_jobnt; truncate table t_nt; truncate table t_op;"
        "truncate table t_nd; truncate table t_cpm;"
        "insert into tdays (wd_type, wd_intervals) values ('C', '00:00-00:00');"
        "insert into tworkplace (wkp_id, wkp_days) values (1, 'CCCCCCCC');");
}

// Source rows of job `id`: a chain of `arcs` arcs (ids id*10+1 …), one
// operation of 60 minutes each on workplace 1 (ids arc*100), released
// 2024-01-08 and due 2024-03-01, with preference `prefer`.
inline QString ChainJobSql(int id, int arcs, double prefer = 100) {
    QString s = QStringLiteral(
                    "insert into tjob (job_id, job_name, job_start, job_stop, job_disabled, job_deadline, "
                    "job_prefer) values (%1, 'J%1', '2024-01-08', '2024-03-01', 0, 0, %2);")
                    .arg(id)
                    .arg(prefer);
    for (int k = 1; k <= arcs; ++k) {
        const int arc = id * 10 + k;
        s += QStringLiteral(
                 "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (%1, %2, %3, %4);"
                 "insert into tsequence (seq_id, seq_net_id, seq_name) values (%1, %1, 'S%1');"
                 "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) "
                 "values (%5, %1, 1, 1, 60, 60);")
                 .arg(arc)
                 .arg(id)
                 .arg(arc)
                 .arg(arc + 1)
                 .arg(arc * 100);
    }
    return s;
}


// Source rows of job `id` with one arc (id id*10+1, nodes 1 -> 2) of `ops`
// operations (ids arc*100+1 …, ix 1 … ops), 60 minutes each on workplace 1,
// released and due as ChainJobSql's.
inline QString SequenceJobSql(int id, int ops) {
    const int arc = id * 10 + 1;
    QString s = QStringLiteral(
                    "insert into tjob (job_id, job_name, job_start, job_stop, job_disabled, job_deadline) "
                    "values (%1, 'J%1', '2024-01-08', '2024-03-01', 0, 0);"
                    "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (%2, %1, 1, 2);"
                    "insert into tsequence (seq_id, seq_net_id, seq_name) values (%2, %2, 'S%2');")
                    .arg(id)
                    .arg(arc);
    for (int k = 1; k <= ops; ++k)
        s += QStringLiteral(
                 "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) "
                 "values (%1, %2, 1, %3, 60, 60);")
                 .arg(arc * 100 + k)
                 .arg(arc)
                 .arg(k);
    return s;
}

// Source rows of job `id` whose network forks: arc id*10+1 (node 1 -> 2),
// then `branches` arcs id*10+1+k (node 2 -> 2+k); each arc one operation of
// 60 minutes (id arc*100) on workplace 1.
inline QString ForkJobSql(int id, int branches) {
    QString s = QStringLiteral(
                    "insert into tjob (job_id, job_name, job_start, job_stop, job_disabled, job_deadline) "
                    "values (%1, 'J%1', '2024-01-08', '2024-03-01', 0, 0);")
                    .arg(id);
    for (int k = 0; k <= branches; ++k) {
        const int arc = id * 10 + 1 + k;
        s += QStringLiteral(
                 "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (%1, %2, %3, %4);"
                 "insert into tsequence (seq_id, seq_net_id, seq_name) values (%1, %1, 'S%1');"
                 "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) "
                 "values (%5, %1, 1, 1, 60, 60);")
                 .arg(arc)
                 .arg(id)
                 .arg(k == 0 ? 1 : 2)
                 .arg(k == 0 ? 2 : 2 + k)
                 .arg(arc * 100);
    }
    return s;
}


// Minute h:mi of the day `day` days after Monday 2024-01-08.
inline std::int32_t at(int day, int h, int mi = 0) {
    const qint64 days = QDate(2024, 1, 8).toJulianDay() - QDate(1970, 1, 1).toJulianDay() + day;
    return static_cast<std::int32_t>(days * 1440 + h * 60 + mi);
}

// A workplace of a hand-built plan: one machine record of the same id with
// the week's day types (Monday first, then holidays), `capacity` at a time.
inline TWPRec Workplace(int id, const char* days = "CCCCCCCC", double capacity = 1) {
    TWPRec w;
    w.id = w.ma.id = id;
    w.ma.days = days;
    w.capacity = capacity;
    return w;
}

// An operation of a hand-built plan: its workplace, work minutes, the
// minute it starts from (the calendar times it), run-on minutes (0: as the
// work) and its started mark.
struct TimedOp {
    int wp, td;
    std::int32_t start;
    int tij = 0;
    int started = 0;
};

// Job `job` (id, release, due … as given) with one arc id*10 holding `ops`
// as operations id*100 + 1, 2, … in order, each timed by the calendar from
// its start, appended to the engine's job list.
inline void AddTimedJob(TF_JobUnit& e, TJobRec job, const std::vector<TimedOp>& ops) {
    TNtRec arc;
    arc.id = arc.a = job.id * 10;
    arc.b = job.id * 10 + 1;
    arc.first = arc.last = arc.selected = 1;
    for (int k = static_cast<int>(ops.size()); k >= 1; --k) {  // kept last first
        const TimedOp& o = ops[static_cast<std::size_t>(k - 1)];
        TOPRec op;
        op.id = job.id * 100 + k;
        op.wp = op.wp_orign = o.wp;
        op.job = job.id;
        op.nt = arc.id;
        op.ix = k;
        op.td = op.td_orign = o.td;
        op.tij = op.tij_orign = o.tij > 0 ? o.tij : o.td;
        op.cap = 1;
        op.started = o.started;
        TTransRec tr;
        e.TimeToMaFromStartMin(op.wp, 0, o.start, op.td, op.tij, op.ts, tr);
        op.start = tr.Start;
        op.stop = tr.Stop;
        op.stopMa = tr.StopMa;
        op.setMa = tr.setMa;
        arc.op.push_back(op);
    }
    arc.start = arc.op.back().start;
    arc.stop = arc.op.front().stop;
    job.nt.push_back(arc);
    std::vector<TJobRec>& jobs = TJobUnitTestAccess::State(e).fJobList;
    jobs.push_back(job);
    Steps(e).JobStartStopRecalc(static_cast<int>(jobs.size()) - 1);
}

// Local time in `zone` (TZ) for its lifetime: for the wall-clock cases around
// a daylight-saving change, 2024-03-31 02:30 (skipped) and 2024-10-27 02:30
// (repeated) in Europe/Berlin.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone = "Europe/Berlin")
        : hadTz_(qEnvironmentVariableIsSet("TZ")), oldTz_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadTz_)
            qputenv("TZ", oldTz_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool hadTz_;
    QByteArray oldTz_;
};

// A day type read from its text, which must be sound.
inline TDaysRec dayType(const char* type, const char* intervals) {
    TDaysRec d;
    EXPECT_EQ(TF_JobUnit::ParseDaysRow(QString::fromLatin1(type), QString::fromLatin1(intervals), d),
              TF_JobUnit::DaysRowFault::None)
        << intervals;
    return d;
}

// The daily error log, written into a folder of the test's own for its lifetime.
class LogCapture {
public:
    LogCapture() { setLogProgramFolder(dir_.path()); }
    ~LogCapture() { setLogProgramFolder(QString()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QString Text() const {
        QFile f(QDir(dir_.path())
                    .filePath(QStringLiteral("mlog/Log") +
                              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                              QStringLiteral(".txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
};

// Notes the error boxes and passes every box on to the sink it was made with.
class ErrorBoxWatch : public MessageSink {
public:
    explicit ErrorBoxWatch(MessageSink& next) : next_(next) {}
    bool show(BoxKind kind, const QString& text) override {
        if (kind == BoxKind::Error) errors << text;
        return next_.show(kind, text);
    }
    QStringList errors;

private:
    MessageSink& next_;
};

// Start-up and a Start over the source tables as the programs run them
// (StartUp: history cleared, job windows normalised, day types loaded; then
// StartGantt: JOB1, JOB2, every sequence out of the plan). JOB1 reads the
// preference coefficient from the configuration, so prefKoef is stored there
// first. A stage that fails (an error box, a failed copy or layering) fails
// the test.
inline void RunStartStages(TF_JobUnit& e, double planStart, double prefKoef = 0) {
    // The sink in force stays alive while the watch is installed over it.
    auto watch = std::make_shared<ErrorBoxWatch>(messageSink());
    {
        ScopedMessageSink installed(watch);
        ASSERT_TRUE(e.SavePrefKoef(prefKoef));
        e.StartUp();
        e.StartGantt(DtToMin(planStart));
    }
    ASSERT_TRUE(watch->errors.isEmpty()) << watch->errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(e.plan().fCopyOk);
    ASSERT_TRUE(e.plan().fLayeringOk);
}

}  // namespace merota::test
