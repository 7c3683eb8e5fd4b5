#include "platform/versionstore/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/base/Clock.h"

#include <sodium.h>

namespace versionstore {

namespace {

const QString kIniName = QStringLiteral("srcsafe.ini");
const QString kDataName = QStringLiteral("store.db");
const QString kSchemaVersion = QStringLiteral("1");
constexpr int kBusyTimeoutMs = 15000;

// Check-outs, the live namespace and the version sequence are guarded by the
// schema itself, so that no writer (ours or a faulty one) can break them.
const char* const kSchema = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0);
CREATE TABLE contents (id INTEGER PRIMARY KEY, bytes BLOB NOT NULL);
CREATE TABLE items (
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES items(id),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  type INTEGER NOT NULL CHECK (type IN (0, 1)),
  deleted INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  deleted_by INTEGER REFERENCES users(id),
  latest INTEGER NOT NULL DEFAULT 0,
  CHECK ((parent IS NULL) = (id = 1)));
CREATE UNIQUE INDEX items_live_name ON items (parent, name_key) WHERE deleted = 0;
CREATE INDEX items_deleted_name ON items (parent, name_key, deleted) WHERE deleted <> 0;
CREATE TABLE versions (
  item INTEGER NOT NULL REFERENCES items(id),
  number INTEGER NOT NULL CHECK (number > 0),
  user INTEGER NOT NULL REFERENCES users(id),
  date TEXT NOT NULL,
  action TEXT NOT NULL,
  comment TEXT NOT NULL,
  label TEXT NOT NULL DEFAULT '',
  label_comment TEXT NOT NULL DEFAULT '',
  content INTEGER REFERENCES contents(id),
  PRIMARY KEY (item, number)) WITHOUT ROWID;
CREATE TABLE checkouts (
  seq INTEGER PRIMARY KEY,
  item INTEGER NOT NULL REFERENCES items(id),
  user INTEGER NOT NULL REFERENCES users(id),
  date TEXT NOT NULL,
  local_path TEXT NOT NULL,
  comment TEXT NOT NULL,
  UNIQUE (item, user));
CREATE TRIGGER checkouts_single BEFORE INSERT ON checkouts
WHEN NOT EXISTS (SELECT 1 FROM meta WHERE key = 'multiple_checkouts' AND value = '1')
 AND EXISTS (SELECT 1 FROM checkouts WHERE item = NEW.item)
BEGIN SELECT RAISE(ABORT, 'the file is already checked out'); END;
CREATE TRIGGER checkouts_live_file BEFORE INSERT ON checkouts
WHEN (SELECT type <> 1 OR deleted <> 0 FROM items WHERE id = NEW.item)
BEGIN SELECT RAISE(ABORT, 'only live files can be checked out'); END;
CREATE TRIGGER checkouts_keep_item BEFORE UPDATE OF item, user ON checkouts
BEGIN SELECT RAISE(ABORT, 'check-out records are not moved'); END;
CREATE TRIGGER items_delete_checked_out BEFORE UPDATE OF deleted ON items
WHEN NEW.deleted <> 0 AND EXISTS (SELECT 1 FROM checkouts WHERE item = NEW.id)
BEGIN SELECT RAISE(ABORT, 'a checked-out file cannot be deleted'); END;
CREATE TRIGGER versions_in_sequence BEFORE INSERT ON versions
WHEN NEW.number <> (SELECT latest + 1 FROM items WHERE id = NEW.item)
BEGIN SELECT RAISE(ABORT, 'version numbers follow each other'); END;
)sql";

void initSodium()
{
    if (sodium_init() < 0)
        raise(err::Damaged, QStringLiteral("The password library could not be started"));
}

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

