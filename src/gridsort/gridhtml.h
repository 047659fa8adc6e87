#pragma once
// The grid's rows as an HTML table, saved under two names: "table-html.html"
// for a browser and "table-html.xls", which a spreadsheet opens as well.

#include "gridsort/gridsortcore.h"

#include <QSqlQueryModel>
#include <QString>

#include <vector>

namespace merota {

// Every row of `model` (also rows not fetched yet), one column per entry of
// `columns` (shown or hidden), or per result field when `columns` is empty.
// Lines end in CR LF; titles, field names and values are HTML-escaped.
QString GridHtml(const std::vector<TGridColumn>& columns, QSqlQueryModel& model);

// Writes `html` (UTF-8 with a byte-order mark) to both files in `folder`; each
// is written to a temporary file first and renamed, so a failure leaves the
// earlier file whole. False with `error` set on failure.
bool SaveGridHtml(const QString& html, const QString& folder, QString* error);

extern const char* const kHtmlFileName;  // "table-html.html"
extern const char* const kXlsFileName;   // "table-html.xls"

}  // namespace merota
