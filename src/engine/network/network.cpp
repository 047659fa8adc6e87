// The job network in memory: the job list loaded from the working tables, the
// lookups that turn ids into positions, and the selected path through a job's
// network that the chart follows from an operation to the next.
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/indexsort.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <numeric>
#include <unordered_map>

namespace merota {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// Rows between two progress reports of the load.
constexpr int kLoadProgressRows = 5000;

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// Binary search over the n ascending keys of an index: the first and the last
// entry are tried first, then an exclusive range is halved. `keyAt(k, &key)`
// gives the key of entry k; false means the entry points outside the lists (an
// index older than the list), and the answer is "not found" rather than a
// read past an end.
template <class KeyAt>
int BinarySearch(int n, int val, KeyAt keyAt) {
    if (n <= 0) return -1;
    int key = 0;
    if (!keyAt(0, &key)) return -1;
    if (key == val) return 0;
    int high = n - 1;
    if (!keyAt(high, &key)) return -1;
    if (key == val) return high;
    int low = 0;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (!keyAt(mid, &key)) return -1;
        if (key == val) return mid;
        if (key < val)
            low = mid;
        else
            high = mid;
    }
    return -1;
}

// Ids mostly run 1, 2, 3 … in list order, after an entry of id 0 or not: the
// entry at the id's own position and the one before it are looked at first, so
// the lookups of the hot loops cost no search. Ids are unique, so the answer is
// the search's.
template <class KeyAt>
int GuessThenSearch(int n, int val, KeyAt keyAt) {
    for (const int k : {val, val - 1}) {
        int key = 0;
        if (k >= 0 && k < n && keyAt(k, &key) && key == val) return k;
    }
    return BinarySearch(n, val, keyAt);
}

// An operation row of the load with the layering of its arc.
struct LoadRow {
    const TF_JobUnit::TLoadOpRow* op;
    std::int32_t cpmJob, cpmIx;
};

// An arc's rows of t_nt and t_cpm; an arc without both takes no operation (as an inner join).
struct LoadArc {
    std::int32_t a = 0, b = 0, first = 0, last = 0;
    std::int32_t cpmJob = 0, cpmIx = 0, cpmCpm = 0;
    bool copied = false, layered = false;
};

}  // namespace

