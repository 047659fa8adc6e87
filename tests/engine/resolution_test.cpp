#include "common/convert.h"
#include "common/enginetime.h"
#include "common/errorlog.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace merota {
namespace {

using test::at;
using test::dayType;
using test::LogCapture;

const std::int32_t t0 = at(0, 0);

// One operation of a chain: workplace, duration, run-on time (-1: = td), demand.
struct Op {
    int wp, td, tij = -1;
    double cap = 1.0;
};

// Workplaces (all around the clock unless named): 1 capacity 1; 2 capacity 1
// working 06:00-14:00 Monday to Friday; 3 capacity 0.5; 4, 6 capacity 1;
// 5 capacity 2; 8 capacity 3.
class Resolution : public test::DatabaseSuite {
public:
    void SetUp() override {
        db_->exec(QStringLiteral("delete from s_save; delete from s_newgr; delete from s_actgr"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        TJobUnitTestAccess::State(e_).fDays = {dayType("A", "06:00-14:00"), dayType("C", "00:00-00:00")};
        const auto wp = [](int id, double cap, const char* days = "CCCCCCCC") { return test::Workplace(id, days, cap); };
        TJobUnitTestAccess::State(e_).fWpList = {WorkplaceSentinel(),
                                                 wp(1, 1),
                                                 wp(2, 1, "AAAAA000"),
                                                 wp(3, 0.5),
                                                 wp(4, 1),
                                                 wp(5, 2),
                                                 wp(6, 1),
                                                 wp(8, 3)};
        TJobUnitTestAccess::State(e_).fStartAt = t0;
        Steps(e_).ClearToSave();
        Steps(e_).ClearSchedule();
        Steps(e_).AddAllWp();
    }

    // Job `id` (ascending) with one arc of chained operations (ids id*100 + k,
    // k from 1 in sequence order), placed from `release` or, with a deadline,
    // back from `due`.
    void Job(int id, std::int32_t release, const std::vector<Op>& ops, int deadline = 0,
             std::int32_t due = 0) {
        TJobRec job;
        job.id = id;
        job.db_start = release;
        job.db_stop = due > 0 ? due : at(60, 0);
        job.deadline = deadline;
        job.color = 256 + id;
        TNtRec arc;
        arc.id = id * 10;
        arc.a = id * 10;
        arc.b = id * 10 + 1;
        arc.first = arc.last = 1;
        arc.selected = 1;
        arc.cpm_cpm = 1;
        for (int k = static_cast<int>(ops.size()); k >= 1; --k) {
            const Op& o = ops[static_cast<std::size_t>(k - 1)];
            TOPRec op;
            op.id = id * 100 + k;
            op.wp = op.wp_orign = o.wp;
            op.job = id;
            op.nt = arc.id;
            op.ix = k;
            op.td = op.td_orign = o.td;
            op.tij = op.tij_orign = o.tij < 0 ? o.td : o.tij;
            op.cap = o.cap;
            arc.op.push_back(op);
        }
        job.nt.push_back(arc);
        TJobUnitTestAccess::State(e_).fJobList.push_back(job);
        Steps(e_).ReInitJobs(static_cast<int>(e_.plan().fJobList.size()) - 1);
        Steps(e_).CreateOpIndex();
        Steps(e_).CreateNtIndex();
    }
    // Brings job `id` into the plan without resolving anything.
    void Put(int id) {
        const int jobi = e_.FindJob(id);
        Steps(e_).AddNTToSchedule(jobi, 0, e_.plan().fJobList[static_cast<std::size_t>(jobi)].color);
    }
    const TOPRec& OpRec(int opId) {
        const TIndRec r = e_.FindOpRec(opId);
        return e_.plan()
            .fJobList.at(static_cast<std::size_t>(r.jobi))
            .nt.at(static_cast<std::size_t>(r.nti))
            .op.at(static_cast<std::size_t>(r.opi));
    }
    int Wpi(int opId) { return e_.FindWp(OpRec(opId).wp); }
    int Taski(int opId) { return OpRec(opId).taski_plus - 1; }
    TTaskRec& Task(int opId) {
        return TJobUnitTestAccess::State(e_)
            .fSchedule.wpp.at(static_cast<std::size_t>(Wpi(opId)))
            .task.at(static_cast<std::size_t>(Taski(opId)));
    }
    // Start of operation opId, in minutes after t0.
    int Start(int opId) { return OpRec(opId).start - t0; }
    int History() {
        QSqlQuery q(db_->db());
        return q.exec(QStringLiteral("select count(*) from s_save")) && q.next() ? q.value(0).toInt() : -1;
    }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

// ---- who moves and where ----

TEST_F(Resolution, WhoMovesAndWhere) {
    using Setup = std::function<void(Resolution&)>;
    struct Case {
        const char* what;
        Setup run;
        std::vector<std::pair<int, int>> starts;  // operation, expected start after t0
    };
    const auto all = [](std::vector<int> arcs) {
        return [arcs](Resolution& t) {
            TJobUnitTestAccess::State(t.e_).fAddNT.assign(arcs.begin(), arcs.end());
            t.e_.CapScheduleAll();
        };
    };
    const std::vector<Case> cases = {
        {"the arc brought in later is pushed behind",
         [&](Resolution& t) {
             t.Job(1, t0, {{1, 60}});
             t.Job(2, t0 + 30, {{1, 60}});
             all({10, 20})(t);
         },
         {{101, 0}, {201, 60}}},
        {"a job scheduled from its end is pushed earlier, ending where the other task begins",
         [&](Resolution& t) {
             t.Job(1, t0 + 550, {{1, 60}});
             t.Job(2, t0, {{1, 60}}, 1, t0 + 600);
             all({10, 20})(t);
         },
         {{101, 550}, {201, 490}}},
        {"equal starts by tasks start: the unselected task moves",
         [&](Resolution& t) {
             t.Job(1, t0, {{1, 60}});
             t.Job(2, t0, {{1, 60}});
             t.Put(1);
             t.Put(2);
             Steps(t.e_).CapOneScheduleByStart(t.Wpi(101), t.Taski(101));
         },
         {{101, 0}, {201, 60}}},
        {"by tasks start: the task that starts later moves, also when it is the selected one",
         [&](Resolution& t) {
             t.Job(1, t0, {{1, 60}});
             t.Job(2, t0 + 10, {{1, 60}});
             t.Put(1);
             t.Put(2);
             Steps(t.e_).CapOneScheduleByStart(t.Wpi(201), t.Taski(201));
         },
         {{101, 0}, {201, 60}}},
        {"by tasks start: a partner scheduled from its end makes the selected task move",
         [&](Resolution& t) {
             t.Job(1, t0, {{1, 60}}, 1, t0 + 100);  // 40..100
             t.Job(2, t0, {{1, 60}});               // 0..60, starts earlier
             t.Put(1);
             t.Put(2);
             Steps(t.e_).CapOneScheduleByStart(t.Wpi(201), t.Taski(201));
         },
         {{101, 40}, {201, 100}}},
        {"fromOpi in the middle: the operations before it stay",
         [&](Resolution& t) {
             t.Job(1, t0, {{4, 200}});  // blocks wp 4 0..200
             t.Job(2, t0, {{1, 200}});  // blocks wp 1 0..200
             t.Job(3, t0, {{1, 60}, {4, 60}, {6, 60}});
             all({10, 20})(t);
             t.Put(3);
             const TIndRec r = t.e_.FindOpRec(302);
             Steps(t.e_).CapSchedule(r.jobi, r.nti, r.opi);
         },
         {{101, 0}, {201, 0}, {301, 0}, {302, 200}, {303, 260}}},
        {"a push across a calendar break goes on at the next working minute",
         [&](Resolution& t) {
             t.Job(1, at(4, 11), {{2, 180}});  // Friday 11:00-14:00
             t.Job(2, at(4, 12), {{2, 60}});
             all({10, 20})(t);
         },
         {{101, at(4, 11) - t0}, {201, at(7, 6) - t0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TJobUnitTestAccess::State(e_).fJobList.clear();
        c.run(*this);
        for (const auto& [op, start] : c.starts) EXPECT_EQ(Start(op), start) << "operation " << op;
        for (const auto& [op, start] : c.starts) EXPECT_EQ(Task(op).start - t0, start) << "entry of " << op;
    }
}

// A task pushed along a busy row may be placed once from where its series of
// pushes would end; the plan must be the one of pushing one neighbour at a
// time, also where the series cannot be played (own tasks in the way,
// followers that may overlap it, a demand no push can fit, a job placed from
// its end).
TEST_F(Resolution, APushSeriesEndsWhereSinglePushesEnd) {
    struct Case {
        const char* what;
        std::function<void(Resolution&)> jobs;
    };
    // Jobs first .. first + count - 1, one operation each, released 7 minutes apart.
    const auto queue = [](Resolution& t, int first, int wp, int count, int td) {
        for (int j = first; j < first + count; ++j) t.Job(j, t0 + 7 * j, {{wp, td}});
    };
    const std::vector<Case> cases = {
        {"a chain behind a queue of six, its own later operation on the same row",
         [&](Resolution& t) {
             queue(t, 1, 1, 6, 60);
             t.Job(7, t0, {{1, 30}, {4, 20}, {1, 10}});
         }},
        {"capacity 2, demands 1 and 0.5",
         [&](Resolution& t) {
             for (int j = 1; j <= 6; ++j) t.Job(j, t0 + 20 * j, {{5, 90, -1, j % 2 == 0 ? 0.5 : 1.0}});
             t.Job(7, t0, {{5, 50, -1, 1.0}, {5, 40, -1, 1.0}});
         }},
        {"working time with breaks and a weekend",
         [&](Resolution& t) {
             queue(t, 1, 2, 5, 150);
             t.Job(6, at(4, 9), {{2, 100}, {4, 30}});
         }},
        {"run-on time shorter than the duration: the next operation may overlap it",
         [&](Resolution& t) {
             queue(t, 1, 1, 4, 45);
             t.Job(5, t0, {{1, 60, 10}, {1, 30}});
         }},
        {"its own earlier operation still on the machine",
         [&](Resolution& t) {
             t.Job(1, t0, {{1, 60, 5}, {1, 60}});
             queue(t, 2, 1, 3, 40);
         }},
        {"a demand above the capacity",
         [&](Resolution& t) {
             queue(t, 1, 1, 3, 30);
             t.Job(4, t0, {{1, 20, -1, 2.0}});
         }},
        {"a job scheduled from its end among them",
         [&](Resolution& t) {
             queue(t, 1, 1, 4, 30);
             t.Job(5, t0, {{1, 40}}, 1, t0 + 300);
             t.Job(6, t0, {{1, 25}});
         }},
    };
    using Row = std::tuple<int, int, int, int, int, int, int, int>;
    const auto plan = [](Resolution& t, const Case& c, bool series) {
        t.SetUp();
        TJobUnitTestAccess::State(t.e_).fJobList.clear();
        TJobUnitTestAccess::State(t.e_).fPlayPushSeries = series;
        c.jobs(t);
        for (const TJobRec& job : t.e_.plan().fJobList)
            TJobUnitTestAccess::State(t.e_).fAddNT.push_back(job.nt.at(0).id);
        t.e_.CapScheduleAll();
        std::vector<Row> rows;
        for (const TWppRec& row : t.e_.plan().fSchedule.wpp)
            for (const TTaskRec& task : row.task)
                rows.emplace_back(task.op, task.active, task.start, task.stopMa, task.stop, task.mai, task.vmai,
                                  task.konflikt);
        for (const TJobRec& job : t.e_.plan().fJobList)
            rows.emplace_back(job.id, 0, job.start, job.stop, 0, 0, 0, 0);
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Row> single = plan(*this, c, false);
        EXPECT_EQ(plan(*this, c, true), single);
    }
    TJobUnitTestAccess::State(e_).fPlayPushSeries = true;
}

// Resolution of many arcs tells how far it got while it works.
TEST_F(Resolution, ResolutionReportsItsProgress) {
    for (int j = 1; j <= 5; ++j) Job(j, t0, {{1, 30}});
    std::vector<std::pair<int, int>> seen;
    e_.setProgress([&](const QString& stage, int done, int total) {
        if (stage == QLatin1String("resolve") && total > 0) seen.emplace_back(done, total);
    });
    TJobUnitTestAccess::State(e_).fAddNT = {10, 20, 30, 40, 50};
    e_.CapScheduleAll();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(5, 5));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto p) { return p.first > 0 && p.first < p.second; }));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    seen.clear();
    for (int j = 6; j <= 8; ++j) Job(j, t0, {{4, 30}});
    for (int j = 6; j <= 8; ++j) Put(j);
    e_.CapScheduleByStart(Wpi(601), Taski(601));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, seen.back().second);
    e_.setProgress({});
}

TEST_F(Resolution, ScheduleAllLeavesNoConflictAndRecordsOneHistoryStep) {
    Job(1, t0, {{1, 60}, {4, 60}});
    Job(2, t0, {{1, 60}, {4, 60}});
    Job(3, t0, {{4, 30}, {1, 30}});
    TJobUnitTestAccess::State(e_).fAddNT = {10, 20, 30};
    e_.CapScheduleAll();
    EXPECT_TRUE(e_.plan().fAddNT.empty());
    EXPECT_EQ(e_.plan().fSchedule.pKonflikt, 0);
    for (const TWppRec& row : e_.plan().fSchedule.wpp)
        for (const TTaskRec& t : row.task) EXPECT_EQ(t.konflikt, 0) << "operation " << t.op;
    EXPECT_EQ(History(), 3);  // one snapshot per job, in one group
    EXPECT_TRUE(e_.plan().fToSave.isEmpty());
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(Resolution, ByStartResolvesWhatItCausesAndLeavesOlderConflictsDownstream) {
    Job(1, t0, {{1, 60}});
    Job(2, t0, {{1, 60}, {6, 60}});  // its second operation is pushed into job 5
    Job(3, t0 + 500, {{4, 60}});     // 3 and 4 already conflict downstream
    Job(4, t0 + 500, {{4, 60}});
    Job(5, t0 + 130, {{6, 60}});
    for (int id : {1, 2, 3, 4, 5}) Put(id);
    Steps(e_).AllControlKonflikt(-1);
    ASSERT_EQ(Task(401).vmai, 1);
    e_.CapScheduleByStart(Wpi(101), Taski(101));
    EXPECT_EQ(Start(101), 0);
    EXPECT_EQ(Start(201), 60);
    EXPECT_EQ(Start(202), 120);
    EXPECT_EQ(Start(501), 180);  // the conflict the move caused is resolved
    EXPECT_EQ(Start(301), 500);  // the older one is left alone
    EXPECT_EQ(Start(401), 500);
    EXPECT_EQ(Task(401).konflikt, 1);
    EXPECT_GT(History(), 0);
    EXPECT_TRUE(e_.plan().fToSave.isEmpty());
}

// ---- pushes that must end ----

TEST_F(Resolution, PushesThatCannotHelpStopOnAConflictRow) {
    struct Case {
        const char* what;
        std::function<void(Resolution&)> run;
        int op;  // stays in conflict at this start
        int start;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"demand above the capacity, with the task alone",
         [](Resolution& t) {
             t.Job(1, t0, {{3, 60, -1, 1.0}});
             TJobUnitTestAccess::State(t.e_).fAddNT = {10};
             t.e_.CapScheduleAll();
         },
         101, 0, "demand exceeds"},
        {"demand above the capacity, by selected task",
         [](Resolution& t) {
             t.Job(1, t0, {{3, 60, -1, 1.0}});
             t.Put(1);
             Steps(t.e_).CapOneSchedule(t.Wpi(101), t.Taski(101));
         },
         101, 0, "demand exceeds"},

        {"a push the placement refuses does not move",
         [](Resolution& t) {
             t.Job(1, t0, {{1, 60}});
             t.Job(2, t0, {{1, 60}});
             t.Put(1);
             t.Put(2);
             // The partner's entry says it frees the machine before the task starts.
             t.Task(101).stopMa = t0 - 10;
             Steps(t.e_).CapOneSchedule(t.Wpi(201), t.Taski(201));
         },
         201, 0, "does not move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TJobUnitTestAccess::State(e_).fJobList.clear();
        LogCapture log;
        c.run(*this);
        EXPECT_EQ(Start(c.op), c.start);
        EXPECT_EQ(Task(c.op).konflikt, 1);
        EXPECT_GE(Task(c.op).vmai, 1);
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.log))) << log.Text().toStdString();
    }
}

