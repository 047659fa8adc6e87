#pragma once
// TF_JobNT, "Jobs sequences for scheduling": the scheduling list m_jobnt. The
// planner marks the arcs wanted in the plan and sends the rows changed during
// this visit to the engine ("OK - View" places them as they are, "OK -
// Schedule" brings them in through the scheduling path).

#include "gridsort/gridquery.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>

#include <vector>

namespace merota {

class TF_JobUnit;
class TF_DBGridSort;

// The lower grid: the current job's rows, where g_schedule may be edited in place.
class TJobNTJobModel : public QSqlQueryModel {
    Q_OBJECT
public:
    TJobNTJobModel(TF_JobUnit* engine, QObject* parent) : QSqlQueryModel(parent), engine_(engine) {}
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A row was changed: the upper grid reads the list again.
    void rowChanged();

private:
    TF_JobUnit* engine_;
};

class TF_JobNT : public QDialog {
    Q_OBJECT
public:
    explicit TF_JobNT(TF_JobUnit* engine, QWidget* parent = nullptr);

    QLabel* Label1;  // "Use index"
    QComboBox* ComboBox1;
    QTableView* DBGrid1;  // the whole list
    QTableView* DBGrid2;  // the rows of the current row's job
    TGridQuery* QJobNT;
    TJobNTJobModel* QJobNT2;
    QPushButton* btAddSelected;
    QPushButton* btRemoveSelected;
    QPushButton* btAddAbove;
    QPushButton* btRemoveBelow;
    QPushButton* btSynchron;
    QPushButton* btReload;
    QPushButton* btOkView;
    QPushButton* btOkSchedule;
    QMenu* PopupMenu1;
    QAction* ViewSequence1;  // "View sequence in Gantt chart <F1>"
    TF_DBGridSort* GridSort1;  // sorting, filtering and export of DBGrid1

    // The change list sent by the last OK, and how the window was left:
    // fResult 1 after an OK (0 otherwise), fResultSchedule 1 for "OK - Schedule".
    QString fNT;
    int fResult = 0;
    int fResultSchedule = 0;
    // Id of the last arc the last OK brought into the plan; 0 when none.
    int fLastNT = 0;

    // Folder that receives "Load_out.txt" of the synchronisation.
    QString fFolder;

    // ---- the grid's query and order (the grid tool reaches them here) ----
    // The order in force, always made of the grid's own column names.
    QString order() const { return order_; }
    // Takes an order such as "g_domination desc, g_cpm_ix"; a key that is not
    // a column of the grid gives the default order. Reads the list again.
    void setOrder(const QString& requested);
    // The upper grid's query in the order in force.
    QString gridSql() const;
    // The grid's column names, in the order of the query.
    static const QStringList& gridColumns();

    // What the main window does before showing the window: the rows changed
    // from now on are the ones OK sends; the row of arc pNT (0: none) becomes current.
    void Prepare(int pNT);
    // Reads the list again, keeping the current row.
    void ReOpen();
    // The list rebuilt after the jobs changed ("Reload dates" without the
    // question): every job placed again, m_jobnt rebuilt, the plan empty.
    bool ReloadList();

    // Marking rows; rows are grid rows of DBGrid1.
    void AddSelectedRows() { markSelected(1); }
    void RemoveSelectedRows() { markSelected(0); }
    void AddAllRowsAbove();
    void RemoveAllRowsBelow();
    void ToggleRow(int row);

    void ViewSequence();
    void Synchronization();
    void ReloadDates();
    void OkView();
    void OkSchedule();

    // The g_nt / g_no / g_schedule of a row of DBGrid1 (0 when there is none).
    int rowNT(int row) const;
    int rowNo(int row) const;
    int rowSchedule(int row) const;

signals:
    // The chart selects the first operation of arc nt.
    void selectArcRequested(int nt);
    // The capacity chart closes and the chart drops its workplace filter and work line.
    void chartResetRequested();
    // The plan changed after an OK: the chart redraws and selects the first
    // operation of arc lastNT (0: none).
    void planChanged(int lastNT);
    // The list was rebuilt: the chart redraws and clears its status labels.
    void listReloaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void markSelected(int value);
    // g_no of the rows in grid order from row `from` to row `to` (inclusive; -1: the end).
    std::vector<int> rowsInOrder(int from, int to) const;
    void mark(const std::vector<int>& gNo, int value);
    void openJobRows();
    // The rows changed since Prepare, as the change list; fResult set and the window closed.
    void finishOk(int schedule);
    void setupGrid(QTableView* grid, QSqlQueryModel* model);
    void titleColumns(QSqlQueryModel* model, QTableView* grid);
    int currentRow() const;

    TF_JobUnit* engine_;
    QString order_;
};

}  // namespace merota
