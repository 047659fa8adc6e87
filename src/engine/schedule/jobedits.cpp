// Edits the job windows make: a job's properties with its re-placement, the
// columns of the jobs grid the user sets, the jobs grid reload and the
// deletion of named saves.
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"

#include "common/enginetime.h"
#include "common/messages.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <initializer_list>

namespace merota {

namespace {

// Runs the statements in one transaction, each for every value bound to
// `name`; rolled back and shown in a box when one fails.
bool DeleteInTransaction(QSqlDatabase db, std::initializer_list<QString> statements, const QString& name,
                         const std::vector<int>& values) {
    QString error;
    if (!db.transaction()) {
        error = db.lastError().text();
    } else {
        QSqlQuery q(db);
        for (int value : values) {
            for (const QString& sql : statements) {
                q.prepare(sql);
                q.bindValue(name, value);
                if (!q.exec()) {
                    error = q.lastError().text();
                    break;
                }
            }
            if (!error.isEmpty()) break;
        }
        if (error.isEmpty() && !db.commit()) error = db.lastError().text();
        if (!error.isEmpty()) db.rollback();
    }
    if (error.isEmpty()) return true;
    ErrorBox(error);
    return false;
}

}  // namespace

bool TF_JobUnit::ApplyJobEdit(const TJobEdit& edit) {
    const int jobi = FindJob(edit.job);
    if (jobi < 0) return false;
    // No conflict check: the re-placed job keeps the rows its tasks are given.
    TPlanEdit plan(*this, {TPlanEdit::kNoRows, false, 1, false});
    TJobRec& job = fJobList[static_cast<std::size_t>(jobi)];
    job.db_stop = edit.infoEnd;
    job.shtyp = edit.shtyp;
    plan.note(job.id);
    switch (edit.action) {
        case TJobEditAction::FromStart:
        case TJobEditAction::FromEnd: {
            // The whole job starts over at the new time before it is placed.
            const std::int32_t t = edit.at;
            job.start = job.stop = t;
            for (TNtRec& arc : job.nt) {
                arc.start = arc.stop = t;
                for (TOPRec& op : arc.op) op.start = op.stop = op.stopMa = t;
            }
            if (edit.action == TJobEditAction::FromStart)
                SimpleAddJobFromStart(edit.job, t, 0, false, false, 1, -1);
            else
                SimpleAddJobFromEnd(edit.job, t, 0, false, false, true, 1, -1);
            AddJobToSchedule(edit.job, edit.color, FindJob(edit.job), false);
            plan.close().summary = true;
            break;
        }
        case TJobEditAction::Deadline:
            if (edit.deadline) {
                if (job.deadline != 1) {
                    job.deadline = 1;
                    job.db_stop = std::max(job.db_stop, job.stop);
                }
            } else {
                job.deadline = 0;
            }
            break;
        case TJobEditAction::None:
            break;
    }
    plan.commit();
    return true;
}

bool TF_JobUnit::SetJobColors(const std::vector<int>& jobs, const std::vector<int>& colors) {
    QSqlQuery q(database());
    q.prepare(QStringLiteral("update m_job set jo_color=:p_color where jo_id=:p_id"));
    for (std::size_t i = 0; i < jobs.size() && i < colors.size(); ++i) {
        q.bindValue(QStringLiteral(":p_color"), colors[i]);
        q.bindValue(QStringLiteral(":p_id"), jobs[i]);
        if (!q.exec()) {
            ErrorBox(q.lastError().text());
            return false;
        }
    }
    return true;
}

bool TF_JobUnit::SetJobPreference(int job, double value) {
    QSqlQuery q(database());
    for (const QString& sql : {QStringLiteral("update m_job set jo_prefer=:p_pref where jo_id=:p_id"),
                               QStringLiteral("update tjob set job_prefer=:p_pref where job_id=:p_id")}) {
        q.prepare(sql);
        q.bindValue(QStringLiteral(":p_pref"), value);
        q.bindValue(QStringLiteral(":p_id"), job);
        if (!q.exec()) {
            ErrorBox(q.lastError().text());
            return false;
        }
    }
    return true;
}

bool TF_JobUnit::RecalcPreference(double& pPrefKoef) {
    double k = pPrefKoef;
    if (!MJobRecalc(k)) return false;
    pPrefKoef = k;
    fPrefKoef = k;
    return SavePrefKoef(k);
}

bool TF_JobUnit::ReloadJobs() {
    // Each step shows its own error; the ones after it would work on a broken table.
    return MJobReCreate() && MJobUpdate(MinToDt(fStartAt)) && MJobDomination() && MJobColors();
}

QString TF_JobUnit::SaveListSql() {
    return QStringLiteral(
        "select sh_id, sh_name, sh_start, sh_date, sh_user from x_save_head "
        "order by sh_date desc, sh_id desc");
}

bool TF_JobUnit::DeleteSaves(const std::vector<int>& ids) {
    return DeleteInTransaction(database(),
                               {QStringLiteral("delete from x_save_data where s_gr=:p_id"),
                                QStringLiteral("delete from x_save_head where sh_id=:p_id")},
                               QStringLiteral(":p_id"), ids);
}

bool TF_JobUnit::DeleteUserSaves() {
    return DeleteInTransaction(database(),
                               {QStringLiteral("delete from x_save_data where s_user=:p_user"),
                                QStringLiteral("delete from x_save_head where sh_user=:p_user")},
                               QStringLiteral(":p_user"), {fUserID});
}

}  // namespace merota
