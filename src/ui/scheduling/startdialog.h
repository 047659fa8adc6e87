#pragma once
// TF_Start, "Scheduling from date": the plan start and the day filter of a Start.

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace merota {

class TF_Start : public QDialog {
    Q_OBJECT
public:
    explicit TF_Start(QWidget* parent = nullptr);

    QDateEdit* dtDate;
    QTimeEdit* ShTime;
    QLineEdit* Edit1;     // day filter, eight characters
    QLabel* Label2;       // ruler over the eight positions
    QLabel* lbRuler;      // what the ruler's positions are
    QCheckBox* cbPix;     // day filter on
    QCheckBox* cbNonWorking;
    QLabel* lbModify;
    // On: OK also brings every sequence into the plan and resolves its
    // conflicts, as "OK - Schedule" over all rows of the sequence list does.
    QCheckBox* cbScheduleAll;
    QPushButton* BitBtn1;
    QPushButton* btCancel;

    // The option's default: on while no plan is on the chart, so that the
    // first OK gives a plan; off afterwards, so that a restart of planning
    // keeps the planner's own way of bringing sequences in.
    void setScheduleAllDefault(bool planEmpty) { cbScheduleAll->setChecked(planEmpty); }
    bool scheduleAll() const { return cbScheduleAll->isChecked(); }

    // 1 = closed with OK, 2 = any other way.
    int fResult = 2;

    // The chart shades non-working time while this is checked.
    bool highlightNonWorking() const { return cbNonWorking->isChecked(); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace merota
