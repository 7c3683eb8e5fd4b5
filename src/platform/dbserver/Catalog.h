#pragma once

// The SQL Server 2000 catalogue of one database, kept in SQLite tables of the
// same names and columns (sysobjects, syscolumns, systypes, sysusers, ...).
// User tables live in SQLite tables named after their object id, so that no
// name a user gives ever reaches SQLite's own syntax.

#include "platform/dbserver/Types.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sqlite {
class Database;
class Statement;
}

namespace dbserver {

// Sets the page cache, memory mapping and durability of one database file of a
// connection ("main" or an attached schema). Every connection of a server uses
// these: WAL with synchronous=NORMAL (see the README on what a power cut may lose).
void tuneConnection(sqlite::Database& db, const QString& schema = QStringLiteral("main"));

// Status bits of a trigger's sysobjects row: the actions it fires on.
constexpr int kTriggerInsert = 0x100;
constexpr int kTriggerUpdate = 0x200;
constexpr int kTriggerDelete = 0x400;
constexpr int kTriggerInsteadOf = 0x800;
// Status bit of a FOREIGN KEY or CHECK constraint turned off by NOCHECK CONSTRAINT.
constexpr int kConstraintDisabled = 0x800;
// A FOREIGN KEY's cascading actions, in its sysobjects status.
constexpr int kConstraintDeleteCascade = 0x1000;
constexpr int kConstraintUpdateCascade = 0x2000;
// Status bit of a module created under SET QUOTED_IDENTIFIER OFF: its text is read that way.
constexpr int kModuleQuotedIdentOff = 0x10000000;
// Status bit of a module created under SET ANSI_NULLS OFF: it runs that way (a row without it is ON).
constexpr int kModuleAnsiNullsOff = 0x20000000;
// Status bit of a view or function created WITH SCHEMABINDING.
constexpr int kModuleSchemaBound = 0x40000000;

// Status bits of a sysindexes row.
constexpr int kIndexIgnoreDupKey = 0x1;
constexpr int kIndexUnique = 0x2;
constexpr int kIndexClustered = 0x10;
constexpr int kIndexPrimaryKey = 0x800;
constexpr int kIndexUniqueKey = 0x1000;
constexpr int kIndexNoRecompute = 0x1000000;
// Statistics without an index: CREATE STATISTICS sets the statistics bit with the two the server
// sets along; statistics the server makes by itself also have kIndexAutoStatistics.
constexpr int kIndexStatistics = 0x40;
constexpr int kIndexCreatedStatistics = 0x200060;
constexpr int kIndexAutoStatistics = 0x800000;

// Whether a table whose primary key is one stored column of an integer type keeps that column
// as its SQLite rowid instead of in an index of its own.
bool integerKeyAsRowid();

// The fixed uids of every database.
constexpr int kUidPublic = 0;
// sysobjects.status bits of a user table set by sp_tableoption.
constexpr qint64 kTablePinned = 0x00400000;
constexpr qint64 kTableLockOnBulkLoad = 0x00800000;
constexpr int kUidDbo = 1;
constexpr int kUidGuest = 2;
constexpr int kUidDbOwnerRole = 16384;
constexpr int kUidAccessAdminRole = 16385;
constexpr int kUidSecurityAdminRole = 16386;
constexpr int kUidDdlAdminRole = 16387;
constexpr int kUidDataReaderRole = 16390;
constexpr int kUidDataWriterRole = 16391;
constexpr int kUidDenyDataReaderRole = 16392;
constexpr int kUidDenyDataWriterRole = 16393;
constexpr int kFirstUserUid = 5;
constexpr int kFirstRoleUid = 16400;

struct SystemColumn {
    const char* name;
    const char* type; // a SQL Server type with its length, e.g. "sysname", "char(2)"
};

// A catalogue table as the user sees it; `master` ones exist in master only.
struct SystemTable {
    const char* name;
    int id;
    bool masterOnly;
    char xtype; // 'S' table, 'V' view
    std::vector<SystemColumn> columns;
};
const std::vector<SystemTable>& systemTables();
const SystemTable* findSystemTable(const QString& name);
// A catalogue table made when read, from the engine's state: no SQLite table holds it.
bool isDerivedTable(const char* name);
class Catalog;
// The server's own databases besides master, listed in sysdatabases though no file holds them
// (each session keeps its tempdb): tempdb 2, model 3, msdb 4.
std::optional<int> systemDatabaseId(const QString& name);
QString systemDatabaseName(int dbid);
// The rows of sysdatabases as read: those of the table `sysdatabases` with the three above.
QString databaseRows(const QString& sysdatabases);
// What a query reads for a catalogue table of `cat`: its SQLite table, or a query for those
// whose rows are made when read.
QString systemTableSource(const Catalog& cat, const SystemTable& t);

struct ObjectRow {
    qint64 id = 0;
    QString name;
    int uid = 0;
    QString owner;
    QString xtype; // without the padding blank
    qint64 parent = 0;
    int category = 0;
    int status = 0;
};

struct ColumnRow {
    QString name;
    int colid = 0;
    SqlType type;
    bool nullable = true;
    bool identity = false;
    qint64 defaultId = 0; // syscolumns.cdefault: a DEFAULT constraint or a bound default
    qint64 ruleId = 0;    // syscolumns.domain: a bound rule
    QString computed = {}; // a computed column's expression, as syscomments keeps it
};

struct UserRow {
    int uid = 0;
    QString name;
    QByteArray sid;
    bool isRole = false;
    bool hasAccess = false;
};

class Catalog {
public:
    // `schema` is the SQLite schema the database is attached as ("main" or "d<dbid>").
    Catalog(sqlite::Database& db, QString schema, int dbid, QString name);

