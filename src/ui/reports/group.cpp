/*
 * Runs the dialog that edits a named group of workplaces for the capacity chart. ListBox1 holds
 * the workplace rows outside the group and ListBox2 the rows in it, and each entry carries its
 * index into fWpList. Init fills the combo box with the engine's group names and loads the first
 * one. Load rebuilds both lists from a stored group by turning its saved workplace ids back into
 * rows. Save turns ListBox2 back into ids for the engine, then emits a TChartRequest whose text
 * names the group and lists its rows.
 */
#include "ui/reports/group.h"

#include "common/messages.h"
#include "engine/core/jobunit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace merota {

namespace {
// Save reads the row back from here, so it never has to parse the entry text.
constexpr int kRowRole = Qt::UserRole + 1;  // the workplace row of a list entry
}

TF_Group::TF_Group(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_Group"));
    setWindowTitle(QStringLiteral("Groups  for capacity chart"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The box is editable but inserts nothing itself: a typed name joins the list only after the
    // engine has stored the group under it.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(250);
    ComboBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    cbSetTime = new QCheckBox(QStringLiteral("Setting time"), this);
    cbSetTime->setObjectName(QStringLiteral("cbSetTime"));
    cbSetTime->setChecked(true);
    top->addWidget(ComboBox1);
    top->addWidget(cbSetTime);
    top->addStretch();
    layout->addLayout(top);

    auto* lists = new QHBoxLayout();
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    auto* buttons = new QVBoxLayout();
    btAdd = new QPushButton(QStringLiteral(">"), this);
    btRemove = new QPushButton(QStringLiteral("<"), this);
    btAddAll = new QPushButton(QStringLiteral(">>"), this);
    btRemoveAll = new QPushButton(QStringLiteral("<<"), this);
    buttons->addStretch();
    for (QPushButton* b : {btAdd, btRemove, btAddAll, btRemoveAll}) {
        b->setFixedWidth(40);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    lists->addWidget(ListBox1);
    lists->addLayout(buttons);
    lists->addWidget(ListBox2);
    layout->addLayout(lists);

    auto* bottom = new QHBoxLayout();
    bottom->addWidget(new QLabel(QStringLiteral("Human capacity"), this));
    edHumanCapacity = new QLineEdit(this);
    edHumanCapacity->setObjectName(QStringLiteral("edHumanCapacity"));
    bottom->addWidget(edHumanCapacity);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    bottom->addWidget(btOK);
    layout->addLayout(bottom);

    connect(btAdd, &QPushButton::clicked, this, [this] { move(ListBox1, ListBox2, false); });
    connect(btRemove, &QPushButton::clicked, this, [this] { move(ListBox2, ListBox1, false); });
    connect(btAddAll, &QPushButton::clicked, this, [this] { move(ListBox1, ListBox2, true); });
    connect(btRemoveAll, &QPushButton::clicked, this, [this] { move(ListBox2, ListBox1, true); });
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (Save()) accept();
    });
    // Only a choice from the list reloads the two lists. Typing a new name keeps the current
    // members, so they can be saved under that name.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { Load(ComboBox1->itemText(index)); });
    connect(ComboBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Delete group"), this, &TF_Group::deleteGroup);
        menu.exec(ComboBox1->mapToGlobal(at));
    });
    resize(700, 450);
}

// Example: name "Lathe", machine "L2", id 17, row 3 gives "Lathe(L2) [17:3]". An empty machine
// name, or one equal to the workplace name, gives "Lathe [17:3]".
QString TF_Group::EntryText(int wpi) const {
    const TWPRec& wp = engine_->plan().fWpList[static_cast<std::size_t>(wpi)];
    const QString name = wp.name.toQString();
    const QString machine = wp.ma.name.toQString();
    const QString key = QStringLiteral("[%1:%2]").arg(wp.id).arg(wpi);
    if (!machine.isEmpty() && machine != name) return name + QStringLiteral("(") + machine + QStringLiteral(") ") + key;
    return name + QLatin1Char(' ') + key;
}

