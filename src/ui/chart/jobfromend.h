#pragma once
// TF_JobFromEnd, "Job properties": one job's scheduling direction, dates and
// deadline type, for the job of the selected bar. The job is placed again
// from a new start (forwards) or to a new end (backwards), its status or its
// deadline type is changed, and the change becomes one history step.

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

#include <cstdint>

namespace merota {

class TF_JobUnit;

class TF_JobFromEnd : public QDialog {
    Q_OBJECT
public:
    explicit TF_JobFromEnd(TF_JobUnit* engine, QWidget* parent = nullptr);

    QLabel* lbJob;    // job name "(id:" id ")"
    QLabel* lbOrder;  // t_order "/" sh_order of the selected task
    QLabel* lbLateness;  // "On time", or how late and the main cause
    QLabel* lbExplain;
    QLabel* lbInfoEnd;  // "Info end date (db):"
    QDateEdit* dtInfoEnd;
    QTimeEdit* tmInfoEnd;
    QLabel* lbStart;  // "Current start:"
    QDateEdit* dtStart;
    QTimeEdit* tmStart;
    QLabel* lbEnd;  // "Current end:"
    QDateEdit* dtEnd;
    QTimeEdit* tmEnd;
    QCheckBox* cbFromEnd;   // "Scheduled from end"
    QCheckBox* cbDeadline;  // "Binding deadline job"
    QRadioButton* rbStart;
    QRadioButton* rbEnd;
    QRadioButton* rbStatus;
    QRadioButton* rbDeadline;
    QRadioButton* rbLocked;  // hidden
    QGroupBox* pnStart;
    QGroupBox* pnEnd;
    QGroupBox* pnStatus;
    QGroupBox* pnDeadline;
    QPushButton* btOK;
    QPushButton* btCancel;

    // Fills the dialog from the bar named pSelectedTask; false after the
    // warning "(25) Job is not selected" when there is no such job.
    bool Prepare(const QString& pSelectedTask);

    // OK: asks where the change needs it, then applies it and closes.
    void OkClick();

    // The job shown (0 when none) and the colour of its bar.
    int fJob = 0;
    int fColor = 0;

signals:
    // The job changed: the chart redraws and shows the selected bar again.
    void jobChanged(int job);

private:
    void choiceChanged();
    std::int32_t editorMinute(const QDateEdit* date, const QTimeEdit* time) const;
    void setEditors(QDateEdit* date, QTimeEdit* time, std::int32_t minute);

    TF_JobUnit* engine_;
};

}  // namespace merota
