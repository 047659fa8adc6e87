// Test data: a small set, a big set (scalable for benchmarks) and one extra job
// with a joining network, written straight into the source tables.

#include "engine/exchange/testdata.h"

#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "db/settings.h"
#include "db/batchinsert.h"
#include "engine/core/jobunit.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <vector>

namespace merota {

TestDataRandom::TestDataRandom()
    : gen_(static_cast<quint32>(std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

int TestDataRandom::Random(int n) {
    if (n <= 1) return 0;
    // Rejection keeps the draw uniform: the top values of the generator that
    // would favour small results are drawn again.
    const std::uint64_t range = static_cast<std::uint64_t>(n);
    const std::uint64_t span = std::uint64_t{1} << 32;
    const std::uint64_t limit = span - span % range;
    std::uint64_t x = 0;
    do x = gen_();
    while (x >= limit);
    return static_cast<int>(x % range);
}

int TestDataYear(int year) {
    return year > 0 ? year : QDate::currentDate().year();
}

namespace {

[[noreturn]] void Fail(const QString& operation, const QString& error, const QString& statement) {
    QString text = operation + QStringLiteral(": ") + error;
    if (!statement.isEmpty()) text += QStringLiteral("\r\n") + statement;
    ErrorBox(text);
    throw CommandAborted(text);
}

void Exec(QSqlDatabase db, const QString& operation, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) Fail(operation, q.lastError().text(), sql);
}

// Transactions of the generators open on this thread: an inner one joins the
// outer (a second BEGIN would commit the first).
thread_local int gOpenTransactions = 0;

// Runs `rows` in one transaction: the old rows are deleted in it (truncate
// would commit at once and show a reader empty tables) and the generated rows
// land all together or not at all.
template <class Rows>
void InTransaction(QSqlDatabase db, const QString& operation, Rows rows) {
    if (gOpenTransactions > 0) {
        rows();
        return;
    }
    if (!db.transaction()) Fail(operation, db.lastError().text(), QString());
    struct Depth {
        Depth() { ++gOpenTransactions; }
        ~Depth() { --gOpenTransactions; }
    };
    {
        Depth depth;
        try {
            rows();
        } catch (...) {
            db.rollback();
            throw;
        }
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        Fail(operation, error, QString());
    }
}

int MaxOf(TF_JobUnit& engine, const QString& operation, const QString& sql) {
    QSqlQuery q(engine.database());
    if (!q.exec(sql)) Fail(operation, q.lastError().text(), sql);
    q.next();
    return engine.QInt(QStringLiteral("m"), q);  // NULL of an empty table reads 0
}

// Rows of one generated table, many rows per statement; a refused batch
// stops the generator with its error box.
class RowWriter {
public:
    // `head` is "insert into t (c1,...,cn) values ".
    RowWriter(TF_JobUnit& engine, QString operation, QString head, int columns)
        : operation_(std::move(operation)),
          batch_(engine.database(), std::move(head), columns,
                 BatchInsert::RowsPerStatement(engine.plan().fServer, columns, 500)) {}

    void add(std::initializer_list<QVariant> row) {
        QString error;
        if (!batch_.add(row, &error)) Fail(operation_, error, QString());
    }

    // Writes the rows still collected.
    void finish() {
        QString error;
        if (!batch_.finish(&error)) Fail(operation_, error, QString());
    }

private:
    QString operation_;
    BatchInsert batch_;
};

QDateTime NewYearPlus(int year, int days) {
    return QDateTime(QDate(year, 1, 1).addDays(days), QTime(0, 0), Qt::UTC);
}

QString Num(int n) {
    return QString::number(n);
}

double Pieces(int td) {
    return td / 100.0 + 1;
}  // opr_pc is a real column: no integer division

void GenDays(TF_JobUnit& engine, const QString& operation, int year, int holidayYears) {
    const QSqlDatabase db = engine.database();
    InTransaction(db, operation, [&] {
        Exec(db, operation, QStringLiteral("delete from tDays"));
        Exec(db, operation, QStringLiteral("delete from tholiday"));
        RowWriter days(engine, operation,
                       QStringLiteral("insert INTO tdays (wd_type, wd_name, wd_intervals) VALUES "), 3);
        const char* const rows[][3] = {
            {"A", "24h", "06:00-06:00"},
            {"B", "24hp", "06:00-12:00, 12:30-18:00, 18:30-22:00, 22:00-04:00, 04:30-06:00"},
            {"C", "16h", "06:00-22:00"},
            {"D", "16hp", "06:00-12:00, 12:30-18:00, 18:30-22:00"},
            {"E", "8h", "06:00-14:00"},
            {"F", "8hp", "06:00-12:00, 12:30-14:30"},
        };
        for (const auto& r : rows)
            days.add({QString::fromLatin1(r[0]), QString::fromLatin1(r[1]), QString::fromLatin1(r[2])});
        days.finish();
        const int y = TestDataYear(year);
        QSqlQuery q(db);
        const QString sql = QStringLiteral("insert into tholiday (hd_day) values(:p_d)");
        if (!q.prepare(sql)) Fail(operation, q.lastError().text(), sql);
        for (int k = 0; k < holidayYears; ++k) {
            q.bindValue(QStringLiteral(":p_d"), QDate(y + k, 1, 1));
            if (!q.exec()) Fail(operation, q.lastError().text(), sql);
        }
    });
}

void GenMachines(TF_JobUnit& engine, const QString& operation, int count, int codeOffset) {
    InTransaction(engine.database(), operation, [&] {
        Exec(engine.database(), operation, QStringLiteral("delete from tworkplace"));
        // Exceptions of the old workplaces would land on the new ones with the
        // same ids, or name workplaces that no longer exist.
        Exec(engine.database(), operation, QStringLiteral("delete from tpause"));
        RowWriter wp(engine, operation,
                     QStringLiteral("insert into tworkplace (wkp_id,wkp_code,wkp_name,wkp_days) values "), 4);
        for (int i = 1; i <= count; ++i)
            wp.add(
                {i, Num(i + codeOffset), QStringLiteral("Workplace-") + Num(i), QStringLiteral("AAAAA000")});
        wp.finish();
    });
}

// Inside the generator's transaction: a delete, not truncate (which would
// commit it).
void EmptyJobTables(QSqlDatabase db, const QString& operation) {
    for (const char* table : {"tjob", "tnetwork", "tsequence", "toperation"})
        Exec(db, operation, QStringLiteral("delete from ") + QString::fromLatin1(table));
}

// The writers of the four job tables.
struct JobWriters {
    JobWriters(TF_JobUnit& engine, const QString& operation)
        : jobs(engine, operation,
               QStringLiteral("insert into tjob (job_id,job_name,job_start,job_stop) values "), 4),
          nets(engine, operation,
               QStringLiteral("insert into tnetwork (net_id,net_job_id,net_a_id,net_b_id) values "), 4),
          seqs(
              engine, operation,
              QStringLiteral("insert into tsequence (seq_id,seq_net_id,seq_name,seq_product,seq_pc) values "),
              5),
          ops(engine, operation,
              QStringLiteral(
                  "insert into toperation "
                  "(opr_id,opr_seq_id,opr_wkp_id,opr_ix,opr_td,opr_tij,opr_ts,opr_name,opr_pc) values "),
              9) {}

    void finish() {
        jobs.finish();
        nets.finish();
        seqs.finish();
        ops.finish();
    }

    RowWriter jobs, nets, seqs, ops;
};

}  // namespace

void TF_JobUnit::Gen_Days(int year) {
    GenDays(*this, QStringLiteral("Gen_Days"), year, 2);
}

void TF_JobUnit::BigGen_Days(int year) {
    GenDays(*this, QStringLiteral("BigGen_Days"), year, 3);
}

void TF_JobUnit::Gen_machines() {
    GenMachines(*this, QStringLiteral("Gen_machines"), 30, 2000);
}

void TF_JobUnit::BigGen_machines(int count) {
    GenMachines(*this, QStringLiteral("BigGen_machines"), std::max(0, count), 1000);
}

void TF_JobUnit::Gen_Jobs(TestDataRandom& rnd, int year) {
    const QString operation = QStringLiteral("Gen_Jobs");
    InTransaction(database(), operation, [&] {
        EmptyJobTables(database(), operation);
        const int y = TestDataYear(year);
        const QDateTime start = NewYearPlus(y, 0), stop = NewYearPlus(y, 1);
        JobWriters out(*this, operation);
        int op = 1;  // the first operation gets id 2
        int ts = 0;  // an operation on workplaces 17..30 keeps the previous operation's setting time
        for (int i = 1; i <= 20; ++i) {
            out.jobs.add({i, QStringLiteral("Job-") + Num(i), start, stop});
            out.nets.add({i, i, i, i + 1000});
            out.seqs.add({i, i, QStringLiteral("Seq-") + Num(i), QStringLiteral("Produkt-") + Num(i), 1.0});
            const int count = rnd.Random(9) + 2;
            int previous = 0;  // workplace of the job's previous operation
            for (int j = 1; j <= count; ++j) {
                int w = rnd.Random(10) < 6 ? rnd.Random(30) + 1 : rnd.Random(20) + 1;
                while (w == previous) w = rnd.Random(20) + 1;
                int td = 0, tij = 0;
                if (w > 16) {
                    td = rnd.Random(60) + 5;
                    tij = td;
                } else {
                    td = w >= 10 ? rnd.Random(700) + 5 : rnd.Random(480) + 5;
                    ts = 0;
                    if (td > 7) {
                        ts = rnd.Random(td / 7);
                        if (ts > 100) ts = 0;
                    }
                    tij = td;
                    if (j < count && rnd.Random(10) >= 7) tij = td + rnd.Random(td);
                }
                ++op;
                out.ops.add({op, i, w, j, td, tij, ts,
                             QStringLiteral("op-") + Num(i) + QLatin1Char('_') + Num(op), Pieces(td)});
                previous = w;
            }
        }
        out.finish();
        addExtraJobRows(rnd, year);
    });
}

// The big set at its usual size has 500 jobs and 300 workplaces. For benchmarks
// `jobs` and `workplaces` scale it (x4, x16 ...) with the same shape: the
// workplace draw covers 190 of every 300 workplaces (Random(190) + 1 at 300),
// and the duration bands move with it: above 100 of 300 short runs, 80..100 of
// 300 the long ones, below 80 the middle ones. The bounds are
// workplaces * 190 / 300, * 100 / 300 and * 80 / 300 in integers, so the usual
// size draws exactly 190, 100 and 80.
void TF_JobUnit::BigGen_Jobs(TestDataRandom& rnd, int jobs, int workplaces, int year) {
    const QString operation = QStringLiteral("BigGen_Jobs");
    // Operation ids are g + 1000 * job and must stay within INT; the draw needs
    // two workplaces at least or a redraw could never differ.
    if (jobs < 0 || jobs > 2000000 || workplaces < 4 || workplaces > 3000000)
        Fail(operation, QStringLiteral("jobs must be 0..2000000 and workplaces 4..3000000"), QString());
    const auto scaled = [workplaces](int part) {
        return static_cast<int>(std::int64_t{workplaces} * part / 300);
    };
    const int drawn = scaled(190), shortFrom = scaled(100), longFrom = scaled(80);

    InTransaction(database(), operation, [&] {
        EmptyJobTables(database(), operation);
        const int y = TestDataYear(year);
        const QDateTime start = NewYearPlus(y, 0), stop = NewYearPlus(y, 1);
        JobWriters out(*this, operation);
        fGen = {};
        for (int i = 1; i <= jobs; ++i) {
            const int arc = 10 * i;
            out.jobs.add({i, QStringLiteral("Job-") + Num(i), start, stop});
            out.nets.add({arc, i, arc + 1, arc + 2});
            out.seqs.add({arc, arc, QStringLiteral("Seq-") + Num(arc),
                          QStringLiteral("Produkt-") + Num(arc + 1), 1.0});
            const int count = rnd.Random(20) + 2;
            int previous = 0;
            for (int g = 1; g <= count; ++g) {
                int w = rnd.Random(drawn) + 1;
                while (w == previous) w = rnd.Random(drawn) + 1;
                int td = 0;
                if (w > shortFrom)
                    td = rnd.Random(120) + 5;
                else if (w >= longFrom)
                    td = rnd.Random(1500) + 5;
                else
                    td = rnd.Random(780) + 5;
                const int ts = td;
                int tij = td;
                if (rnd.Random(10) >= 7 && td >= 20) tij = td + rnd.Random(td / 2);
                const int id = g + 1000 * i;
                out.ops.add({id, arc, w, g, td, tij, ts, QStringLiteral("op-") + Num(id), Pieces(td)});
                previous = w;
                fGen.opr_id = id;
            }
            if (i % 100 == 0) progress(operation, i, jobs);
        }
        out.finish();
        fGen.job_id = jobs;
        fGen.net_id = fGen.seq_id = 10 * jobs;
    });
    progress(operation, jobs, jobs);
}

void TF_JobUnit::addExtraJob(TestDataRandom& rnd, int year) {
    InTransaction(database(), QStringLiteral("addExtraJob"), [&] { addExtraJobRows(rnd, year); });
}

void TF_JobUnit::addExtraJobRows(TestDataRandom& rnd, int year) {
    const QString operation = QStringLiteral("addExtraJob");
    const int a = MaxOf(*this, operation, QStringLiteral("select max(job_id) as m from tjob")) + 1;
    // Arc and sequence ids are taken together: in imported data whose
    // sequence ids run past the arc ids, max(net_id) + 1 would be a sequence
    // id already in use.
    const int b =
        std::max(MaxOf(*this, operation, QStringLiteral("select max(net_id) as m from tnetwork")),
                 MaxOf(*this, operation, QStringLiteral("select max(seq_id) as m from tsequence"))) +
        1;
    const int c =
        std::max(MaxOf(*this, operation, QStringLiteral("select max(net_a_id) as m from tnetwork")),
                 MaxOf(*this, operation, QStringLiteral("select max(net_b_id) as m from tnetwork"))) +
        1;
    const std::int64_t firstOp = std::int64_t{1000} * b + 1, lastOp = std::int64_t{1000} * b + 23;
    if (lastOp > 2147483647 || c > 2147483647 - 1003)
        Fail(operation, QStringLiteral("ids out of range (net_id %1, node %2)").arg(b).arg(c), QString());

    // Operation ids follow the arc ids, not their table's maximum: ids already
    // in use would fail the insert half way, so that is checked first.
    {
        QSqlQuery q(database());
        const QString sql = QStringLiteral(
            "select (select count(*) from tsequence where seq_id between :s1 and :s2) + "
            "(select count(*) from toperation where opr_id between :o1 and :o2) as m");
        if (!q.prepare(sql)) Fail(operation, q.lastError().text(), sql);
        q.bindValue(QStringLiteral(":s1"), b);
        q.bindValue(QStringLiteral(":s2"), b + 2);
        q.bindValue(QStringLiteral(":o1"), static_cast<int>(firstOp));
        q.bindValue(QStringLiteral(":o2"), static_cast<int>(lastOp));
        if (!q.exec()) Fail(operation, q.lastError().text(), sql);
        q.next();
        if (QInt(QStringLiteral("m"), q) > 0)
            Fail(operation,
                 QStringLiteral("sequence ids %1..%2 or operation ids %3..%4 are in use")
                     .arg(b)
                     .arg(b + 2)
                     .arg(firstOp)
                     .arg(lastOp),
                 QString());
    }

    const int y = TestDataYear(year);
    JobWriters out(*this, operation);
    out.jobs.add({a, QStringLiteral("JobAdd-") + Num(a), NewYearPlus(y, 0), NewYearPlus(y, 2)});
    // Two branches that join at node c + 1003, then one arc.
    out.nets.add({b, a, c + 1, c + 1003});
    out.nets.add({b + 1, a, c + 2, c + 1003});
    out.nets.add({b + 2, a, c + 1003, c + 4});
    for (int k = 0; k < 3; ++k)
        out.seqs.add({b + k, b + k, QStringLiteral("Seq-") + Num(b + k),
                      QStringLiteral("Produkt-") + Num(b + k), 1.0});
    std::set<int> used;  // nine operations on nine different workplaces
    int ts = 0;
    int id = 0;
    for (int k = 0; k < 3; ++k) {
        for (int j = 1; j <= 3; ++j) {
            int w = rnd.Random(28) + 1;
            while (used.count(w) > 0) w = rnd.Random(25) + 1;
            used.insert(w);
            const int td = rnd.Random(300) + 5;
            const int tij = td;
            if (td > 5) {
                ts = rnd.Random(td / 5);
                if (ts > 50) ts = 0;
            }
            id = 1000 * b + 10 * k + j;
            out.ops.add({id, b + k, w, j, td, tij, ts, QStringLiteral("op-x") + Num(id), Pieces(td)});
        }
    }
    out.finish();
    fGen = {a, b + 2, b + 2, id};
}

void InOneGeneratorTransaction(TF_JobUnit& engine, const QString& operation, const std::function<void()>& work) {
    InTransaction(engine.database(), operation, work);
}

bool ParseJobShop(const QString& text, JobShopInstance* instance, QString* error) {
    const auto failAt = [error](int line, const QString& what) {
        *error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    };
    JobShopInstance r;
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool header = false;
    for (int n = 0; n < lines.size(); ++n) {
        const QStringList words = lines.at(n).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const int line = n + 1;
        std::vector<int> numbers;
        for (const QString& w : words) {
            bool ok = false;
            numbers.push_back(w.toInt(&ok));
            if (!ok) return failAt(line, QStringLiteral("\"%1\" is not a whole number").arg(w));
        }
        if (!header) {
            if (numbers.size() != 2 || numbers[0] < 1 || numbers[1] < 1)
                return failAt(line,
                              QStringLiteral("the first line must give the number of jobs and of machines"));
            if (numbers[0] > kJobShopMaxJobs)
                return failAt(line, QStringLiteral("%1 jobs: at most %2 jobs fit the source tables")
                                        .arg(numbers[0])
                                        .arg(kJobShopMaxJobs));
            if (numbers[1] > kJobShopMaxMachines)
                return failAt(line, QStringLiteral("%1 machines: the planner loads at most %2 workplaces")
                                        .arg(numbers[1])
                                        .arg(kJobShopMaxMachines));
            r.jobs = numbers[0];
            r.machines = numbers[1];
            header = true;
            continue;
        }
        if (static_cast<int>(r.route.size()) == r.jobs)
            return failAt(line, QStringLiteral("more job lines than the %1 jobs announced").arg(r.jobs));
        if (numbers.size() % 2 != 0)
            return failAt(line, QStringLiteral("a job line holds pairs of machine and duration"));
        std::vector<std::pair<int, int>> ops;
        for (std::size_t k = 0; k < numbers.size(); k += 2) {
            const int machine = numbers[k], duration = numbers[k + 1];
            if (machine < 0 || machine >= r.machines)
                return failAt(
                    line,
                    QStringLiteral("machine %1 is not one of 0 .. %2").arg(machine).arg(r.machines - 1));
            if (duration < 0) return failAt(line, QStringLiteral("duration %1 is negative").arg(duration));
            ops.emplace_back(machine, duration);
        }
        r.route.push_back(std::move(ops));
    }
    if (!header) return failAt(1, QStringLiteral("no instance: the file is empty"));
    if (static_cast<int>(r.route.size()) < r.jobs)
        return failAt(
            static_cast<int>(lines.size()),
            QStringLiteral("%1 jobs announced, %2 job lines found").arg(r.jobs).arg(r.route.size()));
    *instance = std::move(r);
    return true;
}

void TF_JobUnit::ImportJobShop(const JobShopInstance& instance, const QDateTime& release) {
    const QString operation = QStringLiteral("ImportJobShop");
    QSqlDatabase db = database();
    // All or nothing: a failure half way leaves the source tables as they were.
    // Hence "delete from" here: "truncate table" would commit the transaction.
    if (!db.transaction()) Fail(operation, db.lastError().text(), QString());
    try {
        ImportJobShopRows(instance, release);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        Fail(operation, error, QString());
    }
}

void TF_JobUnit::ImportJobShopRows(const JobShopInstance& instance, const QDateTime& release) {
    const QString operation = QStringLiteral("ImportJobShop");
    const QSqlDatabase db = database();
    Exec(db, operation, QStringLiteral("delete from tDays"));
    Exec(db, operation,
         QStringLiteral(
             "insert INTO tdays (wd_type, wd_name, wd_intervals) VALUES ('A', '24h', '06:00-06:00')"));
    Exec(db, operation, QStringLiteral("delete from tholiday"));
    Exec(db, operation, QStringLiteral("delete from tpause"));
    Exec(db, operation, QStringLiteral("delete from tworkplace"));
    {
        RowWriter wp(
            *this, operation,
            QStringLiteral("insert into tworkplace (wkp_id,wkp_code,wkp_name,wkp_days,wkp_capacity) values "),
            5);
        for (int m = 1; m <= instance.machines; ++m)
            wp.add({m, Num(m), QStringLiteral("Machine-") + Num(m - 1), QStringLiteral("AAAAAAAA"), 1.0});
        wp.finish();
    }
    EmptyJobTables(db, operation);
    // Due when all the work of the instance could have been done one piece
    // after the other: never binding, never overdue.
    qint64 work = 0;
    for (const auto& ops : instance.route)
        for (const auto& op : ops) work += op.second;
    // Plain wall-clock arithmetic: a local release would move the due time by
    // an hour across a daylight-saving change.
    const QDateTime released = WallClock(release);
    const QDateTime due = released.addSecs(60 * std::max<qint64>(work, 1));
    JobWriters out(*this, operation);
    RowWriter ops(*this, operation,
                  QStringLiteral("insert into toperation (opr_id,opr_seq_id,opr_wkp_id,opr_ix,opr_td,opr_tij,"
                                 "opr_ts,opr_name,opr_pc,opr_capacity) values "),
                  10);
    int id = 0;
    for (int j = 1; j <= static_cast<int>(instance.route.size()); ++j) {
        out.jobs.add({j, QStringLiteral("Job-") + Num(j - 1), released, due});
        out.nets.add({j, j, 2 * j - 1, 2 * j});
        out.seqs.add({j, j, QStringLiteral("Seq-") + Num(j - 1), QStringLiteral("Job-") + Num(j - 1), 1.0});
        int ix = 0;
        for (const auto& [machine, duration] : instance.route[static_cast<std::size_t>(j - 1)]) {
            ++ix;
            ++id;
            ops.add({id, j, machine + 1, ix, duration, duration, 0,
                     QStringLiteral("J%1-M%2").arg(j - 1).arg(machine), 1.0, 1.0});
        }
    }
    out.finish();
    ops.finish();
    const int jobs = static_cast<int>(instance.route.size());
    fGen = {jobs, jobs, jobs, id};
}

}  // namespace merota
