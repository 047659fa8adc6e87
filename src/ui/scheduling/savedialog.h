#pragma once
// TF_Save, "Save or Load": the named saves of unfinished plans. The planner
// types a name and saves the plan, or picks a save to load; saves can be
// deleted here. The dialog only chooses: the caller saves or loads (the
// engine's XSaveJobs and LoadSavedPlan).

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>

namespace merota {

class TF_JobUnit;

class TF_Save : public QDialog {
    Q_OBJECT
public:
    // The saves are read and deleted over the engine's connection, as its user.
    explicit TF_Save(TF_JobUnit* engine, QWidget* parent = nullptr);

    enum class Result { Cancel, Save, Load };

    QTableView* DBGrid1;  // x_save_head, newest first
    QSqlQueryModel* Query1;
    QLabel* Label1;
    QLineEdit* Edit1;  // the save name
    QPushButton* btSave;
    QPushButton* btLoad;
    QPushButton* btDelete;
    QPushButton* btDeleteAll;

    // How the dialog ended: Cancel until a button says otherwise.
    Result fResult = Result::Cancel;

    // The name typed, trimmed (for Save).
    QString saveName() const { return Edit1->text().trimmed(); }
    // The save under the grid cursor (for Load): its sh_id (0 when there is
    // none) and its plan start.
    int currentSaveId() const;
    QDateTime currentSaveStart() const;

    // Reads the list of saves again.
    void ReOpen();

signals:
    // Load was chosen, before the dialog closes: the capacity chart closes.
    void loadChosen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btSaveClick();
    void btLoadClick();
    void btDeleteClick();
    void btDeleteAllClick();
    QVariant cell(int row, int column) const;

    TF_JobUnit* engine_;
};

}  // namespace merota
