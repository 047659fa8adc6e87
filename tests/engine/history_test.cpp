#include "common/convert.h"
#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"
#include "engine/history/snapshot.h"
#include "engine/exchange/testdata.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace merota {
namespace {

constexpr int kColor = 5;

TWPRec Workplace(int id) {
    TWPRec w;
    w.id = id;
    w.capacity = 1;
    w.ma.id = 100 + id;
    w.name = QStringLiteral("WP%1").arg(id);
    return w;
}

// A job of one sequence whose operations alternate between workplaces 1 and
// 2, out of the plan as a Start leaves it.
TJobRec Job(int id, int ops) {
    TJobRec j;
    j.id = id;
    j.name = QStringLiteral("Job %1").arg(id);
    TNtRec n;
    n.id = id * 100 + 1;
    n.disabled = 1;
    for (int k = 0; k < ops; ++k) {
        TOPRec o;
        o.id = id * 10000 + k;
        o.job = id;
        o.nt = n.id;
        o.ix = ops - k;  // operations are kept by ix descending
        o.lastix = k == 0 ? 1 : 0;
        o.wp = o.wp_orign = 1 + k % 2;
        o.ma = o.wp;
        o.td = o.td_orign = 10;
        o.tij = o.tij_orign = 12;
        o.ts = o.ts_orign = 1;
        o.disabled = 1;
        n.op.push_back(o);
    }
    j.nt.push_back(std::move(n));
    return j;
}

// Places job `id` from minute t, operation after operation, and brings it
// into the plan, the way a planner's change does.
void PlaceJob(TF_JobUnit& e, int id, int t) {
    TJobRec& j = TJobUnitTestAccess::State(e).fJobList.at(static_cast<std::size_t>(e.FindJob(id)));
    if (j.Scheduled == 1) Steps(e).DelJobFromSchedule(id, -1);
    for (TNtRec& n : j.nt) {
        n.disabled = 0;
        int at = t;
        for (auto o = n.op.rbegin(); o != n.op.rend(); ++o) {
            o->disabled = 0;
            o->start = o->setMa = at;
            o->stopMa = at + o->td;
            o->stop = at + o->tij;
            at = o->stop;
        }
    }
    Steps(e).AddJobToSchedule(id, kColor, -1, false);
}

// Engine minute of a DATETIME value, from its wall-clock fields.
std::int32_t Minute(const QVariant& v) {
    const QDateTime t = v.toDateTime();
    return static_cast<std::int32_t>(QDate(1970, 1, 1).daysTo(t.date()) * 1440 + t.time().hour() * 60 +
                                     t.time().minute());
}

class HistoryTest : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(
            QStringLiteral("delete from s_save; delete from s_newgr; delete from s_actgr; "
                           "delete from x_save_head; delete from x_save_data; delete from m_scheduled"));
        engine_.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine_).fServer = 2;
        TJobUnitTestAccess::State(engine_).fStartAt = DtToMin(EncodeDateTime({2024, 3, 4, 6, 0, 0, 0}));
        TJobUnitTestAccess::State(engine_).fWpList = {WorkplaceSentinel(), Workplace(1), Workplace(2)};
        setJobs({Job(1, 2), Job(2, 2), Job(3, 2)});
        engine_.setSelectedTaskSource([this] { return selected_; });
        engine_.SaveClear();
        Steps(engine_).ClearToSave();
    }

    void setJobs(std::vector<TJobRec> jobs) {
        TJobUnitTestAccess::State(engine_).fJobList = std::move(jobs);
        Steps(engine_).ClearSchedule();
        Steps(engine_).AddAllWp();
        Steps(engine_).CreateOpIndex();
        Steps(engine_).CreateNtIndex();
    }

    TJobRec& job(int id) {
        return TJobUnitTestAccess::State(engine_).fJobList.at(static_cast<std::size_t>(engine_.FindJob(id)));
    }

    // Places job `id` from minute t and brings it into the plan, the way a
    // planner's change does; with `history` the change closes a history step.
    void place(int id, int t, bool history = true) {
        PlaceJob(engine_, id, t);
        if (!history) return;
        selected_ = QStringLiteral("J%1@%2").arg(id).arg(t);
        Steps(engine_).AddToSave(id);
        Steps(engine_).SaveGr();
    }

    // "J1@100/2": job 1 in the plan from minute 100 with two live tasks;
    // "J1-": job 1 out of the plan (and no live task).
    QString state() {
        QStringList parts;
        for (const TJobRec& j : engine_.plan().fJobList) {
            int live = 0;
            for (const TWppRec& row : engine_.plan().fSchedule.wpp)
                for (const TTaskRec& t : row.task) live += t.active == 1 && t.job == j.id;
            int first = INT32_MAX;
            for (const TNtRec& n : j.nt)
                for (const TOPRec& o : n.op) first = std::min(first, o.start);
            parts << (j.Scheduled == 1 ? QStringLiteral("J%1@%2/%3").arg(j.id).arg(first).arg(live)
                                       : QStringLiteral("J%1-%2").arg(j.id).arg(live > 0 ? QStringLiteral("!")
                                                                                         : QString()));
        }
        return parts.join(QLatin1Char(' '));
    }

    int count(const QString& sql) {
        QSqlQuery q(db_->db());
        EXPECT_TRUE(q.exec(sql) && q.next()) << q.lastError().text().toStdString();
        return q.value(0).toInt();
    }

    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    TF_JobUnit engine_;
    QString selected_;
};

