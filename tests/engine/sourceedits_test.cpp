/*
 * Exercises the source-table editors against a test database filled by the engine's own generator
 * with a fixed seed, so the expected ids and rows are known. The job editor saves a job, a
 * sequence and an operation together. It takes each new id as one above the highest in its table
 * at that insert, and gives a new arc fresh nodes above the highest node. Its deletes run all or
 * nothing, and its tidy-up removes orphans. The dependence editor rewires arcs on a working copy
 * that reaches tnetwork only through NetUpdate and is dropped by Forget. The workplace editor is
 * checked for its field rules, next-free ids and exception-day saves within a date window.
 */
#include "engine/exchange/sourceedits.h"

#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/testdata.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace merota {
namespace {

using test::Rows;

// The calendar year that is generated and used in every date below. The expected rows spell out
// 2030, so changing this means changing them too.
constexpr int kYear = 2030;

// The source tables after "generate small" with a fixed seed: jobs 1..20 and
// the extra job 21 (arcs 21..23 over nodes up to 2024, operations up to 21023).
class SourceEdits : public test::DatabaseSuite {
protected:
    void SetUp() override {
        engine_.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine_).fServer = 2;
        // Empties these two tables before generating, so rows left by an earlier test do not carry
        // over.
        db_->exec(QStringLiteral("delete from tpause; delete from m_net_tmp"));
        // Seed 7 makes the generated ids the same on every run, and the tests rely on them: jobs
        // up to 21, arcs up to 23, nodes up to 2024, operations up to 21023.
        TestDataRandom rnd(7);
        engine_.Gen_Days(kYear);
        engine_.Gen_machines();
        engine_.Gen_Jobs(rnd, kYear);
    }

    // Reads the first column of the first row as a number. Rows returns each row as its columns
    // joined by blanks, so count queries give a single value.
    static int Count(const QString& sql) { return Rows(db_->db(), sql).value(0).toInt(); }

    static TSrcJob NewJob() {
        TSrcJob j;
        // The blanks around the name are stored trimmed, as the row read back in the first test
        // shows.
        j.name = QStringLiteral(" New job ");
        j.start = QDate(kYear, 3, 1);
        j.stop = QDate(kYear, 3, 4);
        return j;
    }
    static TSrcSequence NewSeq() {
        TSrcSequence s;
        s.name = QStringLiteral("New seq");
        s.product = QStringLiteral("P");
        return s;
    }
    static TSrcOperation NewOp(int ix) {
        TSrcOperation o;
        o.name = QStringLiteral("op");
        o.wkpId = 3;
        o.ix = ix;
        // The fraction is dropped on save: the stored opr_td is 30.
        o.td = 30.7;
        o.tij = 45;
        return o;
    }

    TF_JobUnit engine_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(SourceEdits, NewJobSequenceAndOperationGetTheNextIds) {
    TJobSourceEdits e(db_->db());
    ASSERT_TRUE(e.Init());
    TSrcJob job = NewJob();
    TSrcSequence seq = NewSeq();
    TSrcOperation op = NewOp(1);
    ASSERT_TRUE(e.Save(job, seq, op));
    // Each id is one above the generated maximum: job 21, arc and sequence 23, operation 21023.
    // The arc's nodes 2025 and 2026 lie above the highest node 2024.
    EXPECT_EQ(job.id, 22);
    EXPECT_EQ(seq.id, 24);
    EXPECT_EQ(seq.netId, 24);
    EXPECT_EQ(op.id, 21024);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select net_job_id, net_a_id, net_b_id from tnetwork where net_id=24")),
              QStringList{QStringLiteral("22 2025 2026")});
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select job_name, job_start, job_stop from tjob where job_id=22")),
              QStringList{QStringLiteral("New job 2030-03-01T00:00:00.000 2030-03-04T00:00:00.000")});
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select seq_net_id, seq_name from tsequence where seq_id=24")),
              QStringList{QStringLiteral("24 New seq")});
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij "
                                             "from toperation where opr_id=21024")),
              QStringList{QStringLiteral("24 3 1 30 45")});
    EXPECT_EQ(e.MaxOprIx(24), 1);

    // The next operation of the same sequence: no second job, sequence or arc.
    TSrcOperation second = NewOp(2);
    // job and seq now carry the ids they got above, so this Save only adds the operation, and the
    // job and arc counts stay at 22 and 24.
    ASSERT_TRUE(e.Save(job, seq, second));
    EXPECT_EQ(second.id, 21025);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjob")), 22);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tnetwork")), 24);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select opr_id, opr_ix from toperation where opr_seq_id=24 order by opr_id")),
              (QStringList{QStringLiteral("21024 1"), QStringLiteral("21025 2")}));
    // A successful save raises no message box.
    EXPECT_TRUE(sink_->boxes.empty());
}

