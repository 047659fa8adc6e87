/*
 * Tests how the engine builds its work tables from the source tables and checks their data. The
 * SQL builders are run for each server kind to show which form each kind gets. CopyData is driven
 * over rows made by Arc, and the copied t_nt, t_op, t_nd and tpause rows are read back as text
 * through Column, including start and end marks, renumbered started operations and pause dates.
 * TableAway renames a table so one step fails, and the cases show which boxes appear and which
 * later steps did or did not run. ValidData's data check is compared line for line against its
 * file and its error box, and StartClear must empty the result tables.
 */
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/network/worktables_sql.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <vector>

// Readable failure messages for texts and rows.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace merota {
namespace {

using test::TestDatabase;

// Line break the data check puts before each line, both in its file and in its box text.
const QString kBr = QStringLiteral("\r\n");

// Source rows of one arc: its job (once), the arc from node a to node b, one
// sequence (id arc*10) and one operation per index (id arc*100 + index) with
// run time 10, run-and-transport time 12 and setting time = index.
QString Arc(int job, int arc, int a, int b, std::initializer_list<int> indexes) {
    // insert ignore lets several arcs share one job row without a duplicate-key failure. For
    // example, Arc(1, 10, 1, 2, {1, 2}) gives sequence 100 and operations 1001 and 1002, with
    // setting times 1 and 2.
    QString s = QStringLiteral(
                    "insert ignore into tjob (job_id, job_name) values (%1, 'J%1');"
                    "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (%2, %1, %3, %4);"
                    "insert into tsequence (seq_id, seq_net_id) values (%5, %2);")
                    .arg(job)
                    .arg(arc)
                    .arg(a)
                    .arg(b)
                    .arg(arc * 10);
    // Each index gives one operation on workplace 1, and the index is also its setting time.
    for (int ix : indexes)
        s += QStringLiteral(
                 "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij, opr_ts) "
                 "values (%1, %2, 1, %3, 10, 12, %3);")
                 .arg(arc * 100 + ix)
                 .arg(arc * 10)
                 .arg(ix);
    return s;
}

// The workplace the operations of Arc run on.
const QString kWorkplace1 = QStringLiteral("insert into tworkplace (wkp_id, wkp_capacity) values (1, 1);");

using Texts = std::vector<const char*>;

// Turns literal lists into QStringList so they compare directly with Column's result.
QStringList Q(const Texts& texts) {
    QStringList list;
    for (const char* t : texts) list << QString::fromUtf8(t);
    return list;
}

// Lines as the data check appends them: each after a line break.
QString Lines(const Texts& lines) {
    QString s;
    // Each line is preceded by kBr, so an empty list gives an empty text. This matches the box,
    // where "Errors:" is followed directly by the summary.
    for (const char* l : lines) s += kBr + QString::fromUtf8(l);
    return s;
}

// A file that cannot be opened reads as "<missing>", so a missing file fails the comparison with a
// visible value rather than matching an empty one.
QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// Truncate replaces any earlier content. The ASSERT returns only from this helper, not from the
// calling test.
void WriteFile(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

class WorkTables : public test::DatabaseSuite {
protected:
    // Empties the source and work tables and sets server kind 2. Cases that need a clean start
    // call this again; it installs no message sink, so each test sets up its own.
    void SetUp() override {
        db_->exec(QStringLiteral(
            "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
            "delete from tpause; delete from t_nt; delete from t_op; delete from t_nd;"
            "delete from t_cpm; delete from tworkplace"));
        engine_.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine_).fServer = 2;
    }

    // The values of one column over the rows of `sql`, as text.
    static QStringList Column(const QString& sql) {
        QStringList values;
        QSqlQuery q(db_->db());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
            values << row.join(QLatin1Char(' '));
        }
        return values;
    }

