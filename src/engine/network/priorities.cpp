// Job priorities and the scheduling list: the job table m_job with each job's
// computational preference, domination and colour, the list m_jobnt that says
// which arcs to plan first, and the way the sequence window's changes reach
// the plan.
#include "common/convert.h"
#include "common/enginetime.h"
#include "common/messages.h"
#include "db/query.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"
#include "engine/network/priorities_sql.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace merota {

// ===========================================================================
// Texts (engine/network/priorities_sql.h)

namespace {

// The job grid's fields from m_job. JobGridSql appends the order clause, so this text must end
// before "order by". Its columns match JobGridColumns, so the ordering whitelist accepts every
// column shown.
const QString kJobGridSelect = QStringLiteral(
    "select jo_id, jo_name, jo_color, jo_full_domination, jo_prefer, jo_domination, jo_start, jo_stop, "
    "jo_zm, "
    "jo_km, jo_nt_cnt, jo_op_cnt from m_job");

// Arcs with their job's colour and name and the sequence's name and product, joined by left joins.
// An arc whose job or sequence row is absent still shows, with NULLs in those columns.
// JobNTJobGridSql appends a where clause, so the text must end with its last join.
const QString kJobNTGridSelect = QStringLiteral(
    "select g_no, g_ix, g_schedule, jo_color, g_fix, job_name, seq_name, seq_product, g_job, g_cpm_ix, "
    "g_cpm_cpm, g_nt, g_nt_cnt, g_op_cnt, g_tc, g_domination, g_c0, g_c1, g_c2, g_c3, g_c4, g_c5, g_c6, "
    "g_deadline,  g_deadline_screen from m_jobnt left join m_job on jo_id=g_job left join tjob on "
    "job_id=g_job "
    "left join tsequence on seq_net_id=g_nt");

// The grid may be sorted on any of its columns, also on those of tsequence,
// so the change list joins that table too.
const QString kJobNTChangeSelect = QStringLiteral(
    "select g_ix,g_Schedule,g_nt,jo_color from m_jobnt  left join m_job on jo_id=g_job left join tjob on "
    "job_id=g_job left join tsequence on seq_net_id=g_nt where g_Schedule<>g_old_Schedule");

// `requested` as "name [asc|desc], …" over `columns` (names compared without
// case, written as the grid names them), closed by `last`; the empty text
// when it is empty or names anything else.
QString WhitelistedOrder(const QString& requested, const QStringList& columns, const QString& last) {
    // Example over the job grid with last "jo_id": "JO_NAME Desc, jo_prefer" gives "jo_name desc,
    // jo_prefer, jo_id". "jo_name sideways" or "foo" give the empty text, and the caller then uses
    // its default order. Only listed names and the two direction words ever reach the query.
    const QStringList items = requested.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList keys;
    bool hasLast = false;
    for (const QString& item : items) {
        // simplified() folds runs of blanks into one, so "jo_id   desc" splits into two words, and
        // an item of blanks only gives none and is skipped.
        const QStringList words = item.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        // A name and a direction plus anything more, such as "jo_id desc nulls", rejects the whole
        // request, not just this item.
        if (words.size() > 2) return QString();
        QString name;
        for (const QString& c : columns)
            if (c.compare(words[0], Qt::CaseInsensitive) == 0) name = c;
        if (name.isEmpty()) return QString();
        QString key = name;
        if (words.size() == 2) {
            const QString dir = words[1].toLower();
            if (dir != QLatin1String("asc") && dir != QLatin1String("desc")) return QString();
            key += QLatin1Char(' ') + dir;
        }
        // The closing column is added only when the request has not named it already. A requested
        // "jo_id desc" keeps its direction and gets no second jo_id.
        hasLast = hasLast || name.compare(last, Qt::CaseInsensitive) == 0;
        keys << key;
    }
    // A request of only commas or blanks leaves no keys and falls back like an invalid one.
    if (keys.isEmpty()) return QString();
    if (!hasLast) keys << last;
    return keys.join(QStringLiteral(", "));
}

}  // namespace

// Default job order: highest domination, then highest computed preference, then id, so equal rows
// keep a fixed order. jo_calc_pref is not a grid column, so no request can ask for it.
const char* const kJobGridDefaultOrder = "jo_domination desc,jo_calc_pref desc,jo_id";
// With ", g_no" added by JobNTOrderBy, this is the planning order that JobNTRenumberSql writes
// into g_ix.
const char* const kJobNTOrderIx = "g_ix";
// Started arcs first, then deadline arcs, then dominance, with the critical-path fields breaking
// ties. The first two keys match the order of the insert in JobNTInsertSql.
const char* const kJobNTOrderDomination =
    "g_fix desc, g_deadline desc, g_domination desc, g_cpm_ix, g_cpm_cpm";

// The whitelist for JobGridOrderBy, built on first call. Its names are those of the grid select.
const QStringList& JobGridColumns() {
    static const QStringList columns = {QStringLiteral("jo_id"),     QStringLiteral("jo_name"),
                                        QStringLiteral("jo_color"),  QStringLiteral("jo_full_domination"),
                                        QStringLiteral("jo_prefer"), QStringLiteral("jo_domination"),
                                        QStringLiteral("jo_start"),  QStringLiteral("jo_stop"),
                                        QStringLiteral("jo_zm"),     QStringLiteral("jo_km"),
                                        QStringLiteral("jo_nt_cnt"), QStringLiteral("jo_op_cnt")};
    return columns;
}

// A rejected or empty request yields kJobGridDefaultOrder. A valid one always ends in jo_id, so
// rows with equal keys come in a fixed order.
QString JobGridOrderBy(const QString& requested) {
    const QString order = WhitelistedOrder(requested, JobGridColumns(), QStringLiteral("jo_id"));
    return order.isEmpty() ? QString::fromLatin1(kJobGridDefaultOrder) : order;
}

QString JobGridSql(const QString& requested) {
    return kJobGridSelect + QStringLiteral(" order by ") + JobGridOrderBy(requested);
}