// Rows are added after Init, yet the ids follow them, so the maxima are read at each insert and
// not kept from Init.
TEST_F(SourceEdits, IdsLookAtTheTablesAtEachInsert) {
    TJobSourceEdits e(db_->db());
    ASSERT_TRUE(e.Init());
    // Written after the editor opened: a job, an arc with higher nodes and an operation.
    db_->exec(QStringLiteral(
        "insert into tjob (job_id, job_name) values (30, 'other');"
        "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (40, 30, 5000, 5001);"
        "insert into tsequence (seq_id, seq_net_id, seq_name) values (40, 40, 'x');"
        "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) values (30000, 40, 1, 1, 5, 5)"));
    TSrcJob job = NewJob();
    TSrcSequence seq = NewSeq();
    TSrcOperation op = NewOp(1);
    ASSERT_TRUE(e.Save(job, seq, op));
    EXPECT_EQ(job.id, 31);
    EXPECT_EQ(seq.id, 41);
    // Arc 41 takes nodes 5002 and 5003, above the 5001 inserted after Init.
    EXPECT_EQ(op.id, 30001);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select net_a_id, net_b_id from tnetwork where net_id=41")),
              QStringList{QStringLiteral("5002 5003")});
}

TEST_F(SourceEdits, SaveChecksRefuseBadInput) {
    // The fixed now decides the age limit. A stop 731 days back is refused and 729 days back is
    // accepted, so the bound lies between them.
    const QDateTime now(QDate(kYear, 6, 1), QTime(12, 0));
    using F = TJobSourceEdits::Fault;
    struct Case {
        const char* what;
        void (*change)(TSrcJob&, TSrcSequence&, TSrcOperation&);
        F fault;
    } cases[] = {
        {"sound", [](TSrcJob&, TSrcSequence&, TSrcOperation&) {}, F::None},
        {"blank job name", [](TSrcJob& j, TSrcSequence&, TSrcOperation&) { j.name = QStringLiteral("  "); }, F::JobName},
        {"stop 731 days back",
         [](TSrcJob& j, TSrcSequence&, TSrcOperation&) {
             // The start is moved three years back so the stop-before-start check cannot fire in
             // place of the age check.
             j.start = QDate(kYear - 3, 1, 1);
             j.stop = QDate(kYear, 6, 1).addDays(-731);
         },
         F::JobStopTooOld},
        {"stop 729 days back",
         [](TSrcJob& j, TSrcSequence&, TSrcOperation&) {
             j.start = QDate(kYear - 3, 1, 1);
             j.stop = QDate(kYear, 6, 1).addDays(-729);
         },
         F::None},
        {"stop before start", [](TSrcJob& j, TSrcSequence&, TSrcOperation&) { j.stop = j.start.addDays(-1); },
         F::JobStopBeforeStart},
        {"blank sequence name", [](TSrcJob&, TSrcSequence& s, TSrcOperation&) { s.name.clear(); }, F::SeqName},
        {"no workplace", [](TSrcJob&, TSrcSequence&, TSrcOperation& o) { o.wkpId = -1; }, F::OpWorkplace},
        {"index 0", [](TSrcJob&, TSrcSequence&, TSrcOperation& o) { o.ix = 0; }, F::OpIndex},
        {"duration 0", [](TSrcJob&, TSrcSequence&, TSrcOperation& o) { o.td = 0; }, F::OpDuration},
        {"duration and transport 0", [](TSrcJob&, TSrcSequence&, TSrcOperation& o) { o.tij = 0; },
         F::OpDurationTransport},
    };
    // Every case starts from the sound inputs and makes one change, so only one fault can come up.
    for (const Case& c : cases) {
        TSrcJob j = NewJob();
        TSrcSequence s = NewSeq();
        TSrcOperation o = NewOp(1);
        c.change(j, s, o);
        EXPECT_EQ(TJobSourceEdits::Check(j, s, o, now), c.fault) << c.what;
    }
}

