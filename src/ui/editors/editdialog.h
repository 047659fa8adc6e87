#pragma once
// TF_Edit, the data dialog "Imported data": browses and edits the nine source
// tables, empties one, imports a CSV or SQL file, exports every table, and
// starts the test-data generators. Any change of the source data raises
// fRestart, which the Start command turns into a program restart (the engine
// copies the source tables once per run).

#include "common/messagetable.h"
#include "engine/exchange/dataexchange.h"
#include "engine/exchange/testdata.h"
#include "gridsort/gridquery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <functional>

namespace merota {

class TF_JobUnit;
class TF_DBGridSort;

// A label that reports double-clicks (the generators' hidden triggers).
class TDblClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The grid's data set: the view of one source table whose own columns can be
// edited in place, row by row through the table's key field.
class TSourceGridQuery : public TGridQuery {
    Q_OBJECT
public:
    using TGridQuery::TGridQuery;
    void setTable(const SourceTable* table) { table_ = table; }
    const SourceTable* table() const { return table_; }

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A value is about to be written to the table.
    void editing();

private:
    bool ownColumn(int column) const;
    const SourceTable* table_ = nullptr;
};

class TF_Edit : public QDialog {
    Q_OBJECT
public:
    explicit TF_Edit(TF_JobUnit* engine, QWidget* parent = nullptr);

    // The job and machine editors, opened by "Job edit" and "Machine edit";
    // each button is disabled while its hook is empty.
    void setEditorHooks(std::function<void()> jobEdit, std::function<void()> machineEdit);
    // Hooks that open the job editor and the machine editor on this dialog's grid.
    void installEditors();
    std::function<void()> onJobEdit;
    std::function<void()> onMachineEdit;

    // Dialog state.
    QString fTbl;     // table of the last "Clear table"
    QString fSql;     // the grid's statement
    QString fPrefix;  // own-column prefix of a joined view
    bool fRestart = false;
    bool fFirst = true;
    QString fPath;  // program folder, with a trailing "/"; the export goes to fPath + "Export"
    TestDataRandom fRandom;

    MessageTable* Txt;

    TDblClickLabel* Label1;  // "Table name"
    QComboBox* cb1;
    TDblClickLabel* Image1;
    QLabel* Label2;        // help text
    QPushButton* Button1;  // "Clear table"
    QPushButton* Button2;  // "Generate data"
    QPushButton* btJobEdit;
    QPushButton* btMachineEdit;
    QLabel* lbImport;
    QLabel* lbExport;
    QWidget* pnImport;
    QRadioButton* rbCSV;
    QRadioButton* rbSQL;
    QLineEdit* edFile;
    QPushButton* BitBtn1;  // "..."
    QComboBox* cbSep;
    QCheckBox* cbFirst;   // "Use field list from first line"
    QCheckBox* cbIgnore;  // "Ignore first line"
    QCheckBox* cbAll;     // "All table fields"
    QPushButton* btImport;
    QTableView* DBGrid1;
    TSourceGridQuery* QData;
    TF_DBGridSort* GridSort1;

    // Handlers.
    void FormActivate();
    void cb1Change();
    void Button1Click();
    void lbImportClick();
    void rbSQLClick();
    void BitBtn1Click();
    void cbFirstClick();
    void btImportClick();
    void lbExportClick();
    void btMachineEditClick();
    void btJobEditClick();
    void Button2Click();
    void Label1DblClick();
    void Image1DblClick();

    // Insert key in the grid: a new row under the next key, made current.
    void InsertRow();
    // Shows the list entry of `table` ("tWorkplace") and opens its grid.
    bool selectTable(const QString& table);
    // The options of the import panel.
    CsvOptions csvOptions() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const SourceTable* selected() const;
    void openGrid();
    void reopenGrid();
    void setColumnWidths();
    // The grid's cursor: remembered before the rows are read again, put back
    // (or on the first row) after.
    void rememberCursor();
    void restoreCursor();
    const SourceTable* cursorTable_ = nullptr;
    QVariant cursorKey_;
    int cursorColumn_ = 0;
    void importCsv();
    void importSql();
    TF_JobUnit* engine_;
};

}  // namespace merota
