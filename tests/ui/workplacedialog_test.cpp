// The workplace dialog ("Workplace", opened from a machine row header) on a
// real database: the exceptions typed into its grid land in tpause for the
// workplace shown.
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"
#include "ui/editors/machine.h"

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace merota {
namespace {

using test::Rows;

const double kPlanStart = 45299.0;  // Monday 2024-01-08 00:00

// Workplaces 3 and 96 (the second one in the plan's list, so its place in the
// list and its id differ), day types A and B, one job on workplace 1 … 3.
class WorkplaceDialog : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(test::OneWorkplaceSql() +
                  QStringLiteral("insert into tdays (wd_type, wd_intervals) values ('A', '06:00-14:00'), "
                                 "('B', '06:00-10:00');"
                                 "insert into tworkplace (wkp_id, wkp_name, wkp_code, wkp_days) values "
                                 "(3, 'Workplace-3', '1003', 'AAAAA000'), (96, 'Workplace-96', '1096', 'AAAAA000');") +
                  test::ChainJobSql(2, 2));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        e_.LoadWPListFromStart(kPlanStart - 60);
        test::RunStartStages(e_, kPlanStart);
        ASSERT_FALSE(HasFatalFailure());
        sink_->boxes.clear();
    }
    // The place of workplace `id` in the plan's list.
    int slotOf(int id) const {
        const auto& list = e_.plan().fWpList;
        for (std::size_t k = 1; k < list.size(); ++k)
            if (list[k].id == id) return static_cast<int>(k);
        ADD_FAILURE() << "no workplace " << id;
        return 0;
    }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

// Insert in "Extra days", the day type typed, OK: one row for workplace 96
// with today's date, and the plan's workplace has the exception.
TEST_F(WorkplaceDialog, TypedExceptionIsStoredForItsWorkplaceWithItsDate) {
    TF_Machine m(&e_);
    m.fix = slotOf(96);
    m.Load();
    m.show();
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    m.DBGrid1->setFocus();
    QTest::keyClick(m.DBGrid1, Qt::Key_Insert);
    // The new row's day is current; the day type is the next column.
    QTest::keyClick(m.DBGrid1, Qt::Key_Right);
    ASSERT_EQ(m.DBGrid1->horizontalHeader()->visualIndex(m.DBGrid1->currentIndex().column()), 1);
    QTest::keyClicks(m.DBGrid1, QStringLiteral("B"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::mouseClick(m.btOK, Qt::LeftButton);
    EXPECT_EQ(m.fResult, 1);
    EXPECT_TRUE(sink_->boxes.empty());
    m.Save();

    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select pa_ma, pa_day, pa_daytype from tpause")),
              QStringList{QStringLiteral("96 ") + today + QStringLiteral(" B")});
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select count(*) from tpause where pa_ma = 0 or pa_day is null")),
              QStringList{QStringLiteral("0")});
    const TWPRec& wp = e_.plan().fWpList[static_cast<std::size_t>(slotOf(96))];
    ASSERT_EQ(wp.ma.extra.size(), 1u);
    EXPECT_EQ(wp.ma.extra[0].day, DtToMin(DateToDt(QDate::currentDate())));
    EXPECT_EQ(wp.ma.extra[0].daytype.toQString(), QStringLiteral("B"));
}

// A day type that does not exist: OK is refused with the engine's reason, the
// dialog stays on that row and nothing reaches tpause or the plan.
TEST_F(WorkplaceDialog, UnknownDayTypeKeepsTheDialogOnItsRow) {
    TF_Machine m(&e_);
    m.fix = slotOf(96);
    m.Load();
    m.show();
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    m.DBGrid1->setFocus();
    QTest::keyClick(m.DBGrid1, Qt::Key_Insert);
    QTest::keyClick(m.DBGrid1, Qt::Key_Right);
    QTest::keyClicks(m.DBGrid1, QStringLiteral("Z"));
    QTest::mouseClick(m.btOK, Qt::LeftButton);
    EXPECT_EQ(m.fResult, 2);
    EXPECT_TRUE(m.isVisible());
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_TRUE(sink_->boxes[0].text.contains(QStringLiteral("\"Z\" on"))) << sink_->boxes[0].text.toStdString();
    EXPECT_EQ(m.DBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(m.DBGrid1->currentIndex().column(), static_cast<int>(TF_Machine::kDayType));
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select count(*) from tpause")), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(e_.plan().fWpList[static_cast<std::size_t>(slotOf(96))].ma.extra.empty());
}

}  // namespace
}  // namespace merota