TEST_F(SourceEdits, StatusAndFractionsRoundTrip) {
    // The started flag of 5 comes back as 0, while the fractional progress and capacity survive
    // both Load and Save unchanged.
    db_->exec(QStringLiteral("update toperation set opr_started=5, opr_pc=2.5, opr_capacity=0.5 where opr_id=2"));
    TJobSourceEdits e(db_->db());
    ASSERT_TRUE(e.Init());
    std::optional<TSrcOperation> op = e.LoadOperation(2);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->started, 0);
    EXPECT_EQ(op->pc, 2.5);
    EXPECT_EQ(op->cap, 0.5);
    std::optional<TSrcJob> job = e.LoadJob(1);
    std::optional<TSrcSequence> seq = e.LoadSequence(1);
    ASSERT_TRUE(job && seq);
    ASSERT_TRUE(e.Save(*job, *seq, *op));
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select opr_started, opr_pc, opr_capacity from toperation where opr_id=2")),
              QStringList{QStringLiteral("0 2.5 0.5")});
}

// DeleteSequence and DeleteJob are used here without Init.
TEST_F(SourceEdits, DeletesTakeTheRowsBelowAllOrNothing) {
    TJobSourceEdits e(db_->db());
    // The extra job 21 has arcs 21..23, sequences 21..23 and nine operations.
    ASSERT_TRUE(e.DeleteSequence(22));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tnetwork where net_id=22")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from toperation where opr_seq_id=22")), 0);
    // Sequence 21 of the same job keeps its three operations: only the rows under sequence 22 go.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from toperation where opr_seq_id=21")), 3);

    ASSERT_TRUE(e.DeleteJob(21));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tnetwork where net_job_id=21")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tsequence where seq_id between 21 and 23")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from toperation where opr_seq_id between 21 and 23")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjob")), 20);

    // A statement that fails after the first delete: the job stays whole.
    db_->exec(QStringLiteral("rename table toperation to toperation_away"));
    EXPECT_FALSE(e.DeleteJob(5));
    // The table is restored before the assertions, so a failing assertion does not leave the
    // schema broken for the following tests.
    db_->exec(QStringLiteral("rename table toperation_away to toperation"));
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjob where job_id=5")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tnetwork where net_job_id=5")), 1);
}

