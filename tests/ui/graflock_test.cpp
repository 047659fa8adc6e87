#include "common/fatal.h"
#include "common/messages.h"
#include "db/planninglock.h"
#include "engine/core/jobunit.h"
#include "testdb.h"
#include "ui/main/graf.h"
#include "ui/scheduling/startdialog.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace merota {
namespace {

// Answers each question with what `answer` says, after noting it.
class AskingSink : public MessageSink {
public:
    bool show(BoxKind kind, const QString& text) override {
        boxes.push_back({kind, text});
        return kind == BoxKind::Question && answer && answer();
    }
    std::vector<RecordingSink::Box> boxes;
    std::function<bool()> answer;
};

// The window meets another Merota that plans on its database.
class WindowLockTest : public test::DatabaseSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile ini(dir_.filePath(QStringLiteral("Merota.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(db_->settingsFileText().toUtf8());
        ini.close();
        QString error;
        ASSERT_TRUE(other_->open(db_->settings(), &error)) << error.toStdString();
        ASSERT_EQ(TakePlanningLock(other_->db(), kServerMySql, db_->name(), 0, &error), LockOutcome::Held);
        window_.setStartDialog(&start_);
        window_.fPath = dir_.path() + QLatin1Char('/');
        window_.fLockWaitSeconds = 0;
    }
    QStringList questions() const {
        QStringList list;
        for (const auto& b : sink_->boxes)
            if (b.kind == BoxKind::Question) list << b.text;
        return list;
    }

    QTemporaryDir dir_;
    std::unique_ptr<Connection> other_ = std::make_unique<Connection>(QStringLiteral("t-window-other"));
    std::shared_ptr<AskingSink> sink_ = std::make_shared<AskingSink>();
    ScopedMessageSink guard_{sink_};
    TF_JobUnit engine_;
    TF_Start start_;
    TF_Graf window_{&engine_};
};

TEST_F(WindowLockTest, NoEndsTheProgramBeforeItTouchesTheTables) {
    sink_->answer = [] { return false; };
    EXPECT_THROW(window_.FormActivate(), FatalError);
    ASSERT_EQ(questions().size(), 1);
    EXPECT_TRUE(questions()[0].startsWith(PlanningLockBusyText(db_->name()))) << questions()[0].toStdString();
    EXPECT_TRUE(questions()[0].contains(QLatin1String("Try again?")));
    EXPECT_FALSE(window_.connection().isOpen());
}

TEST_F(WindowLockTest, YesTriesAgainAndGoesOnOnceTheOtherHasEnded) {
    int asked = 0;
    sink_->answer = [&] {
        // The other Merota ends while the second question is open. The server drops
        // a closed connection's lock a moment later; releasing it first makes the
        // retry's answer certain.
        if (++asked == 2) {
            QSqlQuery release(other_->db());
            release.prepare(QStringLiteral("select release_lock(:name)"));
            release.bindValue(QStringLiteral(":name"), PlanningLockName(db_->name()));
            EXPECT_TRUE(release.exec());
            other_.reset();
        }
        return true;
    };
    window_.FormActivate();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(window_.connection().isOpen());
    // The window holds the lock now: a third program is told.
    Connection third(QStringLiteral("t-window-third"));
    QString error;
    ASSERT_TRUE(third.open(db_->settings(), &error));
    EXPECT_EQ(TakePlanningLock(third.db(), kServerMySql, db_->name(), 0, &error), LockOutcome::Busy);
}

QStringList* gWarnings = nullptr;
void KeepWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (gWarnings) *gWarnings << text;
}

// A window that planned closes its connection as the program ends, with
// nothing holding a copy of it: Qt has no "still in use" to say on exit.
TEST_F(WindowLockTest, ClosingTheWindowLeavesNoConnectionInUse) {
    QSqlQuery release(other_->db());
    release.prepare(QStringLiteral("select release_lock(:name)"));
    release.bindValue(QStringLiteral(":name"), PlanningLockName(db_->name()));
    ASSERT_TRUE(release.exec());
    release = QSqlQuery();
    other_.reset();

    TF_JobUnit engine;
    TF_Start start;
    auto window = std::make_unique<TF_Graf>(&engine);
    window->setStartDialog(&start);
    window->fPath = dir_.path() + QLatin1Char('/');
    window->FormActivate();
    ASSERT_TRUE(window->connection().isOpen());

    QStringList warnings;
    gWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
    window.reset();
    qInstallMessageHandler(previous);
    gWarnings = nullptr;
    EXPECT_TRUE(warnings.filter(QStringLiteral("still in use")).isEmpty()) << warnings.join(u'\n').toStdString();
}

}  // namespace
}  // namespace merota
