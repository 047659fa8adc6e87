/*
 * Tests the test-data generators of TF_JobUnit against a real database. These are the small set
 * (Gen_Days, Gen_machines, Gen_Jobs), the big set at two scales (BigGen_*) and addExtraJob, which
 * adds one job whose two branches meet. Each test runs a generator and reads the tables back
 * through Count, Ops and Arcs, checking names, id layouts, duration bands, transport and setting
 * times. ScriptedRandom replaces the seeded TestDataRandom through its virtual Random, so redraws
 * of a colliding workplace can be forced. Further tests check that a failure leaves no
 * half-written set, that one seed always gives the same tables and that the year defaults to the
 * current one.
 */
#include "engine/exchange/testdata.h"

#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace merota {
namespace {

using test::TestDatabase;

// A fixed year makes every generated date comparable exactly; only the last test leaves the year
// to its default.
constexpr int kYear = 2030;

// Draws scripted per range: a fixed value for the ranges named, and for every
// other range 0, 1, 2 ... in turn. Makes a redraw happen on purpose.
class ScriptedRandom : public TestDataRandom {
public:
    // fixed_ maps a range size n to the value every draw in that range returns.
    explicit ScriptedRandom(std::initializer_list<std::pair<const int, int>> fixed) : fixed_(fixed) {}
    int Random(int n) override {
        // A redraw that can never succeed fails the test instead of hanging it.
        if (++draws_ > 1000000) throw std::runtime_error("endless redraw");
        // A range of at most one value can only give 0; the draw still counts toward the
        // endless-redraw limit.
        if (n <= 1) return 0;
        const auto it = fixed_.find(n);
        if (it != fixed_.end()) return it->second;
        // Unfixed ranges keep their own counter, so draws cycle, for n = 3 giving 0, 1, 2, 0, 1
        // ... Two draws in a row in one range therefore always differ.
        return next_[n]++ % n;
    }

private:
    std::map<int, int> fixed_;
    std::map<int, int> next_;
    int draws_ = 0;
};

// One toperation row, fields in the order of the columns Ops selects.
struct Op {
    int id, seq, wkp, ix, td, tij, ts;
    QString name;
    double pc;
};

// One tnetwork row: its id, its job and the nodes a and b it joins.
struct Arc {
    int id, job, a, b;
};

// Midnight of the given day, the form job start and stop columns are compared in.
QDateTime At(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

class TestDataGen : public test::DatabaseSuite {
protected:
    void SetUp() override {
        // Every table a generator writes is emptied. Tests with several cases call SetUp again so
        // each case starts from these empty tables.
        db_->exec(QStringLiteral(
            "delete from tdays; delete from tholiday; delete from tworkplace; delete from tjob; "
            "delete from tnetwork; delete from tsequence; delete from toperation"));
        engine_.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine_).fServer = 2;
    }

    // With no condition the count covers the whole table; a failed query is reported by
    // EXPECT_TRUE and then reads as 0.
    static int Count(const QString& table, const QString& where = QString()) {
        QSqlQuery q(db_->db());
        const QString sql = QStringLiteral("select count(*) from ") + table +
                            (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
        EXPECT_TRUE(q.exec(sql) && q.next()) << sql.toStdString();
        return q.value(0).toInt();
    }

    // The condition is always appended after "where", so the default "1=1" selects every row.
    static std::vector<Op> Ops(const QString& where = QStringLiteral("1=1")) {
        std::vector<Op> ops;
        QSqlQuery q(db_->db());
        EXPECT_TRUE(
            q.exec(QStringLiteral("select opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij, opr_ts, "
                                  "opr_name, opr_pc from toperation where ") +
                   where + QStringLiteral(" order by opr_id")))
            << q.lastError().text().toStdString();
        while (q.next())
            ops.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                           q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toString(),
                           q.value(8).toDouble()});
        return ops;
    }

