#include "platform/dbserver/Server.h"

#include "platform/base/Clock.h"
#include "platform/base/FileWrite.h"
#include "platform/base/HomePath.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SqlError.h"
#include "platform/sqlite/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace dbserver {

namespace {

const QString kSource = QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers");

void prepareConnection(sqlite::Database& db)
{
    db.setBusyTimeout(10000);
    db.createCollation(QStringLiteral("TCI"), compareTextUtf8);
    db.createCollation(QStringLiteral("TVAR"), compareVariantUtf8);
    tuneConnection(db);
}

// A master file of an earlier version has its indexes on names put in the present text order
// before they are searched.
void openMaster(sqlite::Database& db, const QString& path)
{
    db.open(path, sqlite::Database::Mode::ReadWrite);
    prepareConnection(db);
    Catalog::reorderText(db, QStringLiteral("main"));
}

void newFile(sqlite::Database& db, const QString& path)
{
    db.open(path, sqlite::Database::Mode::ReadWriteCreate);
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    prepareConnection(db);
}

QString hashPassword(const QString& password)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool checkPassword(const QString& hash, const QString& password)
{
    if (sodium_init() < 0)
        return false;
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

QByteArray newSid()
{
    QByteArray sid(16, '\0');
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    randombytes_buf(sid.data(), static_cast<size_t>(sid.size()));
    return sid;
}

dbclient::Error loginFailed(const QString& user)
{
    return dbclient::Error(dbclient::kConnectionError, kSource,
                           dbclient::kServerPrefix + QStringLiteral("Login failed for user '%1'.").arg(user),
                           QStringLiteral("28000"), 18456);
}

// "the disk is full (reason)" for an error of a full disk or quota, else empty.
QString diskFull(const sqlite::Error& e)
{
    const int sys = e.systemErrno();
    if (sys != ENOSPC && sys != EDQUOT && (e.code() & 0xff) != 13) // SQLITE_FULL
        return {};
    return QStringLiteral("the disk is full (%1)").arg(qt_error_string(sys ? sys : ENOSPC));
}

// Whether the device holding the file has no room left for this user.
bool deviceFull(const QString& file)
{
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &fs) == 0 && fs.f_bavail == 0;
}

QString noRoomFor(const QString& file, int error = ENOSPC)
{
    return QStringLiteral("%1 cannot be written: the device holding it is full (%2)").arg(file, qt_error_string(error));
}

// What is wrong with a file of the server that SQLite failed on: the device holding it full (SQLite
// often says only "disk I/O error" then), or SQLite's error with the system's reason.
QString fileProblem(QString file, const sqlite::Error& e)
{
    const int sys = e.systemErrno();
    const int code = e.code() & 0xff;
    const int detail = e.extendedCode() >> 8;
    if (code == 10 && detail >= 18 && detail <= 21) // SQLITE_IOERR_SHMOPEN ... SHMMAP: its shared memory
        file += QStringLiteral("-shm");
    if (sys == ENOSPC || sys == EDQUOT)
        return noRoomFor(file, sys);
    // SQLITE_FULL, SQLITE_IOERR, SQLITE_CANTOPEN
    if ((code == 13 || code == 10 || code == 14) && deviceFull(file))
        return noRoomFor(file);
    if (sys != 0)
        return QStringLiteral("%1: %2 (%3)").arg(file, e.message(), qt_error_string(sys));
    return QStringLiteral("%1: %2").arg(file, e.message());
}

// What keeps the server's files from being used, as a connection error naming the folder.
dbclient::Error folderError(const QString& folder, const sqlite::Error& e)
{
    QString why = diskFull(e);
    long number = 17;
    switch (!why.isEmpty() ? 13 : e.code() & 0xff) {
    case 13: // SQLITE_FULL
        number = 1105;
        break;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        why = QStringLiteral("a database file in it is damaged or is not a database");
        number = 824;
        break;
    case 8: // SQLITE_READONLY
        why = QStringLiteral("the folder or its files are read-only for this user");
        number = 3906;
        break;
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        why = QStringLiteral("another process holds it locked");
        number = 1222;
        break;
    default:
        // The errno left by a failed open is often that of SQLite's last fallback (ENOENT):
        // only a full disk is named by it.
        why = QStringLiteral("its files cannot be opened or read by this user");
        break;
    }
    return dbclient::Error(dbclient::kConnectionError, kSource,
                           dbclient::kServerPrefix
                               + QStringLiteral("The embedded server in '%1' cannot be used: %2.").arg(folder, why),
                           QStringLiteral("08001"), number);
}

// Whoever may write the folder or one of its files (its own or, through a link, another's) may
// swap the server's files or change its logins and data.
void refuseIfOthersMayWrite(const QString& folder, const QString& path)
{
    if (const QString problem = platform::notOwnOnly(path); !problem.isEmpty())
        throw dbclient::Error(dbclient::kConnectionError, kSource,
                              dbclient::kServerPrefix
                                  + QStringLiteral("The embedded server in '%1' cannot be used: %2").arg(folder, problem),
                              QStringLiteral("08001"), 17);
}

} // namespace

