/*
 * Reads and writes the translations of the windows' texts: tlang holds each window text in the
 * base language, tlangtrans the imported translation by tlang id, and a language file holds lines
 * of the form id='text'. An import goes ReadLanguageFile, then DecodeTextFile, then
 * ParseLanguageText (ParseLanguageLine per line), and ReplaceTranslation swaps the whole of
 * tlangtrans in one transaction. An export goes LanguageExportRows, LanguageLine per row, and
 * WriteLanguageFile. RecordLangText and DeleteOldLangRows keep tlang in step with the windows.
 */
#include "db/language.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QVariant>

#include <algorithm>

namespace merota {

namespace {
// The text is cut to this length before its quotes are stripped, so a longer text loses its
// closing quote and keeps the characters inside it.
constexpr int kTextLimit = 500;
const QString kFormMark = QStringLiteral("//Form:");

QString Trimmed(const QVariant& v) { return v.toString().trimmed(); }
}  // namespace

QString LanguageFileName(const QString& code) {
    return QStringLiteral("LanguageMerota") + code + QStringLiteral(".txt");
}

bool ParseLanguageLine(const QString& rawLine, TLangEntry& out) {
    qsizetype cut = rawLine.lastIndexOf(kFormMark);
    if (cut < 0) cut = rawLine.indexOf(QStringLiteral("//"));
    const QString line = (cut < 0 ? rawLine : rawLine.left(cut)).trimmed();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    bool ok = false;
    // A number that does not parse, and 0 or a negative number, reject the line.
    const int number = line.left(eq).trimmed().toInt(&ok);
    if (!ok || number <= 0) return false;
    QString text = line.mid(eq + 1).trimmed().left(kTextLimit);
    if (text.isEmpty()) return false;
    // Only one quote at each end is blanked and trimmed away, so quotes inside the text stay.
    if (text.startsWith(QLatin1Char('\''))) text[0] = QLatin1Char(' ');
    if (text.endsWith(QLatin1Char('\''))) text[text.size() - 1] = QLatin1Char(' ');
    text = text.trimmed();
    // "^" stands for a line break; one blank before it is dropped first, so "a ^b" becomes "a\nb".
    text.replace(QStringLiteral(" ^"), QStringLiteral("^"));
    text.replace(QLatin1Char('^'), QLatin1Char('\n'));
    // A text that was only quotes, such as "''", is empty at this point.
    if (text.isEmpty()) return false;
    out.id = number;
    out.text = text;
    return true;
}

QString DecodeTextFile(const QByteArray& bytes) {
    // The mark FF FE means little-endian and FE FF big-endian; mid(2) drops the mark before
    // decoding.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);  // drops a byte-order mark
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // This code page can be missing from the Qt build, hence isValid; Latin-1 at the end maps
    // every byte and never fails.
    QStringDecoder old("windows-1250");
    if (old.isValid()) {
        text = old.decode(bytes);
        if (!old.hasError()) return text;
    }
    return QString::fromLatin1(bytes);
}

QString DecodeLanguageFile(const QByteArray& bytes) {
    return DecodeTextFile(bytes);
}

TLangFile ParseLanguageText(const QString& text) {
    TLangFile file;
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file ending in a newline splits into one empty last piece, which is not counted: "a\nb\n"
    // gives lineCount 2. A '\r' left by Windows line ends is trimmed in ParseLanguageLine.
    if (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    file.lineCount = static_cast<int>(lines.size());
    for (const QString& line : lines) {
        TLangEntry e;
        if (ParseLanguageLine(line, e)) file.entries.append(e);
    }
    return file;
}

QString LanguageLine(const TLangRow& row, bool current) {
    const QString trans = row.trans.trimmed();
    const bool translated = current && !trans.isEmpty();
    QString text = translated ? trans : row.val.trimmed();
    // "\r\n" goes first, so one Windows break becomes one '^', not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("^"));
    text.replace(QLatin1Char('\n'), QLatin1Char('^'));
    text.replace(QLatin1Char('\r'), QLatin1Char('^'));
    // A row never changed carries the date-time zero.
    const QDateTime date = row.date.isValid() ? row.date : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // With a translation, id 7 and "Ok" give "  7='Ok'  //Form:..."; ParseLanguageLine trims the
    // two blanks, so the file reads back.
    return (translated ? QStringLiteral("  ") : QString()) + QString::number(row.id) + QStringLiteral("='") + text +
           QStringLiteral("'  //Form:") + row.form + QLatin1Char('.') + row.comp + QStringLiteral(", comptype:") +
           row.typ + QStringLiteral(", prop:") + row.prop + QStringLiteral(", date:") +
           date.toString(QStringLiteral("yyyy.MM.dd hh:mm"));
}

bool RecordLangText(QSqlDatabase db, const QString& form, const QString& rawComp, const QString& typ,
                    const QString& prop, const QString& val) {
    // A blank text counts as success: there is nothing to record.
    if (val.trimmed().isEmpty()) return true;
    // The window's own caption has the empty component: '' in the table, not NULL.
    const QString comp = rawComp.isNull() ? QStringLiteral("") : rawComp;
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "select tr_id,tr_val from tlang where tr_form=:p_form and tr_comp=:p_comp and tr_prop=:p_prop"));
    q.bindValue(QStringLiteral(":p_form"), form);
    q.bindValue(QStringLiteral(":p_comp"), comp);
    q.bindValue(QStringLiteral(":p_prop"), prop);
    // Rows are found by form, component and property; typ is not in the key and is not changed by
    // the update.
    if (!q.exec()) return false;
    if (q.next()) {
        // An unchanged text is not written, so tr_date keeps the time of the last real change.
        if (q.value(1).toString() == val) return true;
        const int id = q.value(0).toInt();
        QSqlQuery u(db);
        u.prepare(QStringLiteral("update tlang set tr_val=:p_val, tr_date=:p_date where tr_id=:p_id"));
        u.bindValue(QStringLiteral(":p_val"), val);
        u.bindValue(QStringLiteral(":p_date"), QDateTime::currentDateTime());
        u.bindValue(QStringLiteral(":p_id"), id);
        return u.exec();
    }
    QSqlQuery i(db);
    i.prepare(QStringLiteral(
        "insert into tlang (tr_form,tr_comp,tr_typ, tr_prop,tr_val,tr_lang) VALUES "
        "(:p_form,:p_comp,:p_typ,:p_prop,:p_val,:p_lang)"));
    i.bindValue(QStringLiteral(":p_form"), form);
    i.bindValue(QStringLiteral(":p_comp"), comp);
    i.bindValue(QStringLiteral(":p_typ"), typ);
    i.bindValue(QStringLiteral(":p_prop"), prop);
    i.bindValue(QStringLiteral(":p_val"), val);
    i.bindValue(QStringLiteral(":p_lang"), QStringLiteral("0"));
    return i.exec();
}