TEST_F(HistoryTest, NotedJobsAreKeptOnceAsTokens) {
    for (int id : {12, 1, 12, 1, 123}) Steps(engine_).AddToSave(id);
    EXPECT_EQ(engine_.plan().fToSave, QStringLiteral("[12],[1],[123],"));

    // The text may be replaced from outside; the lookup follows it.
    TJobUnitTestAccess::State(engine_).fToSave = QStringLiteral("[2],");
    Steps(engine_).AddToSave(2);
    Steps(engine_).AddToSave(3);
    EXPECT_EQ(engine_.plan().fToSave, QStringLiteral("[2],[3],"));
    TJobUnitTestAccess::State(engine_).fToSave.clear();
    Steps(engine_).AddToSave(3);
    EXPECT_EQ(engine_.plan().fToSave, QStringLiteral("[3],"));

    TJobUnitTestAccess::State(engine_).fDisableToSave = true;
    Steps(engine_).AddToSave(1);
    EXPECT_EQ(engine_.plan().fToSave, QStringLiteral("[3],"));
    TJobUnitTestAccess::State(engine_).fDisableToSave = false;

    // A job noted twice is written once; a job no longer loaded is skipped.
    place(1, 100, false);
    place(3, 100, false);
    for (int id : {3, 1, 3, 99}) Steps(engine_).AddToSave(id);
    Steps(engine_).SaveGr();
    EXPECT_TRUE(engine_.plan().fToSave.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from s_save where s_gr=%1").arg(engine_.plan().fActGr)),
              2);
    EXPECT_TRUE(sink_->boxes.empty());

    // Nothing noted: no group, buttons untouched.
    const int group = engine_.plan().fActGr;
    QSignalSpy buttons(&engine_, &TF_JobUnit::historyButtonsChanged);
    Steps(engine_).SaveGr();
    EXPECT_EQ(engine_.plan().fActGr, group);
    EXPECT_EQ(buttons.count(), 0);
}

TEST_F(HistoryTest, StepsBackAndForwardThroughTheGroups) {
    // An action is "back", "fwd" or a change "J<id>@<t>"; after it, the plan,
    // the two buttons and (when given) the bar the step selected.
    const struct {
        const char* action;
        const char* state;
        bool back, forward;
        const char* selected;
    } steps[] = {
        {"J1@100", "J1@100/2 J2- J3-", true, false, nullptr},  // one group: back leads below it
        {"J2@200", "J1@100/2 J2@200/2 J3-", true, false, nullptr},
        {"J1@300", "J1@300/2 J2@200/2 J3-", true, false, nullptr},
        {"back", "J1@100/2 J2@200/2 J3-", true, true, ""},
        {"back", "J1@100/2 J2- J3-", true, true, ""},
        {"back", "J1- J2- J3-", false, true, ""},  // past the oldest group
        {"fwd", "J1@100/2 J2- J3-", true, true, "J1@100"},
        {"fwd", "J1@100/2 J2@200/2 J3-", true, true, "J2@200"},  // no group is skipped
        {"fwd", "J1@300/2 J2@200/2 J3-", true, false, "J1@300"},
        {"back", "J1@100/2 J2@200/2 J3-", true, true, ""},
        {"J3@500", "J1@100/2 J2@200/2 J3@500/2", true, false, nullptr},  // the redo branch is gone
        {"fwd", "J1@100/2 J2@200/2 J3@500/2", true, false, nullptr},
        {"back", "J1@100/2 J2@200/2 J3-", true, true, ""},
        {"back", "J1@100/2 J2- J3-", true, true, ""},
        {"back", "J1- J2- J3-", false, true, ""},
        {"J2@700", "J1- J2@700/2 J3-", true, false, nullptr},  // a change at the bottom starts afresh
        {"J2@800", "J1- J2@800/2 J3-", true, false, nullptr},
        {"back", "J1- J2@700/2 J3-", true, true, ""},
        {"back", "J1- J2- J3-", false, true, ""},
        // Had the undone oldest group (J1@100) stayed below the new ones, these
        // steps would bring J1 back: the plan made after undoing everything
        // could no longer be reached.
        {"fwd", "J1- J2@700/2 J3-", true, true, "J2@700"},
        {"fwd", "J1- J2@800/2 J3-", true, false, "J2@800"},
    };
    QSignalSpy buttons(&engine_, &TF_JobUnit::historyButtonsChanged);
    for (const auto& s : steps) {
        const QString action = QString::fromLatin1(s.action);
        if (action == QLatin1String("back")) {
            Steps(engine_).LoadGr(-1);
        } else if (action == QLatin1String("fwd")) {
            Steps(engine_).LoadGr(1);
        } else {
            const int at = static_cast<int>(action.indexOf(QLatin1Char('@')));
            place(action.mid(1, at - 1).toInt(), action.mid(at + 1).toInt());
        }
        EXPECT_EQ(state().toStdString(), s.state) << s.action;
        EXPECT_EQ(engine_.plan().fHistoryBack, s.back) << s.action << " -> " << s.state;
        EXPECT_EQ(engine_.plan().fHistoryForward, s.forward) << s.action << " -> " << s.state;
        ASSERT_FALSE(buttons.isEmpty());
        EXPECT_EQ(buttons.takeLast(), (QVariantList{s.back, s.forward}));
        if (s.selected) {
            EXPECT_EQ(engine_.plan().fHistorySelTask.toStdString(), s.selected) << s.action;
        }
    }
    EXPECT_TRUE(sink_->boxes.empty());
    // Only the two groups written after the last bottom remain.
    EXPECT_EQ(count(QStringLiteral("select count(distinct s_gr) from s_save")), 2);
    EXPECT_EQ(count(QStringLiteral("select a_gr from s_actgr where a_user=0")), engine_.plan().fActGr);

    engine_.SaveClear();
    EXPECT_EQ(count(QStringLiteral("select count(*) from s_save")), 0);
    EXPECT_EQ(engine_.plan().fActGr, 0);
    EXPECT_FALSE(engine_.plan().fHistoryBack || engine_.plan().fHistoryForward);
}