bool TF_JobUnit::LoadJobList(bool pStarted, std::vector<TLoadOpRow>* opRows) {
    fJobList.clear();
    // The indexes point into the old list: until they are rebuilt every lookup answers "not found".
    fOpIndList.clear();
    fOpIndex.clear();
    fNtIndList.clear();
    fNtIndex.clear();

    // The jobs' own columns once per job, not on each of their operations'
    // rows: the join with tjob cost a third of the load's server time.
    struct JobColumns {
        QVariant start, stop;
        int deadline = 0;
        QString name;
    };
    std::unordered_map<int, JobColumns> jobs;
    {
        const QString sql = QStringLiteral("select job_id, job_start, job_stop, job_deadline, job_name from tjob");
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            ErrorBox(QStringLiteral("LoadJobList: ") + q.lastError().text() + kLineBreak + sql);
            return false;
        }
        jobs.reserve(static_cast<std::size_t>(std::max(0, q.size())));
        while (q.next())
            jobs[q.value(0).toInt()] = {q.value(1), q.value(2), q.value(3).toInt(), q.value(4).toString()};
    }

    // The arcs and their layering once each, and the operations without a
    // join or a sort on the server: the join with t_cpm and t_nt and the sort
    // of every operation row were most of the load's server time.
    std::unordered_map<std::int32_t, LoadArc> arcs;
    QString sql = QStringLiteral("select nt_id, nt_a, nt_b, nt_start, nt_end from t_nt");
    QSqlQuery q(database());
    q.setForwardOnly(true);
    auto failed = [&] {
        ErrorBox(QStringLiteral("LoadJobList: ") + q.lastError().text() + kLineBreak + sql);
        return false;
    };
    if (!q.exec(sql)) return failed();
    while (q.next()) {
        LoadArc& arc = arcs[q.value(0).toInt()];
        arc.a = q.value(1).toInt();
        arc.b = q.value(2).toInt();
        arc.first = q.value(3).toInt();
        arc.last = q.value(4).toInt();
        arc.copied = true;
    }
    sql = QStringLiteral("select cpm_nt_id, cpm_job, cpm_ix, cpm_cpm from t_cpm");
    if (!q.exec(sql)) return failed();
    while (q.next()) {
        LoadArc& arc = arcs[q.value(0).toInt()];
        arc.cpmJob = q.value(1).toInt();
        arc.cpmIx = q.value(2).toInt();
        arc.cpmCpm = q.value(3).toInt();
        arc.layered = true;
    }

    std::vector<TLoadOpRow> read;
    std::vector<TLoadOpRow>& opRowsRead = opRows ? *opRows : read;
    const bool reuse = !opRowsRead.empty();
    if (!reuse) {
        sql = QStringLiteral(
            "select op_id, op_nt_id, op_wp, op_ma, op_job, op_ix, op_last_ix, op_o_ts, op_o_td, op_o_tij, "
            "opr_started, opr_capacity from t_op inner join toperation on opr_id=op_id");
        // Rows kept for a later load are all of them; that load picks its own.
        if (pStarted && !opRows) sql += QStringLiteral(" where opr_started>=0");
        // Prepared, so the rows come in the binary protocol: the numbers arrive
        // as numbers instead of text each value has to be parsed from.
        if (!q.prepare(sql) || !q.exec()) return failed();
        opRowsRead.reserve(static_cast<std::size_t>(std::max(0, q.size())));
        while (q.next())
            opRowsRead.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                  q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt(),
                                  q.value(8).toInt(), q.value(9).toInt(), q.value(10).toInt(),
                                  q.value(11).toDouble()});
        if (q.lastError().isValid()) return failed();
    }
    std::vector<LoadRow> rows;
    rows.reserve(opRowsRead.size());
    for (const TLoadOpRow& op : opRowsRead) {
        if (pStarted && op.started < 0) continue;
        const auto arc = arcs.find(op.nt);
        if (arc == arcs.end() || !arc->second.copied || !arc->second.layered) continue;
        rows.push_back({&op, arc->second.cpmJob, arc->second.cpmIx});
    }
    // Jobs by id, arcs from the highest layer, then by id, operations from the
    // last; the operation id settles what the server's sort left open.
    std::sort(rows.begin(), rows.end(), [](const LoadRow& x, const LoadRow& y) {
        if (x.cpmJob != y.cpmJob) return x.cpmJob < y.cpmJob;
        if (x.cpmIx != y.cpmIx) return x.cpmIx > y.cpmIx;
        if (x.op->nt != y.op->nt) return x.op->nt < y.op->nt;
        if (x.op->ix != y.op->ix) return x.op->ix > y.op->ix;
        return x.op->id < y.op->id;
    });

    const int total = static_cast<int>(rows.size());
    // The open arc's operations gather here and are copied into the arc at its
    // end, so every operation list is exactly as long as it needs to be.
    std::vector<TOPRec> ops;
    ops.reserve(256);
    auto closeArc = [&] {
        if (fJobList.empty() || fJobList.back().nt.empty()) return;
        fJobList.back().nt.back().op.assign(ops.begin(), ops.end());
        ops.clear();
    };
    auto closeJob = [&] {
        closeArc();
        if (!fJobList.empty()) fJobList.back().nt.shrink_to_fit();
    };

    int done = 0;
    int jobId = 0;
    int ntId = 0;
    for (const LoadRow& at : rows) {
        const TLoadOpRow& row = *at.op;
        const auto jobRow = jobs.find(row.job);
        if (jobRow == jobs.end()) continue;  // no such job: as an inner join with tjob
        const bool newJob = fJobList.empty() || row.job != jobId;
        if (newJob) {
            closeJob();
            TJobRec& job = fJobList.emplace_back();
            job.id = row.job;
            job.db_start = MinOfColumn(jobRow->second.start);
            job.db_stop = MinOfColumn(jobRow->second.stop);
            job.deadline = jobRow->second.deadline > 0 ? 1 : 0;
            job.name = jobRow->second.name;
            job.db_rc = job.db_stop - job.db_start;
            jobId = row.job;
        }
        // A new job always opens a new arc, even should an arc id repeat across jobs.
        if (newJob || row.nt != ntId) {
            closeArc();
            const LoadArc& from = arcs[row.nt];
            std::vector<TNtRec>& jobArcs = fJobList.back().nt;
            TNtRec& arc = jobArcs.emplace_back();
            arc.id = row.nt;
            arc.cpm_ix = from.cpmIx;
            arc.cpm_cpm = from.cpmCpm;
            arc.a = from.a;
            arc.b = from.b;
            arc.first = from.first;
            arc.last = from.last;
            arc.nt_color = static_cast<std::int32_t>(SequencePaletteColor(static_cast<int>(jobArcs.size()) - 1));
            ntId = row.nt;
        }
        TOPRec& op = ops.emplace_back();
        op.id = row.id;
        op.wp = row.wp;
        op.wp_orign = op.wp;
        op.ma = row.ma;
        op.job = row.job;
        op.nt = row.nt;
        op.ix = row.ix;
        op.lastix = row.lastix;
        op.ts = op.ts_orign = row.ts;
        op.td = op.td_orign = row.td;
        op.tij = op.tij_orign = row.tij;
        op.nt_color = fJobList.back().nt.back().nt_color;
        op.started = row.started;
        op.cap = row.cap;

        if (++done % kLoadProgressRows == 0) progress(QStringLiteral("load"), done, total);
    }
    closeJob();
    fJobList.shrink_to_fit();
    return true;
}

