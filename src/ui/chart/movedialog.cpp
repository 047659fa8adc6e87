/*
 * Builds the move dialog, which shows an operation's start and stopMa times as two rows and lets
 * the user edit one target date and time. Init stores both minutes and fills the editors from the
 * start row. Choosing a row by its radio button, its arrow button or its label fills the editors
 * again from that row's time. After the dialog closes, fResult is 1 for OK and 2 otherwise,
 * ToStart tells which row was chosen, and Target returns the edited time as engine minutes.
 */
#include "ui/chart/movedialog.h"

#include "common/displayformat.h"
#include "common/enginetime.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace merota {

namespace {
// A label that chooses its row when clicked.
class RowLabel : public QLabel {
public:
    RowLabel(QRadioButton* radio, QWidget* parent) : QLabel(parent), radio_(radio) {}

protected:
    // Uses click() rather than setChecked, so the clicked signal fires and the editors are filled
    // again.
    void mousePressEvent(QMouseEvent*) override { radio_->click(); }

private:
    QRadioButton* radio_;
};

// An engine minute as wall-clock date and time text.
QString Shown(std::int32_t m) { return DateTimeText(WallClockOfMin(m)); }
}  // namespace

TF_Move::TF_Move(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Move"));
    setWindowTitle(QStringLiteral("Move operation to date"));
    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    rbStart = new QRadioButton(this);
    rbStart->setObjectName(QStringLiteral("rbStart"));
    rbStop = new QRadioButton(this);
    rbStop->setObjectName(QStringLiteral("rbStop"));
    btStart = new QToolButton(this);
    btStart->setObjectName(QStringLiteral("btStart"));
    btStart->setText(QStringLiteral("->"));
    btStart->setToolTip(QStringLiteral("be before this"));
    btStop = new QToolButton(this);
    btStop->setObjectName(QStringLiteral("btStop"));
    btStop->setText(QStringLiteral("<-"));
    btStop->setToolTip(QStringLiteral("be behind this"));
    lbStart = new RowLabel(rbStart, this);
    lbStart->setObjectName(QStringLiteral("lbStart"));
    lbStop = new RowLabel(rbStop, this);
    lbStop->setObjectName(QStringLiteral("lbStop"));
    dtDate = new QDateEdit(this);
    dtDate->setObjectName(QStringLiteral("dtDate"));
    dtDate->setDisplayFormat(CurrentDisplayFormats().date);
    dtDate->setCalendarPopup(true);
    // The dates the calendar covers, and no other.
    dtDate->setDateRange(QDate(kFirstPlanYear, 1, 1), QDate(kLastPlanYear, 12, 31));
    dtTime = new QTimeEdit(this);
    dtTime->setObjectName(QStringLiteral("dtTime"));
    dtTime->setDisplayFormat(QStringLiteral("HH:mm"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(rbStart, 0, 0);
    grid->addWidget(btStart, 0, 1);
    grid->addWidget(lbStart, 0, 2);
    grid->addWidget(rbStop, 1, 0);
    grid->addWidget(btStop, 1, 1);
    grid->addWidget(lbStop, 1, 2);
    grid->setColumnStretch(2, 1);
    auto* target = new QHBoxLayout;
    target->addWidget(dtDate);
    target->addWidget(dtTime);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lbTitle);
    top->addLayout(grid);
    top->addLayout(target);
    top->addLayout(buttons);

    setMinimumWidth(300);
    // Connected to clicked rather than toggled, so only user choices fill the editors; Init calls
    // Choose itself.
    connect(rbStart, &QRadioButton::clicked, this, [this] { Choose(true); });
    connect(rbStop, &QRadioButton::clicked, this, [this] { Choose(false); });
    connect(btStart, &QToolButton::clicked, this, [this] { rbStart->click(); });
    connect(btStop, &QToolButton::clicked, this, [this] { rbStop->click(); });
    // fResult is set to 1 only here; showEvent resets it to 2 on each showing, so Cancel or
    // closing the window leaves 2.
    connect(btOK, &QPushButton::clicked, this, [this] {
        fResult = 1;
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TF_Move::Init(const QString& title, std::int32_t start, std::int32_t stopMa) {
    start_ = start;
    stopMa_ = stopMa;
    lbTitle->setText(title);
    lbStart->setText(Shown(start));
    lbStop->setText(Shown(stopMa));
    rbStart->setChecked(true);
    Choose(true);
}

void TF_Move::showEvent(QShowEvent* event) {
    fResult = 2;
    // On the first showing only, the editors are filled again from whichever row is checked at
    // that moment.
    if (first_) {
        first_ = false;
        Choose(rbStart->isChecked());
    }
    QDialog::showEvent(event);
}

// Overwrites any edited target with the chosen row's time.
void TF_Move::Choose(bool start) {
    const QDateTime t = WallClockOfMin(start ? start_ : stopMa_);
    dtDate->setDate(t.date());
    dtTime->setTime(t.time());
}

bool TF_Move::ToStart() const { return rbStart->isChecked(); }

std::int32_t TF_Move::Target() const {
    // The time of day becomes a fraction of a day, e.g. 06:00 is 21600000 ms, which gives 0.25;
    // this is added to the date's value before the conversion to minutes.
    return DtToMin(DateToDt(dtDate->date()) + dtTime->time().msecsSinceStartOfDay() / 86400000.0);
}

}  // namespace merota