    // Creates the catalogue in a new, empty database. The owner's login sid
    // becomes dbo's; guest gets access in master only.
    static void create(sqlite::Database& db, const QString& schema, bool master, const QByteArray& ownerSid);
    // Adds what a database made by an earlier version lacks (the index tables) and corrects, once,
    // the catalogue rows it wrote otherwise than CREATE writes them now; outside a transaction.
    static void upgrade(sqlite::Database& db, const QString& schema);
    // Rebuilds, once, indexes on text that an earlier version ordered by another collation; outside a transaction.
    static void reorderText(sqlite::Database& db, const QString& schema);
    static bool textInOrder(sqlite::Database& db, const QString& schema);
    // reorderText, then rebuilds, once, indexes on CHECKSUM that an earlier version computed with a
    // hash of each process's own; the connection must have the server's functions.
    static void rehashChecksums(sqlite::Database& db, const QString& schema);

    const QString& schema() const { return m_schema; }
    int dbid() const { return m_dbid; }
    const QString& name() const { return m_name; }
    // "<schema>".<table> for SQL text.
    QString table(const QString& name) const;
    QString userTable(qint64 id) const;

    std::optional<ObjectRow> objectById(qint64 id);
    // The object by name: the given owner's, or else the user's own and then dbo's.
    std::optional<ObjectRow> findObject(const QString& owner, const QString& name, int currentUid);
    std::vector<ColumnRow> columns(qint64 tableId);

    std::optional<UserRow> userByName(const QString& name);
    std::optional<UserRow> userByUid(int uid);
    std::optional<UserRow> userBySid(const QByteArray& sid);

    // A new object id: large, spread over the positive range and never issued before in this database.
    qint64 newObjectId();

    // Adds a sysobjects row and returns its id (internal: used by DDL and by fixtures for
    // objects the engine cannot create yet).
    qint64 insertObject(const QString& name, int uid, const QString& xtype, qint64 parent = 0, int category = 0,
                        int status = 0);
    // The same for a table given the id of one dropped before (whose id stays taken).
    void insertObjectAs(qint64 id, const QString& name, int uid, const QString& xtype);
    // Adds the object's text to syscomments, in rows of at most 4000 characters.
    // `number`: 0 for an object's own text, a colid for a computed column's expression.
    // `encrypted`: sealed with the server's key, for the engine's eyes only.
    void insertText(qint64 id, const QString& text, int number = 0, bool encrypted = false);
    // Whether the object's text was made WITH ENCRYPTION.
    bool encrypted(qint64 id);
    // Removes an object with its columns, texts, permissions and dependent objects.
    void dropObject(qint64 id);

    // The text of an object as kept in syscomments, an encrypted one opened (for the engine only).
    QString text(qint64 id);
    // Adds a syscolumns row for a view column, a parameter or a function's return value.
    void insertColumn(qint64 id, const QString& name, int colid, const SqlType& type, bool nullable, bool output,
                      int number = 0);
    // Adds the syscolumns row of a table's column; defaultId is its default's object, or 0.
    void insertTableColumn(qint64 table, const QString& name, int colid, const SqlType& type, bool nullable,
                           bool identity, qint64 defaultId = 0, const QString& computed = {});
    // Engine options of the database: "functions" = "off" makes it a server without user-defined functions.
    QString option(const QString& key);
    void setOption(const QString& key, const QString& value);

    // Adds a database user for a login, or a role; returns the uid.
    int addUser(const QString& name, const QByteArray& loginSid);
    int addRole(const QString& name);
    void addMember(int memberUid, int roleUid);

