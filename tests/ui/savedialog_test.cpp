/*
 * Tests the save-or-load dialog against a seeded database through its buttons and grid. The
 * fixture refills the save head and snapshot tables before each case and records every message box
 * in a sink whose answer stands in for the user. Each test builds a dialog on the shared engine,
 * selects grid rows by save id and clicks a button. It then compares the grid order, the dialog's
 * result and accessors, the recorded boxes, and what is left in both tables.
 */
#include "ui/scheduling/savedialog.h"

#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace merota {
namespace {

class SaveDialogTest : public test::DatabaseSuite {
protected:
    void SetUp() override {
        engine_.setDatabase(db_->db());
        // Set before reset() and before any dialog is built, because every test constructs its
        // dialog from this engine.
        TJobUnitTestAccess::State(engine_).fServer = 2;
        reset();
    }

    // Saves 1 and 4 are this user's (0), 2 and 3 another's; newest is 4.
    void reset() {
        // Save order by sh_date, newest first, is 4, 3, 2, 1. Save 4 has two snapshot rows, so
        // x_save_data holds five rows in all.
        db_->exec(
            QStringLiteral("delete from x_save_head; delete from x_save_data;"
                           "insert into x_save_head (sh_id, sh_user, sh_start, sh_name, sh_date) values "
                           "(1, 0, '2024-01-01 06:00:00', 'own old', '2024-02-01 10:00:00'),"
                           "(2, 7, '2024-01-02 06:00:00', 'other A', '2024-02-02 10:00:00'),"
                           "(3, 7, '2024-01-03 06:00:00', 'other B', '2024-02-03 10:00:00'),"
                           "(4, 0, '2024-01-04 06:30:00', 'own new', '2024-02-04 10:00:00');"
                           "insert into x_save_data (s_gr, s_user, s_job) values (1, 0, 1), (2, 7, 1), (3, "
                           "7, 1), (4, 0, 1), "
                           "(4, 0, 2)"));
        // Cleared with the tables, so each case of a looped test counts only its own boxes.
        sink_->boxes.clear();
    }

    // The save ids of the grid, top to bottom.
    std::vector<int> gridIds(const TF_Save& dialog) const {
        std::vector<int> ids;
        // Column 0 holds sh_id, so this reads ids in the order the grid shows them.
        for (int r = 0; r < dialog.Query1->rowCount(); ++r)
            ids.push_back(dialog.Query1->data(dialog.Query1->index(r, 0)).toInt());
        return ids;
    }

    // Returns the first column of every result row as ints. A failed exec fails the test but still
    // returns, usually with an empty vector.
    std::vector<int> column(const QString& sql) const {
        std::vector<int> values;
        QSqlQuery q(db_->db());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) values.push_back(q.value(0).toInt());
        return values;
    }

    // Selects the grid rows of these save ids; the first becomes the cursor.
    void select(TF_Save& dialog, const std::vector<int>& ids) const {
        QItemSelectionModel* selection = dialog.DBGrid1->selectionModel();
        selection->clearSelection();
        const std::vector<int> grid = gridIds(dialog);
        bool first = true;
        for (int id : ids) {
            // The row is the id's position in gridIds order, which matches the model's row order.
            const int row = static_cast<int>(std::find(grid.begin(), grid.end(), id) - grid.begin());
            const QModelIndex index = dialog.Query1->index(row, 1);
            // Only the first id sets the cursor, which Load and the start and id accessors read.
            if (first) dialog.DBGrid1->setCurrentIndex(index);
            // The Rows flag extends the selection from one cell to the whole row, which the
            // multi-row delete counts.
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            first = false;
        }
    }

    // Records each box's kind and text and supplies the answer given to questions.
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    // Declared after sink_, so it is built from an initialised pointer and installs the sink for
    // the fixture's lifetime.
    ScopedMessageSink guard_{sink_};
    TF_JobUnit engine_;
};

