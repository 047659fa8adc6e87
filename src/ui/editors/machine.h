#pragma once
// TF_Machine, "Workplace": one workplace of the loaded plan (names, day
// types, capacity, preference, dated exceptions), changed in memory through
// the engine after OK. The exceptions grid only collects rows; OK hands them
// to the engine, which checks them and writes tpause in one transaction.

#include "engine/core/records.h"
#include "engine/exchange/sourceedits.h"
#include "ui/reports/group.h"

#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <optional>
#include <vector>

class QStandardItemModel;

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
    // and the reason).
    bool CheckWorkplace();
    // The grid's exceptions written through the engine; false when it refused
    // them (its box says why; the focus goes to the row at fault).
    bool SaveExtraDays();
    // After OK: the fields and the exceptions written into the plan's workplace.
    void Save();

    // Grid columns.
    enum ExtraColumn { kDay, kDayType, kWorkplace, kId };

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
    void addExtraRow(const TExtraDayRow& row);
    std::vector<TExtraDayRow> extraRows() const;

    TF_JobUnit* engine_;
    QStandardItemModel* QData;
    int wpId_ = 0;
    QDate from_;  // the grid shows the exceptions after this day
    // The exceptions written at OK, for the plan's workplace.
    std::optional<std::vector<TExtraDayRec>> saved_;
};

}  // namespace merota
