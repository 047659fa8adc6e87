// The language file and the translation tables, without windows.
#include "db/language.h"

#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merota {
namespace {

using test::Rows;

TEST(LanguageLine, ParsesTheNumberAndTheTextAndIgnoresTheRest) {
    struct Case {
        const char* line;
        int id;  // 0: the line is ignored
        const char* text;
    };
    // An accepted line has a number above zero, an "=" and a quoted non-empty text. A "^" becomes
    // a line break, a blank before it is dropped, and blanks inside the quotes are trimmed. Zero,
    // negative and non-numeric ids, a missing "=" or text, and commented-out lines are all
    // rejected.
    const Case cases[] = {
        {"  125='Zoom'  //Form:F_Graf.imZoom, comptype:TImage, prop:hint, date:1899.12.30 00:00", 125, "Zoom"},
        {"5='First^Second'", 5, "First\nSecond"},
        {"5='First ^Second'", 5, "First\nSecond"},
        // A text holding "//" survives its own export: the comment starts at "//Form:".
        {"7='see http://example.org'  //Form:F_Graf.imHelp, comptype:TImage, prop:hint, date:x", 7,
         "see http://example.org"},
        // Without the comment of an export, a line is cut at the first "//".
        {"8='a' // note", 8, "a"},
        {"9 = ' padded '", 9, "padded"},
        {"0='Zoom'", 0, ""},
        {"-3='Zoom'", 0, ""},
        {"abc='Zoom'", 0, ""},
        {"125 'Zoom'", 0, ""},
        {"125=''", 0, ""},
        {"125=", 0, ""},
        {"// 125='Zoom'", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        TLangEntry e;
        // The entry is checked only when the parse reports success.
        const bool ok = ParseLanguageLine(QString::fromUtf8(c.line), e);
        EXPECT_EQ(ok, c.id != 0) << c.line;
        if (ok) {
            EXPECT_EQ(e.id, c.id) << c.line;
            EXPECT_EQ(e.text, QString::fromUtf8(c.text)) << c.line;
        }
    }
}

TEST(LanguageFile, ReadsUtf8WithOrWithoutMarkUtf16WithMarkAndOldEightBitFiles) {
    // A UTF-8 file gives the same text with or without its byte order mark.
    EXPECT_EQ(DecodeLanguageFile(QByteArray("\xEF\xBB\xBF" "1='\xC5\xA0" "ach'")), QStringLiteral("1='\u0160ach'"));
    EXPECT_EQ(DecodeLanguageFile(QByteArray("1='\xC5\xA0" "ach'")), QStringLiteral("1='\u0160ach'"));
    // The same word in the Central European code page of old files.
    EXPECT_EQ(DecodeLanguageFile(QByteArray("1='\x8A" "ach'")), QStringLiteral("1='\u0160ach'"));
    // A text editor's "Unicode" (UTF-16 with its mark), either byte order.
    EXPECT_EQ(DecodeLanguageFile(QByteArray("\xFF\xFE" "1\0=\0'\0\x60\x01'\0", 12)), QStringLiteral("1='\u0160'"));
    // A UTF-16 file with the big-endian mark decodes like the little-endian one above. The byte
    // count is passed explicitly because the data holds zero bytes.
    EXPECT_EQ(DecodeLanguageFile(QByteArray("\xFE\xFF" "\0" "1\0=\0'\x01\x60\0'", 12)), QStringLiteral("1='\u0160'"));
}

TEST(LanguageFile, CountsEveryLineAndKeepsTheEntriesInOrder) {
    // lineCount counts all three lines, including the unreadable "nothing", while entries holds
    // only the two parsed ones in file order. The trailing CRLF adds no line.
    const TLangFile f = ParseLanguageText(QStringLiteral("1='a'\r\nnothing\r\n2='b'  //Form:x\r\n"));
    EXPECT_EQ(f.lineCount, 3);
    ASSERT_EQ(f.entries.size(), 2);
    EXPECT_EQ(f.entries[0].id, 1);
    EXPECT_EQ(f.entries[1].text, QStringLiteral("b"));
}

TEST(LanguageFile, ExportLineCarriesTheCommentAndTheTranslationOnlyWhenAsked) {
    TLangRow r;
    r.id = 12;
    r.form = QStringLiteral("F_Graf");
    r.comp = QStringLiteral("imZoom");
    r.typ = QStringLiteral("TImage");
    r.prop = QStringLiteral("hint");
    // val has blanks around it and an inner line break. The exported line trims it and writes the
    // break as "^".
    r.val = QStringLiteral(" Zoom\nall ");
    const QString comment = QStringLiteral("  //Form:F_Graf.imZoom, comptype:TImage, prop:hint, date:1899.12.30 00:00");
    // With no translation, both modes write the base text. The comment carries the form,
    // component, type, property and a date, which prints as 1899.12.30 00:00 when none is set.
    EXPECT_EQ(LanguageLine(r, false), QStringLiteral("12='Zoom^all'") + comment);
    EXPECT_EQ(LanguageLine(r, true), QStringLiteral("12='Zoom^all'") + comment);
    r.trans = QStringLiteral("Lupa");
    r.date = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Without the translation flag, the base text is written even once trans is set.
    EXPECT_EQ(LanguageLine(r, false).left(14), QStringLiteral("12='Zoom^all' "));
    // With the flag, the translation replaces the text, the line is indented by two blanks, and
    // the date prints to the minute.
    EXPECT_TRUE(LanguageLine(r, true).startsWith(QStringLiteral("  12='Lupa'  //Form:")));
    EXPECT_TRUE(LanguageLine(r, true).endsWith(QStringLiteral("date:2026.03.04 05:06")));
}

class LanguageTables : public test::DatabaseSuite {
protected:
    // Both tables are emptied before each test because the suite database is shared between tests.
    void SetUp() override { db_->exec(QStringLiteral("delete from tlang; delete from tlangtrans;")); }
    // Returns the tr_id of the row with that component and property, and fails the test when there
    // is none.
    int idOf(const QString& comp, const QString& prop) {
        QSqlQuery q(db_->db());
        q.prepare(QStringLiteral("select tr_id from tlang where tr_comp=:c and tr_prop=:p"));
        q.bindValue(QStringLiteral(":c"), comp);
        q.bindValue(QStringLiteral(":p"), prop);
        EXPECT_TRUE(q.exec() && q.next());
        return q.value(0).toInt();
    }
    // Rows gives one "id text" string per row, ordered by id.
    QStringList translations() { return Rows(db_->db(), QStringLiteral("select tra_id, tra_val from tlangtrans order by tra_id")); }
};

TEST_F(LanguageTables, RecordingInsertsOnceAndDatesOnlyAChange) {
    QSqlDatabase db = db_->db();
    // Recording the same text twice leaves one row, and a text of blanks only is not recorded at
    // all. The stored row has language 0, an empty component and no date.
    ASSERT_TRUE(RecordLangText(db, QStringLiteral("F_Graf"), QString(), QStringLiteral("TForm"),
                               QStringLiteral("caption"), QStringLiteral("Merota")));
    ASSERT_TRUE(RecordLangText(db, QStringLiteral("F_Graf"), QString(), QStringLiteral("TForm"),
                               QStringLiteral("caption"), QStringLiteral("Merota")));
    ASSERT_TRUE(RecordLangText(db, QStringLiteral("F_Graf"), QStringLiteral("lb"), QStringLiteral("TLabel"),
                               QStringLiteral("caption"), QStringLiteral("   ")));
    EXPECT_EQ(Rows(db, QStringLiteral("select tr_lang, tr_form, tr_comp, tr_val, tr_date is null from tlang")),
              QStringList{QStringLiteral("0 F_Graf  Merota 1")});
    // A changed text updates that row in place and now stamps tr_date.
    ASSERT_TRUE(RecordLangText(db, QStringLiteral("F_Graf"), QString(), QStringLiteral("TForm"),
                               QStringLiteral("caption"), QStringLiteral("Merota 2")));
    EXPECT_EQ(Rows(db, QStringLiteral("select tr_val, tr_date is null from tlang")),
              QStringList{QStringLiteral("Merota 2 0")});
}

TEST_F(LanguageTables, CleaningDropsGoneComponentsAndSeparatorCaptions) {
    db_->exec(QStringLiteral(
        "insert into tlang (tr_id, tr_form, tr_comp, tr_typ, tr_prop, tr_val) values "
        "(1, 'F_Graf', 'imZoom', 'TMenuItem', 'caption', 'Zoom'),"
        "(2, 'F_Graf', 'N1', 'TMenuItem', 'caption', '-'),"
        "(3, 'F_Graf', 'N2', 'TMenuItem', 'caption', ' ... '),"
        "(4, 'F_Graf', 'gone', 'TButton', 'hint', 'Old'),"
        "(5, 'F_Graf', 'N1', 'TMenuItem', 'hint', '-'),"
        "(6, 'F_Gone', 'gone', 'TButton', 'caption', '-')"));
    // The first predicate accepts only F_Graf, the second rejects the component "gone". Rows 2 and
    // 3, separator captions, and row 4, a gone component, are deleted. Row 5 stays because it is a
    // hint, not a caption. Row 6 stays because its form is one the first predicate rejects.
    const int deleted = DeleteOldLangRows(
        db_->db(), [](const QString& form) { return form == QLatin1String("F_Graf"); },
        [](const QString&, const QString& comp) { return comp != QLatin1String("gone"); });
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select tr_id from tlang order by tr_id")),
              (QStringList{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("6")}));
}

TEST_F(LanguageTables, ExportAndImportKeepEveryTextAndANewImportReplacesTheOld) {
    // Row 10's text holds "//" and a comma, and row 11 holds a real line break. Ids 11 and 99
    // already have translations.
    db_->exec(QStringLiteral(
        "insert into tlang (tr_id, tr_form, tr_comp, tr_typ, tr_prop, tr_val) values "
        "(10, 'F_Graf', 'imHelp', 'TImage', 'hint', 'Help, http://example.org'),"
        "(11, 'F_Graf', 'MsgList', 'TValueListEditor', 'txt.25m', 'Job is\nnot selected'),"
        "(12, 'F_Graf', 'imZoom', 'TMenuItem', 'caption', 'Zoom');"
        "insert into tlangtrans values (11, 'Auftrag^fehlt'), (99, 'stale')"));
    QTemporaryDir dir;
    const QString path = dir.filePath(LanguageFileName(QStringLiteral("XX")));
    QString error;
    // Exporting with translations writes one line per tlang row. Row 10 keeps its "//" text, row
    // 11 shows its translation indented, and row 12 ends with the default date.
    ASSERT_TRUE(WriteLanguageFile(db_->db(), path, true, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("10='Help, http://example.org'  //Form:F_Graf.imHelp")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  11='Auftrag^fehlt'  //Form:")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("date:1899.12.30 00:00")));

    // The base export read back as a translation gives every base text again;
    // what the previous import held (11, 99) is gone.
    ASSERT_TRUE(WriteLanguageFile(db_->db(), path, false, &error));
    TLangFile file;
    ASSERT_TRUE(ReadLanguageFile(path, file, &error));
    int count = 0;
    // The import replaces the previous rows, so 99 vanishes and 11 takes its base text. count is
    // the number of rows written.
    ASSERT_TRUE(ReplaceTranslation(db_->db(), file.entries, &count, &error)) << error.toStdString();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(translations(), (QStringList{QStringLiteral("10 Help, http://example.org"),
                                           QStringLiteral("11 Job is\nnot selected"), QStringLiteral("12 Zoom")}));
    // Twice gives the same.
    ASSERT_TRUE(ReplaceTranslation(db_->db(), file.entries, &count, &error));
    EXPECT_EQ(translations().size(), 3);
}

// A file of which no line can be read (another program's file, the wrong
// encoding, an empty one) is refused, and the translation in use stays.
TEST_F(LanguageTables, AFileWithoutALineKeepsTheTranslationInUse) {
    db_->exec(QStringLiteral("insert into tlangtrans values (11, 'Auftrag'), (12, 'Lupe')"));
    const QStringList before = translations();
    QTemporaryDir dir;
    const QString path = dir.filePath(LanguageFileName(QStringLiteral("DE")));
    // The three files are an empty one, one whose lines hold no valid entry (id 0 included) and an
    // ini-style one. Each reads without error but yields no entries.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("no=line\r\nof this file // counts\r\n0='zero'\r\n"),
                                    QByteArray("[Section]\nkey=value\n")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        TLangFile file;
        QString error;
        ASSERT_TRUE(ReadLanguageFile(path, file, &error));
        int count = -1;
        // Replacing with no entries fails with a message and a count of zero, and the earlier rows
        // stay intact.
        EXPECT_FALSE(ReplaceTranslation(db_->db(), file.entries, &count, &error)) << bytes.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(count, 0);
        EXPECT_EQ(translations(), before);
    }
}

TEST_F(LanguageTables, TheLastLineOfAnIdWins) {
    int count = 0;
    QString error;
    // Id 4 appears twice: the later text wins and the count is of distinct ids, here 2.
    ASSERT_TRUE(ReplaceTranslation(db_->db(),
                                   {{4, QStringLiteral("first")}, {5, QStringLiteral("x")}, {4, QStringLiteral("last")}},
                                   &count, &error));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(translations(), (QStringList{QStringLiteral("4 last"), QStringLiteral("5 x")}));
}

TEST_F(LanguageTables, ATextTooLongForTheTableIsNotCountedAndTheRestIsImported) {
    // Shrinking tra_val to five characters makes the server refuse the second text.
    db_->exec(QStringLiteral("alter table tlangtrans modify tra_val varchar(5) null"));
    int count = 0;
    QString error;
    const bool ok = ReplaceTranslation(db_->db(), {{1, QStringLiteral("short")}, {2, QStringLiteral("far too long")}},
                                       &count, &error);
    // The column is widened back before any assertion, because a failing ASSERT would return early
    // and leave the table altered for later tests.
    db_->exec(QStringLiteral("alter table tlangtrans modify tra_val text null"));
    // A row the server refuses is skipped. The call still succeeds and counts only the one that
    // fit.
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(translations(), QStringList{QStringLiteral("1 short")});
}

}  // namespace
}  // namespace merota
