// Critical-path ordering of the job networks: the layer of every working arc
// (cpm_ix), its critical-path rank inside its job (cpm_cpm), and the branching
// marks of the loaded arcs and operations (inout).

#include "common/errorlog.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace merota {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// Node of the job being ranked: earliest and latest reach time.
struct t12Rec {
    std::int32_t nd = 0;
    double early = 0.0;
    double late = 0.0;
};

// Times are compared at a thousandth of a minute; rounding half up, truncated toward zero.
long long R(double x) {
    return static_cast<long long>(x * 1000 + 0.5);
}

// A working arc as the layering sees it.
struct LayerArc {
    std::int32_t id = 0;
    std::int32_t job = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    bool start = false;
    // Holds back the arcs after its end node until it is layered (the first
    // layering: every arc; the second: the arcs with schedulable operations).
    bool counts = true;
};

bool ReadArcs(QSqlDatabase db, std::vector<LayerArc>* arcs, QString* lastSql, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    *lastSql = QStringLiteral("select nt_id, nt_jo_id, nt_a, nt_b, nt_start from t_nt");
    if (!q.exec(*lastSql)) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next())
        arcs->push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                         q.value(4).toInt() == 1, true});
    return true;
}

// Arcs with at least one operation that is not excluded (opr_started >= 0).
bool ReadSchedulable(QSqlDatabase db, std::unordered_set<std::int32_t>* arcs, QString* lastSql, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    *lastSql = QStringLiteral(
        "select distinct op_nt_id from t_op inner join toperation on opr_id=op_id and opr_started>=0");
    if (!q.exec(*lastSql)) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) arcs->insert(q.value(0).toInt());
    return true;
}

// The layer (cpm_ix) of every arc, 0 for an arc never reached (a cycle, or an
// arc behind nothing that is layered). Layer 1 holds the start arcs that
// count; an arc A gets layer n once, by layer n-1, every counting arc into its
// start node is layered and at least one layered arc into that node counts or
// A counts itself: layer n is 1 + the latest layer that held it back. The
// database did this one layer per statement, each statement rescanning every
// arc; here each arc is looked at once per arc that reaches its start node.
std::vector<std::int32_t> LayerArcs(const std::vector<LayerArc>& arcs) {
    std::unordered_map<std::int32_t, std::int32_t> nodeOf;
    nodeOf.reserve(arcs.size() * 2);
    auto node = [&](std::int32_t id) {
        return nodeOf.try_emplace(id, static_cast<std::int32_t>(nodeOf.size())).first->second;
    };
    std::vector<std::int32_t> from(arcs.size()), to(arcs.size());
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        from[i] = node(arcs[i].a);
        to[i] = node(arcs[i].b);
    }
    const std::size_t nodes = nodeOf.size();
    // Per node: counting arcs into it not yet layered, and layered arcs into it (all, counting).
    std::vector<std::int32_t> pending(nodes), reached(nodes), reachedCounting(nodes);
    std::vector<std::vector<std::int32_t>> leaving(nodes);
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        if (arcs[i].counts) ++pending[static_cast<std::size_t>(to[i])];
        leaving[static_cast<std::size_t>(from[i])].push_back(static_cast<std::int32_t>(i));
    }

    std::vector<std::int32_t> layer(arcs.size(), 0);
    std::vector<std::int32_t> current, next, touched;
    for (std::size_t i = 0; i < arcs.size(); ++i)
        if (arcs[i].start && arcs[i].counts) current.push_back(static_cast<std::int32_t>(i));
    std::vector<char> seen(nodes, 0);
    for (std::int32_t n = 1; !current.empty(); ++n) {
        for (std::int32_t i : current) layer[static_cast<std::size_t>(i)] = n;
        touched.clear();
        for (std::int32_t i : current) {
            const auto b = static_cast<std::size_t>(to[static_cast<std::size_t>(i)]);
            ++reached[b];
            if (arcs[static_cast<std::size_t>(i)].counts) {
                ++reachedCounting[b];
                --pending[b];
            }
            if (!seen[b]) {
                seen[b] = 1;
                touched.push_back(static_cast<std::int32_t>(b));
            }
        }
        next.clear();
        for (std::int32_t v : touched) {
            const auto k = static_cast<std::size_t>(v);
            seen[k] = 0;
            if (pending[k] > 0) continue;
            for (std::int32_t i : leaving[k]) {
                const auto x = static_cast<std::size_t>(i);
                if (layer[x] == 0 && (arcs[x].counts ? reached[k] > 0 : reachedCounting[k] > 0)) next.push_back(i);
            }
        }
        current.swap(next);
    }
    return layer;
}

