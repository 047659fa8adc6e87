// Plan history (s_save groups stepped through with the history buttons), named
// saves (x_save_head / x_save_data) and the export of the plan to m_Scheduled.
#include "common/enginetime.h"
#include "common/messages.h"
#include "db/batchinsert.h"
#include "db/settings.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"
#include "engine/history/snapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

namespace merota {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// Jobs between two progress reports of a save or an export.
constexpr int kProgressJobs = 50;
// Rows of one multi-row insert of the export.
constexpr int kExportRowsPerStatement = 500;

// The bar selected when a history row is written, as s_task holds it: at
// most 80 characters, and '' (the column's default) when none is selected,
// never NULL.
QString TaskText(const std::function<QString()>& selected) {
    const QString task = selected ? selected().left(80) : QString();
    return task.isNull() ? QStringLiteral("") : task;
}

QString QueryError(const QSqlQuery& q) {
    return q.lastError().text() + kLineBreak + q.lastQuery();
}

// Rows of numbers and date-times written as SQL literals into multi-row
// inserts. Binding costs more than the insert itself when a row has 17 values
// (and SQL Server takes no more than 2100 parameters in one statement). Only
// integers and date-times the engine formats itself go in, never text from
// outside, so nothing needs quoting.
class LiteralInsert {
public:
    LiteralInsert(QSqlDatabase db, QString head, int rowsPerStatement)
        : db_(std::move(db)), head_(std::move(head)), rowsPerStatement_(rowsPerStatement) {}

    LiteralInsert& number(qint64 v) {
        separate();
        sql_ += QString::number(v);
        return *this;
    }
    // Engine minute m as 'yyyy-mm-ddThh:mm:ss', which both kinds of server
    // read the same way whatever their date settings.
    LiteralInsert& minute(std::int32_t m) {
        separate();
        const std::int32_t day = FloorDayMin(m);
        const QDate d = QDate(1970, 1, 1).addDays(day / kMinutesPerDay);
        const int t = m - day;
        char text[32];
        std::snprintf(text, sizeof text, "'%04d-%02d-%02dT%02d:%02d:00'", d.year(), d.month(), d.day(), t / 60,
                      t % 60);
        sql_ += QLatin1String(text);
        return *this;
    }
    LiteralInsert& dateTime(const QDateTime& t) {
        separate();
        sql_ += QLatin1Char('\'') + t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('\'');
        return *this;
    }
    // Ends the row; false, with the error in *error, when a batch it sent failed.
    bool endRow(QString* error) {
        sql_ += QLatin1Char(')');
        inRow_ = false;
        ++written_;
        return ++rows_ < rowsPerStatement_ || flush(error);
    }
    bool finish(QString* error) { return rows_ == 0 || flush(error); }
    int written() const { return written_; }

private:
    void separate() {
        if (inRow_) {
            sql_ += QLatin1Char(',');
            return;
        }
        sql_ += rows_ == 0 ? head_ : QStringLiteral(",");
        sql_ += QLatin1Char('(');
        inRow_ = true;
    }
    bool flush(QString* error) {
        QSqlQuery q(db_);
        const bool ok = q.exec(sql_);
        if (!ok) *error = q.lastError().text() + kLineBreak + sql_.left(300);
        sql_.clear();
        rows_ = 0;
        return ok;
    }

    QSqlDatabase db_;
    QString head_;
    int rowsPerStatement_;
    QString sql_;
    int rows_ = 0;
    bool inRow_ = false;
    int written_ = 0;
};

// Snapshot rows per statement, and the blob bytes one statement carries
// (well below the server's default packet limit of 16 MB).
constexpr int kSnapshotRowsPerStatement = 100;
constexpr qsizetype kSnapshotBytesPerStatement = 4 * 1024 * 1024;

}  // namespace

// ---------------------------------------------------------------------------
// Jobs noted for the next history group.

