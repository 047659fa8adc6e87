#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace merota {
namespace {

using test::TestDatabase;

// One working arc with its operations' durations (none: an arc without operations).
struct Arc {
    int id;
    int job;
    int a;
    int b;
    std::vector<int> td;
    int started = 0;  // opr_started of its operations
};

// A working operation row only, on any job and arc.
struct StrayOp {
    int job;
    int nt;
    int td;
};

// Layer and rank of an arc.
using LayerRank = std::pair<int, int>;

class CpmTest : public test::DatabaseSuite {
protected:
    void SetUp() override { Clear(); }

    static void Clear() {
        db_->exec(
            QStringLiteral("truncate table tjob; truncate table tnetwork; truncate table toperation; "
                           "truncate table t_nt; truncate table t_op; truncate table t_cpm"));
    }

    std::unique_ptr<TF_JobUnit> Engine() {
        auto engine = std::make_unique<TF_JobUnit>();
        engine->setDatabase(db_->db());
        TJobUnitTestAccess::State(*engine).fServer = 2;
        return engine;
    }

    // Source and working rows of the arcs, with the start and end marks the copy
    // would give them (node ids are global). Jobs in `jobsWithoutRow` get no tjob row.
    static void Load(const std::vector<Arc>& arcs, const std::vector<StrayOp>& stray = {},
                     const std::set<int>& jobsWithoutRow = {}) {
        std::set<int> heads, tails, jobs;
        for (const Arc& x : arcs) {
            tails.insert(x.a);
            heads.insert(x.b);
            if (!jobsWithoutRow.count(x.job)) jobs.insert(x.job);
        }
        QStringList job, net, nt, op, opr;
        for (int j : jobs) job << QStringLiteral("(%1)").arg(j);
        int opId = 1;
        for (const Arc& x : arcs) {
            net << QStringLiteral("(%1,%2,%3,%4)").arg(x.id).arg(x.job).arg(x.a).arg(x.b);
            nt << QStringLiteral("(%1,%2,%3,%4,%5,%6)")
                      .arg(x.id)
                      .arg(x.job)
                      .arg(x.a)
                      .arg(x.b)
                      .arg(heads.count(x.a) ? 0 : 1)
                      .arg(tails.count(x.b) ? 0 : 1);
            for (std::size_t i = 0; i < x.td.size(); ++i, ++opId) {
                op << QStringLiteral("(%1,%2,%3,%4,%5,%6)")
                          .arg(opId)
                          .arg(x.id)
                          .arg(x.id)
                          .arg(i + 1)
                          .arg(x.td[i])
                          .arg(x.job);
                opr << QStringLiteral("(%1,%2,%3,%4,%5)")
                           .arg(opId)
                           .arg(x.id)
                           .arg(i + 1)
                           .arg(x.td[i])
                           .arg(x.started);
            }
        }
        for (const StrayOp& s : stray) {
            op << QStringLiteral("(%1,%2,%3,1,%4,%5)").arg(opId).arg(s.nt).arg(s.nt).arg(s.td).arg(s.job);
            ++opId;
        }
        QString script;
        auto insert = [&script](const char* head, const QStringList& values) {
            if (!values.isEmpty())
                script += QString::fromLatin1(head) + values.join(QLatin1Char(',')) + QLatin1Char(';');
        };
        insert("insert into tjob (job_id) values ", job);
        insert("insert into tnetwork (net_id,net_job_id,net_a_id,net_b_id) values ", net);
        insert("insert into t_nt (nt_id,nt_jo_id,nt_a,nt_b,nt_start,nt_end) values ", nt);
        insert("insert into t_op (op_id,op_nt_id,op_se_id,op_ix,op_td,op_job) values ", op);
        insert("insert into toperation (opr_id,opr_seq_id,opr_ix,opr_td,opr_started) values ", opr);
        db_->exec(script);
    }

