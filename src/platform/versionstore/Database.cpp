/*
 * Creates, opens and administers a store kept either in a local data file or on a PostgreSQL
 * server, named by an ini file's Data value. create and createOnServer build the schema and seed
 * rows inside one write transaction, and move the ini into place only once that succeeds, so that
 * no reader finds an ini pointing at a half-made store. open reads the ini, opens a back end,
 * checks the schema number and the user's libsodium password hash, then hands a shared Connection
 * to the Database. Later calls reach it through connectionOf, which raises err::NotOpen once close
 * has shut the back end, and they run their statements inside the Connection's read or write
 * transactions.
 */
#include "platform/versionstore/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/base/Clock.h"
#include "platform/base/FileWrite.h"

#include <sodium.h>

#include <sys/stat.h>

#include <functional>

namespace versionstore {

namespace {

const QString kIniName = QStringLiteral("srcsafe.ini");
const QString kDataName = QStringLiteral("store.db");
// open refuses any store whose meta 'schema' value differs from this text.
const QString kSchemaVersion = QStringLiteral("1");

// sodium_init returns 1 rather than failing when the library is already started, so calling it
// before every hash or check is harmless.
void initSodium()
{
    if (sodium_init() < 0)
        raise(err::Damaged, QStringLiteral("The password library could not be started"));
}

// The string crypto_pwhash_str produces carries its own algorithm, limits and salt, so the stored
// text alone is enough to check a password later; the interactive limits keep each log-in quick.
QString hashPassword(const QString& password)
{
    initSodium();
    const QByteArray pw = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        raise(err::Damaged, QStringLiteral("The password could not be protected (out of memory)"));
    return QString::fromLatin1(hash);
}

// crypto_pwhash_str_verify takes its limits from the stored hash and returns nonzero both on a
// wrong password and on a hash it cannot parse, so either way the password does not match.
bool passwordMatches(const QString& hash, const QString& password)
{
    initSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

// Caps what dataValueOf reads, so that a huge file or one that keeps growing cannot fill memory.
constexpr qint64 kLargestIni = 1 << 20;

// The ini's Data value: a data file relative to the ini, or "postgresql:" and a
// connection string.
QString dataValueOf(const QString& iniPath)
{
    QFile f(iniPath);
    if (!QFileInfo(iniPath).isFile() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {}; // a device may never end
    // Only the first MiB is read; Text mode turns CRLF into LF before the split on '\n'.
    const QStringList lines = QString::fromUtf8(f.read(kLargestIni)).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Lines are trimmed first, so an indented ';' still marks a comment; lines without '=' are
        // skipped, and the first key matching "Data" in any case wins, so "  data = store.db "
        // yields "store.db".
        if (line.startsWith(u';') || eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(u"Data", Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

Database::Database() = default;
Database::~Database()
{
    close();
}
Database::Database(Database&&) noexcept = default;
// The current connection is closed before it is replaced, so its Items and Versions see
// err::NotOpen instead of a back end nobody owns.
Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_conn = std::move(other.m_conn);
    }
    return *this;
}

namespace {

// The first rows of a new store: its schema number, the Admin user and the root.
void seed(Backend& b, const QString& adminHash)
{
    // The literal 1s in the statements below rely on the root item and the Admin user being the
    // first rows of their tables in a fresh schema; rootId likewise returns 1.
    Query(b, "INSERT INTO meta (key, value) VALUES ('schema', ?)").bind(kSchemaVersion).exec();
    Query(b, "INSERT INTO users (name, name_key, password_hash, is_admin) VALUES (?, ?, ?, 1)")
        .bind(Database::adminName(), Database::adminName().toUpper(), adminHash)
        .exec();
    Query(b, "INSERT INTO items (parent, name, name_key, type) VALUES (NULL, '$', '$', 0)").exec();
    Query(b, "INSERT INTO versions (item, number, \"user\", date, action, comment) VALUES (1, 1, 1, ?, 'Created', '')")
        .bind(dateText(platform::clock().now()))
        .exec();
    // Keeps items.latest equal to the highest version number, which the gap check in
    // integrityCheck demands.
    Query(b, "UPDATE items SET latest = 1 WHERE id = 1").exec();
}

// beforeCommit runs when the store is complete but not yet committed: what fails
// there leaves the store as it was.
void makeStore(Backend& b, bool replace, const QString& adminHash, const std::function<void()>& beforeCommit = {})
{
    // Any exception, including one from beforeCommit, rolls the whole creation back and is
    // rethrown unchanged.
    b.begin(Backend::Transaction::Write);
    try {
        b.createSchema(replace);
        seed(b, adminHash);
        if (beforeCommit)
            beforeCommit();
        b.commit();
    } catch (...) {
        b.rollback();
        throw;
    }
}

const QString kIniUnwritten = QStringLiteral("'%1' could not be written: %2");

// The ini is written beside its place first; it is moved in once the data is
// complete, so that a half-made store is never opened.
void writeIni(platform::AtomicFile& ini, const QByteArray& text)
{
    // Both helpers report failures as err::CannotOpen, naming the ini path and the file's own
    // error text.
    if (!ini.write(text))
        raise(err::CannotOpen, kIniUnwritten.arg(ini.path(), ini.errorString()));
}

void commitIni(platform::AtomicFile& ini)
{
    if (!ini.commit())
        raise(err::CannotOpen, kIniUnwritten.arg(ini.path(), ini.errorString()));
}

// A folder for a new store: made when missing (with the given mode, whatever
// the umask), refused when it holds a store.
QString prepareFolder(const QString& folder, int newFolderMode, const QString& adminPassword)
{
    QDir dir(folder);
    if (!dir.exists()) {
        QString error;
        if (!platform::makePrivateFolder(folder, &error))
            raise(err::CannotOpen, error);
        ::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(newFolderMode));
    }
    // No store without a real password: an empty one would let anybody in as Admin.
    if (adminPassword.isEmpty())
        raise(err::NotAllowed, QStringLiteral("The Admin password must not be empty"));
    const QString iniPath = dir.absoluteFilePath(kIniName);
    // Either file alone refuses the folder, so a data file left behind by a crash also blocks a
    // new store there.
    if (QFileInfo::exists(iniPath) || QFileInfo::exists(dir.absoluteFilePath(kDataName)))
        raise(err::StoreExists, QStringLiteral("'%1' already holds a SourceSafe database").arg(folder));
    return iniPath;
}

// Removes a data file made by a creation that failed, with its journals.
void removeData(const QString& dataPath)
{
    // The data file goes together with any side files named after it, so a later create does not
    // meet a stale leftover.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(dataPath + QLatin1String(suffix));
}

} // namespace

void Database::create(const QString& folder, const QString& adminPassword)
{
    // The store's data and password hashes are their owner's only.
    const QString iniPath = prepareFolder(folder, 0700, adminPassword);
    // The data file sits beside the ini, matching the "Data = store.db" line written below.
    const QString dataPath = QFileInfo(iniPath).absoluteDir().absoluteFilePath(kDataName);
    const QString hash = hashPassword(adminPassword);
    platform::AtomicFile ini(iniPath, {.mode = 0600});
    writeIni(ini, "; Version store. Data names the data file relative to this file.\nData = store.db\n");
    // The ini is moved in only after makeStore has committed; on an Error the data files are
    // removed and the cause is rewrapped as err::CannotOpen with its description.
    try {
        makeStore(*openFileBackend(dataPath, iniPath, true), false, hash);
        commitIni(ini);
    } catch (const Error& e) {
        removeData(dataPath);
        raise(err::CannotOpen,
              QStringLiteral("The SourceSafe database could not be created in '%1': %2").arg(folder, e.description()));
    }
}

void Database::createOnServer(const QString& folder, const QString& connInfo, const QString& adminPassword,
                              bool replace)
{
    // The connection string is checked before any folder is made or password hashed.
    checkServerConnInfo(connInfo);
    // A new folder is its owner's only, as every folder made here. The ini holds no secret
    // and is readable by all, so that a folder its owner opens to the team shares it as it is.
    const QString iniPath = prepareFolder(folder, 0700, adminPassword);
    const QString hash = hashPassword(adminPassword);
    // Written aside before the server is touched, moved in before the server
    // commits: any failure leaves the server's old store and no new ini.
    platform::AtomicFile ini(iniPath, {.mode = 0644});
    writeIni(ini,
             "; Version store on a database server. Data names a PostgreSQL connection string; the log-in\n"
             "; comes from the password file, the environment or the server's own authentication, never from here.\nData = "
                 + (kServerPrefix + connInfo).toUtf8() + "\n");
    bool iniIn = false;
    try {
        // The ini moves in after the schema and seed rows are written but before the server
        // commits. If that move fails, the rollback keeps the server's old store; if the commit
        // fails after it, iniIn removes the new ini again.
        makeStore(*openServerBackend(connInfo, iniPath), replace, hash, [&] {
            commitIni(ini);
            iniIn = true;
        });
    } catch (...) {
        if (iniIn)
            QFile::remove(iniPath);
        throw;
    }
}

void Database::removeFromServer(const QString& connInfo)
{
    dropServerStore(connInfo, connInfo);
}

void Database::open(const QString& iniPath, const QString& userName, const QString& password)
{
    // Closing first means a failed open leaves this Database closed rather than still on its old
    // store.
    close();
    const auto cannotOpen = [&] {
        raise(err::CannotOpen, QStringLiteral("SourceSafe database '%1' could not be opened").arg(iniPath));
    };
    const QString data = dataValueOf(iniPath);
    if (data.isEmpty())
        cannotOpen();
    auto conn = std::make_shared<Connection>();
    conn->iniPath = iniPath;
    if (data.startsWith(kServerPrefix)) {
        conn->backend = openServerBackend(data.mid(kServerPrefix.size()), iniPath);
    } else {
        // A relative Data value is resolved against the ini's folder, so ini /a/srcsafe.ini with
        // Data = store.db opens /a/store.db.
        const QString dataPath = QFileInfo(iniPath).absoluteDir().absoluteFilePath(data);
        if (!QFileInfo(dataPath).isFile())
            cannotOpen();
        // Whoever may write the folders may swap the data or the ini.
        for (const QString& path : {iniPath, dataPath}) {
            // The folders of both the ini and the data file are checked; any problem text refuses
            // the open.
            if (const QString problem = platform::othersMayWrite(QFileInfo(path).absolutePath()); !problem.isEmpty())
                raise(err::CannotOpen,
                      QStringLiteral("SourceSafe database '%1' could not be opened: %2").arg(iniPath, problem));
        }
        try {
            conn->backend = openFileBackend(dataPath, iniPath, false);
        } catch (const Error& e) {
            // Keeps the back end's own reason (such as a full disk) but reports it as
            // err::CannotOpen.
            raise(err::CannotOpen, e.description()); // with the reason (a full disk)
        }
    }
    QString hash;
    try {
        // Schema and user are read in one read transaction, so both come from the same committed
        // state.
        conn->read([&] {
            auto schema = conn->query("SELECT value FROM meta WHERE key = 'schema'");
            if (!schema.step() || schema->text(0) != kSchemaVersion)
                cannotOpen();
            auto q = conn->query("SELECT id, name, password_hash, is_admin FROM users WHERE name_key = ?");
            q.bind(userName.toUpper());
            if (!q.step())
                raise(err::UnknownUser, QStringLiteral("User '%1' is not a user of this SourceSafe database").arg(userName));
            conn->userId = q->int64(0);
            conn->userName = q->text(1);
            hash = q->text(2);
            conn->admin = q->int64(3) != 0;
        });
    } catch (const Error& e) {
        // Not a store (no tables, another schema): the file or database is no SourceSafe database.
        if (e.number() == err::Damaged)
            cannotOpen();
        throw;
    }
    // The hash is checked after the transaction has ended; on a mismatch conn is dropped and
    // m_conn stays empty.
    if (!passwordMatches(hash, password))
        raise(err::WrongPassword, QStringLiteral("Invalid password for user '%1'").arg(userName));
    // A new session starts at the root project.
    conn->currentProject = conn->rootId();
    m_conn = std::move(conn);
}

void Database::close()
{
    // Closing the shared back end, not just dropping the pointer, is what makes Items and Versions
    // that still hold this Connection fail with err::NotOpen.
    if (m_conn && m_conn->backend)
        m_conn->backend->close();
    m_conn.reset();
}

bool Database::isOpen() const
{
    return m_conn && m_conn->backend && m_conn->backend->isOpen();
}

QString Database::iniPath() const
{
    return connectionOf(m_conn).iniPath;
}

QString Database::userName() const
{
    return connectionOf(m_conn).userName;
}

void Database::holdCheckpoints(bool hold)
{
    Connection& c = connectionOf(m_conn);
    c.backend->holdCheckpoints(hold);
}

bool Database::isAdmin() const
{
    return connectionOf(m_conn).admin;
}

QString Database::currentProject() const
{
    Connection& c = connectionOf(m_conn);
    // Only the project's id is kept, so the path is rebuilt from its parents on each call.
    return c.read([&] { return c.specOf(c.currentProject); });
}

void Database::setCurrentProject(const QString& spec)
{
    Connection& c = connectionOf(m_conn);
    // A spec of up to two live names resolves in one statement and runs as Single; longer ones
    // need several statements inside one Read transaction.
    c.currentProject = c.read(
        [&] {
            const auto [id, type] = c.resolve(spec, false);
            if (type != ItemType::Project)
                raise(err::NotAProject, QStringLiteral("'%1' is not a project").arg(spec));
            return id;
        },
        Connection::resolvesAtOnce(spec, false) ? Backend::Transaction::Single : Backend::Transaction::Read);
}

Item Database::item(const QString& spec, bool deleted) const
{
    Connection& c = connectionOf(m_conn);
    return c.read(
        [&] {
            const auto [id, type] = c.resolve(spec, deleted);
            return c.makeItem(id, type);
        },
        Connection::resolvesAtOnce(spec, deleted) ? Backend::Transaction::Single : Backend::Transaction::Read);
}

void Database::addUser(const QString& name, const QString& password)
{
    Connection& c = connectionOf(m_conn);
    if (!c.admin)
        raise(err::NotAllowed, QStringLiteral("Only the administrator may add users"));
    checkName(name);
    // Hashing happens before the write transaction begins, so it does not run while the
    // transaction is open.
    const QString hash = hashPassword(password);
    c.write([&] {
        // name_key is the upper-cased name, so "bob" and "Bob" both map to "BOB" and count as the
        // same user.
        auto exists = c.query("SELECT 1 FROM users WHERE name_key = ?");
        exists.bind(name.toUpper());
        if (exists.step())
            raise(err::NameTaken, QStringLiteral("A user named '%1' already exists").arg(name));
        auto q = c.query("INSERT INTO users (name, name_key, password_hash) VALUES (?, ?, ?)");
        q.bind(name, name.toUpper(), hash).exec();
    });
}

void Database::setMultipleCheckouts(bool allowed)
{
    Connection& c = connectionOf(m_conn);
    if (!c.admin)
        raise(err::NotAllowed, QStringLiteral("Only the administrator may change the check-out rule"));
    c.write([&] {
        auto q = c.query("INSERT INTO meta (key, value) VALUES ('multiple_checkouts', ?) "
                         "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        // Stored as the text '1' or '0'; integrityCheck compares against '1'.
        q.bind(QString(allowed ? QStringLiteral("1") : QStringLiteral("0"))).exec();
    });
}

bool Database::integrityCheck(QString* report) const
{
    Connection& c = connectionOf(m_conn);
    // Each check adds one message per offending id; the report joins them with newlines, and the
    // result is true only when the back end's own check and every query here found nothing.
    return c.read([&] {
        QStringList problems;
        c.backend->checkIntegrity(problems);
        const auto collect = [&](const char* sql, const QString& what) {
            auto q = c.query(sql);
            while (q.step())
                problems << what.arg(q->text(0));
        };
        // Several check-outs of one item count as a problem unless meta multiple_checkouts is '1'.
        collect("SELECT item FROM checkouts GROUP BY item HAVING COUNT(*) > 1 AND NOT EXISTS "
                "(SELECT 1 FROM meta WHERE key = 'multiple_checkouts' AND value = '1')",
                QStringLiteral("item %1 has several check-outs"));
        collect("SELECT c.item FROM checkouts c JOIN items i ON i.id = c.item WHERE i.type <> 1 OR i.deleted <> 0",
                QStringLiteral("item %1 is checked out but is no live file"));
        // Versions must be exactly 1..latest: with latest 3, versions 1,3 fail on the count (2),
        // and versions 1,2,4 fail on the maximum (4).
        collect("SELECT i.id FROM items i LEFT JOIN versions v ON v.item = i.id GROUP BY i.id "
                "HAVING COUNT(v.number) <> i.latest OR COALESCE(MAX(v.number), 0) <> i.latest",
                QStringLiteral("item %1 has gaps in its versions"));
        collect("SELECT i.id FROM items i WHERE i.type = 1 AND NOT EXISTS "
                "(SELECT 1 FROM versions v WHERE v.item = i.id AND v.number = 1 AND v.content IS NOT NULL)",
                QStringLiteral("file %1 has no first version"));
        // Reports any version whose content presence does not match its item being a file (type
        // 1).
        collect("SELECT v.item FROM versions v JOIN items i ON i.id = v.item WHERE (i.type = 1) <> (v.content IS NOT NULL)",
                QStringLiteral("item %1 has versions of the wrong kind"));
        if (report)
            *report = problems.join(u'\n');
        return problems.isEmpty();
    });
}

} // namespace versionstore
