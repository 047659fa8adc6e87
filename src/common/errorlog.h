#pragma once
// The daily error log: mlog/Log<yyyymmdd>.txt under the program folder, one
// line per entry. Writing never fails loudly: a lost entry is better than a
// crash while reporting another error.

#include <QString>

#include <functional>

namespace merota {

// The name of the active window ("F_JobNT"), which every entry carries; empty
// when there is none. The desktop program installs a provider; the engine has
// no windows of its own.
void setActiveWindowNameProvider(std::function<QString()> provider);
QString activeWindowName();

// Appends one entry to today's log file.
void LogError(const QString& text);

// The program folder the log lives under (default: the working directory at the
// first entry). Setting it also forgets the log folder worked out so far.
void setLogProgramFolder(const QString& folder);

}  // namespace merota