    static std::vector<Arc> Arcs(const QString& where) {
        std::vector<Arc> arcs;
        QSqlQuery q(db_->db());
        EXPECT_TRUE(
            q.exec(QStringLiteral("select net_id, net_job_id, net_a_id, net_b_id from tnetwork where ") +
                   where + QStringLiteral(" order by net_id")));
        while (q.next())
            arcs.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()});
        return arcs;
    }

    // Operations grouped by sequence, each group in index order.
    static std::map<int, std::vector<Op>> BySequence(const std::vector<Op>& ops) {
        // std::map keeps the groups in sequence id order, so loops over groups walk sequences in
        // ascending id.
        std::map<int, std::vector<Op>> groups;
        for (const Op& op : ops) groups[op.seq].push_back(op);
        for (auto& [seq, group] : groups)
            std::sort(group.begin(), group.end(), [](const Op& x, const Op& y) { return x.ix < y.ix; });
        return groups;
    }

    // Every table the generators write, as text, to compare two runs.
    static QString Dump() {
        // Each row's fields are joined by '|' and every table ends with a newline, so an empty
        // table still shows in the text and a row cannot move between tables unnoticed.
        QString out;
        for (const char* sql :
             {"select * from tdays order by wd_type", "select * from tholiday order by hd_day",
              "select * from tworkplace order by wkp_id", "select * from tjob order by job_id",
              "select * from tnetwork order by net_id", "select * from tsequence order by seq_id",
              "select * from toperation order by opr_id"}) {
            QSqlQuery q(db_->db());
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql)));
            const int columns = q.record().count();
            while (q.next())
                for (int c = 0; c < columns; ++c) out += q.value(c).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
        return out;
    }

    TF_JobUnit engine_;
};

TEST_F(TestDataGen, SmallSetTables) {
    // A fixed seed; the checks below hold for any draw, so they test the rules rather than one
    // outcome.
    TestDataRandom rnd(7);
    engine_.Gen_Days(kYear);
    engine_.Gen_machines();
    engine_.Gen_Jobs(rnd, kYear);

    // Six day types A to F, each checked for its letter, its name and its interval text exactly.
    const std::vector<std::vector<const char*>> days = {
        {"A", "24h", "06:00-06:00"},
        {"B", "24hp", "06:00-12:00, 12:30-18:00, 18:30-22:00, 22:00-04:00, 04:30-06:00"},
        {"C", "16h", "06:00-22:00"},
        {"D", "16hp", "06:00-12:00, 12:30-18:00, 18:30-22:00"},
        {"E", "8h", "06:00-14:00"},
        {"F", "8hp", "06:00-12:00, 12:30-14:30"},
    };
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select wd_type, wd_name, wd_intervals from tdays order by wd_type")));
    for (const auto& d : days) {
        ASSERT_TRUE(q.next());
        for (int c = 0; c < 3; ++c) EXPECT_EQ(q.value(c).toString(), QString::fromLatin1(d[c]));
    }
    EXPECT_FALSE(q.next());

    ASSERT_TRUE(q.exec(QStringLiteral("select hd_day from tholiday order by hd_day")));
    // Only the two New Year days of kYear and kYear + 1 are holidays.
    for (const QDate& d : {QDate(kYear, 1, 1), QDate(kYear + 1, 1, 1)}) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toDate(), d);
    }
    EXPECT_FALSE(q.next());

    EXPECT_EQ(Count(QStringLiteral("tworkplace")), 30);
    // All 30 workplaces have ids 1 to 30, code id + 2000, name Workplace-id and days AAAAA000.
    EXPECT_EQ(Count(QStringLiteral("tworkplace"),
                    QStringLiteral("wkp_id between 1 and 30 and wkp_code = cast(wkp_id + 2000 as char) and "
                                   "wkp_name = concat('Workplace-', wkp_id) and wkp_days = 'AAAAA000'")),
              30);

    // The table holds 21 jobs, but only ids 1 to 20 are checked for name and dates here.
    EXPECT_EQ(Count(QStringLiteral("tjob")), 21);
    ASSERT_TRUE(
        q.exec(QStringLiteral("select job_id, job_name, job_start, job_stop from tjob where job_id <= 20 "
                              "order by job_id")));
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), i);
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("Job-%1").arg(i));
        EXPECT_EQ(q.value(2).toDateTime(), At(kYear, 1, 1));
        EXPECT_EQ(q.value(3).toDateTime(), At(kYear, 1, 2));
    }
    // Arc n belongs to job n and runs from node n to node n + 1000.
    EXPECT_EQ(
        Count(QStringLiteral("tnetwork"),
              QStringLiteral("net_id between 1 and 20 and net_job_id = net_id and net_a_id = net_id and "
                             "net_b_id = net_id + 1000")),
        20);
    EXPECT_EQ(Count(QStringLiteral("tsequence"),
                    QStringLiteral("seq_id between 1 and 20 and seq_net_id = seq_id and seq_name = "
                                   "concat('Seq-', seq_id) and seq_product = concat('Produkt-', seq_id) and "
                                   "seq_pc = 1")),
              20);
}

