#include "ui/graf.h"

#include "common/fatal.h"
#include "common/messages.h"
#include "engine/jobunit.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace merota {

TF_Graf::TF_Graf(TF_JobUnit* engine, QWidget* parent)
    : QMainWindow(parent),
      engine_(engine),
      messages_(new MessageTable({{"1t", "Merota ver."},
                                  {"21m", kMsgConnectFailed},
                                  {"24m", kMsgConnectionInactive},
                                  {"34m", "Do you want to reload workplaces?"},
                                  {"35m", "Reload was successful, you need to recalculate plan"},
                                  {"90m", "The data has been modified"}},
                                 this)) {
    setObjectName(QStringLiteral("F_Graf"));
    messages_->setObjectName(QStringLiteral("MsgList"));
    fPath = QDir::currentPath();
    if (!fPath.endsWith(QLatin1Char('/'))) fPath += QLatin1Char('/');
    setWindowTitle(messages_->text(QStringLiteral("1t")) + QLatin1Char(' ') + QStringLiteral(MEROTA_VERSION));
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    setCentralWidget(status_);
    resize(1200, 800);
}

TF_Graf::~TF_Graf() {
    // The engine lets go of the connection before it closes.
    engine_->setDatabase(QSqlDatabase());
}

void TF_Graf::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!fFirst) return;
    fFirst = false;
    // After the window is on screen, so that boxes have a parent to sit over.
    QTimer::singleShot(0, this, [this] {
        try {
            FirstActivation();
        } catch (const FatalError&) {
            QCoreApplication::exit(1);
        }
    });
}

void TF_Graf::FirstActivation() {
    fPathLog = fPath + QStringLiteral("mlog/");
    QDir().mkpath(fPathLog);
    if (!connection_.ConnectDatabase(fPath, messages_)) throw FatalError(messages_->text(QStringLiteral("21m")));
    engine_->setDatabase(connection_.db());
    engine_->fServer = connection_.fServer();
    connection_.DBUpdate(fPath);
    const QString upgrade = connection_.UpgradeSaveTable();
    if (!upgrade.isEmpty()) ErrorBox(QStringLiteral("Error alter table: ") + upgrade);
    engine_->GetConfig();
    status_->setText(tr("Connected to %1").arg(connection_.db().databaseName()));
}

}  // namespace merota