void TF_JobUnit::SyncToSave() {
    if (fToSave.constData() == toSaveSeen_ && fToSave.size() == toSaveSeenSize_) return;
    // fToSave was changed from outside: read its tokens again.
    toSaveSet_.clear();
    toSaveOrder_.clear();
    qsizetype from = 0;
    while ((from = fToSave.indexOf(QLatin1Char('['), from)) >= 0) {
        const qsizetype to = fToSave.indexOf(QLatin1Char(']'), from);
        if (to < 0) break;
        bool ok = false;
        const int id = QStringView(fToSave).mid(from + 1, to - from - 1).toInt(&ok);
        if (ok && toSaveSet_.insert(id).second) toSaveOrder_.push_back(id);
        from = to + 1;
    }
    toSaveSeen_ = fToSave.constData();
    toSaveSeenSize_ = fToSave.size();
}

void TF_JobUnit::AddToSave(int pJob) {
    if (fDisableToSave) return;
    SyncToSave();
    if (!toSaveSet_.insert(pJob).second) return;
    toSaveOrder_.push_back(pJob);
    fToSave += QLatin1Char('[') + QString::number(pJob) + QStringLiteral("],");
    toSaveSeen_ = fToSave.constData();
    toSaveSeenSize_ = fToSave.size();
}

void TF_JobUnit::ClearToSave() {
    fToSave.clear();
    toSaveSet_.clear();
    toSaveOrder_.clear();
    toSaveSeen_ = fToSave.constData();
    toSaveSeenSize_ = 0;
}

const std::vector<int>& TF_JobUnit::NotedJobs() {
    SyncToSave();
    return toSaveOrder_;
}

// ---------------------------------------------------------------------------
// History groups.

void TF_JobUnit::SetHistoryButtons(bool back, bool forward) {
    fHistoryBack = back;
    fHistoryForward = forward;
    emit historyButtonsChanged(back, forward);
}

void TF_JobUnit::WriteActGr() {
    if (fUserRole != 0) return;
    QString error;
    if (!history_->setCurrent(fUserID, fActGr, fStartAt, &error)) ErrorBox(QStringLiteral("WriteActGr: ") + error);
}

void TF_JobUnit::SaveClear() {
    QString error;
    if (!history_->clear(fUserID, &error)) ErrorBox(QStringLiteral("SaveClear: ") + error);
    fActGr = 0;
    fHistoryBottom = false;
    SetHistoryButtons(false, false);
}

int TF_JobUnit::SaveJobData(int jobi, int pGr, bool pToHist, QString* pError) {
    if (jobi < 0) return 0;
    auto failed = [pError](const QString& text) {
        if (pError) *pError = text;
        return -1;
    };
    if (jobi >= static_cast<int>(fJobList.size()))
        return failed(QStringLiteral("SaveJobData: job position %1 is not in the job list").arg(jobi));
    const TJobRec& job = fJobList[static_cast<std::size_t>(jobi)];

    QSqlQuery q(db_);
    if (pToHist) {
        q.prepare(
            QStringLiteral("insert into s_save (s_gr,s_job,s_ntcnt,s_user,s_data,s_head,s_task) VALUES "
                           "(:s_gr,:s_job,:s_ntcnt,:s_user,:s_data,:s_head,:s_task)"));
        q.bindValue(QStringLiteral(":s_task"), TaskText(selectedTask_));
    } else {
        q.prepare(
            QStringLiteral("insert into x_save_data (s_gr,s_job,s_ntcnt,s_user,s_data,s_head) VALUES "
                           "(:s_gr, :s_job,:s_ntcnt,:s_user,:s_data,:s_head)"));
    }
    q.bindValue(QStringLiteral(":s_gr"), pGr);
    q.bindValue(QStringLiteral(":s_job"), job.id);
    q.bindValue(QStringLiteral(":s_ntcnt"), static_cast<int>(job.nt.size()));
    q.bindValue(QStringLiteral(":s_user"), fUserID);
    q.bindValue(QStringLiteral(":s_data"), WriteJobSnapshot(job));
    q.bindValue(QStringLiteral(":s_head"), WriteJobSnapshotHead(job));
    if (!q.exec()) return failed(QueryError(q));

    q.prepare(
        pToHist ? QStringLiteral("select last_insert_id() id from s_save where s_user=:p_user limit 1")
                : QStringLiteral("select last_insert_id() id from x_save_data where s_user=:p_user limit 1"));
    q.bindValue(QStringLiteral(":p_user"), fUserID);
    if (!q.exec()) return failed(QueryError(q));
    if (!q.next()) return failed(QStringLiteral("SaveJobData: no row id"));
    return QInt(QStringLiteral("id"), q);
}

