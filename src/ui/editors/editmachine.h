#pragma once
// TF_EditMachine, "Machine edit": the rows of tworkplace, following the data
// dialog's workplaces view. The writes are the engine's (engine/exchange/sourceedits.h).

#include "common/messagetable.h"
#include "engine/exchange/sourceedits.h"
#include "ui/widgets/datarows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <memory>

namespace merota {

class TRealSpinEdit;

class TF_EditMachine : public QWidget {
    Q_OBJECT
public:
    TF_EditMachine(QSqlDatabase db, std::shared_ptr<TDataRows> rows, std::function<void()> restart,
                   QWidget* parent = nullptr);
    void setSource(std::shared_ptr<TDataRows> rows, std::function<void()> restart) {
        rows_ = std::move(rows);
        restart_ = std::move(restart);
    }

    void Init();
    void Clear();
    void Load();
    void Refresh();
    // Days upper-cased in their field; false (focus on the field, the box
    // "Data error" with the field and the reason) for an empty name or days
    // that are not 8 known letters.
    bool CheckWorkplace();
    void SaveWorkplace();
    void DeleteWorkplace();

    int fID2 = 0;
    bool fNew = true;
    TWorkplaceSourceEdits edits;

    QLineEdit* Edit1;  // name
    QLineEdit* Edit2;  // code
    QLineEdit* Edit3;  // area
    QLineEdit* Edit5;  // days
    TRealSpinEdit* rsPref;
    TRealSpinEdit* rsCap;
    QPushButton* Button1;  // Save
    QLabel* Label7;        // "Data error"
    MessageTable* Txt;     // "7m", "8m"

private:
    std::shared_ptr<TDataRows> rows_;
    std::function<void()> restart_;
};

// The machine editor over the data dialog's workplaces view (Init, Clear,
// show, Refresh, Load); one window per parent.
TF_EditMachine* OpenMachineEditor(QWidget* parent, QSqlDatabase db, std::shared_ptr<TDataRows> rows,
                                  std::function<void()> restart);

}  // namespace merota