TEST_F(HistoryTest, AJobOfTwoThousandOperationsComesBackWhole) {
    setJobs({Job(1, 2), Job(2, 2000)});
    place(2, 1000);
    const int rowId = engine_.SaveJobData(engine_.FindJob(2), 99, false);
    ASSERT_GT(rowId, 0);
    EXPECT_EQ(engine_.SaveJobData(-1, 99, false), 0);
    place(2, 5000);
    Steps(engine_).LoadGr(1);  // forward at the top applies the current group again
    EXPECT_EQ(state().toStdString(), "J1- J2@5000/2000");
    Steps(engine_).LoadGr(-1);
    EXPECT_EQ(state().toStdString(), "J1- J2@1000/2000");
    EXPECT_EQ(count(QStringLiteral("select max(length(s_data)) from s_save")), 146 + 56 + 102 * 2000);

    // The same through a single named-save row.
    place(2, 7000, false);
    QSqlQuery row(db_->db());
    ASSERT_TRUE(row.exec(QStringLiteral("select * from x_save_data where s_id=%1").arg(rowId)) && row.next());
    EXPECT_TRUE(Steps(engine_).LoadJobData(HistoryRowOf(row), 0, false));
    EXPECT_EQ(state().toStdString(), "J1- J2@1000/2000");
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(HistoryTest, NamedLoadRestoresTheSavedPlanEveryTime) {
    place(1, 100, false);
    place(2, 200, false);
    const QString saved = state();
    const std::int32_t savedStart = engine_.plan().fStartAt;
    const int id = engine_.XSaveJobs(QStringLiteral("  Plan A "));
    ASSERT_GT(id, 0);
    EXPECT_EQ(engine_.FindSaveByName(QStringLiteral("Plan A")), id);
    QSqlQuery head(db_->db());
    ASSERT_TRUE(
        head.exec(QStringLiteral("select sh_name, sh_start from x_save_head where sh_id=%1").arg(id)) &&
        head.next());
    EXPECT_EQ(head.value(0).toString(), QStringLiteral("Plan A"));
    EXPECT_EQ(head.value(1).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
              QStringLiteral("2024-03-04 06:00"));

    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a job moved", [&] { place(1, 900, false); }},
        {"a job added", [&] { place(3, 500, false); }},
        {"a job taken out", [&] { Steps(engine_).DelJobFromSchedule(2, -1); }},
        {"the plan start moved", [&] { TJobUnitTestAccess::State(engine_).fStartAt += 1440; }},
        {"the schedule emptied", [&] { Steps(engine_).ClearSchedule(); }},
        {"a job no longer loaded",
         [&] {
             auto& jobs = TJobUnitTestAccess::State(engine_).fJobList;
             jobs.erase(jobs.begin() + 1);
             Steps(engine_).ClearSchedule();
             Steps(engine_).CreateOpIndex();
             Steps(engine_).CreateNtIndex();
         }},
        {"nothing", [] {}},
    };
    for (const auto& c : changes) {
        c.change();
        EXPECT_EQ(engine_.LoadSavedPlan(id), 2) << c.what;
        EXPECT_EQ(state().toStdString(), saved.toStdString()) << c.what;
        EXPECT_EQ(engine_.plan().fStartAt, savedStart) << c.what;
        EXPECT_EQ(engine_.plan().fSchedule.jobcnt, 2) << c.what;
        EXPECT_EQ(engine_.FindJob(2), 1) << c.what;
    }
    EXPECT_TRUE(sink_->boxes.empty());

    // A plan without scheduled jobs saves its head alone.
    Steps(engine_).ClearSchedule();
    for (TJobRec& j : TJobUnitTestAccess::State(engine_).fJobList) j.Scheduled = 0;
    const int empty = engine_.XSaveJobs(QStringLiteral("empty"));
    ASSERT_GT(empty, 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from x_save_data where s_gr=%1").arg(empty)), 0);
    EXPECT_EQ(engine_.FindSaveByName(QStringLiteral("no such save")), -1);
}

// Names that a case- or accent-blind collation takes for one another each load
// their own save, on a fresh database and on one made before names compared
// exactly (the start-up upgrade gives the column its binary collation).
TEST_F(HistoryTest, SaveNamesAreComparedExactly) {
    const QString names[] = {
        QStringLiteral("plan 😀 ✓ 漢字 😀"), QStringLiteral("plan 🚀 ✓ 漢字 💥"), QStringLiteral("Plan a"),
        QStringLiteral("plan A"),           QStringLiteral("plän a"),           QStringLiteral("plan a"),
    };
    for (const bool olderTable : {false, true}) {
        SCOPED_TRACE(olderTable ? "older table" : "fresh table");
        db_->exec(QStringLiteral("delete from x_save_data; delete from x_save_head"));
        if (olderTable) {
            db_->exec(QStringLiteral("alter table x_save_head modify sh_name VARCHAR(200) CHARACTER SET utf8mb4 "
                                     "COLLATE utf8mb4_general_ci NULL"));
            EXPECT_EQ(db_->connection().UpgradeSaveTable(), QString());
        }
        std::vector<int> ids;
        for (const QString& name : names) {
            ids.push_back(engine_.XSaveJobs(QStringLiteral("  ") + name + QStringLiteral(" ")));
            ASSERT_GT(ids.back(), 0);
        }
        for (std::size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(engine_.FindSaveByName(names[k]), ids[k]) << names[k].toStdString();
        EXPECT_EQ(engine_.FindSaveByName(QStringLiteral("plan 😎 ✓ 漢字 😀")), -1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from x_save_head where sh_name='Plan a'")), 1);
    }
    EXPECT_TRUE(sink_->boxes.empty());

    // 200 characters fit (an emoji counts once); 201 are refused, not cut.
    const QString fits = QString(199, QLatin1Char('x')) + QStringLiteral("😀");
    const int id = engine_.XSaveJobs(fits);
    ASSERT_GT(id, 0);
    EXPECT_EQ(engine_.FindSaveByName(fits), id);
    EXPECT_EQ(engine_.XSaveJobs(fits + QLatin1Char('y')), -1);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("Save error: the name is longer than 200 characters"));
}

TEST_F(HistoryTest, RowsWhoseBlobsDoNotFitAreSkippedAndNamed) {
    place(1, 100, false);
    const int id = engine_.XSaveJobs(QStringLiteral("A"));
    ASSERT_GT(id, 0);
    const int good = count(QStringLiteral("select s_id from x_save_data where s_gr=%1").arg(id));
    const struct {
        const char* what;
        const char* columns;  // s_job, s_ntcnt, s_data, s_head of the copied row
        const char* reason;
    } rows[] = {
        {"data cut", "s_job, s_ntcnt, left(s_data, length(s_data) - 1), s_head", "its shape needs"},
        {"a sequence more", "s_job, s_ntcnt + 1, s_data, s_head", "sequences need"},
        {"name too long",
         "s_job, s_ntcnt, concat(left(s_data, 64), char(200), substring(s_data, 66)), s_head",
         "name length 200"},
        {"another job's data", "2, s_ntcnt, s_data, s_head", "belong to job 1"},
        {"no data", "s_job, s_ntcnt, null, s_head", "its shape needs"},
    };
    std::vector<int> ids;
    for (const auto& r : rows) {
        db_->exec(QStringLiteral("insert into x_save_data (s_gr, s_user, s_job, s_ntcnt, s_data, s_head) "
                                 "select s_gr, s_user, %1 from x_save_data where s_id=%2")
                      .arg(QLatin1String(r.columns))
                      .arg(good));
        ids.push_back(count(QStringLiteral("select max(s_id) from x_save_data")));
    }
    const QByteArray job2 = WriteJobSnapshot(job(2));

    EXPECT_EQ(engine_.LoadSavedPlan(id), 1);
    EXPECT_EQ(state().toStdString(), "J1@100/2 J2- J3-");
    EXPECT_EQ(WriteJobSnapshot(job(2)), job2);
    ASSERT_EQ(sink_->boxes.size(), std::size(rows));
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const QString text = sink_->boxes[k].text;
        EXPECT_EQ(sink_->boxes[k].kind, BoxKind::Error);
        EXPECT_TRUE(text.startsWith(QStringLiteral("(162) Saved job data cannot be read")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("x_save_data s_id:%1,").arg(ids[k]))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(rows[k].reason)))
            << rows[k].what << ": " << text.toStdString();
    }
}

