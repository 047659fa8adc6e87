// A new user's way through the main window: from empty source tables to a
// plan with the start panel, and a start-up that fails on broken data.
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/testdata.h"
#include "enginehelpers.h"
#include "testdb.h"
#include "ui/main/graf.h"
#include "ui/main/startpanel.h"
#include "ui/scheduling/startdialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace merota {
namespace {

const char* kEmptySourceTables =
    "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
    "delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;"
    "delete from tconfig; truncate table m_job; truncate table m_jobnt;";

class FirstUse : public test::DatabaseSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile ini(dir_.filePath(QStringLiteral("Merota.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(db_->settingsFileText().toUtf8());
        ini.close();
        db_->exec(QString::fromLatin1(kEmptySourceTables));
        window_->setStartDialog(&start_);
        window_->fPath = dir_.path() + QLatin1Char('/');
        window_->fLockWaitSeconds = 0;
        window_->show();
    }
    void TearDown() override { window_.reset(); }

    // The Start dialog answered by `answer` once it is on screen.
    void clickStart(const std::function<void()>& answer) {
        QTimer::singleShot(0, &start_, [this, answer] {
            ASSERT_TRUE(start_.isVisible());
            answer();
        });
        QTest::mouseClick(window_->startPanel()->btStart, Qt::LeftButton);
    }
    int jobs() const { return engine_.plan().fSchedule.jobcnt; }
    TStartPanel& panel() { return *window_->startPanel(); }

    QTemporaryDir dir_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    TF_JobUnit engine_;
    TF_Start start_;
    std::unique_ptr<TF_Graf> window_ = std::make_unique<TF_Graf>(&engine_);
};

// Generate, then Start: the plan is there without leaving the program, and
// the option of the Start dialog is what makes it one OK.
TEST_F(FirstUse, FromEmptyTablesToAPlanWithTheStartPanel) {
    window_->FormActivate();
    ASSERT_TRUE(panel().isVisible());
    EXPECT_TRUE(panel().lbNext->text().contains(QLatin1String("no data")));

    QTest::mouseClick(panel().btGenerate, Qt::LeftButton);
    const QStringList counts = test::Rows(
        db_->db(), QStringLiteral("select (select count(*) from tjob), (select count(*) from toperation), "
                                  "(select count(*) from tworkplace)"));
    ASSERT_EQ(counts.size(), 1);
    const QStringList n = counts[0].split(u' ');
    SourceDataCounts made{n[0].toInt(), n[1].toInt(), n[2].toInt()};
    EXPECT_EQ(made.jobs, 500);
    EXPECT_EQ(made.workplaces, 300);
    EXPECT_EQ(panel().lbNews->text(), QStringLiteral("Generated: %1.").arg(SourceDataText(made)));
    EXPECT_TRUE(panel().lbNext->text().contains(QLatin1String("OK - Schedule")));
    EXPECT_TRUE(sink_->boxes.empty()) << sink_->boxes.front().text.toStdString();

    // The way without the option stays: a Start gives the sequences, no plan.
    bool defaultOn = false;
    clickStart([&] {
        defaultOn = start_.cbScheduleAll->isChecked();
        start_.cbScheduleAll->setChecked(false);
        QTest::mouseClick(start_.BitBtn1, Qt::LeftButton);
    });
    EXPECT_TRUE(defaultOn);
    EXPECT_EQ(jobs(), 0);
    EXPECT_TRUE(panel().isVisible());

    clickStart([&] {
        defaultOn = start_.cbScheduleAll->isChecked();
        QTest::mouseClick(start_.BitBtn1, Qt::LeftButton);
    });
    EXPECT_TRUE(defaultOn);
    EXPECT_GT(jobs(), 0);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(test::BrokenRules(engine_), "");
    EXPECT_EQ(test::ConflictTasks(engine_), 0);
    EXPECT_TRUE(window_->historyBackAction()->isEnabled());

    // Over a plan the option starts off, and Cancel leaves the plan alone.
    const int before = jobs();
    QTimer::singleShot(0, &start_, [&] {
        defaultOn = start_.cbScheduleAll->isChecked();
        QTest::mouseClick(start_.btCancel, Qt::LeftButton);
    });
    window_->imStartAppClick();
    EXPECT_FALSE(defaultOn);
    EXPECT_EQ(jobs(), before);
}

// Operations on a workplace that no longer exists: the data check's finding
// comes before the error the Start ran into, and the data dialog is offered.
TEST_F(FirstUse, AStartUpThatFailsOnTheDataNamesTheCause) {
    {
        TF_JobUnit e;
        e.setDatabase(db_->db());
        TestDataRandom random(7);
        e.Gen_Days();
        e.Gen_machines();
        e.Gen_Jobs(random);
        e.setDatabase(QSqlDatabase());
    }
    db_->exec(QStringLiteral("delete from tworkplace where wkp_id = (select min(opr_wkp_id) from toperation "
                             "where opr_wkp_id > 0)"));
    window_->FormActivate();
    ASSERT_FALSE(sink_->boxes.empty());
    const RecordingSink::Box& box = sink_->boxes.back();
    EXPECT_EQ(box.kind, BoxKind::Question);
    EXPECT_TRUE(box.text.contains(QLatin1String("The data check found:"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QLatin1String("Open the data dialog"))) << box.text.toStdString();
    EXPECT_LT(box.text.indexOf(QLatin1String("The data check found:")), box.text.indexOf(QLatin1String("At start-up:")));
}

}  // namespace
}  // namespace merota
