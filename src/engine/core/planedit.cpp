#include "engine/core/planedit.h"

#include "common/fatal.h"
#include "engine/core/jobunit.h"

#include <QtGlobal>

#include <algorithm>

namespace merota {

TPlanEdit::TPlanEdit(TF_JobUnit& engine) : TPlanEdit(engine, TClose{}) {}

TPlanEdit::TPlanEdit(TF_JobUnit& engine, TClose close)
    : e_(engine), close_(close), uncaughtAtOpen_(std::uncaught_exceptions()) {}

TPlanEdit::~TPlanEdit() noexcept(false) {
    if (state_ != State::Open) return;
    if (std::uncaught_exceptions() <= uncaughtAtOpen_) {
        // Left by a plain return: closed here like any commit.
        commit();
        return;
    }
    // Unwinding the command's exception, which is the one the caller gets.
    // A fatal error of the closing cannot be thrown past it from a destructor
    // and must not be lost: the program ends here (run() hands it on instead).
    try {
        commit();
    } catch (const FatalError& fatal) {
        qFatal("%s", qPrintable(fatal.reason()));
    } catch (...) {
    }
}

void TPlanEdit::note(int job) {
    e_.AddToSave(job);
}

void TPlanEdit::touchRow(int wpi) {
    if (wpi >= 0) rows_.push_back(wpi);
}

void TPlanEdit::settle() {
    if (close_.checkRow != kNoRows) e_.AllControlKonflikt(close_.checkRow);
    if (close_.summary) {
        e_.SumarSchedule(close_.wpTempo, close_.wppIndex);
        e_.CreateShIndex();
    }
}

void TPlanEdit::closeAfterFailure() {
    try {
        commit();
    } catch (const FatalError&) {
        throw;
    } catch (...) {
        // The work's own failure is the one the caller hears of.
    }
}

template <class Step>
void TPlanEdit::closingStep(TCloseStep step, std::exception_ptr& failure, Step&& work) {
    try {
        if (e_.closeProbe_) e_.closeProbe_(step);
        work();
    } catch (const FatalError&) {
        // The program ends: nothing more is closed, not even by the destructor.
        state_ = State::Closed;
        throw;
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
}

void TPlanEdit::commit() {
    if (state_ != State::Open) return;
    state_ = State::Closing;
    std::exception_ptr failure;
    if (close_.checkRow != kNoRows)
        closingStep(TCloseStep::ConflictCheck, failure, [this] { e_.AllControlKonflikt(close_.checkRow); });
    if (close_.summary) {
        closingStep(TCloseStep::Summary, failure, [this] { e_.SumarSchedule(close_.wpTempo, close_.wppIndex); });
        closingStep(TCloseStep::Index, failure, [this] { e_.CreateShIndex(); });
    }
    closingStep(TCloseStep::Signal, failure, [this] {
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
    });
    if (close_.history) closingStep(TCloseStep::History, failure, [this] { e_.SaveGr(); });
    state_ = State::Closed;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace merota
