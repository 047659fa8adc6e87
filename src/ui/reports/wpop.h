#pragma once
// TF_WPOP, "Workplace operation plan": the exported plan (m_scheduled) of one
// workplace or of all, between two dates.

#include "gridsort/gridquery.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>

namespace merota {

class TF_JobUnit;

class TF_WPOP : public QDialog {
    Q_OBJECT
public:
    explicit TF_WPOP(TF_JobUnit* engine, QWidget* parent = nullptr);

    // Fills the workplace list ("*", then "name  /id") once.
    void WPRefresh();
    // "OK": the plan of the chosen workplace between the two dates.
    void Button1Click();
    // "*": every workplace.
    void Label1Click();
    // Opening from the menu or after the export: the window starts at the
    // plan's start date when that is later than its own, and shows every workplace.
    void OpenAt(const QDate& planStart);
    // The workplace id of a list text ("name  /id"), 0 for "*".
    static int WorkplaceOfItem(const QString& text);

    QComboBox* ComboBox1;
    QDateEdit* DateTimePicker1;  // start
    QDateEdit* DateTimePicker2;  // end
    QPushButton* Button1;
    QPushButton* Label1;
    QLabel* lbEmpty;
    QTableView* DBGrid1;
    TGridQuery* Query1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startPickerLeft();
    void titleGrid();

    TF_JobUnit* engine_;
    bool first_ = true;
    bool listFilled_ = false;
    QDate planStart_;
};

}  // namespace merota