void TF_JobUnit::SaveGr() {
    if (fToSave.trimmed().isEmpty()) return;
    SyncToSave();
    // Stepped back past the oldest group: that group is part of the redo
    // branch too, and no earlier state remains.
    const int cut = fHistoryBottom ? fActGr - 1 : fActGr;

    QString error;
    const QString task = TaskText(selectedTask_);
    std::size_t k = 0;
    const int gr = history_->writeGroup(
        fUserID, cut,
        [&](THistoryRow& row) {
            while (k < toSaveOrder_.size()) {
                const int jobi = FindJob(toSaveOrder_[k++]);
                if (jobi < 0) continue;  // no longer loaded
                const TJobRec& job = fJobList[static_cast<std::size_t>(jobi)];
                row.job = job.id;
                row.ntcnt = static_cast<int>(job.nt.size());
                row.data = WriteJobSnapshot(job);
                row.head = WriteJobSnapshotHead(job);
                row.task = task;
                return true;
            }
            return false;
        },
        &error);
    if (gr < 0) {
        // The noted jobs stay noted, so the next step writes them.
        ErrorBox(msg("61m") + QStringLiteral(": ") + error);
        return;
    }
    fActGr = gr;
    fHistoryBottom = false;
    ClearToSave();
    WriteActGr();
    // A step back is always possible after a change: from the oldest group it
    // leads below it, to the plan before the first change.
    SetHistoryButtons(true, false);
}

int TF_JobUnit::ReadGR(int pSmer, int pActGr) {
    QString error;
    const int g = history_->neighbour(fUserID, pSmer, pActGr, &error);
    if (g == -2) {
        ErrorBox(msg("64m") + QStringLiteral(": ") + error);
        return -1;
    }
    return g;
}

void TF_JobUnit::LoadGr(int pSmer) {
    fHistorySelTask.clear();
    // The window's step enables both buttons; the step turns one off again
    // when there is nothing further that way.
    bool back = true;
    bool forward = true;
    bool advanced = false;
    if (pSmer > 0 && !fHistoryBottom) {
        const int g = ReadGR(1, fActGr);
        if (g > 0) {
            fActGr = g;
            WriteActGr();
            if (ReadGR(1, fActGr) <= 0) forward = false;
        } else {
            forward = false;
        }
        advanced = true;
    }

    std::vector<THistoryRow> rows;
    QString error;
    if (!history_->rows(fUserID, fActGr, pSmer > 0, rows, &error)) {
        ErrorBox(msg("64m") + QStringLiteral(": ") + error);
        SetHistoryButtons(fHistoryBack, fHistoryForward);
        return;
    }
    for (const THistoryRow& row : rows) {
        if (pSmer > 0) {
            LoadJobData(row, 0, false);
            continue;
        }
        const std::optional<THistoryRow> older = history_->previous(fUserID, row.job, row.gr, &error);
        if (older) {
            if (older->id >= 0) LoadJobData(*older, -1, false);
        } else if (!error.isEmpty()) {
            ErrorBox(msg("64m") + QStringLiteral(": ") + error);
        } else {
            // The change brought the job into the plan: before it, the job was not there.
            DelJobFromSchedule(row.job, -1);
        }
    }

    if (!advanced) {
        if (pSmer > 0) {
            // Forward from below the oldest group: that group is applied again
            // and stays the current one, so the next step applies the next group.
            fHistoryBottom = false;
            if (ReadGR(1, fActGr) <= 0) forward = false;
        } else {
            const int g = ReadGR(pSmer, fActGr);
            if (g > 0) {
                fActGr = g;
                WriteActGr();
            } else {
                back = false;
                if (fActGr > 0) fHistoryBottom = true;
            }
        }
    }
    SetHistoryButtons(back, forward);
}

