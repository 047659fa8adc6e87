/*
 * Splits a select statement into its clauses by scanning it once into masked copies of equal
 * length. In those copies, strings and comments become mask codes, and in the second copy every
 * top-level parenthesised part does as well. Clause keywords are searched only in that second
 * copy, and since the lengths match, its positions index the original text too.
 */
#include "gridsort/sqlclauses.h"

namespace merota {

const std::array<QString, kClauseCount>& ClauseKeywords() {
    static const std::array<QString, kClauseCount> words = {
        QStringLiteral("SELECT"),   QStringLiteral("FROM"),   QStringLiteral("WHERE"),
        QStringLiteral("GROUP BY"), QStringLiteral("HAVING"), QStringLiteral("ORDER BY")};
    return words;
}

// 1-based and inclusive: Mid1("SELECT a", 1, 6) gives "SELECT"; bounds are clipped to the text and
// a reversed range gives an empty string.
QString Mid1(const QString& s, int from, int to) {
    if (from < 1) from = 1;
    if (to > s.size()) to = static_cast<int>(s.size());
    if (to < from) return QString();
    return s.mid(from - 1, to - from + 1);
}

QString From1(const QString& s, int from) {
    if (from < 1) from = 1;
    return s.mid(from - 1);
}

namespace {

enum class Comment { None, Block, Line };

// The one scanner of the split. With `insertBlanks` it lengthens `sql`, `m`
// and `z` alike by the blanks around comments.
void Scan(QString& sql, QString& m, QString& z, bool insertBlanks) {
    // The codes in `mark` (string, comment) and `paren` are written at the top of each step, so
    // the closing quote, the comment's end and the closing parenthesis are masked as well.
    Comment comment = Comment::None;
    bool inString = false;
    char16_t mark = 0, paren = 0;
    int depth = 0;
    qsizetype commentStart = -1;
    auto insertAt = [&](qsizetype i) {
        sql.insert(i, QLatin1Char(' '));
        m.insert(i, QLatin1Char(' '));
        z.insert(i, QLatin1Char(' '));
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (mark != 0) {
            m[i] = QChar(mark);
            z[i] = QChar(mark);
        }
        if (paren != 0) z[i] = QChar(paren);
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        // A doubled quote inside a literal closes and reopens it, so both quotes stay masked.
        if (c == QLatin1Char('\'') && comment == Comment::None) {
            inString = !inString;
            if (inString) {
                mark = kMaskString;
                m[i] = QChar(mark);
                if (paren == 0) z[i] = QChar(mark);
            } else {
                mark = 0;
            }
            continue;
        }
        if (!inString) {
            if (comment == Comment::None &&
                ((c == QLatin1Char('/') && next == QLatin1Char('*')) ||
                 (c == QLatin1Char('-') && next == QLatin1Char('-')))) {
                comment = c == QLatin1Char('/') ? Comment::Block : Comment::Line;
                // The blank goes in at i, and ++i moves back onto the comment's first character.
                if (insertBlanks && i >= 1 && sql[i - 1] != QLatin1Char(' ')) {
                    insertAt(i);
                    ++i;
                }
                commentStart = i;
                mark = kMaskComment;
                m[i] = QChar(mark);
                if (paren == 0) z[i] = QChar(mark);
                continue;
            }
            // "/*/" does not close the comment it opens.
            const bool endsBlock = comment == Comment::Block && c == QLatin1Char('/') &&
                                   i - 1 > commentStart + 1 && sql[i - 1] == QLatin1Char('*');
            const bool endsLine = comment == Comment::Line && c == QLatin1Char('\n');
            if (endsBlock || endsLine) {
                comment = Comment::None;
                mark = 0;
                if (insertBlanks && i + 1 < sql.size() && sql[i + 1] != QLatin1Char(' ')) insertAt(i + 1);
                continue;
            }
        }
        if (comment != Comment::None || inString) continue;
        // Only the outermost parenthesis sets and clears the code; a stray ")" puts depth back to
        // 0 rather than below it.
        if (c == QLatin1Char('(')) {
            ++depth;
            paren = kMaskParen;
            z[i] = QChar(paren);
        } else if (c == QLatin1Char(')')) {
            --depth;
            if (depth <= 0) {
                depth = 0;
                paren = 0;
            }
        }
    }
}

}  // namespace

QString MaskLiterals(const QString& text, bool comments) {
    QString sql = text, m = text, z = text;
    Scan(sql, m, z, false);
    if (comments) return m;
    // Only the strings: comment marks go back to the text.
    for (qsizetype i = 0; i < m.size(); ++i)
        if (m[i] == QChar(kMaskComment)) m[i] = sql[i];
    return m;
}

QString MaskTopLevel(const QString& text) {
    QString sql = text, m = text, z = text;
    Scan(sql, m, z, false);
    return z;
}

TSqlClauses SplitClauses(const QString& sqlText) {
    TSqlClauses r;
    r.sql = QLatin1Char(' ') + sqlText.trimmed() + QLatin1Char(' ');
    r.m = r.sql;
    r.z = r.sql;
    Scan(r.sql, r.m, r.z, true);
    // Two blanks for two characters, so m and z keep the length of sql.
    r.m.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    r.z.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    // A lone line feed or tab separates words as well as a blank.
    for (QString* s : {&r.m, &r.z})
        for (QChar& c : *s)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    const QString upper = r.z.toUpper();
    for (int k = 0; k < kClauseCount; ++k) {
        // The first match in z counts, so keywords in strings, comments or sub-queries are
        // skipped; at + 1 is the blank's 1-based position.
        const qsizetype at = upper.indexOf(QLatin1Char(' ') + ClauseKeywords()[k] + QLatin1Char(' '));
        r.start[k] = at < 0 ? 0 : static_cast<int>(at) + 1;
    }
    int e = static_cast<int>(r.sql.size());
    const qsizetype into = upper.indexOf(QStringLiteral(" INTO "));
    if (into >= 0 && into + 1 < e) e = static_cast<int>(into) + 1;
    // Each present clause ends just before the next present one: " SELECT a FROM t " has SELECT at
    // 1 and FROM at 10, so FROM ends at 17 and SELECT at 9.
    for (int k = kClauseCount - 1; k >= 0; --k) {
        r.end[k] = e;
        if (r.start[k] > 1) e = r.start[k] - 1;
    }
    for (int k = 0; k < kClauseCount; ++k) {
        if (!r.has(static_cast<TClause>(k))) continue;
        r.text[k] = Mid1(r.sql, r.start[k], r.end[k]).trimmed();
        r.mtext[k] = Mid1(r.m, r.start[k], r.end[k]).trimmed();
        r.ztext[k] = Mid1(r.z, r.start[k], r.end[k]).trimmed();
    }
    return r;
}

}  // namespace merota
