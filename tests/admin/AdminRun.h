#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct AdminRun {
    int status = -1;
    QString out, err;
};

// tavro-admin as a user runs it: TAVRO_PASSWORD set only when a password is
// given, the input written and standard input closed.
inline AdminRun runAdmin(const QStringList& args, const QString& password = QString(),
                         const QByteArray& input = QByteArray(), int timeoutMs = 60000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TAVRO_PASSWORD"));
    if (!password.isNull())
        env.insert(QStringLiteral("TAVRO_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRO_ADMIN), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(timeoutMs);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
