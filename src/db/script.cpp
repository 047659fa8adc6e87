#include "db/script.h"

#include <QSqlError>
#include <QSqlQuery>

namespace merota {

namespace {
bool onlyCommentsAndBlanks(const QString& statement) {
    qsizetype i = 0;
    const qsizetype n = statement.size();
    while (i < n) {
        if (statement[i].isSpace()) {
            ++i;
        } else if (statement.mid(i, 2) == QLatin1String("/*") && statement.mid(i, 3) != QLatin1String("/*!")) {
            const qsizetype end = statement.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) return true;
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// "DELIMITER xx" at the start of a line (the client command, not SQL).
bool delimiterCommand(const QString& line, QString* delimiter) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1String("DELIMITER"), Qt::CaseInsensitive) || t.size() < 10 || !t[9].isSpace())
        return false;
    const QString d = t.mid(10).trimmed();
    if (d.isEmpty()) return false;
    *delimiter = d;
    return true;
}
}  // namespace

QList<SqlStatement> SplitSqlStatements(const QString& script) {
    // One pass over the text: every character is looked at once, so a script
    // of a hundred thousand rows splits as fast as it reads. Nothing here may
    // look back over the statement collected so far.
    QList<SqlStatement> out;
    QString delimiter = QStringLiteral(";");
    QString current;
    bool hasContent = false;  // `current` holds more than blanks
    int line = 1;             // line of script[i]
    int startLine = 1;        // line of the first character that is not a blank
    const qsizetype n = script.size();
    qsizetype i = 0;
    bool atLineStart = true;

    const auto flush = [&] {
        if (hasContent) {
            const QString s = current.trimmed();
            if (!onlyCommentsAndBlanks(s)) out.append({s, startLine});
        }
        current.clear();
        hasContent = false;
    };
    // Appends a piece of the script and keeps the line count.
    const auto take = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) {
            const QChar ch = script[k];
            if (!hasContent && !ch.isSpace()) {
                hasContent = true;
                startLine = line;
            }
            if (ch == QLatin1Char('\n')) ++line;
        }
        current += QStringView(script).mid(from, to - from);
    };

    while (i < n) {
        if (atLineStart) {
            atLineStart = false;
            if (!hasContent) {
                const qsizetype eol = script.indexOf(QLatin1Char('\n'), i);
                QString d;
                if (delimiterCommand(script.mid(i, eol < 0 ? -1 : eol - i), &d)) {
                    delimiter = d;
                    current.clear();
                    if (eol < 0) break;
                    i = eol + 1;
                    ++line;
                    atLineStart = true;
                    continue;
                }
            }
        }
        const QChar c = script[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A quoted text runs to the matching quote; a doubled quote or a
            // backslash escape (not in identifiers) stays inside it.
            qsizetype j = i + 1;
            while (j < n) {
                if (script[j] == QLatin1Char('\\') && c != QLatin1Char('`')) {
                    j += 2;
                    continue;
                }
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = qMin(j + 1, n);
            take(i, j);
            i = j;
            continue;
        }
        const bool dashComment = c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-') &&
                                 (i + 2 >= n || script[i + 2].isSpace());
        if (dashComment || c == QLatin1Char('#')) {
            const qsizetype eol = script.indexOf(QLatin1Char('\n'), i);
            i = eol < 0 ? n : eol;  // keep the line break: it separates tokens
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            take(i, stop);
            i = stop;
            continue;
        }
        if (QStringView(script).mid(i, delimiter.size()) == delimiter) {
            flush();
            i += delimiter.size();
            continue;
        }
        if (c == QLatin1Char('\n')) {
            take(i, i + 1);
            atLineStart = true;
            ++i;
            continue;
        }
        // A run of plain characters is taken at once.
        const QChar first = delimiter.at(0);
        qsizetype j = i + 1;
        while (j < n) {
            const QChar d = script[j];
            if (d == QLatin1Char('\n') || d == QLatin1Char('\'') || d == QLatin1Char('"') || d == QLatin1Char('`') ||
                d == QLatin1Char('-') || d == QLatin1Char('#') || d == QLatin1Char('/') || d == first)
                break;
            ++j;
        }
        take(i, j);
        i = j;
    }
    flush();
    return out;
}

QStringList SplitSqlScript(const QString& script) {
    QStringList out;
    for (const SqlStatement& s : SplitSqlStatements(script)) out << s.text;
    return out;
}

ScriptResult RunSqlScript(QSqlDatabase db, const QString& script) {
    ScriptResult result;
    const QStringList statements = SplitSqlScript(script);
    for (int k = 0; k < statements.size(); ++k) {
        QSqlQuery query(db);
        if (!query.exec(statements[k])) {
            result.ok = false;
            result.failedStatement = k;
            result.error = query.lastError().text();
            return result;
        }
    }
    return result;
}

}  // namespace merota
