// Working tables: the copy of the source tables into t_nt, t_op and t_nd that
// every Start works on, the check of the dated exceptions that guards it, and
// the data check behind "Checking imported data".

#include "common/errorlog.h"
#include "common/messages.h"
#include "db/connection.h"
#include "engine/core/jobunit.h"
#include "engine/network/worktables_sql.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <vector>

namespace merota {

namespace {

const QString kValidationFile = QStringLiteral("MerotaDataValidationError.txt");
const QString kBreak = QStringLiteral("\r\n");

bool IsSqlServer(int server) {
    return server == 1;
}

// The server's own message when it gave one, else Qt's text of the failure.
QString ErrorText(const QSqlQuery& q) {
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// Runs `sql` (with the job filter bound when it has one); false after the box
// `prefix` + message.
bool Run(QSqlQuery& q, const QString& prefix, const QString& sql, int job_id = 0) {
    bool ok;
    if (sql.contains(QLatin1String(":p_job"))) {
        ok = q.prepare(sql);
        if (ok) {
            q.bindValue(QStringLiteral(":p_job"), job_id);
            ok = q.exec();
        }
    } else {
        ok = q.exec(sql);
    }
    if (!ok) ErrorBox(prefix + ErrorText(q));
    return ok;
}

// Restricts a copy to one job when job_id > 0; the value is bound, never pasted.
QString JobFilter(int job_id) {
    return job_id > 0 ? QStringLiteral(" and job_id=:p_job") : QString();
}

}  // namespace

QString NetworkStartMarkSql(int server, const QString& section) {
    if (IsSqlServer(server))
        return QStringLiteral("update t_nt set t_nt.nt_start=1 FROM t_nt inner join (") + section +
               QStringLiteral(") NTB ON NTB.nt_a=t_nt.nt_a");
    return QStringLiteral("update t_nt NTA,(") + section +
           QStringLiteral(") NTB set NTA.nt_start=1 where NTB.nt_a=NTA.nt_a");
}

QString NetworkEndMarkSql(int server, const QString& section) {
    if (IsSqlServer(server))
        return QStringLiteral("update t_nt set t_nt.nt_end=1 from t_nt inner join (") + section +
               QStringLiteral(") NTB ON NTB.nt_b=t_nt.nt_b");
    return QStringLiteral("update t_nt NTA,(") + section +
           QStringLiteral(") NTB set NTA.nt_end=1 where NTB.nt_b=NTA.nt_b");
}

QString OperationLastIxSql(int server) {
    if (IsSqlServer(server))
        return QStringLiteral(
            "update t_op set t_op.op_last_ix=1 FROM t_op inner join (select op_se_id, Max(op_ix) ix from "
            "t_op group "
            "by op_se_id) B ON B.op_se_id=t_op.op_se_id and B.ix=t_op.op_ix");
    return QStringLiteral(
        "update t_op A,(select op_se_id, Max(op_ix) ix from t_op group by op_se_id) B set A.op_last_ix=1 "
        "where "
        "B.op_se_id=A.op_se_id and B.ix=A.op_ix");
}

QString JobToOpSql(int server, const QString& opjob) {
    if (IsSqlServer(server))
        return QStringLiteral("update t_op set op_job=AA.net_job_id from t_op inner join(") + opjob +
               QStringLiteral(" and job_disabled=0) AA ON AA.opr_id=t_op.op_id");
    return QStringLiteral("update t_op OP, (") + opjob +
           QStringLiteral(" and job_disabled=0) AA set OP.op_job=AA.net_job_id where AA.opr_id=OP.op_id");
}

QStringList StatisticsSql(int server, const QStringList& tables) {
    if (tables.isEmpty()) return {};
    if (!IsSqlServer(server)) return {QStringLiteral("analyze table ") + tables.join(QStringLiteral(", "))};
    QStringList statements;
    for (const QString& table : tables) statements << QStringLiteral("update statistics ") + table;
    return statements;
}

QString PauseDateSql(int server) {
    // Style 102 is yyyy.mm.dd.
    if (IsSqlServer(server))
        return QStringLiteral("update tpause set pa_c_date=CONVERT(varchar(10), pa_day, 102)");
    return QStringLiteral("update tpause set pa_c_date=DATE_FORMAT(pa_day,'%Y.%m.%d')");
}

namespace {
// The working tables were just emptied and refilled, often with many times the
// rows the server last counted. With the old counts the optimiser drives the
// layering joins from the wrong table and a statement that needs milliseconds
// takes minutes, so the counts are taken afresh. A failure only costs speed.
void RefreshStatistics(TF_JobUnit& engine, const QStringList& tables) {
    QSqlQuery q(engine.database());
    for (const QString& sql : StatisticsSql(engine.plan().fServer, tables))
        if (!q.exec(sql)) LogError(QStringLiteral("Refreshing table statistics: ") + ErrorText(q) + kBreak + sql);
}
}  // namespace

namespace {
// The working tables live in MEMORY; a failure here surfaces as "table is
// full" at the first large refill, so it is only logged.
void SizeWorkTables(TF_JobUnit& engine) {
    QString error;
    if (!SizeMemoryTables(engine.database(), &error)) LogError(QStringLiteral("Sizing the working tables: ") + error);
}
}  // namespace

bool TF_JobUnit::CopyData(int job_id) {
    SizeWorkTables(*this);
    bool chain = NetwokCopy(job_id);
    if (chain) chain = OperationCopy(job_id);
    if (chain) chain = NodeCreate();
    if (chain) chain = PauseCheck();

    // The copy makes any earlier layering stale whatever happened above. A
    // failure here is reported, not passed over: stale t_cpm rows would clash
    // with the next layering.
    bool always = true;
    QSqlQuery q(database());
    if (!Run(q, QStringLiteral("CopyData:"), QStringLiteral("truncate table t_cpm"))) always = false;
    fInitCPM = false;
    fStartOpRows.clear();  // rows of the operations copied before
    fOpCount = 0;
    if (Run(q, QStringLiteral("CopyData:"), QStringLiteral("select count(*) cnt from t_op"))) {
        q.next();
        fOpCount = QInt(QStringLiteral("cnt"), q);
    } else {
        always = false;
    }

    // The operation copy writes op_job from the same join JobToOP makes, so a
    // second pass over every operation is not run here.
    const bool result = chain;
    if (result)
        RefreshStatistics(*this, {QStringLiteral("t_nt"), QStringLiteral("t_op"), QStringLiteral("toperation")});
    aCopyData = true;
    return result && always;
}

namespace {
bool CopyArcs(TF_JobUnit& engine, int job_id, const QString& startSection, const QString& endSection) {
    const QString prefix = QStringLiteral("NetwokCopy:");
    QSqlQuery q(engine.database());
    return Run(q, prefix, QStringLiteral("truncate table t_nt")) &&
           Run(q, prefix,
               QStringLiteral("insert into t_nt (nt_id, nt_jo_id, nt_a, nt_b) select "
                              "net_id,net_job_id,net_a_id,net_b_id from tnetwork inner join TJOB on "
                              "job_id=net_job_id and job_disabled=0") +
                   JobFilter(job_id),
               job_id) &&
           Run(q, prefix, NetworkStartMarkSql(engine.plan().fServer, engine.GetMSQL(startSection))) &&
           Run(q, prefix, NetworkEndMarkSql(engine.plan().fServer, engine.GetMSQL(endSection)));
}
}  // namespace

bool TF_JobUnit::NetwokCopy(int job_id) {
    return CopyArcs(*this, job_id, QStringLiteral("StartNT"), QStringLiteral("EndNT"));
}

bool TF_JobUnit::NetworkCopy2(int job_id) {
    if (!CopyArcs(*this, job_id, QStringLiteral("StartNT2"), QStringLiteral("EndNT2"))) return false;
    RefreshStatistics(*this, {QStringLiteral("t_nt")});
    return true;
}

bool TF_JobUnit::OperationCopy(int job_id) {
    const QString prefix = QStringLiteral("OperationCopy:");
    QSqlQuery q(database());
    if (!Run(q, prefix, QStringLiteral("truncate table t_op")) ||
        !Run(q, prefix,
             QStringLiteral(
                 "insert into t_op (op_id, op_wp, op_nt_id, op_se_id, op_ix, op_td, op_tij, op_ts, "
                 "op_fix_org,op_job, op_capacity, op_o_td, op_o_tij, op_o_ts)  select "
                 "opr_id,opr_wkp_id,seq_net_id,opr_seq_id,opr_ix,opr_td,opr_tij,opr_ts,opr_started,job_"
                 "id, opr_capacity, opr_td, opr_tij, opr_ts from toperation inner join TSEQUENCE ON seq_id=opr_seq_id inner join "
                 "TNETWORK ON net_id=seq_net_id inner join TJOB ON job_id=net_job_id and job_disabled=0") +
                 JobFilter(job_id),
             job_id) ||
        !Run(q, prefix, OperationLastIxSql(fServer)))
        return false;

    // Started operations are numbered 1, 2, … in the order of their ids.
    if (!Run(q, prefix,
             QStringLiteral("select op_id,op_fix_org from t_op where op_fix_org>0 order by op_id")))
        return false;
    std::vector<int> started;
    while (q.next()) started.push_back(q.value(0).toInt());
    QSqlQuery number(database());
    if (!started.empty() &&
        !number.prepare(QStringLiteral("update t_op set op_fix_org=:p_fix where op_id=:p_id"))) {
        ErrorBox(prefix + ErrorText(number));
        return false;
    }
    for (std::size_t i = 0; i < started.size(); ++i) {
        number.bindValue(QStringLiteral(":p_fix"), static_cast<int>(i + 1));
        number.bindValue(QStringLiteral(":p_id"), started[i]);
        if (!number.exec()) {
            ErrorBox(prefix + ErrorText(number));
            return false;
        }
    }

    // The loaded times (op_o_*) were written by the insert itself: a second
    // pass over every row cost as much as a third of the copy.
    return true;
}

bool TF_JobUnit::NodeCreate() {
    const QString prefix = QStringLiteral("NodeCreate:");
    QSqlQuery q(database());
    return Run(q, prefix, QStringLiteral("truncate table t_nd")) &&
           Run(q, prefix,
               QStringLiteral("insert into t_nd (nd_id, nd_start,nd_end,nd_job) ") +
                   GetMSQL(QStringLiteral("CreateND")));
}

bool TF_JobUnit::PauseCheck() {
    const QString prefix = QStringLiteral("PauseCheck:");
    QSqlQuery q(database());
    // One statement instead of rewriting row by row: the same text per row, and
    // a row without a date keeps no text (NULL) instead of a made-up date.
    if (!Run(q, prefix, PauseDateSql(fServer))) return false;
    // Ties between equally frequent clashes are broken by workplace and date,
    // so the same data always names the same clash.
    if (!Run(q, prefix,
             QStringLiteral("select count(*) cnt, pa_ma,pa_c_date from tpause where pa_ma>0 group by "
                            "pa_ma,pa_c_date order by cnt desc, pa_ma, pa_c_date")))
        return false;
    if (!q.next() || QInt(QStringLiteral("cnt"), q) < 2) return true;
    ErrorBox(msg("6m") + QStringLiteral(" tpause.pa_ma=") + QIntStr(QStringLiteral("pa_ma"), q) +
             QStringLiteral(", pa_c_date=") + q.value(QStringLiteral("pa_c_date")).toString());
    return false;
}

bool TF_JobUnit::JobToOP() {
    QSqlQuery q(database());
    return Run(q, QStringLiteral("JobToOP:"), JobToOpSql(fServer, GetMSQL(QStringLiteral("OPJOB"))));
}

QString TF_JobUnit::ValidationTexts(int k) const {
    if (k < 0 || k > 12) return QString();
    return messages_->text(QString::number(21 + k) + QLatin1Char('m'));
}

bool TF_JobUnit::ValidData(const QString& folder) {
    QString summary, detail;
    bool statementFailed = false;
    QSqlQuery q(database());
    // Runs a check's statement and stands on its first row; false when there is
    // no row. A statement that fails is reported and the data check does not
    // pass, but the remaining checks still run.
    auto first = [&](const QString& sql) {
        if (!q.exec(sql)) {
            ErrorBox(QStringLiteral("ValidData:") + ErrorText(q) + kBreak + sql);
            statementFailed = true;
            return false;
        }
        return q.next();
    };
    auto str = [&](const char* field) { return QIntStr(QString::fromLatin1(field), q); };
    auto num = [&](const char* field) { return QInt(QString::fromLatin1(field), q); };
    auto T = [&](int k) { return ValidationTexts(k); };
    auto add = [&](const QString& line) { summary += kBreak + line; };

    // The "first" value a finding names comes from a sorted result, so the same
    // data always gives the same message.
    if (first(QStringLiteral(
            "select cnt1,job_id from (select count(*) cnt1 ,job_id from tJob  left join tnetwork AA on "
            "AA.net_job_id=job_id  left join tnetwork BB on AA.net_b_id=BB.net_a_id  where  BB.net_id is "
            "null  "
            "group by job_id ) XX where cnt1>1 order by job_id"))) {
        QStringList jobs;
        do {
            jobs << str("job_id") + QStringLiteral("(count:") + str("cnt1") + QLatin1Char(')');
        } while (q.next());
        detail += kBreak + T(12) + QStringLiteral(": ") + jobs.join(QLatin1Char(','));
        add(QStringLiteral("(13) ") + T(12) + QStringLiteral(", count of jobs:") +
            QString::number(jobs.size()));
    }
    if (first(QStringLiteral("select nt_jo_id, max(nt_start) ok_start, max(nt_end) ok_end from t_nt group by "
                             "nt_jo_id having max(nt_start)<1 or max(nt_end)<1 order by nt_jo_id"))) {
        int rows = 0;
        do {
            ++rows;
            detail += kBreak + T(0) + QStringLiteral(", job:") + str("nt_jo_id") + QStringLiteral(" start:") +
                      str("ok_start") + QStringLiteral(" stop:") + str("ok_end");
        } while (q.next());
        add(QStringLiteral("(1) ") + T(1) + QLatin1Char(':') + QString::number(rows) +
            QStringLiteral(" in file ") + kValidationFile);
    }
    if (first(QStringLiteral(
            "select count(*) cnt, Min(nt_id) id from t_nt left join t_op on op_nt_id=nt_id where "
            "op_nt_id is null")) &&
        num("cnt") > 0)
        add(QStringLiteral("(2) ") + T(2) + QStringLiteral(" nt_id:") + str("id"));
    if (first(QStringLiteral(
            "select count(*) cnt, Min(op_nt_id) id from t_nt right join t_op on op_nt_id=nt_id "
            "where nt_id is null")) &&
        num("cnt") > 0)
        add(QStringLiteral("(3) ") + T(2) + QStringLiteral(" nt_id:") + str("id"));
    if (first(GetMSQL(QStringLiteral("NTND")) + QStringLiteral("order by A.n")))
        add(QStringLiteral("(4)") + T(3) + QStringLiteral(" nd_id:") + str("n"));
    if (first(QStringLiteral(
            "select nt_a from t_nt where nt_start<>1 and nt_a not in (select nt_b from t_nt) order by nt_a")))
        add(QStringLiteral("(5) ") + T(4) + QStringLiteral(" nt_a:") + str("nt_a"));
    if (first(QStringLiteral(
            "select nt_a from t_nt where nt_start=1 and nt_a in (select nt_b from t_nt) order by nt_a")))
        add(QStringLiteral("(6) ") + T(4) + QStringLiteral(" nt_a:") + str("nt_a"));
    if (first(QStringLiteral(
            "select nt_b from t_nt where nt_end<>1 and nt_b not in (select nt_a from t_nt) order by nt_b")))
        add(QStringLiteral("(7) ") + T(5) + QStringLiteral(" nt_b:") + str("nt_b"));
    if (first(QStringLiteral(
            "select nt_b from t_nt where nt_end=1 and nt_b in (select nt_a from t_nt) order by nt_b")))
        add(QStringLiteral("(8) ") + T(5) + QStringLiteral(" nt_b:") + str("nt_b"));
    if (first(QStringLiteral(
            "select count(*) cnt, Min(op_se_id) se from t_op where op_ix=1 group by op_se_id having "
            "count(*)<>1 order by op_se_id")))
        add(QStringLiteral("(9) ") + T(6) + QLatin1Char(':') + str("se"));
    if (first(
            QStringLiteral("select op_se_id, MIN(op_ix) ix from t_op group by op_se_id having  MIN(op_ix)<>1 "
                           "order by op_se_id")))
        add(QStringLiteral("(10)") + T(6) + QStringLiteral(" op_se_id:") + str("op_se_id") +
            QStringLiteral(" op_ix:") + str("ix"));
    if (first(QStringLiteral(
            "select count(*) cnt, Min(op_se_id) se from t_op where op_last_ix=1 group by op_se_id "
            "having count(*)<>1 order by op_se_id")))
        add(QStringLiteral("(11) ") + T(6) + QLatin1Char(':') + str("se"));
    if (first(QStringLiteral("select op_se_id, MAX(op_last_ix) ix from t_op group by op_se_id having "
                             "MAX(op_last_ix)=0 order by op_se_id")))
        add(QStringLiteral("(12) ") + T(11) + QLatin1Char(':') + str("op_se_id"));
    if (first(
            QStringLiteral("select count(*) cnt, Max(op_ix) ix, op_se_id from t_op group by op_se_id having "
                           "count(*)<>Max(op_ix) order by op_se_id")) &&
        num("cnt") > 0)
        add(QStringLiteral("(13) ") + T(7) + QStringLiteral(" op_se_id:") + str("op_se_id") +
            QStringLiteral(" op_ix:") + str("ix"));
    if (first(QStringLiteral("select op_id from t_op where op_td<=0 or op_tij<=0 order by op_id")))
        add(QStringLiteral("(14) ") + T(8) + QStringLiteral(" op_id:") + str("op_id"));
    if (first(QStringLiteral("select nt_id from t_nt where nt_jo_id<=0 order by nt_id")))
        add(QStringLiteral("(15) ") + T(9) + QStringLiteral(" nt_id:") + str("nt_id"));
    if (first(QStringLiteral("select op_id from t_op where op_se_id<=0 order by op_id")))
        add(QStringLiteral("(16) ") + T(10) + QStringLiteral(" op_id:") + str("op_id"));
    // A workplace without capacity puts every task on it into conflict with itself.
    if (first(
            QStringLiteral("select wkp_id from tworkplace where wkp_capacity<=0 and wkp_id in (select op_wp "
                           "from t_op) order by wkp_id")))
        add(QStringLiteral("(17) ") + msg("57m") + QStringLiteral(" wkp_id:") + str("wkp_id"));
    // Timing such an operation stops every Start that meets it.
    if (first(QStringLiteral("select op_id id, op_wp wp, count(*) over () cnt from t_op where op_wp not in "
                             "(select wkp_id from tworkplace) order by op_id")))
        add(QStringLiteral("(18) ") + msg("58m") + QStringLiteral(" op_id:") + str("id") +
            QStringLiteral(" op_wp:") + str("wp") + QStringLiteral(", count:") + str("cnt"));
    // The copy leaves such arcs out, and their sequences and operations with them.
    if (first(QStringLiteral("select net_id id, net_job_id job, count(*) over () cnt from tnetwork where "
                             "net_job_id not in (select job_id from tjob) order by net_id")))
        add(QStringLiteral("(19) ") + msg("59m") + QStringLiteral(" net_id:") + str("id") +
            QStringLiteral(" net_job_id:") + str("job") + QStringLiteral(", count:") + str("cnt"));
    if (first(QStringLiteral("select op_id from t_op where op_td>%1 or op_tij>%1 or op_ts>%1 order by op_id")
                  .arg(kLongestDurationMinutes)))
        add(QStringLiteral("(20) Operation time longer than ten years (%1 minutes) op_id:").arg(kLongestDurationMinutes) +
            str("op_id"));

    if (summary.isEmpty()) return !statementFailed;

    const QString path = QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(kValidationFile);
    QFile::remove(path);
    QFile file(path);
    QString fileNote;
    // The box lists the findings either way; it says so when the file with the
    // details could not be written rather than pointing at a file that is not there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write((detail + summary).toUtf8()) < 0 || !file.flush())
        fileNote = QStringLiteral(" (not written: ") + file.errorString() + QLatin1Char(')');
    file.close();
    ErrorBox(QStringLiteral("Error file:") + kValidationFile + fileNote + kBreak + QStringLiteral("Errors:") +
             summary);
    return false;
}

void TF_JobUnit::StartClear() {
    SizeWorkTables(*this);
    QSqlQuery q(database());
    for (const char* table : {"m_job", "m_jobnt", "v_jobs"})
        Run(q, QStringLiteral("StartClear:"), QStringLiteral("truncate table ") + QString::fromLatin1(table));
}

}  // namespace merota