    // Layer and rank of every arc that has a t_cpm row.
    static std::map<int, LayerRank> Layers() {
        std::map<int, LayerRank> result;
        QSqlQuery q(db_->db());
        EXPECT_TRUE(q.exec(QStringLiteral("select cpm_nt_id, cpm_ix, cpm_cpm from t_cpm")));
        while (q.next()) result[q.value(0).toInt()] = {q.value(1).toInt(), q.value(2).toInt()};
        return result;
    }

};

TEST_F(CpmTest, LayersAndRanksNetworks) {
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
        std::map<int, LayerRank> expected;
        std::vector<StrayOp> stray = {};
        std::set<int> jobsWithoutRow = {};
    };
    const std::vector<Case> cases = {
        {"longest arc first, then the chain left",
         {{11, 1, 1, 2, {4, 6}}, {12, 1, 2, 3, {5}}, {13, 1, 1, 3, {20}}},
         {{11, {1, 2}}, {12, {2, 2}}, {13, {1, 1}}}},
        {"parallel tie: the later arc is shortened and ranked next",
         {{21, 1, 1, 2, {10}}, {22, 1, 1, 2, {10}}},
         {{21, {1, 1}}, {22, {1, 2}}}},
        {"join tie: the later arc into the shared node waits",
         {{31, 1, 1, 3, {10}}, {32, 1, 2, 3, {10}}, {33, 1, 3, 4, {5}}},
         {{31, {1, 1}}, {32, {1, 2}}, {33, {2, 1}}}},
        // Arcs without operations beside a ranked path can never become critical again.
        {"zero-length fork ends",
         {{41, 1, 1, 2, {10}}, {42, 1, 2, 3, {}}, {43, 1, 2, 4, {}}},
         {{41, {1, 1}}, {42, {2, 1}}, {43, {2, 2}}}},
        {"zero-length join ends",
         {{51, 1, 1, 3, {}}, {52, 1, 2, 3, {}}, {53, 1, 3, 4, {10}}},
         {{51, {1, 1}}, {52, {1, 2}}, {53, {2, 1}}}},
        // Jobs are ranked apart; a sum covers only the operations of the arc's own job;
        // an arc whose job has no tjob row keeps rank 0.
        {"several jobs",
         {{61, 7, 61, 62, {5}}, {62, 6, 71, 72, {8}}, {63, 6, 71, 72, {3}}, {64, 99, 81, 82, {5}}},
         {{61, {1, 1}}, {62, {1, 1}}, {63, {1, 2}}, {64, {1, 0}}},
         {{7, 63, 100}},
         {99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Load(c.arcs, c.stray, c.jobsWithoutRow);
        auto sink = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(sink);
        auto engine = Engine();
        engine->InitCPM();
        EXPECT_TRUE(engine->plan().fInitCPM);
        engine->CPMAllJobs();
        EXPECT_EQ(Layers(), c.expected);
        EXPECT_TRUE(sink->boxes.empty());
        EXPECT_TRUE(engine->plan().fCPM.empty());
    }
}

TEST_F(CpmTest, RanksJobsBeyondNineHundredArcs) {
    // 1000 separate arcs: 2000 nodes. The long ones form rank 1, the short ones rank 2.
    std::vector<Arc> arcs;
    std::map<int, LayerRank> expected;
    for (int i = 1; i <= 1000; ++i) {
        const bool longArc = i % 2 == 0;
        arcs.push_back({i, 1, 10000 + i, 20000 + i, {longArc ? 10 : 5}});
        expected[i] = {1, longArc ? 1 : 2};
    }
    Load(arcs);
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink guard(sink);
    auto engine = Engine();
    engine->InitCPM();
    engine->CPMAllJobs();
    EXPECT_EQ(Layers(), expected);
    EXPECT_TRUE(sink->boxes.empty());
}

TEST_F(CpmTest, CycleIsReportedAndLeftUnlayered) {
    Load({{7, 1, 1, 2, {10}}, {5, 1, 2, 1, {10}}, {9, 2, 10, 11, {10}}});
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink guard(sink);
    auto engine = Engine();
    engine->InitCPM();
    ASSERT_EQ(sink->boxes.size(), 1u);
    EXPECT_EQ(sink->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(sink->boxes[0].text, QStringLiteral("(105) Circular references of nodes, nt_id:5"));
    EXPECT_FALSE(engine->plan().fInitCPM);
    EXPECT_EQ(Layers(), (std::map<int, LayerRank>{{9, {1, 0}}}));

    // Once the layering is done, InitCPM leaves the table alone.
    db_->exec(QStringLiteral("truncate table t_cpm"));
    TJobUnitTestAccess::State(*engine).fInitCPM = true;
    engine->InitCPM();
    EXPECT_TRUE(Layers().empty());
    EXPECT_EQ(sink->boxes.size(), 1u);
}

TEST_F(CpmTest, FailedStatementIsReportedAndLayeringNotDone) {
    Load({{1, 1, 1, 2, {10}}});
    struct Case {
        const char* name;
        void (TF_JobUnit::*layer)(int);
        const char* prefix;
    };
    const std::vector<Case> cases = {{"InitCPM", &TF_JobUnit::InitCPM, "InitCPM:"},
                                     {"InitCPM2", &TF_JobUnit::InitCPM2, "InitCPM2:"}};
    db_->exec(QStringLiteral("rename table t_cpm to t_cpm_away"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(sink);
        auto engine = Engine();
        (engine.get()->*c.layer)(0);
        EXPECT_FALSE(engine->plan().fInitCPM);
        ASSERT_EQ(sink->boxes.size(), 1u);
        EXPECT_EQ(sink->boxes[0].kind, BoxKind::Error);
        EXPECT_TRUE(sink->boxes[0].text.startsWith(QString::fromLatin1(c.prefix)))
            << sink->boxes[0].text.toStdString();
        EXPECT_TRUE(sink->boxes[0].text.endsWith(QStringLiteral("\r\ntruncate table t_cpm")))
            << sink->boxes[0].text.toStdString();
    }
    db_->exec(QStringLiteral("rename table t_cpm_away to t_cpm"));
}

TEST_F(CpmTest, SecondLayeringFollowsSchedulableOperations) {
    // 0->1 (W) has a schedulable operation; 1->2 (X) and 2->3 (Y) vary.
    struct Case {
        const char* name;
        Arc x;
        Arc y;
        std::map<int, LayerRank> expected;
    };
    const std::vector<Case> cases = {
        {"predecessor with excluded operations only",
         {2, 1, 1, 2, {5}, -1},
         {3, 1, 2, 3, {5}},
         {{1, {1, 0}}, {2, {2, 0}}, {3, {3, 0}}}},
        {"predecessor without operations",
         {2, 1, 1, 2, {}},
         {3, 1, 2, 3, {5}},
         {{1, {1, 0}}, {2, {2, 0}}, {3, {3, 0}}}},
        {"nothing schedulable on either",
         {2, 1, 1, 2, {5}, -1},
         {3, 1, 2, 3, {5}, -1},
         {{1, {1, 0}}, {2, {2, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Load({{1, 1, 0, 1, {5}}, c.x, c.y});
        auto sink = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(sink);
        auto engine = Engine();
        engine->InitCPM2();
        EXPECT_TRUE(engine->plan().fInitCPM);
        EXPECT_EQ(Layers(), c.expected);
        EXPECT_TRUE(sink->boxes.empty());
    }
}

// A job whose first arcs carry nothing schedulable is layered from its first
// arc that does; those arcs themselves stay unlayered. Job 1 keeps an
// ordinary network beside them (node ids are shared by all jobs).
TEST_F(CpmTest, SecondLayeringStartsAJobAtItsFirstSchedulableArc) {
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
        std::map<int, LayerRank> expected;
    };
    const std::vector<Case> cases = {
        {"first arc with excluded operations only",
         {{41, 4, 41, 42, {5}, -1}, {42, 4, 42, 43, {5}}, {43, 4, 43, 44, {5}}},
         {{42, {1, 0}}, {43, {2, 0}}}},
        {"first arc without operations", {{51, 5, 51, 52, {}}, {52, 5, 52, 53, {5}}}, {{52, {1, 0}}}},
        {"two such arcs in a row",
         {{61, 6, 61, 62, {}}, {62, 6, 62, 63, {5}, -1}, {63, 6, 63, 64, {5}}},
         {{63, {1, 0}}}},
        // The arc after the join waits for the longer branch.
        {"joining an ordinary branch",
         {{71, 7, 71, 72, {5}, -1}, {72, 7, 72, 74, {5}}, {73, 7, 75, 76, {5}}, {74, 7, 76, 74, {5}},
          {75, 7, 74, 77, {5}}},
         {{72, {1, 0}}, {73, {1, 0}}, {74, {2, 0}}, {75, {3, 0}}}},
        // Behind a schedulable arc an arc without schedulable operations is layered as before.
        {"empty arc after a schedulable one",
         {{81, 8, 81, 82, {5}}, {82, 8, 82, 83, {}}, {83, 8, 83, 84, {5}}},
         {{81, {1, 0}}, {82, {2, 0}}, {83, {3, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        std::vector<Arc> arcs = c.arcs;
        arcs.push_back({1, 1, 1, 2, {5}});
        Load(arcs);
        auto sink = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(sink);
        auto engine = Engine();
        engine->InitCPM2();
        EXPECT_TRUE(engine->plan().fInitCPM);
        std::map<int, LayerRank> expected = c.expected;
        expected[1] = {1, 0};
        EXPECT_EQ(Layers(), expected);
        EXPECT_TRUE(sink->boxes.empty());
    }
}

// The layering as the server once computed it, one insert and one update per
// layer; the engine's layering must leave the same rows. The second layering
// counts only arcs with schedulable operations.
void LayerBySql(QSqlDatabase db, bool second) {
    const QString ops = QStringLiteral(
        " inner join t_op on op_nt_id=%1 inner join toperation on opr_id=op_id and opr_started>=0 ");
    QSqlQuery q(db);
    auto run = [&q](const QString& sql) {
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.numRowsAffected();
    };
    run(QStringLiteral("update t_nt set nt_calc=0"));
    run(QStringLiteral("truncate table t_cpm"));
    run(QStringLiteral("insert into t_cpm (cpm_ix,cpm_nt_id,cpm_job) select 1, nt_id, nt_jo_id from t_nt") +
        (second ? ops.arg(QStringLiteral("nt_id")) : QString()) +
        QStringLiteral(" where nt_start=1 and nt_calc=0 group by nt_id, nt_jo_id"));
    for (int n = 1;; ++n) {
        if (run(QStringLiteral("update t_nt set nt_calc=1 where nt_id in (select cpm_nt_id from t_cpm where "
                               "cpm_ix=%1)")
                    .arg(n)) <= 0)
            break;
        const QString sql =
            QStringLiteral("insert into t_cpm (cpm_ix,cpm_nt_id,cpm_job) select %1, A.nt_id, A.nt_jo_id from t_nt ST "
                           "inner join t_nt A on A.nt_a=ST.nt_b ")
                .arg(n + 1) +
            (second ? ops.arg(QStringLiteral("ST.nt_id or op_nt_id=A.nt_id")) : QString()) +
            QStringLiteral("where ST.nt_calc>=1 and A.nt_calc=0 and A.nt_a not in (select nt_b from t_nt ") +
            (second ? ops.arg(QStringLiteral("nt_id")) : QString()) +
            QStringLiteral("where nt_calc=0 group by nt_b) group by A.nt_id, A.nt_jo_id");
        if (run(sql) <= 0) break;
    }
}

// Every working arc with its layering: "arc calc layer job", no layer when it has no t_cpm row.
QStringList LayeringRows(QSqlDatabase db) {
    return test::Rows(db, QStringLiteral("select nt_id, nt_calc, cpm_ix, cpm_job from t_nt left join t_cpm on "
                                         "cpm_nt_id=nt_id order by nt_id"));
}

// Forks, joins, an arc joining a longer branch, arcs shared between jobs at a
// node, a cycle that stays unlayered, excluded and started operations, arcs
// without operations, and a job whose first arcs carry nothing schedulable.
std::vector<Arc> MixedNetworks() {
    return {
        {1, 1, 1, 2, {5}},      {2, 1, 2, 3, {4}},    {3, 1, 2, 4, {}},       {4, 1, 3, 5, {3}, 2},
        {5, 1, 4, 7, {2}},      {6, 1, 7, 8, {1}},    {7, 1, 8, 5, {6}, -1},  {8, 1, 5, 6, {7}},
        {10, 2, 6, 11, {3}},    {11, 2, 20, 21, {2}}, {12, 2, 21, 22, {1}},   {13, 2, 22, 21, {4}},
        {14, 2, 21, 23, {2}},   {20, 3, 30, 31, {5}, -1}, {21, 3, 31, 32, {}}, {22, 3, 32, 33, {3}},
        {23, 3, 33, 34, {2}, -1}, {24, 3, 34, 35, {1}}, {25, 3, 36, 33, {4}}, {26, 3, 33, 37, {}},
        {30, 4, 40, 41, {}},    {31, 4, 41, 42, {2}, -1}, {32, 4, 42, 43, {1}, 5},
    };
}

// A larger network from a seed: arcs mostly run to a higher node, a few back.
std::vector<Arc> GeneratedNetworks(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Arc> arcs;
    for (int id = 1; id <= 400; ++id) {
        const int a = 1 + pick(150);
        const int b = pick(40) == 0 ? 1 + pick(150) : a + 1 + pick(6);
        std::vector<int> td;
        for (int k = pick(3); k > 0; --k) td.push_back(1 + pick(9));
        arcs.push_back({id, 1 + a / 30, a, b, td, pick(5) == 0 ? -1 : pick(4) == 0 ? 1 : 0});
    }
    return arcs;
}

TEST_F(CpmTest, LayeringMatchesTheLayerByLayerStatements) {
    struct Case {
        const char* name;
        std::vector<Arc> arcs;
    };
    const std::vector<Case> cases = {{"mixed networks", MixedNetworks()},
                                     {"generated, seed 3", GeneratedNetworks(3)},
                                     {"generated, seed 11", GeneratedNetworks(11)}};
    for (const Case& c : cases) {
        for (const bool second : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (second ? ", second layering" : ", first layering"));
            Clear();
            Load(c.arcs);
            auto sink = std::make_shared<RecordingSink>();
            ScopedMessageSink guard(sink);
            auto engine = Engine();
            // The second layering marks its late start arcs first; the statements then see them too.
            if (second)
                engine->InitCPM2();
            else
                engine->InitCPM();
            const QStringList layered = LayeringRows(db_->db());
            LayerBySql(db_->db(), second);
            EXPECT_EQ(layered, LayeringRows(db_->db()));
            EXPECT_GT(test::Rows(db_->db(), QStringLiteral("select 1 from t_cpm where cpm_ix>=3")).size(), 0);
            // Only the first layering names an arc it could not reach.
            if (!second) {
                ASSERT_EQ(sink->boxes.size(), 1u);
                const QString unreached =
                    test::Rows(db_->db(), QStringLiteral("select min(nt_id) from t_nt where nt_calc=0")).value(0);
                EXPECT_TRUE(sink->boxes[0].text.endsWith(QStringLiteral("nt_id:") + unreached))
                    << sink->boxes[0].text.toStdString();
            } else {
                EXPECT_TRUE(sink->boxes.empty());
            }
        }
    }
}

TEST_F(CpmTest, ZeroLengthForkAfterSecondLayeringIsRanked) {
    Load({{1, 1, 1, 2, {10}}, {2, 1, 2, 3, {}}, {3, 1, 2, 4, {}}});
    auto engine = Engine();
    engine->InitCPM2();
    engine->CPMAllJobs();
    EXPECT_EQ(Layers(), (std::map<int, LayerRank>{{1, {1, 1}}, {2, {2, 1}}, {3, {2, 2}}}));
}

// Branching marks, in memory. Operations are listed by descending index: the
// first entry ends the sequence, the last entry (index 1) starts it.
TEST(CpmInOut, MarksJoinsAndForks) {
    struct NtCase {
        int a;
        int b;
        int ops;
        int inout;    // of the arc
        int firstOp;  // inout of the first entry of its operation list
        int lastOp;   // ... of the last entry
    };
    struct Case {
        const char* name;
        std::vector<std::vector<NtCase>> jobs;
    };
    const std::vector<Case> cases = {
        {"join", {{{1, 2, 2, 0, 0, 0}, {3, 2, 2, 0, 0, 0}, {2, 4, 3, 1, 0, 1}}}},
        {"fork", {{{1, 2, 2, 2, 2, 0}, {2, 3, 2, 0, 0, 0}, {2, 4, 2, 0, 0, 0}}}},
        {"join and fork on one operation",
         {{{1, 3, 1, 0, 0, 0},
           {2, 3, 1, 0, 0, 0},
           {3, 4, 1, 3, 3, 3},
           {4, 5, 1, 0, 0, 0},
           {4, 6, 1, 0, 0, 0}}}},
        {"join and fork on two operations",
         {{{1, 3, 1, 0, 0, 0},
           {2, 3, 1, 0, 0, 0},
           {3, 4, 2, 3, 2, 1},
           {4, 5, 1, 0, 0, 0},
           {4, 6, 1, 0, 0, 0}}}},
        // Nodes meet across jobs, but branching is judged inside each job.
        {"other jobs do not count",
         {{{1, 2, 2, 0, 0, 0}, {2, 3, 2, 0, 0, 0}}, {{5, 2, 2, 0, 0, 0}, {2, 6, 2, 0, 0, 0}}}},
        {"arc without operations", {{{1, 2, 0, 2, 0, 0}, {2, 3, 1, 0, 0, 0}, {2, 4, 1, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TF_JobUnit engine;
        int id = 0;
        for (const auto& arcs : c.jobs) {
            TJobRec job;
            job.id = static_cast<int>(engine.plan().fJobList.size()) + 1;
            for (const NtCase& x : arcs) {
                TNtRec nt;
                nt.id = ++id;
                nt.a = x.a;
                nt.b = x.b;
                nt.inout = 9;  // stale marks of an earlier run
                for (int i = x.ops; i >= 1; --i) {
                    TOPRec op;
                    op.ix = i;
                    op.inout = 9;
                    nt.op.push_back(op);
                }
                job.nt.push_back(nt);
            }
            TJobUnitTestAccess::State(engine).fJobList.push_back(job);
        }
        engine.WriteNTInOut();
        for (std::size_t j = 0; j < c.jobs.size(); ++j) {
            for (std::size_t k = 0; k < c.jobs[j].size(); ++k) {
                const NtCase& x = c.jobs[j][k];
                const TNtRec& nt = engine.plan().fJobList[j].nt[k];
                SCOPED_TRACE(testing::Message() << "arc " << x.a << "->" << x.b);
                EXPECT_EQ(nt.inout, x.inout);
                if (x.ops == 0) continue;
                EXPECT_EQ(nt.op.front().inout, x.firstOp);
                EXPECT_EQ(nt.op.back().inout, x.lastOp);
                for (std::size_t i = 1; i + 1 < nt.op.size(); ++i)
                    EXPECT_EQ(nt.op[i].inout, 9) << "middle operation";
            }
        }
    }
}

}  // namespace
}  // namespace merota
