#pragma once
// Taking options out of merota-cli's argument list, shared by its commands.

#include <QString>
#include <QStringList>

#include <optional>

namespace merota {

// "--name value" or "--name=value", removed from args; nothing when absent.
inline std::optional<QString> TakeOption(QStringList& args, const char* name) {
    const QString key = QString::fromLatin1(name);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == key && i + 1 < args.size()) {
            const QString v = args[i + 1];
            args.remove(i, 2);
            return v;
        }
        if (args[i].startsWith(key + QLatin1Char('='))) {
            const QString v = args[i].mid(key.size() + 1);
            args.remove(i);
            return v;
        }
    }
    return std::nullopt;
}

}  // namespace merota