void TF_JobUnit::NTSuma_td() {
    for (TJobRec& job : fJobList) {
        for (TNtRec& arc : job.nt) {
            // Summed wide and held at the largest minute count the field takes:
            // one absurd duration must not wrap into a negative sum.
            std::int64_t sum = 0;
            for (const TOPRec& op : arc.op) sum += op.td;
            arc.sum_td = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
        }
    }
}

int TF_JobUnit::FindJob(int Val) const {
    return GuessThenSearch(static_cast<int>(fJobList.size()), Val, [this](int k, int* key) {
        *key = fJobList[at(k)].id;
        return true;
    });
}

int TF_JobUnit::FindWp(int Val) const {
    return GuessThenSearch(static_cast<int>(fWpList.size()), Val, [this](int k, int* key) {
        *key = fWpList[at(k)].id;
        return true;
    });
}

void TF_JobUnit::CreateOpIndex() {
    std::size_t n = 0;
    for (const TJobRec& job : fJobList)
        for (const TNtRec& arc : job.nt) n += arc.op.size();
    fOpIndList.clear();
    fOpIndList.reserve(n);
    std::vector<std::int32_t> ids;
    ids.reserve(n);
    for (std::size_t jobi = 0; jobi < fJobList.size(); ++jobi) {
        const std::vector<TNtRec>& arcs = fJobList[jobi].nt;
        for (std::size_t nti = 0; nti < arcs.size(); ++nti) {
            const std::vector<TOPRec>& ops = arcs[nti].op;
            for (std::size_t opi = 0; opi < ops.size(); ++opi) {
                fOpIndList.push_back({static_cast<std::int32_t>(jobi), static_cast<std::int32_t>(nti),
                                      static_cast<std::int32_t>(opi)});
                ids.push_back(ops[opi].id);
            }
        }
    }
    fOpIndex.resize(n);
    std::iota(fOpIndex.begin(), fOpIndex.end(), 0);
    IndexSort(fOpIndex,
              [&ids](std::int32_t a, std::int32_t b) { return CompareKeys(ids[at(a)], ids[at(b)]); });
}

void TF_JobUnit::CreateNtIndex() {
    std::size_t n = 0;
    for (const TJobRec& job : fJobList) n += job.nt.size();
    fNtIndList.clear();
    fNtIndList.reserve(n);
    std::vector<std::int32_t> ids;
    ids.reserve(n);
    for (std::size_t jobi = 0; jobi < fJobList.size(); ++jobi) {
        const std::vector<TNtRec>& arcs = fJobList[jobi].nt;
        for (std::size_t nti = 0; nti < arcs.size(); ++nti) {
            fNtIndList.push_back({static_cast<std::int32_t>(jobi), static_cast<std::int32_t>(nti), 0});
            ids.push_back(arcs[nti].id);
        }
    }
    fNtIndex.resize(n);
    std::iota(fNtIndex.begin(), fNtIndex.end(), 0);
    IndexSort(fNtIndex,
              [&ids](std::int32_t a, std::int32_t b) { return CompareKeys(ids[at(a)], ids[at(b)]); });
}