// Whitelist for the arc grid and the change list. It includes columns of m_job, tjob and
// tsequence, which is why kJobNTChangeSelect joins those tables.
const QStringList& JobNTGridColumns() {
    static const QStringList columns = {QStringLiteral("g_no"),
                                        QStringLiteral("g_ix"),
                                        QStringLiteral("g_schedule"),
                                        QStringLiteral("jo_color"),
                                        QStringLiteral("g_fix"),
                                        QStringLiteral("job_name"),
                                        QStringLiteral("seq_name"),
                                        QStringLiteral("seq_product"),
                                        QStringLiteral("g_job"),
                                        QStringLiteral("g_cpm_ix"),
                                        QStringLiteral("g_cpm_cpm"),
                                        QStringLiteral("g_nt"),
                                        QStringLiteral("g_nt_cnt"),
                                        QStringLiteral("g_op_cnt"),
                                        QStringLiteral("g_tc"),
                                        QStringLiteral("g_domination"),
                                        QStringLiteral("g_c0"),
                                        QStringLiteral("g_c1"),
                                        QStringLiteral("g_c2"),
                                        QStringLiteral("g_c3"),
                                        QStringLiteral("g_c4"),
                                        QStringLiteral("g_c5"),
                                        QStringLiteral("g_c6"),
                                        QStringLiteral("g_deadline"),
                                        QStringLiteral("g_deadline_screen")};
    return columns;
}

// The default is "g_ix, g_no": planning order, with g_no splitting ties. A valid request always
// ends in g_no.
QString JobNTOrderBy(const QString& requested) {
    const QString order = WhitelistedOrder(requested, JobNTGridColumns(), QStringLiteral("g_no"));
    return order.isEmpty() ? QString::fromLatin1(kJobNTOrderIx) + QStringLiteral(", g_no") : order;
}

QString JobNTGridSql(const QString& requested) {
    return kJobNTGridSelect + QStringLiteral(" order by ") + JobNTOrderBy(requested);
}

// The same rows restricted to one job; the caller binds :p_id.
QString JobNTJobGridSql(const QString& requested) {
    return kJobNTGridSelect + QStringLiteral(" where g_job=:p_id order by ") + JobNTOrderBy(requested);
}

// The change list in the grid's order, so the text JobNTChangeList writes follows the rows as the
// grid shows them. JobNTChangeList reads columns 1 to 3 as g_Schedule, g_nt and jo_color.
QString JobNTChangeListSql(const QString& requested) {
    return kJobNTChangeSelect + QStringLiteral(" order by ") + JobNTOrderBy(requested);
}

// Writes each job's work content from operations with td above 0: the sum of (2*td + tij)/3, a
// mean that weights td twice, and their count. The critical-path minutes are reset to 0. Example:
// td 30 and tij 60 give (60+60)/3 = 40 minutes. Jobs without such operations miss the inner join
// and keep their old values. Server 1 takes the `update … from` form.
QString JobWorkContentSql(int server) {
    if (server == 1)
        return QStringLiteral(
            "update t1 set job_calc_minutes=t2.op_td, job_op_count=t2.op_cnt, job_calc_minutes_cpm=0 from "
            "tjob t1 "
            "inner join (select job_id, round(sum((2*opr_td+opr_tij)/3.0),0) op_td, count(opr_td) op_cnt "
            "from tJob "
            "left join tnetwork on net_job_id=job_id left join tsequence on seq_net_id=net_id left join "
            "toperation "
            "on opr_seq_id=seq_id where opr_td>0 group by job_id) t2 on t1.job_id=t2.job_id");
    // The operations are read in one pass in their stored order, each looked
    // up by key in the two smaller tables (the server's own choice, a lookup of
    // every job's operations through the sequence key, took twice as long).
    // The thirds are summed as integers and divided once, so the sum is exact
    // whatever order the rows come in; the column rounds it as before.
    return QStringLiteral(
        "update tjob t1 join (select straight_join net_job_id job_id, sum(2*opr_td+opr_tij)/3 op_td, "
        "count(opr_td) op_cnt from toperation inner join tsequence on seq_id=opr_seq_id inner join tnetwork on "
        "net_id=seq_net_id where opr_td>0 group by net_job_id) t2 on t1.job_id=t2.job_id set "
        "job_calc_minutes=op_td, job_op_count=op_cnt, job_calc_minutes_cpm=0");
}

