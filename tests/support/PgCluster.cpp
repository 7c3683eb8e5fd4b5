#include "support/PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Runs a program, as "nobody" when this process is root (the server refuses root).
bool runAs(const QString& program, const QStringList& args, QString* output, int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (::geteuid() == 0)
        p.start(QStringLiteral("runuser"), QStringList{"-u", "nobody", "--", program} + args);
    else
        p.start(program, args);
    const bool ok = p.waitForStarted() && p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit
        && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

QString findBin()
{
    QDir dir(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = dir.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() && QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
            return bin;
    }
    return {};
}

std::unique_ptr<PgCluster>& holder()
{
    static std::unique_ptr<PgCluster> cluster;
    return cluster;
}

} // namespace

PgCluster* PgCluster::instance(QString* whyNot)
{
    static QString reason;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // A server named by the environment (a connection string, or the socket
        // folder of a test cluster), else one of this program's own.
        QString external = QString::fromUtf8(qgetenv("TAVRO_TEST_PG"));
        if (!external.isEmpty() && !external.contains(u'='))
            external = QStringLiteral("host=%1 port=5432 user=tavro").arg(external);
        if (!external.isEmpty() && PgCluster().exec(external + " dbname=postgres", "SELECT 1").isEmpty()) {
            holder().reset(new PgCluster);
            holder()->m_base = external;
        } else {
            holder() = startOwn(QString(), &reason);
        }
        if (holder()) {
            // Stopped when the program ends, also when a test fails.
            std::atexit([] { holder().reset(); });
        }
    }
    if (whyNot)
        *whyNot = reason;
    return holder().get();
}

std::unique_ptr<PgCluster> PgCluster::startOwn(const QString& folder, QString* whyNot, Settings settings)
{
    std::unique_ptr<PgCluster> c(new PgCluster);
    c->m_settings = settings;
    if (!c->initOwn(folder, whyNot))
        return nullptr;
    return c;
}

void PgCluster::stopFolder(const QString& folder)
{
    PgCluster c;
    c.m_bin = findBin();
    c.m_folder = folder;
    c.m_own = true;
    if (!c.m_bin.isEmpty() && QFileInfo::exists(folder + "/data/postmaster.pid"))
        c.pgCtl({"stop", "-w", "-m", "immediate"});
    QDir(folder).removeRecursively();
    c.m_folder.clear();
}

bool PgCluster::initOwn(const QString& folder, QString* whyNot)
{
    m_bin = findBin();
    if (m_bin.isEmpty()) {
        *whyNot = QStringLiteral("PostgreSQL is not installed (no initdb and pg_ctl under /usr/lib/postgresql/*/bin)");
        return false;
    }
    if (folder.isEmpty()) {
        char pattern[] = "/tmp/tavro-pg-XXXXXX";
        if (!::mkdtemp(pattern)) {
            *whyNot = QStringLiteral("no temporary folder for the cluster");
            return false;
        }
        m_folder = QString::fromLocal8Bit(pattern);
    } else {
        QDir(folder).removeRecursively();
        if (!QDir().mkpath(folder)) {
            *whyNot = QStringLiteral("the cluster folder %1 cannot be made").arg(folder);
            return false;
        }
        m_folder = folder;
    }
    m_own = true;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(QFile::encodeName(m_folder).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            *whyNot = QStringLiteral("the cluster folder cannot be given to the user nobody");
            return false;
        }
    }
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                        | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    QString out;
    if (!runAs(m_bin + "/initdb", {"-D", m_folder + "/data", "-U", "tavro", "-A", "trust", "-E", "UTF8", "--locale=C",
                                   "--no-sync", "--no-instructions"},
               &out)) {
        *whyNot = QStringLiteral("initdb failed: ") + out;
        return false;
    }
    start();
    m_base = QStringLiteral("host=%1 port=5432 user=tavro").arg(m_folder);
    const QString error = exec(m_base + " dbname=postgres", "SELECT 1");
    if (!error.isEmpty()) {
        *whyNot = QStringLiteral("the test server did not start: ") + error;
        return false;
    }
    return true;
}

bool PgCluster::pgCtl(const QStringList& args, QString* output)
{
    return runAs(m_bin + "/pg_ctl", QStringList{"-D", m_folder + "/data"} + args, output);
}

void PgCluster::start()
{
    // fsync off: the tests kill servers, never machines; a killed server keeps every commit.
    QString options = QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1'").arg(m_folder);
    if (m_settings == Settings::Test)
        options += QStringLiteral(" -c fsync=off -c max_connections=60 -c shared_buffers=16MB");
    pgCtl({"start", "-w", "-l", m_folder + "/log", "-o", options});
}

void PgCluster::stopImmediate()
{
    pgCtl({"stop", "-w", "-m", "immediate"});
}

void PgCluster::restartImmediate()
{
    stopImmediate();
    start();
}

PgCluster::~PgCluster()
{
    if (!m_own) {
        for (int i = 1; i <= m_databases; ++i)
            exec(m_base + " dbname=postgres", QStringLiteral("DROP DATABASE IF EXISTS tavro_test_%1_%2 WITH (FORCE)").arg(::getpid()).arg(i));
        return;
    }
    if (m_folder.isEmpty() || m_keep)
        return;
    pgCtl({"stop", "-w", "-m", "immediate"});
    QDir(m_folder).removeRecursively();
}

QString PgCluster::newDatabase()
{
    const QString name = QStringLiteral("tavro_test_%1_%2").arg(::getpid()).arg(++m_databases);
    const QString error = exec(m_base + " dbname=postgres", "CREATE DATABASE " + name);
    if (!error.isEmpty())
        return {};
    return m_base + " dbname=" + name;
}

QString PgCluster::exec(const QString& connInfo, const QString& sql)
{
    PGconn* c = PQconnectdb(connInfo.toUtf8().constData());
    QString error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(c));
    } else {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    return error.trimmed();
}

} // namespace testsupport