// A save whose plan starts in the hour the local clock skips in spring shows
// that hour and hands it on to the start pickers.
TEST_F(SaveDialogTest, AStartInTheSkippedHourIsShownAndTaken) {
    test::ScopedTimeZone berlin;
    db_->exec(QStringLiteral("insert into x_save_head (sh_id, sh_user, sh_start, sh_name, sh_date) values "
                             "(5, 0, '2024-03-31 02:30:00', 'gap', '2024-02-05 10:00:00')"));
    TF_Save dialog(&engine_);
    dialog.show();
    ASSERT_EQ(gridIds(dialog).front(), 5);
    select(dialog, {5});
    const QVariant start = dialog.Query1->data(dialog.Query1->index(0, 2));
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(dialog.DBGrid1->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The grid formats starts as yyyy.MM.dd HH:mm and keeps 02:30 rather than moving it past the
    // gap.
    EXPECT_EQ(delegate->displayText(start, QLocale()),
              QStringLiteral("2024.03.31 02:30"));
    const QDateTime taken = dialog.currentSaveStart();
    EXPECT_TRUE(taken.isValid());
    EXPECT_EQ(taken.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2024-03-31 02:30"));
}

TEST_F(SaveDialogTest, ListsSavesNewestFirstAndEndsWithSaveOrLoad) {
    TF_Save dialog(&engine_);
    dialog.show();
    // Waits until the window is exposed so the clicks below reach real widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save or Load"));
    EXPECT_EQ(gridIds(dialog), (std::vector<int>{4, 3, 2, 1}));
    QStringList titles;
    for (int c = 0; c < dialog.Query1->columnCount(); ++c)
        titles << dialog.Query1->headerData(c, Qt::Horizontal).toString();
    // Header titles come from the model in column order, with the id in column 0.
    EXPECT_EQ(titles.join(QLatin1Char(',')), QStringLiteral("Id,Name,Start_at,Save_date,User_id"));
    // No button has been pressed yet, so the result is still Cancel.
    EXPECT_EQ(dialog.fResult, TF_Save::Result::Cancel);

    // An empty name is refused and the dialog stays.
    dialog.Edit1->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog.btSave, Qt::LeftButton);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("Name is empty"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.fResult, TF_Save::Result::Cancel);

    // Surrounding spaces are trimmed, so "  Plan X " is saved as "Plan X".
    dialog.Edit1->setText(QStringLiteral("  Plan X "));
    QTest::mouseClick(dialog.btSave, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.fResult, TF_Save::Result::Save);
    EXPECT_EQ(dialog.saveName(), QStringLiteral("Plan X"));

    // Shown again it starts cancelled; Load takes the save under the cursor.
    dialog.show();
    EXPECT_EQ(dialog.fResult, TF_Save::Result::Cancel);
    select(dialog, {2});
    // Counts loadChosen emissions to show that Load signals exactly once.
    QSignalSpy chosen(&dialog, &TF_Save::loadChosen);
    QTest::mouseClick(dialog.btLoad, Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.fResult, TF_Save::Result::Load);
    EXPECT_EQ(dialog.currentSaveId(), 2);
    EXPECT_EQ(dialog.currentSaveStart().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
              QStringLiteral("2024-01-02 06:00"));
}

// Table-driven: each case resets both tables, sets the answer and builds a fresh dialog. The user
// check applies to a single selected row; two other-user rows are deleted, and Delete All removes
// only user 0's saves 1 and 4.
TEST_F(SaveDialogTest, DeleteChecksTheUserOfASingleRowOnly) {
    const QString one = QStringLiteral("Do you want delete this record?");
    const struct {
        const char* what;
        std::vector<int> selected;
        bool all;  // "Delete All" instead of "Delete"
        bool answer;
        std::vector<int> left;
        std::vector<std::pair<BoxKind, QString>> boxes;
    } cases[] = {
        {"own row, answered no", {4}, false, false, {4, 3, 2, 1}, {{BoxKind::Question, one}}},
        {"own row", {4}, false, true, {3, 2, 1}, {{BoxKind::Question, one}}},
        {"another user's row",
         {3},
         false,
         true,
         {4, 3, 2, 1},
         {{BoxKind::Question, one},
          {BoxKind::Error, QStringLiteral("Delete record of outher user is not allowed")}}},
        {"two rows of another user",
         {3, 2},
         false,
         true,
         {4, 1},
         {{BoxKind::Question, QStringLiteral("Do you want delete 2 records?")},
          {BoxKind::Information, QStringLiteral("OK")}}},
        {"all own rows",
         {},
         true,
         true,
         {3, 2},
         {{BoxKind::Question, QStringLiteral("Do you want delete all own resords?")}}},
    };
    for (const auto& c : cases) {
        reset();
        sink_->answer = c.answer;
        TF_Save dialog(&engine_);
        dialog.show();
        select(dialog, c.selected);
        QTest::mouseClick(c.all ? dialog.btDeleteAll : dialog.btDelete, Qt::LeftButton);
        EXPECT_EQ(gridIds(dialog), c.left) << c.what;
        // The table, ordered like the grid, must agree with what the grid shows after its refresh.
        EXPECT_EQ(column(QStringLiteral("select sh_id from x_save_head order by sh_date desc")), c.left)
            << c.what;
        // The snapshots go with their head.
        EXPECT_EQ(column(QStringLiteral("select count(*) from x_save_data where s_gr not in "
                                        "(select sh_id from x_save_head)")),
                  std::vector<int>{0})
            << c.what;
        ASSERT_EQ(sink_->boxes.size(), c.boxes.size()) << c.what;
        for (std::size_t k = 0; k < c.boxes.size(); ++k) {
            EXPECT_EQ(sink_->boxes[k].kind, c.boxes[k].first) << c.what;
            EXPECT_EQ(sink_->boxes[k].text, c.boxes[k].second) << c.what;
        }
        // No delete outcome closes the dialog.
        EXPECT_TRUE(dialog.isVisible()) << c.what;
    }
}

TEST_F(SaveDialogTest, AFailedDeleteShowsTheErrorNotOk) {
    QSqlQuery trigger(db_->db());
    ASSERT_TRUE(
        trigger.exec(QStringLiteral("create trigger keep_save_2 before delete on x_save_head for each row "
                                    "begin if old.sh_id = 2 then signal sqlstate '45000' set message_text = "
                                    "'save 2 is kept'; end if; end")))
        << trigger.lastError().text().toStdString();
    sink_->answer = true;
    TF_Save dialog(&engine_);
    dialog.show();
    // Two rows, so the single-row user check is skipped and both deletes are attempted.
    select(dialog, {3, 2});
    QTest::mouseClick(dialog.btDelete, Qt::LeftButton);
    // Dropped before the checks below, so a failed expectation does not leave the trigger in place
    // for later tests.
    ASSERT_TRUE(trigger.exec(QStringLiteral("drop trigger keep_save_2")));

    // The question, then an error box in place of the OK information box.
    ASSERT_EQ(sink_->boxes.size(), 2u);
    EXPECT_EQ(sink_->boxes[1].kind, BoxKind::Error);
    EXPECT_TRUE(sink_->boxes[1].text.contains(QStringLiteral("save 2 is kept")));
    // All or nothing: save 3, deleted before the failure, is back too.
    EXPECT_EQ(gridIds(dialog), (std::vector<int>{4, 3, 2, 1}));
    // All five seeded snapshot rows remain, including save 3's.
    EXPECT_EQ(column(QStringLiteral("select count(*) from x_save_data")), std::vector<int>{5});
}

}  // namespace
}  // namespace merota