TEST_F(TestDataGen, SmallSetOperations) {
    TestDataRandom rnd(7);
    engine_.Gen_Jobs(rnd, kYear);
    const std::vector<Op> ops = Ops(QStringLiteral("opr_seq_id <= 20"));

    // Ids run from 2 without gaps, in job order.
    int expectedId = 2;
    int previousTs = 0;
    for (const Op& op : ops) {
        EXPECT_EQ(op.id, expectedId++);
        EXPECT_EQ(op.name, QStringLiteral("op-%1_%2").arg(op.seq).arg(op.id));
        // pc follows from the run time: a td of 250 gives 3.5.
        EXPECT_DOUBLE_EQ(op.pc, op.td / 100.0 + 1) << op.id;
        // Workplaces 17..30 take the setting time of the operation written before.
        if (op.wkp > 16) {
            EXPECT_EQ(op.ts, previousTs) << op.id;
        } else if (op.td > 7) {
            EXPECT_GE(op.ts, 0);
            EXPECT_LT(op.ts, op.td / 7) << op.id;
        } else {
            EXPECT_EQ(op.ts, 0) << op.id;
        }
        // Remembered for the rule that workplaces 17 to 30 copy the setting time of the row
        // written before.
        previousTs = op.ts;
    }

    struct Band {
        int fromWp, toWp, tdMin, tdMax;
        bool longTransport;  // tij may exceed td
    } bands[] = {{1, 9, 5, 484, true}, {10, 16, 5, 704, true}, {17, 30, 5, 64, false}};
    const auto groups = BySequence(ops);
    ASSERT_EQ(groups.size(), 20u);
    for (const auto& [seq, group] : groups) {
        // Each of the 20 sequences has 2 to 10 operations, indexed 1, 2, ... without gaps.
        EXPECT_GE(group.size(), 2u) << seq;
        EXPECT_LE(group.size(), 10u) << seq;
        for (std::size_t k = 0; k < group.size(); ++k) {
            const Op& op = group[k];
            EXPECT_EQ(op.ix, static_cast<int>(k) + 1);
            if (k > 0) {
                // Two operations in a row never share a workplace.
                EXPECT_NE(op.wkp, group[k - 1].wkp) << op.id;
            }
            const Band* band = nullptr;
            for (const Band& b : bands)
                if (op.wkp >= b.fromWp && op.wkp <= b.toWp) band = &b;
            ASSERT_NE(band, nullptr) << op.id << " on workplace " << op.wkp;
            EXPECT_GE(op.td, band->tdMin) << op.id;
            EXPECT_LE(op.td, band->tdMax) << op.id;
            const bool last = k + 1 == group.size();
            if (band->longTransport && !last) {
                EXPECT_GE(op.tij, op.td) << op.id;
                EXPECT_LT(op.tij, 2 * op.td) << op.id;
            } else {
                EXPECT_EQ(op.tij, op.td) << op.id;
            }
        }
    }
}

TEST_F(TestDataGen, RedrawsOnlyReachTheFirstTwentyWorkplaces) {
    // Every first draw gives workplace 30, so every second operation collides
    // with its predecessor and is drawn again.
    ScriptedRandom rnd({{10, 0}, {30, 29}});
    engine_.Gen_Jobs(rnd, kYear);
    for (const auto& [seq, group] : BySequence(Ops(QStringLiteral("opr_seq_id <= 20")))) {
        for (const Op& op : group) {
            // Odd indexes keep the fixed workplace 30; each even index collides with it and its
            // redraw lands in 1 to 20.
            if (op.ix % 2 == 1) {
                EXPECT_EQ(op.wkp, 30) << op.id;
            } else {
                EXPECT_GE(op.wkp, 1) << op.id;
                EXPECT_LE(op.wkp, 20) << op.id;
            }
        }
    }
}

