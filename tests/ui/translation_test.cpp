// The translation of the real windows on the offscreen platform: the start-up
// pass records their texts, an imported language file changes what they show.
#include "ui/language/translation.h"

#include "common/messages.h"
#include "db/language.h"
#include "engine/core/jobunit.h"
#include "testdb.h"
#include "ui/main/graf.h"
#include "ui/language/langdialog.h"
#include "ui/scheduling/savedialog.h"
#include "ui/scheduling/startdialog.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace merota {
namespace {

using test::Rows;

// Each test starts from empty tlang and tlangtrans tables and a main window joined to the engine
// and a start dialog. Language files go into a temporary folder. The start-up pass then records
// the windows' texts and applies the stored translation.
class Translation : public test::DatabaseSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Emptying both tables first means every id and row the tests look at comes from this
        // set-up's own pass.
        db_->exec(QStringLiteral("delete from tlang; delete from tlangtrans;"));
        engine_.setDatabase(db_->db(), kServerMySql);
        // The start dialog is given to the window before the pass below, so its texts are recorded
        // too; the first test finds the F_Start caption.
        window_.setStartDialog(&start_);
        // fPath ends in a slash because file names are joined to it directly. LoadLang and the
        // dialog's exports both take their folder from it, as the last test shows by changing it.
        window_.fPath = dir_.path() + QLatin1Char('/');
        tr().setDatabase(db_->db());
        // The start-up pass runs in a fixed order. WriteTRObj records the texts, and DeleteOldTR
        // removes rows that are not kept, such as separator captions. Translate(false) then
        // applies whatever translation is stored.
        tr().WriteTRObj();
        tr().DeleteOldTR();
        tr().Translate(false);
    }
    // The translation object is reached through the main window, whose texts the imports change.
    TTranslation& tr() { return *window_.translation(); }
    // Looks up the id the start-up pass gave one recorded text, which is the number a language
    // file line names. It returns 0 when no row matches or the query fails, and line() turns that
    // into a test failure.
    int idOf(const QString& form, const QString& comp, const QString& prop) {
        QSqlQuery q(db_->db());
        q.prepare(QStringLiteral("select tr_id from tlang where tr_form=:f and tr_comp=:c and tr_prop=:p"));
        q.bindValue(QStringLiteral(":f"), form);
        // A null component stands for the form's own caption. It is bound as an empty string
        // because those rows are stored with '' there, as the has() checks with "" show.
        q.bindValue(QStringLiteral(":c"), comp.isNull() ? QStringLiteral("") : comp);
        q.bindValue(QStringLiteral(":p"), prop);
        if (!q.exec() || !q.next()) return 0;
        return q.value(0).toInt();
    }
    // Writes a language file, named as LanguageFileName gives it for the code, into the folder
    // fPath names. Lines are joined with CRLF and the text is written as UTF-8.
    void writeFile(const QString& code, const QStringList& lines) {
        QFile f(dir_.filePath(LanguageFileName(code)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    }
    // Builds one line in the form the importer reads: the id, the text in single quotes, and a
    // //Form: remark with form and component. For example, id 12 for F_Graf.imZoom caption with
    // Lupe gives "  12='Lupe'  //Form:F_Graf.imZoom".
    QString line(const QString& form, const QString& comp, const QString& prop, const QString& text) {
        const int id = idOf(form, comp, prop);
        // A text that was never recorded still yields a line, with id 0, but the test is marked
        // failed here.
        EXPECT_GT(id, 0) << form.toStdString() << "." << comp.toStdString() << " " << prop.toStdString();
        return QStringLiteral("  %1='%2'  //Form:%3.%4").arg(id).arg(text, form, comp);
    }
    // Texts of the boxes of one kind that the recording sink has caught since it was last cleared,
    // in the order they were raised.
    QStringList texts(BoxKind kind) const {
        QStringList out;
        for (const auto& b : sink_->boxes)
            if (b.kind == kind) out << b.text;
        return out;
    }

    QTemporaryDir dir_;
    // Members are built in declaration order. The sink and its guard come first, so boxes raised
    // while the windows are built are caught. engine_ precedes window_, and window_ precedes
    // save_, because each later one is given a pointer to the earlier.
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    TF_JobUnit engine_;
    TF_Start start_;
    TF_Graf window_{&engine_};
    TF_Save save_{&engine_, &window_};
};

TEST_F(Translation, StartUpRecordsEveryKindOnceWithoutSeparators) {
    const QSqlDatabase db = db_->db();
    // True when tlang holds at least one row for this form, component, class name and property.
    auto has = [&](const char* form, const char* comp, const char* typ, const char* prop) {
        return !Rows(db, QStringLiteral("select tr_val from tlang where tr_form='%1' and tr_comp='%2' and "
                                        "tr_typ='%3' and tr_prop='%4'")
                             .arg(QLatin1String(form), QLatin1String(comp), QLatin1String(typ), QLatin1String(prop)))
                    .isEmpty();
    };
    EXPECT_TRUE(has("F_Graf", "", "TForm", "caption"));
    EXPECT_TRUE(has("F_Graf", "imZoom", "TMenuItem", "caption"));
    EXPECT_TRUE(has("F_Graf", "imZoom", "TImage", "hint"));
    // List texts are recorded one row per key: key 25m of the main window's list is property
    // txt.25m.
    EXPECT_TRUE(has("F_Graf", "MsgList", "TValueListEditor", "txt.25m"));
    EXPECT_TRUE(has("F_JobUnit", "MsgList", "TValueListEditor", "txt.1m"));
    EXPECT_TRUE(has("F_Lang", "btImport", "TButton", "caption"));
    EXPECT_TRUE(has("F_Graf", "shStopIndex", "TShape", "hint"));
    EXPECT_TRUE(has("F_Start", "", "TForm", "caption"));
    // The windows' own components are theirs: the dialog's button is not the main window's.
    EXPECT_FALSE(has("F_Graf", "btImport", "TButton", "caption"));

    // A second start changes nothing; a separator caption put in by hand goes.
    const QStringList before = Rows(db, QStringLiteral("select tr_id from tlang order by tr_id"));
    // One row is a hint for a recorded menu item, which the pass keeps, and the other is a '-'
    // caption, which is a menu separator.
    db_->exec(QStringLiteral("insert into tlang (tr_form, tr_comp, tr_typ, tr_prop, tr_val) values "
                             "('F_Graf', 'imZoom', 'TMenuItem', 'hint', 'x'),"
                             "('F_Graf', 'N5', 'TMenuItem', 'caption', '-')"));
    tr().WriteTRObj();
    tr().DeleteOldTR();
    const QStringList after = Rows(db, QStringLiteral("select tr_id from tlang order by tr_id"));
    // Two rows were put in and one was removed, so there is exactly one more row than before the
    // second pass.
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(Rows(db, QStringLiteral("select 1 from tlang where tr_comp='N5'")).isEmpty());
}

TEST_F(Translation, AnImportedFileChangesEveryWindowAndANewOneReplacesIt) {
    // The grid's columns exist once the window has been shown.
    save_.show();
    // Processing events lets the show finish, so the grid's columns exist before the title.1 id is
    // looked up.
    QCoreApplication::processEvents();
    save_.hide();
    ASSERT_GT(idOf(QStringLiteral("F_Save"), QStringLiteral("DBGrid1"), QStringLiteral("title.1")), 0);

    // Seven lines name recorded ids. "no line" has no '=' and "0='zero'" names id 0, so the report
    // below counts 7 of 9.
    writeFile(QStringLiteral("DE"),
              {line(QStringLiteral("F_Graf"), QString(), QStringLiteral("caption"), QStringLiteral("Planer")),
               line(QStringLiteral("F_Graf"), QStringLiteral("imZoom"), QStringLiteral("caption"), QStringLiteral("Lupe ...")),
               line(QStringLiteral("F_Graf"), QStringLiteral("imZoom"), QStringLiteral("hint"), QStringLiteral("Lupe")),
               line(QStringLiteral("F_Graf"), QStringLiteral("MsgList"), QStringLiteral("txt.25m"), QStringLiteral("Kein Auftrag^gewählt")),
               line(QStringLiteral("F_JobUnit"), QStringLiteral("MsgList"), QStringLiteral("txt.1m"), QStringLiteral("Feld fehlt")),
               line(QStringLiteral("F_Save"), QStringLiteral("DBGrid1"), QStringLiteral("title.1"), QStringLiteral("Bezeichnung")),
               line(QStringLiteral("F_Lang"), QStringLiteral("btImport"), QStringLiteral("caption"), QStringLiteral("Importieren")),
               QStringLiteral("no line"), QStringLiteral("0='zero'")});
    // LoadLang returns true on success; it reports through the sink an information box for the
    // language and one with the file's line count.
    ASSERT_TRUE(tr().LoadLang(window_.fPath, QStringLiteral("DE"), window_.messages()));
    EXPECT_EQ(texts(BoxKind::Information),
              (QStringList{QStringLiteral("DE import language was successful"),
                           QStringLiteral("\"LanguageMerotaDE.txt\": Imported line count 7/9")}));

    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Planer"));
    EXPECT_EQ(window_.command(QStringLiteral("imZoom"))->text(), QStringLiteral("Lupe ..."));
    EXPECT_EQ(window_.command(QStringLiteral("imZoom"))->toolTip(), QStringLiteral("Lupe"));
    // A ^ in the file's text becomes a line break in the message table.
    EXPECT_EQ(window_.messages().text(QStringLiteral("25m")), QStringLiteral("Kein Auftrag\ngewählt"));
    // The same import also translates the engine's own message table, not only the window's.
    EXPECT_EQ(engine_.messages().text(QStringLiteral("1m")), QStringLiteral("Feld fehlt"));
    EXPECT_EQ(window_.F_Lang->btImport->text(), QStringLiteral("Importieren"));
    // The dialog sets its titles again each time it opens: the translation follows.
    save_.show();
    QCoreApplication::processEvents();
    // The header is read from Query1, the model behind the grid, after the dialog has set its
    // titles on the new show.
    EXPECT_EQ(save_.Query1->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Bezeichnung"));
    save_.hide();

    // A new language drops the previous one completely.
    writeFile(QStringLiteral("FR"),
              {line(QStringLiteral("F_Graf"), QStringLiteral("imZoom"), QStringLiteral("hint"), QStringLiteral("Loupe"))});
    ASSERT_TRUE(tr().LoadLang(window_.fPath, QStringLiteral("FR"), window_.messages()));
    // Reading tlangtrans directly checks the stored translation itself, not only what the windows
    // show.
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select tra_val from tlangtrans")), QStringList{QStringLiteral("Loupe")});

    // Back to the base texts by a double click on the dialog's label.
    window_.F_Lang->show();
    QTest::mouseDClick(window_.F_Lang->Label1, Qt::LeftButton);
    // The double click restores the base texts without closing the language dialog.
    EXPECT_TRUE(window_.F_Lang->isVisible());
    EXPECT_EQ(window_.command(QStringLiteral("imZoom"))->toolTip(), QStringLiteral("Zoom"));
    // Only the title's fixed start is compared, because the whole title is longer than those 11
    // characters.
    EXPECT_EQ(window_.windowTitle().left(11), QStringLiteral("Merota ver."));
}

// The top-level menus, and the items a menu makes itself, are recorded and
// translated like the window's other texts, and go back to the base texts.
TEST_F(Translation, MenusAreRecordedAndTranslated) {
    // Each pair is a component name and its base caption. cbPixView may be an action rather than a
    // menu, which is why shown() also looks for a QAction.
    const std::pair<const char*, const char*> menus[] = {
        {"File1", "File"},           {"Edit1", "Edit"},
        {"Jobs1", "Jobs"},           {"Scheduling1", "Scheduling"},
        {"Moveoperations1", "Move operations"}, {"Rescheduled1", "Rescheduled"},
        {"View1", "View"},           {"Statistics1", "Statistics"},
        {"About1", "About"},         {"cbPixView", "Days filter (compressed time axis)"},
    };
    // Reads what the window shows for a component: the title of a QMenu with that object name,
    // else the text of a QAction, else "(none)". That last value makes a missing component fail
    // with a readable value.
    const auto shown = [this](const char* comp) {
        if (auto* m = window_.findChild<QMenu*>(QString::fromLatin1(comp))) return m->title();
        auto* a = window_.findChild<QAction*>(QString::fromLatin1(comp));
        return a ? a->text() : QStringLiteral("(none)");
    };
    QStringList lines;
    for (const auto& [comp, title] : menus) {
        // Comparing with a one-element list proves each caption is recorded exactly once, with the
        // base text as its value.
        EXPECT_EQ(Rows(db_->db(), QStringLiteral("select tr_val from tlang where tr_form='F_Graf' and tr_comp='%1' "
                                                 "and tr_typ='TMenuItem' and tr_prop='caption'")
                                      .arg(QLatin1String(comp))),
                  QStringList{QString::fromLatin1(title)})
            << comp;
        // Each translation is the base caption with "DE " in front, for example "DE File" for
        // File1, so the shown text proves where it came from.
        lines << line(QStringLiteral("F_Graf"), QString::fromLatin1(comp), QStringLiteral("caption"),
                      QStringLiteral("DE ") + QString::fromLatin1(title));
    }
    writeFile(QStringLiteral("DE"), lines);
    ASSERT_TRUE(tr().LoadLang(window_.fPath, QStringLiteral("DE"), window_.messages()));
    for (const auto& [comp, title] : menus)
        EXPECT_EQ(shown(comp), QStringLiteral("DE ") + QString::fromLatin1(title)) << comp;

    // UseOriginalLanguage on the window brings back every base caption checked here, menus
    // included.
    window_.UseOriginalLanguage();
    for (const auto& [comp, title] : menus) EXPECT_EQ(shown(comp), QString::fromLatin1(title)) << comp;
}

TEST_F(Translation, AFailedOrMissingImportKeepsTheLanguageInUse) {
    writeFile(QStringLiteral("DE"),
              {line(QStringLiteral("F_Graf"), QStringLiteral("imZoom"), QStringLiteral("hint"), QStringLiteral("Lupe"))});
    ASSERT_TRUE(tr().LoadLang(window_.fPath, QStringLiteral("DE"), window_.messages()));
    // Boxes from the successful DE import are cleared, so the checks below see only the failed
    // imports.
    sink_->boxes.clear();

    // A file that cannot be read (here a folder of that name).
    ASSERT_TRUE(QDir(dir_.path()).mkdir(LanguageFileName(QStringLiteral("CZ"))));
    EXPECT_FALSE(tr().LoadLang(window_.fPath, QStringLiteral("CZ"), window_.messages()));
    ASSERT_EQ(texts(BoxKind::Error).size(), 1u);
    EXPECT_TRUE(texts(BoxKind::Error)[0].startsWith(
        QStringLiteral("\"LanguageMerotaCZ.txt\": import language failed, the language in use is kept")));
    EXPECT_TRUE(texts(BoxKind::Information).isEmpty());

    // With no HU file at all, the result is a warning box rather than an error box, and LoadLang
    // still returns false.
    EXPECT_FALSE(tr().LoadLang(window_.fPath, QStringLiteral("HU"), window_.messages()));
    EXPECT_EQ(texts(BoxKind::Warning), QStringList{QStringLiteral("\"LanguageMerotaHU.txt\" file not exists")});

    // After both failures the DE translation is still stored in tlangtrans and still shown on the
    // window.
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select tra_val from tlangtrans")), QStringList{QStringLiteral("Lupe")});
    EXPECT_EQ(window_.command(QStringLiteral("imZoom"))->toolTip(), QStringLiteral("Lupe"));
}

TEST_F(Translation, TheDialogsExportsSayWhatHappened) {
    window_.F_Lang->show();
    // btCreate writes the XX file into fPath, reports it in an information box and closes the
    // dialog.
    QTest::mouseClick(window_.F_Lang->btCreate, Qt::LeftButton);
    EXPECT_FALSE(window_.F_Lang->isVisible());
    EXPECT_EQ(texts(BoxKind::Information),
              QStringList{QStringLiteral("\"LanguageMerotaXX.txt\" file was created (for translate)")});
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("LanguageMerotaXX.txt"))));

    // A folder that cannot be written: an error, and no success.
    sink_->boxes.clear();
    // fPath now names a subfolder that does not exist, so the export has nowhere to create its
    // file.
    window_.fPath = dir_.filePath(QStringLiteral("missing/"));
    window_.F_Lang->show();
    QTest::mouseClick(window_.F_Lang->btExport, Qt::LeftButton);
    EXPECT_TRUE(texts(BoxKind::Information).isEmpty());
    ASSERT_EQ(texts(BoxKind::Error).size(), 1u);
    // Only the start of the error text is fixed; whatever follows it is not checked.
    EXPECT_TRUE(texts(BoxKind::Error)[0].startsWith(QStringLiteral("\"LanguageMerotaXX.txt\" file was not created")));
}

}  // namespace
}  // namespace merota