void TF_JobUnit::HistoryStep(int pSmer) {
    // The restored jobs stay noted, as after any load.
    TPlanEdit edit(*this, {TPlanEdit::kAllRows, true, 1, false, false});
    LoadGr(pSmer);
    edit.commit();
}

bool TF_JobUnit::LoadJobData(const THistoryRow& pRow, int pSmer, bool pNewAdd) {
    const bool history = pRow.history;
    const int rowId = pRow.id;
    const int job = pRow.job;
    const int ntcnt = pRow.ntcnt;
    const QByteArray& data = pRow.data;
    const QByteArray& head = pRow.head;

    TJobRec read;
    QString why;
    bool fits = ReadJobSnapshot(data, head, ntcnt, read, &why);
    if (fits && read.id != job) {
        // Copied over job `job`, it would give the job list two jobs of one id.
        why = QStringLiteral("the data belong to job %1").arg(read.id);
        fits = false;
    }
    if (!fits) {
        ErrorBox(msg("62m") +
                 QStringLiteral(", %1 s_id:%2, job:%3: ")
                     .arg(history ? QStringLiteral("s_save") : QStringLiteral("x_save_data"))
                     .arg(rowId)
                     .arg(job) +
                 why);
        return false;
    }
    if (history && pSmer != -1) {
        const QString task = pRow.task.trimmed();
        if (!task.isEmpty()) fHistorySelTask = task;
    }

    int jobi = FindJob(job);
    bool reindex = false;
    if (jobi < 0) {
        // Not loaded (any more): it joins the job list at its place by id, so
        // the lookups keep working; the positions behind it move up by one.
        const auto at = std::lower_bound(fJobList.begin(), fJobList.end(), job,
                                         [](const TJobRec& j, int id) { return j.id < id; });
        jobi = static_cast<int>(at - fJobList.begin());
        fJobList.insert(at, TJobRec{});
        for (TWppRec& row : fSchedule.wpp)
            for (TTaskRec& task : row.task)
                if (task.jobi >= jobi) ++task.jobi;
        reindex = true;
    } else {
        const TJobRec& old = fJobList[static_cast<std::size_t>(jobi)];
        reindex = old.nt.size() != read.nt.size();
        for (std::size_t k = 0; !reindex && k < old.nt.size(); ++k)
            reindex = old.nt[k].op.size() != read.nt[k].op.size() || old.nt[k].id != read.nt[k].id;
    }
    fJobList[static_cast<std::size_t>(jobi)] = std::move(read);
    if (reindex) {
        CreateOpIndex();
        CreateNtIndex();
    }
    AddJobToSchedule(job, 0, jobi, pNewAdd);
    return true;
}

// ---------------------------------------------------------------------------
// Named saves.

int TF_JobUnit::XSaveJobs(const QString& pName) {
    // The column holds 200 characters; a server that cuts longer names would
    // store a name nobody asked for.
    if (pName.trimmed().toUcs4().size() > kSaveNameMaxChars) {
        ErrorBox(QStringLiteral("Save error: the name is longer than %1 characters").arg(kSaveNameMaxChars));
        return -1;
    }
    QString error;
    int id = -1;
    const bool transaction = db_.transaction();
    if (!transaction) {
        error = db_.lastError().text();
    } else {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral(
            "insert into x_save_head  (sh_user,sh_start,sh_name) values (:p_user,:p_start,:p_name)"));
        q.bindValue(QStringLiteral(":p_user"), fUserID);
        q.bindValue(QStringLiteral(":p_start"), WallClockOfMin(fStartAt));
        q.bindValue(QStringLiteral(":p_name"), pName.trimmed());
        if (!q.exec()) {
            error = QueryError(q);
        } else {
            q.prepare(
                QStringLiteral("select last_insert_id() id from x_save_head where sh_user=:p_user limit 1"));
            q.bindValue(QStringLiteral(":p_user"), fUserID);
            if (!q.exec() || !q.next())
                error = QueryError(q);
            else
                id = QInt(QStringLiteral("id"), q);
        }
        // The rows SaveJobData would write, a batch at a time.
        BatchInsert rows(
            db_, QStringLiteral("insert into x_save_data (s_gr,s_job,s_ntcnt,s_user,s_data,s_head) VALUES "),
            6, kSnapshotRowsPerStatement, kSnapshotBytesPerStatement);
        const int total = static_cast<int>(fJobList.size());
        for (int jobi = 0; error.isEmpty() && jobi < total; ++jobi) {
            const TJobRec& job = fJobList[static_cast<std::size_t>(jobi)];
            if (job.Scheduled != 1) continue;
            const QByteArray data = WriteJobSnapshot(job);
            rows.add({id, job.id, static_cast<int>(job.nt.size()), fUserID, data, WriteJobSnapshotHead(job)},
                     &error, data.size());
            if (jobi % kProgressJobs == 0) progress(QStringLiteral("Save"), jobi, total);
        }
        if (error.isEmpty()) rows.finish(&error);
        if (error.isEmpty() && !db_.commit()) error = db_.lastError().text();
    }
    if (!error.isEmpty()) {
        if (transaction) db_.rollback();
        ErrorBox(QStringLiteral("Save error: ") + error);
        return -1;
    }
    return id;
}