// Fills m_jobnt with one row per arc of each m_job job, from its critical-path row and working
// operations. c0 = |15*D + D*(0.8*Σtd + 0.2*Σtij + 5*ops + 5*arcs - 3*cpm_cpm)/100|, where D is
// the job's domination. Example: D 2, Σtd 100, Σtij 50, 4 operations, 3 arcs and cpm_cpm 1 give
// 90+20+15-3 = 122, then 2*122/100 + 30 = 32.44. g_c1 to g_c6 are ln(c0) at falling precision: ln
// 32.44 ≈ 3.479 gives 348, 35, 3, 0, 0, 0.
QString JobNTInsertSql(int server) {
    // One outer text serves both kinds: log() of one argument is the natural
    // logarithm on both, and round() is always given its places. A job whose
    // deadline is any value above 0 is a deadline job. Only working
    // operations count (excluded ones carry a negative op_fix_org). g_fix is
    // the greatest running number of the arc's started operations (0 when
    // none is started), so the later-numbered fixed arcs come first. The
    // logarithm of a priority value of 0 stays NULL instead of being asked for.
    const QString head = QStringLiteral(
        "insert into m_jobnt (g_job, g_nt, g_cpm_ix, g_deadline, g_fix, g_deadline_screen, g_cpm_cpm, "
        "g_nt_cnt, "
        "g_op_cnt, g_tc, g_domination, g_c0, g_c1, g_c2, g_c3, g_c4, g_c5, g_c6) "
        "select AA.job, AA.nt, AA.ix, AA.deadline, AA.fix, AA.deadline_screen, AA.cpm_cpm, AA.nt_cnt, "
        "AA.op_cnt, "
        "AA.tc, AA.domination, AA.c0, round(round(AA.lc,2)*100,0), round(round(AA.lc,2)*10,0), "
        "round(AA.lc,0), "
        "round(AA.lc,-1), round(AA.lc,-2), round(AA.lc,-3) from ("
        "select BB.*, case when BB.c0>0 then log(BB.c0) end lc from (");
    // Negating cpm_ix for deadline jobs sorts them by falling cpm_ix under this order: cpm_ix 5
    // becomes -5 and precedes 2, which becomes -2. The closing job and nt keys fix the order of
    // otherwise equal rows.
    const QString tail = QStringLiteral(
        ") BB) AA "
        "order by AA.fix desc, AA.deadline desc, AA.c0 desc, AA.ix, AA.cpm_cpm, AA.job, AA.nt");
    // This form groups the four-table join by job and arc and takes max() of the job columns,
    // which hold one value per group since jo_id is a group key.
    if (server == 1)
        return head +
               QStringLiteral(
                   "select jo_id job, nt_id nt, "
                   "case when max(jo_deadline)>0 then -cpm_ix else cpm_ix end ix, "
                   "case when max(jo_deadline)>0 then 1 else 0 end deadline, "
                   "max(op_fix_org) fix, "
                   "max(jo_deadline) deadline_screen, cpm_cpm, max(jo_nt_cnt) nt_cnt, count(op_id) op_cnt, "
                   "sum(op_td) tc, "
                   "round(max(jo_domination),5) domination, "
                   "round(abs(15*max(jo_domination)+max(jo_domination)*(sum(0.8*op_td+0.2*op_tij)+5*count(op_id)"
                   "+5*max(jo_nt_cnt)-3*cpm_cpm)/100),5) c0 "
                   "from m_job inner join t_nt on nt_jo_id=jo_id inner join t_cpm on cpm_nt_id=nt_id "
                   "inner join t_op on op_nt_id=nt_id and op_fix_org>=0 "
                   "group by jo_id, nt_id, cpm_ix, cpm_cpm") +
               tail;
    // Each arc's operations summed first in one pass over t_op, then joined
    // to their arc, job and layer by key: grouping the four-table join took
    // twice as long. An arc has one job and one layer row, so the sums are
    // the same; 0.8 and 0.2 times the exact integer sums are the exact
    // decimal the per-row sum gave.
    return head +
           QStringLiteral(
               "select straight_join jo_id job, nt_id nt, "
               "case when jo_deadline>0 then -cpm_ix else cpm_ix end ix, "
               "case when jo_deadline>0 then 1 else 0 end deadline, "
               "O.fix, jo_deadline deadline_screen, cpm_cpm, jo_nt_cnt nt_cnt, O.op_cnt, O.tc, "
               "round(jo_domination,5) domination, "
               "round(abs(15*jo_domination+jo_domination*(O.w+5*O.op_cnt+5*jo_nt_cnt-3*cpm_cpm)/100),5) c0 "
               "from (select op_nt_id, max(op_fix_org) fix, count(op_id) op_cnt, sum(op_td) tc, "
               "0.8*sum(op_td)+0.2*sum(op_tij) w from t_op where op_fix_org>=0 group by op_nt_id) O "
               "inner join t_nt on nt_id=O.op_nt_id inner join m_job on jo_id=nt_jo_id "
               "inner join t_cpm on cpm_nt_id=nt_id") +
           tail;
}

// Rewrites g_ix inside each job. The job's rows, ranked by (g_cpm_ix, g_c0 desc, g_nt), take the
// g_no values the same job's rows have in rising g_no order. Example: a job with g_no 7, 8 and 9
// whose rank order is 9, 7, 8 gets g_ix 7 on row 9, 8 on row 7 and 9 on row 8. Each job keeps its
// slots in the overall g_no order while its arcs move inside them. It must run after the insert
// has given g_no.
QString JobNTRenumberSql(int server) {
    const QString places = QStringLiteral(
        "(select A.g_no, B.g_no new_ix from "
        "(select g_no, g_job, row_number() over (partition by g_job order by g_cpm_ix, g_c0 desc, g_nt) rn "
        "from m_jobnt) A inner join "
        "(select g_no, g_job, row_number() over (partition by g_job order by g_no) rn from m_jobnt) B "
        "on B.g_job=A.g_job and B.rn=A.rn) X");
    // Only the update syntax differs between servers; the ranking subquery is shared.
    if (server == 1)
        return QStringLiteral("update T set g_ix=X.new_ix from m_jobnt T inner join ") + places +
               QStringLiteral(" on X.g_no=T.g_no");
    return QStringLiteral("update m_jobnt T inner join ") + places +
           QStringLiteral(" on X.g_no=T.g_no set T.g_ix=X.new_ix");
}

// Blends full domination with preference share: jo_domination = r*full + k*prefer*100/p, where p
// is the total job_prefer. Example: r 0.7, k 0.3, full 20, prefer 10 and p 50 give 14 + 6 = 20. A
// job with no tjob row counts preference 0 through the left join and coalesce.
QString JobRecalcSql(int server) {
    const QString value =
        QStringLiteral("jo_domination=:p_r*jo_full_domination+:p_k*(coalesce(job_prefer,0)*100/:p_p)");
    if (server == 1)
        return QStringLiteral("update m_job set ") + value +
               QStringLiteral(" from m_job left join tjob on job_id=jo_id");
    return QStringLiteral("update m_job left join tjob on job_id=jo_id set ") + value;
}

// Colours jobs by domination rank. Rank n counts from 0 by falling domination, then id, and the
// colour is palette entry n mod 11 plus 1. Ranks 0 and 11 therefore share a colour.
QString JobColorsSql(int server) {
    QString color = QStringLiteral("case X.n % 11");
    // The case lists every remainder 0 to 10 of "% 11". Since row_number() - 1 is never negative,
    // every n matches one branch.
    for (int k = 0; k < 11; ++k)
        color += QStringLiteral(" when %1 then %2").arg(k).arg(SequencePaletteColor(k) + 1);
    color += QStringLiteral(" end");
    const QString ranks = QStringLiteral(
        "(select jo_id, row_number() over (order by jo_domination desc, jo_id) - 1 n from m_job) X");
    if (server == 1)
        return QStringLiteral("update T set jo_color=") + color +
               QStringLiteral(" from m_job T inner join ") + ranks + QStringLiteral(" on X.jo_id=T.jo_id");
    return QStringLiteral("update m_job T inner join ") + ranks +
           QStringLiteral(" on X.jo_id=T.jo_id set T.jo_color=") + color;
}