TEST_F(TestDataGen, BigSetAtEachScale) {
    struct Case {
        int jobs, workplaces;
        // For 300 workplaces the draw covers 1 to 190; from 101 on run times reach 124, from 80 to
        // 100 they reach 1504, below 80 they reach 784. The x4 case scales each bound by four.
        int drawnTo, shortFrom, longFrom;  // workplace draw 1..drawnTo; bands above shortFrom / from longFrom
    } cases[] = {
        {500, 300, 190, 101, 80},     // the usual size
        {2000, 1200, 760, 401, 320},  // x4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jobs);
        TestDataRandom rnd(11);
        // Exceptions of the old workplaces go with them.
        db_->exec(
            QStringLiteral("insert into tpause (pa_ma, pa_day, pa_daytype) values (900, '2030-01-02', '0')"));
        engine_.BigGen_Days(kYear);
        // The default BigGen_machines is checked at 300 workplaces; other sizes pass their count.
        if (c.workplaces == 300)
            engine_.BigGen_machines();
        else
            engine_.BigGen_machines(c.workplaces);
        engine_.BigGen_Jobs(rnd, c.jobs, c.workplaces, kYear);

        // The tpause row of workplace 900 is gone after the run, the old workplaces' exceptions
        // going with them.
        EXPECT_EQ(Count(QStringLiteral("tpause")), 0);
        // Three holidays, the last on 2032-01-01.
        EXPECT_EQ(Count(QStringLiteral("tholiday")), 3);
        EXPECT_EQ(Count(QStringLiteral("tholiday"), QStringLiteral("hd_day = '2032-01-01'")), 1);
        EXPECT_EQ(Count(QStringLiteral("tdays")), 6);
        EXPECT_EQ(Count(QStringLiteral("tworkplace"),
                        QStringLiteral("wkp_code = cast(wkp_id + 1000 as char) and wkp_name = "
                                       "concat('Workplace-', wkp_id)")),
                  c.workplaces);
        EXPECT_EQ(Count(QStringLiteral("tjob"),
                        QStringLiteral("job_name = concat('Job-', job_id) and job_start = "
                                       "'2030-01-01 00:00:00' and job_stop = '2030-01-02'")),
                  c.jobs);
        // Job j owns arc 10 * j, which runs from node 10 * j + 1 to node 10 * j + 2.
        EXPECT_EQ(Count(QStringLiteral("tnetwork"),
                        QStringLiteral(
                            "net_id = 10 * net_job_id and net_a_id = net_id + 1 and net_b_id = net_id + 2")),
                  c.jobs);
        EXPECT_EQ(Count(QStringLiteral("tsequence"),
                        QStringLiteral(
                            "seq_net_id = seq_id and seq_id % 10 = 0 and seq_name = concat('Seq-', seq_id) "
                            "and seq_product = concat('Produkt-', seq_id + 1) and seq_pc = 1")),
                  c.jobs);

        const auto groups = BySequence(Ops());
        ASSERT_EQ(groups.size(), static_cast<std::size_t>(c.jobs));
        std::size_t total = 0;
        int maxWp = 0;
        for (const auto& [seq, group] : groups) {
            // Sequence ids are multiples of ten and give their job as seq / 10.
            ASSERT_EQ(seq % 10, 0);
            const int job = seq / 10;
            EXPECT_GE(group.size(), 2u) << seq;
            EXPECT_LE(group.size(), 21u) << seq;
            total += group.size();
            for (std::size_t k = 0; k < group.size(); ++k) {
                const Op& op = group[k];
                const int g = static_cast<int>(k) + 1;
                EXPECT_EQ(op.ix, g);
                // Operation ids are the index plus 1000 times the job: job 3's second operation is
                // 3002.
                EXPECT_EQ(op.id, g + 1000 * job);
                EXPECT_EQ(op.name, QStringLiteral("op-%1").arg(op.id));
                EXPECT_GE(op.wkp, 1);
                EXPECT_LE(op.wkp, c.drawnTo);
                maxWp = std::max(maxWp, op.wkp);
                if (k > 0) {
                    EXPECT_NE(op.wkp, group[k - 1].wkp) << op.id;
                }
                // For the 300-workplace case, workplace 120 allows up to 124, workplace 90 up to
                // 1504 and workplace 50 up to 784.
                const int tdMax = op.wkp >= c.shortFrom ? 124 : op.wkp >= c.longFrom ? 1504 : 784;
                EXPECT_GE(op.td, 5) << op.id;
                EXPECT_LE(op.td, tdMax) << op.id;
                EXPECT_EQ(op.ts, op.td) << op.id;
                // Short runs under 20 minutes have tij equal to td; longer ones draw tij in [td,
                // 1.5 * td).
                if (op.td < 20) {
                    EXPECT_EQ(op.tij, op.td) << op.id;
                } else {
                    EXPECT_GE(op.tij, op.td) << op.id;
                    EXPECT_LT(op.tij, op.td + op.td / 2) << op.id;
                }
                EXPECT_DOUBLE_EQ(op.pc, op.td / 100.0 + 1) << op.id;
            }
        }
        // Each workplace really uses its band: its longest run is beyond the
        // top of the band below.
        std::map<int, std::pair<int, int>> perWp;  // workplace -> (operations, longest td)
        for (const auto& [seq, group] : groups) {
            for (const Op& op : group) {
                auto& [n, longest] = perWp[op.wkp];
                ++n;
                longest = std::max(longest, op.td);
            }
        }
        for (const auto& [wp, stats] : perWp) {
            // below is the top of the next lower band: 0 for the short band, 784 for the long
            // band, 124 for the rest.
            const int below = wp >= c.shortFrom ? 0 : wp >= c.longFrom ? 784 : 124;
            // Only workplaces with at least ten operations are held to the rule.
            if (stats.first >= 10) {
                EXPECT_GT(stats.second, below) << "workplace " << wp;
            }
        }

        // About 11.5 operations a job; the draw reaches the top of its range.
        EXPECT_GT(total, static_cast<std::size_t>(c.jobs) * 10);
        EXPECT_LT(total, static_cast<std::size_t>(c.jobs) * 13);
        EXPECT_GT(maxWp, c.drawnTo - 10);
        // fGen keeps the last job id written and the last operation id, which is the largest id in
        // toperation.
        EXPECT_EQ(engine_.plan().fGen.job_id, c.jobs);
        EXPECT_EQ(engine_.plan().fGen.opr_id, Ops().back().id);
    }
}

