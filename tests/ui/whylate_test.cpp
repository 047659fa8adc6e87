// "Why late": the window shows a job's deciding chain; its rows add up to the
// job's lateness and a double click goes to the operation on the chart.
#include "common/messages.h"
#include "engine/core/historystore.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/explain.h"
#include "enginehelpers.h"
#include "randomset.h"
#include "testdb.h"
#include "ui/scheduling/whylate.h"

#include <QApplication>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <vector>

namespace merota {
namespace {

class WhyLate : public test::DatabaseSuite {
protected:
    void SetUp() override { fresh(); }

    void fresh() {
        e_ = std::make_unique<TF_JobUnit>();
        e_->setDatabase(db_->db());
        e_->setHistoryStore(std::make_unique<THistoryMemory>());
        TJobUnitTestAccess::State(*e_).fServer = 2;
    }

    static std::int64_t MinutesSum(const TF_WhyLate& w) {
        std::int64_t sum = 0;
        for (int r = 0; r < w.grid->rowCount(); ++r)
            sum += w.grid->item(r, TF_WhyLate::kMinutes)->data(Qt::DisplayRole).toLongLong();
        return sum;
    }

    test::LogCapture log_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    std::unique_ptr<TF_JobUnit> e_;
};

TEST_F(WhyLate, TheRowsAddUpToTheLatenessAndGoToTheChart) {
    // A random set whose jobs are all due at their release: every job is late.
    db_->exec(test::RandomSourceSetSql(1));
    db_->exec(QStringLiteral("update tjob set job_stop = job_start, job_deadline = 0"));
    test::RunStartStages(*e_, test::kRandomSetPlanStart);
    ASSERT_FALSE(HasFatalFailure());
    e_->ScheduleSequencesResolved(e_->MarkJobNTRows(-1));
    const std::vector<JobExplanation> late = ExplainLateJobs(*e_);
    ASSERT_GE(late.size(), 2u);

    QWidget chart;
    std::vector<std::int32_t> wentTo;
    const auto goTo = [&wentTo](std::int32_t op) { wentTo.push_back(op); };
    // The latest job and the least late: the window is made once and refilled.
    for (const JobExplanation& x : {late.front(), late.back()}) {
        SCOPED_TRACE(x.job);
        TF_WhyLate* w = ShowWhyLate(&chart, *e_, x.job, goTo);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_GT(x.lateness, 0);
        EXPECT_EQ(MinutesSum(*w), x.lateness);
        EXPECT_TRUE(w->lbSummary->text().startsWith(QStringLiteral("Job %1").arg(x.job))) << w->lbSummary->text().toStdString();
        EXPECT_TRUE(w->lbSummary->text().contains(QStringLiteral(" min late"))) << w->lbSummary->text().toStdString();
    }
    EXPECT_EQ(chart.findChildren<TF_WhyLate*>().size(), 1);

    // A double click on the last row (the work of the operation that ends
    // the job) goes to that operation; on a wait behind another job, to the
    // operation in the way.
    TF_WhyLate* w = chart.findChild<TF_WhyLate*>();
    const int last = w->grid->rowCount() - 1;
    emit w->grid->cellDoubleClicked(last, TF_WhyLate::kWhat);
    int behindRow = -1;
    for (int r = 0; r < w->grid->rowCount() && behindRow < 0; ++r)
        if (w->grid->item(r, TF_WhyLate::kBehindOp)->data(Qt::DisplayRole).toInt() > 0) behindRow = r;
    if (behindRow >= 0) emit w->grid->cellDoubleClicked(behindRow, TF_WhyLate::kBehindOp);
    QApplication::processEvents();
    ASSERT_GE(wentTo.size(), 1u);
    EXPECT_EQ(wentTo[0], late.back().chain.back().op);
    if (behindRow >= 0) {
        ASSERT_EQ(wentTo.size(), 2u);
        EXPECT_EQ(wentTo[1], w->grid->item(behindRow, TF_WhyLate::kBehindOp)->data(Qt::DisplayRole).toInt());
    }
    w->close();
}

TEST_F(WhyLate, WithoutAJobItSaysSoAndOpensNothing) {
    QWidget chart;
    EXPECT_EQ(ShowWhyLate(&chart, *e_, 0, [](std::int32_t) {}), nullptr);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(chart.findChildren<TF_WhyLate*>().size(), 0);
}

}  // namespace
}  // namespace merota
