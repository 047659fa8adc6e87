#pragma once
// The desktop program's message boxes: modal QMessageBoxes with the fixed
// captions, over the active window.

#include "common/messages.h"

namespace merota {

class QtMessageSink : public MessageSink {
public:
    bool show(BoxKind kind, const QString& text) override;
};

// Installs QtMessageSink and the active-window name provider.
void InstallDesktopMessageService();

}  // namespace merota
