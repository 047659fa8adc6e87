#include "ui/widgets/qtmessagesink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace merota {

bool QtMessageSink::show(BoxKind kind, const QString& text) {
    // A box asked for by work on another thread ("Improve plan" runs its
    // search on one) is shown by the user-interface thread, which that work
    // waits for.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        bool answer = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { answer = show(kind, text); }, Qt::BlockingQueuedConnection);
        return answer;
    }
    QWidget* parent = QApplication::activeWindow();
    const QString caption = boxCaption(kind);
    switch (kind) {
        case BoxKind::Warning: QMessageBox::warning(parent, caption, text); return true;
        case BoxKind::Error: QMessageBox::critical(parent, caption, text); return true;
        case BoxKind::Information: QMessageBox::information(parent, caption, text); return true;
        case BoxKind::Question:
            return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
                   QMessageBox::Yes;
    }
    return false;
}

void InstallDesktopMessageService() {
    setMessageSink(std::make_shared<QtMessageSink>());
    setActiveWindowNameProvider([] {
        const QWidget* w = QApplication::activeWindow();
        return w ? w->objectName() : QString();
    });
}

}  // namespace merota
