// merota: the desktop planner.
#include "common/displayformat.h"
#include "common/enginetime.h"
#include "common/fatal.h"
#include "engine/core/jobunit.h"
#include "ui/main/graf.h"
#include "ui/widgets/qtmessagesink.h"
#include "ui/widgets/quitonsignal.h"
#include "ui/chart/jobfromend.h"
#include "ui/scheduling/jobntwindow.h"
#include "ui/scheduling/jobwindow.h"
#include "ui/editors/editdialog.h"
#include "ui/scheduling/savedialog.h"
#include "ui/scheduling/startdialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>

int main(int argc, char** argv) {
    // Runs before QApplication is built, so TZ is settled before anything reads a local time.
    merota::PinLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merota"));
    QApplication::setApplicationDisplayName(QStringLiteral("Merota"));
    merota::InstallDesktopMessageService();
    merota::QuitApplicationOnSignals();
    // The date formats of every window, before the windows are made.
    QFile ini(QDir::current().filePath(QStringLiteral("Merota.ini")));
    // If Merota.ini in the working directory is missing or unreadable, the default formats are
    // kept.
    if (ini.open(QIODevice::ReadOnly))
        merota::SetDisplayFormats(merota::ParseDisplayFormats(QString::fromUtf8(ini.readAll())));
    try {
        // Every window exists before the main window's first activation.
        merota::TF_JobUnit engine;
        merota::TF_Graf graf(&engine);
        merota::TF_JobFromEnd fromEnd(&engine, &graf);
        merota::TF_JobNT jobNT(&engine, &graf);
        merota::TF_Save save(&engine, &graf);
        merota::TF_Job jobs(&engine, &graf);
        jobs.setJobNT(&jobNT);
        merota::TF_Start start(&graf);
        merota::TF_Edit edit(&engine, &graf);
        edit.installEditors();
        graf.setDataDialog(&edit);
        graf.setStartDialog(&start);
        graf.setPlanWindows(&jobNT, &jobs, &fromEnd, &save);
        graf.show();
        return QApplication::exec();
    } catch (const merota::FatalError&) {
        return 1;
    }
}
