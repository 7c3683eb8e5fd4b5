#pragma once

#include <QString>

#include <exception>
#include <string>

// An error raised with a number, a source and a description, as the system's
// operations raise them; every window handler catches it at its edge.
class TAVROError : public std::exception {
public:
    TAVROError(long number, QString source, QString description)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
          m_what(QStringLiteral("%1 (%2): %3").arg(m_number).arg(m_source, m_description).toStdString())
    {
    }

    long number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    long m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};