// The item has no parent until a list adds it; that list then owns it.
QListWidgetItem* TF_Group::item(int wpi) const {
    auto* it = new QListWidgetItem(EntryText(wpi));
    it->setData(kRowRole, wpi);
    return it;
}

void TF_Group::Init() {
    // The names are read only while the box is empty, so a later Init keeps the names that Save
    // added.
    if (ComboBox1->count() == 0) ComboBox1->addItems(engine_->GroupNames());
    Load(ComboBox1->count() > 0 ? ComboBox1->itemText(0) : QStringLiteral("empty_group"));
}

void TF_Group::Load(const QString& pName) {
    ListBox1->clear();
    ListBox2->clear();
    edHumanCapacity->clear();
    ComboBox1->setEditText(pName);
    // One flag per workplace row, so each row lands in exactly one of the two lists.
    std::vector<char> member(engine_->plan().fWpList.size(), 0);
    if (const auto g = engine_->LoadGroup(pName)) {
        for (const int id : g->wp) {
            // A workplace deleted since the group was saved is left out.
            const int wpi = engine_->FindWp(id);
            // Rows below 1 are dropped, so row 0 never becomes a member. A second id that maps to
            // a row already taken is dropped as well.
            if (wpi < 1 || member[static_cast<std::size_t>(wpi)]) continue;
            member[static_cast<std::size_t>(wpi)] = 1;
            ListBox2->addItem(item(wpi));
        }
        edHumanCapacity->setText(g->humanCapacity);
    }
    // Every row from 1 that is not a member goes outside, in row order.
    for (std::size_t wpi = 1; wpi < engine_->plan().fWpList.size(); ++wpi)
        if (!member[wpi]) ListBox1->addItem(item(static_cast<int>(wpi)));
}

// With `all`, every item moves in its current order. Otherwise only the current item moves, and it
// becomes current in the target list, so "<" right after ">" takes it back.
void TF_Group::move(QListWidget* from, QListWidget* to, bool all) {
    if (all) {
        while (from->count() > 0) to->addItem(from->takeItem(0));
        return;
    }
    const int row = from->currentRow();
    // An empty list, or one with no current item, leaves both lists unchanged.
    if (row < 0) return;
    to->addItem(from->takeItem(row));
    to->setCurrentRow(to->count() - 1);
}

bool TF_Group::Save() {
    // No member: false with no message, so OK leaves the dialog open.
    if (ListBox2->count() == 0) return false;
    const QString name = ComboBox1->currentText().trimmed();
    if (name.isEmpty()) {
        ComboBox1->setFocus();
        return false;
    }
    TF_JobUnit::TWpGroup g;
    g.name = name;
    g.humanCapacity = edHumanCapacity->text().trimmed();
    // Example: group "Press" with rows 3 and 5 gives "(Press)[3][5]".
    QString rows = QStringLiteral("(") + name + QStringLiteral(")");
    for (int i = 0; i < ListBox2->count(); ++i) {
        const int wpi = ListBox2->item(i)->data(kRowRole).toInt();
        // The engine stores workplace ids, not rows; Load maps the ids back to rows through
        // FindWp.
        g.wp.push_back(engine_->plan().fWpList[static_cast<std::size_t>(wpi)].id);
        rows += QStringLiteral("[%1]").arg(wpi);
    }
    // When the engine refuses the group, neither the combo box nor fRequest changes and no chart
    // is requested.
    if (!engine_->SaveGroup(g)) return false;
    if (ComboBox1->findText(name) < 0) ComboBox1->addItem(name);
    // fRequest is set before the signal, so a receiver that reads it sees this group.
    fRequest = {rows, cbSetTime->isChecked(), g.humanCapacity};
    emit chartRequested(fRequest);
    return true;
}

void TF_Group::deleteGroup() {
    // The name in the edit text is deleted, which may be a typed name rather than the selected
    // item. The two lists stay as they are.
    const QString name = ComboBox1->currentText();
    if (!engine_->DeleteGroup(name)) return;
    const int at = ComboBox1->findText(name);
    if (at >= 0) ComboBox1->removeItem(at);
    InformationBox(QStringLiteral("OK"));
}

}  // namespace merota