bool passwordMatches(const QString& hash, const QString& password)
{
    initSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

void configure(sqlite::Database& db)
{
    db.setBusyTimeout(kBusyTimeoutMs);
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // A killed process keeps every committed transaction with NORMAL in WAL mode;
    // only a power loss may cost the last commits, never consistency.
    db.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

// The ini file names the data file relative to itself.
QString dataPathOf(const QString& iniPath)
{
    QFile f(iniPath);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (line.startsWith(u';') || eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(u"Data", Qt::CaseInsensitive) == 0)
            return QFileInfo(iniPath).absoluteDir().absoluteFilePath(line.mid(eq + 1).trimmed());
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
Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_conn = std::move(other.m_conn);
    }
    return *this;
}

void Database::create(const QString& folder, const QString& adminPassword)
{
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder))
            raise(err::CannotOpen, QStringLiteral("The folder '%1' could not be created").arg(folder));
        // The store's data and password hashes are their owner's only.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // No store without a real password: an empty one would let anybody in as Admin.
    if (adminPassword.isEmpty())
        raise(err::NotAllowed, QStringLiteral("The Admin password must not be empty"));
    const QString iniPath = dir.absoluteFilePath(kIniName);
    const QString dataPath = dir.absoluteFilePath(kDataName);
    if (QFileInfo::exists(iniPath) || QFileInfo::exists(dataPath))
        raise(err::StoreExists, QStringLiteral("'%1' already holds a SourceSafe database").arg(folder));
    const QString hash = hashPassword(adminPassword);
    try {
        sqlite::Database db(dataPath);
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        configure(db);
        sqlite::Transaction t(db);
        db.exec(QString::fromUtf8(kSchema));
        db.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema', ?)")).bindAll(kSchemaVersion).exec();
        db.prepare(QStringLiteral("INSERT INTO users (id, name, name_key, password_hash, is_admin) VALUES (1, ?, ?, ?, 1)"))
            .bindAll(adminName(), adminName().toUpper(), hash)
            .exec();
        db.prepare(QStringLiteral("INSERT INTO items (id, parent, name, name_key, type) VALUES (1, NULL, '$', '$', 0)")).exec();
        db.prepare(QStringLiteral("INSERT INTO versions (item, number, user, date, action, comment) "
                                  "VALUES (1, 1, 1, ?, 'Created', '')"))
            .bindAll(dateText(platform::clock().now()))
            .exec();
        db.exec(QStringLiteral("UPDATE items SET latest = 1 WHERE id = 1"));
        t.commit();
    } catch (const sqlite::Error& e) {
        raise(err::CannotOpen, QStringLiteral("The SourceSafe database could not be created in '%1': %2").arg(folder, e.message()));
    }
    // The ini comes last, so that a half-made store is never opened.
    QSaveFile ini(iniPath);
    if (!ini.open(QIODevice::WriteOnly) || !ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || ini.write("; Version store. Data names the data file relative to this file.\nData = store.db\n") < 0
        || !ini.commit())
        raise(err::CannotOpen, QStringLiteral("'%1' could not be written").arg(iniPath));
}