// Updates `rows` jobs at once, with 12 positional values per job in this order: id, arc count,
// operation count, zm, km, rc, tc, ok_start, ok_stop, from_end, deadline, calc_pref. MJobUpdate
// binds them in exactly this order and must change with it.
QString JobUpdateBatchSql(int server, int rows) {
    QStringList values;
    // Example: rows 2 gives two "(?,…)" groups, 24 markers in all.
    for (int i = 0; i < rows; ++i) values << QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?)");
    // Server 1 joins an inline values table. The other form writes through the key with "on
    // duplicate key update".
    if (server == 1)
        return QStringLiteral(
                   "update m_job set jo_nt_cnt=v.nt_cnt, jo_op_cnt=v.op_cnt, jo_zm=v.zm, jo_km=v.km, "
                   "jo_rc=v.rc, "
                   "jo_tc=v.tc, jo_ok_start=v.ok_start, jo_ok_stop=v.ok_stop, jo_from_end=v.from_end, "
                   "jo_deadline=v.deadline, jo_calc_pref=v.calc_pref from m_job inner join (values ") +
               values.join(QLatin1Char(',')) +
               QStringLiteral(
                   ") v(id, nt_cnt, op_cnt, zm, km, rc, tc, ok_start, ok_stop, from_end, deadline, "
                   "calc_pref) "
                   "on m_job.jo_id=v.id");
    // Only rows that exist are sent, so this never inserts.
    return QStringLiteral(
               "insert into m_job (jo_id, jo_nt_cnt, jo_op_cnt, jo_zm, jo_km, jo_rc, jo_tc, jo_ok_start, "
               "jo_ok_stop, jo_from_end, jo_deadline, jo_calc_pref) values ") +
           values.join(QLatin1Char(',')) +
           QStringLiteral(
               " on duplicate key update jo_nt_cnt=values(jo_nt_cnt), jo_op_cnt=values(jo_op_cnt), "
               "jo_zm=values(jo_zm), jo_km=values(jo_km), jo_rc=values(jo_rc), jo_tc=values(jo_tc), "
               "jo_ok_start=values(jo_ok_start), jo_ok_stop=values(jo_ok_stop), "
               "jo_from_end=values(jo_from_end), "
               "jo_deadline=values(jo_deadline), jo_calc_pref=values(jo_calc_pref)");
}

// ===========================================================================
// The engine's operations

namespace {

// Jobs per statement of the batched m_job update (12 values each, within
// every server's limit of bound values).
constexpr int kJobBatchRows = 150;
// Ids per "in (…)" list.
constexpr int kIdBatch = 1000;

// Vector index from an int. Each caller has already checked that the index is not negative.
std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// Line end for Load_out.txt, which holds one job/arc pair per line.
const QString kLineBreak = QStringLiteral("\r\n");

// Runs `sql`; on failure the error box names the operation.
bool Exec(QSqlQuery& q, const QString& operation, const QString& sql) {
    // Returns false after showing the error, so the && chains in callers stop at the first failing
    // statement.
    if (q.exec(sql)) return true;
    ErrorBox(operation + QStringLiteral(": ") + q.lastError().text());
    return false;
}

// For queries prepared before; reports a failure like Exec.
bool ExecPrepared(QSqlQuery& q, const QString& operation) {
    if (q.exec()) return true;
    ErrorBox(operation + QStringLiteral(": ") + q.lastError().text());
    return false;
}

// "1,2,3" of ids [from, from + n).
QString IdList(const std::vector<int>& ids, std::size_t from, std::size_t n) {
    // The caller keeps from + n within ids. Each value is written as a plain number, so the list
    // can go straight into "in (…)".
    QStringList parts;
    for (std::size_t i = from; i < from + n; ++i) parts << QString::number(ids[i]);
    return parts.join(QLatin1Char(','));
}

}  // namespace

// Rebuilds the job table. Operations with time whose tij is 1 or less take td, so their weighted
// mean below equals td. The work content is written to tjob, m_jobnt is emptied, and m_job is then
// refilled from tjob.
bool TF_JobUnit::MJobCreate() {
    const QString op = QStringLiteral("MJobCreate");
    QSqlQuery q(database());
    progress(op);
    // Each step runs only if the one before succeeded. MJobReCreate copies the job_calc_minutes
    // the work-content step has just written.
    return Exec(q, op,
                QStringLiteral("update toperation set opr_tij=opr_td where opr_tij<=1 and opr_td>0")) &&
           Exec(q, op, JobWorkContentSql(fServer)) && Exec(q, op, QStringLiteral("truncate table m_jobnt")) &&
           MJobReCreate();
}

// Refills m_job from tjob with the work totals. The computed columns are left to MJobUpdate,
// MJobDomination and MJobRecalc.
bool TF_JobUnit::MJobReCreate() {
    const QString op = QStringLiteral("MJobReCreate");
    QSqlQuery q(database());
    return Exec(q, op, QStringLiteral("truncate table m_job")) &&
           Exec(q, op,
                QStringLiteral(
                    "insert into m_job (jo_id,jo_name, jo_start, jo_stop, jo_prefer, jo_deadline, "
                    "jo_tc_all, jo_tc_all_cpm1, jo_op_cnt_all)  select job_id, job_name, job_start, "
                    "job_stop, job_prefer, job_deadline, job_calc_minutes,job_calc_minutes_cpm, "
                    "job_op_count from tjob"));
}

