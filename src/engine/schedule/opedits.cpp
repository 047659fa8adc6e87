// Hand edits of one operation: its times, capacity, workplace, position in
// its sequence and comment ("Operation modification"), and its move to a
// date ("Move operation to date"). The dialogs and merota-cli share them.
#include "engine/core/jobunit.h"

#include "common/messages.h"
#include "engine/core/listaccess.h"
#include "engine/core/planedit.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace merota {

namespace {

// WorkplaceItems builds items as name + kIdMark + id + "]", and WorkplaceOfItem finds the id again
// by searching for kIdMark.
const QString kCooperation = QStringLiteral("  --COOPERATION--");
const QString kIdMark = QStringLiteral(" [id:");

}  // namespace

// Positions run from 1 (first operation) to n. The operation at oldIx moves to NewIx and the ones
// between shift by one; e.g. with n=4, oldIx=3, NewIx=1, positions 1 and 2 become 2 and 3, and the
// moved one becomes 1.
bool TF_JobUnit::ChangeIndex(int oldIx, int NewIx, TIndRec& opRec) {
    if (!InRange(fJobList, opRec.jobi) || !InRange(At(fJobList, opRec.jobi).nt, opRec.nti)) return false;
    std::vector<TOPRec>& ops = At(At(fJobList, opRec.jobi).nt, opRec.nti).op;
    const int n = Size(ops);
    // An index above n means the last position; indexes below 1 or no move give false with nothing
    // changed.
    oldIx = std::min(oldIx, n);
    NewIx = std::min(NewIx, n);
    if (oldIx == NewIx || oldIx < 1 || NewIx < 1) return false;
    const int lo = std::min(oldIx, NewIx);
    const int hi = std::max(oldIx, NewIx);
    // Position p is element n - p: the array runs from the last operation to the first.
    auto pos = [&ops, n](int p) -> TOPRec& { return At(ops, n - p); };
    for (int p = 1; p <= n; ++p) pos(p).ix = p;
    const std::int32_t loStart = pos(lo).start;
    const TOPRec moved = pos(oldIx);
    if (NewIx < oldIx) {
        for (int p = hi - 1; p >= lo; --p) pos(p + 1) = pos(p);
    } else {
        for (int p = lo + 1; p <= hi; ++p) pos(p - 1) = pos(p);
    }
    pos(NewIx) = moved;
    for (int p = 1; p <= n; ++p) {
        pos(p).ix = p;
        // lastix marks position n, which is array element 0.
        pos(p).lastix = p == n ? 1 : 0;
    }
    pos(lo).start = loStart;
    CreateOpIndex();
    // opi now points at position lo, the first operation among those that moved; ChangeOperation
    // re-places the job from it.
    opRec.opi = n - lo;
    return true;
}

// found stays false if the query fails or no row matches; the left join leaves wpName empty when
// the operation's workplace has no row.
TF_JobUnit::TOpSource TF_JobUnit::OpSource(int opId) const {
    TOpSource s;
    QSqlQuery q(database());
    q.prepare(QStringLiteral(
        "select opr_name, opr_pc, opr_comment, opr_started , opr_capacity, opr_ix, wkp_name from toperation left "
        "join tWorkplace on wkp_id=opr_wkp_id where opr_id=:p_id"));
    q.bindValue(QStringLiteral(":p_id"), opId);
    if (!q.exec()) {
        ErrorBox(q.lastError().text());
        return s;
    }
    if (!q.next()) return s;
    s.found = true;
    s.name = q.value(0).toString();
    s.pc = q.value(1).toDouble();
    s.comment = q.value(2).toString();
    s.started = q.value(3).toInt();
    s.capacity = q.value(4).toDouble();
    s.ix = q.value(5).toInt();
    s.wpName = q.value(6).toString();
    return s;
}