int TF_JobUnit::XLoadJobs(int pID) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("select * from x_save_data where s_gr=:p_id"));
    q.bindValue(QStringLiteral(":p_id"), pID);
    if (!q.exec()) {
        ErrorBox(QStringLiteral("XLoadJobs: ") + QueryError(q));
        return 0;
    }
    const int total = q.size();
    int loaded = 0;
    int row = 0;
    while (q.next()) {
        if (LoadJobData(HistoryRowOf(q), 0, true)) ++loaded;
        if (++row % kProgressJobs == 0) progress(QStringLiteral("Load"), row, total > 0 ? total : 0);
    }
    return loaded;
}

int TF_JobUnit::LoadSavedPlan(int pID) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("select sh_start from x_save_head where sh_id=:p_id"));
    q.bindValue(QStringLiteral(":p_id"), pID);
    if (!q.exec() || !q.next()) {
        ErrorBox(QStringLiteral("LoadSavedPlan: no saved plan with id %1").arg(pID));
        return -1;
    }
    const std::int32_t start = MinOfColumn(q.value(0));
    // A load is no history step: the restored jobs stay noted for the next one.
    TPlanEdit edit(*this, {TPlanEdit::kAllRows, false, 0, true, false});
    ClearSchedule();
    AddAllWp();
    fStartAt = start;
    fSchedule.pStart = fStartAt - 1;
    // The plan becomes exactly the saved one: a job that is not in the save
    // leaves it (its tasks went with the schedule).
    for (TJobRec& job : fJobList) {
        job.Scheduled = 0;
        for (TNtRec& nt : job.nt) {
            nt.disabled = 1;
            for (TOPRec& op : nt.op) {
                op.disabled = 1;
                op.taski_plus = 0;
            }
        }
    }
    // The usage profile follows the save's plan start.
    CreateWpTempo();
    const int loaded = XLoadJobs(pID);
    edit.close().summary =
        std::any_of(fJobList.begin(), fJobList.end(), [](const TJobRec& job) { return job.Scheduled == 1; });
    edit.commit();
    return loaded;
}

int TF_JobUnit::FindSaveByName(const QString& pName) {
    // The column compares exactly on a database made or updated by this
    // program; the check here keeps it exact on any other collation too.
    const QString name = pName.trimmed();
    QSqlQuery q(db_);
    q.prepare(QStringLiteral(
        "select sh_id, sh_name from x_save_head where sh_name=:p_name order by sh_date desc, sh_id desc"));
    q.bindValue(QStringLiteral(":p_name"), name);
    if (!q.exec()) return -1;
    while (q.next())
        if (q.value(1).toString() == name) return QInt(QStringLiteral("sh_id"), q);
    return -1;
}

// ---------------------------------------------------------------------------
// Export.

bool TF_JobUnit::ConfirmEmptyExport() {
    for (const TJobRec& job : fJobList) {
        if (job.Scheduled != 1 || job.color <= 0) continue;
        for (const TNtRec& nt : job.nt)
            if (!nt.op.empty()) return true;
    }
    // Nothing to write: most often a Start that went wrong. The last good plan
    // is not replaced by an empty one without asking.
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("select count(*) from m_Scheduled")) || !q.next()) return true;
    const qlonglong held = q.value(0).toLongLong();
    if (held == 0) return true;
    return QuestionBox(QStringLiteral("The plan to export is empty, and m_Scheduled holds %1 rows of an earlier "
                                      "export. Replace them with the empty plan?")
                           .arg(held));
}