namespace {
// The arc at (jobi, nti) of a job list, nullptr when the position is outside it.
const TNtRec* ArcAt(const std::vector<TJobRec>& jobs, int jobi, int nti) {
    if (jobi < 0 || at(jobi) >= jobs.size()) return nullptr;
    const std::vector<TNtRec>& arcs = jobs[at(jobi)].nt;
    if (nti < 0 || at(nti) >= arcs.size()) return nullptr;
    return &arcs[at(nti)];
}

const TOPRec* OpAt(const std::vector<TJobRec>& jobs, const TIndRec& r) {
    const TNtRec* arc = ArcAt(jobs, r.jobi, r.nti);
    if (!arc || r.opi < 0 || at(r.opi) >= arc->op.size()) return nullptr;
    return &arc->op[at(r.opi)];
}

// Entry k of an index over a position list, nullptr when either points outside.
const TIndRec* IndexedAt(const std::vector<std::int32_t>& index, const std::vector<TIndRec>& list, int k) {
    const std::int32_t p = index[at(k)];
    return p < 0 || at(p) >= list.size() ? nullptr : &list[at(p)];
}
}  // namespace

TIndRec TF_JobUnit::FindOpRec(int Val) const {
    const TIndRec* found = nullptr;
    const int k = BinarySearch(static_cast<int>(fOpIndex.size()), Val, [&](int i, int* key) {
        const TIndRec* r = IndexedAt(fOpIndex, fOpIndList, i);
        const TOPRec* op = r ? OpAt(fJobList, *r) : nullptr;
        if (!op) return false;
        *key = op->id;
        found = r;
        return true;
    });
    return k < 0 ? TIndRec{} : *found;
}

TIndRec TF_JobUnit::FindNtRec(int Val) const {
    const TIndRec* found = nullptr;
    const int k = BinarySearch(static_cast<int>(fNtIndex.size()), Val, [&](int i, int* key) {
        const TIndRec* r = IndexedAt(fNtIndex, fNtIndList, i);
        const TNtRec* arc = r ? ArcAt(fJobList, r->jobi, r->nti) : nullptr;
        if (!arc) return false;
        *key = arc->id;
        found = r;
        return true;
    });
    return k < 0 ? TIndRec{-1, -1, 0} : TIndRec{found->jobi, found->nti, 0};
}

// ---- the selected path ----

int TF_JobUnit::NTSelect(TIndRec pRec, int smer) {
    if (!ArcAt(fJobList, pRec.jobi, pRec.nti)) return -1;
    std::vector<TNtRec>& arcs = fJobList[at(pRec.jobi)].nt;
    for (TNtRec& arc : arcs)
        if (arc.selected > 0) arc.selected = 2;
    arcs[at(pRec.nti)].selected = 1;
    RightNT(pRec.jobi, pRec.nti);
    LeftNT(pRec.jobi, pRec.nti);
    for (TNtRec& arc : arcs)
        if (arc.selected != 1) arc.selected = 0;
    if (smer == 1)
        pRec = RightOp(pRec);
    else if (smer == -1)
        pRec = LeftOp(pRec);
    const TOPRec* op = OpAt(fJobList, pRec);
    return op ? op->id : -1;
}

