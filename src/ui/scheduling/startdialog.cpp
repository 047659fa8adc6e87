/*
 * Builds the modal "Scheduling from date" dialog: plan start date and time, an optional
 * eight-character day filter under a fixed-pitch ruler, and check boxes for shading non-working
 * time and scheduling everything. Nothing is computed here; the caller reads the widgets after
 * exec. fResult tells OK (1) from any other close (2) and is reset to 2 on every show. An event
 * filter on the day filter colours its text red when it is left at a length other than eight.
 */
#include "ui/scheduling/startdialog.h"

#include "common/displayformat.h"
#include "common/enginetime.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace merota {

TF_Start::TF_Start(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Start"));
    setWindowTitle(QStringLiteral("Scheduling from date"));
    setModal(true);

    dtDate = new QDateEdit(this);
    dtDate->setObjectName(QStringLiteral("dtDate"));
    dtDate->setCalendarPopup(true);
    // The dates the calendar covers, and no other.
    dtDate->setDateRange(QDate(kFirstPlanYear, 1, 1), QDate(kLastPlanYear, 12, 31));
    // The date format comes from CurrentDisplayFormats, so it matches dates shown elsewhere. Today
    // is the initial date.
    dtDate->setDisplayFormat(CurrentDisplayFormats().date);
    dtDate->setDate(QDate::currentDate());

    // ShTime is never set here, so it starts at QTimeEdit's default of midnight. With HH:mm,
    // seconds cannot be entered.
    ShTime = new QTimeEdit(this);
    ShTime->setObjectName(QStringLiteral("ShTime"));
    ShTime->setDisplayFormat(QStringLiteral("HH:mm"));
    ShTime->setToolTip(QStringLiteral("from time"));

    // Fixed pitch, so the ruler's digits stand over the filter's letters.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Eight digits, one per filter position. The indent shifts them right to sit over the edit's
    // text.
    Label2 = new QLabel(QStringLiteral("12345678 "), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(fixed);
    Label2->setIndent(4);
    lbRuler = new QLabel(QStringLiteral("Days shown (1-7 Mon-Sun, 8 holiday; day type or 0):"), this);
    lbRuler->setObjectName(QStringLiteral("lbRuler"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // At most eight characters; shorter input is still accepted and only marked red when focus
    // leaves.
    Edit1->setMaxLength(8);
    Edit1->setFont(fixed);
    Edit1->setToolTip(QStringLiteral("View days of week and holidays"));
    // Disabled until cbPix is checked: toggled passes its bool straight to setEnabled, and any
    // typed text is kept while disabled.
    Edit1->setEnabled(false);
    // Routes the edit's focus events through eventFilter below.
    Edit1->installEventFilter(this);

    cbPix = new QCheckBox(QStringLiteral("Days filter"), this);
    cbPix->setObjectName(QStringLiteral("cbPix"));
    connect(cbPix, &QCheckBox::toggled, Edit1, &QLineEdit::setEnabled);

    cbNonWorking = new QCheckBox(QStringLiteral("Highlight non-working time"), this);
    cbNonWorking->setObjectName(QStringLiteral("cbNonWorking"));
    cbNonWorking->setChecked(true);

    cbScheduleAll = new QCheckBox(QStringLiteral("Schedule all sequences and resolve conflicts"), this);
    cbScheduleAll->setObjectName(QStringLiteral("cbScheduleAll"));
    cbScheduleAll->setToolTip(
        QStringLiteral("After the Start, every sequence is brought into the plan and its conflicts resolved, as "
                       "\"OK - Schedule\" with all rows of the sequence list marked. Off: the plan stays empty and "
                       "sequences are brought in from Scheduling -> Jobs sequences for scheduling."));
    // On by default, and setScheduleAllDefault can change it before the dialog is shown.
    cbScheduleAll->setChecked(true);

    // Created empty and red; nothing in this file sets its text.
    lbModify = new QLabel(this);
    lbModify->setObjectName(QStringLiteral("lbModify"));
    lbModify->setStyleSheet(QStringLiteral("color: #b00000"));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    // Only this button sets fResult to 1. Cancel, Esc and the close box leave the 2 set in
    // showEvent.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        fResult = 1;
        accept();
    });

    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* when = new QHBoxLayout;
    when->addWidget(dtDate, 1);
    when->addWidget(ShTime);

    auto* filter = new QGridLayout;
    filter->addWidget(lbRuler, 0, 0);
    filter->addWidget(Label2, 0, 1);
    filter->addWidget(cbPix, 1, 0);
    filter->addWidget(Edit1, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(when);
    layout->addLayout(filter);
    layout->addWidget(cbNonWorking);
    layout->addWidget(cbScheduleAll);
    layout->addWidget(lbModify);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
}

void TF_Start::showEvent(QShowEvent* event) {
    // Reset on every show, because the same dialog object can be shown again after an earlier OK.
    fResult = 2;
    QDialog::showEvent(event);
}

// Example: "1234567" gives length 7 on focus out, so the text turns red; "12345678" stays black.
// Focus in always turns it black while the user types. The event is passed on to the base, so the
// edit still handles it normally.
bool TF_Start::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1) {
        // A filter that is not eight characters long shows red once the user leaves it.
        QPalette palette = Edit1->palette();
        if (event->type() == QEvent::FocusIn) {
            palette.setColor(QPalette::Text, Qt::black);
            Edit1->setPalette(palette);
        } else if (event->type() == QEvent::FocusOut) {
            palette.setColor(QPalette::Text, Edit1->text().trimmed().size() != 8 ? Qt::red : Qt::black);
            Edit1->setPalette(palette);
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace merota