    // The identity column state of a table.
    struct Identity {
        qint64 seed = 1;
        qint64 increment = 1;
        std::optional<qint64> current;
    };
    std::optional<Identity> identity(qint64 tableId);
    void setIdentity(qint64 tableId, const Identity& value);
    // A counter moved by a statement inside a transaction is kept here, read by identity(), and written
    // with the transaction (writeIdentities()), in the same SQLite transaction as the rows it numbered.
    using Identities = std::map<qint64, Identity>;
    void deferIdentity(qint64 tableId, const Identity& value) { m_deferredIdentities[tableId] = value; }
    const Identities& deferredIdentities() const { return m_deferredIdentities; }
    // Set back to a state taken before (a statement undone), or emptied (the transaction undone).
    void setDeferredIdentities(Identities kept) { m_deferredIdentities = std::move(kept); }
    void writeIdentities();
    // The table's counter gone (the table or its identity column dropped).
    void dropIdentity(qint64 tableId);

    // The database's last timestamp value handed out (@@DBTS).
    qint64 rowVersion();
    void setRowVersion(qint64 value);

    // Primary key and unique constraints: their object id, kind ("PK"/"UQ") and column ids.
    struct Key {
        qint64 id = 0;
        QString kind;
        QString name;
        std::vector<int> colids;
    };
    std::vector<Key> keys(qint64 tableId);
    // Adds the key with the sysindexes row of the index that enforces it (clustered for a
    // primary key unless the table has a clustered index or `clustered` says otherwise);
    // returns the index's indid.
    int addKey(qint64 tableId, const Key& key, std::optional<bool> clustered = std::nullopt);

    // The indexes of a table as sysindexes lists them (indid 1 to 254), by indid.
    struct Index {
        int indid = 0;
        QString name;
        int status = 0;            // kIndex* bits
        qint64 keyId = 0;          // the PRIMARY KEY or UNIQUE constraint the index enforces
        std::vector<int> colids;
        std::vector<bool> descending;
        int fillFactor = 0;
    };
    std::vector<Index> indexes(qint64 tableId);
    // The lowest free indid: 1 for a clustered index (when free), else 2 and up.
    int freeIndid(qint64 tableId, bool clustered);
    void addIndex(qint64 tableId, const Index& index);
    void removeIndex(qint64 tableId, int indid);
    // The SQLite index behind an index: named after the ids, as index names are unique per table only.
    QString indexName(qint64 tableId, int indid) const;
    // Builds the SQLite index (unique ones treat NULLs as equal, as the server does).
    // `computed`: the SQL of the computed columns among its keys, by colid.
    void buildIndex(qint64 tableId, const Index& index, const std::map<int, QString>& computed = {});
    // The statement buildIndex runs.
    QString indexSql(qint64 tableId, const Index& index, const std::map<int, QString>& computed = {});
    // The unique indexes made WITH IGNORE_DUP_KEY: each one's key as its SQLite index lists it
    // (the conflict target of an upsert), and its first column.
    struct IgnoredDupKey {
        QString keys;
        int colid = 0;
    };
    std::vector<IgnoredDupKey> ignoredDupKeys(qint64 tableId);

    // The column the table's primary key keeps as the rowid (see integerKeyAsRowid), 0 when none.
    int rowidKey(qint64 tableId);
    // The column the table's SQLite table makes an alias of its rowid, 0 when none.
    int rowidAlias(qint64 tableId);
    // Makes the table's SQLite table again in the layout rowidKey calls for, with its rows (under
    // their rowids) and indexes; the key's index goes or comes with the layout.
    void relayTable(qint64 tableId);

    // FOREIGN KEY ("F") and CHECK ("C") constraints: those of the table and the foreign keys referencing it.
    struct Constraint {
        qint64 id = 0;
        QString kind;
        QString name;
        bool enabled = true;
        qint64 tableId = 0;          // the referencing table of a foreign key
        std::vector<int> colids;     // its columns; a CHECK's one column, none for a table-level CHECK
        qint64 refTableId = 0;
        std::vector<int> refColids;
        QString text;                // a CHECK's condition, in parentheses
        bool deleteCascade = false;  // a foreign key's ON DELETE CASCADE
        bool updateCascade = false;  // ON UPDATE CASCADE
    };
    std::vector<Constraint> constraints(qint64 tableId);

    // The schema_ver of an object (ALTER and sp_recompile change it), -1 when there is none.
    qint64 schemaVersion(qint64 id);
    // The stored text of a default (a DEFAULT constraint or CREATE DEFAULT) as its first part holds it;
    // null when there is none.
    QVariant defaultText(qint64 id);
    // The triggers of a table in the order they were made.
    struct Trigger {
        qint64 id = 0;
        QString name;
        int status = 0;
    };
    std::vector<Trigger> triggers(qint64 tableId);

