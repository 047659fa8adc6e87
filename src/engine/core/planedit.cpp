#include "engine/core/planedit.h"

#include "common/fatal.h"
#include "engine/core/jobunit.h"

#include <QtGlobal>

#include <algorithm>

namespace merota {

TPlanEdit::TPlanEdit(TF_JobUnit& engine) : TPlanEdit(engine, TClose{}) {}

TPlanEdit::TPlanEdit(TF_JobUnit& engine, TClose close)
    : e_(engine), close_(close), uncaughtAtOpen_(std::uncaught_exceptions()) {
    if (close_.history && close_.onlyIfMoved) timesAtOpen_ = TimesNow();
}

namespace {
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    // splitmix64 finaliser: neighbouring values land far apart.
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}
}  // namespace

TPlanEdit::TaskTimes TPlanEdit::TimesNow() const {
    // One pass over the schedule, cheaper than the conflict check every
    // command runs anyway; the sum does not depend on the tasks' order.
    TaskTimes times;
    const std::vector<TWppRec>& rows = e_.plan().fSchedule.wpp;
    for (std::size_t w = 0; w < rows.size(); ++w)
        for (const TTaskRec& t : rows[w].task) {
            if (t.job == 0) continue;
            std::uint64_t h = Mix(w, static_cast<std::uint32_t>(t.op));
            h = Mix(h, static_cast<std::uint32_t>(t.active));
            h = Mix(h, static_cast<std::uint32_t>(t.start));
            h = Mix(h, static_cast<std::uint32_t>(t.stop));
            h = Mix(h, static_cast<std::uint32_t>(t.stopMa));
            times[t.job] += h;
        }
    return times;
}

bool TPlanEdit::NotedJobsMoved() const {
    if (!timesAtOpen_) return true;
    const TaskTimes now = TimesNow();
    auto at = [](const TaskTimes& m, int job) {
        const auto it = m.find(job);
        return it == m.end() ? std::uint64_t{0} : it->second;
    };
    for (const int job : e_.NotedJobs())
        if (at(*timesAtOpen_, job) != at(now, job)) return true;
    return false;
}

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
    if (close_.history)
        closingStep(TCloseStep::History, failure, [this] {
            if (NotedJobsMoved()) e_.SaveGr();
        });
    state_ = State::Closed;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace merota
