/*
 * Shows the program's message boxes as Qt dialogs over the active window, and installs that as the
 * message sink, together with a provider that names the active window by its object name. show
 * returns true for plain boxes and the Yes or No answer for a question.
 */
#include "ui/qtmessagesink.h"

#include <QApplication>
#include <QMessageBox>

namespace merota {

bool QtMessageSink::show(BoxKind kind, const QString& text) {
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
