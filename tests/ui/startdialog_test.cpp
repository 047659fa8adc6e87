/*
 * Drives the scheduling start dialog as a shown window. The first test checks that the day-filter
 * field is enabled only while cbPix is ticked, and that leaving the field paints a wrong entry
 * red. The second test checks that fResult is 1 after the OK button and 2 after a rejection.
 */
#include "ui/scheduling/startdialog.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace merota {
namespace {

TEST(StartDialog, DayFilterFieldFollowsTheCheckBoxAndShowsABadLengthInRed) {
    TF_Start dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Scheduling from date"));
    EXPECT_TRUE(dialog.cbNonWorking->isChecked());
    EXPECT_FALSE(dialog.Edit1->isEnabled());
    EXPECT_EQ(dialog.Edit1->maxLength(), 8);

    dialog.cbPix->setChecked(true);
    EXPECT_TRUE(dialog.Edit1->isEnabled());

    const struct {
        const char* typed;
        bool red;
    } cases[] = {{"AB", true}, {"AAAAA000", false}, {" AAAAA0 ", true}};
    for (const auto& c : cases) {
        dialog.Edit1->setFocus();
        EXPECT_EQ(dialog.Edit1->palette().color(QPalette::Text), QColor(Qt::black)) << c.typed;
        dialog.Edit1->setText(QString::fromLatin1(c.typed));
        dialog.dtDate->setFocus();  // leave the field
        EXPECT_EQ(dialog.Edit1->palette().color(QPalette::Text), QColor(c.red ? Qt::red : Qt::black)) << c.typed;
    }
    dialog.cbPix->setChecked(false);
    EXPECT_FALSE(dialog.Edit1->isEnabled());
}

TEST(StartDialog, OnlyOkGivesResultOne) {
    TF_Start dialog;
    // exec() runs its own event loop, so the click is queued on a zero-delay timer and fires once
    // the dialog is open.
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.fResult, 1);

    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.fResult, 2);
}

}  // namespace
}  // namespace merota
