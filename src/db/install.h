#pragma once
// The install script that creates Merota's database and tables, as built into
// the program.

#include <QString>

namespace merota {

// The script for database `database` (the built-in script names "merota").
QString InstallScriptText(const QString& database = QStringLiteral("merota"));

// Writes the script as "merota_install.sql" into `folder`, where the next
// connection runs it. Returns false with a reason when the file cannot be written.
bool WriteInstallScript(const QString& folder, const QString& database, QString* error);

// Registers the library's built-in files (install script, query library).
void EnsureDbResources();

}  // namespace merota
