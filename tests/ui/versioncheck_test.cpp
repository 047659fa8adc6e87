// The new-version check against a local FTP server that the test starts
// itself (python3-pyftpdlib, installed by scripts/deps), on 127.0.0.1.
#include "db/versioncheck.h"

#include "common/messages.h"
#include "common/messagetable.h"
#include "engine/core/jobunit.h"
#include "ui/main/graf.h"
#include "ui/language/langdialog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace merota {
namespace {

// Python program for a throw-away FTP server. It has one account whose home is the folder given as
// its first argument, with list and read permissions only (elr). It waits only 0.1 s after a
// failed login and listens on a port the system picks. The port number is printed as the first
// output line so the test can read it.
const char* const kServer = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
auth = DummyAuthorizer()
auth.add_user("merota", "secret", sys.argv[1], perm="elr")
FTPHandler.authorizer = auth
FTPHandler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

// A port on which nothing listens.
int ClosedPort() {
    // Port 0 lets the system pick a free port. Closing the server at once leaves that port with
    // nothing listening, which gives the refused-connection case.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    return port;
}

// One FTP server serves the whole suite: it is started before the first test and killed after the
// last. Its files sit in a temporary folder whose pub subfolder is the directory the checks read.
class VersionCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        QDir(dir_->path()).mkdir(QStringLiteral("pub"));
        server_ = new QProcess;
        // The Debian interpreter, which the package installs into (a python3 earlier on PATH may not see it).
        server_->start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QString::fromLatin1(kServer), dir_->path()});
        // The server prints its port once it listens. Waiting up to 15 s for that line allows a
        // slow start, and a port that stays 0 means the start failed.
        if (server_->waitForReadyRead(15000)) port_ = server_->readLine().trimmed().toInt();
        // The process's standard error is kept so that every test's SetUp can show why the server
        // is missing.
        if (port_ == 0) {
            server_->waitForFinished(2000);
            startError_ = QStringLiteral("the local FTP server did not start (is python3-pyftpdlib installed? "
                                         "scripts/deps installs it): ") +
                          QString::fromLocal8Bit(server_->readAllStandardError());
        }
    }
    static void TearDownTestSuite() {
        // The server is killed and waited for before the process object and the folder it serves
        // are deleted.
        server_->kill();
        server_->waitForFinished(5000);
        delete server_;
        delete dir_;
    }
    // When the server did not come up, every test of this fixture fails at once with the saved
    // reason instead of running into connection time-outs.
    void SetUp() override { ASSERT_GT(port_, 0) << startError_.toStdString(); }

    // Settings that reach the local server. Tests copy them and change one field to provoke a
    // failure, and the 3 s connect time-out keeps failing cases short.
    static VersionSettings settings() {
        VersionSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port_;
        s.user = QStringLiteral("merota");
        s.password = QStringLiteral("secret");
        s.dir = QStringLiteral("pub");
        s.page = QStringLiteral("http://127.0.0.1/download?m=4EN");
        s.connectTimeoutMs = 3000;
        return s;
    }
    // Replaces the page that the check downloads from the pub directory, so each case decides what
    // version the server publishes.
    static void publish(const QString& page) {
        QFile f(QDir(dir_->path()).filePath(QStringLiteral("pub/a4en.php")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(page.toUtf8());
    }
    // The boxes of one check: fetched from the server, reported as pHide says.
    std::vector<RecordingSink::Box> check(const VersionSettings& s, const QString& own, int pHide,
                                          bool* opened = nullptr) {
        // A fresh sink per call keeps each check's boxes apart. Setting answer to true makes a
        // question box answer yes, so the new-version question runs the callback that sets
        // *opened.
        auto sink = std::make_shared<RecordingSink>();
        sink->answer = true;
        ScopedMessageSink guard(sink);
        const FtpResult r = FtpFetch(s);
        // ReportVersionCheck picks the boxes from the fetch result, the own version and pHide. The
        // callback is the action taken on a yes, made visible here through opened.
        ReportVersionCheck(r, own, pHide, messages_, [opened] {
            if (opened) *opened = true;
        });
        return sink->boxes;
    }
    // Texts of the caught boxes, in the order they were raised.
    static QStringList texts(const std::vector<RecordingSink::Box>& boxes) {
        QStringList out;
        for (const auto& b : boxes) out << b.text;
        return out;
    }

    // The three message keys whose texts appear in the expected boxes below, with their base
    // English texts.
    MessageTable messages_{{"91m", "New version is available"},
                           {"92m", "New version not available"},
                           {"93m", "Open web page for download?"}};
    // Static inline members hold the suite-wide server state that SetUpTestSuite sets and every
    // test of the fixture shares.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QProcess* server_ = nullptr;
    static inline int port_ = 0;
    static inline QString startError_;
};

TEST(PublishedVersion, FindsTheNumberAfterAnyMarker) {
    // The marker may vary in spacing and punctuation, as the first three cases show. A "(version
    // 5)" form, or a page with no marker, yields an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"<td>Merota.zip, (ver.: 5.8.0.0)</td>", "5.8.0.0"},
        {"Merota.zip,(ver. 5.8.1.0) and Merota.zip, (ver.: 9.9.9.9)", "9.9.9.9"},
        {"x Merota.zip  (ver.:5.7.8.0 ) y", "5.7.8.0"},
        {"Merota.zip (version 5)", ""},
        {"nothing here", ""},
    };
    for (const auto& [page, version] : cases)
        EXPECT_EQ(PublishedVersion(QString::fromLatin1(page)), QString::fromLatin1(version)) << page;
}