// Plans every job forwards from pDate. Its span and operation counts give zm, km and tc, and the
// totals read from m_job give calc_pref. Deadline jobs still due after pDate are then planned
// again backwards from their due date. The results are written to m_job in batches.
bool TF_JobUnit::MJobUpdate(double pDate) {
    const QString op = QStringLiteral("MJobUpdate");
    const std::int32_t t = DtToMin(pDate);
    const int n = static_cast<int>(fJobList.size());

    // Every job starts over at the plan start and is placed forwards.
    for (TJobRec& job : fJobList) {
        // Reset before placing, so no job keeps times from an earlier plan.
        job.Scheduled = 0;
        job.start = job.stop = t;
        for (TNtRec& arc : job.nt) {
            arc.start = arc.stop = t;
            for (TOPRec& o : arc.op) o.start = o.stop = o.stopMa = o.setMa = t;
        }
    }
    for (int i = 0; i < n; ++i) {
        // Progress is reported every 256 jobs.
        if (i % 256 == 0) progress(op, i, n);
        const TJobRec& job = fJobList[at(i)];
        // A job starts neither before its own database start nor before the plan start.
        SimpleAddJobFromStart(job.id, std::max(t, job.db_start), 0, false, false, 1, -1);
    }

    // The totals read from m_job, keyed by job id.
    struct Source {
        double jo_stop = 0;
        int tc_all = 0, tc_all_cpm1 = 0, op_cnt_all = 0, deadline = 0;
    };
    QHash<int, Source> sources;
    {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        // Forward-only, because the rows are read once in a single pass.
        if (!Exec(q, op, QStringLiteral("select * from m_job order by jo_id"))) return false;
        const QSqlRecord r = q.record();
        const int cId = r.indexOf(QStringLiteral("jo_id")), cStop = r.indexOf(QStringLiteral("jo_stop")),
                  cTc = r.indexOf(QStringLiteral("jo_tc_all")),
                  cCpm = r.indexOf(QStringLiteral("jo_tc_all_cpm1")),
                  cCnt = r.indexOf(QStringLiteral("jo_op_cnt_all")),
                  cDl = r.indexOf(QStringLiteral("jo_deadline"));
        // DtOfColumn turns the stored stop into the engine's date value before rc is derived from
        // it.
        while (q.next())
            sources.insert(q.value(cId).toInt(),
                           Source{DtOfColumn(q.value(cStop)), q.value(cTc).toInt(), q.value(cCpm).toInt(),
                                  q.value(cCnt).toInt(), q.value(cDl).toInt()});
    }

    // One job's values for JobUpdateBatchSql, in its column order.
    struct Row {
        int id, ntCnt, opCnt;
        std::int32_t zm, km;
        double rc, tc;
        int fromEnd, deadline;
        double calc;
    };
    std::vector<Row> rows;
    rows.reserve(fJobList.size());
    for (TJobRec& job : fJobList) {
        int opCnt = 0;
        double w = 0;
        for (const TNtRec& arc : job.nt) {
            opCnt += static_cast<int>(arc.op.size());
            // Arcs with cpm_cpm of 1 or less add nothing to w. Others add their span divided by
            // cpm_cpm squared, so an arc of 400 minutes with cpm_cpm 2 adds 100.
            if (arc.cpm_cpm > 1)
                w += static_cast<double>(arc.stop - arc.start) /
                     (static_cast<double>(arc.cpm_cpm) * arc.cpm_cpm);
        }
        const int ntCnt = static_cast<int>(job.nt.size());
        // Padded duration from the forward plan. A span of 500 minutes, w of 100 and 6 operations
        // give 600 + 20 + 60 = 680 minutes, cut to whole minutes by the cast.
        const auto dur = static_cast<std::int32_t>(1.2 * (job.stop - job.start) + 0.2 * w + 10.0 * opCnt);
        const double zm = MinToDt(job.start), km = MinToDt(job.start + dur);
        const auto found = sources.constFind(job.id);
        // A loaded job without an m_job row gets no row and keeps its previous pref.
        if (found == sources.constEnd()) continue;
        const Source& s = *found;
        // Days by which the database start lies after the planned start, or 0 when it does not.
        const double late = std::max(0.0, (job.db_start - job.start) / static_cast<double>(kMinutesPerDay));
        // Weighted work total in days. calc is its square, so two days give 4 and four days give
        // 16.
        const double base = (0.8 * s.tc_all + 0.2 * s.tc_all_cpm1 + 10.0 * s.op_cnt_all) / kMinutesPerDay;
        // rc is the gap from km to the stored stop plus late; tc is the window length km - zm.
        Row row{job.id,  ntCnt, opCnt,      job.start,  job.start + dur, s.jo_stop - km + late,
                km - zm, 0,     s.deadline, base * base};
        // A deadline whose due stop lies after the plan start still binds and sets from_end.
        // Otherwise it is dropped from both the row and the job.
        if (job.deadline == 1) {
            if (job.db_stop > t) {
                row.fromEnd = 1;
            } else {
                row.deadline = 0;  // a due date already past no longer binds
                job.deadline = 0;
            }
        }
        // pref takes calc even when the deadline has just been dropped.
        job.pref = row.calc;
        rows.push_back(row);
    }

    // Deadline jobs are placed backwards to their due date.
    for (TJobRec& job : fJobList) {
        // Only jobs whose deadline survived the check above. Their row already holds the window
        // from the forward plan.
        if (job.deadline != 1) continue;
        job.start = job.stop = job.db_stop;
        for (TNtRec& arc : job.nt) {
            arc.start = arc.stop = job.db_stop;
            for (TOPRec& o : arc.op) o.start = o.stop = o.stopMa = o.setMa = job.db_stop;
        }
        // Each such job is placed backwards from db_stop.
        SimpleAddJobFromEnd(job.id, job.db_stop, 0, false, true, false, 0, -1);
    }
    progress(op, n, n);

    // The computed columns, many jobs per statement.
    QSqlQuery q(database());
    // The statement is prepared again only when the batch size changes, which happens only for a
    // shorter last batch. For example, 320 rows run as 150, 150 and 20 with two prepares.
    int prepared = -1;
    for (std::size_t from = 0; from < rows.size(); from += kJobBatchRows) {
        const int count = static_cast<int>(std::min<std::size_t>(kJobBatchRows, rows.size() - from));
        if (count != prepared) {
            if (!q.prepare(JobUpdateBatchSql(fServer, count))) {
                ErrorBox(op + QStringLiteral(": ") + q.lastError().text());
                return false;
            }
            prepared = count;
        }
        for (std::size_t i = from; i < from + static_cast<std::size_t>(count); ++i) {
            const Row& r = rows[i];
            q.addBindValue(r.id);
            q.addBindValue(r.ntCnt);
            q.addBindValue(r.opCnt);
            // ok_start and ok_stop get the same wall-clock times as zm and km.
            q.addBindValue(WallClockOfMin(r.zm));
            q.addBindValue(WallClockOfMin(r.km));
            q.addBindValue(r.rc);
            q.addBindValue(r.tc);
            q.addBindValue(WallClockOfMin(r.zm));
            q.addBindValue(WallClockOfMin(r.km));
            q.addBindValue(r.fromEnd);
            q.addBindValue(r.deadline);
            q.addBindValue(r.calc);
        }
        // Stops at the first batch that fails.
        if (!ExecPrepared(q, op)) return false;
    }
    return true;
}

