/*
 * Counts the rows of the source tables and shows a floating panel over its parent that offers
 * generation, import and Start. CountSourceData runs one count query per table, and SourceDataText
 * formats the counts. setData switches between the no-data advice and the next steps, and setNews
 * adds a line above them. The buttons only re-emit signals, and the owner acts on them. The panel
 * is placed again on show, after each text change and on every parent resize, so it stays
 * horizontally centred and a third of the way down.
 */
#include "ui/main/startpanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace merota {

SourceDataCounts CountSourceData(const QSqlDatabase& db) {
    SourceDataCounts c;
    if (!db.isOpen()) return c;
    QSqlQuery q(db);
    // A failed query or an empty result gives 0 for that table, so a table that cannot be read
    // counts the same as an empty one.
    const auto count = [&q](const char* table) {
        return q.exec(QStringLiteral("select count(*) from ") + QLatin1String(table)) && q.next() ? q.value(0).toInt()
                                                                                                   : 0;
    };
    c.jobs = count("tjob");
    c.operations = count("toperation");
    c.workplaces = count("tworkplace");
    return c;
}

QString SourceDataText(const SourceDataCounts& counts) {
    // Thousands grouped the same way whatever the machine's locale.
    const QLocale english(QLocale::English);
    return QStringLiteral("%1 jobs, %2 operations, %3 workplaces")
        .arg(english.toString(counts.jobs), english.toString(counts.operations), english.toString(counts.workplaces));
}

// The constructor builds the layout: the title, the row of three buttons, the hidden news line and
// the advice line.
TStartPanel::TStartPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("StartPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    auto* title = new QLabel(
        QStringLiteral("<b>Merota</b> plans job-shop production: it places the operations of your jobs on the "
                       "working time of your workplaces and resolves the conflicts on a Gantt chart."),
        this);
    title->setObjectName(QStringLiteral("lbWhat"));
    title->setWordWrap(true);

    btGenerate = new QPushButton(QStringLiteral("Generate test data"), this);
    btGenerate->setObjectName(QStringLiteral("btGenerate"));
    btGenerate->setToolTip(QStringLiteral("Replace the source tables with the big generated test set"));
    btImport = new QPushButton(QStringLiteral("Import data ..."), this);
    btImport->setObjectName(QStringLiteral("btImportData"));
    btImport->setToolTip(QStringLiteral("The data dialog: browse, import and export the source tables"));
    btStart = new QPushButton(QStringLiteral("Start ..."), this);
    btStart->setObjectName(QStringLiteral("btStartPlan"));
    btStart->setToolTip(QStringLiteral("Choose the plan start and build a plan from the source data"));
    connect(btGenerate, &QPushButton::clicked, this, &TStartPanel::generateClicked);
    connect(btImport, &QPushButton::clicked, this, &TStartPanel::importClicked);
    connect(btStart, &QPushButton::clicked, this, &TStartPanel::startClicked);

    lbNews = new QLabel(this);
    lbNews->setObjectName(QStringLiteral("lbNews"));
    lbNews->setWordWrap(true);
    lbNews->setVisible(false);
    lbNext = new QLabel(this);
    lbNext->setObjectName(QStringLiteral("lbNext"));
    lbNext->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btGenerate);
    buttons->addWidget(btImport);
    buttons->addWidget(btStart);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->addWidget(lbNews);
    layout->addWidget(lbNext);

    // The panel starts in the no-data state until the owner passes real counts.
    setData({});
    setFixedWidth(560);
    // Watching the parent is how the parent's resizes reach place.
    if (parent) parent->installEventFilter(this);
}

void TStartPanel::setData(const SourceDataCounts& counts) {
    // With no data, Generate becomes the default button, so Enter makes test data; with data,
    // Start takes that role. This branch returns before adjustSize and place, so the panel keeps
    // its size until it is shown or its parent resizes.
    if (!counts.any()) {
        lbNext->setText(QStringLiteral("There are no data yet: generate the test set, or import your own data."));
        btStart->setDefault(false);
        btGenerate->setDefault(true);
        return;
    }
    lbNext->setText(QStringLiteral("Data: %1.\nNext: Start, then Scheduling \u2192 Jobs sequences for scheduling \u2192 "
                                   "mark rows \u2192 OK - Schedule (or leave \"Schedule all sequences and resolve "
                                   "conflicts\" on in the Start dialog: one OK gives a plan).")
                        .arg(SourceDataText(counts)));
    btGenerate->setDefault(false);
    btStart->setDefault(true);
    // The advice text with data is longer than the empty one. Adjusting the size and placing the
    // panel again keeps the whole text inside the frame and centred.
    adjustSize();
    place();
}

void TStartPanel::setNews(const QString& text) {
    lbNews->setText(text);
    lbNews->setVisible(!text.isEmpty());
    adjustSize();
    place();
}

bool TStartPanel::eventFilter(QObject* watched, QEvent* event) {
    // The base result is returned, so the resize still reaches the parent.
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
}

void TStartPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    adjustSize();
    place();
    raise();
}

void TStartPanel::place() {
    auto* p = parentWidget();
    if (!p) return;
    // The width stays at the fixed 560 pixels, and only the height follows the size hint.
    const QSize s = sizeHint().expandedTo(QSize(width(), 0));
    resize(width(), s.height());
    // For a 1200 by 900 parent and a 560 by 200 panel, this gives x = 320 and y = 233. qMax pins
    // the panel to 0 when the parent is smaller than the panel.
    move(qMax(0, (p->width() - width()) / 2), qMax(0, (p->height() - height()) / 3));
}

}  // namespace merota