    // The look-ups above are kept between calls once `transactions` is given: a count its
    // connection's owner raises whenever a transaction of the connection ends. They are used
    // inside a transaction only, checked once per transaction against the writes other
    // connections committed; the owner calls forgetLookups() when its own connection changes
    // a catalogue table or rolls back.
    void keepLookups(const quint64* transactions);
    void forgetLookups();
    // While one lives, this connection's writes to the catalogue are the rows of one procedure, view or
    // function (never a trigger's, which change its table's): its sysobjects row, texts and columns and
    // the new id it is given (insertObject tells it). They change no look-up but those of its name and id,
    // so forgetLookups() forgets only those.
    class ModuleWrites {
    public:
        // `id`: the object's when it exists (ALTER), else 0.
        ModuleWrites(Catalog& catalog, const QString& name, qint64 id);
        ~ModuleWrites();
        ModuleWrites(const ModuleWrites&) = delete;
        ModuleWrites& operator=(const ModuleWrites&) = delete;

    private:
        friend class Catalog;
        Catalog& m_catalog;
        QString m_name;
        qint64 m_id;
        bool m_other = false;         // a row of another object written: everything is forgotten
        bool m_nameForgotten = false; // the look-ups of the name are gone already
        qint64 m_idForgotten = 0;     // and those of this id
        ModuleWrites* m_outer;
    };
    // While look-ups are kept: a number that changes whenever the kept ones are dropped (never the
    // same for two catalogues), so that what a caller worked out from them may be kept as long.
    std::optional<quint64> keptGeneration();

    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;
    ~Catalog();

private:
    void insertObjectRow(qint64 id, const QString& name, int uid, const QString& xtype, qint64 parent, int category,
                         int status);
    static void addMissingTables(sqlite::Database& db, const QString& schema);
    // The server's key for encrypted texts (in master); `make`: one is made when the server has none.
    QByteArray serverKey(bool make);
    struct ColumnFlags {
        int colstat = 0;
        qint64 cdefault = 0;
        int number = 0;
        int status = 0; // beside the nullable bit
        bool output = false;
        bool computed = false;
    };
    void writeColumn(qint64 id, const QString& name, int colid, const SqlType& type, bool nullable,
                     const ColumnFlags& flags);
    // Whether kept look-ups may be used now (dropping them when the catalogue may have changed).
    bool lookupsKept();
    std::optional<ObjectRow> loadObjectById(qint64 id);
    std::optional<ObjectRow> loadFindObject(const QString& owner, const QString& name, int currentUid);
    std::vector<ColumnRow> loadColumns(qint64 tableId);
    std::optional<UserRow> loadUserByName(const QString& name);
    std::optional<UserRow> loadUserByUid(int uid);
    std::optional<UserRow> loadUserBySid(const QByteArray& sid);
    std::vector<Key> loadKeys(qint64 tableId);
    std::vector<Constraint> loadConstraints(qint64 tableId);
    struct Kept;
    // The look-ups every statement naming a table makes, kept prepared in places of their own.
    enum class Lookup { ObjectById, ObjectByName, Columns };
    struct Prepared {
        QString sql;
        std::unique_ptr<sqlite::Statement> statement;
    };
    Prepared& lookup(Lookup which);
    // The writes every module's CREATE makes, and the reads they and each transaction's first
    // look-up need, kept prepared the same way.
    enum class Write { LastId, TakeId, SetLastId, Object, Text, Column, IdStands, DataVersion };
    Prepared& write(Write which);

    sqlite::Database& m_db;
    Identities m_deferredIdentities;
    std::map<QString, std::unique_ptr<sqlite::Statement>> m_statements; // look-ups kept prepared
    Prepared m_lookups[3];
    Prepared m_writes[8];
    std::unique_ptr<Kept> m_kept;
    quint64 m_keptGeneration = 0;
    void dropKept(); // a fresh, empty Kept with a new generation
    void forgetModule(ModuleWrites& writes); // only the look-ups the module's rows change
    ModuleWrites* m_moduleWrites = nullptr;
    const quint64* m_transactions = nullptr;
    quint64 m_checkedIn = ~quint64(0); // the transaction the kept look-ups were last checked in
    quint64 m_changedIn = ~quint64(0); // the transaction that changed the catalogue: nothing is kept in it
    qint64 m_dataVersion = -1;
    QString m_schema;
    QString m_schemaPrefix; // quoted, with its dot: the start of every table name in SQL
    int m_dbid;
    QString m_name;
};

// Writes again, from each view's text, which of its columns are NOT NULL as CREATE VIEW marks them
// (a file of an earlier version has them all nullable); a view whose text no longer reads is left.
void markViewColumnsNotNull(sqlite::Database& db, Catalog& cat);

// The SQL type of a catalogue column ("sysname", "char(2)").
SqlType systemColumnType(const char* type);

} // namespace dbserver