int DeleteOldLangRows(QSqlDatabase db, const std::function<bool(const QString&)>& isForm,
                      const std::function<bool(const QString&, const QString&)>& hasComponent) {
    QSqlQuery q(db);
    // A failed read returns 0, the same as nothing to delete.
    if (!q.exec(QStringLiteral("select tr_id, tr_form, tr_comp, tr_prop, tr_val from tlang order by tr_id")))
        return 0;
    QStringList marked;
    while (q.next()) {
        const QString form = q.value(1).toString();
        // Rows of windows that isForm does not know are left alone.
        if (!isForm(form)) continue;
        const QString comp = Trimmed(q.value(2));
        // An empty component is the window's caption and is never dropped by this test.
        bool drop = !comp.isEmpty() && !hasComponent(form, comp);
        // Caption rows are also dropped for placeholder texts, whatever their component.
        if (q.value(3).toString() == QLatin1String("caption")) {
            const QString val = Trimmed(q.value(4));
            drop = drop || val.isEmpty() || val == QLatin1String("...") || val == QLatin1String("-") ||
                   val == QLatin1String("--");
        }
        if (drop) marked << QString::number(q.value(0).toInt());
    }
    if (marked.isEmpty()) return 0;
    QSqlQuery d(db);
    // The ids are numbers read from the table itself.
    if (!d.exec(QStringLiteral("delete from tlang where tr_id in (") + marked.join(QLatin1Char(',')) +
                QLatin1Char(')')))
        return 0;
    return static_cast<int>(marked.size());
}