TEST_F(HistoryTest, ExportWritesEveryOperationOfThePlannedJobs) {
    // The hours that clocks skip in spring and repeat in autumn where daylight
    // saving is kept: stored as they are.
    test::ScopedTimeZone berlin;
    place(1, DtToMin(EncodeDateTime({2024, 3, 31, 2, 30, 0, 0})), false);
    place(2, DtToMin(EncodeDateTime({2024, 10, 27, 2, 30, 0, 0})), false);
    job(2).color = 0;  // in the plan without a colour: not exported
    TOPRec& broken = job(1).nt[0].op[0];
    broken.stopMa = broken.start - 1;

    EXPECT_EQ(engine_.SavePlan(), 2);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("Start-StopMa error count: 1"));

    QSqlQuery q(db_->db());
    ASSERT_TRUE(
        q.exec(QStringLiteral("select sh_op, sh_job, sh_nt, sh_wp, sh_wp_orign, sh_ma, sh_ix, sh_td, "
                              "sh_tij, sh_ts, sh_start, sh_stopMa, sh_stop, sh_date from m_Scheduled "
                              "order by sh_op")));
    for (auto o = job(1).nt[0].op.begin(); o != job(1).nt[0].op.end(); ++o) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), o->id);
        EXPECT_EQ(q.value(1).toInt(), 1);
        EXPECT_EQ(q.value(2).toInt(), o->nt);
        EXPECT_EQ(q.value(3).toInt(), o->wp);
        EXPECT_EQ(q.value(4).toInt(), o->wp_orign);
        EXPECT_EQ(q.value(5).toInt(), 100 + o->wp);  // the workplace's machine record
        EXPECT_EQ(q.value(6).toInt(), o->ix);
        EXPECT_EQ(q.value(7).toInt(), o->td);
        EXPECT_EQ(q.value(8).toInt(), o->tij);
        EXPECT_EQ(q.value(9).toInt(), o->ts);
        EXPECT_EQ(Minute(q.value(10)), o->start);
        EXPECT_EQ(Minute(q.value(11)), o->stopMa);
        EXPECT_EQ(Minute(q.value(12)), o->stop);
        EXPECT_FALSE(q.value(13).isNull());
    }
    EXPECT_FALSE(q.next());

    // A second export replaces the rows.
    job(2).color = kColor;
    EXPECT_EQ(engine_.SavePlan(), 4);
    EXPECT_EQ(count(QStringLiteral("select count(*) from m_Scheduled")), 4);
    ASSERT_TRUE(q.exec(QStringLiteral("select sh_start, sh_stop from m_Scheduled where sh_job=2 order by sh_op")));
    for (auto o = job(2).nt[0].op.begin(); o != job(2).nt[0].op.end(); ++o) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(Minute(q.value(0)), o->start);
        EXPECT_EQ(Minute(q.value(1)), o->stop);
    }
}

