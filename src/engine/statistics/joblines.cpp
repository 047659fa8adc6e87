/*
 * Builds the two text lines shown for a job: the start-stop line from the plan's job record alone,
 * and the data line from a query joining the operation, sequence, network and job tables. Every
 * label goes through Text, which asks the window's message table first and falls back to the
 * built-in English pairs of JobLineTexts. The keys used by the builders must therefore appear in
 * that table.
 */
#include "engine/statistics/joblines.h"

#include "common/convert.h"
#include "common/enginetime.h"
#include "common/messagetable.h"
#include "engine/core/records.h"

#include <QSqlQuery>
#include <QVariant>

namespace merota {

const std::vector<std::pair<const char*, const char*>>& JobLineTexts() {
    // A function-local static, built once on the first call. The texts are string literals, so the
    // returned pointers stay valid.
    static const std::vector<std::pair<const char*, const char*>> texts{
        {"7t", "Job"},          {"8t", "Domination"},       {"9t", "Product"},
        {"10t", "Sequence"},    {"11t", "Operation"},       {"12c", "Reserve"},
        {"13t", "d"},           {"14t", "from start"},      {"15t", "from end"},
        {"16t", "locked"},      {"17t", "deadline"},        {"18t", "Scheduled"},
        {"72h", "Job start"},   {"73h", "Job stop"},        {"74h", "Duration"},
        {"75h", "Scheduling"},  {"76h", "Release (db start)"}, {"77h", "Due (db stop)"},
    };
    return texts;
}

namespace {

// An empty translation counts as missing. A key absent from both tables gives an empty string.
QString Text(const MessageTable* texts, const char* key) {
    if (texts) {
        const QString t = texts->text(QString::fromLatin1(key));
        if (!t.isEmpty()) return t;
    }
    for (const auto& [k, v] : JobLineTexts())
        if (qstrcmp(k, key) == 0) return QString::fromUtf8(v);
    return {};
}

}  // namespace

TStartStopLine JobStartStopLine(const TJobRec& job, const MessageTable* texts) {
    TStartStopLine line;
    // The span is shown in days to one decimal; for example, 2160 minutes is 1.5 days, followed by
    // the day unit.
    const QString days = FloatToStrDec(1, (job.stop - job.start) / 1440.0) + Text(texts, "13t");
    QString rc;
    const bool deadline = job.deadline == 1;
    if (deadline) {
        // The reserve is due minus stop. For example, db_stop 10000 and stop 10720 give -720, that
        // is -0.5 days, so the line turns Late.
        const std::int32_t reserve = job.db_stop - job.stop;
        rc = Text(texts, "12c") + QStringLiteral(": ") + FloatToStrDec(1, reserve / 1440.0) + QLatin1Char(' ') +
             Text(texts, "13t");
        if (reserve < 0) line.tone = JobLineTone::Late;
    } else if (job.stop > job.db_stop) {
        line.tone = JobLineTone::PastDue;
    }
    // shtyp 1 reads as "from end", 2 as "locked", and any other value as "from start".
    QString kind = Text(texts, job.shtyp == 1 ? "15t" : job.shtyp == 2 ? "16t" : "14t");
    if (deadline) kind += QStringLiteral(", ") + Text(texts, "17t");
    line.text = QLatin1Char(' ') + MinToStr(job.start) + QStringLiteral(" - ") + MinToStr(job.stop) +
                QStringLiteral("  ") + days + QStringLiteral("  ") + rc + QLatin1Char(' ') + Text(texts, "18t") +
                QLatin1Char(' ') + kind + QStringLiteral(", db stop:") + MinToStr(job.db_stop);
    const auto item = [texts](const char* key, const QString& value) {
        return Text(texts, key) + QStringLiteral(": ") + value;
    };
    // rc is already a whole "Reserve: …" item, or empty, so it goes in as is. When empty it leaves
    // a blank line in the hint.
    line.hint = QStringList{item("72h", MinToStr(job.start)), item("73h", MinToStr(job.stop)), item("74h", days),
                            item("75h", kind), rc, item("76h", MinToStr(job.db_start)),
                            item("77h", MinToStr(job.db_stop))}
                    .join(QLatin1Char('\n'));
    return line;
}

QString JobDataLine(QSqlDatabase db, const TJobRec& job, std::int32_t op, const MessageTable* texts) {
    QString jobName = job.name.toQString();
    double domination = job.domination;
    QString product, sequence, opName, comment;
    double pc = 0;
    bool found = false;
    // A closed database, a failed query or a missing row all leave found false, so only the plan's
    // name and domination are shown.
    if (db.isOpen()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "select seq_name, seq_product, job_name, jo_domination, opr_pc, opr_name, opr_comment from toperation "
            "left join tsequence on opr_seq_id=seq_id left join tnetwork on seq_net_id=net_id "
            "left join tjob on net_job_id=job_id left join m_job on jo_id=job_id where opr_id=:p_op"));
        q.bindValue(QStringLiteral(":p_op"), op);
        if (q.exec() && q.next()) {
            found = true;
            sequence = q.value(0).toString();
            product = q.value(1).toString();
            // The left joins can leave the job columns null; then the plan's values stay.
            if (!q.value(2).isNull()) jobName = q.value(2).toString();
            if (!q.value(3).isNull()) domination = q.value(3).toDouble();
            pc = q.value(4).toDouble();
            opName = q.value(5).toString();
            comment = q.value(6).toString();
        }
    }
    QString text = QStringLiteral(" [") + Text(texts, "7t") + QStringLiteral(": ") + jobName + QStringLiteral("]  [") +
                   Text(texts, "8t") + QStringLiteral(": ") + FloatToStrDec(2, domination) + QStringLiteral("%]");
    // Without its row only what the plan knows of the job.
    if (!found) return text;
    text += QStringLiteral("  [") + Text(texts, "9t") + QStringLiteral(": ") + product + QStringLiteral("]  [") +
            Text(texts, "10t") + QStringLiteral(": ") + sequence + QStringLiteral("] [") + Text(texts, "11t") +
            QStringLiteral(": ") + FloatToStrDec(2, pc) + QLatin1Char(' ') + opName + QLatin1Char(']');
    // CRLF is replaced first so it becomes one space, not two. The comment is shown only when it
    // is not blank.
    comment.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    comment.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (!comment.trimmed().isEmpty()) text += QStringLiteral("  [") + comment.trimmed() + QLatin1Char(']');
    return text;
}

}  // namespace merota
