/*
 * Rewrites a grid's SQL text to apply a sort order and a filter, and gives text forms of the
 * grid's rows. Init splits the query text into clauses, records the grid's fields and the result's
 * fields, reads the FROM clause's aliases and maps each result field to its SQL expression in
 * fInfoFields. The sort rows and filter entries are edited through the sort and filter methods,
 * which set orderChanged and filterChanged. CompleteSQL then splices the new ORDER BY and WHERE
 * into the stored text and passes it to the query. It does nothing until Init has succeeded.
 */
#include "gridsort/gridsortcore.h"

#include "common/displayformat.h"
#include "common/messages.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace merota {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Joins the two halves of each fTableAlias entry (table or sub-query, then alias) and of each
// fInfoFields entry (result field name, then the SQL expression that yields it), as in
// NAME[=]c.NAME.
const QString kMap = QStringLiteral("[=]");
const QChar kDot(0x02D9);  // separates the title from the rest of a filter entry

QString Simplified(QString s) {
    s = s.trimmed();
    while (s.contains(QStringLiteral("  "))) s.replace(QStringLiteral("  "), QStringLiteral(" "));
    return s;
}

// Removes one comment "/* … */" from an order item.
QString DropComment(const QString& item) {
    const qsizetype a = item.indexOf(QStringLiteral("/*"));
    if (a < 0) return item;
    const qsizetype b = item.indexOf(QStringLiteral("*/"), a + 2);
    QString s = item;
    s.remove(a, b < 0 ? s.size() - a : b + 2 - a);
    return s.trimmed();
}