// Sets both domination columns to each job's percent of the total computed preference. Loaded jobs
// get the same share as a fraction. Example: calc_pref 5 of a total 20 gives 25 in the table and
// 0.25 on the job.
bool TF_JobUnit::MJobDomination() {
    const QString op = QStringLiteral("MJobDomination");
    QSqlQuery q(database());
    if (!Exec(q, op, QStringLiteral("select Sum(jo_calc_pref) mSumCPref from m_Job"))) return false;
    // An empty table sums to NULL, which is read as 0.
    double s = q.next() ? q.value(0).toDouble() : 0;
    // Raising s to 1 keeps the division defined, and small totals can't inflate the shares.
    if (s < 1) s = 1;

    QSqlQuery u(database());
    u.prepare(
        QStringLiteral("update m_job set jo_full_domination=100*jo_calc_pref/:p_s1, "
                       "jo_domination=100*jo_calc_pref/:p_s2"));
    u.bindValue(QStringLiteral(":p_s1"), s);
    u.bindValue(QStringLiteral(":p_s2"), s);
    if (!ExecPrepared(u, op)) return false;

    // Rows and jobs meet by id: m_job also holds the disabled jobs, which are not loaded.
    QSqlQuery rows(database());
    rows.setForwardOnly(true);
    if (!Exec(rows, op, QStringLiteral("select jo_id, jo_calc_pref from m_job"))) return false;
    while (rows.next()) {
        const int jobi = FindJob(rows.value(0).toInt());
        // Jobs that are not loaded give FindJob -1 and are passed over.
        if (jobi >= 0) fJobList[at(jobi)].domination = rows.value(1).toDouble() / s;
    }
    return true;
}

// Normalises the preference weight k and its complement r to a sum of 1 and writes k back to
// pPrefKoef. It then recomputes jo_domination with JobRecalcSql and copies it onto the loaded
// jobs.
bool TF_JobUnit::MJobRecalc(double& pPrefKoef) {
    double k = pPrefKoef;
    double r = 1 - k;
    // A value that is not a number fails this test, so the method warns and stops before anything
    // is written.
    if (!(k + r >= 0.1)) {
        WarningBox(msg("71m"));
        return false;
    }
    // r is recomputed from the normalised k, so the two bound weights sum to 1.
    k = k / (k + r);
    pPrefKoef = k;
    r = 1 - k;

    QSqlQuery q(database());
    // The total must be read; a failed query or a missing row stops before the update.
    if (!q.exec(QStringLiteral("select Sum(job_prefer) mSumPref from TJob")) || !q.next()) {
        ErrorBox(msg("72m"));
        return false;
    }
    double p = q.value(0).toDouble();
    // A total preference below 1 becomes 1, so the division in JobRecalcSql is never by 0.
    if (p < 1) p = 1;

    const QString failed = msg("73m") + QStringLiteral(" - ");
    QSqlQuery u(database());
    u.prepare(JobRecalcSql(fServer));
    u.bindValue(QStringLiteral(":p_r"), r);
    u.bindValue(QStringLiteral(":p_k"), k);
    u.bindValue(QStringLiteral(":p_p"), p);
    if (!u.exec()) {
        ErrorBox(failed + u.lastError().text());
        return false;
    }
    // Rows and jobs meet by id, as in MJobDomination.
    QSqlQuery rows(database());
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("select jo_id, jo_domination from m_job"))) {
        ErrorBox(failed + rows.lastError().text());
        return false;
    }
    while (rows.next()) {
        const int jobi = FindJob(rows.value(0).toInt());
        // Here the job takes the table's value as it is, on the percent scale of jo_domination.
        if (jobi >= 0) fJobList[at(jobi)].domination = rows.value(1).toDouble();
    }
    return true;
}

// Needs jo_domination filled, since the colours follow its ranking.
bool TF_JobUnit::MJobColors() {
    QSqlQuery q(database());
    return Exec(q, QStringLiteral("MJobColors"), JobColorsSql(fServer));
}

// The list is emptied, refilled and renumbered in that order. JobNTRenumberSql needs the g_no
// values the insert assigns.
bool TF_JobUnit::CreateJobNT() {
    const QString op = QStringLiteral("CreateJobNT");
    QSqlQuery q(database());
    progress(op);
    return Exec(q, op, QStringLiteral("truncate table m_jobnt")) && Exec(q, op, JobNTInsertSql(fServer)) &&
           Exec(q, op, JobNTRenumberSql(fServer));
}

bool TF_JobUnit::SavePrefKoef(double pPrefKoef) {
    QString error;
    // Stored as a text with four decimals. A failure shows the error and returns false.
    if (UpsertConfig(database(), 1, QStringLiteral("Preference coefficient"), FloatToStrDec(4, pPrefKoef),
                     &error))
        return true;
    ErrorBox(QStringLiteral("SavePrefKoef: ") + error);
    return false;
}