TEST_F(TestDataGen, ExtraJobJoinsTwoBranches) {
    struct Case {
        const char* name;
        // fixture holds SQL run before addExtraJob; a, b and c are the expected new job id, the
        // first arc and sequence id, and the base node id.
        const char* fixture;
        int a, b, c;
        bool adversarial;  // every first workplace draw gives workplace 1, every run time 304 and setting
                           // time 59
    } cases[] = {
        {"empty tables", "", 1, 1, 1, false},
        {"after data",
         "insert into tjob (job_id, job_name) values (3, 'x'), (7, 'y');"
         "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (12, 7, 40, 41), (5, 3, 2, "
         "1033);"
         "insert into tsequence (seq_id, seq_net_id) values (12, 12);"
         "insert into toperation (opr_id, opr_seq_id, opr_wkp_id) values (12001, 12, 1)",
         8, 13, 1034, false},
        // Imported data whose sequence ids run past the arc ids: both kinds of
        // id start after the larger maximum.
        {"sequence ids past the arcs",
         "insert into tjob (job_id, job_name) values (1, 'x');"
         "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (4, 1, 1, 2);"
         "insert into tsequence (seq_id, seq_net_id) values (6, 4)",
         2, 7, 3, false},
        {"colliding draws", "", 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls SetUp again to empty the tables left by the previous case.
        SetUp();
        if (*c.fixture) db_->exec(QString::fromLatin1(c.fixture));
        const int jobsBefore = Count(QStringLiteral("tjob"));
        TestDataRandom seeded(3);
        // Built in every case, but used only in the colliding case, where ranges 28, 300 and 60
        // always give their last or first values.
        ScriptedRandom scripted({{28, 0}, {300, 299}, {60, 59}});
        // The cast gives both branches of the conditional the base type, so either generator is
        // passed by reference to TestDataRandom.
        engine_.addExtraJob(c.adversarial ? static_cast<TestDataRandom&>(scripted) : seeded, kYear);

        EXPECT_EQ(Count(QStringLiteral("tjob")), jobsBefore + 1);
        QSqlQuery q(db_->db());
        ASSERT_TRUE(q.exec(
            QStringLiteral("select job_name, job_start, job_stop from tjob where job_id = %1").arg(c.a)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("JobAdd-%1").arg(c.a));
        EXPECT_EQ(q.value(1).toDateTime(), At(kYear, 1, 1));
        EXPECT_EQ(q.value(2).toDateTime(), At(kYear, 1, 3));

        // Two start arcs meet at node c + 1003, one arc leaves it.
        const std::vector<Arc> arcs = Arcs(QStringLiteral("net_job_id = %1").arg(c.a));
        ASSERT_EQ(arcs.size(), 3u);
        // Arcs b and b + 1 start at nodes c + 1 and c + 2 and end at c + 1003; arc b + 2 leaves c
        // + 1003 for c + 4.
        const Arc expected[] = {{c.b, c.a, c.c + 1, c.c + 1003},
                                {c.b + 1, c.a, c.c + 2, c.c + 1003},
                                {c.b + 2, c.a, c.c + 1003, c.c + 4}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(arcs[k].id, expected[k].id);
            EXPECT_EQ(arcs[k].job, expected[k].job);
            EXPECT_EQ(arcs[k].a, expected[k].a);
            EXPECT_EQ(arcs[k].b, expected[k].b);
        }
        EXPECT_EQ(
            Count(QStringLiteral("tsequence"),
                  QStringLiteral("seq_id between %1 and %2 and seq_net_id = seq_id and seq_name = "
                                 "concat('Seq-', seq_id) and seq_product = concat('Produkt-', seq_id) and "
                                 "seq_pc = 1")
                      .arg(c.b)
                      .arg(c.b + 2)),
            3);

        const std::vector<Op> ops = Ops(QStringLiteral("opr_seq_id between %1 and %2").arg(c.b).arg(c.b + 2));
        ASSERT_EQ(ops.size(), 9u);
        std::set<int> workplaces;
        int previousTs = 0;
        for (std::size_t n = 0; n < ops.size(); ++n) {
            const Op& op = ops[n];
            // Three sequences of three operations: k picks the sequence, j the index within it.
            const int k = static_cast<int>(n) / 3, j = static_cast<int>(n) % 3 + 1;
            // With b = 13, the second sequence's third operation is 13013.
            EXPECT_EQ(op.id, 1000 * c.b + 10 * k + j);
            EXPECT_EQ(op.seq, c.b + k);
            EXPECT_EQ(op.ix, j);
            EXPECT_EQ(op.name, QStringLiteral("op-x%1").arg(op.id));
            EXPECT_GE(op.wkp, 1);
            EXPECT_LE(op.wkp, 28);
            workplaces.insert(op.wkp);
            EXPECT_GE(op.td, 5);
            EXPECT_LE(op.td, 304);
            EXPECT_EQ(op.tij, op.td);
            // Above 5 minutes ts stays under both 50 and td / 5; at exactly 5 it repeats the
            // setting time of the row before.
            if (op.td > 5) {
                EXPECT_LE(op.ts, 50);
                EXPECT_LT(op.ts, std::max(1, op.td / 5));
            } else {
                EXPECT_EQ(op.ts, previousTs);
            }
            previousTs = op.ts;
            EXPECT_DOUBLE_EQ(op.pc, op.td / 100.0 + 1);
        }
        // All nine operations use different workplaces, even when every first draw gives workplace
        // 1.
        EXPECT_EQ(workplaces.size(), 9u);
        EXPECT_EQ(engine_.plan().fGen.job_id, c.a);
        // The last operation written is sequence b + 2, index 3: 1000 * b + 23.
        EXPECT_EQ(engine_.plan().fGen.opr_id, 1000 * c.b + 23);
    }
}

TEST_F(TestDataGen, FailuresStopWithAnErrorBox) {
    struct Case {
        const char* name;
        const char* fixture;
        const char* undo;
        const char* boxText;
        int jobsAfter, operationsAfter;
    } cases[] = {
        // The extra job's operation ids follow its arcs; one already in use
        // must not leave a job without operations behind.
        {"operation id in use",
         "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (4, 1, 1, 2);"
         "insert into tsequence (seq_id, seq_net_id) values (6, 4);"
         "insert into toperation (opr_id, opr_seq_id, opr_wkp_id) values (7005, 6, 1)",
         "", "addExtraJob: sequence ids 7..9 or operation ids 7001..7023 are in use", 0, 1},
        // A refused row stops the generator; nothing of the job stays.
        {"operation rows refused", "alter table toperation modify opr_name varchar(3) null",
         "alter table toperation modify opr_name varchar(200) null", "insert into toperation (opr_id", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        db_->exec(QString::fromLatin1(c.fixture));
        auto sink = std::make_shared<RecordingSink>();
        {
            // The sink is scoped to the failing call, so only its box is recorded.
            ScopedMessageSink guard(sink);
            TestDataRandom rnd(1);
            EXPECT_THROW(engine_.addExtraJob(rnd, kYear), CommandAborted);
        }
        // The column is restored before counting, so the counts read a usable table.
        if (*c.undo) db_->exec(QString::fromLatin1(c.undo));
        ASSERT_EQ(sink->boxes.size(), 1u);
        EXPECT_EQ(sink->boxes[0].kind, BoxKind::Error);
        // Every box names the generator first; the case text must appear somewhere after it.
        EXPECT_TRUE(sink->boxes[0].text.startsWith(QStringLiteral("addExtraJob: ")));
        EXPECT_TRUE(sink->boxes[0].text.contains(QString::fromLatin1(c.boxText)))
            << sink->boxes[0].text.toStdString();
        EXPECT_EQ(Count(QStringLiteral("tjob")), c.jobsAfter);
        EXPECT_EQ(Count(QStringLiteral("toperation")), c.operationsAfter);
    }
}

// A generator that fails half way leaves its tables emptied, never half
// filled with jobs that have no operations.
TEST_F(TestDataGen, RefusedRowsLeaveNoHalfSet) {
    // Both job generators get the same refused-name setup, so each must roll back on its own.
    const std::pair<const char*, std::function<void(TF_JobUnit&, TestDataRandom&)>> generators[] = {
        {"small", [](TF_JobUnit& e, TestDataRandom& r) { e.Gen_Jobs(r, kYear); }},
        {"big", [](TF_JobUnit& e, TestDataRandom& r) { e.BigGen_Jobs(r, 50, 300, kYear); }},
    };
    for (const auto& [name, generate] : generators) {
        SCOPED_TRACE(name);
        SetUp();
        db_->exec(
            QStringLiteral("insert into tjob (job_id, job_name) values (99, 'old');"
                           "alter table toperation modify opr_name varchar(3) null"));
        auto sink = std::make_shared<RecordingSink>();
        {
            ScopedMessageSink guard(sink);
            TestDataRandom rnd(1);
            EXPECT_THROW(generate(engine_, rnd), CommandAborted);
        }
        db_->exec(QStringLiteral("alter table toperation modify opr_name varchar(200) null"));
        ASSERT_EQ(sink->boxes.size(), 1u);
        EXPECT_EQ(sink->boxes[0].kind, BoxKind::Error);
        // The old rows are deleted in the generator's transaction: they stay.
        EXPECT_EQ(Count(QStringLiteral("tjob")), 1);
        for (const char* table : {"tnetwork", "tsequence", "toperation"})
            EXPECT_EQ(Count(QString::fromLatin1(table)), 0) << table;
    }
}

TEST_F(TestDataGen, SameSeedGivesSameData) {
    struct Case {
        const char* name;
        bool big;
    } cases[] = {{"small", false}, {"big", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run writes over the previous run's tables, so Dump compares whole sets.
        const auto generate = [&](quint32 seed) {
            TestDataRandom rnd(seed);
            if (c.big)
                engine_.BigGen_Jobs(rnd, 500, 300, kYear);
            else
                engine_.Gen_Jobs(rnd, kYear);
            return Dump();
        };
        // The same seed repeats the text exactly, and a different seed changes it.
        const QString first = generate(5);
        EXPECT_EQ(generate(5), first);
        EXPECT_NE(generate(6), first);
    }
}

TEST_F(TestDataGen, DatesFallInTheCurrentYearByDefault) {
    // Without a year, Gen_Days and addExtraJob both use the current year: holidays on its New Year
    // and the next, and a job starting at its first midnight.
    engine_.Gen_Days();
    TestDataRandom rnd(2);
    engine_.addExtraJob(rnd);
    const int year = QDate::currentDate().year();
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select min(hd_day), max(hd_day) from tholiday")) && q.next());
    EXPECT_EQ(q.value(0).toDate(), QDate(year, 1, 1));
    EXPECT_EQ(q.value(1).toDate(), QDate(year + 1, 1, 1));
    ASSERT_TRUE(q.exec(QStringLiteral("select job_start from tjob")) && q.next());
    EXPECT_EQ(q.value(0).toDateTime(), At(year, 1, 1));
}

}  // namespace
}  // namespace merota