QStringList TF_JobUnit::WorkplaceItems() const {
    QStringList items;
    bool cooperation = false;
    for (const TWPRec& wp : fWpList) {
        // Every id-0 workplace is folded into the single cooperation item, whose id is written
        // "0.0".
        if (wp.id == 0) {
            // The list's first entry stands for work done outside: one item for all.
            if (!cooperation) items << kCooperation + kIdMark + QStringLiteral("0.0]");
            cooperation = true;
            continue;
        }
        items << wp.name.toQString() + kIdMark + QString::number(wp.id) + QLatin1Char(']');
    }
    items.sort();
    return items;
}

// Takes the text after kIdMark and cuts it at "]" and then at "."; e.g. "  --COOPERATION--
// [id:0.0]" gives "0.0", then "0", then 0. Without the mark or a number it gives no value.
std::optional<int> TF_JobUnit::WorkplaceOfItem(const QString& item) {
    const qsizetype at = item.indexOf(kIdMark);
    if (at < 0) return std::nullopt;
    QString number = item.mid(at + kIdMark.size());
    const qsizetype close = number.indexOf(QLatin1Char(']'));
    if (close >= 0) number.truncate(close);
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    if (dot >= 0) number.truncate(dot);
    bool ok = false;
    const int id = number.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return id;
}

// Gives "machine name, machine code [workplace id]", or an empty string for an unknown workplace.
QString TF_JobUnit::MachineLine(int wp) const {
    const int wpi = FindWp(wp);
    if (!InRange(fWpList, wpi)) return QString();
    const TWPRec& w = At(fWpList, wpi);
    return w.ma.name.toQString() + QStringLiteral(", ") + w.ma.code.toQString() + QStringLiteral(" [") +
           QString::number(w.id) + QLatin1Char(']');
}

std::optional<QString> TF_JobUnit::CommentToWrite(const QString& memo, const QString& placeholder) {
    const QString text = memo.trimmed();
    // The placeholder and the word "comment" count as an unedited memo, so nothing is written for
    // them.
    if (text == placeholder.trimmed() || text == QLatin1String("comment")) return std::nullopt;
    return text;
}

bool TF_JobUnit::ApplyOpEdit(const TOpEdit& edit, QString* error) {
    TPlanEdit frame(*this, TPlanEdit::ChartClose());
    // A refused change discards the frame; a done one notes the job by looking the operation up
    // again, since its position may have changed.
    return frame.run([&] {
        if (!ChangeOperation(edit, error)) {
            frame.discard();
            return false;
        }
        const TIndRec at = FindOpRec(edit.op);
        if (at.jobi >= 0) frame.note(At(fJobList, at.jobi).id);
        return true;
    });
}