// Writes the layering: t_cpm holds one row per layered arc, written in layer
// and arc order, and nt_calc marks the layered arcs in t_nt.
bool WriteLayers(QSqlDatabase db, const std::vector<LayerArc>& arcs, const std::vector<std::int32_t>& layer,
                 QString* lastSql, QString* error) {
    QSqlQuery q(db);
    auto run = [&](const QString& sql) {
        *lastSql = sql;
        if (q.exec(sql)) return true;
        *error = q.lastError().text();
        return false;
    };
    std::vector<std::size_t> order;
    order.reserve(arcs.size());
    for (std::size_t i = 0; i < arcs.size(); ++i)
        if (layer[i] > 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::pair(layer[x], arcs[x].id) < std::pair(layer[y], arcs[y].id);
    });
    // About 30 bytes a row: far below any server's packet limit.
    constexpr std::size_t kBatch = 10000;
    const QString head = QStringLiteral("insert into t_cpm (cpm_ix,cpm_nt_id,cpm_job) values ");
    for (std::size_t from = 0; from < order.size(); from += kBatch) {
        QString sql = head;
        sql.reserve(static_cast<qsizetype>(head.size() + 32 * kBatch));
        for (std::size_t k = from; k < std::min(order.size(), from + kBatch); ++k) {
            const std::size_t i = order[k];
            if (k > from) sql += QLatin1Char(',');
            sql += QLatin1Char('(') + QString::number(layer[i]) + QLatin1Char(',') + QString::number(arcs[i].id) +
                   QLatin1Char(',') + QString::number(arcs[i].job) + QLatin1Char(')');
        }
        if (!run(sql)) return false;
    }
    return order.empty() ||
           run(QStringLiteral("update t_nt set nt_calc=1 where nt_id in (select cpm_nt_id from t_cpm)"));
}

