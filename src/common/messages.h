#pragma once
// The message service: the four standard boxes (warning, error, information,
// question) behind one interface. The engine and the database layer never show
// a widget; they call these functions, and whoever runs them decides what a box
// is: the desktop program shows modal dialogs, merota-cli prints to standard
// error, tests record what would have been shown.

#include "common/errorlog.h"

#include <QString>

#include <functional>
#include <memory>

namespace merota {

enum class BoxKind { Warning, Error, Information, Question };

// Fixed English captions; never translated.
QString boxCaption(BoxKind kind);

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows a box. For BoxKind::Question the result is the answer (true = Yes);
    // for the other kinds it is ignored.
    virtual bool show(BoxKind kind, const QString& text) = 0;
};

// Installs the sink used by every box function and returns the previous one.
// Without a sink the boxes are written to standard error and questions answer No.
std::shared_ptr<MessageSink> setMessageSink(std::shared_ptr<MessageSink> sink);
MessageSink& messageSink();

void WarningBox(const QString& text);
void ErrorBox(const QString& text);
void InformationBox(const QString& text);
bool QuestionBox(const QString& text);

// Variants of the sequences window: the desktop sink lifts them above top-most
// windows; FormErrorBox also writes the shown text to the daily error log.
bool TopInformationBox(const QString& text);
bool TopQuestionBox(const QString& text);
void FormErrorBox(const QString& text);

// Sink that keeps every box for inspection (tests, and callers that collect
// messages for a report). Questions get the answer set in `answer`.
class RecordingSink : public MessageSink {
public:
    struct Box {
        BoxKind kind;
        QString text;
    };
    bool show(BoxKind kind, const QString& text) override;

    std::vector<Box> boxes;
    bool answer = false;
};

// Sink that prints "Caption: text" lines to standard error; questions get a
// fixed answer (merota-cli's --yes / --no).
class StderrSink : public MessageSink {
public:
    explicit StderrSink(bool answer = false) : answer_(answer) {}
    bool show(BoxKind kind, const QString& text) override;

private:
    bool answer_;
};

// Installs a sink for the lifetime of the guard and puts the previous one back.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(std::shared_ptr<MessageSink> sink) : previous_(setMessageSink(std::move(sink))) {}
    ~ScopedMessageSink() { setMessageSink(previous_); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    std::shared_ptr<MessageSink> previous_;
};

}  // namespace merota
