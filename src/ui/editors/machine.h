#pragma once
// TF_Machine, "Workplace": one workplace of the loaded plan (names, day
// types, capacity, preference, dated exceptions), changed in memory through
// the engine after OK; the exceptions grid posts its edits to tPause.

#include "ui/reports/group.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

class QSqlTableModel;

namespace merota {

class TF_JobUnit;
class TRealSpinEdit;

class TF_Machine : public QDialog {
    Q_OBJECT
public:
    explicit TF_Machine(TF_JobUnit* engine, QWidget* parent = nullptr);
    ~TF_Machine() override;

    // The fields of workplace fix of the engine's list; the grid from a year back.
    void Load();
    // Days upper-cased in their field; false for an empty name or days that
    // are not 8 known letters (focus on the field, an error box with the field
    // and the reason) or an exception of an unknown day type (focus on it).
    bool CheckWorkplace();
    // After OK: the fields into the plan's workplace.
    void Save();

    int fix = 0;
    int fResult = 2;

    QLineEdit* Edit1;  // name, hint "ID:" + id
    QLineEdit* Edit2;  // code
    QLineEdit* Edit3;  // area
    QLineEdit* Edit5;  // days
    TRealSpinEdit* rsCap;
    TRealSpinEdit* rsPref;
    QTableView* DBGrid1;
    QPushButton* btOK;
    QPushButton* btCancel;
    QPushButton* imCapacity;

signals:
    // The picture "Capacity": the capacity chart of this workplace.
    void capacityRequested(const TChartRequest& request);

private:
    TF_JobUnit* engine_;
    std::unique_ptr<QSqlTableModel> QData;
};

}  // namespace merota