bool TF_JobUnit::ChangeOperation(const TOpEdit& edit, QString* error) {
    auto refuse = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    TIndRec pos = FindOpRec(edit.op);
    if (pos.jobi < 0 || pos.opi < 0) return refuse(QStringLiteral("operation %1 is not loaded").arg(edit.op));
    TJobRec& job = At(fJobList, pos.jobi);
    // taski_plus above zero means the operation has a task on a chart row; an unplanned operation
    // cannot be edited.
    if (job.Scheduled != 1 || At(At(job.nt, pos.nti).op, pos.opi).taski_plus <= 0)
        return refuse(QStringLiteral("operation %1 is not in the plan").arg(edit.op));
    int wpi = -1;
    if (edit.wp) {
        wpi = FindWp(*edit.wp);
        if (!InRange(fWpList, wpi)) return refuse(QStringLiteral("no workplace %1").arg(*edit.wp));
    }
    const int jobId = job.id;
    const int color = edit.color > 0 ? edit.color : job.color;
    TOPRec& op = At(At(job.nt, pos.nti).op, pos.opi);
    // A zero start means no times were asked for, so the operation keeps its three times; a start
    // of 0 itself cannot be requested.
    const std::int32_t start = edit.start != 0 ? edit.start : op.start;
    const std::int32_t stop = edit.start != 0 ? edit.stop : op.stop;
    const std::int32_t stopMa = edit.start != 0 ? edit.stopMa : op.stopMa;
    // Only what was asked for changes: an untouched field keeps its exact value.
    if (edit.ts) op.ts = *edit.ts;
    if (edit.td) op.td = *edit.td;
    if (edit.tij) op.tij = *edit.tij;
    if (edit.cap) op.cap = *edit.cap;
    // A workplace equal to the current one is not a change; the machine always follows the new
    // workplace.
    if (edit.wp && *edit.wp != op.wp) {
        ClearToSave();
        // Its tasks leave their rows; the job keeps its colour and comes back below.
        DelJobFromSchedule(jobId, pos.jobi);
        // The operation no longer points at a task on its old row.
        op.taski_plus = 0;
        op.wp = *edit.wp;
        op.ma = At(fWpList, wpi).ma.id;
        op.start = start;
        op.stop = stop;
        op.stopMa = stopMa;
    }
    int anchorOp = edit.op;
    std::int32_t anchorStart = start;
    // If ChangeIndex refuses, the anchor stays the edited operation and its start.
    if (edit.ix && *edit.ix != op.ix && ChangeIndex(op.ix, *edit.ix, pos)) {
        // The job is re-placed from the operation now first among those that moved.
        const TOPRec& first = At(At(At(fJobList, pos.jobi).nt, pos.nti).op, pos.opi);
        anchorOp = first.id;
        anchorStart = first.start;
    }
    fCompactChange = false;
    // The whole job is placed again from the anchor, then written back to the chart in the chosen
    // colour.
    SimpleAddJobFromStart(jobId, anchorStart, anchorOp, false, false, 1, -1);
    AddJobToSchedule(jobId, color, -1, false);
    if (edit.comment) {
        if (const std::optional<QString> text = CommentToWrite(*edit.comment, edit.commentPlaceholder)) {
            // The edited operation's row, also when its position changed.
            QSqlQuery q(database());
            q.prepare(QStringLiteral("update toperation set opr_comment=:p_comment where opr_id=:p_id"));
            q.bindValue(QStringLiteral(":p_comment"), *text);
            q.bindValue(QStringLiteral(":p_id"), edit.op);
            if (!q.exec()) ErrorBox(q.lastError().text());
        }
    }
    return true;
}