// s_task holds '' when no bar is selected, as the column's default does, from
// both writers of history rows.
TEST_F(HistoryTest, HistoryRowsWithoutASelectedBarHoldAnEmptyTask) {
    place(1, 100, false);
    Steps(engine_).AddToSave(1);
    Steps(engine_).SaveGr();
    ASSERT_GT(engine_.SaveJobData(engine_.FindJob(1), engine_.plan().fActGr, true), 0);
    engine_.setSelectedTaskSource(nullptr);
    Steps(engine_).AddToSave(1);
    Steps(engine_).SaveGr();
    EXPECT_EQ(count(QStringLiteral("select count(*) from s_save")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from s_save where s_task=''")), 3);
    EXPECT_TRUE(sink_->boxes.empty());
}

// A plan start in the hour the local clock skips is saved and loaded as it is.
TEST_F(HistoryTest, PlanStartInADaylightSavingGapIsSavedAndLoaded) {
    test::ScopedTimeZone berlin;
    const std::int32_t start = DtToMin(EncodeDateTime({2024, 3, 31, 2, 30, 0, 0}));
    TJobUnitTestAccess::State(engine_).fStartAt = start;
    place(1, start, true);
    const int id = engine_.XSaveJobs(QStringLiteral("gap"));
    ASSERT_GT(id, 0);
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select date_format(sh_start, '%Y-%m-%d %H:%i') from x_save_head "
                                      "union all select date_format(a_start, '%Y-%m-%d %H:%i') from s_actgr")));
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("2024-03-31 02:30"));
    }
    TJobUnitTestAccess::State(engine_).fStartAt = 0;
    EXPECT_EQ(engine_.LoadSavedPlan(id), 1);
    EXPECT_EQ(engine_.plan().fStartAt, start);
    EXPECT_TRUE(sink_->boxes.empty());
}