TEST_F(SourceEdits, TidyUpDeletesJobsWithoutArcsAndEnds) {
    TJobSourceEdits e(db_->db());
    // Removing job 3's only sequence leaves the job with no arc, which the tidy-up must then
    // delete.
    ASSERT_TRUE(e.DeleteSequence(3));  // job 3's only sequence: its arc goes too
    // Imported data may hold an arc without a job id: it is never matched by
    // "in (…)", and must not keep the tidy-up going.
    db_->exec(QStringLiteral("alter table tnetwork modify net_job_id int null"));
    db_->exec(QStringLiteral("insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (90, null, 1, 2)"));
    // A sequence on a missing arc, with its operation.
    db_->exec(QStringLiteral("insert into tsequence (seq_id, seq_net_id, seq_name) values (91, 999, 'lost');"
                             "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) "
                             "values (91000, 91, 1, 1, 5, 5)"));
    const bool ok = e.Konzistencia();
    // The extra arc is removed and the column restored before asserting, so the schema is back as
    // it was even when an assertion fails.
    db_->exec(QStringLiteral("delete from tnetwork where net_id=90; alter table tnetwork modify net_job_id int not null default 0"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjob where job_id=3")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tsequence where seq_id=91")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from toperation where opr_id=91000")), 0);
    // Only job 3 goes; the arc without a job id does not make the tidy-up remove further jobs or
    // fail.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjob")), 20);
    EXPECT_TRUE(sink_->boxes.empty());
}

// The extra job 21: arcs 21 (1022 -> 2024) and 22 (1023 -> 2024) join before
// arc 23 (2024 -> 1025).
TEST_F(SourceEdits, DependenceLinksLiveOnTheCopyUntilOk) {
    // The job editor was opened first: its counters predate the fresh node.
    TJobSourceEdits e(db_->db());
    // Init runs before the node rewiring below, so the job editor's later save must still place a
    // new arc above the node created afterwards.
    ASSERT_TRUE(e.Init());
    TNetSourceEdits n(db_->db());
    // Lists takes a job id and a sequence id. Sequence 23 has sequences 21 and 22 as predecessors,
    // since both of their arcs end at node 2024, and it has no successors.
    std::optional<TNetSourceEdits::TLists> l = n.Lists(21, 23);
    ASSERT_TRUE(l && l->self);
    ASSERT_EQ(l->predecessors.size(), 2u);
    EXPECT_EQ(l->predecessors[0].seqId, 21);
    EXPECT_TRUE(l->successors.empty());

    // 21 loses its successors: it ends at a fresh node.
    l = n.Lists(21, 21);
    ASSERT_TRUE(l && l->self);
    ASSERT_EQ(l->successors.size(), 1u);
    // Arc 21 now ends at a fresh node, so sequence 23 keeps only 22 as a predecessor, but only in
    // the editor's copy.
    ASSERT_TRUE(n.UnlinkSuccessors(*l->self));
    l = n.Lists(21, 23);
    ASSERT_EQ(l->predecessors.size(), 1u);
    EXPECT_EQ(l->predecessors[0].seqId, 22);
    // Cancel: nothing reached tnetwork.
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select net_b_id from tnetwork where net_id=21")),
              QStringList{QStringLiteral("2024")});
    // Forget drops the working copy, so the next Lists starts again from tnetwork.
    n.Forget();

    // Again, and OK: 21 now follows 23.
    l = n.Lists(21, 23);
    ASSERT_TRUE(l && l->self);
    const TNetSourceEdits::TEntry self = *l->self;
    const TNetSourceEdits::TEntry first = l->predecessors[0];
    ASSERT_TRUE(n.UnlinkPredecessor(first));
    // Arc 21 is unhooked from 23's start and placed after 23: it now starts at 23's end node 1025
    // and ends at the fresh node 2025.
    ASSERT_TRUE(n.LinkAsSuccessor(self, first));
    // Only NetUpdate writes the copy's nodes to tnetwork.
    ASSERT_TRUE(n.NetUpdate());
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select net_a_id, net_b_id from tnetwork where net_id=21")),
              QStringList{QStringLiteral("1025 2025")});

    // A Save of sequence 21 afterwards keeps the new nodes.
    std::optional<TSrcJob> job = e.LoadJob(21);
    std::optional<TSrcSequence> seq = e.LoadSequence(21);
    std::optional<TSrcOperation> op = e.LoadOperation(21001);
    ASSERT_TRUE(job && seq && op);
    seq->name = QStringLiteral("renamed");
    // The save rewrites the sequence without putting back the arc's old nodes.
    ASSERT_TRUE(e.Save(*job, *seq, *op));
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select net_a_id, net_b_id, seq_name from tnetwork join tsequence "
                                             "on seq_net_id=net_id where net_id=21")),
              QStringList{QStringLiteral("1025 2025 renamed")});
    // The next new arc starts above the fresh node, not on it.
    TSrcJob j = NewJob();
    TSrcSequence s = NewSeq();
    TSrcOperation o = NewOp(1);
    ASSERT_TRUE(e.Save(j, s, o));
    // The new arc gets nodes 2026 and 2027, above the node 2025 that NetUpdate wrote after Init.
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select net_a_id, net_b_id from tnetwork where net_id=24")),
              QStringList{QStringLiteral("2026 2027")});
}

