/*
 * Lists the plan's operations between two dates, for one workplace or for all of them. The combo
 * box holds "*" and then one entry per workplace, its name followed by "  /" and its id.
 * WorkplaceOfItem reads the id back out of that text, giving 0 for "*". Button1Click binds the id
 * and both dates into the query and reopens it on the current connection. Each reopening relabels
 * the columns and shows the red label when no row came back. OpenAt and the first showing move the
 * date range to the plan's start, and the workplace list is filled only once.
 */
#include "ui/reports/wpop.h"

#include "common/displayformat.h"
#include "engine/core/jobunit.h"
#include "ui/widgets/reportgrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace merota {

namespace {
// The end date is always set to the start plus this many days.
constexpr int kPlanDays = 670;  // how far after the start the plan is listed
}

TF_WPOP::TF_WPOP(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_WPOP"));
    setWindowTitle(QStringLiteral("Workplace operation plan"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(260);
    DateTimePicker1 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker2 = new QDateEdit(QDate::currentDate().addDays(kPlanDays), this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setCalendarPopup(true);
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2}) d->setDisplayFormat(CurrentDisplayFormats().date);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // A flat "*" button: it selects "*" and lists every workplace.
    Label1 = new QPushButton(QStringLiteral("*"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFlat(true);
    Label1->setToolTip(QStringLiteral("All workplaces"));
    bar->addWidget(ComboBox1);
    bar->addWidget(Label1);
    bar->addWidget(DateTimePicker1);
    bar->addWidget(DateTimePicker2);
    bar->addWidget(Button1);
    bar->addStretch();
    layout->addLayout(bar);
    lbEmpty = new QLabel(QStringLiteral("The scheduling plan was empty or was not saved in the database"), this);
    lbEmpty->setObjectName(QStringLiteral("lbEmpty"));
    lbEmpty->setStyleSheet(QStringLiteral("color: red"));
    lbEmpty->setVisible(false);
    layout->addWidget(lbEmpty);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    Query1 = new TGridQuery(engine_->database(), this);
    // The text is set here once, with workplace 0 and the starting dates. Button1Click only
    // rebinds its parameters.
    SetReportQuery(Query1, WorkplaceOperationPlanQuery(0, DateTimePicker1->date(), DateTimePicker2->date()));
    connect(Query1, &TGridQuery::reopened, this, &TF_WPOP::titleGrid);
    DBGrid1->setModel(Query1);
    DBGrid1->setItemDelegate(new TReportGridDelegate({2, QString()}, DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(DBGrid1);
    connect(Button1, &QPushButton::clicked, this, &TF_WPOP::Button1Click);
    connect(Label1, &QPushButton::clicked, this, &TF_WPOP::Label1Click);
    connect(DateTimePicker1, &QDateEdit::editingFinished, this, &TF_WPOP::startPickerLeft);
    resize(1100, 600);
}

int TF_WPOP::WorkplaceOfItem(const QString& text) {
    // The last marker is used, so a name that itself contains "  /" still yields the id. Example:
    // "Press 2  /17" gives 17. "*" has no marker and gives 0, and so does text after the marker
    // that is not a number.
    const qsizetype at = text.lastIndexOf(QStringLiteral("  /"));
    if (at < 0) return 0;
    bool ok = false;
    const int id = text.mid(at + 3).trimmed().toInt(&ok);
    return ok ? id : 0;
}

void TF_WPOP::WPRefresh() {
    // listFilled_ is set only when WorkplaceItems returns a list, so a failed read is tried again
    // on the next call.
    if (listFilled_) return;
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral("*"));
    if (const auto items = WorkplaceItems(engine_->database())) {
        for (const TWorkplaceItem& w : *items) ComboBox1->addItem(w.name + QStringLiteral("  /") + QString::number(w.id));
        listFilled_ = true;
    }
}

void TF_WPOP::Button1Click() {
    BindReportParams(Query1, WorkplaceOperationPlanQuery(WorkplaceOfItem(ComboBox1->currentText()),
                                                         DateTimePicker1->date(), DateTimePicker2->date()));
    // The window is made before the program connects: the connection of now.
    Query1->setDatabase(engine_->database());
    Query1->open();
}

void TF_WPOP::titleGrid() {
    // This runs on every reopening, so the label follows the latest result.
    lbEmpty->setVisible(Query1->rowCount() == 0);
    LabelColumns(DBGrid1, Query1,
                 {{QStringLiteral("wkp_name"), QStringLiteral("Workplace")},
                  {QStringLiteral("wkp_code"), QStringLiteral("Code")},
                  {QStringLiteral("job_name"), QStringLiteral("Job")},
                  {QStringLiteral("seq_name"), QStringLiteral("Sequence")},
                  {QStringLiteral("opr_name"), QStringLiteral("Operation")},
                  {QStringLiteral("sh_ix"), QStringLiteral("Index")},
                  {QStringLiteral("sh_start"), QStringLiteral("Start")},
                  {QStringLiteral("sh_stopma"), QStringLiteral("Stop machine")},
                  {QStringLiteral("sh_stop"), QStringLiteral("Stop")},
                  {QStringLiteral("sh_ts"), QStringLiteral("Setting")},
                  {QStringLiteral("sh_td"), QStringLiteral("Duration")},
                  {QStringLiteral("sh_tij"), QStringLiteral("Duration + transport")},
                  {QStringLiteral("sh_ma"), QStringLiteral("Machine")}},
                 {QStringLiteral("sh_nt"), QStringLiteral("sh_job"), QStringLiteral("sh_op"), QStringLiteral("sh_wp")});
}

void TF_WPOP::Label1Click() {
    // Index 0 is "*" once WPRefresh has run. If the box is empty, its text is empty and
    // WorkplaceOfItem still gives 0, so every workplace is listed either way.
    ComboBox1->setCurrentIndex(0);
    Button1Click();
}

void TF_WPOP::startPickerLeft() {
    // Checked only when the start picker is left. Example: start day d with an end before it gives
    // end d + 1. Edits to the end picker are not checked.
    if (DateTimePicker2->date() < DateTimePicker1->date()) DateTimePicker2->setDate(DateTimePicker1->date().addDays(1));
}

void TF_WPOP::OpenAt(const QDate& planStart) {
    planStart_ = planStart;
    // The start only moves later here. An earlier plan start is kept in planStart_ and applied at
    // the first showing.
    if (planStart.isValid() && planStart > DateTimePicker1->date()) {
        DateTimePicker1->setDate(planStart);
        DateTimePicker2->setDate(planStart.addDays(kPlanDays));
    }
    WPRefresh();
    Label1Click();
}

void TF_WPOP::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!first_) return;
    first_ = false;
    WPRefresh();
    const QDate today = QDate::currentDate();
    // An end date that is today or already past is pushed to today plus kPlanDays.
    if (DateTimePicker2->date() <= today) DateTimePicker2->setDate(today.addDays(kPlanDays));
    // A plan that starts before the shown start moves the range back to the plan's start.
    if (planStart_.isValid() && planStart_ < DateTimePicker1->date()) {
        DateTimePicker1->setDate(planStart_);
        DateTimePicker2->setDate(planStart_.addDays(kPlanDays));
        // A plan opened before this first showing must list the dates shown.
        if (Query1->isOpen()) Button1Click();
    }
    // Attached once; later showings return before reaching this line.
    AttachGridTool(this, DBGrid1);
}

}  // namespace merota
