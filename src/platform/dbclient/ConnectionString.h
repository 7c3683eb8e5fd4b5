#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace dbclient {

// Key=value pairs separated by ";"; keys ignore case; a value may be written
// in braces, with "}}" standing for "}" inside them.
class ConnectionString {
public:
    ConnectionString() = default;
    static ConnectionString parse(const QString& text);

    QString value(const QString& key) const; // "" when missing
    bool has(const QString& key) const;
    void set(const QString& key, const QString& value);

    // Common keys.
    QString driver() const { return value(QStringLiteral("Driver")); }
    QString server() const { return value(QStringLiteral("Server")); }
    QString database() const { return value(QStringLiteral("Database")); }
    QString uid() const { return value(QStringLiteral("Uid")); }
    QString pwd() const { return value(QStringLiteral("Pwd")); }
    bool trusted() const; // Trusted_Connection=yes

    // The text again, values that need them in braces.
    QString toString() const;
    // The same with the password replaced by "***", for anything shown or logged.
    QString redacted() const;

    const QList<QPair<QString, QString>>& pairs() const { return m_pairs; }

private:
    QList<QPair<QString, QString>> m_pairs;
};

} // namespace dbclient