TEST_F(SourceEdits, DependenceEditorFindsTheArcBySeqNetId) {
    // Imported data: sequence 50 lies on arc 60, sequence 60 on arc 61.
    db_->exec(QStringLiteral(
        "insert into tjob (job_id, job_name) values (40, 'imp');"
        "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (60, 40, 7001, 7002), (61, 40, 7003, 7004);"
        "insert into tsequence (seq_id, seq_net_id, seq_name) values (50, 60, 'first'), (60, 61, 'second')"));
    TNetSourceEdits n(db_->db());
    // Sequence 60 lies on arc 61, so the editor must find its own arc through seq_net_id and not
    // by matching ids. Arc 60 then shows up as the only other arc of the job.
    std::optional<TNetSourceEdits::TLists> l = n.Lists(40, 60);
    ASSERT_TRUE(l && l->self);
    ASSERT_EQ(l->others.size(), 1u);
    // Making the other arc a predecessor moves its end node to self's start: arc 60 now ends at
    // 7003.
    ASSERT_TRUE(n.LinkAsPredecessor(*l->self, l->others[0]));
    ASSERT_TRUE(n.NetUpdate());
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select net_id, net_a_id, net_b_id from tnetwork where net_job_id=40 "
                                             "order by net_id")),
              (QStringList{QStringLiteral("60 7001 7003"), QStringLiteral("61 7003 7004")}));
}

TEST(WorkplaceChecks, DaysAreEightKnownLetters) {
    // Besides these letters, the digit 0 is accepted in a day string, as the sound cases show.
    const QString letters = QStringLiteral("ABCDEF");
    struct Case {
        const char* name;
        const char* days;
        WorkplaceFault fault;
    } cases[] = {
        {"M", "AAAAA00A", WorkplaceFault::None},
        {"M", " aaaaa00f ", WorkplaceFault::None},
        {" ", "AAAAA00A", WorkplaceFault::Name},
        {"M", "AAAAA00", WorkplaceFault::DaysLength},
        {"M", "AAAAA00AA", WorkplaceFault::DaysLength},
        {"M", "AAAAA00X", WorkplaceFault::DaysLetter},
        {"M", "AAAA 00A", WorkplaceFault::DaysLetter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckWorkplaceFields(QString::fromLatin1(c.name), QString::fromLatin1(c.days), letters), c.fault)
            << c.days;
}

TEST_F(SourceEdits, WorkplaceInsertTakesTheNextFreeId) {
    TWorkplaceSourceEdits w(db_->db());
    ASSERT_TRUE(w.Init());
    EXPECT_EQ(w.DayLetters(), QStringLiteral("ABCDEF"));
    // Row 31 is inserted after Init, and Insert still finds the next free id, 32, instead of the
    // id that was set in wp.
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_name) values (31, 'meanwhile')"));
    TSrcWorkplace wp;
    wp.id = w.fInitID + 1;
    wp.name = QStringLiteral("New");
    wp.days = QStringLiteral("AAAAA00A");
    wp.capacity = 2.5;
    ASSERT_TRUE(w.Insert(wp));
    EXPECT_EQ(wp.id, 32);
    EXPECT_EQ(w.CountOperations(3), Count(QStringLiteral("select count(*) from toperation where opr_wkp_id=3")));
    ASSERT_TRUE(w.Delete(32));
    // After the delete, Load returns nothing for the id.
    EXPECT_FALSE(w.Load(32));
}

// Workplace 4's exceptions: one a year before the dialog's window, two in it;
// workplace 5 has one of its own.
class ExtraDays : public SourceEdits {
protected:
    void SetUp() override {
        SourceEdits::SetUp();
        // Workplace 4 has one row before the window starting at from_ and two inside it. The row
        // for workplace 5 shows that a save touches only its own workplace.
        db_->exec(QStringLiteral("delete from tpause; insert into tpause (pa_ma, pa_day, pa_daytype) values "
                                 "(4, '2030-02-03', '0'), (4, '2030-02-01', 'B'), (4, '2020-01-01', 'A'), "
                                 "(5, '2030-02-01', 'A')"));
    }
    QStringList Stored() const {
        // A missing pa_c_date is shown as a hyphen so that untouched rows can be told apart from
        // rows the save wrote.
        return Rows(db_->db(), QStringLiteral("select pa_ma, pa_day, pa_daytype, coalesce(pa_c_date, '-') from tpause "
                                              "order by pa_ma, pa_day"));
    }
    const QDate from_{2029, 1, 1};
};

