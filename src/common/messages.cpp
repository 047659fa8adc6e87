/*
 * Every box function goes through one process-wide sink kept in a function-local static. That sink
 * starts as a StderrSink answering No and stays until setMessageSink swaps in another. The box
 * functions differ only in the kind they pass. FormErrorBox also appends the active window's name,
 * writes the result to the error log and then shows it. Both sinks return their stored answer for
 * a question and true for every other kind.
 */
#include "common/messages.h"

#include "common/errorlog.h"

#include <cstdio>

namespace merota {

namespace {
// The static is built on first use, so a sink exists even before any setMessageSink call.
std::shared_ptr<MessageSink>& currentSink() {
    static std::shared_ptr<MessageSink> sink = std::make_shared<StderrSink>();
    return sink;
}
}  // namespace

QString boxCaption(BoxKind kind) {
    switch (kind) {
        case BoxKind::Warning: return QStringLiteral("Warning");
        case BoxKind::Error: return QStringLiteral("Error");
        case BoxKind::Information: return QStringLiteral("Information");
        case BoxKind::Question: return QStringLiteral("Confirmation");
    }
    return {};
}

std::shared_ptr<MessageSink> setMessageSink(std::shared_ptr<MessageSink> sink) {
    // A null argument falls back to a fresh StderrSink, so messageSink() never dereferences null.
    if (!sink) sink = std::make_shared<StderrSink>();
    // After the swap the argument holds the previous sink, which is returned so that
    // ScopedMessageSink can put it back.
    std::swap(currentSink(), sink);
    return sink;
}

MessageSink& messageSink() { return *currentSink(); }

void WarningBox(const QString& text) { messageSink().show(BoxKind::Warning, text); }
void ErrorBox(const QString& text) { messageSink().show(BoxKind::Error, text); }
void InformationBox(const QString& text) { messageSink().show(BoxKind::Information, text); }
bool QuestionBox(const QString& text) { return messageSink().show(BoxKind::Question, text); }

bool TopInformationBox(const QString& text) { return messageSink().show(BoxKind::Information, text); }
bool TopQuestionBox(const QString& text) { return messageSink().show(BoxKind::Question, text); }

void FormErrorBox(const QString& text) {
    // For example, "Bad value" in window "F_JobNT" becomes "Bad value\r\n(Form:F_JobNT)", and the
    // log gets the same text.
    const QString shown = text + QStringLiteral("\r\n(Form:") + activeWindowName() + QLatin1Char(')');
    LogError(shown);
    messageSink().show(BoxKind::Error, shown);
}

bool RecordingSink::show(BoxKind kind, const QString& text) {
    boxes.push_back({kind, text});
    return kind == BoxKind::Question ? answer : true;
}

bool StderrSink::show(BoxKind kind, const QString& text) {
    QString line = boxCaption(kind) + QStringLiteral(": ") + text;
    // CRLF becomes LF, so a multi-line box prints as plain lines on the terminal.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (kind == BoxKind::Question) line += answer_ ? QStringLiteral(" [Yes]") : QStringLiteral(" [No]");
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    return kind == BoxKind::Question ? answer_ : true;
}

}  // namespace merota
