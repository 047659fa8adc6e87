/*
 * Keeps a sorted list of moments, each held once as "yyyy.MM.dd HH:mm" text, with a field to type
 * one in; the chart is reached only through the four callbacks given to the constructor. Add and
 * Refresh both parse the field with ReadAnchor and turn it red on refusal, and Refresh passes the
 * minute to the jump callback. A double click copies an item into the field and posts kJumpEvent,
 * so the jump runs later through event(). Each window activation refills the field and the list
 * from the chart.
 */
#include "ui/chart/anchors.h"

#include "common/convert.h"
#include "common/enginetime.h"

#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace merota {

TF_Anchors::TF_Anchors(std::function<std::int32_t()> viewStart, std::function<std::int32_t()> planStart,
                       std::function<void(std::int32_t)> jump, std::function<void()> capacityRedraw,
                       QWidget* parent)
    : QDialog(parent),
      viewStart_(std::move(viewStart)),
      planStart_(std::move(planStart)),
      jump_(std::move(jump)),
      capacityRedraw_(std::move(capacityRedraw)) {
    setObjectName(QStringLiteral("F_Anchors"));
    setWindowTitle(QStringLiteral("Anchors"));
    setModal(false);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->installEventFilter(this);
    // Wide enough for a full anchor text plus a 16-pixel margin.
    Edit1->setMinimumWidth(Edit1->fontMetrics().horizontalAdvance(QStringLiteral("0000.00.00 00:00")) + 16);
    BitBtn1 = new QPushButton(QStringLiteral("Add"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    btDel = new QPushButton(this);
    btDel->setObjectName(QStringLiteral("btDel"));
    btDel->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    btDel->setToolTip(QStringLiteral("Delete"));
    btShow = new QPushButton(QStringLiteral("Refresh"), this);
    btShow->setObjectName(QStringLiteral("btShow"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Edit1, 1);
    top->addWidget(BitBtn1);
    top->addWidget(btDel);
    top->addWidget(btShow);
    outer->addLayout(top);
    outer->addWidget(ListBox1, 1);
    resize(330, 260);

    connect(BitBtn1, &QPushButton::clicked, this, &TF_Anchors::AddClick);
    connect(btDel, &QPushButton::clicked, this, &TF_Anchors::DeleteClick);
    connect(btShow, &QPushButton::clicked, this, &TF_Anchors::ShowClick);
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Edit1->setText(item->text()); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        Edit1->setText(item->text());
        // The jump runs after the click has ended.
        QCoreApplication::postEvent(this, new QEvent(kJumpEvent));
        // The capacity redraw is asked for at once, before the posted jump runs.
        if (capacityRedraw_) capacityRedraw_();
    });
}

QString TF_Anchors::AnchorText(std::int32_t minute) {
    return WallClockOfMin(minute).toString(QStringLiteral("yyyy.MM.dd HH:mm"));
}

std::optional<std::int32_t> TF_Anchors::ReadAnchor(const QString& text) {
    double dt = 0;
    try {
        dt = TextToDateTime(text.trimmed());
    } catch (const ConvertError&) {
        return std::nullopt;
    }
    // The date is compared as fixed-width "yyyy-MM-dd" text, where string order is date order;
    // both bounds cover their whole day, so any time on 2030-01-01 passes, and blank text is
    // refused even when it parses.
    const QString day = DtToDate(dt).toString(QStringLiteral("yyyy-MM-dd"));
    if (text.trimmed().isEmpty() || day < QLatin1String("2010-01-01") || day > QLatin1String("2030-01-01"))
        return std::nullopt;
    return DtToMin(dt);
}

void TF_Anchors::addSorted(const QString& text) {
    // Equal texts are kept once; sorting by text is chronological because every item has the same
    // zero-padded layout.
    if (ListBox1->findItems(text, Qt::MatchExactly).isEmpty()) ListBox1->addItem(text);
    ListBox1->sortItems();
}

void TF_Anchors::setFieldRed(bool red) {
    QPalette p = Edit1->palette();
    p.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    Edit1->setPalette(p);
}

void TF_Anchors::Activate() {
    if (viewStart_) Edit1->setText(AnchorText(viewStart_()));
    if (planStart_) {
        const std::int32_t start = planStart_();
        const QString text = AnchorText(start);
        // The day start is added only together with a plan start that was not yet listed and does
        // not fall at the start of its day.
        if (ListBox1->findItems(text, Qt::MatchExactly).isEmpty()) {
            ListBox1->addItem(text);
            if (start != DayStartMin(start)) {
                const QString day = AnchorText(DayStartMin(start));
                if (ListBox1->findItems(day, Qt::MatchExactly).isEmpty()) ListBox1->addItem(day);
            }
        }
    }
    ListBox1->sortItems();
    // The earliest moment becomes current.
    if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
}

void TF_Anchors::AddClick() {
    setFieldRed(false);
    const std::optional<std::int32_t> at = ReadAnchor(Edit1->text());
    if (!at) {
        setFieldRed(true);
        return;
    }
    addSorted(AnchorText(*at));
}

// Deleting the item takes it out of the list; with no current item this deletes null, which does
// nothing.
void TF_Anchors::DeleteClick() { delete ListBox1->currentItem(); }

void TF_Anchors::ShowClick() {
    setFieldRed(false);
    const std::optional<std::int32_t> at = ReadAnchor(Edit1->text());
    if (!at) {
        setFieldRed(true);
        return;
    }
    if (jump_) jump_(*at);
    // The dialog is shown and raised whether or not a jump callback is set.
    show();
    raise();
}

bool TF_Anchors::event(QEvent* e) {
    if (e->type() == kJumpEvent) {
        // Pending events, such as the rest of the double click, are handled before the jump, and
        // the event is consumed here.
        QCoreApplication::processEvents();
        ShowClick();
        return true;
    }
    // Activation refills the field and list, then the event still passes on to QDialog.
    if (e->type() == QEvent::WindowActivate) Activate();
    return QDialog::event(e);
}

bool TF_Anchors::eventFilter(QObject* watched, QEvent* e) {
    // Focus or a press in the field clears the red mark, and the event still goes on.
    if (watched == Edit1 && (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress))
        setFieldRed(false);
    return QDialog::eventFilter(watched, e);
}

}  // namespace merota