// Empties the layering before a new one; the first statement also opens the
// stage in the bench's statement log.
bool ClearLayers(QSqlDatabase db, QString* lastSql, QString* error) {
    QSqlQuery q(db);
    for (const QString& sql : {QStringLiteral("update t_nt set nt_calc=0"), QStringLiteral("truncate table t_cpm")}) {
        *lastSql = sql;
        if (!q.exec(sql)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// Arcs that carry schedulable operations but lie only behind arcs that carry
// none: a job whose first arc holds nothing but excluded operations (or no
// operation at all) starts at such an arc. The second layering reaches an arc
// only through a layered arc, and an arc without schedulable operations is
// layered only behind one that has some, so without a start mark these arcs,
// and their whole job, would silently stay out of the plan.
//
// A node is live when an arc with schedulable operations leads to it, directly
// or through later arcs. The arcs wanted start at a node that some arc ends at
// (arcs at a start node are marked already) and that is not live.
std::vector<std::int32_t> LateStartArcs(const std::vector<LayerArc>& all) {
    std::unordered_multimap<std::int32_t, std::size_t> byStart;
    std::unordered_set<std::int32_t> ended, live;
    std::vector<std::int32_t> todo;
    for (std::size_t i = 0; i < all.size(); ++i) {
        byStart.emplace(all[i].a, i);
        ended.insert(all[i].b);
        if (all[i].counts && live.insert(all[i].b).second) todo.push_back(all[i].b);
    }
    while (!todo.empty()) {
        const std::int32_t node = todo.back();
        todo.pop_back();
        const auto [first, last] = byStart.equal_range(node);
        for (auto it = first; it != last; ++it)
            if (live.insert(all[it->second].b).second) todo.push_back(all[it->second].b);
    }
    std::vector<std::int32_t> arcs;
    for (const LayerArc& arc : all)
        if (arc.counts && ended.count(arc.a) && !live.count(arc.a)) arcs.push_back(arc.id);
    std::sort(arcs.begin(), arcs.end());
    return arcs;
}

// Marks `arcs` as start arcs of their jobs, a thousand ids per statement.
bool MarkStartArcs(QSqlDatabase db, const std::vector<std::int32_t>& arcs, QString* lastSql, QString* error) {
    constexpr std::size_t kBatch = 1000;
    QSqlQuery q(db);
    for (std::size_t from = 0; from < arcs.size(); from += kBatch) {
        QStringList ids;
        for (std::size_t i = from; i < std::min(arcs.size(), from + kBatch); ++i)
            ids << QString::number(arcs[i]);
        *lastSql = QStringLiteral("update t_nt set nt_start=1 where nt_id in (") +
                   ids.join(QLatin1Char(',')) + QStringLiteral(")");
        if (!q.exec(*lastSql)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

enum class RankOutcome {
    Ranked,
    // A pass ranked nothing: the arcs left (zero-length arcs beside a path that
    // was taken out) can never become critical, so they were ranked in order.
    RankedInOrder,
    // A rank needed more retries than the job has arcs to shorten; ranked in order as well.
    RetryBound,
};

// Ranks the arcs of one job, given in (layer, arc id) order: rank r is the
// longest chain left after ranks 1..r-1 were taken out (their durations set to
// 0). Arcs that would fork or join a critical arc of the same rank are made
// 0.01 shorter and the rank is tried again; the earlier arc in order keeps it.
RankOutcome RankJob(std::vector<TCPMRec>& cpm, std::vector<t12Rec>& nd) {
    const int n = static_cast<int>(cpm.size());

    nd.clear();
    std::unordered_map<std::int32_t, int> nodePos;
    auto position = [&](std::int32_t id) {
        auto [it, added] = nodePos.try_emplace(id, static_cast<int>(nd.size()));
        if (added) nd.push_back(t12Rec{id, 0.0, 0.0});
        return it->second;
    };
    for (TCPMRec& e : cpm) {
        e.ya = position(e.a);
        e.yb = position(e.b);
    }
    const std::size_t nodes = nd.size();

    // Arcs by end node and by start node, in entry order: the passes visit, for
    // each arc, every arc that shares its end (forward) or start (backward).
    std::vector<std::vector<int>> endingAt(nodes), startingAt(nodes);
    for (int k = 0; k < n; ++k) {
        endingAt[static_cast<std::size_t>(cpm[static_cast<std::size_t>(k)].yb)].push_back(k);
        startingAt[static_cast<std::size_t>(cpm[static_cast<std::size_t>(k)].ya)].push_back(k);
    }
    auto node = [&](int pos) -> t12Rec& { return nd[static_cast<std::size_t>(pos)]; };

    std::vector<char> inS(nodes), inE(nodes);  // start and end nodes of the arcs ranked in this try
    // Each retry makes one tied arc non-critical for the rest of the rank, so a
    // rank needs at most one retry per arc; the margin only guards the end.
    const int retryBound = 2 * n + 10;
    int retries = 0;
    int r = 0;
    bool retry = false;
    bool more = true;
    RankOutcome outcome = RankOutcome::Ranked;
    while (more) {
        for (t12Rec& x : nd) x.early = x.late = 0.0;
        double T = 0.0;
        for (const TCPMRec& k : cpm) {
            t12Rec& end = node(k.yb);
            for (int i : endingAt[static_cast<std::size_t>(k.yb)]) {
                const TCPMRec& e = cpm[static_cast<std::size_t>(i)];
                end.early = std::max(end.early, node(e.ya).early + e.sum_td);
            }
            T = std::max(T, end.early);
        }
        for (t12Rec& x : nd) x.late = T;
        for (int k = n - 1; k >= 0; --k) {
            const int ya = cpm[static_cast<std::size_t>(k)].ya;
            t12Rec& start = node(ya);
            const std::vector<int>& out = startingAt[static_cast<std::size_t>(ya)];
            for (auto it = out.rbegin(); it != out.rend(); ++it) {
                const TCPMRec& e = cpm[static_cast<std::size_t>(*it)];
                start.late = std::min(start.late, node(e.yb).late - e.sum_td);
            }
        }

        if (!retry) {
            ++r;
            retries = 0;
        }
        retry = false;
        more = false;
        std::fill(inS.begin(), inS.end(), 0);
        std::fill(inE.begin(), inE.end(), 0);
        int ranked = 0;
        for (TCPMRec& k : cpm) {
            if (k.cpm != 0) continue;
            const t12Rec& a = node(k.ya);
            const t12Rec& b = node(k.yb);
            const bool critical =
                R(b.early) == R(b.late) && R(a.early) == R(a.late) && R(b.late - k.sum_td) == R(a.early);
            if (!critical) {
                more = true;
                continue;
            }
            if (inS[static_cast<std::size_t>(k.ya)] || inE[static_cast<std::size_t>(k.yb)]) {
                k.sum_td -= 0.01;
                retry = true;
                more = true;
                break;
            }
            inS[static_cast<std::size_t>(k.ya)] = 1;
            inE[static_cast<std::size_t>(k.yb)] = 1;
            k.cpm = r;
            ++ranked;
        }

        if (retry) {
            for (TCPMRec& k : cpm)
                if (k.cpm == r) k.cpm = 0;
            if (++retries <= retryBound) continue;
            outcome = RankOutcome::RetryBound;
        } else {
            for (TCPMRec& k : cpm)
                if (k.cpm == r) k.sum_td = 0.0;
            // A pass that ranks nothing and ties nothing leaves every value as
            // it was, so every later pass would find nothing again, for ever.
            if (!more || ranked > 0) continue;
            outcome = RankOutcome::RankedInOrder;
        }
        for (TCPMRec& k : cpm)
            if (k.cpm == 0) k.cpm = r++;
        break;
    }
    return outcome;
}

// Writes cpm_cpm for (arc id, rank) pairs: one statement per rank and per
// thousand arcs, since a job has few ranks. The values are integers the
// program holds, never text from outside.
bool WriteRanks(QSqlDatabase db, std::vector<std::pair<std::int32_t, std::int32_t>>& ranks, QString* lastSql,
                QString* error) {
    constexpr std::size_t kBatch = 1000;
    std::sort(ranks.begin(), ranks.end(), [](const auto& x, const auto& y) {
        return std::pair(x.second, x.first) < std::pair(y.second, y.first);
    });
    QSqlQuery q(db);
    for (std::size_t from = 0; from < ranks.size();) {
        const std::int32_t rank = ranks[from].second;
        std::size_t to = from;
        QString ids;
        while (to < ranks.size() && ranks[to].second == rank && to - from < kBatch) {
            if (to > from) ids += QLatin1Char(',');
            ids += QString::number(ranks[to].first);
            ++to;
        }
        *lastSql = QStringLiteral("update t_cpm set cpm_cpm=") + QString::number(rank) +
                   QStringLiteral(" where cpm_nt_id in (") + ids + QStringLiteral(")");
        if (!q.exec(*lastSql)) {
            *error = q.lastError().text();
            return false;
        }
        from = to;
    }
    return true;
}

}  // namespace

void TF_JobUnit::InitCPM(int job) {
    // Node ids are shared by all jobs, so the layering always covers every arc.
    Q_UNUSED(job);
    if (fInitCPM) return;
    QString lastSql, error;
    std::vector<LayerArc> arcs;
    bool ok = ClearLayers(database(), &lastSql, &error) && ReadArcs(database(), &arcs, &lastSql, &error);
    const std::vector<std::int32_t> layer = ok ? LayerArcs(arcs) : std::vector<std::int32_t>{};
    ok = ok && WriteLayers(database(), arcs, layer, &lastSql, &error);
    if (!ok) {
        ErrorBox(QStringLiteral("InitCPM:") + error + kLineBreak + lastSql);
        return;
    }
    // An arc never reached (a cycle, or a start arc without its start mark) stays unlayered.
    std::int32_t unreached = 0;
    bool any = false;
    for (std::size_t i = 0; i < arcs.size(); ++i)
        if (layer[i] == 0 && (!any || arcs[i].id < unreached)) {
            unreached = arcs[i].id;
            any = true;
        }
    if (any) {
        ErrorBox(msg("5m") + QStringLiteral(", nt_id:") + QString::number(unreached));
        return;
    }
    fInitCPM = true;
}

void TF_JobUnit::InitCPM2(int job) {
    Q_UNUSED(job);
    QString lastSql, error;
    std::vector<LayerArc> arcs;
    std::unordered_set<std::int32_t> schedulable;
    bool ok = ReadArcs(database(), &arcs, &lastSql, &error);
    // Within a Start the first load's operation rows are at hand and still
    // what t_op and toperation hold; they spare the join that finds the arcs.
    if (!fStartOpRows.empty()) {
        for (const TLoadOpRow& op : fStartOpRows)
            if (op.started >= 0) schedulable.insert(op.nt);
    } else {
        ok = ok && ReadSchedulable(database(), &schedulable, &lastSql, &error);
    }
    if (ok) {
        for (LayerArc& arc : arcs) arc.counts = schedulable.count(arc.id) > 0;
        const std::vector<std::int32_t> lateStarts = LateStartArcs(arcs);
        for (LayerArc& arc : arcs)
            if (std::binary_search(lateStarts.begin(), lateStarts.end(), arc.id)) arc.start = true;
        ok = MarkStartArcs(database(), lateStarts, &lastSql, &error) && ClearLayers(database(), &lastSql, &error) &&
             WriteLayers(database(), arcs, LayerArcs(arcs), &lastSql, &error);
    }
    if (!ok) {
        // A failed layering is not a finished one: the loads after it would miss arcs silently.
        ErrorBox(QStringLiteral("InitCPM2:") + error + kLineBreak + lastSql);
        return;
    }
    fInitCPM = true;
}

void TF_JobUnit::CPMAllJobs() {
    // The work lists hold one job at a time and are emptied whatever happens.
    struct Release {
        TF_JobUnit* unit;
        ~Release() {
            unit->fCPM.clear();
            unit->fCPM.shrink_to_fit();
            unit->fCPMHigh = -1;
            unit->fNDHigh = -1;
        }
    } release{this};

    // Every arc of every job in one read, in job, layer, arc order: the same rows
    // and sums as reading the jobs one by one (a sum covers the operations of
    // that job on that arc; none gives 0), without a query per job.
    QString sql = QStringLiteral(
        "select AA.cpm_nt_id,AA.cpm_ix,AA.cpm_job, BB.net_a_id,BB.net_b_id, ZZ.sum_td from t_cpm AA "
        "inner join tjob JJ on JJ.job_id=AA.cpm_job left join tnetwork BB on BB.net_id=AA.cpm_nt_id "
        "left join ( select op_job,op_nt_id,sum(op_td) sum_td from t_op group by op_job,op_nt_id ) ZZ "
        "on ZZ.op_job=AA.cpm_job and ZZ.op_nt_id=AA.cpm_nt_id order by AA.cpm_job,AA.cpm_ix,AA.cpm_nt_id");
    struct Row {
        std::int32_t job;
        TCPMRec rec;
    };
    std::vector<Row> rows;
    {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            ErrorBox(QStringLiteral("CPMAllJobs:") + q.lastError().text() + kLineBreak + sql);
            return;
        }
        auto number = [&q](int column) {
            const QVariant v = q.value(column);
            return v.isNull() ? 0LL : v.toLongLong();
        };
        while (q.next()) {
            Row row{};
            row.rec.nt = static_cast<std::int32_t>(number(0));
            row.rec.ix = static_cast<std::int32_t>(number(1));
            row.job = static_cast<std::int32_t>(number(2));
            row.rec.a = static_cast<std::int32_t>(number(3));
            row.rec.b = static_cast<std::int32_t>(number(4));
            row.rec.sum_td = static_cast<double>(number(5));
            rows.push_back(row);
        }
    }

    int jobCount = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i].job != rows[i - 1].job) ++jobCount;

    const QString stage = QStringLiteral("CPMAllJobs");
    std::vector<t12Rec> nd;
    std::vector<std::pair<std::int32_t, std::int32_t>> ranks;
    QString writeError;
    auto flush = [&]() {
        if (!writeError.isEmpty() || ranks.empty()) return;
        QString error;
        if (!WriteRanks(database(), ranks, &sql, &error)) writeError = error;
        ranks.clear();
    };

    int done = 0;
    for (std::size_t from = 0; from < rows.size();) {
        const std::int32_t job = rows[from].job;
        std::size_t to = from;
        while (to < rows.size() && rows[to].job == job) ++to;

        fCPM.clear();
        for (std::size_t i = from; i < to; ++i) fCPM.push_back(rows[i].rec);
        fCPMHigh = static_cast<int>(fCPM.size()) - 1;
        try {
            const RankOutcome outcome = RankJob(fCPM, nd);
            fNDHigh = static_cast<int>(nd.size()) - 1;
            if (outcome == RankOutcome::RetryBound)
                LogError(QStringLiteral(
                             "CPMAllJobs: job %1: the ranking did not settle; arcs left ranked in order")
                             .arg(job));
            for (const TCPMRec& e : fCPM) ranks.emplace_back(e.nt, e.cpm);
        } catch (const std::exception& e) {
            ErrorBox(QStringLiteral("CPMAllJobs: job %1: %2").arg(job).arg(QString::fromLocal8Bit(e.what())));
        }
        if (ranks.size() >= 20000) flush();

        from = to;
        ++done;
        if (done % 100 == 0) progress(stage, done, jobCount);
        QCoreApplication::processEvents();
    }
    flush();
    progress(stage, done, jobCount);
    if (!writeError.isEmpty())
        ErrorBox(QStringLiteral("CPMAllJobs:") + writeError + kLineBreak + sql.left(300));
}

void TF_JobUnit::WriteNTInOut() {
    // Operations are held by descending index, so the list's first entry is the
    // operation that ends the sequence and its last entry (index 1) the one that
    // starts it: a join before the arc marks the last entry (1), a fork after it
    // the first entry (2).
    std::unordered_map<std::int32_t, int> ending, starting;
    for (TJobRec& job : fJobList) {
        ending.clear();
        starting.clear();
        for (const TNtRec& nt : job.nt) {
            ++starting[nt.a];
            ++ending[nt.b];
        }
        for (TNtRec& nt : job.nt) {
            const int j = ending[nt.a] >= 2 ? 1 : 0;    // two or more arcs end where this one starts
            const int f = starting[nt.b] >= 2 ? 2 : 0;  // two or more arcs start where this one ends
            nt.inout = static_cast<std::uint16_t>(j + f);
            if (nt.op.empty()) continue;
            TOPRec& first = nt.op.front();
            TOPRec& last = nt.op.back();
            first.inout = 0;
            last.inout = 0;
            if (nt.op.size() == 1) {
                first.inout = static_cast<std::uint16_t>(j + f);
                continue;
            }
            if (j == 1) last.inout = 1;
            if (f == 2) first.inout = 2;
        }
    }
}

}  // namespace merota
