#pragma once
// The translation tables (tlang, tlangtrans) and the language file, without
// widgets: the windows' side (which component is which kind) is ui/language/translation.

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace merota {

// One translated text of a language file: the tlang row number and its text.
struct TLangEntry {
    int id = 0;
    QString text;
};

struct TLangFile {
    QList<TLangEntry> entries;  // in the order they are stored: a later line of one id wins
    int lineCount = 0;          // every line of the file, counted for the report
};

// A row of tlang, with the imported translation when one is joined.
struct TLangRow {
    int id = 0;
    QString form, comp, typ, prop, val;
    QString trans;   // tra_val; empty without a translation
    QDateTime date;  // invalid when never changed
};

// "LanguageMerota" + code + ".txt".
QString LanguageFileName(const QString& code);

// One line of a language file. A comment starts at the last "//Form:" when the
// line has one (texts may hold "//", as in "http://"), else at the first "//".
// False when the line carries nothing: no "=", a number that is not above 0,
// or an empty text.
bool ParseLanguageLine(const QString& line, TLangEntry& out);

// The bytes of a file a user brings (a language file, a CSV import) as text:
// UTF-16 after its byte-order mark, else UTF-8 (a byte-order mark accepted);
// bytes that are not UTF-8 are read as the Central European 8-bit code page
// of old files.
QString DecodeTextFile(const QByteArray& bytes);
QString DecodeLanguageFile(const QByteArray& bytes);

TLangFile ParseLanguageText(const QString& text);

// One exported line: "[  ]id='text'  //Form:form.comp, comptype:typ, prop:prop, date:yyyy.mm.dd hh:nn".
// `current` writes the translation where there is one, with two leading blanks.
QString LanguageLine(const TLangRow& row, bool current);

// --- tlang / tlangtrans ---

// Records one text of a window (empty comp for the window's caption): inserts
// a new row, or updates tr_val and tr_date when the text changed. Nothing for
// a text that is blank.
bool RecordLangText(QSqlDatabase db, const QString& form, const QString& comp, const QString& typ,
                    const QString& prop, const QString& val);

// Deletes the rows of known windows whose component is gone, and caption rows
// whose base text is empty, "...", "-" or "--". `isForm` tells whether a window
// of that name exists, `hasComponent` whether it has a component of that name.
// Returns the number of rows deleted.
int DeleteOldLangRows(QSqlDatabase db, const std::function<bool(const QString&)>& isForm,
                      const std::function<bool(const QString& form, const QString& comp)>& hasComponent);

// The rows to apply: base texts (`original`) or the rows with a translation,
// whose `trans` carries it.
QList<TLangRow> TranslationRows(QSqlDatabase db, bool original);

// Every tlang row of the base language with its translation, in tr_id order.
QList<TLangRow> LanguageExportRows(QSqlDatabase db);

// Replaces tlangtrans by these entries in one transaction. A refused entry is
// not counted; on any other failure, and when there is no entry or the table
// took none, the old rows stay and `error` says why.
bool ReplaceTranslation(QSqlDatabase db, const QList<TLangEntry>& entries, int* count, QString* error);

// Reads and decodes a language file; false with `error` when it cannot be read.
bool ReadLanguageFile(const QString& path, TLangFile& out, QString* error);

// Writes the export to `path` through a temporary file, so a failed write
// leaves any earlier file whole. `current`: the texts in use.
bool WriteLanguageFile(QSqlDatabase db, const QString& path, bool current, QString* error);

}  // namespace merota
