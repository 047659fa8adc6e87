#pragma once
// TF_Improve: "Improve plan…". The search runs on a thread of its own over a
// copy of the plan (PlanImprover) while the dialog shows the time used, the
// best objective so far and Cancel; the result is taken into the plan by
// the main window, on this thread, after the dialog closes.

#include "engine/improve/improve.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace merota {

class TF_JobUnit;

class TF_Improve : public QDialog {
    Q_OBJECT
public:
    TF_Improve(const TF_JobUnit& engine, QWidget* parent = nullptr);
    ~TF_Improve() override;

    // Accepted when a search ran to its end or was cancelled; its result.
    const ImproveResult& result() const { return result_; }
    bool searched() const { return searched_; }

    // Starts the search (the Start button); seconds from the spin box.
    void startSearch();
    // Cancel: stops a running search, which then answers its best plan.
    void reject() override;

    QSpinBox* seconds;
    QPushButton* startButton;
    QPushButton* cancelButton;
    QProgressBar* bar;
    QLabel* bestLabel;

    // The objective as the dialog shows it.
    static QString ObjectiveText(const ImproveObjective& o);

private:
    void finished(const ImproveResult& r);

    const TF_JobUnit& engine_;
    std::unique_ptr<PlanImprover> improver_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    bool searched_ = false;
    ImproveResult result_;
};

}  // namespace merota