bool IsNumeric(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// Two or more line breaks (CR LF, LF or a lone CR) with only blanks between
// them become one CR LF. The clauses written in go on lines of their own; without
// this every rewrite left more breaks in the text, which the SQL view showed
// as a growing blank line. Literals and comments keep theirs.
QString DropBlankLines(const QString& text) {
    static const QRegularExpression blank(QStringLiteral("(?:[ \\t]*(?:\\r\\n|\\r|\\n)){2,}"));
    // Breaks are searched for in the masked copy and cut from the original text at the same
    // positions, so the masked copy must be exactly as long as the text.
    const QString masked = MaskLiterals(text, true);
    QString out;
    qsizetype at = 0;
    for (auto it = blank.globalMatch(masked); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at) + kCrLf;
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

}  // namespace

// ===========================================================================
// Literals and relations

const QStringList& FilterRelations() {
    static const QStringList relations = {
        QStringLiteral("="),       QStringLiteral(">"),           QStringLiteral("<"),
        QStringLiteral(">="),      QStringLiteral("<="),          QStringLiteral("is null"),
        QStringLiteral("is not null"), QStringLiteral("like")};
    return relations;
}

bool IsNullRelation(const QString& relation) {
    return relation == QLatin1String("is null") || relation == QLatin1String("is not null");
}

// When backslashes escape they are doubled first; then quotes are doubled and the whole text is
// wrapped, so O'Brien\x becomes 'O''Brien\\x'. A text holding a NUL gives no literal.
std::optional<QString> SqlQuote(const QString& value, bool backslashEscapes) {
    if (value.contains(QChar(0))) return std::nullopt;
    QString s = value;
    if (backslashEscapes) s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Drivers other than MySQL and MariaDB answer false. For those two the server's sql_mode decides,
// and when it cannot be read the answer is true, so backslashes get doubled.
bool BackslashEscapes(const QSqlDatabase& db) {
    const QString driver = db.driverName();
    if (!driver.startsWith(QLatin1String("QMYSQL")) && !driver.startsWith(QLatin1String("QMARIADB")))
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select @@sql_mode")) || !q.next()) return true;
    return !q.value(0).toString().toUpper().contains(QLatin1String("NO_BACKSLASH_ESCAPES"));
}

// The value is shown as typed inside the quotes, without escaping; only BuildFilterText quotes it
// for SQL.
QString TFilterEntry::display() const {
    QString s = title + kDot + relation;
    if (!IsNullRelation(relation)) s += QStringLiteral(" '") + value + QLatin1Char('\'');
    return s;
}

// Null gives an empty text; doubles keep up to 15 significant digits, so 0.1 shows as 0.1.
QString GridValueText(const QVariant& value) {
    if (value.isNull()) return QString();
    // Dates as the grids show them.
    if (IsDateType(value.typeId())) return DisplayValueText(value);
    if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// Unlike GridHtml this skips hidden columns. A visible column whose field is missing from the
// result still gets an empty cell, so the cells stay aligned with the columns.
QString GridLineText(const std::vector<TGridColumn>& columns, const QSqlQueryModel& model, int row) {
    const QSqlRecord record = model.record(row);
    QStringList cells;
    if (columns.empty()) {
        for (int i = 0; i < record.count(); ++i) cells << GridValueText(record.value(i));
    } else {
        for (const TGridColumn& c : columns) {
            if (!c.visible) continue;
            const int i = record.indexOf(c.field.trimmed());
            cells << (i < 0 ? QString() : GridValueText(record.value(i)));
        }
    }
    return cells.join(QLatin1Char('\t'));
}

// ===========================================================================
// Parse

bool TGridSortCore::Init(const std::vector<TGridColumn>& columns, TGridQuery* query, const QString& gridName) {
    Finalize();
    columns_ = columns;
    ResetSortRows();
    query_ = query;
    if (!query_) {
        ErrorBox(gridName + QStringLiteral(":DBrgid.dataSource Query is not assigned"));
        return false;
    }
    // The empty entry at index 0 makes fFields[i] the field of grid column i-1 and lets a sort row
    // item of 0 mean no field; fieldItems uses the same numbering.
    fFields << QString();
    for (const TGridColumn& c : columns_) fFields << c.field.trimmed().toUpper();
    const QSqlRecord record = query_->record();
    for (int i = 0; i < record.count(); ++i) fDBFields << record.fieldName(i).toUpper();
    clauses = SplitClauses(query_->sql());
    fWhere = clauses.text[kWhere];
    fOrderBy = clauses.text[kOrderBy];
    backslash_ = BackslashEscapes(query_->database());
    // Aliases are read before the info fields because AddInfoAllFields looks an alias up in
    // fTableAlias.
    LoadTableAliases();
    getInfoFields();
    parsed_ = true;
    return true;
}

void TGridSortCore::Finalize() {
    fFields.clear();
    fDBFields.clear();
    fTableAlias.clear();
    fInfoFields.clear();
    clauses = TSqlClauses();
    fWhere.clear();
    fOrderBy.clear();
    parsed_ = false;
}

QStringList TGridSortCore::fieldItems() const {
    QStringList items{QString()};
    for (const TGridColumn& c : columns_) items << c.title;
    return items;
}

// The three texts are indexed by the same positions. A sub-query begins at a kMaskParen character
// whose next 20 characters of mtext start with SELECT, and it ends before the next character above
// kMaskParen. Its stretch of the unmasked text is kept, with line breaks turned to blanks. At most
// 30 are collected.
QStringList TGridSortCore::CollectSubqueries() const {
    QStringList found;
    const QString& z = clauses.ztext[kFrom];
    const QString& m = clauses.mtext[kFrom];
    // The text of a sub-query comes from the statement itself: with the masked
    // literals removed it would no longer run.
    const QString& text = clauses.text[kFrom];
    qsizetype open = -1;
    for (qsizetype i = 0; i < z.size() && found.size() < 30; ++i) {
        if (open < 0) {
            if (z[i] == QChar(kMaskParen) && m.mid(i + 1, 20).trimmed().toUpper().startsWith(QLatin1String("SELECT")))
                open = i;
        } else if (z[i].unicode() > kMaskParen) {
            QString s = text.mid(open, i - open);
            s.replace(kCrLf, QStringLiteral(" "));
            found << s.trimmed();
            open = -1;
        }
    }
    if (open >= 0 && found.size() < 30) {
        QString s = text.mid(open);
        s.replace(kCrLf, QStringLiteral(" "));
        found << s.trimmed();
    }
    return found;
}

// Builds one entry per source of FROM, in order. For FROM orders o LEFT JOIN customers c ON c.id =
// o.cid the lines are "orders o" and "customers c ON …", which give orders[=]o and customers[=]c.
void TGridSortCore::LoadTableAliases() {
    fTableAlias.clear();
    const QStringList subqueries =
        clauses.ztext[kFrom].contains(QChar(kMaskParen)) ? CollectSubqueries() : QStringList();
    qsizetype nextSub = 0;
    QString t = clauses.ztext[kFrom];
    const qsizetype from = t.indexOf(QLatin1String("FROM"), 0, Qt::CaseInsensitive);
    if (from >= 0) t.remove(from, 4);
    t.replace(QStringLiteral(" AS "), QStringLiteral(" "), Qt::CaseInsensitive);
    t = Simplified(t);
    // Longer join phrases come first, so that replacing a plain JOIN leaves no LEFT or INNER
    // behind; each join, like each comma, starts a new line.
    for (const char* join : {"LEFT JOIN", "INNER JOIN", "RIGHT JOIN", "OUTER JOIN", "CROSS JOIN", "JOIN"})
        t.replace(QString::fromLatin1(join), QStringLiteral("\n"), Qt::CaseInsensitive);
    t.replace(QLatin1Char(','), QLatin1Char('\n'));
    // A parenthesised part stands for one sub-query (or a join condition).
    QString squeezed;
    for (const QChar c : t) {
        if (c == QChar(kMaskParen)) {
            if (!squeezed.endsWith(kDot)) squeezed += kDot;
        } else {
            squeezed += c;
        }
    }
    const auto firstWord = [](QString alias) {
        alias = alias.trimmed();
        const qsizetype blank = alias.indexOf(QLatin1Char(' '), 1);
        return blank > 0 ? alias.left(blank) : alias;
    };
    for (const QString& raw : squeezed.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(kDot)) {
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            const QString alias = blank < 0 ? QString() : firstWord(line.mid(blank + 1).trimmed().left(20));
            // Sub-query lines take the collected sub-queries in the order both appear; once those
            // run out, the entry gets an empty text.
            const QString sub = nextSub < subqueries.size() ? subqueries[nextSub++] : QString();
            fTableAlias << sub + kMap + alias;
        } else {
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            QString table = line, alias;
            if (blank > 0) {
                table = line.left(blank);
                alias = firstWord(line.mid(blank + 1).trimmed().left(200));
                // In "customers ON …" the word after the table opens the join condition, so the
                // entry gets no alias.
                if (alias.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0) alias.clear();
            }
            fTableAlias << table + kMap + alias;
        }
    }
}

// Appends entries from the next unmapped result field on, so entry k of fInfoFields describes
// fDBFields[k]. It adds one entry, or with all set, every remaining field. A name like ID_1 whose
// stem ID already has an entry maps to the stem, so alias c gives ID_1[=]c.ID.
int TGridSortCore::AddInfoField(const QString& alias, bool all) {
    const int before = static_cast<int>(fInfoFields.size());
    for (int i = before; i < fDBFields.size(); ++i) {
        const QString n = fDBFields[i];
        QString base = n;
        if (n.size() > 2 && n[n.size() - 2] == QLatin1Char('_')) {
            const QString stem = n.left(n.size() - 2);
            for (const QString& e : fInfoFields)
                if (e.startsWith(stem + kMap)) base = stem;
        }
        fInfoFields << n + kMap + (alias.isEmpty() ? base : alias + QLatin1Char('.') + base);
        if (!all) break;
    }
    return static_cast<int>(fInfoFields.size()) - before;
}

// Maps every field behind an item such as o.*. The alias is looked up in fTableAlias, or taken as
// a table name when no entry has it. The field names come from that source run with limit 0.
// failure must point to a text; it is set only when the query fails.
int TGridSortCore::AddInfoAllFields(const QString& alias, QString* failure) {
    QString table;
    for (const QString& e : fTableAlias) {
        const qsizetype at = e.indexOf(kMap);
        if (at >= 0 && e.mid(at + kMap.size()) == alias) {
            table = e.left(at);
            break;
        }
    }
    if (table.isEmpty()) table = alias;
    if (table.isEmpty()) return 0;
    if (table.startsWith(QLatin1Char('('))) table = table.mid(1, table.size() - 2);
    QSqlQuery q(query_->database());
    // Only the names of the fields are wanted.
    if (!q.exec(QStringLiteral("select * from ") + (table.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
                                                         ? QLatin1Char('(') + table + QStringLiteral(") t_")
                                                         : table) +
                QStringLiteral(" limit 0"))) {
        *failure = q.lastError().text();
        return 0;
    }
    const QSqlRecord r = q.record();
    int added = 0;
    for (int i = 0; i < r.count(); ++i) {
        const int at = static_cast<int>(fInfoFields.size());
        if (at >= fDBFields.size()) break;
        fInfoFields << fDBFields[at] + kMap + alias + QLatin1Char('.') + r.fieldName(i);
        ++added;
    }
    return added;
}

// Gives each select item as many entries as the result fields it yields, in order, after dropping
// " as " and the SELECT word. o.* maps all of o's fields, c.name maps one field with alias c, and
// * maps all remaining fields. price*2 as total maps TOTAL to TOTAL, because an item holding a
// blank gets no alias.
void TGridSortCore::getInfoFields() {
    fInfoFields.clear();
    QString s = clauses.ztext[kSelect].trimmed();
    s.replace(QStringLiteral(" as "), QStringLiteral(" "), Qt::CaseInsensitive);
    if (s.toUpper().contains(QLatin1String("SELECT"))) {
        const qsizetype blank = s.indexOf(QLatin1Char(' '));
        s = blank < 0 ? QString() : s.mid(blank + 1);
    }
    s = s.trimmed() + QLatin1Char(',');
    int ix = 0;
    for (QString item : s.split(QLatin1Char(','))) {
        item = item.trimmed();
        item.replace(QChar(kMaskString), QLatin1Char('\''));
        if (item.isEmpty()) continue;
        int n = 0;
        if (item.contains(QLatin1String(".*"))) {
            QString alias = item;
            alias.remove(alias.indexOf(QLatin1String(".*")), 2);
            alias = alias.trimmed();
            QString failure;
            n = AddInfoAllFields(alias, &failure);
            if (!failure.isEmpty())
                ErrorBox(QStringLiteral("AddInfoAllFields ") + item + QStringLiteral(" alias=") + alias + kCrLf +
                         failure);
            else if (n == 0)
                ErrorBox(QStringLiteral("AddInfoAllFields cnt=0 ") + item + QStringLiteral(" alias=") + alias);
        } else {
            QString alias;
            const qsizetype dot = item.indexOf(QLatin1Char('.'));
            if (!item.contains(QLatin1Char(' ')) && dot > 0 &&
                !(dot + 1 < item.size() && item[dot + 1].isDigit()))
                alias = item.left(dot).trimmed();
            n = AddInfoField(alias, item == QLatin1String("*"));
            if (n == 0)
                ErrorBox(QStringLiteral("AddInfoField cnt=0 ") + item + QStringLiteral(" ix=") + QString::number(ix) +
                         QStringLiteral(" alias=") + alias);
        }
        ix += n;
    }
}

// ===========================================================================
// Field map

QString TGridSortCore::FieldNameToSQLFieldName(const QString& fieldName) const {
    // Looks up the result field name without regard to case. It answers the expression, cut to 255
    // characters, or an empty text when no entry matches: NAME with NAME[=]c.NAME gives c.NAME.
    const QString key = fieldName.toUpper() + kMap;
    for (const QString& e : fInfoFields) {
        const QString t = e.trimmed();
        if (t.toUpper().startsWith(key)) return t.mid(key.size()).trimmed().left(255);
    }
    return QString();
}

QString TGridSortCore::SQLFieldNameToFieldName(const QString& sqlFieldName) const {
    const QString x = sqlFieldName.trimmed();
    const qsizetype dot = x.indexOf(QLatin1Char('.'));
    const QString y = dot > 0 ? x.mid(dot + 1) : x;
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (const QString& want : {x, y})
            for (const QString& e : fInfoFields) {
                const QString wrapped = QLatin1Char('{') + e.trimmed() + QLatin1Char('}');
                if (wrapped.contains(kMap + want + QLatin1Char('}'), cs)) return e.trimmed().left(e.trimmed().indexOf(kMap));
            }
    return QString();
}

QString TGridSortCore::GridFieldTitleToSQLFieldName(const QString& field) const {
    for (const TGridColumn& c : columns_)
        if (c.title == field) return FieldNameToSQLFieldName(c.field.trimmed());
    return QString();
}

bool TGridSortCore::IsGridFieldTitle(const QString& fieldName) const {
    for (const TGridColumn& c : columns_)
        if (c.title.trimmed() == fieldName.trimmed()) return true;
    return false;
}

// ===========================================================================
// Sort

QString TGridSortCore::GetOrderByFields() const {
    // When the text holds ORDER BY, its first 8 characters are cut; for a clause that begins with
    // it this leaves the items, so "ORDER BY a,  b desc" gives "a, b desc".
    QString o = Simplified(fOrderBy);
    if (o.toUpper().contains(QLatin1String("ORDER BY"))) o = o.mid(8);
    return o.trimmed();
}

void TGridSortCore::ResetSortRows() {
    rows.fill(TSortRow());
}

void TGridSortCore::ReadOrderToRows() {
    const QString o = GetOrderByFields();
    if (o.isEmpty()) return;
    std::size_t filled = 0;
    for (QString item : (o + QLatin1Char(',')).split(QLatin1Char(','))) {
        item = DropComment(DropComment(item.trimmed()));
        if (item.isEmpty()) continue;
        QString direction;
        const qsizetype blank = item.indexOf(QLatin1Char(' '));
        if (blank >= 0) {
            direction = item.mid(blank + 1).trimmed();
            item = item.left(blank);
        }
        QString key;
        // An item starting with 1 to 9 is a 1-based position in the result: with result fields ID,
        // NAME, the item "2 desc" names NAME.
        if (item[0] >= QLatin1Char('1') && item[0] <= QLatin1Char('9')) {
            bool ok = false;
            const int n = item.toInt(&ok);
            if (!ok || n < 1 || n > fDBFields.size()) continue;  // no such result column
            key = fDBFields[n - 1];
        } else {
            key = SQLFieldNameToFieldName(item);
        }
        int c = -1;
        for (int i = 1; i < fFields.size(); ++i)
            if (!key.isEmpty() && fFields[i].compare(key, Qt::CaseInsensitive) == 0) {
                c = i;
                break;
            }
        // Items that name no grid field are skipped. The rest fill rows from the top in clause
        // order, at most rows.size() of them; rows after the last filled one keep their earlier
        // content.
        if (c <= 0 || filled >= rows.size()) continue;
        rows[filled].item = c;
        rows[filled].desc = direction.toUpper().startsWith(QLatin1Char('D'));
        ++filled;
    }
}

// With fFields "", ID, NAME and entries ID[=]o.ID, NAME[=]c.NAME, the rows {2, desc}, {0}, {1}
// give "c.NAME desc,o.ID"; the empty row is skipped and the leading comma cut.
QString TGridSortCore::BuildOrderFromRows() const {
    QString order;
    for (const TSortRow& row : rows) {
        if (row.item <= 0 || row.item >= fFields.size()) continue;
        order += QLatin1Char(',') + FieldNameToSQLFieldName(fFields[row.item]);
        if (row.desc) order += QStringLiteral(" desc");
    }
    return order.mid(1);
}

void TGridSortCore::SetOrderBy(const QString& order) {
    const QString items = order.isEmpty() ? BuildOrderFromRows() : order;
    // When there are no items, fOrderBy is left as a single blank.
    fOrderBy = items.isEmpty() ? QStringLiteral(" ") : QStringLiteral("ORDER BY ") + items;
    orderChanged = true;
}

void TGridSortCore::ClearOrderBy() {
    fOrderBy.clear();
    orderChanged = true;
}

// ===========================================================================
// Filter

bool TGridSortCore::CanAddFilter(const QString& fieldTitle, const QString& relation, const QString& value) const {
    if (fieldTitle.isEmpty() || relation.isEmpty()) return false;
    return IsNullRelation(relation) || !value.isEmpty();
}

// value is changed in place, so the caller sees what was stored. A like value without % or ? is
// trimmed and gets % appended, so " Ab " becomes "Ab%".
bool TGridSortCore::AddFilterEntry(const QString& fieldTitle, const QString& relation, QString& value) {
    bool known = false;
    for (const TGridColumn& c : columns_) known = known || c.title == fieldTitle;
    if (!known || !FilterRelations().contains(relation)) {
        ErrorBox(QStringLiteral("Choose a field and a relation from their lists"));
        return false;
    }
    if (value.contains(QChar(0))) {
        ErrorBox(QStringLiteral("The value holds a NUL character"));
        return false;
    }
    TFilterEntry e{fieldTitle, relation, QString()};
    if (!IsNullRelation(relation)) {
        if (relation == QLatin1String("like") && !value.contains(QLatin1Char('%')) &&
            !value.contains(QLatin1Char('?')))
            value = value.trimmed() + QLatin1Char('%');
        e.value = value;
    }
    filters.push_back(e);
    return true;
}

void TGridSortCore::DeleteFilterEntry(int index) {
    // A negative index clears every entry; an index past the end removes nothing, yet the filter
    // still counts as changed.
    filterChanged = true;
    if (index < 0)
        filters.clear();
    else if (index < static_cast<int>(filters.size()))
        filters.erase(filters.begin() + index);
}

// A grid column's title maps through that column's field, and any other title is taken as a result
// field name. Entries with no SQL name, an unknown relation or an unquotable value are left out;
// the rest are joined as in c.NAME like 'Ab%' and c.CITY is null.
QString TGridSortCore::BuildFilterText() {
    fEditFilter.clear();
    for (const TFilterEntry& e : filters) {
        const QString name = IsGridFieldTitle(e.title) ? GridFieldTitleToSQLFieldName(e.title)
                                                         : FieldNameToSQLFieldName(e.title);
        if (name.isEmpty() || !FilterRelations().contains(e.relation)) continue;
        QString rest = e.relation;
        if (!IsNullRelation(e.relation)) {
            const std::optional<QString> literal = SqlQuote(e.value, backslash_);
            if (!literal) continue;
            rest += QLatin1Char(' ') + *literal;
        }
        fEditFilter += QStringLiteral(" and ") + name + QLatin1Char(' ') + rest;
    }
    if (fEditFilter.startsWith(QLatin1String(" and "))) fEditFilter = fEditFilter.mid(5);
    return fEditFilter;
}

void TGridSortCore::RemoveFilter() {
    filterChanged = true;
    if (fWhere.isEmpty()) return;
    QString s = fWhere;
    const qsizetype crlf = s.indexOf(kCrLf + QStringLiteral("/*"));
    if (crlf >= 0) s.remove(crlf, 2);
    // The markers are looked for outside string literals only.
    const QString masked = MaskLiterals(s, false);
    const qsizetype a = masked.indexOf(QStringLiteral("/*1*/"));
    const qsizetype b = masked.indexOf(QStringLiteral("/*2*/"));
    // Nothing is removed when a marker is missing or the two are out of order.
    if (a < 0 || a >= b) return;
    s.remove(a, b + 5 - a);
    s = s.trimmed();
    if (s.compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0) s.clear();
    fWhere = s;
}

// The earlier filter is removed first, so a second call replaces the filter rather than adding to
// it. An empty where builds the text from the filter entries.
void TGridSortCore::AddFilter(const QString& where) {
    filterChanged = true;
    RemoveFilter();
    QString w = where.trimmed();
    if (w.isEmpty()) w = BuildFilterText();
    if (w.isEmpty()) return;
    if (w.startsWith(QLatin1String("WHERE "), Qt::CaseInsensitive)) w = w.mid(6);
    if (!fWhere.trimmed().isEmpty()) {
        // "a or b and f" would let every row of a through: the existing
        // condition goes into parentheses when it has a top-level OR.
        QString top = MaskTopLevel(fWhere);
        // Line breaks and tabs become blanks so that "a=1\r\nor b=2" is caught too.
        for (QChar& c : top)
            if (c.isSpace()) c = QLatin1Char(' ');
        if ((top.toUpper() + QLatin1Char(' ')).contains(QLatin1String(" OR "))) {
            // mid(5) drops the WHERE keyword. The break before ")" keeps a trailing line comment
            // in the condition from hiding the parenthesis. Once wrapped, the OR is no longer
            // top-level, so later filters do not wrap it again.
            const QString cond = fWhere.trimmed().mid(5).trimmed();
            fWhere = QStringLiteral("WHERE (") + cond + kCrLf + QLatin1Char(')');
        }
        fWhere += kCrLf + QStringLiteral("/*1*/ and ") + w + QStringLiteral(" /*2*/");
    } else {
        fWhere = QStringLiteral("WHERE /*1*/  ") + w + QStringLiteral(" /*2*/");
    }
}

QString TGridSortCore::GetWhere() const {
    if (!clauses.has(kWhere)) return QString();
    return Mid1(clauses.sql, clauses.start[kWhere], clauses.end[kWhere]);
}

void TGridSortCore::SetWhere(const QString& where) {
    fWhere = where.trimmed();
    // "a=1" becomes "WHERE a=1", and an empty text becomes "WHERE ".
    if (!fWhere.toUpper().contains(QLatin1String("WHERE "))) fWhere = QStringLiteral("WHERE ") + fWhere;
    filterChanged = true;
}

void TGridSortCore::ClearWhere() {
    fWhere.clear();
    filterChanged = true;
}

// ===========================================================================
// Rewrite

bool TGridSortCore::CompleteSQL() {
    // Answers true only when the text changed; setSql then closes the query, so it must be opened
    // again before its rows show the rewrite.
    if (!parsed_ || !query_) return false;
    const QString& sql = clauses.sql;
    const auto& end = clauses.end;
    QString t = sql;
    if (orderChanged) {
        // SetOrderBy gets an empty text here, so the order always comes from the sort rows. The
        // new clause replaces the text between the end of HAVING and the end of ORDER BY.
        SetOrderBy(QString());
        t = Mid1(sql, 1, end[kHaving]) + kCrLf + fOrderBy + kCrLf + From1(sql, end[kOrderBy]);
    }
    if (filterChanged) {
        AddFilter(QString());
        // The part after WHERE is taken from t, which may hold the new order.
        t = Mid1(t, 1, end[kFrom]) + kCrLf + fWhere + kCrLf + From1(t, end[kWhere] + 1);
    }
    t = DropBlankLines(t);
    if (t == sql) return false;
    clauses.sql = t;
    QString text = t;
    text.replace(kCrLf + kCrLf, kCrLf);
    query_->setSql(text);
    return true;
}

// ===========================================================================
// Commands

QString TGridSortCore::SqlWithParams(const TGridQuery& query) {
    QString text = query.sql();
    auto params = query.params();
    std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    const bool backslash = BackslashEscapes(query.database());
    for (auto it = params.rbegin(); it != params.rend(); ++it) {
        const QVariant& v = it->second;
        QString value;
        // Numbers stay unquoted. Dates and texts are quoted after GridValueText, so a date reads
        // as the grid shows it.
        if (v.isNull()) {
            value = QStringLiteral("NULL");
        } else if (IsNumeric(v)) {
            value = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float
                        ? QString::number(v.toDouble(), 'g', 15)
                        : v.toString();
        } else {
            const std::optional<QString> literal = SqlQuote(GridValueText(v), backslash);
            if (!literal) break;  // the text as far as it got
            value = *literal;
        }
        text.replace(QLatin1Char(':') + it->first,
                     QLatin1Char(' ') + value + QStringLiteral(" /*") + it->first + QStringLiteral("*/ "));
    }
    return text;
}

// Counts the rows on the server. The select list is replaced by distinct (count(*) over()), which
// gives the same total on every row and so a single row; text before SELECT is kept, and
// everything from ORDER BY on is dropped. When the server rejects the text, an open model's row
// count is answered and *cached is set.
int TGridSortCore::CountRecords(bool* cached) {
    if (cached) *cached = false;
    if (!parsed_ || !query_) return 0;
    QString x = clauses.sql;
    if (clauses.start[kOrderBy] > 1) x = Mid1(x, 1, clauses.start[kOrderBy] - 1);
    const QString text = Mid1(x, 1, clauses.start[kSelect] - 1) +
                         QStringLiteral(" select distinct (count(*) over()) cnt ") + From1(x, clauses.start[kFrom]);
    QSqlQuery q(query_->database());
    bool ok = q.prepare(text);
    for (const auto& [name, value] : query_->params())
        if (ok && text.contains(QLatin1Char(':') + name)) q.bindValue(QLatin1Char(':') + name, value);
    ok = ok && q.exec();
    if (ok) return q.next() ? q.value(QStringLiteral("cnt")).toInt() : 0;
    if (query_->isOpen()) {
        if (cached) *cached = true;
        return query_->rowCount();
    }
    return 0;
}

}  // namespace merota
