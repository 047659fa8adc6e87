#pragma once
// TF_OpModify, "Operation modification": the times, capacity demand,
// workplace and comment of the operation selected on the chart. The dialog
// only collects: Edit() says what the planner changed, and the main window
// applies it through the engine (ApplyOpEdit).

#include "engine/core/jobunit.h"
#include "engine/core/records.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace merota {

class MessageTable;
class TChartView;
class TRealSpinEdit;

class TF_OpModify : public QDialog {
    Q_OBJECT
public:
    TF_OpModify(TF_JobUnit* engine, TChartView* chart, QWidget* parent = nullptr);

    // Loads the chart's selected bar; false when none names a loaded operation.
    bool Init();
    // What "OK" applies: the operation shown, and only the fields changed since Init.
    TF_JobUnit::TOpEdit Edit() const;
    // The placeholder an empty comment shows ("19t" of the main window's table).
    QString fPlaceholder = QStringLiteral("comment");

    QLabel* lbObject;  // "Selected object"
    QLabel* lbTdOrign;
    QLabel* lbTijOrign;
    QLabel* lbName;
    QLabel* lbPc;
    QLabel* lbCapacity;
    QLabel* lbIx;
    QLabel* lbWorkplace;
    QLabel* lbMachine;
    QSpinBox* seTs;
    QSpinBox* seTd;
    QSpinBox* seTij;
    TRealSpinEdit* seCap;
    QComboBox* cbWorkplace;
    QSpinBox* seIx;
    QPlainTextEdit* meComment;
    QPushButton* btPrev;
    QPushButton* btNext;
    QPushButton* btOK;
    QPushButton* btCancel;

    TTaskDataRec fData;  // the bar shown
    TIndRec fRec;
    TOPRec fOp;
    int fdelta = 0;  // tij - td of the operation shown
    int fResult = 2;  // 1 OK, 2 closed otherwise
    MessageTable* messages() { return messages_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Select previous (-1) / next (1) operation: the chart's selection moves, the dialog follows.
    void Step(int dir);

    TF_JobUnit* engine_;
    TChartView* chart_;
    MessageTable* messages_;
    // The fields as Init filled them, to tell what the planner changed.
    int ts0_ = 0, td0_ = 0, tij0_ = 0, ix0_ = 0;
    qint64 cap0_ = 0;
    QString wpItem0_;
    QString comment0_;
};

}  // namespace merota
