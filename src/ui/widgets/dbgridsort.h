#pragma once
// TF_DBGridSort, the grid tool: attached to a data grid whose model is a
// TGridQuery, it adds sorting (title click, popup "Sorting"), filtering
// (Ctrl+F / Ctrl+1), the HTML export (popup, Ctrl+C), the record count, the
// query's SQL text, a refresh and the copy of the current row. The tool is
// also its own dialog, with a sort face and a filter face; the work is done by
// TGridSortCore, which has no widgets.

#include "gridsort/gridquery.h"
#include "gridsort/gridsortcore.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <vector>

namespace merota {

class TF_DBGridSort : public QDialog {
    Q_OBJECT
public:
    // One call per grid: the tool attaches to `grid` and lives as long as `owner`.
    static TF_DBGridSort* Attach(QWidget* owner, QWidget* grid);
    TF_DBGridSort(QWidget* owner, QWidget* com);

    TGridSortCore core;
    QTableView* fDBGrid = nullptr;
    TGridQuery* fQ = nullptr;
    // Folder of the export files (the working folder by default).
    QString fFolder;

    // sort face
    QWidget* Panel2;
    std::array<QComboBox*, 6> ComboBox{};
    std::array<QToolButton*, 6> Image{};
    // filter face
    QWidget* Panel1;
    QComboBox* cbField;
    QComboBox* cbRelation;
    QLineEdit* edValue;
    QPushButton* bbAdd;
    QPushButton* BitBtn1;
    QListWidget* lsFilter;
    QPushButton* btOK;

    // popup items, in the grid's menu
    QAction* Sorting1;
    QAction* Filtering1;
    QAction* Export1;
    QAction* RecordCount1;
    QAction* ViewSQL1;
    QAction* Refresh1;

    // The grid's columns in shown order (title, field, visible).
    std::vector<TGridColumn> gridColumns() const;
    bool Init();
    void Finalize();
    QString GetOrderByFields();
    void ShowModalSort();
    void ShowModalFilter();
    QString SaveHTML();
    // The OK button: writes the changes and opens the query; the dialog
    // stays open when the server refuses the text.
    void btOKClick();
    void RecordCount();
    void CountKey();
    void CopyLine();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFace(bool sort);
    void rowsToFace();
    void updateImage(int r);
    void addFilter();
    void deleteFilter();
    bool findQuery();
};

}  // namespace merota
