#include "db/install.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

// Resources of a static library are registered by hand.
static void initDbResources() { Q_INIT_RESOURCE(db); }

namespace merota {

void EnsureDbResources() {
    static const bool done = (initDbResources(), true);
    (void)done;
}

QString InstallScriptText(const QString& database) {
    EnsureDbResources();
    QFile f(QStringLiteral(":/merota/merota_install.sql"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    if (database == QLatin1String("merota") || database.isEmpty()) return text;
    QString quoted = database;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    quoted = QLatin1Char('`') + quoted + QLatin1Char('`');
    // Only the two statements that name the database change.
    static const QRegularExpression create(QStringLiteral("(CREATE DATABASE IF NOT EXISTS )merota\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression use(QStringLiteral("(^|\\n)(USE )merota;"),
                                        QRegularExpression::CaseInsensitiveOption);
    text.replace(create, QStringLiteral("\\1") + quoted);
    text.replace(use, QStringLiteral("\\1\\2") + quoted + QLatin1Char(';'));
    return text;
}

bool WriteInstallScript(const QString& folder, const QString& database, QString* error) {
    const QString text = InstallScriptText(database);
    const QString path = QDir(folder).filePath(QStringLiteral("merota_install.sql"));
    // Written aside and renamed: a Merota reading the script at this moment
    // (another init, a start) sees the whole script, never a cut one.
    QSaveFile f(path);
    if (text.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        *error = QStringLiteral("Cannot write %1.").arg(path);
        return false;
    }
    return true;
}

}  // namespace merota