TEST(CompareVersions, ComparesThePartsAsNumbers) {
    // Parts are compared as numbers, so 10 beats 9 in the second part although "10" sorts before
    // "9" as text.
    EXPECT_GT(CompareVersions(QStringLiteral("5.10.0.0"), QStringLiteral("5.9.0.0")), 0);
    EXPECT_GT(CompareVersions(QStringLiteral("5.7.8.0"), QStringLiteral("5.7.7.2")), 0);
    // A missing fourth part compares equal to a 0.
    EXPECT_EQ(CompareVersions(QStringLiteral("5.7.8"), QStringLiteral("5.7.8.0")), 0);
    EXPECT_LT(CompareVersions(QStringLiteral("0.1.0.0"), QStringLiteral("5.7.8.0")), 0);
}

TEST(AppVersion, HasFourParts) {
    // Only the count of dot-separated parts is checked, so the test holds whatever the program's
    // version is.
    EXPECT_EQ(GetAppVersionStr().split(QLatin1Char('.')).size(), 4);
}

TEST(VersionSettingsFile, OnlyTheVersionSectionNamesAHost) {
    // A host in another section does not count: without a [Version] section the settings stay
    // disabled.
    EXPECT_FALSE(ParseVersionSettings(QStringLiteral("[MySQL]\nMYSQL=1\nhost=db\n")).enabled());
    // Keys in [Version] are read whatever their case (Host) and with spaces around '='. Both CRLF
    // and LF line ends work, and the host entries in [MySQL] and [Other] around it are ignored.
    const VersionSettings s = ParseVersionSettings(
        QStringLiteral("[MySQL]\nhost=db\n[Version]\r\nHost = ftp.example.org\r\nport=2121\r\nuser=u\r\n"
                       "password=p\r\ndir=/pub/x\r\npage=http://example.org/?m=4EN\r\nconnecttimeout=500\r\n[Other]\nhost=z\n"));
    EXPECT_EQ(s.host, QStringLiteral("ftp.example.org"));
    EXPECT_EQ(s.port, 2121);
    EXPECT_EQ(s.user, QStringLiteral("u"));
    EXPECT_EQ(s.password, QStringLiteral("p"));
    EXPECT_EQ(s.dir, QStringLiteral("/pub/x"));
    EXPECT_EQ(s.page, QStringLiteral("http://example.org/?m=4EN"));
    EXPECT_EQ(s.connectTimeoutMs, 500);
}

TEST_F(VersionCheck, TheBoxesFollowThePublishedVersionAndPHide) {
    const QString question =
        QStringLiteral("New version is available (5.7.7.2->5.7.8.0)\nOpen web page for download?");
    struct Case {
        const char* page;
        const char* own;
        int pHide;
        QStringList boxes;
    };
    // With a newer published version, pHide 0 and 1 both ask the question and 2 shows nothing. An
    // equal or older version, or a page without a marker, is reported only at pHide 0. A version
    // that is not four numbers is never newer and is explained only at pHide 0.
    const Case cases[] = {
        {"<b>Merota.zip, (ver.: 5.7.8.0)</b>", "5.7.7.2", 0, {question}},
        {"<b>Merota.zip, (ver.: 5.7.8.0)</b>", "5.7.7.2", 1, {question}},
        {"<b>Merota.zip, (ver.: 5.7.8.0)</b>", "5.7.7.2", 2, {}},
        {"Merota.zip, (ver.: 5.7.8.0)", "5.7.8.0", 0, {QStringLiteral("New version not available")}},
        {"Merota.zip, (ver.: 5.7.8.0)", "5.7.8.0", 1, {}},
        {"Merota.zip, (ver.: 5.7.8.0)", "5.7.8.0", 2, {}},
        {"Merota.zip, (ver.: 5.9.0.0)", "5.10.0.0", 0, {QStringLiteral("New version not available")}},
        {"Merota.zip, (ver.: 5.10.0.0)", "5.9.0.0", 1,
         {QStringLiteral("New version is available (5.9.0.0->5.10.0.0)\nOpen web page for download?")}},
        {"a page without the marker", "5.7.7.2", 0, {QStringLiteral("The download page names no version.")}},
        {"a page without the marker", "5.7.7.2", 1, {}},
        // Not four numbers: never newer, whatever a comparison as text would say.
        {"Merota.zip, (ver.: 5.x.0.0)", "5.7.7.2", 1, {}},
        {"Merota.zip, (ver.: 6.0)", "5.7.7.2", 1, {}},
        {"Merota.zip, (ver.: 5.8.0.0 beta)", "5.7.7.2", 1, {}},
        {"Merota.zip, (ver.: 5.8.0.0.1)", "5.7.7.2", 1, {}},
        {"Merota.zip, (ver.: 6.0)", "5.7.7.2", 0,
         {QStringLiteral("The download page names the version \"6.0\", which is not four numbers: it cannot be "
                         "compared with 5.7.7.2.")}},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same page file before its check, so all cases run one after
        // another against the one server.
        publish(QString::fromLatin1(c.page));
        bool opened = false;
        EXPECT_EQ(texts(check(settings(), QString::fromLatin1(c.own), c.pHide, &opened)), c.boxes)
            << c.page << " own " << c.own << " pHide " << c.pHide;
        // opened must be set exactly when the first box is the new-version question, because the
        // sink answers yes to it.
        EXPECT_EQ(opened, !c.boxes.isEmpty() && c.boxes[0].startsWith(QStringLiteral("New version is")));
    }
}