void Database::open(const QString& iniPath, const QString& userName, const QString& password)
{
    close();
    const auto cannotOpen = [&] {
        raise(err::CannotOpen, QStringLiteral("SourceSafe database '%1' could not be opened").arg(iniPath));
    };
    const QString dataPath = dataPathOf(iniPath);
    if (dataPath.isEmpty() || !QFileInfo(dataPath).isFile())
        cannotOpen();
    auto conn = std::make_shared<Connection>();
    conn->iniPath = iniPath;
    QString hash;
    try {
        conn->db.open(dataPath, sqlite::Database::Mode::ReadWrite);
        configure(conn->db);
        if (conn->db.scalar(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'")).toString() != kSchemaVersion)
            cannotOpen();
        auto q = conn->query("SELECT id, name, password_hash, is_admin FROM users WHERE name_key = ?");
        q.bind(userName.toUpper());
        if (!q.step())
            raise(err::UnknownUser, QStringLiteral("User '%1' is not a user of this SourceSafe database").arg(userName));
        conn->userId = q->int64(0);
        conn->userName = q->text(1);
        hash = q->text(2);
        conn->admin = q->int64(3) != 0;
    } catch (const sqlite::Error&) {
        cannotOpen();
    }
    if (!passwordMatches(hash, password))
        raise(err::WrongPassword, QStringLiteral("Invalid password for user '%1'").arg(userName));
    conn->currentProject = conn->rootId();
    m_conn = std::move(conn);
}

void Database::close()
{
    if (m_conn)
        m_conn->db.close();
    m_conn.reset();
}

bool Database::isOpen() const
{
    return m_conn && m_conn->db.isOpen();
}

QString Database::iniPath() const
{
    return connectionOf(m_conn).iniPath;
}

QString Database::userName() const
{
    return connectionOf(m_conn).userName;
}

bool Database::isAdmin() const
{
    return connectionOf(m_conn).admin;
}

QString Database::currentProject() const
{
    Connection& c = connectionOf(m_conn);
    return c.read([&] { return c.specOf(c.currentProject); });
}

void Database::setCurrentProject(const QString& spec)
{
    Connection& c = connectionOf(m_conn);
    c.currentProject = c.read([&] {
        const qint64 id = c.resolve(spec, false);
        if (c.row(id).type != ItemType::Project)
            raise(err::NotAProject, QStringLiteral("'%1' is not a project").arg(spec));
        return id;
    });
}

Item Database::item(const QString& spec, bool deleted) const
{
    Connection& c = connectionOf(m_conn);
    return c.read([&] {
        const qint64 id = c.resolve(spec, deleted);
        return c.makeItem(id, c.row(id).type);
    });
}

void Database::addUser(const QString& name, const QString& password)
{
    Connection& c = connectionOf(m_conn);
    if (!c.admin)
        raise(err::NotAllowed, QStringLiteral("Only the administrator may add users"));
    checkName(name);
    const QString hash = hashPassword(password);
    c.write([&] {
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
        auto q = c.query("INSERT OR REPLACE INTO meta (key, value) VALUES ('multiple_checkouts', ?)");
        q.bind(QString(allowed ? QStringLiteral("1") : QStringLiteral("0"))).exec();
    });
}

bool Database::integrityCheck(QString* report) const
{
    Connection& c = connectionOf(m_conn);
    return c.read([&] {
        QStringList problems;
        QString sqliteReport;
        if (!c.db.integrityCheck(&sqliteReport))
            problems << sqliteReport;
        const auto collect = [&](const char* sql, const QString& what) {
            auto q = c.query(sql);
            while (q.step())
                problems << what.arg(q->text(0));
        };
        collect("SELECT \"table\" || ' row ' || rowid FROM pragma_foreign_key_check", QStringLiteral("dangling reference: %1"));
        collect("SELECT item FROM checkouts GROUP BY item HAVING COUNT(*) > 1 AND NOT EXISTS "
                "(SELECT 1 FROM meta WHERE key = 'multiple_checkouts' AND value = '1')",
                QStringLiteral("item %1 has several check-outs"));
        collect("SELECT c.item FROM checkouts c JOIN items i ON i.id = c.item WHERE i.type <> 1 OR i.deleted <> 0",
                QStringLiteral("item %1 is checked out but is no live file"));
        collect("SELECT i.id FROM items i LEFT JOIN versions v ON v.item = i.id GROUP BY i.id "
                "HAVING COUNT(v.number) <> i.latest OR COALESCE(MAX(v.number), 0) <> i.latest",
                QStringLiteral("item %1 has gaps in its versions"));
        collect("SELECT i.id FROM items i WHERE i.type = 1 AND NOT EXISTS "
                "(SELECT 1 FROM versions v WHERE v.item = i.id AND v.number = 1 AND v.content IS NOT NULL)",
                QStringLiteral("file %1 has no first version"));
        collect("SELECT v.item FROM versions v JOIN items i ON i.id = v.item WHERE (i.type = 1) <> (v.content IS NOT NULL)",
                QStringLiteral("item %1 has versions of the wrong kind"));
        if (report)
            *report = problems.join(u'\n');
        return problems.isEmpty();
    });
}

} // namespace versionstore