// Edited, removed, added and blank rows in one save; what lies before the
// window and other workplaces' rows stay.
TEST_F(ExtraDays, SaveMakesTheListTheWorkplacesExceptions) {
    TWorkplaceSourceEdits w(db_->db());
    auto rows = w.LoadExtraDays(4, from_);
    ASSERT_TRUE(rows.has_value());
    // Only the two rows from from_ onward are loaded, ordered by day, so the 2020 row is left out.
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].day, QDate(2030, 2, 1));
    EXPECT_EQ((*rows)[0].daytype, QStringLiteral("B"));
    const int kept = (*rows)[0].id;

    // The first row keeps its id and moves to a new day, the blank row is skipped, and the new
    // row's day type is given with blanks and in lower case. The 2030-02-03 row is left out, so
    // the save deletes it.
    std::vector<TExtraDayRow> edited = {{kept, QDate(2030, 2, 2), QStringLiteral("c")},
                                        {0, QDate(), QString()},
                                        {0, QDate(2030, 3, 1), QStringLiteral(" a ")}};
    const TExtraDaysSave saved = w.SaveExtraDays(4, from_, edited);
    ASSERT_TRUE(saved.ok);
    EXPECT_TRUE(sink_->boxes.empty());
    // Written rows come back with upper-case day types and a pa_c_date, while the 2020 row and
    // workplace 5's row stay as they were.
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("4 2020-01-01 A -"), QStringLiteral("4 2030-02-02 C 2030.02.02"),
                                     QStringLiteral("4 2030-03-01 A 2030.03.01"), QStringLiteral("5 2030-02-01 A -")}));
    // The kept id still names the moved row, so an edited row is updated in place rather than
    // deleted and inserted again.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tpause where pa_id=%1 and pa_day='2030-02-02'").arg(kept)), 1);
    ASSERT_EQ(saved.extra.size(), 2u);
    // The returned exceptions give each day in minutes, from the day converted to an engine date
    // and time, and give its day type in upper case.
    EXPECT_EQ(saved.extra[0].day, DtToMin(DateToDt(QDate(2030, 2, 2))));
    EXPECT_EQ(saved.extra[0].daytype.toQString(), QStringLiteral("C"));
    EXPECT_EQ(saved.extra[1].daytype.toQString(), QStringLiteral("A"));
}

// A refused list names its row in the box and writes nothing.
TEST_F(ExtraDays, FaultyRowsAreRefusedWithTheirReason) {
    struct Case {
        std::vector<TExtraDayRow> rows;
        int badRow;
        const char* says;
    } cases[] = {
        {{{0, QDate(2030, 4, 1), QStringLiteral("A")}, {0, QDate(2030, 4, 2), QStringLiteral("X")}}, 1,
         "row 2: \"X\" on 2030-04-02 is not a day type; use 0 (no work) or one of A, B, C, D, E, F."},
        {{{0, QDate(2030, 4, 1), QStringLiteral("AB")}}, 0, "row 1: \"AB\" on 2030-04-01 is not a day type"},
        {{{0, QDate(), QStringLiteral("A")}}, 0, "row 1: the day is missing."},
        {{{0, QDate(2030, 4, 1), QStringLiteral(" ")}}, 0, "row 1: 2030-04-01 has no day type"},
        {{{0, QDate(2030, 4, 1), QStringLiteral("A")}, {0, QDate(), QString()}, {0, QDate(2030, 4, 1), QStringLiteral("0")}},
         2, "row 3: 2030-04-01 is already row 1"},
    };
    TWorkplaceSourceEdits w(db_->db());
    const QStringList before = Stored();
    for (const Case& c : cases) {
        // The box list is cleared on each pass, so every case must raise exactly one box of its
        // own.
        sink_->boxes.clear();
        const TExtraDaysSave saved = w.SaveExtraDays(4, from_, c.rows);
        EXPECT_FALSE(saved.ok) << c.says;
        EXPECT_EQ(saved.badRow, c.badRow) << c.says;
        ASSERT_EQ(sink_->boxes.size(), 1u) << c.says;
        EXPECT_TRUE(sink_->boxes[0].text.contains(QString::fromUtf8(c.says))) << sink_->boxes[0].text.toStdString();
        // A refused save leaves tpause exactly as it was before any case ran.
        EXPECT_EQ(Stored(), before) << c.says;
    }
}

}  // namespace
}  // namespace merota
