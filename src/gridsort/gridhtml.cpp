/*
 * Turns the rows of a query model into one HTML table text and writes that text to the two export
 * files. GridHtml first fetches every outstanding row, then builds a header from the grid columns
 * (or from the result's field names) and one table row per record. SaveGridHtml puts a UTF-8
 * byte-order mark before the text, writes it to both files through QSaveFile, and commits only
 * after both writes have succeeded.
 */
#include "gridsort/gridhtml.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlRecord>

#include <memory>

namespace merota {

const char* const kHtmlFileName = "table-html.html";
const char* const kXlsFileName = "table-html.xls";

namespace {

// Only the text is escaped; the tag goes in as given, so callers pass fixed names such as th or
// td.
QString Cell(const char* tag, const QString& text) {
    const QString t = QString::fromLatin1(tag);
    return QLatin1Char('<') + t + QLatin1Char('>') + text.toHtmlEscaped() + QStringLiteral("</") + t +
           QLatin1Char('>');
}

}  // namespace

QString GridHtml(const std::vector<TGridColumn>& columns, QSqlQueryModel& model) {
    while (model.canFetchMore()) model.fetchMore();
    QStringList lines = {QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("</head>"),
                         QStringLiteral("<body>"),
                         QStringLiteral("<table style=\"width:100%;\" border=\"1\" cellspacing=\"0\">"),
                         QStringLiteral("<tr>")};
    const QSqlRecord fields = model.record();
    QString h1, h2;
    if (!columns.empty()) {
        for (const TGridColumn& c : columns) {
            h1 += Cell("th", c.title.trimmed());
            h2 += Cell("th", c.field.trimmed().toLower());
        }
    } else {
        for (int i = 0; i < fields.count(); ++i) h1 += Cell("th", fields.fieldName(i));
    }
    lines << h1;
    // The lower-case field names form a second header row only when they differ from the titles:
    // title "id" over field "ID" gives the same cells, so only one header row is written.
    if (!h2.isEmpty() && h2 != h1) lines << QStringLiteral("</tr><tr>") + h2;
    lines << QStringLiteral("</tr>");
    for (int row = 0; row < model.rowCount(); ++row) {
        const QSqlRecord record = model.record(row);
        QString cells;
        if (!columns.empty()) {
            for (const TGridColumn& c : columns) {
                // A column whose field is not in the result gets an empty cell, so every row keeps
                // the header's column count.
                const int i = record.indexOf(c.field.trimmed());
                cells += Cell("td", i < 0 ? QString() : GridValueText(record.value(i)));
            }
        } else {
            for (int i = 0; i < record.count(); ++i) cells += Cell("td", GridValueText(record.value(i)));
        }
        lines << QStringLiteral("<tr>") << cells << QStringLiteral("</tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool SaveGridHtml(const QString& html, const QString& folder, QString* error) {
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += html.toUtf8();
    // Both written in full before either replaces its earlier file.
    std::vector<std::unique_ptr<QSaveFile>> files;
    for (const char* name : {kHtmlFileName, kXlsFileName}) {
        auto f = std::make_unique<QSaveFile>(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!f->open(QIODevice::WriteOnly) || f->write(bytes) != bytes.size()) {
            if (error) *error = f->fileName() + QStringLiteral(": ") + f->errorString();
            // Returning here destroys the QSaveFile objects without a commit, which discards their
            // temporary files and leaves both earlier files as they were.
            return false;
        }
        files.push_back(std::move(f));
    }
    for (auto& f : files)
        if (!f->commit()) {
            if (error) *error = f->fileName() + QStringLiteral(": ") + f->errorString();
            return false;
        }
    return true;
}

}  // namespace merota