// E.g. (1, 2) gives "1 operation would start before the plan start and 2 more before their job's
// release. Move anyway?"; (0, 0) gives an empty string.
QString TF_JobUnit::EarlyWorkQuestion(int beforePlanStart, int beforeRelease) {
    const auto ops = [](int n) {
        return QStringLiteral("%1 operation%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    };
    QString text;
    if (beforePlanStart > 0 && beforeRelease > 0)
        text = QStringLiteral("%1 would start before the plan start and %2 more before their job's release.")
                   .arg(ops(beforePlanStart))
                   .arg(beforeRelease);
    else if (beforePlanStart > 0)
        text = QStringLiteral("%1 would start before the plan start.").arg(ops(beforePlanStart));
    else if (beforeRelease > 0)
        text = QStringLiteral("%1 would start before their job's release.").arg(ops(beforeRelease));
    else
        return QString();
    return text + QStringLiteral(" Move anyway?");
}

void TF_JobUnit::PutPlanBack(TPlanState& before) {
    // Only the TPlanState part of this object is replaced; `before` is left moved-from and must
    // not be used again.
    static_cast<TPlanState&>(*this) = std::move(before);
    // The noted jobs are read again from fToSave as it was.
    toSaveSeen_ = nullptr;
    toSaveSeenSize_ = -1;
}

bool TF_JobUnit::KeepEarlyWork(TPlanState& before) {
    int beforePlanStart = 0, beforeRelease = 0;
    // Jobs are paired by index with the snapshot; a pair is skipped if the id, the scheduled state
    // or the count of sequences differs.
    for (std::size_t j = 0; j < fJobList.size() && j < before.fJobList.size(); ++j) {
        const TJobRec& job = fJobList[j];
        const TJobRec& was = before.fJobList[j];
        if (job.id != was.id || job.Scheduled != 1 || job.nt.size() != was.nt.size()) continue;
        // E.g. with fStartAt 1000 and db_start 1200, an operation moved from 1300 to 1100 lies
        // before its release but not before the plan start, so it counts in beforeRelease.
        const std::int32_t release = std::max(job.db_start, fStartAt);
        for (std::size_t n = 0; n < job.nt.size(); ++n) {
            const std::vector<TOPRec>& ops = job.nt[n].op;
            const std::vector<TOPRec>& wasOps = was.nt[n].op;
            if (job.nt[n].disabled == 1 || ops.size() != wasOps.size()) continue;
            for (std::size_t o = 0; o < ops.size(); ++o) {
                const TOPRec& op = ops[o];
                // Work that was early already and did not move earlier was not placed there now.
                if (op.started < 0 || op.start >= release || op.start >= wasOps[o].start) continue;
                if (op.start < fStartAt)
                    ++beforePlanStart;
                else
                    ++beforeRelease;
            }
        }
    }
    // Nothing early, or a Yes, keeps the move; a No restores the snapshot and reports false.
    if (beforePlanStart + beforeRelease == 0 || QuestionBox(EarlyWorkQuestion(beforePlanStart, beforeRelease)))
        return true;
    PutPlanBack(before);
    return false;
}

bool TF_JobUnit::ShiftOpTo(int op, std::int32_t p, bool right, bool one, bool compact, bool sameJob, int color) {
    const TIndRec at = FindOpRec(op);
    if (at.jobi < 0 || at.nti < 0 || at.opi < 0) return false;
    // The plan as the move found it, for a No to work before the plan start.
    TPlanState before = *this;
    const int jobId = At(fJobList, at.jobi).id;
    // Moving right places the job forward from p starting at this operation; moving left places it
    // backward so that the operation ends at p.
    if (right) {
        SimpleAddJobFromStart(jobId, p, op, one, compact, 1, -1);
    } else {
        const TOPRec o = At(At(At(fJobList, at.jobi).nt, at.nti).op, at.opi);
        std::int32_t stop = p;
        TTransRec tr;
        // For a move next to the same job, p is first taken back and forth once with tij to find
        // the stop that move asks for.
        if (sameJob && o.tij != o.td) {
            TimeToMaFromEndMin(o.wp, 0, stop, o.td, o.tij, o.ts, tr);
            TimeToMaFromStartMin(o.wp, 0, tr.Start, o.td, o.tij, o.ts, tr);
            stop = tr.Stop;
        }
        if (o.tij != o.td) {
            // The target is where the machine's work ends; the placement wants the stop with transport.
            TimeToMaFromEndMin(o.wp, 0, stop, o.td, o.td, o.ts, tr);
            TimeToMaFromStartMin(o.wp, 0, tr.Start, o.td, o.tij, o.ts, tr);
            stop = tr.Stop;
        }
        SimpleAddJobFromEnd(jobId, stop, op, one, compact, true, 1, -1);
    }
    // Only the moved operation's sequence is written back to the chart.
    AddNTToSchedule(at.jobi, at.nti, color > 0 ? color : At(fJobList, at.jobi).color);
    return KeepEarlyWork(before);
}

TF_JobUnit::TShiftOutcome TF_JobUnit::ShiftOperation(const TShiftRequest& request) {
    const TIndRec at = FindOpRec(request.op);
    if (at.jobi < 0 || at.opi < 0) return TShiftOutcome::NotInPlan;
    const TOPRec& o = At(At(At(fJobList, at.jobi).nt, at.nti).op, at.opi);
    // The chart checks the row the operation started from.
    return ShiftClosing(request, FindWp(o.wp));
}

bool TF_JobUnit::MoveOpToDate(int op, std::int32_t target, bool toStart, QString* error) {
    const TIndRec at = FindOpRec(op);
    if (at.jobi < 0 || at.opi < 0) {
        if (error) *error = QStringLiteral("operation %1 is not loaded").arg(op);
        return false;
    }
    TShiftRequest request;
    request.op = op;
    request.target = target;
    request.toStart = toStart;
    switch (ShiftClosing(request, TPlanEdit::kAllRows)) {
    case TShiftOutcome::NotInPlan:
        if (error) *error = QStringLiteral("operation %1 is not in the plan").arg(op);
        return false;
    case TShiftOutcome::Declined:
        if (error) *error = QStringLiteral("operation %1 stays where it was: the move was declined").arg(op);
        return false;
    // Both outcomes count as success, because the warning box was already shown to the user.
    case TShiftOutcome::WrongSide:  // said in its box; nothing moved
    case TShiftOutcome::Moved:
    case TShiftOutcome::MovedOtherWay:
        return true;
    }
    return true;
}

TF_JobUnit::TShiftOutcome TF_JobUnit::ShiftClosing(const TShiftRequest& request, int checkRow) {
    const TIndRec at = FindOpRec(request.op);
    if (at.jobi < 0 || at.nti < 0 || at.opi < 0) return TShiftOutcome::NotInPlan;
    const TJobRec& job = At(fJobList, at.jobi);
    const TOPRec& o = At(At(job.nt, at.nti).op, at.opi);
    const int wpi = FindWp(o.wp);
    // taski_plus is 1-based; 0 means no task and is caught by the range check below.
    const int taski = o.taski_plus - 1;
    if (job.Scheduled != 1 || !InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski))
        return TShiftOutcome::NotInPlan;
    // The operation's bar as the chart shows it.
    const TTaskRec task = At(At(fSchedule.wpp, wpi).task, taski);
    const int jobId = job.id;
    const int color = request.color > 0 ? request.color : job.color;
    const std::int32_t end = std::max(task.stop, task.stopMa);
    // A move from the start may only go right (p not before the bar's start), and a move from the
    // end only left (p not after the bar's end); e.g. for a bar from 500 to 800, a start wish of
    // 400 is on the wrong side.
    const auto wrongSide = [&](bool toStart, std::int32_t p) { return toStart ? p < task.start : end < p; };

    bool toStart = request.toStart;
    bool sameJob = request.sameJob;
    std::int32_t p = request.target;
    bool turned = false;
    if (wrongSide(toStart, p)) {
        // The wish lies on the other side of the operation: the opposite move
        // does it, to where the operation would end (or start) at the wish.
        TTransRec tr;
        if (toStart) {
            // With the bar 500 to 800 and a start wish of 400, p becomes the end of a run starting
            // at 400, and the move is turned into a backward one to that end.
            TimeToMaFromStartMin(o.wp, 0, p, task.td, task.td, task.ts, tr);
            p = sameJob ? tr.Stop : tr.StopMa;
        } else {
            const int shorter = sameJob ? std::min(task.td, task.tij) : task.td;
            const int longer = sameJob ? std::max(task.td, task.tij) : task.td;
            TimeToMaFromEndMin(o.wp, 0, p, shorter, longer, task.ts, tr);
            p = tr.Start;
        }
        toStart = !toStart;
        // The turned move is aimed at the operation itself, not at a neighbour.
        sameJob = false;
        turned = true;
        // If even the turned move lands on the wrong side, a warning is shown and the plan is not
        // touched.
        if (wrongSide(toStart, p)) {
            WarningBox(msg("56m"));
            return TShiftOutcome::WrongSide;
        }
    }
    // The frame checks only checkRow, and `edit.discard` undoes it when the user declines the
    // early work.
    TPlanEdit edit(*this, TPlanEdit::MoveClose(checkRow));
    return edit.run([&] {
        if (!ShiftOpTo(request.op, p, toStart, request.onlyNeighbours, request.compact, sameJob, color)) {
            // Declined: the plan is back as the command found it.
            edit.discard();
            return TShiftOutcome::Declined;
        }
        edit.note(jobId);
        return turned ? TShiftOutcome::MovedOtherWay : TShiftOutcome::Moved;
    });
}

}  // namespace merota