namespace {

// One exported operation: the numbers in the order of kExportColumns, then
// its three minutes.
struct ExportRow {
    std::array<int, 13> n;
    std::int32_t start, stopMa, stop;
};

const QString kExportColumns = QStringLiteral(
    "(sh_wp,sh_wp_orign, sh_ma,sh_op,sh_job,sh_nt,sh_td,sh_td_orign,sh_ts,sh_ts_orign,sh_tij,sh_tij_orign,sh_ix,"
    "sh_start,sh_stopMa,sh_stop,sh_date)");

// The rows as tab-separated lines, written into a file the server reads with
// LOAD DATA LOCAL INFILE: no SQL to parse, about half the server's time of
// the same rows as multi-row inserts.
bool WriteExportFile(QFile& file, const std::vector<ExportRow>& rows, const QDateTime& now) {
    std::string out;
    out.reserve(1 << 21);
    // The date part of the last day written: rows of a day come together.
    char dayText[16] = {};
    std::int32_t day = std::numeric_limits<std::int32_t>::min();
    const auto minute = [&](std::int32_t m) {
        const std::int32_t d = FloorDayMin(m);
        if (d != day) {
            day = d;
            const QDate date = QDate(1970, 1, 1).addDays(d / kMinutesPerDay);
            std::snprintf(dayText, sizeof dayText, "%04d-%02d-%02d ", date.year(), date.month(), date.day());
        }
        const int t = m - d;
        out.append(dayText, 11);
        const char clock[] = {char('0' + t / 600), char('0' + t / 60 % 10), ':', char('0' + t % 60 / 10),
                              char('0' + t % 10), ':', '0', '0', '\t'};
        out.append(clock, sizeof clock);
    };
    const std::string nowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + '\n';
    for (const ExportRow& r : rows) {
        for (int v : r.n) {
            char text[16];
            char* end = std::to_chars(text, text + sizeof text, v).ptr;
            *end++ = '\t';
            out.append(text, static_cast<std::size_t>(end - text));
        }
        minute(r.start);
        minute(r.stopMa);
        minute(r.stop);
        out += nowText;
        if (out.size() > (1u << 21)) {
            if (file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()))
                return false;
            out.clear();
        }
    }
    return file.write(out.data(), static_cast<qint64>(out.size())) == static_cast<qint64>(out.size()) &&
           file.flush();
}

enum class LoadResult { Loaded, Failed, NotAllowed };

// The rows loaded from a file. A server or client that refuses local files
// (or a file that cannot be written) answers NotAllowed, and the caller
// sends the rows as inserts. The server takes such a file's bad rows as
// warnings and skips them, so any warning or a row short fails the export.
// A Merota killed while it exported leaves its file behind (some 13 MB at a
// plant's size). A live export writes and loads its file within minutes, so
// one untouched for an hour has no owner left and is removed.
void RemoveAbandonedExportFiles() {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QDir temp(QDir::tempPath());
    const QFileInfoList files =
        temp.entryInfoList({QStringLiteral("merota-export-*.tsv")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& f : files)
        if (f.lastModified().toUTC() < before) QFile::remove(f.absoluteFilePath());
}

LoadResult LoadExportRows(QSqlDatabase db, const QString& table, const std::vector<ExportRow>& rows,
                          const QDateTime& now, QString* error) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/merota-export-XXXXXX.tsv"));
    if (!file.open() || !WriteExportFile(file, rows, now)) return LoadResult::NotAllowed;
    QString path = file.fileName();
    path.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("load data local infile '%1' into table %2 character set latin1 %3")
                    .arg(path, table, kExportColumns)))
        return LoadResult::NotAllowed;
    const qlonglong loaded = q.numRowsAffected();
    QSqlQuery w(db);
    if (w.exec(QStringLiteral("show warnings limit 1")) && w.next()) {
        *error = w.value(2).toString();
        return LoadResult::Failed;
    }
    if (loaded != static_cast<qlonglong>(rows.size())) {
        *error = QStringLiteral("%1 of %2 rows were written").arg(loaded).arg(rows.size());
        return LoadResult::Failed;
    }
    return LoadResult::Loaded;
}