QList<TLangRow> TranslationRows(QSqlDatabase db, bool original) {
    QSqlQuery q(db);
    // For base texts tr_val is read twice so that trans carries the base text; otherwise the inner
    // join keeps only rows that have a translation.
    q.prepare(original ? QStringLiteral("select tr_id, tr_form, tr_comp, tr_prop, tr_typ,tr_val, tr_val tra_val "
                                        "from tlang where tr_lang=:p_lang")
                       : QStringLiteral("select tr_id, tr_form, tr_comp, tr_prop, tr_typ,tr_val, tra_val from tlang "
                                        "inner join tlangtrans on tr_id=tra_id where tr_lang=:p_lang"));
    q.bindValue(QStringLiteral(":p_lang"), QStringLiteral("0"));
    QList<TLangRow> rows;
    if (!q.exec()) return rows;
    while (q.next()) {
        TLangRow r;
        r.id = q.value(0).toInt();
        r.form = q.value(1).toString();
        r.comp = q.value(2).toString();
        r.prop = q.value(3).toString();
        r.typ = q.value(4).toString();
        r.val = q.value(5).toString();
        r.trans = q.value(6).toString();
        rows.append(r);
    }
    return rows;
}

QList<TLangRow> LanguageExportRows(QSqlDatabase db) {
    QSqlQuery q(db);
    // The left join keeps rows without a translation; their tra_val is NULL and reads as an empty
    // trans.
    q.prepare(QStringLiteral("select tr_id, tr_form, tr_comp, tr_typ, tr_prop, tr_val, tr_date, tra_val from tlang "
                             "left join tlangtrans on tr_id=tra_id where tr_lang=:p_lang order by tr_id"));
    q.bindValue(QStringLiteral(":p_lang"), QStringLiteral("0"));
    QList<TLangRow> rows;
    if (!q.exec()) return rows;
    while (q.next()) {
        TLangRow r;
        r.id = q.value(0).toInt();
        r.form = q.value(1).toString();
        r.comp = q.value(2).toString();
        r.typ = q.value(3).toString();
        r.prop = q.value(4).toString();
        r.val = q.value(5).toString();
        // A NULL date leaves the date invalid, which LanguageLine writes as the date-time zero.
        if (!q.value(6).isNull()) r.date = q.value(6).toDateTime();
        r.trans = q.value(7).toString();
        rows.append(r);
    }
    return rows;
}

bool ReplaceTranslation(QSqlDatabase db, const QList<TLangEntry>& entries, int* count, QString* error) {
    if (count) *count = 0;
    // A file of which no line could be read is no translation: replacing the
    // one in use by nothing would lose it.
    if (entries.isEmpty()) {
        if (error) *error = QStringLiteral("the file holds no line of the form id='text'");
        return false;
    }
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        // Only called after the transaction has begun, so the rollback undoes the delete and the
        // old rows return.
        db.rollback();
        return false;
    };
    if (!db.transaction()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // Not truncate: it commits at once, and a failed import must keep the old rows.
    if (!q.exec(QStringLiteral("delete from tlangtrans"))) return fail(q.lastError().text());
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("insert into tlangtrans (tra_id,tra_val) values (:p_id, :p_val)"));
    // From the last line to the first: the last line of an id is the one kept.
    QList<int> seen;
    int n = 0;
    // For entries (3,'a') then (3,'b') this inserts 'b' and skips 'a'.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (seen.contains(it->id)) continue;
        ins.bindValue(QStringLiteral(":p_id"), it->id);
        ins.bindValue(QStringLiteral(":p_val"), it->text);
        // A refused entry is not added to seen, so an earlier line with the same id still gets its
        // try; only a closed connection ends the import.
        if (!ins.exec()) {
            if (!db.isOpen()) return fail(ins.lastError().text());
            continue;
        }
        seen.append(it->id);
        ++n;
    }
    // Nothing inserted rolls back the delete, keeping the translation in use.
    if (n == 0) return fail(QStringLiteral("the table took none of the file's lines"));
    if (!db.commit()) return fail(db.lastError().text());
    if (count) *count = n;
    return true;
}

bool ReadLanguageFile(const QString& path, TLangFile& out, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // A read that stops halfway is an error, not a shorter file.
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return false;
    }
    // A file with no usable lines still returns true; its entries list is empty, and
    // ReplaceTranslation refuses it.
    out = ParseLanguageText(DecodeLanguageFile(bytes));
    return true;
}

bool WriteLanguageFile(QSqlDatabase db, const QString& path, bool current, QString* error) {
    QString text;
    // Lines end in "\r\n" and the text is written as UTF-8 without a byte-order mark, which
    // DecodeTextFile reads back.
    for (const TLangRow& r : LanguageExportRows(db)) text += LanguageLine(r, current) + QStringLiteral("\r\n");
    const QByteArray bytes = text.toUtf8();
    QSaveFile f(path);
    // A short write counts as failure; commit renames the temporary file onto path, and on failure
    // the temporary file is dropped.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) return true;
    if (error) *error = f.errorString();
    return false;
}

}  // namespace merota
