#include "engine/core/planedit.h"

#include "engine/core/jobunit.h"

#include <algorithm>

namespace merota {

TPlanEdit::TPlanEdit(TF_JobUnit& engine) : TPlanEdit(engine, TClose{}) {}

TPlanEdit::TPlanEdit(TF_JobUnit& engine, TClose close) : e_(engine), close_(close) {}

TPlanEdit::~TPlanEdit() {
    if (committed_) return;
    // Reached without a commit only when the command stopped on an exception:
    // what it changed up to there is closed all the same, and the exception
    // in flight is the one the caller gets.
    try {
        commit();
    } catch (...) {
    }
}

void TPlanEdit::note(int job) {
    e_.AddToSave(job);
}

void TPlanEdit::touchRow(int wpi) {
    if (wpi >= 0) rows_.push_back(wpi);
}

void TPlanEdit::commit() {
    if (committed_) return;
    committed_ = true;
    if (close_.checkRow != kNoRows) e_.AllControlKonflikt(close_.checkRow);
    if (close_.summary) {
        e_.SumarSchedule(close_.wpTempo, close_.wppIndex);
        e_.CreateShIndex();
    }
    TPlanChange change;
    change.jobs = e_.NotedJobs();
    change.rows = rows_;
    if (close_.checkRow >= 1) change.rows.push_back(close_.checkRow);
    for (const int id : change.jobs) {
        const int jobi = e_.FindJob(id);
        if (jobi < 0) continue;
        for (const TNtRec& arc : e_.plan().fJobList[static_cast<std::size_t>(jobi)].nt)
            for (const TOPRec& op : arc.op)
                if (op.wp > 0) change.rows.push_back(e_.FindWp(op.wp));
    }
    std::sort(change.rows.begin(), change.rows.end());
    change.rows.erase(std::unique(change.rows.begin(), change.rows.end()), change.rows.end());
    change.rows.erase(std::remove_if(change.rows.begin(), change.rows.end(), [](int w) { return w < 0; }),
                      change.rows.end());
    emit e_.planChanged(change);
    if (close_.history) e_.SaveGr();
}

}  // namespace merota