    TF_JobUnit engine_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

// Puts a table out of reach for the life of the guard, so the step that needs it fails.
struct TableAway {
    TestDatabase* db;
    QString table;
    TableAway(TestDatabase* d, const QString& t) : db(d), table(t) {
        if (!table.isEmpty()) db->exec(QStringLiteral("rename table %1 to %1_away").arg(table));
    }
    ~TableAway() {
        if (!table.isEmpty()) db->exec(QStringLiteral("rename table %1_away to %1").arg(table));
    }
};

// Each builder runs for server kinds 0, 1 and 2. Only kind 1 gets the "update ... from ... inner
// join" form; 0 and 2 get the multi-table update form. The subquery text passed in is spliced in
// as it is.
TEST(WorkTableSql, FormFollowsServerKind) {
    const QString sec = QStringLiteral("select X ");
    struct Case {
        const char* name;
        std::function<QString(int)> build;
        const char* sqlServer;
        const char* mySql;
    };
    const std::vector<Case> cases = {
        {"start marks", [&](int s) { return NetworkStartMarkSql(s, sec); },
         "update t_nt set t_nt.nt_start=1 FROM t_nt inner join (select X ) NTB ON NTB.nt_a=t_nt.nt_a",
         "update t_nt NTA,(select X ) NTB set NTA.nt_start=1 where NTB.nt_a=NTA.nt_a"},
        {"end marks", [&](int s) { return NetworkEndMarkSql(s, sec); },
         "update t_nt set t_nt.nt_end=1 from t_nt inner join (select X ) NTB ON NTB.nt_b=t_nt.nt_b",
         "update t_nt NTA,(select X ) NTB set NTA.nt_end=1 where NTB.nt_b=NTA.nt_b"},
        {"last operation", [](int s) { return OperationLastIxSql(s); },
         "update t_op set t_op.op_last_ix=1 FROM t_op inner join (select op_se_id, Max(op_ix) ix from t_op "
         "group by "
         "op_se_id) B ON B.op_se_id=t_op.op_se_id and B.ix=t_op.op_ix",
         "update t_op A,(select op_se_id, Max(op_ix) ix from t_op group by op_se_id) B set A.op_last_ix=1 "
         "where "
         "B.op_se_id=A.op_se_id and B.ix=A.op_ix"},
        {"job onto operation", [&](int s) { return JobToOpSql(s, sec); },
         "update t_op set op_job=AA.net_job_id from t_op inner join(select X  and job_disabled=0) AA ON "
         "AA.opr_id=t_op.op_id",
         "update t_op OP, (select X  and job_disabled=0) AA set OP.op_job=AA.net_job_id where "
         "AA.opr_id=OP.op_id"},
        {"pause date", [](int s) { return PauseDateSql(s); },
         "update tpause set pa_c_date=CONVERT(varchar(10), pa_day, 102)",
         "update tpause set pa_c_date=DATE_FORMAT(pa_day,'%Y.%m.%d')"},
        {"fresh row counts",
         [](int s) { return StatisticsSql(s, {QStringLiteral("t_nt"), QStringLiteral("t_op")}).join(u';'); },
         "update statistics t_nt;update statistics t_op", "analyze table t_nt, t_op"},
    };
    for (const Case& c : cases) {
        for (int server : {0, 1, 2}) {
            EXPECT_EQ(c.build(server), QString::fromLatin1(server == 1 ? c.sqlServer : c.mySql))
                << c.name << ", server " << server;
        }
    }
}

TEST_F(WorkTables, ArcMarksJudgeNodesOverAllJobs) {
    // Job 2 starts at node 3, where job 1 ends, so neither arc 11 nor arc 20 is
    // marked there. Arc 12 has no operation: only the first copy marks its end.
    db_->exec(
        Arc(1, 10, 1, 2, {1}) + Arc(1, 11, 2, 3, {1}) + Arc(2, 20, 3, 4, {1}) +
        QStringLiteral("insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (12, 1, 2, 9)"));
    ScopedMessageSink guard(sink_);
    const QString arcs = QStringLiteral("select nt_id, nt_start, nt_end, nt_calc from t_nt order by nt_id");

    ASSERT_TRUE(engine_.CopyData());
    // Only arc 10 starts at a node no arc ends at. Arcs 12 and 20 end at nodes 9 and 4, which no
    // arc starts from. Node 3 is recorded for job 2, the job whose arc starts there.
    EXPECT_EQ(Column(arcs), Q({"10 1 0 0", "11 0 0 0", "12 0 1 0", "20 0 1 0"}));
    EXPECT_EQ(Column(QStringLiteral("select nd_id, nd_start, nd_end, nd_job from t_nd order by nd_id")),
              Q({"1 1 0 1", "2 0 0 1", "3 0 0 2", "4 0 1 2", "9 0 1 1"}));

    // Every arc is marked calculated before the second copy, which comes back with nt_calc 0 on
    // each row.
    db_->exec(QStringLiteral("update t_nt set nt_calc=1"));
    ASSERT_TRUE(engine_.NetworkCopy2());
    EXPECT_EQ(Column(arcs), Q({"10 1 0 0", "11 0 0 0", "12 0 0 0", "20 0 1 0"}));

    // One job alone: its marks are judged over the arcs copied.
    ASSERT_TRUE(engine_.CopyData(2));
    EXPECT_EQ(Column(arcs), Q({"20 1 1 0"}));
    EXPECT_EQ(Column(QStringLiteral("select op_id from t_op")), Q({"2001"}));
    // No box means no step reported a failure.
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(WorkTables, OperationRowsOfEnabledJobs) {
    db_->exec(Arc(1, 10, 1, 2, {1, 2, 3}) + Arc(1, 11, 2, 3, {1, 2}) + Arc(2, 20, 5, 6, {1}) +
              QStringLiteral("update tjob set job_disabled=1 where job_id=2;"
                             "update toperation set opr_started=7 where opr_id=1001;"
                             "update toperation set opr_started=-1 where opr_id=1002;"
                             "update toperation set opr_started=3 where opr_id=1003;"
                             "update toperation set opr_started=1 where opr_id=1101;"
                             "insert into t_cpm (cpm_nt_id, cpm_ix) values (10, 1)"));
    ScopedMessageSink guard(sink_);
    TJobUnitTestAccess::State(engine_).fInitCPM = true;

    // fInitCPM was set, so the t_cpm row is removed and the flag is cleared; aCopyData ends up
    // set.
    ASSERT_TRUE(engine_.CopyData());
    // Started operations are numbered by op_id; the excluded one is copied as it is.
    EXPECT_EQ(
        Column(QStringLiteral("select op_id, op_nt_id, op_se_id, op_job, op_last_ix, op_fix_org from t_op "
                              "order by op_id")),
        Q({"1001 10 100 1 0 1", "1002 10 100 1 0 -1", "1003 10 100 1 1 2", "1101 11 110 1 0 3",
           "1102 11 110 1 1 0"}));
    // All five rows carry the source run, transport and setting times into the op_o_ columns and
    // op_ts unchanged.
    EXPECT_EQ(
        Column(QStringLiteral("select count(*) from t_op inner join toperation on opr_id=op_id where "
                              "op_o_td=opr_td and op_o_tij=opr_tij and op_o_ts=opr_ts and op_ts=opr_ts")),
        Q({"5"}));
    // Disabled job 2 contributes neither arc 20 nor nodes 5 and 6.
    EXPECT_EQ(Column(QStringLiteral("select nt_id from t_nt order by nt_id")), Q({"10", "11"}));
    EXPECT_EQ(Column(QStringLiteral("select nd_id from t_nd order by nd_id")), Q({"1", "2", "3"}));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from t_cpm")), Q({"0"}));
    EXPECT_EQ(engine_.plan().fOpCount, 5);
    EXPECT_FALSE(engine_.plan().fInitCPM);
    EXPECT_TRUE(engine_.plan().aCopyData);

    db_->exec(QStringLiteral("update t_op set op_job=0"));
    // JobToOP fills op_job again from the source after it was zeroed.
    ASSERT_TRUE(engine_.JobToOP());
    EXPECT_EQ(Column(QStringLiteral("select distinct op_job from t_op")), Q({"1"}));
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(WorkTables, PauseDatesClash) {
    struct Case {
        const char* name;
        const char* rows;  // (pa_ma, pa_day) values
        const char* box;   // empty: no clash
    };
    // Rows of one workplace on the same date clash even at different times of day, as with 08:00
    // and 17:30. The box names one clash: the most frequent, and on a tie the lowest workplace and
    // then the earliest date. In the tie case, workplace 3 wins over 4, and 03-06 over 03-07.
    const std::vector<Case> cases = {
        {"one date twice for a workplace", "(3,'2024-03-05 08:00'),(3,'2024-03-05 17:30'),(3,'2024-03-06')",
         "(106) More start time for machine tpause.pa_ma=3, pa_c_date=2024.03.05"},
        {"workplace 0 is never compared", "(0,'2024-03-05'),(0,'2024-03-05'),(3,'2024-03-05')", ""},
        {"different workplaces or dates", "(3,'2024-03-05'),(4,'2024-03-05'),(3,'2024-03-06')", ""},
        {"the most frequent clash is named",
         "(3,'2024-03-05'),(3,'2024-03-05'),(5,'2024-01-02'),(5,'2024-01-02'),(5,'2024-01-02')",
         "(106) More start time for machine tpause.pa_ma=5, pa_c_date=2024.01.02"},
        {"equal clashes: the lowest workplace, then the earliest date",
         "(4,'2024-03-05'),(4,'2024-03-05'),(3,'2024-03-07'),(3,'2024-03-07'),(3,'2024-03-06'),(3,'2024-03-"
         "06')",
         "(106) More start time for machine tpause.pa_ma=3, pa_c_date=2024.03.06"},
        {"no exceptions", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db_->exec(QStringLiteral("delete from tpause"));
        if (*c.rows)
            db_->exec(QStringLiteral("insert into tpause (pa_ma, pa_day) values ") + QLatin1String(c.rows));
        auto sink = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(sink);
        // An empty box text means no clash is expected, and PauseCheck must then return true.
        EXPECT_EQ(engine_.PauseCheck(), !*c.box);
        ASSERT_EQ(sink->boxes.size(), *c.box ? 1u : 0u);
        if (*c.box) {
            EXPECT_EQ(sink->boxes[0].text, QLatin1String(c.box));
        }
        // Every row gets its yyyy.mm.dd date in pa_c_date, even when a clash is reported.
        EXPECT_EQ(Column(QStringLiteral("select count(*) from tpause where pa_c_date is null or "
                                        "pa_c_date<>date_format(pa_day,'%Y.%m.%d')")),
                  Q({"0"}));
    }
}

TEST_F(WorkTables, FailingStepSkipsTheLaterOnes) {
    struct Case {
        const char* away;   // table out of reach, empty: none
        QStringList boxes;  // starts of the texts shown
    };
    const QString clash =
        QStringLiteral("(106) More start time for machine tpause.pa_ma=3, pa_c_date=2024.03.05");
    // Steps run in the order network copy, node creation, pause check, then the t_cpm work. A
    // missing t_nt, t_nd or tpause stops everything after it. The pause clash makes CopyData fail
    // yet lets the t_cpm step run, so that case shows both boxes.
    const std::vector<Case> cases = {
        {"t_nt", {QStringLiteral("NetwokCopy:")}},
        {"t_nd", {QStringLiteral("NodeCreate:")}},
        {"tpause", {QStringLiteral("PauseCheck:")}},
        {"t_cpm", {clash, QStringLiteral("CopyData:")}},
        {"", {clash}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.away);
        SetUp();
        db_->exec(
            Arc(1, 10, 1, 2, {1, 2}) +
            QStringLiteral("insert into tpause (pa_ma, pa_day) values (3,'2024-03-05'),(3,'2024-03-05');"
                           "insert into t_op (op_id) values (9999); insert into t_nd (nd_id) values (9999)"));
        auto sink = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(sink);
        // A new engine for each case, so its flags start unset and only this run's CopyData
        // changes them.
        TF_JobUnit engine;
        engine.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine).fServer = 2;
        TJobUnitTestAccess::State(engine).fInitCPM = true;
        {
            TableAway away(db_, QLatin1String(c.away));
            EXPECT_FALSE(engine.CopyData());
        }
        // Even a failed run leaves aCopyData set and fInitCPM cleared.
        EXPECT_TRUE(engine.plan().aCopyData);
        EXPECT_FALSE(engine.plan().fInitCPM);
        ASSERT_EQ(sink->boxes.size(), static_cast<std::size_t>(c.boxes.size()));
        for (qsizetype i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(sink->boxes[i].kind, BoxKind::Error);
            EXPECT_TRUE(sink->boxes[i].text.startsWith(c.boxes[i])) << sink->boxes[i].text.toStdString();
        }
        const bool arcsCopied = QLatin1String(c.away) != QLatin1String("t_nt");
        // The count is 2, for operations 1001 and 1002, only when the arc copy ran.
        EXPECT_EQ(engine.plan().fOpCount, arcsCopied ? 2 : 1);
        // t_nd cannot be queried while it is renamed away.
        if (QLatin1String(c.away) != QLatin1String("t_nd")) {
            EXPECT_EQ(Column(QStringLiteral("select count(*) from t_nd where nd_id=9999")),
                      Q({arcsCopied ? "0" : "1"}));
        }
        // The clash box comes first exactly when the pause check ran; only then were both pause
        // dates filled.
        const bool pauseChecked = c.boxes.first() == clash;
        if (QLatin1String(c.away) != QLatin1String("tpause")) {
            EXPECT_EQ(Column(QStringLiteral("select count(*) from tpause where pa_c_date is null")),
                      Q({pauseChecked ? "0" : "2"}));
        }
    }
}

// ---- the data check ----

// Every case adds rows to one sound job (arc 10 from node 1 to 2, operations 1001
// and 1002) and expects exactly these detail and summary lines.
TEST_F(WorkTables, DataCheckFindings) {
    struct Case {
        const char* name;
        QString rows;
        Texts detail;
        Texts summary;
    };
    // In the capacity case only workplace 3 is named: 2 and 4 also have capacity 0 or less but no
    // operation runs on them. The 0.5 of workplace 1 passes. The missing-workplace and missing-job
    // cases name the first row found and the count.
    const std::vector<Case> cases = {
        {"two jobs with parallel final arcs",
         Arc(2, 20, 21, 22, {1}) + Arc(2, 21, 21, 22, {1}) + Arc(3, 30, 31, 32, {1}) +
             Arc(3, 31, 31, 32, {1}) + Arc(3, 32, 31, 32, {1}),
         {"(133) More than one independent (parallel) sequences in jobs: 2(count:2),3(count:3)"},
         {"(13) (133) More than one independent (parallel) sequences in jobs, count of jobs:2"}},
        {"indexes 1, 2, 4",
         Arc(3, 30, 31, 32, {1, 2, 4}),
         {},
         {"(13) (128) Warning: Operation index error in sequence op_se_id:300 op_ix:4"}},
        {"indexes 2, 3",
         Arc(3, 30, 31, 32, {2, 3}),
         {},
         {"(10)(127) Warning: Start index error in sequence op_se_id:300 op_ix:2",
          "(13) (128) Warning: Operation index error in sequence op_se_id:300 op_ix:3"}},
        {"indexes 1, 2, 1",
         Arc(3, 30, 31, 32, {1, 2, 3}) + QStringLiteral("update toperation set opr_ix=1 where opr_id=3003"),
         {},
         {"(9) (127) Warning: Start index error in sequence:300",
          "(13) (128) Warning: Operation index error in sequence op_se_id:300 op_ix:2"}},
        {"no transport time",
         Arc(4, 40, 41, 42, {1, 2, 3}) +
             QStringLiteral("update toperation set opr_tij=0 where opr_id in (4003, 4002)"),
         {},
         {"(14) (129) Time value error of operation op_id:4002"}},
        {"a job starts at another job's end node",
         Arc(4, 40, 2, 5, {1}),
         {"(121) Job independent error (start & stop), job:1 start:1 stop:0",
          "(121) Job independent error (start & stop), job:4 start:0 stop:1"},
         {"(1) (122) Job independent error count:2 in file MerotaDataValidationError.txt"}},
        {"arc without operations",
         QStringLiteral(
             "insert into tjob (job_id) values (5);"
             "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (50, 5, 51, 52)"),
         {},
         {"(2) (123) Operation network references nt_id:50"}},
        {"workplaces without capacity, one of them unused",
         Arc(4, 40, 41, 42, {1}) +
             QStringLiteral(
                 "update toperation set opr_wkp_id=3 where opr_id=4001;"
                 "update tworkplace set wkp_capacity=0.5 where wkp_id=1;"
                 "insert into tworkplace (wkp_id, wkp_capacity) values (2, 0), (3, -1), (4, 0)"),
         {},
         {"(17) (157) Workplace capacity is 0 or less wkp_id:3"}},
        {"operations on workplaces that do not exist",
         Arc(4, 40, 41, 42, {1, 2, 3}) +
             QStringLiteral("update toperation set opr_wkp_id=9 where opr_id in (4003, 4002);"),
         {},
         {"(18) (158) Operation on a workplace that does not exist op_id:4002 op_wp:9, count:2"}},
        {"arcs of jobs that do not exist",
         Arc(4, 40, 41, 42, {1}) + Arc(4, 41, 43, 44, {1}) + Arc(4, 42, 45, 46, {1}) +
             QStringLiteral("update tnetwork set net_job_id=77 where net_id in (41, 42);"),
         {},
         {"(19) (159) Sequence network of a job that does not exist net_id:41 net_job_id:77, count:2"}},
    };
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The check writes its details under this fixed name in the folder it is given.
    const QString file = dir.filePath(QStringLiteral("MerotaDataValidationError.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        db_->exec(kWorkplace1 + Arc(1, 10, 1, 2, {1, 2}) + c.rows);
        // A long text left in the file shows that the check replaces the file: the expected
        // content is exactly the new lines, with no tail of the old text.
        WriteFile(file, QStringLiteral("a longer text left by an earlier run of the check").repeated(20));
        auto sink = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(sink);
        TF_JobUnit engine;
        engine.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine).fServer = 2;
        ASSERT_TRUE(engine.CopyData());

        // Any finding makes ValidData return false.
        EXPECT_FALSE(engine.ValidData(dir.path()));
        const QString summary = Lines(c.summary);
        // The file holds the detail lines and then the summary, while the box below repeats only
        // the summary after "Errors:".
        EXPECT_EQ(ReadFile(file), Lines(c.detail) + summary);
        ASSERT_EQ(sink->boxes.size(), 1u);
        EXPECT_EQ(sink->boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(sink->boxes[0].text, QStringLiteral("Error file:MerotaDataValidationError.txt") + kBr +
                                           QStringLiteral("Errors:") + summary);
    }
}

TEST_F(WorkTables, CleanDataLeavesTheEarlierFile) {
    // An excluded operation in the middle of a sequence is copied, so the
    // numbering has no gap; a disabled job is neither copied nor checked.
    db_->exec(kWorkplace1 + Arc(1, 10, 1, 2, {1, 2}) + Arc(7, 70, 71, 72, {1, 2, 3}) + Arc(6, 60, 61, 62, {2}) +
              QStringLiteral("update toperation set opr_started=-1 where opr_id=7002;"
                             "update tjob set job_disabled=1 where job_id=6"));
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("MerotaDataValidationError.txt"));
    WriteFile(file, QStringLiteral("earlier findings"));
    ScopedMessageSink guard(sink_);
    ASSERT_TRUE(engine_.CopyData());
    EXPECT_TRUE(engine_.ValidData(dir.path()));
    EXPECT_TRUE(sink_->boxes.empty());
    // With no finding, the earlier file is left as it is and no box appears.
    EXPECT_EQ(ReadFile(file), QStringLiteral("earlier findings"));
}

TEST_F(WorkTables, DataCheckFailuresAreNotPassedOver) {
    db_->exec(kWorkplace1 + Arc(1, 10, 1, 2, {1}) + Arc(4, 40, 41, 42, {1}) +
              QStringLiteral("update toperation set opr_tij=0 where opr_id=4001"));
    ScopedMessageSink guard(sink_);
    ASSERT_TRUE(engine_.CopyData());

    // A check that cannot run is reported, and the data do not count as clean.
    {
        // Clearing the time value error leaves the missing t_nd as the only problem, so the box is
        // about the check that could not run.
        db_->exec(QStringLiteral("update t_op set op_tij=12"));
        TableAway away(db_, QStringLiteral("t_nd"));
        // The folder does not exist, so no file can be written in either block.
        EXPECT_FALSE(engine_.ValidData(QDir::tempPath() + QStringLiteral("/no-such-folder-for-merota")));
        ASSERT_EQ(sink_->boxes.size(), 1u);
        EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("ValidData:")));
    }
    // The box says when the file with the details could not be written.
    sink_->boxes.clear();
    // Puts back the transport time 0 of 4001, so the check runs and has a finding to write.
    db_->exec(QStringLiteral("update t_op set op_tij=0 where op_id=4001"));
    EXPECT_FALSE(engine_.ValidData(QDir::tempPath() + QStringLiteral("/no-such-folder-for-merota")));
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(
        QStringLiteral("Error file:MerotaDataValidationError.txt (not written: ")));
    EXPECT_TRUE(sink_->boxes[0].text.endsWith(
        QStringLiteral("\r\nErrors:\r\n(14) (129) Time value error of operation op_id:4001")));
}

// One row in each result table; StartClear must bring their summed count to 0.
TEST_F(WorkTables, StartClearEmptiesTheResultTables) {
    db_->exec(
        QStringLiteral("insert into m_job (jo_id) values (1); insert into m_jobnt (g_ix) values (1);"
                       "insert into v_jobs (v_job) values (1)"));
    engine_.StartClear();
    EXPECT_EQ(Column(QStringLiteral("select (select count(*) from m_job) + (select count(*) from m_jobnt) + "
                                    "(select count(*) from v_jobs)")),
              Q({"0"}));
}

}  // namespace
}  // namespace merota