// Reads comma-separated "schedule=arc:colour" items, the form JobNTChangeList writes. Example:
// "1=42:3,0=17:5" gives {1,42,3} and {0,17,5}.
std::vector<TF_JobUnit::TJobNTChange> TF_JobUnit::ParseJobNTChanges(const QString& pNT) {
    std::vector<TJobNTChange> changes;
    for (const QString& item : pNT.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // The colon is searched for only after the '=', so an item with ':' before '=' is dropped.
        const qsizetype colon = item.indexOf(QLatin1Char(':'), eq + 1);
        // Items lacking either sign are skipped without a message.
        if (eq < 0 || colon < 0) continue;
        bool okS = false, okN = false, okC = false;
        TJobNTChange c;
        c.schedule = item.left(eq).trimmed().toInt(&okS);
        c.nt = item.mid(eq + 1, colon - eq - 1).trimmed().toInt(&okN);
        c.color = item.mid(colon + 1).trimmed().toInt(&okC);
        // All three numbers must parse; "x=42:3" is dropped whole.
        if (okS && okN && okC) changes.push_back(c);
    }
    return changes;
}

// With "all", every job is taken out and each row marked 1 with a colour above 0 is added in the
// grid order pOrder, so that order decides which arcs are planned first. Otherwise pNT is a change
// list, and pAdd queues the wanted arcs in fAddNT for ScheduleAddNT instead of planning them at
// once. Returns the last arc planned or queued, or 0 for "all" or for none.
int TF_JobUnit::ReLoadJobNT(const QString& pNT, bool pAdd, bool pShow, const QString& pOrder) {
    int last = 0;
    if (pNT == QLatin1String("all")) {
        for (std::size_t jobi = 0; jobi < fJobList.size(); ++jobi)
            DelJobFromSchedule(fJobList[jobi].id, static_cast<int>(jobi));
        QSqlQuery q(database());
        q.setForwardOnly(true);
        // If this query fails, an error is shown and the plan stays emptied.
        if (Exec(q, QStringLiteral("ReLoadJobNT"), JobNTGridSql(pOrder))) {
            const QSqlRecord r = q.record();
            const int cS = r.indexOf(QStringLiteral("g_schedule")), cNt = r.indexOf(QStringLiteral("g_nt")),
                      cColor = r.indexOf(QStringLiteral("jo_color"));
            while (q.next()) {
                const int color = q.value(cColor).toInt();
                // Rows not marked 1, and rows whose job colour is 0 or less, are not planned.
                if (q.value(cS).toInt() != 1 || color <= 0) continue;
                // Arcs not among the loaded jobs give jobi -1 and are passed over.
                const TIndRec arc = FindNtRec(q.value(cNt).toInt());
                if (arc.jobi >= 0) AddNTToSchedule(arc.jobi, arc.nti, color);
            }
        }
    } else {
        // The queue is emptied only when queuing, so the new changes replace any earlier queue.
        if (pAdd) fAddNT.clear();
        for (const TJobNTChange& c : ParseJobNTChanges(pNT)) {
            const TIndRec arc = FindNtRec(c.nt);
            if (arc.jobi < 0) continue;
            // A row marked 0 or below is not wanted in the plan.
            if (c.schedule <= 0) {
                // The arc is disabled and its job noted for saving.
                SetNtDisabled(c.nt, 1, true);
                AddToSave(fJobList[at(arc.jobi)].id);
            } else if (c.color > 0) {
                if (pAdd) {
                    // The job's colour is set now so that ScheduleAddNT can use it. The job is
                    // noted for saving only when the arc is planned.
                    fJobList[at(arc.jobi)].color = c.color;
                    fAddNT.push_back(c.nt);
                } else {
                    AddNTToSchedule(arc.jobi, arc.nti, c.color);
                    AddToSave(fJobList[at(arc.jobi)].id);
                }
                last = c.nt;
            }
        }
    }
    if (pShow) {
        TPlanChange change;
        // The jobs noted by the calls above go out with planChanged.
        change.jobs = NotedJobs();
        emit planChanged(change);
    }
    return last;
}

// Plans each arc queued by ReLoadJobNT, in queue order, with its job's colour, then empties the
// queue. Arcs no longer found are dropped. Returns the last arc planned, or 0.
int TF_JobUnit::ScheduleAddNT() {
    int last = 0;
    for (const std::int32_t nt : fAddNT) {
        const TIndRec arc = FindNtRec(nt);
        if (arc.jobi < 0) continue;
        AddNTToSchedule(arc.jobi, arc.nti, fJobList[at(arc.jobi)].color);
        AddToSave(fJobList[at(arc.jobi)].id);
        last = nt;
    }
    fAddNT.clear();
    return last;
}

TF_JobUnit::TSequenceReload TF_JobUnit::ReloadSequences() {
    // Shown afresh: the planner builds the plan again from the list.
    TPlanEdit edit(*this, TPlanEdit::SignalOnly());
    // Every step runs inside one TPlanEdit run, and its result is returned.
    return edit.run([&] {
        TSequenceReload done;
        // The jobs are set up again before the list is built from them.
        ReInitJobs(-1);
        done.listBuilt = CreateJobNT();
        // If the list was not built, the plan is not cleared and no snapshot of the marks is
        // taken.
        if (!done.listBuilt) return done;
        // The plan starts empty again, as after a Start.
        SetDisabledAllNT();
        // The snapshot makes the change list start empty for the fresh plan.
        done.opened = JobNTOpened();
        return done;
    });
}

// Disabling and queuing happen first, then the queued arcs are planned, all inside one edit
// committed at the end. Returns ReLoadJobNT's last arc.
int TF_JobUnit::ScheduleSequences(const QString& pNT) {
    TPlanEdit edit(*this);
    const int last = ReLoadJobNT(pNT, true, false);
    ScheduleAddNT();
    edit.commit();
    return last;
}

bool TF_JobUnit::JobNTOpened() {
    QSqlQuery q(database());
    // From here on, JobNTChangeList reports only rows whose mark changes after this point.
    return Exec(q, QStringLiteral("JobNT"), QStringLiteral("update m_jobnt set g_old_Schedule=g_Schedule"));
}