QString hashLoginPassword(const QString& password)
{
    return hashPassword(password);
}

QByteArray newLoginSid()
{
    return newSid();
}

bool checkLoginPassword(const QString& hash, const QString& password)
{
    return checkPassword(hash, password);
}

Server::Server(QString folder) : m_folder(std::move(folder))
{
}

QString Server::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Kolmstead/server");
}

QString Server::folderOf(const QString& serverValue)
{
    const QString s = serverValue.trimmed();
    const qsizetype colon = s.indexOf(u':');
    if (colon < 0 || s.mid(colon + 1).trimmed().isEmpty())
        return defaultFolder();
    return platform::expandHome(s.mid(colon + 1).trimmed());
}

QString Server::processUserName()
{
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString env = qEnvironmentVariable("USER");
    return env.isEmpty() ? QStringLiteral("uid%1").arg(geteuid()) : env;
}

QString Server::masterPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("master.db"));
}

bool Server::exists() const
{
    return QFileInfo::exists(masterPath());
}

void Server::init(const QString& saPassword)
{
    if (exists()) {
        bool finished = false;
        try {
            sqlite::Database db(masterPath(), sqlite::Database::Mode::ReadOnly);
            finished = !db.scalar(QStringLiteral("SELECT 1 FROM syslogins")).isNull();
        } catch (const sqlite::Error&) {
        }
        if (!finished)
            throw std::runtime_error(QStringLiteral("the folder %1 holds a server whose set-up never finished; delete "
                                                    "the folder and run server init again")
                                         .arg(m_folder)
                                         .toStdString());
        throw std::runtime_error("the folder already holds a server");
    }
    if (saPassword.isEmpty())
        throw std::runtime_error("the sa password must not be empty");
    // The server's data, password hashes included, is its owner's only.
    if (!platform::makePrivateFolder(m_folder))
        throw std::runtime_error("cannot create the server folder");
    // Built whole, logins included, under another name and then renamed in one
    // step: a master.db without its logins never exists, whenever init is killed.
    const QString temp = masterPath() + QStringLiteral(".new");
    // By name only: no connection to them is open when they go.
    const auto removeTemp = [&temp] {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(temp + QLatin1String(suffix));
    };
    removeTemp();
    try {
        {
            sqlite::Database db;
            db.open(temp, sqlite::Database::Mode::ReadWriteCreate);
            prepareConnection(db);
            sqlite::Transaction tx(db);
            const QByteArray saSid(1, '\x01');
            Catalog::create(db, QStringLiteral("main"), true, saSid);
            const QString now = storeDateTime(platform::clock().now());
            db.scalar(QStringLiteral("INSERT INTO sysdatabases(name, dbid, sid, mode, status, status2, crdate, reserved, "
                                     "category, cmptlevel, filename, version) VALUES ('master', 1, ?, 0, 24, 1090519040, ?, "
                                     "NULL, 0, 80, ?, 539)"),
                      saSid, now, QStringLiteral("master.db"));
            insertLogin(db, QStringLiteral("sa"), saPassword, false, true, QStringLiteral("master"), saSid);
            insertLogin(db, processUserName(), QString(), true, true, QStringLiteral("master"), newSid());
            tx.commit();
            db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        if (!QFile::rename(temp, masterPath()))
            throw std::runtime_error("cannot create master.db");
    } catch (...) {
        removeTemp();
        throw;
    }
}

void Server::createLogin(const QString& name, const QString& password, bool windows, bool sysadmin,
                         const QString& defaultDatabase)
{
    sqlite::Database db;
    openMaster(db, masterPath());
    sqlite::Transaction tx(db);
    insertLogin(db, name, password, windows, sysadmin, defaultDatabase, newSid());
    tx.commit();
}

void Server::insertLogin(sqlite::Database& db, const QString& name, const QString& password, bool windows,
                         bool sysadmin, const QString& defaultDatabase, const QByteArray& sid)
{
    if (name.isEmpty() || name.size() > 128)
        throw std::runtime_error("a login name must have 1 to 128 characters");
    const QString hash = windows ? QString() : hashPassword(password);
    if (!db.scalar(QStringLiteral("SELECT 1 FROM syslogins WHERE name = ?"), name).isNull())
        throw SqlError(15025, 16, 1, QStringLiteral("The server principal '%1' already exists.").arg(name));
    const QString now = storeDateTime(platform::clock().now());
    db.scalar(QStringLiteral("INSERT INTO syslogins(sid, status, createdate, updatedate, accdate, totcpu, totio, "
                             "spacelimit, timelimit, resultlimit, name, dbname, password, language, denylogin, "
                             "hasaccess, isntname, isntgroup, isntuser, sysadmin, securityadmin, serveradmin, "
                             "setupadmin, processadmin, diskadmin, dbcreator, bulkadmin, loginname) VALUES (?, 9, ?, ?, "
                             "?, 0, 0, 0, 0, 0, ?, ?, NULL, 'us_english', 0, 1, ?, 0, ?, ?, 0, 0, 0, 0, 0, 0, 0, ?)"),
              sid, now, now, now, name, defaultDatabase, qint64(windows ? 1 : 0), qint64(windows ? 1 : 0),
              qint64(sysadmin ? 1 : 0), name);
    if (!windows)
        db.scalar(QStringLiteral("INSERT INTO tavro_passwords(sid, hash) VALUES (?, ?)"), sid, hash);
}

void Server::setTempLimit(qint64 megabytes)
{
    if (megabytes <= 0)
        throw std::runtime_error("the limit of temporary files must be a positive number of megabytes");
    sqlite::Database master;
    openMaster(master, masterPath());
    master.scalar(QStringLiteral("INSERT OR REPLACE INTO tavro_state(key, value) VALUES ('tempdb_max_mb', ?)"),
                  megabytes);
}

void Server::createDatabase(const QString& name, const QString& ownerLogin)
{
    if (name.isEmpty() || name.size() > 128)
        throw std::runtime_error("a database name must have 1 to 128 characters");
    QString path; // the new file, once named
    const auto removeFiles = [&path] {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
    };
    try {
        sqlite::Database master;
        openMaster(master, masterPath());
        const QVariant owner = master.scalar(QStringLiteral("SELECT sid FROM syslogins WHERE name = ?"), ownerLogin);
        if (owner.isNull())
            throw std::runtime_error("no such login");
        sqlite::Transaction tx(master);
        if (!master.scalar(QStringLiteral("SELECT 1 FROM sysdatabases WHERE name = ?"), name).isNull()
            || systemDatabaseId(name))
            throw SqlError(1801, 16, 1, QStringLiteral("Database '%1' already exists.").arg(name), false, 3);
        const int dbid = std::max(5, master.scalar(QStringLiteral("SELECT max(dbid) + 1 FROM sysdatabases")).toInt());
        const QString file = QStringLiteral("db%1.sqlite").arg(dbid);
        path = QDir(m_folder).filePath(file);
        // A file left by an earlier attempt that never reached sysdatabases is not a database.
        removeFiles();
        {
            sqlite::Database db;
            newFile(db, path);
            sqlite::Transaction dtx(db);
            Catalog::create(db, QStringLiteral("main"), false, owner.toByteArray());
            dtx.commit();
        }
        master.scalar(QStringLiteral("INSERT INTO sysdatabases(name, dbid, sid, mode, status, status2, crdate, "
                                     "reserved, category, cmptlevel, filename, version) VALUES (?, ?, ?, 0, 16, "
                                     "1090519040, ?, NULL, 0, 80, ?, 539)"),
                      name, qint64(dbid), owner, storeDateTime(platform::clock().now()), file);
        tx.commit();
    } catch (const sqlite::Error& e) {
        if (!path.isEmpty())
            removeFiles();
        if (const QString full = diskFull(e); !full.isEmpty())
            throw std::runtime_error(
                QStringLiteral("the database %1 cannot be created: %2").arg(name, full).toStdString());
        throw;
    }
}

void Server::dropDatabase(const QString& name)
{
    sqlite::Database master;
    openMaster(master, masterPath());
    sqlite::Transaction tx(master);
    sqlite::Statement st(master, QStringLiteral("SELECT name, filename, dbid FROM sysdatabases WHERE name = ?"));
    st.bind(1, name);
    if (!st.step())
        throw SqlError(3701, 11, 1,
                       QStringLiteral("Cannot drop the database '%1', because it does not exist in the system catalog.")
                           .arg(name),
                       false, 1);
    const QString realName = st.text(0);
    const QString path = QDir(m_folder).filePath(st.text(1));
    const int dbid = st.int32(2);
    st.reset();
    // Held until the files are gone, so that no session attaches them meanwhile.
    const UseMarks::Exclusive alone(m_folder, dbid);
    if (!alone.held())
        throw SqlError(3702, 16, 1,
                       QStringLiteral("Cannot drop the database '%1' because it is currently in use.").arg(realName),
                       false, 1);
    master.scalar(QStringLiteral("DELETE FROM sysdatabases WHERE name = ?"), realName);
    tx.commit();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

std::unique_ptr<EngineSession> Server::connect(const dbclient::ConnectionString& cs)
{
    if (!exists())
        throw dbclient::Error(dbclient::kConnectionError, kSource,
                              QStringLiteral("[Microsoft][ODBC SQL Server Driver][DBNETLIB]SQL Server does not exist or "
                                             "access denied."),
                              QStringLiteral("08001"), 17);
    refuseIfOthersMayWrite(m_folder, m_folder);
    for (const QString& file : {masterPath(), UseMarks::path(m_folder), LockWaits::path(m_folder),
                               EngineSession::globalTempPath(m_folder)})
        refuseIfOthersMayWrite(m_folder, file);
    try {
        return open(cs);
    } catch (const sqlite::Error& e) {
        throw folderError(m_folder, e);
    } catch (const std::bad_alloc&) {
        throw dbclient::Error(dbclient::kConnectionError, kSource,
                              dbclient::kServerPrefix
                                  + QStringLiteral("The embedded server in '%1' cannot be used: out of memory.").arg(m_folder),
                              QStringLiteral("08001"), 701);
    }
}

QList<QPair<QString, QString>> Server::check()
{
    if (!exists())
        throw std::runtime_error(QStringLiteral("no server in %1").arg(m_folder).toStdString());
    refuseIfOthersMayWrite(m_folder, m_folder);
    for (const QString& file : {masterPath(), UseMarks::path(m_folder), LockWaits::path(m_folder),
                               EngineSession::globalTempPath(m_folder)})
        refuseIfOthersMayWrite(m_folder, file);
    QStringList names, files;
    try {
        sqlite::Database master(masterPath(), sqlite::Database::Mode::ReadOnly);
        prepareConnection(master);
        sqlite::Statement st(master, QStringLiteral("SELECT name, filename FROM sysdatabases ORDER BY dbid"));
        while (st.step()) {
            names << st.text(0);
            files << (names.size() > 1 ? QDir(m_folder).filePath(st.text(1)) : masterPath());
            if (names.size() > 1)
                refuseIfOthersMayWrite(m_folder, files.back());
        }
    } catch (const sqlite::Error& e) {
        throw std::runtime_error(fileProblem(masterPath(), e).toStdString());
    }
    LoginInfo owner;
    owner.name = processUserName();
    owner.sysadmin = true;
    owner.defaultDatabase = QStringLiteral("master");
    std::unique_ptr<EngineSession> opened;
    try {
        opened = std::make_unique<EngineSession>(m_folder, owner, QStringLiteral("master"));
    } catch (const sqlite::Error& e) {
        throw std::runtime_error(fileProblem(masterPath(), e).toStdString());
    }
    EngineSession& session = *opened;
    QList<QPair<QString, QString>> out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // What is wrong names the file: one that is gone or cannot be read is not looked for in SQLite.
        const QString& file = files[i];
        const QFileInfo info(file);
        QString report;
        if (!info.exists()) {
            report = QStringLiteral("The file %1 is missing.").arg(file);
        } else if (!info.isFile() || !info.isReadable()) {
            report = QStringLiteral("The file %1 cannot be read (%2).")
                         .arg(file, info.isFile() ? QStringLiteral("permission denied") : QStringLiteral("not a file"));
        } else {
            try {
                report = session.integrityCheck(names[i]);
            } catch (const SqlError& e) {
                // A full disk or an I/O fault, which the server's message puts on the folder.
                report = (e.number() == 1105 || e.number() == 823) && deviceFull(file)
                             ? noRoomFor(file)
                             : QStringLiteral("%1: %2").arg(file, e.text());
            } catch (const sqlite::Error& e) {
                report = fileProblem(file, e);
            }
        }
        out.append({names[i], report});
    }
    return out;
}

std::unique_ptr<EngineSession> Server::open(const dbclient::ConnectionString& cs)
{
    LoginInfo login;
    {
        sqlite::Database master(masterPath(), sqlite::Database::Mode::ReadOnly);
        prepareConnection(master);
        sqlite::Statement files(master, QStringLiteral("SELECT filename FROM sysdatabases WHERE dbid <> 1"));
        while (files.step())
            refuseIfOthersMayWrite(m_folder, QDir(m_folder).filePath(files.text(0)));
        if (!Catalog::textInOrder(master, QStringLiteral("main"))) {
            try {
                sqlite::Database writable;
                openMaster(writable, masterPath());
            } catch (const sqlite::Error&) {
                // a server this user cannot write to: its names are searched as they are
            }
        }
        const bool trusted = cs.trusted();
        const QString name = trusted ? processUserName() : cs.uid();
        sqlite::Statement st(master, QStringLiteral("SELECT l.sid, l.name, l.sysadmin, l.dbname, l.denylogin, p.hash "
                                                    "FROM syslogins l LEFT JOIN tavro_passwords p ON p.sid = l.sid "
                                                    "WHERE l.name = ? AND l.isntname = ?"));
        st.bind(1, name);
        st.bind(2, qint64(trusted ? 1 : 0));
        if (!st.step())
            throw loginFailed(name);
        if (st.int64(4) != 0 || (!trusted && (st.isNull(5) || !checkPassword(st.text(5), cs.pwd()))))
            throw loginFailed(name);
        login.sid = st.blob(0);
        login.name = st.text(1);
        login.sysadmin = st.int64(2) != 0;
        login.defaultDatabase = st.text(3);
    }
    const QString database = cs.database().isEmpty() ? login.defaultDatabase : cs.database();
    try {
        return std::make_unique<EngineSession>(m_folder, login, database.isEmpty() ? QStringLiteral("master") : database);
    } catch (const SqlError&) {
        throw dbclient::Error(dbclient::kConnectionError, kSource,
                              dbclient::kServerPrefix
                                  + QStringLiteral("Cannot open database requested in login '%1'. Login fails.").arg(database),
                              QStringLiteral("42000"), 4060);
    }
}

std::unique_ptr<dbclient::Session> EmbeddedSessionFactory::open(const dbclient::ConnectionString& cs)
{
    Server server(Server::folderOf(cs.server()));
    return server.connect(cs);
}

void registerEmbeddedServer()
{
    dbclient::setEmbeddedFactory(std::make_shared<EmbeddedSessionFactory>());
}

} // namespace dbserver
