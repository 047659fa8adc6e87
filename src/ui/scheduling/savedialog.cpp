/*
 * Builds the modal "Save or Load" dialog over a read-only model that lists the saves from the
 * engine's SaveListSql on the engine's connection. Each show re-reads the list and resets fResult
 * to Cancel. Save and Load only record the choice in fResult and accept, so the caller then reads
 * saveName, currentSaveId and currentSaveStart and does the work itself. Delete and Delete All go
 * through the engine, and then ReOpen re-reads the list so the grid matches the database.
 */
#include "ui/scheduling/savedialog.h"

#include "common/displayformat.h"
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <vector>

namespace merota {

namespace {

// Positions of the query's columns, in the same order as the titles set in ReOpen. cell() reads by
// these, so they must follow the column order of SaveListSql.
enum Column { kId, kName, kStart, kDate, kUser };

// Date-times as the program writes them everywhere else.
class DateTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only date-typed values go through DisplayValueText; numbers and names keep Qt's default
    // text.
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        if (IsDateType(value.typeId())) return DisplayValueText(value);
        return QStyledItemDelegate::displayText(value, locale);
    }
};

}  // namespace

TF_Save::TF_Save(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_Save"));
    setWindowTitle(QStringLiteral("Save or Load"));
    setModal(true);

    Query1 = new QSqlQueryModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(Query1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setItemDelegate(new DateTimeDelegate(DBGrid1));
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    Label1 = new QLabel(QStringLiteral("Save name"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(200);  // sh_name
    Label1->setBuddy(Edit1);

    // Creates one button, wires its click to a member slot and turns autoDefault off, so Enter in
    // the name field does not press whichever button last had focus.
    auto button = [this](QPushButton*& b, const char* name, const char* text, void (TF_Save::*slot)()) {
        b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(btSave, "btSave", "Save", &TF_Save::btSaveClick);
    button(btLoad, "btLoad", "Load", &TF_Save::btLoadClick);
    button(btDelete, "btDelete", "Delete", &TF_Save::btDeleteClick);
    button(btDeleteAll, "btDeleteAll", "Delete All", &TF_Save::btDeleteAllClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btSave);
    buttons->addWidget(btLoad);
    buttons->addStretch(1);
    buttons->addWidget(btDelete);
    buttons->addWidget(btDeleteAll);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    resize(560, 380);
}

// The list is re-read before the base show, so rows added or deleted since the last opening
// appear. The reset keeps an earlier Save or Load from counting when this opening ends with Esc or
// close.
void TF_Save::showEvent(QShowEvent* event) {
    ReOpen();
    fResult = Result::Cancel;
    QDialog::showEvent(event);
}

// The model takes the executed query; on error the message is shown, but the headers are still
// set. The cursor goes to the first row's name cell, so Load works without a click, and it stays
// unset when the list is empty.
void TF_Save::ReOpen() {
    QSqlQuery q(engine_->database());
    q.exec(TF_JobUnit::SaveListSql());
    Query1->setQuery(std::move(q));
    if (Query1->lastError().isValid()) ErrorBox(Query1->lastError().text());
    const char* titles[] = {"Id", "Name", "Start_at", "Save_date", "User_id"};
    for (int c = 0; c < 5; ++c) Query1->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(titles[c]));
    if (Query1->rowCount() > 0) DBGrid1->setCurrentIndex(Query1->index(0, kName));
}

// A negative row (no current index) gives an invalid QVariant, whose toInt() is 0. That is how
// currentSaveId reports "none".
QVariant TF_Save::cell(int row, int column) const {
    return row < 0 ? QVariant() : Query1->data(Query1->index(row, column));
}

int TF_Save::currentSaveId() const {
    return cell(DBGrid1->currentIndex().row(), kId).toInt();
}

QDateTime TF_Save::currentSaveStart() const {
    return WallClock(cell(DBGrid1->currentIndex().row(), kStart).toDateTime());
}

// saveName trims, so a name of only spaces counts as empty and focus goes back to the field.
void TF_Save::btSaveClick() {
    if (saveName().isEmpty()) {
        Edit1->setFocus();
        ErrorBox(QStringLiteral("Name is empty"));
        return;
    }
    fResult = Result::Save;
    accept();
}

void TF_Save::btLoadClick() {
    // The load signal goes out before fResult and accept, so its receivers act while the dialog is
    // still open.
    if (currentSaveId() <= 0) return;  // nothing under the cursor to load
    emit loadChosen();
    fResult = Result::Load;
    accept();
}

// With three rows selected there is one question, then DeleteSaves with three ids, a re-read, and
// "OK" only if the engine returned true. With one row or none, that row (or the cursor's) must
// carry the plan's fUserID, and this check comes after the question.
void TF_Save::btDeleteClick() {
    const QModelIndexList selected = DBGrid1->selectionModel()->selectedRows();
    if (selected.size() > 1) {
        // Several rows: the user is not checked.
        if (!QuestionBox(QStringLiteral("Do you want delete %1 records?").arg(selected.size()))) return;
        std::vector<int> ids;
        for (const QModelIndex& index : selected) ids.push_back(cell(index.row(), kId).toInt());
        const bool ok = engine_->DeleteSaves(ids);
        ReOpen();
        if (ok) InformationBox(QStringLiteral("OK"));
        return;
    }
    // With no selection, the cursor row is used, which is -1 when the grid has no current index.
    const int row = selected.size() == 1 ? selected.front().row() : DBGrid1->currentIndex().row();
    if (row < 0) return;
    if (!QuestionBox(QStringLiteral("Do you want delete this record?"))) return;
    if (cell(row, kUser).toInt() != engine_->plan().fUserID) {
        ErrorBox(QStringLiteral("Delete record of outher user is not allowed"));
        return;
    }
    engine_->DeleteSaves({cell(row, kId).toInt()});
    ReOpen();
}

// No ids are passed: the engine call decides which saves go, then the list is read again.
void TF_Save::btDeleteAllClick() {
    if (!QuestionBox(QStringLiteral("Do you want delete all own resords?"))) return;
    engine_->DeleteUserSaves();
    ReOpen();
}

}  // namespace merota
