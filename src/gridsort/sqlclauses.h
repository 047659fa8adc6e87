#pragma once
// Splitting a select statement into its six clauses. String literals, comments
// and parenthesised parts (sub-queries, "count(*) over()") never count: the
// split works on two masked copies of the text, of equal length, in which
// such characters are replaced by mask codes.

#include <QString>

#include <array>

namespace merota {

enum TSqlMask : char16_t { kMaskString = 1, kMaskComment = 2, kMaskParen = 3 };

enum TClause { kSelect = 0, kFrom, kWhere, kGroupBy, kHaving, kOrderBy, kClauseCount };

// Keywords in clause order: "SELECT" … "ORDER BY".
const std::array<QString, kClauseCount>& ClauseKeywords();

struct TSqlClauses {
    // " " + trimmed text + " ", with a blank inserted before a comment that
    // follows code directly and after one that is followed by code.
    QString sql;
    QString m;  // strings and comments masked; CR LF as two blanks
    QString z;  // also every top-level parenthesised part masked
    // 1-based positions in `sql`; start 0 when the clause is absent. A start
    // is the blank before the keyword; every clause ends just before the
    // next present one, the last at the end of the text (or before " INTO ").
    std::array<int, kClauseCount> start{};
    std::array<int, kClauseCount> end{};
    // The clauses' texts (keyword included, trimmed) of sql, m and z.
    std::array<QString, kClauseCount> text, mtext, ztext;

    bool has(TClause c) const { return start[c] > 0; }
};

TSqlClauses SplitClauses(const QString& sqlText);

// A copy of `text` of equal length in which the characters of string
// literals are replaced by kMaskString (quotes included) and, when
// `comments`, those of comments by kMaskComment.
QString MaskLiterals(const QString& text, bool comments);

// A copy in which strings, comments and every parenthesised part are masked:
// what is left is the statement's own top level.
QString MaskTopLevel(const QString& text);

// 1-based substring [from … to] of s (clipped to s).
QString Mid1(const QString& s, int from, int to);
QString From1(const QString& s, int from);

}  // namespace merota
