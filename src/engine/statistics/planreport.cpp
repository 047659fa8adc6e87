/*
 * Builds plain-text findings about a plan: tasks still in conflict, jobs that begin before the
 * plan start, and lateness. The list functions gather records from the engine's plan and sort
 * them. The *Text functions name the first `listed` of them after a count, adding an ellipsis when
 * more exist. Minutes appear either as wall-clock stamps or as day-hour-minute spans.
 */
#include "engine/statistics/planreport.h"

#include "common/enginetime.h"
#include "engine/core/jobunit.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace merota {

namespace {

QString At(std::int32_t m) {
    return WallClockOfMin(m).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The number uses English grouping, so the text is the same in any locale. For example, 1 gives "1
// task is" and 1200 gives "1,200 tasks are".
QString Count(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::English).toString(static_cast<qulonglong>(n)),
                                        QString::fromLatin1(n == 1 ? one : many));
}

}  // namespace

std::vector<ConflictLeft> ConflictsLeft(const TF_JobUnit& e) {
    std::vector<ConflictLeft> list;
    for (const TWppRec& row : e.plan().fSchedule.wpp)
        for (const TTaskRec& t : row.task)
            if (t.active == 1 && (t.konflikt == 1 || t.vmai > 0)) list.push_back({t.job, t.op, row.wp, t.start});
    // Ordered by start, then by operation id.
    std::sort(list.begin(), list.end(), [](const ConflictLeft& a, const ConflictLeft& b) {
        return a.start != b.start ? a.start < b.start : a.op < b.op;
    });
    return list;
}

QString ConflictsLeftText(const TF_JobUnit& e, int listed) {
    const std::vector<ConflictLeft> list = ConflictsLeft(e);
    if (list.empty()) return {};
    QStringList named;
    for (std::size_t i = 0; i < list.size() && static_cast<int>(i) < listed; ++i)
        named << QStringLiteral("operation %1 of job %2 on workplace %3 at %4")
                     .arg(list[i].op)
                     .arg(list[i].job)
                     .arg(list[i].wp)
                     .arg(At(list[i].start));
    QString text = Count(list.size(), "task is", "tasks are") + QStringLiteral(" still in conflict: ") +
                   named.join(QStringLiteral(", "));
    if (static_cast<int>(list.size()) > listed) text += QStringLiteral(", …");
    return text;
}

std::vector<EarlyJob> JobsBeforePlanStart(const TF_JobUnit& e) {
    const std::int32_t planStart = e.plan().fStartAt;
    std::vector<EarlyJob> list;
    for (const TJobRec& job : e.plan().fJobList) {
        std::int32_t first = 0;
        bool any = false;
        for (const TNtRec& arc : job.nt)
            for (const TOPRec& op : arc.op) {
                // Not placed (0) or left out of scheduling: not in any plan.
                if (op.started < 0 || op.start == 0) continue;
                if (!any || op.start < first) first = op.start;
                any = true;
            }
        // The last field, planStart - first, is how many minutes before the plan start the job
        // begins.
        if (any && first < planStart) list.push_back({job.id, job.name.toQString(), first, planStart - first});
    }
    std::sort(list.begin(), list.end(), [](const EarlyJob& a, const EarlyJob& b) {
        return a.start != b.start ? a.start < b.start : a.job < b.job;
    });
    return list;
}

QString JobsBeforePlanStartText(const TF_JobUnit& e, int listed) {
    const std::vector<EarlyJob> list = JobsBeforePlanStart(e);
    if (list.empty()) return {};
    QStringList named;
    for (std::size_t i = 0; i < list.size() && static_cast<int>(i) < listed; ++i) {
        // A job placed back from a binding deadline it cannot meet, or work moved there by hand.
        const int jobi = e.FindJob(list[i].job);
        // Only shtyp 1 is reported as an unmet deadline; any other job is called moved by hand.
        const bool deadline = jobi >= 0 && e.plan().fJobList[static_cast<std::size_t>(jobi)].shtyp == 1;
        named << QStringLiteral("%1 (job %2) from %3%4")
                     .arg(list[i].name)
                     .arg(list[i].job)
                     .arg(At(list[i].start), deadline ? QStringLiteral(", its deadline cannot be met")
                                                      : QStringLiteral(", moved there by hand"));
    }
    QString text = Count(list.size(), "job begins", "jobs begin") +
                   QStringLiteral(" before the plan start %1: ").arg(At(e.plan().fStartAt)) +
                   named.join(QStringLiteral(", "));
    if (static_cast<int>(list.size()) > listed) text += QStringLiteral(", …");
    return text;
}

QString ReadableFindings(const QString& boxText) {
    // Lines beginning with numbers in parentheses are rewritten: "(3) (12) text" becomes "text
    // (check 3, 12)". Other lines stay as they are, and CRLF becomes LF.
    static const QRegularExpression numbered(QStringLiteral("^((?:\\(\\d+\\)\\s*)+)(.*)$"));
    static const QRegularExpression number(QStringLiteral("\\d+"));
    QString text = boxText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (const QRegularExpressionMatch m = numbered.match(line); m.hasMatch()) {
            QStringList numbers;
            for (auto it = number.globalMatch(m.captured(1)); it.hasNext();) numbers << it.next().captured();
            line = QStringLiteral("%1 (check %2)").arg(m.captured(2), numbers.join(QStringLiteral(", ")));
        }
    return lines.join(u'\n');
}

// Minutes past the due date, never below zero.
std::int32_t JobLateness(const TJobRec& job) { return std::max<std::int32_t>(0, job.stop - job.db_stop); }

QString LatenessText(std::int32_t minutes) {
    // For example, 3065 gives "2d 3h 05m", 65 gives "1h 05m" and 5 gives "05m". Days appear only
    // when there is at least one, hours when days or hours are nonzero, and minutes always with
    // two digits.
    const int d = minutes / 1440, h = minutes % 1440 / 60, m = minutes % 60;
    QString text;
    if (d > 0) text += QStringLiteral("%1d ").arg(d);
    if (d > 0 || h > 0) text += QStringLiteral("%1h ").arg(h);
    return text + QStringLiteral("%1m").arg(m, 2, 10, QLatin1Char('0'));
}

}  // namespace merota
