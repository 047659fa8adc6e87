/*
 * Edits one workplace of the engine's plan, picked by the index fix into plan().fWpList, together
 * with its dated exceptions kept in the source tables. Load fills the fields from the plan and the
 * grid from LoadExtraDays. OK first checks the fields, then writes the grid through SaveExtraDays
 * and keeps the stored days in saved_, and only then accepts with fResult 1. Save, called after
 * the dialog is accepted, hands the fields and saved_ to engine_->SetWorkplace and empties saved_.
 * The capacity button only emits a chart request for the workplace.
 */
#include "ui/editors/machine.h"

#include "common/displayformat.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/sourceedits.h"
#include "ui/widgets/realspinedit.h"

#include <QColor>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QDateTimeEdit>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace merota {

namespace {
// Dates in the exceptions grid read and typed in the one date format.
class DayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Date cells get a date editor with the program's date format and a calendar popup; other
    // editors are left as created.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
            d->setDisplayFormat(CurrentDisplayFormats().date);
            d->setCalendarPopup(true);
        }
        return w;
    }
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        // Dates are shown through DateText; any other value keeps the default text.
        if (value.typeId() == QMetaType::QDate) return DateText(value.toDate());
        return QStyledItemDelegate::displayText(value, locale);
    }
};
}  // namespace

TF_Machine::TF_Machine(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_Machine"));
    setWindowTitle(QStringLiteral("Workplace"));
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
    rsCap = spin("rsCap", 1);
    rsPref = spin("rsPref", 0);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setItemDelegate(new DayDelegate(DBGrid1));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    imCapacity = new QPushButton(this);
    imCapacity->setObjectName(QStringLiteral("imCapacity"));
    imCapacity->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    imCapacity->setToolTip(QStringLiteral("Capacity"));

    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), Edit1);
    form->addRow(QStringLiteral("Code name"), Edit2);
    form->addRow(QStringLiteral("Area name"), Edit3);
    form->addRow(QStringLiteral("Days type"), Edit5);
    form->addRow(QStringLiteral("Capacity"), rsCap);
    form->addRow(QStringLiteral("Preference"), rsPref);
    outer->addLayout(form);
    outer->addWidget(new QLabel(QStringLiteral("Extra days"), this));
    outer->addWidget(DBGrid1, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(imCapacity);
    bar->addStretch();
    bar->addWidget(btOK);
    bar->addWidget(btCancel);
    outer->addLayout(bar);
    resize(420, 480);

    // Four columns: day, day type, the workplace id in grey, and the row id, which is hidden but
    // read back on save.
    QData = new QStandardItemModel(0, 4, this);
    QData->setHorizontalHeaderLabels(
        {QStringLiteral("Day"), QStringLiteral("DayType"), QStringLiteral("wp_id"), QStringLiteral("id")});
    QData->setHeaderData(kWorkplace, Qt::Horizontal, QColor(Qt::gray), Qt::ForegroundRole);
    DBGrid1->setModel(QData);
    DBGrid1->setColumnHidden(kId, true);

    // The grid's own keys: Insert adds an exception row (today, no work),
    // Ctrl+Delete removes one.
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), DBGrid1);
    // WidgetShortcut limits both keys to when the grid itself has focus.
    insert->setContext(Qt::WidgetShortcut);
    connect(insert, &QShortcut::activated, this, [this] {
        // The new row gets id 0, and the cursor lands on its day cell so it can be edited at once.
        addExtraRow({0, QDate::currentDate(), QStringLiteral("0")});
        DBGrid1->setCurrentIndex(QData->index(QData->rowCount() - 1, kDay));
    });
    auto* remove = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), DBGrid1);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        // The row leaves the model only; nothing is written until OK.
        if (DBGrid1->currentIndex().isValid()) QData->removeRow(DBGrid1->currentIndex().row());
    });

    connect(btOK, &QPushButton::clicked, this, [this] {
        // A failed field check skips the grid write, and either failure keeps the dialog open.
        if (!CheckWorkplace() || !SaveExtraDays()) return;
        fResult = 1;
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        fResult = 2;
        reject();
    });
    connect(imCapacity, &QPushButton::clicked, this, [this] {
        // Index 0 and indexes past the list are ignored. For example, fix 3 with the name Lathe
        // gives fChartWP "(Lathe)[3]".
        if (fix <= 0 || fix >= static_cast<int>(engine_->plan().fWpList.size())) return;
        TChartRequest request;
        request.fChartWP = QLatin1Char('(') +
                           engine_->plan().fWpList[static_cast<std::size_t>(fix)].ma.name.toQString() +
                           QStringLiteral(")[") + QString::number(fix) + QLatin1Char(']');
        request.fChartHumanCapacity.clear();
        request.fChartSettingTime = true;
        emit capacityRequested(request);
    });
}