bool InsertExportRows(QSqlDatabase db, const QString& table, const std::vector<ExportRow>& rows,
                      const QDateTime& now, QString* error) {
    LiteralInsert insert(db, QStringLiteral("insert into ") + table + QLatin1Char(' ') + kExportColumns +
                                 QStringLiteral(" values "),
                         kExportRowsPerStatement);
    for (const ExportRow& r : rows) {
        for (int v : r.n) insert.number(v);
        insert.minute(r.start).minute(r.stopMa).minute(r.stop);
        if (!insert.dateTime(now).endRow(error)) return false;
    }
    return insert.finish(error);
}

}  // namespace

int TF_JobUnit::SavePlan() {
    if (!ConfirmEmptyExport()) return kExportCancelled;
    RemoveAbandonedExportFiles();
    QString error;
    // Written beside m_Scheduled and swapped in where the server allows it.
    const bool swap = AsideTable::Possible(db_, fServer, QStringLiteral("m_Scheduled"));
    AsideTable aside(db_, QStringLiteral("m_Scheduled"));
    if (swap && !aside.prepare(&error)) {
        ErrorBox(msg("63m") + QStringLiteral(": ") + error);
        return -1;
    }
    // The rows first, then one write: the plan's own order, every row with
    // the same export time.
    std::vector<ExportRow> rows;
    std::vector<int> stopBeforeStart;  // per job with such operations: their count
    const int total = static_cast<int>(fJobList.size());
    for (int jobi = 0; jobi < total; ++jobi) {
        const TJobRec& job = fJobList[static_cast<std::size_t>(jobi)];
        if (job.Scheduled != 1 || job.color <= 0) continue;
        if (jobi % kProgressJobs == 0) progress(QStringLiteral("Export"), jobi, total);
        int bad = 0;
        for (const TNtRec& nt : job.nt) {
            for (const TOPRec& op : nt.op) {
                const int wpi = FindWp(op.wp);
                const int ma = wpi >= 0 ? fWpList[static_cast<std::size_t>(wpi)].ma.id : op.ma;
                if (op.stopMa < op.start) ++bad;
                rows.push_back({{op.wp, op.wp_orign, ma, op.id, job.id, op.nt, op.td, op.td_orign, op.ts, op.ts_orign,
                                 op.tij, op.tij_orign, op.ix},
                                op.start,
                                op.stopMa,
                                op.stop});
            }
        }
        if (bad > 0) stopBeforeStart.push_back(bad);
    }
    const QDateTime now = WallClockNow();

    const bool transaction = db_.transaction();
    if (!transaction) {
        error = db_.lastError().text();
    } else {
        const LoadResult loaded =
            swap && !rows.empty() ? LoadExportRows(db_, aside.name(), rows, now, &error) : LoadResult::NotAllowed;
        if (loaded == LoadResult::NotAllowed) {
            // Without the swap, a delete, not "truncate": truncate commits at
            // once and could not be undone when a later insert fails.
            QSqlQuery del(db_);
            if (!swap && !del.exec(QStringLiteral("delete from m_Scheduled"))) error = QueryError(del);
            if (error.isEmpty())
                InsertExportRows(db_, swap ? aside.name() : QStringLiteral("m_Scheduled"), rows, now, &error);
        }
        if (error.isEmpty() && !db_.commit()) error = db_.lastError().text();
    }
    if (error.isEmpty() && swap) aside.swap(&error);
    if (!error.isEmpty()) {
        if (transaction) db_.rollback();
        if (swap) aside.discard();
        ErrorBox(msg("63m") + QStringLiteral(": ") + error);
        return -1;
    }
    for (int count : stopBeforeStart) WarningBox(QStringLiteral("Start-StopMa error count: %1").arg(count));
    return static_cast<int>(rows.size());
}

}  // namespace merota
