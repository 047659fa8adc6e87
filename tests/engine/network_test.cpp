/*
 * Tests how the job unit reads jobs, arcs and operations from tjob, t_nt, t_cpm, t_op and
 * toperation into its job list, builds the operation and arc indexes, answers lookups by id, and
 * walks or selects paths through a job's arcs. SetUp empties the tables and installs a
 * RecordingSink, and TearDown fails any test that showed a message box. Load writes the rows for a
 * list of Arc values. Loaded runs LoadJobList, CreateOpIndex and CreateNtIndex in that order,
 * because the lookups read the indexes. Shape, Fields and ExpectIndexesMatch turn the resulting
 * plan into comparable strings or checks.
 */
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace merota {
namespace {

// One working arc of a job with its operation ids in sequence order (ix 1
// first) and the opr_started of each (0 when the list is shorter).
struct Arc {
    int id;
    int job;
    // Written to t_cpm as cpm_ix.
    int layer;
    // Node the arc leaves; Load writes nt_start 1 when no arc in the list ends at this node.
    int a;
    // Node the arc enters; Load writes nt_end 1 when no arc in the list leaves from this node.
    int b;
    std::vector<int> ops;
    // Empty by default, so every operation of the arc gets opr_started 0.
    std::vector<int> started = {};
};

class NetworkTest : public test::DatabaseSuite {
protected:
    void SetUp() override {
        // Each test starts from empty tables, so rows from an earlier test never reach its load.
        db_->exec(
            QStringLiteral("truncate table tjob; truncate table toperation; truncate table t_nt; "
                           "truncate table t_op; truncate table t_cpm"));
        sink_ = std::make_shared<RecordingSink>();
        // sink_ stays a member so TearDown can look at what was recorded during the test.
        guard_ = std::make_unique<ScopedMessageSink>(sink_);
    }
    // Any message box shown during a test fails it, so each test must leave boxes empty.
    void TearDown() override { EXPECT_TRUE(sink_->boxes.empty()); }

    std::unique_ptr<TF_JobUnit> Engine() {
        auto engine = std::make_unique<TF_JobUnit>();
        engine->setDatabase(db_->db());
        TJobUnitTestAccess::State(*engine).fServer = 2;
        return engine;
    }

    // Job, arc, layer and operation rows; an operation's td is its id mod 100.
    static void Load(const std::vector<Arc>& arcs) {
        // Node sets are collected first so each arc's start and end marks can be derived. In the
        // first test arc 71 runs 10→11 and no arc ends at 10, so it gets nt_start 1; arcs 72 and
        // 73 end at 12 and 13, which no arc leaves, so both get nt_end 1.
        std::set<int> jobs, heads, tails;
        for (const Arc& x : arcs) {
            jobs.insert(x.job);
            tails.insert(x.a);
            heads.insert(x.b);
        }
        QStringList job, nt, cpm, op, opr;
        // Each job gets the same fixed start and stop times.
        for (int j : jobs)
            job << QStringLiteral("(%1,'Job %1','2024-01-08 06:00:00','2024-02-01 00:00:00')").arg(j);
        for (const Arc& x : arcs) {
            nt << QStringLiteral("(%1,%2,%3,%4,%5,%6)")
                      .arg(x.id)
                      .arg(x.job)
                      .arg(x.a)
                      .arg(x.b)
                      .arg(heads.count(x.a) ? 0 : 1)
                      .arg(tails.count(x.b) ? 0 : 1);
            cpm << QStringLiteral("(%1,%2,%3)").arg(x.id).arg(x.layer).arg(x.job);
            // op_ix is the position plus one and op_last_ix is 1 only for the last position;
            // op_o_td is id mod 100, so operation 703 gets 3.
            for (std::size_t i = 0; i < x.ops.size(); ++i) {
                const int id = x.ops[i];
                op << QStringLiteral("(%1,%2,%3,%4,%5,%6)")
                          .arg(id)
                          .arg(x.id)
                          .arg(i + 1)
                          .arg(i + 1 == x.ops.size() ? 1 : 0)
                          .arg(x.job)
                          .arg(id % 100);
                // Positions beyond the started list are written as 0.
                opr << QStringLiteral("(%1,%2)").arg(id).arg(i < x.started.size() ? x.started[i] : 0);
            }
        }
        // All inserts go out in one exec, joined with semicolons, in the order jobs, arcs, layers,
        // operations, operation rows.
        db_->exec(
            QStringLiteral("insert into tjob (job_id,job_name,job_start,job_stop) values ") +
            job.join(QLatin1Char(',')) +
            QStringLiteral(";insert into t_nt (nt_id,nt_jo_id,nt_a,nt_b,nt_start,nt_end) values ") +
            nt.join(QLatin1Char(',')) +
            QStringLiteral(";insert into t_cpm (cpm_nt_id,cpm_ix,cpm_job) values ") +
            cpm.join(QLatin1Char(',')) +
            QStringLiteral(";insert into t_op (op_id,op_nt_id,op_ix,op_last_ix,op_job,op_o_td) values ") +
            op.join(QLatin1Char(',')) +
            QStringLiteral(";insert into toperation (opr_id,opr_started) values ") +
            opr.join(QLatin1Char(',')));
    }

    // The job list as "job:[arc:op,op][arc:op] job:[…]" in list order.
    static std::string Shape(const TF_JobUnit& e) {
        // For example "7:[72:722,721][73:731]" is job 7 with arcs 72 and 73 and the operations of
        // each in stored order.
        std::string s;
        for (const TJobRec& job : e.plan().fJobList) {
            // A space separates jobs; the first job gets none.
            s += (s.empty() ? "" : " ") + std::to_string(job.id) + ":";
            for (const TNtRec& arc : job.nt) {
                s += "[" + std::to_string(arc.id) + ":";
                for (std::size_t k = 0; k < arc.op.size(); ++k)
                    s += (k ? "," : "") + std::to_string(arc.op[k].id);
                s += "]";
            }
        }
        return s;
    }

    // Every operation and arc found by id at its own position, and nothing else in the indexes.
    static void ExpectIndexesMatch(const TF_JobUnit& e) {
        // Counts of every operation and arc in the list, compared below with the index sizes so no
        // stale or extra entry can hide.
        std::size_t ops = 0, arcs = 0;
        for (std::size_t j = 0; j < e.plan().fJobList.size(); ++j) {
            for (std::size_t n = 0; n < e.plan().fJobList[j].nt.size(); ++n) {
                const TNtRec& arc = e.plan().fJobList[j].nt[n];
                ++arcs;
                const TIndRec a = e.FindNtRec(arc.id);
                EXPECT_EQ(a.jobi, static_cast<int>(j)) << "arc " << arc.id;
                EXPECT_EQ(a.nti, static_cast<int>(n)) << "arc " << arc.id;
                for (std::size_t o = 0; o < arc.op.size(); ++o) {
                    ++ops;
                    const TIndRec r = e.FindOpRec(arc.op[o].id);
                    EXPECT_EQ(r.jobi, static_cast<int>(j)) << "op " << arc.op[o].id;
                    EXPECT_EQ(r.nti, static_cast<int>(n)) << "op " << arc.op[o].id;
                    EXPECT_EQ(r.opi, static_cast<int>(o)) << "op " << arc.op[o].id;
                }
            }
        }
        // Both the operation index list and the operation index must hold exactly one entry per
        // listed operation.
        EXPECT_EQ(e.plan().fOpIndList.size(), ops);
        EXPECT_EQ(e.plan().fOpIndex.size(), ops);
        EXPECT_EQ(e.plan().fNtIndList.size(), arcs);
        EXPECT_EQ(e.plan().fNtIndex.size(), arcs);
    }

    // Static, so the engine comes from the fixture passed in; the indexes are built after the load
    // because lookups read them. started is passed to LoadJobList, and the tests load with true to
    // leave out operations whose opr_started is -1.
    static std::unique_ptr<TF_JobUnit> Loaded(NetworkTest& t, bool started = true) {
        auto e = t.Engine();
        Steps(*e).LoadJobList(started);
        Steps(*e).CreateOpIndex();
        Steps(*e).CreateNtIndex();
        return e;
    }

    std::shared_ptr<RecordingSink> sink_;
    std::unique_ptr<ScopedMessageSink> guard_;
};


// Minutes since 1970-01-01 from the calendar fields alone, with no time zone applied, as the
// expected value for wall-clock job times. For example 1970-01-02 01:30 gives 1440 + 90 = 1530.
std::int32_t MinuteOf(int y, int mo, int d, int h, int mi) {
    const qint64 days = QDate(y, mo, d).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return static_cast<std::int32_t>(days * 1440 + h * 60 + mi);
}

TEST_F(NetworkTest, LoadOrdersJobsArcsAndOperations) {
    // Jobs by id; arcs by layer descending, equal layers by id; operations last first.
    Load({{201, 20, 1, 50, 51, {2001}},
          {73, 7, 2, 11, 13, {731}},
          {71, 7, 1, 10, 11, {701, 702, 703}},
          {72, 7, 2, 11, 12, {721, 722}}});
    auto e = Engine();
    Steps(*e).LoadJobList(false);
    // Job 7 has layer 2 arcs 72 and 73 before layer 1 arc 71, and each arc holds its operations
    // last position first.
    EXPECT_EQ(Shape(*e), "7:[72:722,721][73:731][71:703,702,701] 20:[201:2001]");
    Steps(*e).NTSuma_td();
    // Arc 71 is third in job 7; its operations 701..703 have td 1, 2 and 3.
    EXPECT_EQ(e->plan().fJobList[0].nt[2].sum_td, 1 + 2 + 3);
    // op[0] of arc 71 is 703, the last position, so it carries lastix 1 while 701 at op[2] carries
    // 0.
    EXPECT_EQ(e->plan().fJobList[0].nt[2].op[0].lastix, 1);
    EXPECT_EQ(e->plan().fJobList[0].nt[2].op[2].lastix, 0);
}

// Every arc's layer, rank and marks and every operation's started value, in list order.
std::string Fields(const TF_JobUnit& e) {
    // Each arc becomes "id/layer/rank/firstlast:" followed by "opid s started," for each
    // operation, so two loads compare field by field.
    std::string s;
    for (const TJobRec& job : e.plan().fJobList)
        for (const TNtRec& arc : job.nt) {
            s += std::to_string(arc.id) + "/" + std::to_string(arc.cpm_ix) + "/" + std::to_string(arc.cpm_cpm) + "/" +
                 std::to_string(arc.first) + std::to_string(arc.last) + ":";
            for (const TOPRec& op : arc.op) s += std::to_string(op.id) + "s" + std::to_string(op.started) + ",";
            s += " ";
        }
    return s;
}

// A Start's second load takes the first load's operation rows and reads only
// the arcs and their layering again: it must give what a fresh read gives.
TEST_F(NetworkTest, SecondLoadFromKeptOperationRowsMatchesAFreshRead) {
    // Operations 102, 111 and 201 are marked excluded with opr_started -1; arcs 11 and 20 have no
    // other operation.
    Load({{10, 1, 1, 1, 2, {101, 102, 103}, {0, -1, 4}},
          {11, 1, 2, 2, 3, {111}, {-1}},
          {12, 1, 2, 2, 4, {121, 122}},
          {20, 2, 1, 5, 6, {201}, {-1}},
          {21, 2, 2, 6, 7, {211, 212}}});
    auto kept = Engine();
    std::vector<TF_JobUnit::TLoadOpRow> rows;
    // The first load keeps everything and hands its operation rows out through rows.
    Steps(*kept).LoadJobList(false, &rows);
    EXPECT_EQ(Shape(*kept), "1:[11:111][12:122,121][10:103,102,101] 2:[21:212,211][20:201]");
    // The second layering: arcs without schedulable operations drop out, the others move and get ranks.
    db_->exec(QStringLiteral("delete from t_cpm where cpm_nt_id in (11, 20);"
                             "update t_cpm set cpm_ix=1, cpm_cpm=2 where cpm_nt_id=21;"
                             "update t_cpm set cpm_ix=3, cpm_cpm=1 where cpm_nt_id=10;"
                             "update t_nt set nt_start=1 where nt_id=21"));
    // The second load reuses the kept rows and leaves out the excluded operations, so 102
    // disappears from arc 10.
    Steps(*kept).LoadJobList(true, &rows);
    auto fresh = Engine();
    Steps(*fresh).LoadJobList(true);
    // Arc 10, now layer 3, comes before arc 12 at layer 2, and job 2 keeps only arc 21.
    EXPECT_EQ(Shape(*kept), "1:[10:103,101][12:122,121] 2:[21:212,211]");
    EXPECT_EQ(Shape(*kept), Shape(*fresh));
    EXPECT_EQ(Fields(*kept), Fields(*fresh));
}

TEST_F(NetworkTest, LoadTakesEveryFieldFromItsColumn) {
    // A 90-character job name, of which the load keeps the first 80 characters.
    const std::string longName(90, 'n');
    db_->exec(
        QStringLiteral(
            "insert into tjob (job_id,job_name,job_start,job_stop,job_deadline) values "
            "(4,'%1','2024-03-05 06:30:40','2024-03-09 14:00:00',3),(5,'short',null,null,0),"
            "(6,'gap','2024-03-31 02:30:00','2024-03-31 03:00:00',0);"
            "insert into t_nt (nt_id,nt_jo_id,nt_a,nt_b,nt_start,nt_end) values "
            "(40,4,8,9,1,0),(50,5,1,2,0,1),(60,6,1,2,1,1);"
            "insert into t_cpm (cpm_nt_id,cpm_ix,cpm_job,cpm_cpm) values (40,3,4,2),(50,1,5,1),(60,1,6,1);"
            "insert into t_op (op_id,op_wp,op_ma,op_nt_id,op_se_id,op_ix,op_last_ix,op_td,op_tij,op_ts,"
            "op_job,op_o_td,op_o_tij,op_o_ts,op_capacity) values "
            "(400,6,16,40,77,1,1,111,222,333,4,30,45,5,9),(500,1,1,50,0,1,1,0,0,0,5,1,1,0,1),"
            "(600,1,1,60,0,1,1,0,0,0,6,1,1,0,1);"
            "insert into toperation (opr_id,opr_started,opr_capacity,opr_td) values "
            "(400,2,1.5,999),(500,0,1,0),(600,0,1,0)")
            .arg(QString::fromStdString(longName)));
    // Job 4 sets every column to a distinct value so a field read from the wrong column shows. Job
    // 5 has null times, and job 6 covers the night the clocks skip.
    auto e = Engine();
    {
        // Job times are wall-clock values: 02:30 on the night the clocks skip it is an ordinary minute.
        test::ScopedTimeZone berlin("Europe/Berlin");
        // The time zone is set only around the load.
        Steps(*e).LoadJobList(false);
    }
    ASSERT_EQ(Shape(*e), "4:[40:400] 5:[50:500] 6:[60:600]");
    // 02:30 on the skipped night loads as its plain calendar minute, and the 30 minutes to 03:00
    // stay 30.
    EXPECT_EQ(e->plan().fJobList[2].db_start, MinuteOf(2024, 3, 31, 2, 30));
    EXPECT_EQ(e->plan().fJobList[2].db_rc, 30);

    const TJobRec& job = e->plan().fJobList[0];
    // The start 06:30:40 loads as minute 06:31.
    EXPECT_EQ(job.db_start, MinuteOf(2024, 3, 5, 6, 31));  // 40 seconds round up
    EXPECT_EQ(job.db_stop, MinuteOf(2024, 3, 9, 14, 0));
    EXPECT_EQ(job.db_rc, job.db_stop - job.db_start);
    // job_deadline 3 is loaded as 1.
    EXPECT_EQ(job.deadline, 1);
    EXPECT_EQ(job.name.size(), 80u);
    const TJobRec& undated = e->plan().fJobList[1];
    // Null job_start and job_stop load as 0, and job_deadline 0 stays 0.
    EXPECT_EQ(undated.db_start, 0);
    EXPECT_EQ(undated.db_stop, 0);
    EXPECT_EQ(undated.deadline, 0);
    EXPECT_EQ(undated.name, "short");

    const TNtRec& arc = job.nt[0];
    // Id, layer and rank come from t_cpm; nodes and the first and last marks come from t_nt.
    EXPECT_EQ(std::vector<int>({arc.id, arc.cpm_ix, arc.cpm_cpm, arc.a, arc.b, arc.first, arc.last}),
              std::vector<int>({40, 3, 2, 8, 9, 1, 0}));
    // Times, disabled, selected and Scheduled all start at 0 after a load.
    EXPECT_EQ(std::vector<int>({arc.start, arc.stop, arc.disabled, arc.selected, arc.Scheduled}),
              std::vector<int>({0, 0, 0, 0, 0}));

    // The working times are the op_o_ columns (the copy keeps the loaded times there).
    const TOPRec& op = arc.op[0];
    // wp_orign repeats wp as loaded.
    EXPECT_EQ(std::vector<int>({op.id, op.wp, op.wp_orign, op.ma, op.job, op.nt, op.ix, op.lastix}),
              std::vector<int>({400, 6, 6, 16, 4, 40, 1, 1}));
    // The working times are 5, 30 and 45 from op_o_ts, op_o_td and op_o_tij, not 333, 111 and 222
    // from op_ts, op_td and op_tij.
    EXPECT_EQ(std::vector<int>({op.ts, op.td, op.tij, op.ts_orign, op.td_orign, op.tij_orign}),
              std::vector<int>({5, 30, 45, 5, 30, 45}));
    // started is read from opr_started, and cap is the 1.5 from opr_capacity rather than
    // op_capacity 9; opr_td 999 is not used.
    EXPECT_EQ(op.started, 2);
    EXPECT_DOUBLE_EQ(op.cap, 1.5);
    // The operation carries its arc's colour.
    EXPECT_EQ(op.nt_color, arc.nt_color);
}

TEST_F(NetworkTest, ArcColoursFollowThePaletteFromEntryOne) {
    // Job 1: one arc. Job 2: a chain of twelve arcs, listed from the highest layer.
    std::vector<Arc> arcs = {{100, 1, 1, 1, 2, {1000}}};
    // Arcs 201..212 form a chain with layers 1..12, so the list starts with 212, the highest
    // layer.
    for (int k = 1; k <= 12; ++k) arcs.push_back({200 + k, 2, k, 20 + k, 21 + k, {2000 + k}});
    Load(arcs);
    auto e = Engine();
    Steps(*e).LoadJobList(true);
    ASSERT_EQ(e->plan().fJobList.size(), 2u);

    auto colours = [](const TJobRec& job) {
        std::vector<std::uint32_t> out;
        for (const TNtRec& arc : job.nt) {
            out.push_back(static_cast<std::uint32_t>(arc.nt_color));
            // Each arc's first operation must carry the arc's colour.
            EXPECT_EQ(arc.op[0].nt_color, arc.nt_color) << arc.id;
        }
        return out;
    };
    // Job 1's only arc gets palette entry 1, so colours start at entry 1 for each job and entry 0
    // is never used.
    EXPECT_EQ(colours(e->plan().fJobList[0]), std::vector<std::uint32_t>{kSequencePalette[1]});
    std::vector<std::uint32_t> twelve;
    // Twelve arcs cycle through entries 1..11; the twelfth, p = 11, gives 11 % 11 + 1 = 1 and
    // wraps back to entry 1.
    for (int p = 0; p < 12; ++p) twelve.push_back(kSequencePalette[static_cast<std::size_t>(p % 11 + 1)]);
    EXPECT_EQ(twelve.back(), kSequencePalette[1]);
    EXPECT_EQ(colours(e->plan().fJobList[1]), twelve);
    EXPECT_EQ(e->plan().fJobList[1].nt[0].id, 212);
}

TEST_F(NetworkTest, LookupsByIdAtEndsBetweenAndOutside) {
    Load({{101, 3, 1, 1, 2, {11, 12}},
          {150, 5, 2, 3, 4, {15}},
          {151, 5, 1, 2, 3, {17, 20}},
          {900, 9, 1, 5, 6, {40}}});
    auto e = Loaded(*this);
    // The loaded ids include the smallest and largest of each kind, so both ends of the indexes
    // are checked.
    ExpectIndexesMatch(*e);  // every loaded id, the smallest and the largest among them

    // Jobs 3, 5, 9; operations 11, 12, 15, 17, 20, 40; arcs 101, 150, 151, 900.
    const std::vector<std::pair<int, int>> jobs = {{3, 0}, {5, 1}, {9, 2}, {1, -1}, {4, -1}, {10, -1}};
    // Known jobs answer their list position; ids below, between and above the loaded ones answer
    // -1.
    for (const auto& [id, expected] : jobs) EXPECT_EQ(e->FindJob(id), expected) << id;
    // Operation ids just beside loaded ones, below the smallest, zero and negative all answer -1
    // in every field.
    for (int id : {10, 13, 16, 39, 41, 0, -5}) {
        const TIndRec r = e->FindOpRec(id);
        EXPECT_EQ(std::vector<int>({r.jobi, r.nti, r.opi}), std::vector<int>({-1, -1, -1})) << id;
    }
    for (int id : {100, 149, 152, 899, 901}) {
        const TIndRec r = e->FindNtRec(id);
        // An unknown arc answers -1 for job and arc but 0 for opi.
        EXPECT_EQ(std::vector<int>({r.jobi, r.nti, r.opi}), std::vector<int>({-1, -1, 0})) << id;
    }

    // Workplaces: the sentinel (id 0) first, then ascending ids.
    TJobUnitTestAccess::State(*e).fWpList = {WorkplaceSentinel()};
    for (int id : {2, 5, 8, 13}) TJobUnitTestAccess::State(*e).fWpList.emplace_back().id = id;
    const std::vector<std::pair<int, int>> wps = {{0, 0},  {2, 1},  {5, 2},   {8, 3},  {13, 4},
                                                  {1, -1}, {6, -1}, {14, -1}, {-1, -1}};
    for (const auto& [id, expected] : wps) EXPECT_EQ(e->FindWp(id), expected) << id;
    // WpIndexOf gives the same position as FindWp for a listed id.
    EXPECT_EQ(e->WpIndexOf(8), 3);
}

TEST_F(NetworkTest, LookupsOnEmptyOrStaleListsAnswerNotFound) {
    // No load at all: every lookup answers -1.
    auto fresh = Engine();
    EXPECT_EQ(fresh->FindJob(1), -1);
    EXPECT_EQ(fresh->FindWp(0), -1);
    EXPECT_EQ(fresh->FindOpRec(1).jobi, -1);
    EXPECT_EQ(fresh->FindNtRec(1).jobi, -1);
    EXPECT_EQ(fresh->NextOp(1), -1);
    EXPECT_EQ(fresh->PrevOp(1), -1);
    // SetNT and SetNTi on an empty list must return without failing.
    Steps(*fresh).SetNT(1, 0);
    Steps(*fresh).SetNTi(0, 0);

    // No rows at all.
    auto empty = Loaded(*this);
    EXPECT_TRUE(empty->plan().fJobList.empty());
    EXPECT_TRUE(empty->plan().fOpIndex.empty());
    EXPECT_EQ(empty->FindJob(1), -1);
    EXPECT_EQ(empty->FindOpRec(1).opi, -1);

    // A reload drops the indexes of the previous list until they are rebuilt.
    Load({{10, 1, 1, 1, 2, {101, 102}}});
    auto e = Loaded(*this);
    ASSERT_EQ(e->FindOpRec(102).opi, 0);
    // Reloading without rebuilding the indexes leaves operation and arc lookups and NextOp
    // answering -1.
    Steps(*e).LoadJobList(true);
    EXPECT_EQ(e->FindOpRec(102).jobi, -1);
    EXPECT_EQ(e->FindNtRec(10).jobi, -1);
    EXPECT_EQ(e->NextOp(101), -1);
    // FindJob still answers after the reload, without the indexes being rebuilt.
    EXPECT_EQ(e->FindJob(1), 0);
}

TEST_F(NetworkTest, ExcludedOperationsAreLeftOutOfListAndIndexes) {
    // Operation 102 and the whole of arc 11 and job 2 are excluded (opr_started -1).
    Load({{10, 1, 1, 1, 2, {101, 102, 103}, {0, -1, 2}},
          {11, 1, 2, 2, 3, {111}, {-1}},
          {20, 2, 1, 5, 6, {201}, {-1}},
          {30, 3, 1, 7, 8, {301}}});
    // With started false, excluded operations load like any other and still appear in the indexes.
    auto all = Loaded(*this, false);
    EXPECT_EQ(Shape(*all), "1:[11:111][10:103,102,101] 2:[20:201] 3:[30:301]");
    ExpectIndexesMatch(*all);

    // With started true, operation 102 is dropped, arc 11 and job 2 vanish once none of their
    // operations remain, and the indexes shrink to match.
    auto e = Loaded(*this, true);
    EXPECT_EQ(Shape(*e), "1:[10:103,101] 3:[30:301]");
    ExpectIndexesMatch(*e);
    for (int op : {102, 111, 201}) EXPECT_EQ(e->FindOpRec(op).jobi, -1) << op;
    for (int nt : {11, 20}) EXPECT_EQ(e->FindNtRec(nt).jobi, -1) << nt;
    EXPECT_EQ(e->FindJob(2), -1);
    Steps(*e).NTSuma_td();
    // Only 101 and 103 remain in arc 10, with td 1 and 3.
    EXPECT_EQ(e->plan().fJobList[0].nt[0].sum_td, 1 + 3);
    // Colours count the loaded arcs only.
    EXPECT_EQ(static_cast<std::uint32_t>(e->plan().fJobList[0].nt[0].nt_color), kSequencePalette[1]);
}

// Job 1:   6 -E-> 2,  1 -A-> 2,  2 -B-> 3 -D-> 5,  2 -C-> 4
// Arc ids E 9, A 10, B 11, C 12, D 13; layers E, A 1; B, C 2; D 3, so the list
// is D, B, C, E, A: B is the first arc out of node 2, E the first into it.
TEST_F(NetworkTest, PathNavigationFollowsThePreviousPath) {
    Load({{9, 1, 1, 6, 2, {91}},
          {10, 1, 1, 1, 2, {101, 102}},
          {11, 1, 2, 2, 3, {111}},
          {12, 1, 2, 2, 4, {121, 122}},
          {13, 1, 3, 3, 5, {131}}});
    // Steps: 'S' SetNT(1, op), 'N' NextOp(op), 'P' PrevOp(op) with the answer
    // expected, 'R' reload and rebuild the indexes.
    struct Step {
        // 'S', 'N', 'P' or 'R', as described above.
        char kind;
        // The operation given to the step; for 'S' it is SetNT's second argument, and 0 selects
        // the job's first arc.
        int op;
        // The expected NextOp or PrevOp result; ignored for 'S' and 'R'.
        int answer = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::set<int> path;  // arcs marked 1 at the end
    };
    const std::vector<Case> cases = {
        {"inside an arc", {{'N', 101, 102}}, {10, 11, 13}},
        {"back inside an arc", {{'P', 102, 101}}, {10, 11, 13}},
        {"fork without a previous path takes the first arc listed", {{'N', 102, 111}}, {10, 11, 13}},
        {"fork keeps the previous path", {{'S', 121}, {'N', 102, 121}}, {10, 12}},
        {"join without a previous path takes the first arc listed", {{'P', 111, 91}}, {9, 11, 13}},
        {"join keeps the previous path", {{'S', 101}, {'P', 111, 102}}, {10, 11, 13}},
        {"end of the path answers itself", {{'N', 131, 131}}, {9, 11, 13}},
        {"end of a branch answers itself", {{'S', 102}, {'N', 122, 122}}, {10, 12}},
        {"start of the path answers itself", {{'P', 101, 101}}, {10, 11, 13}},
        {"start of the other branch answers itself", {{'P', 91, 91}}, {9, 11, 13}},
        {"a walk back to the start", {{'S', 122}, {'P', 122, 121}, {'P', 121, 91}, {'P', 91, 91}}, {9, 12}},
        {"a walk forward to the end",
         {{'N', 101, 102}, {'N', 102, 111}, {'N', 111, 131}, {'N', 131, 131}},
         {10, 11, 13}},
        {"unknown operation", {{'S', 121}, {'N', 999, -1}}, {9, 12}},
        {"SetNT(job, 0) takes the first arc of the job", {{'S', 0}}, {9, 11, 13}},
        {"SetNT again after NextOp moved the path", {{'S', 121}, {'N', 111, 131}, {'S', 122}}, {9, 12}},
        {"SetNT again after a reload", {{'S', 121}, {'R', 0}, {'S', 122}}, {9, 12}},
    };
    // Each case gets a freshly loaded engine, so selections from one case never carry into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Loaded(*this);
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case 'S':
                    Steps(*e).SetNT(1, s.op);
                    break;
                case 'N':
                    EXPECT_EQ(e->NextOp(s.op), s.answer) << "NextOp " << s.op;
                    break;
                case 'P':
                    EXPECT_EQ(e->PrevOp(s.op), s.answer) << "PrevOp " << s.op;
                    break;
                case 'R':
                    // 'R' repeats the load and rebuilds both indexes before the next step.
                    Steps(*e).LoadJobList(true);
                    Steps(*e).CreateOpIndex();
                    Steps(*e).CreateNtIndex();
                    break;
            }
        }
        std::set<int> path;
        for (const TNtRec& arc : e->plan().fJobList[0].nt) {
            // selected must be exactly 0 or 1; the arcs marked 1 form the path compared below.
            EXPECT_TRUE(arc.selected == 0 || arc.selected == 1) << arc.id;
            if (arc.selected == 1) path.insert(arc.id);
        }
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(NetworkTest, SetNTiSelectsByPosition) {
    Load({{9, 1, 1, 6, 2, {91}},
          {10, 1, 1, 1, 2, {101, 102}},
          {11, 1, 2, 2, 3, {111}},
          {12, 1, 2, 2, 4, {121, 122}},
          {13, 1, 3, 3, 5, {131}}});
    // The list order is D, B, C, E, A, so position 2 is C.
    auto e = Loaded(*this);
    Steps(*e).SetNTi(0, 2);  // C
    // aOldNt records the id of the arc selected, 12 for C.
    EXPECT_EQ(e->plan().aOldNt, 12);
    std::set<int> path;
    for (const TNtRec& arc : e->plan().fJobList[0].nt)
        if (arc.selected == 1) path.insert(arc.id);
    // C enters from node 2, and E is the first arc listed into node 2, so the path is E then C.
    EXPECT_EQ(path, (std::set<int>{9, 12}));
    // Position 9 does not exist in job 0 and job index 3 does not exist, so neither call changes
    // aOldNt.
    Steps(*e).SetNTi(0, 9);  // no such arc: nothing changes
    Steps(*e).SetNTi(3, 0);
    EXPECT_EQ(e->plan().aOldNt, 12);
}

}  // namespace
}  // namespace merota