// Writes each changed row as "schedule=arc:colour," in pOrder, the input ParseJobNTChanges reads;
// its SkipEmptyParts ignores the trailing comma. Returns the empty text on failure or when nothing
// changed.
QString TF_JobUnit::JobNTChangeList(const QString& pOrder) {
    QString list;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!Exec(q, QStringLiteral("JobNT"), JobNTChangeListSql(pOrder))) return list;
    while (q.next())
        list += QString::number(q.value(1).toInt()) + QLatin1Char('=') + QString::number(q.value(2).toInt()) +
                QLatin1Char(':') + QString::number(q.value(3).toInt()) + QLatin1Char(',');
    return list;
}

bool TF_JobUnit::SetJobNTSchedule(const std::vector<int>& gNo, int value) {
    QSqlQuery q(database());
    // At most kIdBatch ids per statement, so 2500 ids run as 1000, 1000 and 500. An empty list
    // runs nothing and succeeds.
    for (std::size_t from = 0; from < gNo.size(); from += kIdBatch) {
        const std::size_t count = std::min<std::size_t>(kIdBatch, gNo.size() - from);
        // The ids are written into the text as numbers; only the value is bound.
        q.prepare(QStringLiteral("update m_jobnt set g_Schedule=:p_val where g_no in (%1)")
                      .arg(IdList(gNo, from, count)));
        q.bindValue(QStringLiteral(":p_val"), value);
        if (!ExecPrepared(q, QStringLiteral("JobNT"))) return false;
    }
    return true;
}

// Takes a snapshot, then marks rows to plan: all rows when count is negative, else the first count
// rows in the grid order pOrder. The returned change list holds only rows whose mark moved from
// the snapshot, so rows already at 1 are not in it. Returns the empty text on any failure.
QString TF_JobUnit::MarkJobNTRows(int count, const QString& pOrder) {
    if (!JobNTOpened()) return QString();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (count < 0) {
        if (!Exec(q, QStringLiteral("JobNT"), QStringLiteral("update m_jobnt set g_Schedule=1")))
            return QString();
    } else {
        std::vector<int> rows;
        // Column 0 of the grid select is g_no.
        if (!Exec(q, QStringLiteral("JobNT"), JobNTGridSql(pOrder))) return QString();
        while (static_cast<int>(rows.size()) < count && q.next()) rows.push_back(q.value(0).toInt());
        // Releases the result set before SetJobNTSchedule runs its own statements.
        q.finish();
        if (!SetJobNTSchedule(rows, 1)) return QString();
    }
    return JobNTChangeList(pOrder);
}

// Collects the name of every active task bar in the schedule and matches the arc list against
// them.
int TF_JobUnit::SynchronJobNT(const QString& folder) {
    QStringList bars;
    for (std::size_t wpi = 0; wpi < fSchedule.wpp.size(); ++wpi) {
        const std::vector<TTaskRec>& tasks = fSchedule.wpp[wpi].task;
        for (std::size_t taski = 0; taski < tasks.size(); ++taski)
            if (tasks[taski].active == 1)
                bars << BarName(fSchedule, static_cast<int>(wpi), static_cast<int>(taski));
    }
    return SynchronJobNT(bars, folder);
}

int TF_JobUnit::SynchronJobNT(const QStringList& barNames, const QString& folder) {
    const QString op = QStringLiteral("SynchronJobNT");
    // "j<job>n<arc>" of every bar, each pair once, in the order first met.
    // A text that does not name a bar down to its arc is passed over.
    QStringList pairs;
    QSet<QString> seen;
    for (const QString& name : barNames) {
        TTaskDataRec bar;
        // Names that parse to fewer than 5 fields lack the arc and are skipped.
        if (ParseBarName(name, bar).fields < 5) continue;
        const QString pair = BarJobArcKey(bar.job, bar.nt);
        if (!seen.contains(pair)) {
            seen.insert(pair);
            pairs << pair;
        }
    }

    QSqlQuery q(database());
    q.setForwardOnly(true);
    // Read in g_ix order, so the ids collected follow the planning order.
    if (!Exec(q, op, QStringLiteral("select g_ix, g_job, g_nt, g_Schedule, g_no from m_jobNT order by g_ix")))
        return -1;
    std::vector<int> scheduled;
    QSet<QString> matched;
    while (q.next()) {
        const QString pair = BarJobArcKey(q.value(1).toInt(), q.value(2).toInt());
        // Rows whose job/arc pair has no bar are left out and end with a mark of 0.
        if (!seen.contains(pair)) continue;
        matched.insert(pair);
        scheduled.push_back(q.value(4).toInt());
    }
    q.finish();
    // Every mark is cleared, then only matched rows get 1. If either step fails, the method
    // returns -1.
    if (!Exec(q, op, QStringLiteral("update m_jobnt set g_Schedule=0")) || !SetJobNTSchedule(scheduled, 1))
        return -1;

    // Pairs that have a bar but no row in the arc list, in the order first met.
    QStringList missing;
    for (const QString& pair : pairs)
        if (!matched.contains(pair)) missing << pair;
    // Written or removed every time, so an earlier list never stands for this
    // one; with nothing missing there is no file to leave behind.
    QFile file((folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("Load_out.txt"));
    if (missing.isEmpty()) {
        if (file.exists() && !file.remove())
            ErrorBox(op + QStringLiteral(": ") + file.fileName() + QStringLiteral(": ") + file.errorString());
    } else if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Each missing pair is written on its own line as UTF-8 with a CR LF line end.
        for (const QString& pair : missing) file.write((pair + kLineBreak).toUtf8());
        file.close();
    } else {
        ErrorBox(op + QStringLiteral(": ") + file.fileName() + QStringLiteral(": ") + file.errorString());
    }
    // The warning gives only the count; the pairs themselves are in the file.
    if (!missing.isEmpty()) WarningBox(msg("74m") + QLatin1Char(' ') + QString::number(missing.size()));
    // 0 means the arc of every bar was found in the list.
    return static_cast<int>(missing.size());
}

}  // namespace merota
