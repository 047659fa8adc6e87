/*
 * Edits rows of the workplace source table one at a time, following the current row of a TDataRows
 * view shared with the data dialog. Load reads the row's wkp_id and fills the fields from
 * edits.Load. Save checks the fields, inserts or updates through edits, and reopens the view on
 * the saved id. Delete asks, counts the linked operations and may ask again. fNew and fID2 carry
 * the state between these calls: Clear makes the form a new record with id edits.fInitID + 1, and
 * Load makes it the loaded record.
 */
#include "ui/editors/editmachine.h"

#include "common/messages.h"
#include "ui/widgets/realspinedit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QSqlRecord>
#include <QStyle>
#include <QVBoxLayout>

namespace merota {

// Qt::Window gives the editor its own top-level window while the parent still owns it, so
// OpenMachineEditor can find it again among the parent's children.
TF_EditMachine::TF_EditMachine(QSqlDatabase db, std::shared_ptr<TDataRows> rows, std::function<void()> restart,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      edits(db),
      Txt(new MessageTable({{"7m", "Do you want delete record? "}, {"8m", "Workplace is linked to operations"}},
                           this)),
      rows_(std::move(rows)),
      restart_(std::move(restart)) {
    setObjectName(QStringLiteral("F_EditMachine"));
    setWindowTitle(QStringLiteral("Machine edit"));
    const auto line = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto spin = [this](const char* name, double min) {
        auto* s = new TRealSpinEdit(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setIncrement(1);
        s->setMinValue(min);
        s->setMaxValue(1000000);
        s->setPrecision(2);
        return s;
    };
    Edit1 = line("Edit1");
    Edit2 = line("Edit2");
    Edit3 = line("Edit3");
    Edit5 = line("Edit5");
    Edit5->setMaxLength(8);
    rsPref = spin("rsPref", 0);
    rsCap = spin("rsCap", 1);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), Edit1);
    form->addRow(QStringLiteral("Code name"), Edit2);
    form->addRow(QStringLiteral("Area name"), Edit3);
    form->addRow(QStringLiteral("Days "), Edit5);
    form->addRow(QStringLiteral("Preference"), rsPref);
    form->addRow(QStringLiteral("Capacity"), rsCap);
    outer->addLayout(form);
    auto* bar = new QHBoxLayout;
    const auto picture = [this, bar](const char* name, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    QPushButton* prev = picture("BitBtn2", QStyle::SP_ArrowLeft, QStringLiteral("Previous"));
    QPushButton* next = picture("BitBtn1", QStyle::SP_ArrowRight, QStringLiteral("Next"));
    QPushButton* add = picture("BitBtn6", QStyle::SP_FileIcon, QStringLiteral("New"));
    QPushButton* del = picture("BitBtn7", QStyle::SP_TrashIcon, QStringLiteral("Delete"));
    QPushButton* reload = picture("BitBtn3", QStyle::SP_BrowserReload, QStringLiteral("Reload"));
    // Kept hidden; CheckWorkplace uses its text as the first line of the error box.
    Label7 = new QLabel(QStringLiteral("Data error"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("color: red"));
    Label7->hide();
    bar->addWidget(Label7);
    bar->addStretch();
    Button1 = new QPushButton(QStringLiteral("Save"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    bar->addWidget(Button1);
    outer->addLayout(bar);

    // Clear runs before Load, so a row that is empty or whose workplace cannot be loaded leaves a
    // blank new record rather than the previous workplace.
    const auto step = [this](int delta) {
        if (rows_) rows_->move(delta);
        Clear();
        Load();
    };
    connect(prev, &QPushButton::clicked, this, [step] { step(-1); });
    connect(next, &QPushButton::clicked, this, [step] { step(1); });
    connect(add, &QPushButton::clicked, this, [this] { Clear(); });
    connect(del, &QPushButton::clicked, this, [this] { DeleteWorkplace(); });
    connect(reload, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(Button1, &QPushButton::clicked, this, [this] { SaveWorkplace(); });
}

void TF_EditMachine::Init() { edits.Init(); }

void TF_EditMachine::Clear() {
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Edit5->clear();
    rsPref->setValue(1);
    rsCap->setValue(1);
    // A new record takes the id after edits.fInitID; for example, fInitID 41 gives fID2 42, which
    // Save passes to Insert.
    fID2 = edits.fInitID + 1;
    fNew = true;
}

void TF_EditMachine::Load() {
    if (!rows_) return;
    const QSqlRecord row = rows_->current();
    if (row.isEmpty()) return;
    const std::optional<TSrcWorkplace> wp = edits.Load(row.value(QStringLiteral("wkp_id")).toInt());
    if (!wp) return;
    fNew = false;
    fID2 = wp->id;
    Edit1->setText(wp->name);
    Edit2->setText(wp->code);
    Edit3->setText(wp->area);
    Edit5->setText(wp->days);
    rsPref->setValue(wp->prefer);
    rsCap->setValue(wp->capacity);
}

void TF_EditMachine::Refresh() {
    if (!rows_) return;
    // A missing current row reads as id 0. For a new record the view is reopened at edits.fInitID,
    // otherwise at the current wkp_id.
    const int id = rows_->current().value(QStringLiteral("wkp_id")).toInt();
    rows_->reopen(QStringLiteral("wkp_id"), fNew ? edits.fInitID : id);
    Load();
}

bool TF_EditMachine::CheckWorkplace() {
    // Upper-casing first lets lower-case day letters pass and be saved in upper case.
    Edit5->setText(Edit5->text().toUpper());
    const QString letters = edits.DayLetters();
    switch (CheckWorkplaceFields(Edit1->text(), Edit5->text(), letters)) {
    case WorkplaceFault::None: return true;
    case WorkplaceFault::Name: Edit1->setFocus(); break;
    case WorkplaceFault::DaysLength:
    case WorkplaceFault::DaysLetter: Edit5->setFocus(); break;
    }
    // Which field and why: "Data error" alone left the clerk guessing.
    ErrorBox(Label7->text() + QLatin1Char('\n') + WorkplaceFieldsProblem(Edit1->text(), Edit5->text(), letters));
    return false;
}

void TF_EditMachine::SaveWorkplace() {
    // The restart hook runs before the checks, so the restart flag is raised even when the check
    // or the write then fails.
    if (restart_) restart_();
    if (!CheckWorkplace()) return;
    TSrcWorkplace wp;
    wp.id = fID2;
    wp.name = Edit1->text();
    wp.code = Edit2->text();
    wp.area = Edit3->text();
    wp.days = Edit5->text();
    wp.prefer = rsPref->value();
    wp.capacity = rsCap->value();
    if (fNew) {
        // A failed write returns with the typed values and fNew unchanged. After an insert, Init
        // runs again before Clear reads edits.fInitID for the next id.
        if (!edits.Insert(wp)) return;
        Init();
    } else if (!edits.Update(wp)) {
        return;
    }
    // The form is left blank as a new record; the view is reopened on the saved id, but the form
    // is not loaded from it.
    Clear();
    if (rows_) rows_->reopen(QStringLiteral("wkp_id"), wp.id);
}

void TF_EditMachine::DeleteWorkplace() {
    if (fNew) return;
    if (!QuestionBox(Txt->text(QStringLiteral("7m")))) return;
    const int count = edits.CountOperations(fID2);
    // A negative count aborts. For example, a count of 3 asks "Workplace is linked to operations
    // (count:3)", with the delete question on the next line.
    if (count < 0) return;
    if (count > 0 && !QuestionBox(Txt->text(QStringLiteral("8m")) + QStringLiteral(" (count:") +
                                  QString::number(count) + QStringLiteral(")\n") + Txt->text(QStringLiteral("7m"))))
        return;
    if (!edits.Delete(fID2)) return;
    // Clear sets fNew, so Refresh reopens the view at edits.fInitID rather than at the deleted id.
    Clear();
    Refresh();
}

TF_EditMachine* OpenMachineEditor(QWidget* parent, QSqlDatabase db, std::shared_ptr<TDataRows> rows,
                                  std::function<void()> restart) {
    // Only a direct child named F_EditMachine is reused; without a parent, a new window is made on
    // each call.
    auto* w = parent ? parent->findChild<TF_EditMachine*>(QStringLiteral("F_EditMachine"),
                                                          Qt::FindDirectChildrenOnly)
                     : nullptr;
    if (!w)
        w = new TF_EditMachine(db, std::move(rows), std::move(restart), parent);
    else
        w->setSource(std::move(rows), std::move(restart));
    w->Init();
    w->Clear();
    w->show();
    w->raise();
    // Because Clear made fNew true, Refresh reopens the view at edits.fInitID, and the form is
    // filled from the row that then becomes current.
    w->Refresh();
    w->Load();
    return w;
}

}  // namespace merota
