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

QStringList SplitSqlScript(const QString& script) {
    QStringList out;
    QString delimiter = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    bool atLineStart = true;

    auto flush = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty() && !onlyCommentsAndBlanks(s)) out << s;
        current.clear();
    };

    while (i < n) {
        if (atLineStart) {
            const qsizetype eol = script.indexOf(QLatin1Char('\n'), i);
            const QString line = script.mid(i, eol < 0 ? -1 : eol - i);
            QString d;
            if (current.trimmed().isEmpty() && delimiterCommand(line, &d)) {
                delimiter = d;
                current.clear();
                i = eol < 0 ? n : eol + 1;
                continue;
            }
            atLineStart = false;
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
            current += QStringView(script).mid(i, j - i);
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
            current += QStringView(script).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (QStringView(script).mid(i, delimiter.size()) == delimiter) {
            flush();
            i += delimiter.size();
            continue;
        }
        current += c;
        if (c == QLatin1Char('\n')) atLineStart = true;
        ++i;
    }
    flush();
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
