#pragma once
// A window's (or the engine's) message table: an ordered list of key=text lines
// such as "21m=(21) Error  connect to database - Exit". Code fetches texts by
// key, and the translation replaces the texts line by line, so every message of
// the program can be shown in another language.

#include <QObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace merota {

class MessageTable : public QObject {
    Q_OBJECT
public:
    explicit MessageTable(std::initializer_list<std::pair<const char*, const char*>> lines = {},
                          QObject* parent = nullptr);

    // The text of `key`; an unknown key gives the empty text.
    QString text(const QString& key) const;
    QString operator[](const QString& key) const { return text(key); }

    // Replaces the text of the first line with this key, or appends a line.
    void setText(const QString& key, const QString& value);

    // The lines as "key=text", in order.
    QStringList lines() const;

private:
    QList<std::pair<QString, QString>> lines_;
};

}  // namespace merota
