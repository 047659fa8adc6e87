/*
 * Builds the two dialogs by hand at fixed sizes, placing each child by absolute geometry.
 * TF_Lang's buttons close the dialog with accept() and then emit a signal carrying the chosen code
 * or a flag, and a double click on Label1, caught by the dialog's own event filter, emits
 * originalRequested. TF_Version fills lbCheck from the owner's callback each time it is shown and
 * emits checkRequested only for shows the program itself starts.
 */
#include "ui/language/langdialog.h"


#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace merota {

TF_Lang::TF_Lang(QWidget* parent) : QDialog(parent) {
    // The "F_" prefix is what TTranslation's Forms() looks for in a window's name, and each
    // child's object name is the component key its translation rows refer to.
    setObjectName(QStringLiteral("F_Lang"));
    setWindowTitle(QStringLiteral("Language"));
    setFixedSize(411, 129);
    Label1 = new QLabel(QStringLiteral("Language"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setUnderline(true);
    Label1->setFont(f);
    Label1->setGeometry(16, 16, 120, 20);
    // QLabel has no double-click signal, so the dialog filters the label's events to see one.
    Label1->installEventFilter(this);
    cbLang = new QComboBox(this);
    cbLang->setObjectName(QStringLiteral("cbLang"));
    cbLang->addItems({QStringLiteral("EN"), QStringLiteral("DE"), QStringLiteral("CZ"), QStringLiteral("HU"),
                      QStringLiteral("FR"), QStringLiteral("PL"), QStringLiteral("SP"), QStringLiteral("SK"),
                      QStringLiteral("XX")});
    cbLang->setGeometry(16, 40, 120, 24);
    auto button = [this](const char* name, const QString& text, int y) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(160, y, 235, 28);
        return b;
    };
    btImport = button("btImport", QStringLiteral("Import language file"), 10);
    btCreate = button("btCreate", QStringLiteral("Create file for translate"), 48);
    btExport = button("btExport", QStringLiteral("Export current language file "), 86);
    connect(btImport, &QPushButton::clicked, this, [this] {
        // accept() comes first, so the dialog is already hidden when the connected slot runs.
        accept();
        emit importRequested(cbLang->currentText());
    });
    connect(btCreate, &QPushButton::clicked, this, [this] {
        accept();
        emit exportRequested(false);
    });
    connect(btExport, &QPushButton::clicked, this, [this] {
        accept();
        emit exportRequested(true);
    });
}

bool TF_Lang::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonDblClick) {
        emit originalRequested();
        // Returning true consumes the double click, so the label never sees it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TF_Version::TF_Version(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Version"));
    setWindowTitle(QStringLiteral("Version"));
    setFixedSize(240, 184);
    auto* product = new QLabel(QStringLiteral("Merota"), this);
    product->setObjectName(QStringLiteral("lbProduct"));
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(21);
    big.setBold(true);
    product->setFont(big);
    product->setStyleSheet(QStringLiteral("color: blue"));
    product->setGeometry(12, 8, 216, 28);
    lbVersion = new QLabel(this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    QFont mid = big;
    mid.setPixelSize(15);
    lbVersion->setFont(mid);
    lbVersion->setGeometry(12, 40, 216, 22);
    auto* contact1 = new QLabel(QStringLiteral("Job-shop production planner"), this);
    contact1->setObjectName(QStringLiteral("lbContact1"));
    contact1->setGeometry(12, 72, 216, 18);
    auto* contact2 = new QLabel(QStringLiteral("Support: see the download page"), this);
    contact2->setObjectName(QStringLiteral("lbContact2"));
    contact2->setGeometry(12, 94, 216, 18);
    lbCheck = new QLabel(this);
    lbCheck->setObjectName(QStringLiteral("lbCheck"));
    lbCheck->setWordWrap(true);
    lbCheck->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbCheck->setGeometry(12, 118, 216, 58);
}

void TF_Version::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without a callback, lbCheck keeps whatever text it already holds.
    if (checkDescription) lbCheck->setText(checkDescription());
    // A window shown again by the system (restored) is not opened anew.
    if (!event->spontaneous()) emit checkRequested();
}

}  // namespace merota
