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
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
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

    // The grid's own keys: Insert adds an exception row, Ctrl+Delete removes one.
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), DBGrid1);
    insert->setContext(Qt::WidgetShortcut);
    connect(insert, &QShortcut::activated, this, [this] {
        if (!QData) return;
        const int row = QData->rowCount();
        QData->insertRow(row);
        DBGrid1->setCurrentIndex(QData->index(row, QData->fieldIndex(QStringLiteral("pa_day"))));
    });
    auto* remove = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), DBGrid1);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        if (QData && DBGrid1->currentIndex().isValid()) QData->removeRow(DBGrid1->currentIndex().row());
    });

    connect(btOK, &QPushButton::clicked, this, [this] {
        if (!CheckWorkplace()) return;
        // Edits still open in the grid are posted, as a data set posts on closing.
        if (QData && !QData->submitAll()) {
            ErrorBox(QData->lastError().text());
            return;
        }
        fResult = 1;
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        if (QData) QData->revertAll();
        fResult = 2;
        reject();
    });
    connect(imCapacity, &QPushButton::clicked, this, [this] {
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
    if (fix <= 0 || fix >= static_cast<int>(engine_->plan().fWpList.size())) return;
    const TWPRec& wp = engine_->plan().fWpList[static_cast<std::size_t>(fix)];
    Edit1->setToolTip(QStringLiteral("ID:") + QString::number(wp.id));
    Edit1->setText(wp.name.toQString());
    Edit2->setText(wp.ma.code.toQString());
    Edit3->setText(wp.area.toQString());
    Edit5->setText(wp.ma.days.toQString());
    rsCap->setValue(wp.capacity);
    rsPref->setValue(wp.prefer);
    DBGrid1->setModel(nullptr);
    QData = ExtraDaysModel(engine_->database(), wp.id, QDate::currentDate().addDays(-365), nullptr);
    QData->setHeaderData(QData->fieldIndex(QStringLiteral("pa_day")), Qt::Horizontal, QStringLiteral("Day"));
    QData->setHeaderData(QData->fieldIndex(QStringLiteral("pa_daytype")), Qt::Horizontal, QStringLiteral("DayType"));
    QData->setHeaderData(QData->fieldIndex(QStringLiteral("pa_ma")), Qt::Horizontal, QStringLiteral("wp_id"));
    QData->setHeaderData(QData->fieldIndex(QStringLiteral("pa_ma")), Qt::Horizontal, QColor(Qt::gray),
                         Qt::ForegroundRole);
    // A new row belongs to this workplace and starts at today's date. The
    // model writes only the fields marked generated, and a value set while
    // priming is not marked: without the mark the row was stored for
    // workplace 0 without a date.
    connect(QData.get(), &QSqlTableModel::primeInsert, this, [id = wp.id](int, QSqlRecord& record) {
        const QDate today = QDate::currentDate();
        const std::pair<const char*, QVariant> values[] = {
            {"pa_ma", id},
            {"pa_day", today},
            {"pa_daytype", QStringLiteral("0")},
        };
        for (const auto& [field, value] : values) {
            const QString name = QString::fromLatin1(field);
            if (record.indexOf(name) < 0) continue;
            record.setValue(name, value);
            record.setGenerated(name, true);
        }
    });
    DBGrid1->setModel(QData.get());
    QHeaderView* h = DBGrid1->horizontalHeader();
    // Day, DayType, wp_id; the id and the check column stay out of sight.
    h->moveSection(h->visualIndex(QData->fieldIndex(QStringLiteral("pa_day"))), 0);
    h->moveSection(h->visualIndex(QData->fieldIndex(QStringLiteral("pa_daytype"))), 1);
    h->moveSection(h->visualIndex(QData->fieldIndex(QStringLiteral("pa_ma"))), 2);
    DBGrid1->setColumnHidden(QData->fieldIndex(QStringLiteral("pa_id")), true);
    const int check = QData->fieldIndex(QStringLiteral("pa_c_date"));
    if (check >= 0) DBGrid1->setColumnHidden(check, true);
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
    if (QData) {
        const int type = QData->fieldIndex(QStringLiteral("pa_daytype"));
        for (int r = 0; r < QData->rowCount(); ++r) {
            const QString t = QData->data(QData->index(r, type), Qt::EditRole).toString().trimmed();
            if (!t.isEmpty() && !KnownDayLetter(t, letters)) {
                DBGrid1->setFocus();
                DBGrid1->setCurrentIndex(QData->index(r, type));
                return false;
            }
        }
    }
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
    if (QData) e.extra = ExtraDaysOfModel(*QData);
    engine_->SetWorkplace(fix, e);
    DBGrid1->setModel(nullptr);
    QData.reset();
}

}  // namespace merota