// A trigger refuses the rows of job 3; everything written before in the same
// command must be undone, and what was there before must stay.
TEST_F(HistoryTest, AFailureHalfWayLeavesThePreviousDataIntact) {
    setJobs({Job(1, 2), Job(2, 2000), Job(3, 2)});
    place(1, 100, false);
    place(2, 200, false);
    place(3, 300, false);
    ASSERT_EQ(engine_.SavePlan(), 2004);
    const int previousSave = engine_.XSaveJobs(QStringLiteral("before"));
    ASSERT_GT(previousSave, 0);
    Steps(engine_).AddToSave(1);
    Steps(engine_).SaveGr();
    const int group = engine_.plan().fActGr;
    const int savedRows = count(QStringLiteral("select count(*) from s_save"));
    // The previous export differs from the plan now, so a partial new one shows.
    place(1, 5000, false);

    const struct {
        const char* what;
        const char* table;
        const char* column;
        std::function<void()> run;
        const char* box;
    } cases[] = {
        {"export", "m_scheduled", "sh_job", [&] { EXPECT_EQ(engine_.SavePlan(), -1); },
         "(163) Plan export failed, m_Scheduled is unchanged: "},
        {"named save", "x_save_data", "s_job",
         [&] { EXPECT_EQ(engine_.XSaveJobs(QStringLiteral("after")), -1); }, "Save error: "},
        {"history step", "s_save", "s_job",
         [&] {
             for (int id : {1, 2, 3}) Steps(engine_).AddToSave(id);
             Steps(engine_).SaveGr();
         },
         "(161) History step not saved: "},
    };
    for (const auto& c : cases) {
        QSqlQuery trigger(db_->db());
        ASSERT_TRUE(
            trigger.exec(QStringLiteral("create trigger refuse_job3 before insert on %1 for each row begin "
                                        "if new.%2 = 3 then signal sqlstate '45000' set message_text = "
                                        "'job 3 refused'; end if; end")
                             .arg(QLatin1String(c.table), QLatin1String(c.column))))
            << trigger.lastError().text().toStdString();
        sink_->boxes.clear();
        c.run();
        ASSERT_TRUE(trigger.exec(QStringLiteral("drop trigger refuse_job3")));
        ASSERT_EQ(sink_->boxes.size(), 1u) << c.what;
        EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error) << c.what;
        EXPECT_TRUE(sink_->boxes[0].text.startsWith(QLatin1String(c.box)))
            << sink_->boxes[0].text.toStdString();
        EXPECT_TRUE(sink_->boxes[0].text.contains(QStringLiteral("job 3 refused"))) << c.what;
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from m_Scheduled")), 2004);
    // Minute 5000 is 1970-01-04 11:20.
    EXPECT_EQ(count(QStringLiteral(
                  "select count(*) from m_Scheduled where sh_job=1 and sh_start>='1970-01-04 11:20'")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from x_save_head")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from x_save_data where s_gr<>%1").arg(previousSave)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from s_save")), savedRows);
    EXPECT_EQ(engine_.plan().fActGr, group);
    EXPECT_EQ(engine_.plan().fToSave, QStringLiteral("[1],[2],[3],"));  // still noted for the next step
}

// Without a trigger the export is written into a table aside and renamed into
// place: a refused row (a check that the copy of the table keeps) leaves the
// previous export whole and nothing aside; a good one replaces it, its rows
// numbered on from the last export's.
TEST_F(HistoryTest, AnExportWrittenAsideReplacesThePlanWholeOrNotAtAll) {
    setJobs({Job(1, 2), Job(2, 3), Job(3, 2)});
    place(1, 100, false);
    place(2, 200, false);
    place(3, 300, false);
    ASSERT_EQ(engine_.SavePlan(), 7);
    const int lastNo = count(QStringLiteral("select max(sh_no) from m_Scheduled"));
    place(1, 5000, false);
    const auto leftovers = [&] {
        return count(QStringLiteral("select count(*) from information_schema.tables where table_schema=database() "
                                    "and table_name in ('m_scheduled_new','m_scheduled_old')"));
    };

    // Minute 5000 is 1970-01-04 11:20: the moved job's rows are refused.
    db_->exec(QStringLiteral("alter table m_scheduled add constraint refuse_moved check (sh_start<'1970-01-04 11:20')"));
    sink_->boxes.clear();
    EXPECT_EQ(engine_.SavePlan(), -1);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(QLatin1String("(163) Plan export failed, m_Scheduled is unchanged: ")))
        << sink_->boxes[0].text.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from m_Scheduled where sh_job=1 and sh_start>='1970-01-04 11:20'")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from m_Scheduled")), 7);
    EXPECT_EQ(leftovers(), 0);

    db_->exec(QStringLiteral("alter table m_scheduled drop constraint refuse_moved"));
    sink_->boxes.clear();
    EXPECT_EQ(engine_.SavePlan(), 7);
    EXPECT_TRUE(sink_->boxes.empty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from m_Scheduled where sh_job=1 and sh_start>='1970-01-04 11:20'")),
              2);
    EXPECT_GT(count(QStringLiteral("select min(sh_no) from m_Scheduled")), lastNo);
    EXPECT_EQ(leftovers(), 0);

    // The rows go in before the table's keys are built: every key comes back,
    // whether the server reads the rows from a file or, refusing local files,
    // takes them as inserts.
    const QString keys = QStringLiteral(
        "select count(*) from information_schema.statistics where table_schema=database() "
        "and table_name='m_scheduled'");
    const int keyColumns = count(keys);
    ASSERT_GT(keyColumns, 1);
    for (const char* localFiles : {"0", "1"}) {
        db_->exec(QStringLiteral("set global local_infile=%1").arg(QLatin1String(localFiles)));
        place(2, 7000, false);
        EXPECT_EQ(engine_.SavePlan(), 7) << "local_infile=" << localFiles;
        EXPECT_EQ(count(QStringLiteral("select count(*) from m_Scheduled where sh_job=2 and sh_start>='1970-01-05'")),
                  3);
        EXPECT_EQ(count(keys), keyColumns);
        EXPECT_EQ(leftovers(), 0);
        place(2, 200, false);
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

// A Merota killed mid-export leaves its file in the temp folder: the next
// export removes such files once they have lain untouched for an hour, and
// leaves a fresh one (another export may be reading it) and other files.
TEST_F(HistoryTest, AnExportRemovesFilesAbandonedByAKilledExport) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    struct Restore {
        QByteArray value;
        ~Restore() { value.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", value); }
    } restore{oldTmp};
    ASSERT_EQ(QDir::tempPath(), QDir(temp.path()).canonicalPath());

    const auto make = [&](const QString& name, int ageSeconds) {
        QFile f(temp.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\t2\n");
        f.flush();  // a write after the time would set it anew
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    make(QStringLiteral("merota-export-abandoned.tsv"), 2 * 3600);
    make(QStringLiteral("merota-export-busy.tsv"), 60);
    make(QStringLiteral("someone-elses.tsv"), 2 * 3600);

    setJobs({Job(1, 2)});
    place(1, 100, false);
    db_->exec(QStringLiteral("set global local_infile=1"));
    ASSERT_EQ(engine_.SavePlan(), 2);
    EXPECT_TRUE(sink_->boxes.empty());
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files, QDir::Name).join(QLatin1Char(' ')).toStdString(),
              "merota-export-busy.tsv someone-elses.tsv");
}

// The figures of the big test set with every job in the plan: run with
// --gtest_also_run_disabled_tests --gtest_filter=*BigPlan* (a release build
// gives the real figures).
TEST_F(HistoryTest, DISABLED_BigPlanTimings) {
    sink_->boxes.clear();
    TestDataRandom rnd(7);
    engine_.BigGen_Days(2024);
    engine_.BigGen_machines();
    engine_.BigGen_Jobs(rnd, 500, 300, 2024);
    const double planStart = EncodeDate(2024, 1, 8);
    TJobUnitTestAccess::State(engine_).fStartAt = DtToMin(planStart);
    engine_.LoadDays();
    ASSERT_TRUE(engine_.CopyData(0));
    TJobUnitTestAccess::State(engine_).fInitCPM = false;
    engine_.InitCPM(0);
    engine_.LoadWPListFromStart(planStart - 60);
    Steps(engine_).LoadJobList(false);
    Steps(engine_).CreateOpIndex();
    Steps(engine_).CreateNtIndex();
    Steps(engine_).ReInitJobs(-1);
    for (std::size_t k = 0; k < engine_.plan().fJobList.size(); ++k)
        TJobUnitTestAccess::State(engine_).fJobList[k].color = static_cast<int>(k % 11) + 1;
    engine_.ScheduleJobs({});
    int ops = 0;
    for (const TJobRec& j : engine_.plan().fJobList)
        for (const TNtRec& n : j.nt) ops += static_cast<int>(n.op.size());

    // Wall time, and the part of it this program spent (the rest is the server's and waiting).
    QElapsedTimer timer;
    std::clock_t cpu = std::clock();
    auto lap = [&timer, &cpu](const char* what, qint64 count) {
        const std::clock_t now = std::clock();
        std::printf(
            "%-28s %6lld ms wall %6lld ms here  (%lld)\n", what, static_cast<long long>(timer.restart()),
            static_cast<long long>((now - cpu) * 1000 / CLOCKS_PER_SEC), static_cast<long long>(count));
        cpu = now;
    };
    timer.start();
    const int rows = engine_.SavePlan();
    lap("export (rows)", rows);
    lap("export again (rows)", engine_.SavePlan());
    const int id = engine_.XSaveJobs(QStringLiteral("big"));
    lap("named save (id)", id);
    lap("named save again (id)", engine_.XSaveJobs(QStringLiteral("big")));
    lap("named load (jobs)", engine_.LoadSavedPlan(id));
    const int jobId = engine_.plan().fJobList[engine_.plan().fJobList.size() / 2].id;
    Steps(engine_).AddToSave(jobId);
    Steps(engine_).SaveGr();
    lap("history: first step (group)", engine_.plan().fActGr);
    Steps(engine_).DelJobFromSchedule(jobId, -1);
    Steps(engine_).SimpleAddJobFromStart(jobId, job(jobId).start + 60, 0, false, false, 1, -1);
    Steps(engine_).AddJobToSchedule(jobId, 0, -1, false);
    Steps(engine_).AllControlKonflikt(-1);
    lap("move one job (schedule)", jobId);
    Steps(engine_).AddToSave(jobId);
    Steps(engine_).SaveGr();
    lap("history: close step", engine_.plan().fActGr);
    Steps(engine_).LoadGr(-1);
    lap("history: back", engine_.plan().fActGr);
    Steps(engine_).LoadGr(1);
    lap("history: forward", engine_.plan().fActGr);
    std::printf("jobs %zu, operations %d, boxes %zu\n", engine_.plan().fJobList.size(), ops,
                sink_->boxes.size());
    EXPECT_EQ(rows, ops);
}

// A plan edit with the history in memory: no database behind the engine.
class PlanEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        QObject::connect(&engine_, &TF_JobUnit::planChanged, [this](const TPlanChange& c) {
            // What the closing had done when the signal came.
            signals_.push_back({c, engine_.plan().fSchedule.pKonflikt, engine_.plan().fShIndList.size(),
                                memory_->saved.size()});
        });
    }

    // Three jobs of two operations on workplaces 1 and 2, none in the plan,
    // an empty history, nothing noted or signalled.
    void Reset() {
        signals_.clear();
        Steps(engine_).ClearToSave();
        auto store = std::make_unique<THistoryMemory>();
        memory_ = store.get();
        engine_.setHistoryStore(std::move(store));
        TJobUnitTestAccess::State(engine_).fStartAt = DtToMin(EncodeDateTime({2024, 3, 4, 6, 0, 0, 0}));
        TJobUnitTestAccess::State(engine_).fWpList = {WorkplaceSentinel(), Workplace(1), Workplace(2)};
        TJobUnitTestAccess::State(engine_).fJobList = {Job(1, 2), Job(2, 2), Job(3, 2)};
        for (TJobRec& j : TJobUnitTestAccess::State(engine_).fJobList)
            for (TOPRec& o : j.nt[0].op) o.cap = 1;  // each takes the whole workplace
        Steps(engine_).ClearSchedule();
        Steps(engine_).AddAllWp();
        Steps(engine_).CreateOpIndex();
        Steps(engine_).CreateNtIndex();
        engine_.SaveClear();
    }

    const TJobRec& job(int id) {
        return engine_.plan().fJobList.at(static_cast<std::size_t>(engine_.FindJob(id)));
    }
    int first(int id) { return job(id).nt[0].op.back().start; }

    struct Seen {
        TPlanChange change;
        int conflicts;
        std::size_t indexed, historyRows;
    };
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    TF_JobUnit engine_;
    THistoryMemory* memory_ = nullptr;
    std::vector<Seen> signals_;
};