TEST_F(Resolution, AJobThatMeetsItselfOnAMachineWaitsForItself) {
    // Operation x01 may hand over to x02 after tij minutes, before its machine
    // time ends, and x02 runs on the same machine: the later one waits for the
    // machine, and nobody is pushed behind their own successor. Another job
    // (y) on the same machine must not change that.
    struct Case {
        const char* what;
        int deadline;
        std::vector<Op> ops;
        int start1, start2;  // expected starts of x01 and x02 after t0
    };
    const Case cases[] = {
        {"forward, tij 10 of td 60", 0, {{1, 60, 10}, {1, 60}}, 0, 60},
        {"forward, tij 60 of td 120", 0, {{1, 120, 60}, {1, 60}}, 0, 120},
        {"forward, a workplace between", 0, {{1, 120, 30}, {4, 20}, {1, 60}}, 0, 30},
        // Back from the due date at 600: x02 ends there, x01 ends on the machine where x02 begins.
        {"from the end, tij 10 of td 60", 1, {{1, 60, 10}, {1, 60}}, 480, 540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TJobUnitTestAccess::State(e_).fJobList.clear();
        LogCapture log;
        Job(1, t0, c.ops, c.deadline, t0 + 600);
        // y: 30 minutes on workplace 6, then 30 on the shared machine.
        Job(2, t0, {{6, 30}, {1, 30}});
        TJobUnitTestAccess::State(e_).fAddNT = {10, 20};
        e_.CapScheduleAll();
        EXPECT_EQ(Start(101), c.start1);
        EXPECT_EQ(Start(102), c.start2);
        const int last = 100 + static_cast<int>(c.ops.size());
        EXPECT_LE(OpRec(101).stopMa, OpRec(last).start) << "x01 still holds the machine when the job's last task starts";
        EXPECT_EQ(test::ConflictTasks(e_), 0);
        EXPECT_EQ(e_.plan().fSchedule.pKonflikt, 0);
        EXPECT_EQ(test::BrokenRules(e_), "");
        EXPECT_FALSE(log.Text().contains(QStringLiteral("moves along"))) << log.Text().toStdString();
    }
}

TEST_F(Resolution, ByStartEndsWhenAConflictCannotBeResolved) {
    LogCapture log;
    Job(1, t0, {{3, 60, -1, 1.0}});
    Job(2, t0 + 100, {{3, 60, -1, 1.0}});
    Put(1);
    Put(2);
    Steps(e_).AllControlKonflikt(-1);
    e_.CapScheduleByStart(Wpi(101), Taski(101));  // returns: both stay in conflict
    EXPECT_EQ(Task(101).konflikt, 1);
    EXPECT_EQ(Task(201).konflikt, 1);
}

// ---- compaction ----

TEST_F(Resolution, CompactionPullsNeighboursAndPushesThemClearAgain) {
    struct Case {
        const char* what;
        bool right, one, blocker;
        std::vector<std::pair<int, int>> starts;
    };
    // Job 2: 201 on wp 1, 202 on wp 4, 203 on wp 6, each 60 minutes; for the
    // right moves 202 and 203 sit at 300 and 360, for the left moves 203 at 400.
    const std::vector<Case> cases = {
        {"right, all", true, false, false, {{201, 0}, {202, 60}, {203, 120}}},
        {"right, only the next", true, true, false, {{201, 0}, {202, 60}, {203, 360}}},
        {"right into a blocker on wp 4 (0..200): pushed clear again",
         true,
         false,
         true,
         {{201, 0}, {202, 200}, {203, 260}}},
        {"left, all", false, false, false, {{201, 280}, {202, 340}, {203, 400}}},
        {"left into a blocker on wp 4 (300..420): pushed earlier again",
         false,
         false,
         true,
         {{201, 180}, {202, 240}, {203, 400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TJobUnitTestAccess::State(e_).fJobList.clear();
        if (c.blocker) {
            Job(1, c.right ? t0 : t0 + 300, {{4, c.right ? 200 : 120}});
            TJobUnitTestAccess::State(e_).fAddNT = {10};
            e_.CapScheduleAll();
        }
        Job(2, t0, {{1, 60}, {4, 60}, {6, 60}});
        const int jobi = e_.FindJob(2);
        if (c.right)
            Steps(e_).SimpleAddJobFromStart(2, t0 + 300, 202, false, false, 1, -1);
        else
            Steps(e_).SimpleAddJobFromStart(2, t0 + 400, 203, false, false, 1, -1);
        Steps(e_).AddNTToSchedule(jobi, 0, 258);
        Steps(e_).AllControlKonflikt(-1);
        const int sel = c.right ? 201 : 203;
        TTaskDataRec d;
        d.job = 2;
        d.op = sel;
        d.start = OpRec(sel).start;
        d.stop = OpRec(sel).stop;
        d.color = 258;
        if (c.right)
            e_.CapCompactRight(d, c.one);
        else
            e_.CapCompactLeft(d, c.one);
        for (const auto& [op, start] : c.starts) EXPECT_EQ(Start(op), start) << "operation " << op;
        EXPECT_EQ(e_.plan().fJobList.at(static_cast<std::size_t>(jobi)).shtyp, 0);
        EXPECT_EQ(e_.plan().fSchedule.pKonflikt, 0);
    }
}

// ---- rotation ----

TEST_F(Resolution, RotationCyclesTheRowsOfParallelTasks) {
    struct Case {
        const char* what;
        int wp, count;
        std::vector<std::pair<int, int>> before, after;  // (mai, vmai) per task
    };
    const std::vector<Case> cases = {
        {"machine rows only", 8, 3, {{0, 0}, {1, 0}, {2, 0}}, {{1, 0}, {2, 0}, {0, 0}}},
        {"with a conflict row", 5, 3, {{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {0, 1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TJobUnitTestAccess::State(e_).fJobList.clear();
        for (int k = 1; k <= c.count; ++k) {
            Job(k, t0 + k, {{c.wp, 60}});
            Put(k);
        }
        Steps(e_).AllControlKonflikt(-1);
        for (int k = 1; k <= c.count; ++k) {
            const auto [mai, vmai] = c.before[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(Task(k * 100 + 1).mai, mai) << k;
            EXPECT_EQ(Task(k * 100 + 1).vmai, vmai) << k;
        }
        e_.Rotation(Wpi(101), Taski(101));
        for (int k = 1; k <= c.count; ++k) {
            const auto [mai, vmai] = c.after[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(Task(k * 100 + 1).mai, mai) << k;
            EXPECT_EQ(Task(k * 100 + 1).vmai, vmai) << k;
            EXPECT_EQ(Task(k * 100 + 1).konflikt, vmai > 0 ? 1 : 0) << k;
            EXPECT_EQ(Start(k * 100 + 1), k);  // times never change
        }
    }
}

// ---- shift searches ----

TEST_F(Resolution, ShiftSearchesFindClearPlaces) {
    // Job 1: 101 on wp 5 at 100..160 and 102 right after it; job 2 at 130..190
    // and 190..250 on wp 5; job 3 at 10..70.
    Job(1, t0 + 100, {{5, 60, 30}, {5, 60}});  // 101: 100..160, 102: 130..190
    Job(2, t0 + 130, {{5, 60}, {5, 60}});      // 130..190, 190..250
    Job(3, t0 + 50, {{5, 60}});                // 50..110
    for (int id : {1, 2, 3}) Put(id);
    TJobUnitTestAccess::State(e_).fLastOpid = 0;
    // Only the own job: past 102 (ends 190), then clear.
    EXPECT_EQ(e_.RShift_Start(101, true) - t0, 190);
    // Every job: past 102 and 201, then past 202 (250).
    EXPECT_EQ(e_.RShift_Start(101, false) - t0, 250);
    // Leftwards: 101 ends where job 3 begins; its first overlap (102) is of its own job.
    EXPECT_EQ(e_.LShift_StopMa(101, false) - t0, 50);
    EXPECT_EQ(e_.plan().fLastOpid, 101);

    // Overlaps only within its own job: the first search stays, the second passes them.
    SetUp();
    TJobUnitTestAccess::State(e_).fJobList.clear();
    Job(1, t0, {{5, 60, 30}, {5, 60}});  // 0..60 and 30..90
    Put(1);
    TJobUnitTestAccess::State(e_).fLastOpid = 0;
    EXPECT_EQ(e_.RShift_Start(101, false) - t0, 0);
    EXPECT_EQ(e_.plan().fLastOpid, 101);
    EXPECT_EQ(e_.RShift_Start(101, false) - t0, 90);
}

}  // namespace
}  // namespace merota

namespace merota {
namespace {

// ---- a backward push when the successor's time differs from the machine time ----

// The pushed operation's machine time must end where the other task begins:
// its start follows from td, its end (what the job is placed back from)
// from tij. Confusing the two leaves a gap or a conflict.
TEST_F(Resolution, BackwardPushEndsTheMachineTimeWhereTheOtherTaskBegins) {
    struct Case {
        const char* what;
        int td, tij;
        std::int32_t partnerStart;  // after t0; the partner runs 60 minutes
        int start;                  // expected start of the pushed operation, after t0
    };
    const Case cases[] = {
        {"successor waits longer than the machine works", 60, 120, 500, 440},
        {"successor may start before the machine is done", 60, 30, 550, 490},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TJobUnitTestAccess::State(e_).fJobList.clear();
        Job(1, t0 + c.partnerStart, {{1, 60}});
        Job(2, t0, {{1, c.td, c.tij}}, 1, t0 + 600);
        ASSERT_TRUE(
            TF_JobUnit::Overlay(OpRec(201).start, OpRec(201).stopMa, OpRec(101).start, OpRec(101).stopMa));
        TJobUnitTestAccess::State(e_).fAddNT = {10, 20};
        e_.CapScheduleAll();
        EXPECT_EQ(Start(101), c.partnerStart);
        EXPECT_EQ(Start(201), c.start);
        EXPECT_EQ(OpRec(201).stopMa - t0, c.partnerStart);
        EXPECT_EQ(OpRec(201).stop - OpRec(201).start, c.tij);
        EXPECT_EQ(Task(201).start - t0, c.start);
        EXPECT_EQ(Task(201).konflikt, 0);
        EXPECT_EQ(e_.plan().fSchedule.pKonflikt, 0);
    }
}

}  // namespace
}  // namespace merota
