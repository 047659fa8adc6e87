// merota: the desktop planner.
#include "common/fatal.h"
#include "engine/jobunit.h"
#include "ui/graf.h"
#include "ui/qtmessagesink.h"
#include "ui/quitonsignal.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merota"));
    QApplication::setApplicationDisplayName(QStringLiteral("Merota"));
    merota::InstallDesktopMessageService();
    merota::QuitApplicationOnSignals();
    try {
        merota::TF_JobUnit engine;
        merota::TF_Graf graf(&engine);
        graf.show();
        return QApplication::exec();
    } catch (const merota::FatalError&) {
        return 1;
    }
}