// The closing runs check, summary and index before the one signal, and the
// history step after it; the step goes back and forward in memory.
TEST_F(PlanEditTest, CommitClosesInOrderAndStepsThroughMemory) {
    {
        TPlanEdit edit(engine_);
        PlaceJob(engine_, 2, 100);
        PlaceJob(engine_, 1, 100);  // on top of job 2: both workplaces in conflict
        edit.note(2);
        edit.note(1);
        EXPECT_TRUE(memory_->saved.empty());
        edit.commit();
        edit.commit();
    }
    ASSERT_EQ(signals_.size(), 1u);
    const Seen& s = signals_[0];
    EXPECT_EQ(s.change.jobs, (std::vector<int>{2, 1}));
    EXPECT_EQ(s.change.rows, (std::vector<int>{1, 2}));
    EXPECT_GT(s.conflicts, 0);
    EXPECT_EQ(s.indexed, 4u);
    EXPECT_EQ(s.historyRows, 0u);
    ASSERT_EQ(memory_->saved.size(), 2u);
    EXPECT_EQ(memory_->current, engine_.plan().fActGr);
    EXPECT_TRUE(engine_.NotedJobs().empty());
    EXPECT_TRUE(engine_.plan().fHistoryBack);

    {
        TPlanEdit edit(engine_);
        PlaceJob(engine_, 1, 500);
        edit.note(1);
        edit.commit();
    }
    EXPECT_EQ(first(1), 500);
    engine_.HistoryStep(-1);
    EXPECT_EQ(first(1), 100);
    EXPECT_EQ(job(2).Scheduled, 1);
    engine_.HistoryStep(-1);  // below the first step: neither job was in the plan
    EXPECT_EQ(job(1).Scheduled, 0);
    EXPECT_EQ(job(2).Scheduled, 0);
    EXPECT_FALSE(engine_.plan().fHistoryBack);
    engine_.HistoryStep(1);
    engine_.HistoryStep(1);
    EXPECT_EQ(first(1), 500);
    EXPECT_FALSE(engine_.plan().fHistoryForward);
    // The history steps wrote no group of their own.
    EXPECT_EQ(memory_->saved.size(), 3u);
    EXPECT_TRUE(sink_->boxes.empty());
}

