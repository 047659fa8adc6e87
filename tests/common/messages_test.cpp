/*
 * Tests the message boxes. Every box function hands its kind and text to the current message sink,
 * which the fixture replaces with a RecordingSink through a ScopedMessageSink guard, so nothing
 * appears on screen. Question boxes return the sink's answer, and FormErrorBox also writes the
 * error log, which is why the fixture sets a log folder. The guard puts the previous sink back
 * when it goes out of scope.
 */
#include "common/messages.h"

#include "common/errorlog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace merota {
namespace {

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logDir_.isValid());
        setLogProgramFolder(logDir_.path());  // FormErrorBox writes the log
    }
    void TearDown() override {
        setActiveWindowNameProvider({});
        setLogProgramFolder(QString());
    }

    QTemporaryDir logDir_;
    // sink_ is declared before guard_ so that it already exists when guard_ is built from it,
    // because members are initialised in declaration order.
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(MessagesTest, CaptionsAreFixed) {
    EXPECT_EQ(boxCaption(BoxKind::Warning), QStringLiteral("Warning"));
    EXPECT_EQ(boxCaption(BoxKind::Error), QStringLiteral("Error"));
    EXPECT_EQ(boxCaption(BoxKind::Information), QStringLiteral("Information"));
    // The question kind is captioned "Confirmation", not "Question".
    EXPECT_EQ(boxCaption(BoxKind::Question), QStringLiteral("Confirmation"));
}

TEST_F(MessagesTest, EveryBoxReachesTheSinkWithItsKindAndText) {
    // Each case pairs a box function with the kind it must report. The lambdas wrap the boxes that
    // return an answer so they fit the void signature, and the Top variants report the same kinds
    // as the plain ones.
    const struct {
        std::function<void(const QString&)> show;
        BoxKind kind;
    } cases[] = {
        {WarningBox, BoxKind::Warning},
        {ErrorBox, BoxKind::Error},
        {InformationBox, BoxKind::Information},
        {[](const QString& t) { QuestionBox(t); }, BoxKind::Question},
        {[](const QString& t) { TopInformationBox(t); }, BoxKind::Information},
        {[](const QString& t) { TopQuestionBox(t); }, BoxKind::Question},
    };
    for (const auto& c : cases) {
        sink_->boxes.clear();
        c.show(QStringLiteral("text\r\nline 2"));
        ASSERT_EQ(sink_->boxes.size(), 1u);
        EXPECT_EQ(sink_->boxes[0].kind, c.kind);
        // The text reaches the sink unchanged, CRLF included, unlike the log, which flattens line
        // breaks.
        EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("text\r\nline 2"));
    }
}

TEST_F(MessagesTest, QuestionsReturnTheAnswer) {
    sink_->answer = true;
    EXPECT_TRUE(QuestionBox(QStringLiteral("q")));
    EXPECT_TRUE(TopQuestionBox(QStringLiteral("q")));
    sink_->answer = false;
    EXPECT_FALSE(QuestionBox(QStringLiteral("q")));
    EXPECT_FALSE(TopQuestionBox(QStringLiteral("q")));
}

TEST_F(MessagesTest, FormErrorBoxNamesTheFormInTheBoxAndTwiceInTheLog) {
    setActiveWindowNameProvider([] { return QStringLiteral("F_JobNT"); });
    FormErrorBox(QStringLiteral("Bad row"));

    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
    // The box puts the form on a line of its own. In the log, the flattened box text already
    // carries the form and LogError appends it once more, so it appears twice.
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("Bad row\r\n(Form:F_JobNT)"));

    const QDir mlog(logDir_.filePath(QStringLiteral("mlog")));
    const QStringList files = mlog.entryList({QStringLiteral("Log*.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(mlog.filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll())
                    .endsWith(QStringLiteral(" >ERROR(obj):Bad row (Form:F_JobNT) (Form:F_JobNT)\r\n")));
}

TEST_F(MessagesTest, ScopedSinkPutsThePreviousOneBack) {
    auto inner = std::make_shared<RecordingSink>();
    {
        ScopedMessageSink scope(inner);
        // While the inner scope lives, its sink takes every box.
        WarningBox(QStringLiteral("inside"));
    }
    WarningBox(QStringLiteral("outside"));
    ASSERT_EQ(inner->boxes.size(), 1u);
    EXPECT_EQ(inner->boxes[0].text, QStringLiteral("inside"));
    // Once the inner scope ends, the fixture's sink receives boxes again and the inner one gets
    // nothing more.
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("outside"));
}

}  // namespace
}  // namespace merota