TEST_F(VersionCheck, AnUnreachableServerOrARefusedLoginIsAConnectionError) {
    const QStringList shown{QStringLiteral("connection error!"),
                            QStringLiteral("Check new version error (FTP connect error)")};
    // There are two ways to fail: a port with nothing listening and a wrong password. Both give
    // the same two boxes at pHide 0.
    VersionSettings closed = settings();
    closed.port = ClosedPort();
    VersionSettings refused = settings();
    refused.password = QStringLiteral("wrong");
    for (const VersionSettings& s : {closed, refused}) {
        EXPECT_EQ(texts(check(s, QStringLiteral("5.7.7.2"), 0)), shown);
        // At pHide 1 and 2 even connection errors show no box.
        EXPECT_TRUE(check(s, QStringLiteral("5.7.7.2"), 1).empty());
        EXPECT_TRUE(check(s, QStringLiteral("5.7.7.2"), 2).empty());
    }
}

// A server that takes the connection and never answers (as where packets are
// dropped): the check gives up after its connect time-out, as a connection error.
TEST_F(VersionCheck, ASilentServerEndsAtTheConnectTimeOut) {
    // The test never reads or writes on this socket, so the client connects and then waits for a
    // greeting that never comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    VersionSettings s = settings();
    s.port = silent.serverPort();
    // A 700 ms time-out keeps the test short; the boxes must match those of an unreachable server.
    s.connectTimeoutMs = 700;
    EXPECT_EQ(texts(check(s, QStringLiteral("5.7.7.2"), 0)),
              (QStringList{QStringLiteral("connection error!"),
                           QStringLiteral("Check new version error (FTP connect error)")}));
}

TEST_F(VersionCheck, AMissingFileIsAnFtpError) {
    VersionSettings s = settings();
    s.dir = QStringLiteral("nowhere");
    // A directory that does not exist on the server makes the fetch fail after a successful login.
    // The first box is an error starting with "FTP:", followed by the same summary box that a
    // connection error ends with.
    const auto boxes = check(s, QStringLiteral("5.7.7.2"), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("FTP:")));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Check new version error (FTP connect error)"));
}

// The main window downloads off its thread and asks on it; the version
// window checks once each time it is opened.
TEST_F(VersionCheck, TheVersionWindowChecksOncePerOpening) {
    publish(QStringLiteral("Merota.zip, (ver.: 0.0.0.1)"));
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink guard(sink);
    TF_JobUnit engine;
    TF_Graf window(&engine);

    // No host: nothing is fetched, no box; the window says that no check is configured.
    window.imVersionClick();
    EXPECT_FALSE(window.VersionCheckRunning());
    EXPECT_EQ(window.F_Version->lbCheck->text(),
              QStringLiteral("No check for a new version is configured: Merota.ini has no host= in a [Version] "
                             "section."));
    EXPECT_TRUE(sink->boxes.empty());
    window.F_Version->hide();

    // Giving the window the local server's settings enables the check for the next opening.
    window.fVersion = settings();
    // The spy waits for versionCheckDone, which ends one check; up to 20 s is allowed for the FTP
    // round trip.
    QSignalSpy done(&window, &TF_Graf::versionCheckDone);
    window.imVersionClick();
    EXPECT_TRUE(window.F_Version->lbVersion->text().startsWith(QStringLiteral("Version ")));
    EXPECT_EQ(window.F_Version->lbCheck->text(), QStringLiteral("Checks for a new version on 127.0.0.1."));
    ASSERT_TRUE(done.wait(20000));
    ASSERT_EQ(sink->boxes.size(), 1u);
    EXPECT_EQ(sink->boxes[0].text, QStringLiteral("New version not available"));
    // The box closing activates the window again: no second check.
    window.F_Version->activateWindow();
    // Half a second with no signal, and still only one box, shows that reactivating the window
    // starts no check.
    EXPECT_FALSE(done.wait(500));
    EXPECT_EQ(sink->boxes.size(), 1u);

    // Opened again: one more check.
    window.F_Version->hide();
    // Hiding the window and opening it again through imVersionClick counts as a new opening, so a
    // second box follows.
    window.imVersionClick();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(sink->boxes.size(), 2u);
}

}  // namespace
}  // namespace merota