// A command stopped by an exception still closes what it changed; an edit
// without a history step leaves its jobs noted for the next one.
TEST_F(PlanEditTest, AnInterruptedEditClosesAndAnEditWithoutHistoryKeepsTheNotes) {
    EXPECT_THROW(
        {
            TPlanEdit edit(engine_);
            PlaceJob(engine_, 3, 100);
            edit.note(3);
            throw CommandAborted(QStringLiteral("stopped"));
        },
        CommandAborted);
    ASSERT_EQ(signals_.size(), 1u);
    EXPECT_EQ(signals_[0].change.jobs, (std::vector<int>{3}));
    EXPECT_EQ(memory_->saved.size(), 1u);

    {
        TPlanEdit edit(engine_, {TPlanEdit::kAllRows, true, 0, true, false});
        PlaceJob(engine_, 2, 100);
        edit.note(2);
        edit.commit();
    }
    EXPECT_EQ(signals_.size(), 2u);
    EXPECT_EQ(memory_->saved.size(), 1u);
    EXPECT_EQ(engine_.NotedJobs(), (std::vector<int>{2}));
}

// A command that fails part-way keeps what it changed and still closes: every
// closing step runs even when the work or an earlier step threw, and the
// first failure reaches the caller once they all have. The probe fails a step
// before it starts, so that step alone leaves no trace.
TEST_F(PlanEditTest, AFailurePartWayStillRunsEveryOtherClosingStep) {
    using S = TCloseStep;
    struct Case {
        const char* name;
        std::optional<TCloseStep> failAt;  // none: the command's own work throws
        bool checked, summed, signalled, saved;
    };
    const Case cases[] = {
        {"work", std::nullopt, true, true, true, true},
        {"conflict check", S::ConflictCheck, false, true, true, true},
        {"summary", S::Summary, true, false, true, true},
        {"index", S::Index, true, true, true, true},
        {"signal", S::Signal, true, true, false, true},
        {"history", S::History, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        std::vector<TCloseStep> ran;
        TJobUnitTestAccess::SetCloseProbe(engine_, [&](TCloseStep step) {
            ran.push_back(step);
            if (c.failAt == step) throw CommandAborted(QStringLiteral("step"));
        });
        TPlanEdit edit(engine_);
        EXPECT_THROW(edit.run([&] {
            PlaceJob(engine_, 2, 100);
            PlaceJob(engine_, 1, 100);  // on top of job 2: both workplaces in conflict
            edit.note(2);
            edit.note(1);
            if (!c.failAt) throw CommandAborted(QStringLiteral("work"));
        }),
                     CommandAborted);
        TJobUnitTestAccess::SetCloseProbe(engine_, {});
        EXPECT_TRUE(edit.committed());
        EXPECT_EQ(ran, (std::vector<TCloseStep>{S::ConflictCheck, S::Summary, S::Index, S::Signal, S::History}));
        // No roll back: both jobs stay where the command put them.
        EXPECT_EQ(first(1), 100);
        EXPECT_EQ(first(2), 100);
        if (c.checked && c.summed) {
            EXPECT_GT(engine_.plan().fSchedule.pKonflikt, 0);
        }
        // One of the two steps that build the index is enough to leave it whole.
        EXPECT_EQ(engine_.plan().fShIndList.size(), 4u);
        ASSERT_EQ(signals_.size(), c.signalled ? 1u : 0u);
        if (c.signalled) {
            EXPECT_EQ(signals_[0].change.jobs, (std::vector<int>{2, 1}));
        }
        EXPECT_EQ(memory_->saved.size(), c.saved ? 2u : 0u);
        // A step not written keeps its jobs noted for the next one.
        EXPECT_EQ(engine_.NotedJobs(), c.saved ? std::vector<int>{} : (std::vector<int>{2, 1}));
    }
}

// A fatal error is never held back: it ends the closing at once, outranks the
// command's own failure, and the frame is not closed again on the way out.
TEST_F(PlanEditTest, AFatalErrorWhileClosingReachesTheCaller) {
    for (const bool workFails : {false, true}) {
        SCOPED_TRACE(workFails ? "the work failed first" : "the work succeeded");
        Reset();
        std::vector<TCloseStep> ran;
        TJobUnitTestAccess::SetCloseProbe(engine_, [&](TCloseStep step) {
            ran.push_back(step);
            if (step == TCloseStep::Summary) throw FatalError(QStringLiteral("database gone"));
        });
        EXPECT_THROW(
            {
                TPlanEdit edit(engine_);
                edit.run([&] {
                    PlaceJob(engine_, 3, 100);
                    edit.note(3);
                    if (workFails) throw CommandAborted(QStringLiteral("work"));
                });
            },
            FatalError);
        TJobUnitTestAccess::SetCloseProbe(engine_, {});
        EXPECT_EQ(ran, (std::vector<TCloseStep>{TCloseStep::ConflictCheck, TCloseStep::Summary}));
        EXPECT_TRUE(signals_.empty());
        EXPECT_TRUE(memory_->saved.empty());
    }
}

// An edit left by a plain return, without a commit, closes all the same; a
// failure of that closing goes on to the caller instead of vanishing.
TEST_F(PlanEditTest, AnEditLeftWithoutACommitClosesAndReportsItsFailure) {
    {
        TPlanEdit edit(engine_);
        PlaceJob(engine_, 3, 100);
        edit.note(3);
    }
    EXPECT_EQ(signals_.size(), 1u);
    EXPECT_EQ(memory_->saved.size(), 1u);

    TJobUnitTestAccess::SetCloseProbe(engine_, [](TCloseStep step) {
        if (step == TCloseStep::History) throw CommandAborted(QStringLiteral("history"));
    });
    EXPECT_THROW(
        {
            TPlanEdit edit(engine_);
            PlaceJob(engine_, 2, 300);
            edit.note(2);
        },
        CommandAborted);
    TJobUnitTestAccess::SetCloseProbe(engine_, {});
    EXPECT_EQ(signals_.size(), 2u);
    EXPECT_EQ(memory_->saved.size(), 1u);
}

}  // namespace
}  // namespace merota