TF_Machine::~TF_Machine() = default;

void TF_Machine::Load() {
    // Days stored by an earlier OK are dropped so a later Save cannot pass them on. The grid is
    // emptied before the bounds check, so an invalid fix leaves an empty grid and the fields as
    // they were.
    saved_.reset();
    QData->removeRows(0, QData->rowCount());
    if (fix <= 0 || fix >= static_cast<int>(engine_->plan().fWpList.size())) return;
    const TWPRec& wp = engine_->plan().fWpList[static_cast<std::size_t>(fix)];
    Edit1->setToolTip(QStringLiteral("ID:") + QString::number(wp.id));
    Edit1->setText(wp.name.toQString());
    Edit2->setText(wp.ma.code.toQString());
    Edit3->setText(wp.area.toQString());
    Edit5->setText(wp.ma.days.toQString());
    rsCap->setValue(wp.capacity);
    rsPref->setValue(wp.prefer);
    wpId_ = wp.id;
    // Exceptions are loaded from one year back, and the same from_ is passed again to
    // SaveExtraDays.
    from_ = QDate::currentDate().addDays(-365);
    TWorkplaceSourceEdits edits(engine_->database());
    // If the load fails, the grid stays empty.
    if (const auto rows = edits.LoadExtraDays(wpId_, from_))
        for (const TExtraDayRow& r : *rows) addExtraRow(r);
}

void TF_Machine::addExtraRow(const TExtraDayRow& row) {
    auto* day = new QStandardItem;
    day->setData(row.day, Qt::EditRole);
    auto* type = new QStandardItem(row.daytype);
    auto* wp = new QStandardItem;
    // The workplace column shows wpId_ whatever the row holds, and neither it nor the id can be
    // edited.
    wp->setData(wpId_, Qt::EditRole);
    wp->setEditable(false);
    wp->setForeground(QColor(Qt::gray));
    auto* id = new QStandardItem;
    id->setData(row.id, Qt::EditRole);
    id->setEditable(false);
    QData->appendRow({day, type, wp, id});
}

// Rows are read in grid order through the edit role, so the day comes back as a QDate and the day
// type as text.
std::vector<TExtraDayRow> TF_Machine::extraRows() const {
    std::vector<TExtraDayRow> rows;
    for (int r = 0; r < QData->rowCount(); ++r)
        rows.push_back({QData->index(r, kId).data(Qt::EditRole).toInt(),
                        QData->index(r, kDay).data(Qt::EditRole).toDate(),
                        QData->index(r, kDayType).data(Qt::EditRole).toString()});
    return rows;
}

bool TF_Machine::CheckWorkplace() {
    Edit5->setText(Edit5->text().toUpper());
    const QString letters = engine_->DayLetters();
    const WorkplaceFault fault = CheckWorkplaceFields(Edit1->text(), Edit5->text(), letters);
    if (fault != WorkplaceFault::None) {
        (fault == WorkplaceFault::Name ? Edit1 : Edit5)->setFocus();
        // Which field and why: the focus alone said neither.
        ErrorBox(WorkplaceFieldsProblem(Edit1->text(), Edit5->text(), letters));
        return false;
    }
    return true;
}

bool TF_Machine::SaveExtraDays() {
    // An edit still open in the grid counts: leaving the cell commits it.
    const QModelIndex current = DBGrid1->currentIndex();
    DBGrid1->setCurrentIndex(QModelIndex());
    DBGrid1->setCurrentIndex(current);
    TWorkplaceSourceEdits edits(engine_->database());
    const TExtraDaysSave saved = edits.SaveExtraDays(wpId_, from_, extraRows());
    if (!saved.ok) {
        // A rejected row puts the cursor on its day type cell; with no row index, only the false
        // return keeps the dialog open.
        if (saved.badRow >= 0) {
            DBGrid1->setFocus();
            DBGrid1->setCurrentIndex(QData->index(saved.badRow, kDayType));
        }
        return false;
    }
    // The stored days are kept for Save, which runs after accept.
    saved_ = saved.extra;
    return true;
}

void TF_Machine::Save() {
    TF_JobUnit::TWorkplaceEdit e;
    e.name = Edit1->text();
    e.code = Edit2->text();
    e.area = Edit3->text();
    e.days = Edit5->text();
    e.capacity = rsCap->value();
    e.prefer = rsPref->value();
    // Unset when SaveExtraDays has not succeeded since the last Load or Save.
    e.extra = saved_;
    engine_->SetWorkplace(fix, e);
    // Reset so that a second Save does not pass the same days again.
    saved_.reset();
}

}  // namespace merota
