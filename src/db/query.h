#pragma once
// Small helpers over queries that every engine area uses.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace merota {

class MessageTable;

// Default English texts of the engine's messages used here.
inline constexpr const char* kMsgFieldMissing = "(101) Field does not exist";
inline constexpr const char* kMsgQueryInactive = "(102) Query is not active, field";

// Reads integer column `fieldName` of the current row. An empty result gives 0
// silently; a closed query, a missing column or a value that is not an integer
// gives 0 after an error box (texts "1m"/"2m" of `messages`, else English).
int QInt(const QString& fieldName, const QSqlQuery& query, const MessageTable* messages = nullptr);
// The same value as decimal text; "0" for every failure and for no row.
QString QIntStr(const QString& fieldName, const QSqlQuery& query, const MessageTable* messages = nullptr);

// The text of section `name` of a query library (lines of text; a section starts
// at a line "[name]"): its lines trimmed, each followed by one blank, without
// blank lines and "--" or "//" lines. Empty when there is no such section.
QString GetMSQL(const QStringList& library, const QString& name);

// The engine's query library.
const QStringList& EngineQueryLibrary();

// Inserts or updates configuration row `code` (cf_code = cf_ix = code).
bool UpsertConfig(QSqlDatabase db, int code, const QString& name, const QString& value, QString* error = nullptr);

// The value text of configuration row `code`; `found` tells whether the row exists.
QString ConfigValue(QSqlDatabase db, int code, bool* found = nullptr);

}  // namespace merota