namespace {
// Extends the path from arc nti through the arcs that follow it (forward: an
// arc's start node is the current end node) or precede it, preferring arcs of
// the previous path (mark 2). A path through a network without cycles has at
// most as many arcs as the job; the bound only stops a circular network from
// keeping the walk going for ever.
void ExtendPath(std::vector<TNtRec>& arcs, int nti, bool forward) {
    std::size_t cur = at(nti);
    for (std::size_t steps = 0; steps < arcs.size(); ++steps) {
        const std::int32_t node = forward ? arcs[cur].b : arcs[cur].a;
        std::size_t next = arcs.size();
        std::size_t any = arcs.size();
        for (std::size_t k = 0; k < arcs.size(); ++k) {
            if ((forward ? arcs[k].a : arcs[k].b) != node) continue;
            if (any == arcs.size()) any = k;
            if (arcs[k].selected == 2) {
                next = k;
                break;
            }
        }
        if (next == arcs.size()) next = any;
        if (next == arcs.size()) return;
        arcs[next].selected = 1;
        cur = next;
    }
}
}  // namespace

void TF_JobUnit::RightNT(int jobi, int nti) {
    if (!ArcAt(fJobList, jobi, nti)) return;
    ExtendPath(fJobList[at(jobi)].nt, nti, true);
}

void TF_JobUnit::LeftNT(int jobi, int nti) {
    if (!ArcAt(fJobList, jobi, nti)) return;
    ExtendPath(fJobList[at(jobi)].nt, nti, false);
}

TIndRec TF_JobUnit::RightOp(TIndRec pRec) const {
    if (!OpAt(fJobList, pRec)) return pRec;
    if (pRec.opi > 0) return {pRec.jobi, pRec.nti, pRec.opi - 1};
    const std::vector<TNtRec>& arcs = fJobList[at(pRec.jobi)].nt;
    const std::int32_t node = arcs[at(pRec.nti)].b;
    for (std::size_t k = 0; k < arcs.size(); ++k) {
        if (arcs[k].a != node || arcs[k].selected != 1) continue;
        if (arcs[k].op.empty()) return pRec;
        return {pRec.jobi, static_cast<std::int32_t>(k), static_cast<std::int32_t>(arcs[k].op.size()) - 1};
    }
    return pRec;
}

TIndRec TF_JobUnit::LeftOp(TIndRec pRec) const {
    if (!OpAt(fJobList, pRec)) return pRec;
    const std::vector<TNtRec>& arcs = fJobList[at(pRec.jobi)].nt;
    if (at(pRec.opi) + 1 < arcs[at(pRec.nti)].op.size()) return {pRec.jobi, pRec.nti, pRec.opi + 1};
    const std::int32_t node = arcs[at(pRec.nti)].a;
    for (std::size_t k = 0; k < arcs.size(); ++k) {
        if (arcs[k].b != node || arcs[k].selected != 1) continue;
        if (arcs[k].op.empty()) return pRec;
        return {pRec.jobi, static_cast<std::int32_t>(k), 0};
    }
    return pRec;
}

void TF_JobUnit::SetNT(int job, int op) {
    TIndRec pos;
    if (op <= 0) {
        const int jobi = FindJob(job);
        if (jobi < 0) return;
        pos = {jobi, 0, 0};
    } else {
        pos = FindOpRec(op);
    }
    SetNTi(pos.jobi, pos.nti);
}

void TF_JobUnit::SetNTi(int jobi, int nti) {
    const TNtRec* arc = ArcAt(fJobList, jobi, nti);
    if (!arc) return;
    // The remembered arc is skipped only while its path is still marked: a
    // reload or a step to another arc (NextOp) may have moved or cleared it.
    if (arc->id == aOldNt && arc->selected == 1) return;
    const std::int32_t id = arc->id;
    NTSelect({jobi, nti, 0}, 1);
    aOldNt = id;
}

void TF_JobUnit::MarkPath(int job, int op) {
    TPlanEdit edit(*this, TPlanEdit::SignalOnly());
    edit.run([&] { SetNT(job, op); });
}

void TF_JobUnit::MarkPathAt(int jobi, int nti) {
    TPlanEdit edit(*this, TPlanEdit::SignalOnly());
    edit.run([&] { SetNTi(jobi, nti); });
}

int TF_JobUnit::NextOp(int op) {
    const TIndRec pos = FindOpRec(op);
    return pos.jobi < 0 ? -1 : NTSelect(pos, 1);
}

int TF_JobUnit::PrevOp(int op) {
    const TIndRec pos = FindOpRec(op);
    return pos.jobi < 0 ? -1 : NTSelect(pos, -1);
}

}  // namespace merota
