/*
 * Tests the error log. Each LogError call appends one CRLF-terminated line to a dated Log file
 * under the mlog folder of the program folder last given to setLogProgramFolder. The line breaks
 * in the text become blanks, and the name from setActiveWindowNameProvider is appended as
 * "(Form:...)". The fixture points the log at a fresh temporary directory. TearDown clears both
 * settings because they are held outside the fixture and would carry over into the next test.
 */
#include "common/errorlog.h"

#include "common/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merota {
namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setLogProgramFolder(dir_.path());
    }
    void TearDown() override {
        setActiveWindowNameProvider({});
        setLogProgramFolder(QString());
    }

    // The entries of the only log file under programFolder/mlog, with the stamp
    // cut off after checking that its date is the one in the file name.
    static QStringList entries(const QString& programFolder) {
        const QDir mlog(programFolder + QStringLiteral("/mlog"));
        const QStringList files = mlog.entryList({QStringLiteral("Log*.txt")}, QDir::Files);
        if (files.size() != 1) {
            ADD_FAILURE() << "expected one log file in " << mlog.path().toStdString() << ", found "
                          << files.size();
            return {};
        }
        QFile file(mlog.filePath(files.front()));
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << files.front().toStdString();
            return {};
        }
        const QString content = QString::fromUtf8(file.readAll());
        // Every entry must end in CRLF, so the split leaves one empty piece after the last
        // separator, which removeLast drops.
        EXPECT_TRUE(content.endsWith(QStringLiteral("\r\n")));
        QStringList lines = content.split(QStringLiteral("\r\n"));
        lines.removeLast();

        // The stamp is the date, the time and the fixed ">ERROR(obj):" tag. Its three date groups
        // are compared with the file name, so a line stamped 2024-01-08 must sit in
        // Log20240108.txt.
        static const QRegularExpression stamp(
            QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d) \\d\\d:\\d\\d:\\d\\d >ERROR\\(obj\\):"));
        QStringList result;
        for (const QString& line : lines) {
            const QRegularExpressionMatch m = stamp.match(line);
            if (!m.hasMatch()) {
                ADD_FAILURE() << "bad line: " << line.toStdString();
                continue;
            }
            EXPECT_EQ(files.front(), QStringLiteral("Log") + m.captured(1) + m.captured(2) + m.captured(3) +
                                         QStringLiteral(".txt"));
            // Only the text after the tag is returned, so the tests can compare messages without
            // knowing the clock.
            result << line.mid(m.capturedLength());
        }
        return result;
    }

    QTemporaryDir dir_;
};

TEST_F(ErrorLogTest, TwoLineTextBecomesOneLineWithTheActiveWindow) {
    setActiveWindowNameProvider([] { return QStringLiteral("F_JobNT"); });
    // Leading and trailing blanks are trimmed and the CRLF becomes one blank, which gives a single
    // entry.
    LogError(QStringLiteral("  first line\r\nsecond line  "));
    EXPECT_EQ(entries(dir_.path()), QStringList{QStringLiteral("first line second line (Form:F_JobNT)")});
}

TEST_F(ErrorLogTest, EntriesAppendAndEveryLineBreakBecomesABlank) {
    // A lone CR and a lone LF each become a blank, and non-ASCII text survives the UTF-8 round
    // trip. With no provider set, the form name is empty.
    LogError(QStringLiteral("čas\rb\nc"));
    LogError(QStringLiteral("second"));
    EXPECT_EQ(entries(dir_.path()),
              (QStringList{QStringLiteral("čas b c (Form:)"), QStringLiteral("second (Form:)")}));
}

TEST_F(ErrorLogTest, FolderIsCreatedWithParentsAndFollowsTheProgramFolder) {
    const QString first = dir_.filePath(QStringLiteral("a/b"));
    // The nested folders a/b do not exist yet and must be created.
    setLogProgramFolder(first);
    LogError(QStringLiteral("one"));
    const QString second = dir_.filePath(QStringLiteral("c"));
    // Each entry goes to the folder set at the moment of the call, not to the one used first.
    setLogProgramFolder(second);
    LogError(QStringLiteral("two"));
    EXPECT_EQ(entries(first), QStringList{QStringLiteral("one (Form:)")});
    EXPECT_EQ(entries(second), QStringList{QStringLiteral("two (Form:)")});
}

TEST_F(ErrorLogTest, AnUnwritableFolderLosesTheEntrySilently) {
    QFile blocker(dir_.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setLogProgramFolder(blocker.fileName());  // "mlog" cannot be made under a file
    // A folder that cannot be made must neither throw nor leave anything behind; the entry is
    // simply dropped.
    EXPECT_NO_THROW(LogError(QStringLiteral("lost")));
    EXPECT_FALSE(QFileInfo::exists(blocker.fileName() + QStringLiteral("/mlog")));
}

}  // namespace
}  // namespace merota
