#pragma once

// One logged-in session of the embedded server: runs batches statement by
// statement over its own SQLite connection, keeping the session's state
// (current database, variables, SET options, open transaction).

#include "platform/dbclient/Backend.h"
#include "platform/dbserver/Ast.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/LockWaits.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/SqlError.h"
#include "platform/dbserver/TempFiles.h"
#include "platform/dbserver/UseMarks.h"
#include "platform/sqlite/Sqlite.h"

#include <QHash>
#include <QSet>
#include <QRandomGenerator>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace dbserver {

class CrossCommit;
class Parser;
class Translator;
struct Access;
struct Source;
struct TableTarget;
struct OutColumn;
struct SourceColumn;
struct TruncateStatement;
struct CreateIndexStatement;
struct DropIndexStatement;
struct DatabaseStatement;
struct DatabaseOption;
struct AlterTableStatement;
struct TableConstraint;

// The value of a default, from its stored text: "(value)" of a constraint, or CREATE DEFAULT's.
ExprPtr storedValue(const QString& text);

// An error that ends the batch (or, for some, the procedure it happens in) passes
// through the statements around it.
// An object a module names: the columns it reads of it, and whether it writes or reads it.
struct ModuleReference {
    ObjectRow object;
    QStringList columns;
    bool updated = false;
    bool selected = false;
};

struct BatchAbort {
    SqlError error;
};

class EngineSession : public dbclient::Session, private LockWatch {
public:
    EngineSession(const QString& folder, LoginInfo login, const QString& database);
    ~EngineSession() override;

    // SQLite's integrity check of one database's file, run with the server's
    // collations and functions: "ok", or what is wrong, a line per fault.
    QString integrityCheck(const QString& database);

    dbclient::BatchResult executeBatch(const QString& sql) override;
    dbclient::BatchResult parseOnly(const QString& sql) override;
    void streamBatch(const QString& sql, dbclient::ResultSink& sink) override;
    QString currentDatabase() const override;
    void close() override;

    // ---- for the translator and for test fixtures ----
    sqlite::Database& db() { return m_db; }
    Catalog& catalog() { return *m_current; }
    // The catalogue of a database by name, attaching it when needed; throws 911.
    Catalog& catalog(const QString& database, int line);
    std::optional<Catalog*> findCatalog(const QString& database);
    // The session's user id in a database.
    int uidIn(Catalog& c);
    const LoginInfo& login() const { return m_login; }
    // The bytes of rows one result may hold in memory (all sessions of the process).
    static void setResultLimit(qint64 bytes);
    // The file of the ##tables the sessions of a server folder share.
    static QString globalTempPath(const QString& folder);
    // Results handed over as they come instead of being collected in the batch's result: every
    // message, row count and row set in order, a row set as its columns (no rows) followed by
    // each of its rows. For a client that prints them (tavro-admin sql); never held, never limited.
    struct ResultSink {
        std::function<void(const dbclient::ResultItem&)> item;
        std::function<void(const QVariantList&)> row;
    };
    void setResultSink(ResultSink sink);
    QString userName(Catalog& c);
    // Every system procedure of SQL Server 2000, built here or not.
    static QStringList systemProcedureNames();

    struct Variable {
        SqlType type;
        QVariant value;
        const VariableDecl* declaredBy = nullptr; // a DECLARE run again (in a loop) declares nothing new
    };
    // Variables by lower-case name (a batch's, a procedure's, a function's). Whatever may move its
    // entries (an insert, a clear, a copy sharing them until one side writes) gives it a new stamp;
    // moving the table moves its entries' storage along with its stamp. A look-up remembered with the
    // stamp it was made under holds while the table has that stamp.
    class VariableTable {
    public:
        using Map = QHash<QString, Variable>;
        VariableTable() : m_stamp(nextStamp()) {}
        VariableTable(Map map) : m_map(std::move(map)), m_stamp(nextStamp()) {}
        VariableTable(const VariableTable& other) : m_map(other.m_map), m_stamp(nextStamp())
        {
            other.m_stamp = nextStamp(); // its entries are shared now: a write must copy them first
        }
        VariableTable(VariableTable&& other) noexcept
            : m_map(std::move(other.m_map)), m_stamp(std::exchange(other.m_stamp, nextStamp()))
        {
        }
        VariableTable& operator=(const VariableTable& other)
        {
            if (this != &other) {
                m_map = other.m_map;
                m_stamp = nextStamp();
                other.m_stamp = nextStamp();
            }
            return *this;
        }
        VariableTable& operator=(VariableTable&& other) noexcept
        {
            if (this != &other) {
                m_map = std::move(other.m_map);
                other.m_map.clear();
                m_stamp = std::exchange(other.m_stamp, nextStamp());
            }
            return *this;
        }
        // The variable of a lower-case name, writable; null when there is none.
        Variable* find(const QString& key)
        {
            if (m_map.isEmpty())
                return nullptr;
            if (!m_map.isDetached()) {
                m_map.detach();
                m_stamp = nextStamp();
            }
            const auto it = m_map.find(key);
            return it == m_map.end() ? nullptr : &it.value();
        }
        void insert(const QString& key, Variable v)
        {
            m_map.insert(key, std::move(v));
            m_stamp = nextStamp();
        }
        void clear()
        {
            m_map.clear();
            m_stamp = nextStamp();
        }
        bool contains(const QString& key) const { return m_map.contains(key); }
        Variable value(const QString& key) const { return m_map.value(key); }
        quint64 stamp() const { return m_stamp; }

    private:
        static quint64 nextStamp();
        Map m_map;
        mutable quint64 m_stamp;
    };
    Variable* variable(const QString& name);
    // The owner whose objects the running procedure reaches without rights of the caller.
    struct Chain {
        Catalog* catalog = nullptr;
        int uid = -1;
    };
    QVariant systemVariable(const QString& name, SqlType& type, int line);
    // @@FETCH_STATUS or @@ROWCOUNT (in any case) as a loop tests it, read without a type or a copy;
    // false for any other name.
    bool counterValue(const QString& name, qint64& value) const;
    // Identity values handed out during the current statement.
    // The next value of the table's identity column of the integer type; Msg 8115 beyond the type's range.
    qint64 nextIdentity(qint64 tableId, const QString& type = QStringLiteral("bigint"), int line = 1);
    // The same, with the type's range (identityRange) worked out already.
    qint64 nextIdentity(qint64 tableId, const QString& type, int line, std::pair<qint64, qint64> range);
    // The last identity value of the running procedure or batch (SCOPE_IDENTITY()).
    QVariant scopeIdentity() const;
    // Stops the running batch from any thread: SQLite's work is interrupted, the interpreter stops
    // at its next statement, loop turn or WAITFOR. The batch ends with kCancelledText and its
    // transaction rolled back; the session stays usable.
    void cancel() override;
    // The bytes a session's temporary files (tempdb, sorts) may take; beyond them a statement fails
    // with Msg 1105 naming tempdb. The server's setting: tavro_state 'tempdb_max_mb' of master.db.
    static constexpr qint64 kDefaultTempLimit = qint64(4096) << 20;
    qint64 tempLimit() const { return m_tempFiles.limit(); }
    // Characters of a batch beyond which it runs as it is read, its statements parsed one at a time
    // (after a pass that only checks the whole text), so that its memory does not follow its length.
    static constexpr qsizetype kStreamedBatch = 64 * 1024;

    // The session's own tempdb, where #tables and table variables live.
    Catalog& tempCatalog();
    // A #table, ##table or @table variable visible where the session stands; throws 208 or 137 when
    // there is none. std::nullopt for any other name.
    std::optional<ObjectRow> tempObject(const MultiName& name, int line);
    // The id of the #table OBJECT_ID names, when the name is one.
    std::optional<QVariant> tempObjectId(const MultiName& name);
    // Frames of procedures and dynamic SQL: #tables, table variables and local cursors made in one end with it.
    class ScopeFrame {
    public:
        explicit ScopeFrame(EngineSession& s);
        ~ScopeFrame();
        ScopeFrame(const ScopeFrame&) = delete;
        ScopeFrame& operator=(const ScopeFrame&) = delete;

    private:
        EngineSession& m_session;
        int m_saved;
    };

private:
    friend class Translator;
    struct Attached {
        std::unique_ptr<Catalog> catalog;
        std::optional<int> uid;
    };

    void registerFunctions();
    void execute(const Stmt& s, dbclient::BatchResult& out);
    void executeSelect(const SelectStatement& s, dbclient::BatchResult& out);
    void executeInsert(const InsertStatement& s, dbclient::BatchResult& out);
    void executeUpdate(const UpdateStatement& s, dbclient::BatchResult& out);
    // An UPDATE that sets variables runs row by row, in the order of the rows: each assignment in turn.
    struct UpdateStep {
        QString sql;      // its value on one row
        SqlType type;
        int set = -1;     // the column it sets, by its place in `sets`
        QString variable; // the variable it sets, or ""
    };
    void executeDelete(const DeleteStatement& s, dbclient::BatchResult& out);
    void executeCreateTable(const CreateTableStatement& s);
    void executeDropTable(const DropTableStatement& s);
    void executeUse(const UseStatement& s);
    void executeSetOption(const SetOptionStatement& s);
    // SET STATISTICS TIME and IO: the messages after a statement, from its times (ns) and the tables it names.
    void statisticsAfter(const Stmt& s, qint64 elapsed, qint64 cpu, dbclient::BatchResult& out);
    // The value a SET option is given: its word or number, or the value of the variable written there.
    QVariant settingValue(const SetOptionStatement& s);
    void executeTran(const Stmt& s);
    QString transactionName(const TranStatement& s);
    // SET IMPLICIT_TRANSACTIONS ON: the statements that open a transaction when none is open.
    void openImplicitTransaction(const Stmt& s);
    // SET FMTONLY ON: true when the statement has been walked instead of run (both branches of an IF,
    // a loop's body once); false for those that run as they do anyway (SELECT, EXEC of a procedure,
    // DECLARE, SET options, USE, blocks).
    bool walkedOnly(const Stmt& s, dbclient::BatchResult& out);
    void executeRaiserror(const RaiserrorStatement& s, dbclient::BatchResult& out);
    // Statements of a batch or a procedure body in turn, following GOTO to its label.
    void runStatements(const std::vector<StmtPtr>& body, dbclient::BatchResult& out);
    // A batch without GOTO run as the reader gives its statements; those still pointed to go to `kept`.
    // The statements `direct` marks (by their place in the batch `sql`) are read from their text alone.
    void runAsRead(Parser& reader, const QString& sql, const std::vector<bool>& direct, std::vector<StmtPtr>& kept,
                   dbclient::BatchResult& out);
    // Runs a statement from the label a path of indices leads to, then on as if it had got there.
    void resume(const Stmt& s, const std::vector<int>& path, std::size_t at, dbclient::BatchResult& out);
    // The variables a statement not run declares: declared from their DECLARE on, whatever runs.
    void declareSkipped(const Stmt& s);
    // Before a jump to the label `path` leads to in body[k]: the variables declared earlier in the text.
    void declareBefore(const std::vector<StmtPtr>& body, std::size_t k, const std::vector<int>& path);
    void executeOther(const Stmt& s, dbclient::BatchResult& out); // labels, GOTO, WAITFOR
    void executeWaitfor(const Stmt& s);
    void executeTruncate(const TruncateStatement& s);
    void executeCreateIndex(const CreateIndexStatement& s);
    void executeDropIndex(const DropIndexStatement& s);
    // The catalogue a table name points into and the object found there (a #table in tempdb's);
    // `temp` when it is a temporary one.
    struct NamedObject {
        Catalog* cat = nullptr;
        std::optional<ObjectRow> obj;
        bool temp = false;
    };
    NamedObject namedObject(const MultiName& n, int line);
    std::pair<Catalog*, ObjectRow> alterableTable(const MultiName& n, int line);
    void setIdentityInsert(const SetOptionStatement& s);
    // A value an INSERT gives an identity column: the counter moves past it.
    void givenIdentity(qint64 tableId, qint64 value);
    // The SQL of the next timestamp value of the database of `cat`, one for each row it is taken on.
    QString rowVersionSql(Catalog& cat);
    QByteArray nextRowVersion(int dbid, const QString& database);
    // @@DBTS: the last timestamp value of the current database.
    QByteArray lastRowVersion();
    // ---- constraints and ALTER TABLE (Constraints.cpp, AlterTable.cpp)
    void executeAlterTable(const AlterTableStatement& s, dbclient::BatchResult& out);
    void setConstraintsEnabled(Catalog& cat, const ObjectRow& table, const AlterTableStatement& s);
    void dropConstraints(Catalog& cat, const ObjectRow& table, const AlterTableStatement& s, dbclient::BatchResult& out);
    void addToTable(Catalog& cat, const ObjectRow& table, const AlterTableStatement& s, bool temp,
                    dbclient::BatchResult& out);
    void changeColumn(Catalog& cat, const ObjectRow& table, const AlterTableStatement& s, dbclient::BatchResult& out);
    // Makes the table's SQLite table again from its catalogue columns, each filled with `value`'s SQL.
    void rebuildTable(Catalog& cat, const ObjectRow& table, Translator& t,
                      const std::function<QString(const ColumnRow&)>& value, int line);
    // Writes constraints of a table: FOREIGN KEY and CHECK always, keys and DEFAULT ... FOR when `withKeys`.
    // `checkRows`: the rows there are must meet them (else Msg 547).
    void addConstraints(Catalog& cat, const ObjectRow& table, const std::vector<TableConstraint>& list, bool checkRows,
                        bool temp, bool withKeys, dbclient::BatchResult* out);
    void addForeignKey(Catalog& cat, const ObjectRow& table, const TableConstraint& k, const std::vector<int>& colids,
                       bool checkRows);
    qint64 newConstraintObject(Catalog& cat, int owner, const QString& name, const QString& xtype, qint64 tableId,
                               const QString& tableName, const QString& column, int line);
    // The unique index of a PRIMARY KEY or UNIQUE constraint.
    void createKeyIndex(Catalog& cat, qint64 tableId, qint64 keyId, const std::vector<int>& colids);
    QString keyIndexSql(Catalog& cat, qint64 tableId, qint64 keyId, const std::vector<int>& colids);
    // The enabled constraints a write of the table must meet; `updated`: the colids an UPDATE sets.
    std::vector<Catalog::Constraint> constraintsToCheck(const TableTarget& target, int action,
                                                        const std::set<int>* updated);
    // Msg 547 when a row written (in `ins`) or taken away (in `del`) breaks one of them.
    void checkConstraints(const std::vector<Catalog::Constraint>& list, const TableTarget& target, int action,
                          const QString& ins, const QString& del, int line, const char* verb);
    // A DELETE whose table only other tables' keys refer to, none of them cascading: Msg 547 before any row of
    // `rowsSql` (the rowids it deletes) is taken away while a row of another table refers to it. Returns
    // false, having checked nothing, for other constraints. A DELETE of the table alone gives its FROM in
    // `own` (with `ownWhere`, its condition or nothing, and `ownAlias`): its rows are read there, without a
    // list of rowids.
    bool checkReferencedFirst(const std::vector<Catalog::Constraint>& list, const TableTarget& target,
                              const QString& rowsSql, const std::vector<QVariant>& params, int line, const char* verb,
                              const QString& own = {}, const QString& ownWhere = {}, const QString& ownAlias = {});
    bool violatesCheck(Catalog& cat, const Catalog::Constraint& c, qint64 tableId, const QString& rows, int line);
    // A row of `rows` whose column (in `c.colids`) breaks the rule `c.id` bound to it.
    bool violatesRule(Catalog& cat, const Catalog::Constraint& c, qint64 tableId, const QString& rows, int line);
    bool violatesCondition(Catalog& cat, const Expr& condition, qint64 tableId, const QString& rows, int line);
    // CREATE RULE and CREATE DEFAULT; sp_bindrule, sp_bindefault and their unbinding.
    void createRuleOrDefault(const CreateModuleStatement& s);
    void spBind(const ExecStatement& s, dbclient::BatchResult& out, bool rule, bool bind);
    void spBindrule(const ExecStatement& s, dbclient::BatchResult& out);
    void spUnbindrule(const ExecStatement& s, dbclient::BatchResult& out);
    void spBindefault(const ExecStatement& s, dbclient::BatchResult& out);
    void spUnbindefault(const ExecStatement& s, dbclient::BatchResult& out);
    // DROP RULE and DROP DEFAULT: Msg 3716 while bound, 3717 for a DEFAULT constraint.
    void checkUnbound(Catalog& cat, const ObjectRow& obj, bool rule, int line);
    // ---- cascading foreign keys (Cascades.cpp)
    // Msg 1785 for a cascading key that would close a cycle or make a second path of cascades to a table,
    // Msg 1787 for one on a table with an INSTEAD OF trigger for the action.
    void checkCascade(Catalog& cat, const ObjectRow& table, qint64 parentId, const TableConstraint& k,
                      const QString& name);
    // The changes of the child tables whose keys cascade from rows a DELETE or UPDATE took away or changed
    // (in `del`, and `ins` after an UPDATE), each with its own constraints and triggers.
    void cascade(const std::vector<Catalog::Constraint>& list, const TableTarget& parent, int action,
                 const QString& ins, const QString& del, int line, dbclient::BatchResult& out);
    // A row of `rows` without its parent (`child`), or a parent row of `rows` gone while a child still uses it.
    bool violatesReference(Catalog& cat, const Catalog::Constraint& c, const QString& rows, bool child);
    // Msg 128 for a DEFAULT that names a column: a default is a constant expression.
    void checkDefaultValue(const Expr& value, const QString& text, int line);
    static SqlError conflict(const char* verb, const Catalog::Constraint& c, const QString& database,
                             const QString& table, const QString& column, int line, bool referenced = false);
    // Ends the user's transaction whatever its count.
    void rollbackAll();
    // As rollbackAll; where SQLite refuses, its own transaction is rolled back and the session forgets it.
    void rollbackOrForget();
    // The parsed body of a procedure, kept until it is altered or marked by sp_recompile.
    std::shared_ptr<const Batch> procedureBody(Catalog& cat, const ObjectRow& obj, int line);
    void spRecompile(const ExecStatement& s, dbclient::BatchResult& out);
    // Procedures, views, functions and triggers: kept with their text, never run.
    void executeCreateModule(const CreateModuleStatement& s);
    void executeDropModule(const DropModuleStatement& s);
    void executeExec(const ExecStatement& s, dbclient::BatchResult& out);
    // Runs a user stored procedure with the statement's arguments.
    // `called`: the name it was called by, from the statement or from its variable.
    void runProcedure(Catalog& cat, const ObjectRow& obj, const ExecStatement& s, const MultiName& called,
                      dbclient::BatchResult& out);
    void executePermission(const PermissionStatement& s);
    // GRANT, DENY or REVOKE of some columns for one grantee and privilege.
    void changeColumnPermission(const PermissionStatement& s, const QString& protects, qint64 id, int grantee,
                                int action, const QByteArray& named, const QByteArray& allColumns, int me);
    // ---- system procedures (SystemProcedures.cpp holds the table of every name)
    // Runs the system procedure of the name; false when the name is not one. Msg 40000 for one not built.
    bool systemProcedure(const QString& name, const ExecStatement& s, dbclient::BatchResult& out);
    static bool isSystemProcedureName(const QString& name);
    // EXEC @status = ...: the procedure's return status into the caller's variable, if one is named.
    void setReturnStatus(const ExecStatement& s, int status);
    // The return status of a system procedure that ended with an error.
    void setFailedStatus(const ExecStatement& s, const QString& name, int error);
    struct SystemProcedure {
        QStringView name;
        void (EngineSession::*run)(const ExecStatement&, dbclient::BatchResult&); // null: not built
    };
    static const std::vector<SystemProcedure>& systemProcedures();
    // The object @objname of a sp_help procedure names in the current database; throws 15250 or 15009.
    ObjectRow helpObject(const ExecStatement& s, QString& given);
    void spHelptext(const ExecStatement& s, dbclient::BatchResult& out);
    void spHelpindex(const ExecStatement& s, dbclient::BatchResult& out);
    void spHelpstats(const ExecStatement& s, dbclient::BatchResult& out);
    void spCreatestats(const ExecStatement& s, dbclient::BatchResult& out);
    void spAutostats(const ExecStatement& s, dbclient::BatchResult& out);
    void indexReport(Catalog& cat, const ObjectRow& obj, int line, dbclient::BatchResult& out);
    void spHelprotect(const ExecStatement& s, dbclient::BatchResult& out);
    void spHelprole(const ExecStatement& s, dbclient::BatchResult& out);
    void spHelprolemember(const ExecStatement& s, dbclient::BatchResult& out);
    void spPkeys(const ExecStatement& s, dbclient::BatchResult& out);
    void spFkeys(const ExecStatement& s, dbclient::BatchResult& out);
    void spHelpconstraint(const ExecStatement& s, dbclient::BatchResult& out);
    void constraintReport(Catalog& cat, const ObjectRow& table, dbclient::BatchResult& out);
    void spHelp(const ExecStatement& s, dbclient::BatchResult& out);
    void spHelpuser(const ExecStatement& s, dbclient::BatchResult& out);
    void spAddlogin(const ExecStatement& s, dbclient::BatchResult& out);
    void spGrantdbaccess(const ExecStatement& s, dbclient::BatchResult& out);
    void spAdduser(const ExecStatement& s, dbclient::BatchResult& out);
    void grantDbAccess(const ExecStatement& s, dbclient::BatchResult& out, bool addUser);
    void spAddrole(const ExecStatement& s, dbclient::BatchResult& out);
    void spAddrolemember(const ExecStatement& s, dbclient::BatchResult& out);
    void spDroprole(const ExecStatement& s, dbclient::BatchResult& out);
    void spDropuser(const ExecStatement& s, dbclient::BatchResult& out);
    // ---- objects (ObjectProcedures.cpp)
    void spRename(const ExecStatement& s, dbclient::BatchResult& out);
    void spSpaceused(const ExecStatement& s, dbclient::BatchResult& out);
    void spDepends(const ExecStatement& s, dbclient::BatchResult& out);
    // The objects of its own database a view, procedure, function or trigger names, worked out from its
    // text; with each, the columns a view reads (none: the object as a whole).
    std::vector<ModuleReference> moduleReferences(Catalog& cat, const ObjectRow& module);
    // What a query reads for a catalogue table of `cat` (SystemTables.cpp).
    QString systemTableSource(Catalog& cat, const SystemTable& t);
    // The key under which sp_rename keeps what an object's old name stood for.
    static QString renamedKey(int uid, const QString& name);
    // ---- logins, users and roles (SecurityProcedures.cpp)
    // Whether the session's login is a member of the fixed server role (sysadmin is of every one).
    bool inServerRole(const QString& role);
    void spPassword(const ExecStatement& s, dbclient::BatchResult& out);
    void spDroplogin(const ExecStatement& s, dbclient::BatchResult& out);
    void spDefaultdb(const ExecStatement& s, dbclient::BatchResult& out);
    void spChangeobjectowner(const ExecStatement& s, dbclient::BatchResult& out);
    void spChangedbowner(const ExecStatement& s, dbclient::BatchResult& out);
    void spAddsrvrolemember(const ExecStatement& s, dbclient::BatchResult& out);
    void spDropsrvrolemember(const ExecStatement& s, dbclient::BatchResult& out);
    void serverRoleMember(const ExecStatement& s, dbclient::BatchResult& out, bool add);
    void spDroprolemember(const ExecStatement& s, dbclient::BatchResult& out);
    void spHelplogins(const ExecStatement& s, dbclient::BatchResult& out);
    void executeSetuser(const Stmt& s);
    // ---- the server and its databases (ServerProcedures.cpp)
    void spHelpdb(const ExecStatement& s, dbclient::BatchResult& out);
    void spHelpfile(const ExecStatement& s, dbclient::BatchResult& out);
    void spConfigure(const ExecStatement& s, dbclient::BatchResult& out);
    void spWho(const ExecStatement& s, dbclient::BatchResult& out);
    void spLock(const ExecStatement& s, dbclient::BatchResult& out);
    // The sessions of the server folder, of every process, as waits.lock shows them (this session's
    // locks as it holds them), with the dbid of each database file of the folder by device and inode.
    struct FolderLocks {
        std::vector<LockWaits::Entry> sessions;
        std::map<std::pair<quint64, quint64>, qint64> dbids;
        std::optional<qint64> dbid(const FileId& f) const;
        // The spid of the session, other than the one of `slot`, holding the write lock of `f`; 0 for none.
        int holder(const FileId& f, int slot) const;
    };
    FolderLocks folderLocks();
    // The rows of master..sysprocesses and master..syslockinfo, in their columns' order.
    std::vector<QVariantList> processRows();
    std::vector<QVariantList> lockInfoRows();
    // ---- the catalogue procedures (CatalogProcedures.cpp)
    void spTables(const ExecStatement& s, dbclient::BatchResult& out);
    void spColumns(const ExecStatement& s, dbclient::BatchResult& out);
    void spDatatypeInfo(const ExecStatement& s, dbclient::BatchResult& out);
    void spStoredProcedures(const ExecStatement& s, dbclient::BatchResult& out);
    void spSprocColumns(const ExecStatement& s, dbclient::BatchResult& out);
    void spStatistics(const ExecStatement& s, dbclient::BatchResult& out);
    void spSpecialColumns(const ExecStatement& s, dbclient::BatchResult& out);
    void spDatabases(const ExecStatement& s, dbclient::BatchResult& out);
    void spServerInfo(const ExecStatement& s, dbclient::BatchResult& out);
    // A procedure argument by position or @name, evaluated; NULL when not given.
    QVariant procArgument(const ExecStatement& s, int position, const char* name);
    // Whether the session's user is dbo or a member of one of the roles (directly or through other roles).
    bool hasRole(Catalog& c, std::initializer_list<int> roles);
    // The role and member named by sp_addrolemember or sp_droprolemember, once the caller may manage the
    // role: db_owner, or db_securityadmin for a role of the database's own.
    std::pair<UserRow, UserRow> managedRoleAndMember(Catalog& cat, const ExecStatement& s, const QVariant& memberArg);
    // The uids the session's user acts as in a database: its own, its roles' and public's.
    std::set<int> principals(Catalog& c);
    // A statement permission (CREATE TABLE, ...) by its sysprotects action.
    bool hasStatementPermission(Catalog& c, int action);
    // PERMISSIONS(): the bits of the user's statement permissions; PERMISSIONS(id [, column]): of its object
    // permissions, those it may grant in the high 16 bits (an invalid id: the statement permissions).
    // NULL for an object or column that does not exist.
    QVariant permissionBits(const QVariant& objectId, const QVariant& column);
    // What the INFORMATION_SCHEMA views show the user (InformationSchema.cpp): whether it has some right
    // of its own on an object of a database (on the column, when one is named); whether a grant is
    // to it (or a role it is in) or by it; whether it may use a database.
    bool metadataVisible(const QString& database, qint64 id, const QVariant& column);
    bool grantSeen(const QString& database, int grantee, int grantor);
    bool databaseAccess(const QString& database);
    // The tables and views a view names itself (with the columns it reads of each when `columns`),
    // as a JSON array of [database, owner, name(, column)]; whether it was made WITH CHECK OPTION.
    QString viewUses(const QString& database, qint64 id, bool columns);
    bool viewCheckOption(const QString& database, qint64 id);
    // The columns a table-valued function returns, as a JSON array of [colid, name, xtype, xusertype,
    // length, xprec, xscale, isnullable, collation] rows.
    QString functionColumns(const QString& database, qint64 id);
    // Throws 229 or 230 unless the user may do the action (SELECT, INSERT, ...) on the object, on the given
    // columns when there are any (std::nullopt: the object as a whole).
    void checkObject(Catalog& c, const ObjectRow& o, const QString& action, const std::optional<std::set<int>>& columns,
                     int line);
    // Checks SELECT on every table and view a translated statement reads.
    void checkAccesses(Translator& t);
    void checkAccesses(const std::vector<Access>& accesses);
    // The uid of the owner a CREATE names ("" for the session's user); throws 2760.
    int ownerFor(Catalog& c, const QString& owner, int line);
    void rows(dbclient::BatchResult& out, std::vector<dbclient::Column> columns, std::vector<QVariantList> rows);
    void info(dbclient::BatchResult& out, const QString& text);
    // Evaluates an expression outside any table.
    QVariant evaluate(const Expr& e, SqlType* type = nullptr);
    bool condition(const Expr& e);
    // Runs a write statement atomically: its own transaction, or a savepoint inside the user's.
    template <class F>
    void atomically(F&& f)
    {
        runAtomically(std::function<void()>(std::forward<F>(f)));
    }
    void runAtomically(const std::function<void()>& f);
    // The counters the statement moved, written to their catalogues, or kept there until the
    // transaction's end (`defer`).
    void flushIdentities(bool defer = false);
    // The counters kept for the transaction's end in every database, taken to be set back after an undo.
    using DeferredIdentities = std::vector<std::pair<Catalog*, Catalog::Identities>>;
    DeferredIdentities deferredIdentities() const;
    void setDeferredIdentities(const DeferredIdentities& kept);
    void writeDeferredIdentities();
    // The session's own SQLite transaction; undoing it keeps the identity values handed out (Identities.cpp).
    void beginWork();
    void commitWork();
    void undoWork();
    void keepHandedIdentities();
    // The schemas of the tables whose identity values the open transaction handed out.
    QStringList handedSchemas() const;
    // After an error of severity 20 or more: the transaction is rolled back and the connection ends.
    void endConnection();
    // The error a cancelled batch ends with.
    SqlError cancelled(int line) const;
    // After a failed statement: a fault of the disk or of memory, or SQLite having rolled the user's
    // transaction back by itself, ends the transaction and the batch (Msg 3998 follows the error).
    void endFailedTransaction(const SqlError& e);
    // The session's transaction is over without a word to SQLite (it has already rolled it back).
    void forgetTransaction();
    void endCancelledBatch(dbclient::BatchResult& out);
    bool m_storageFault = false;    // the last error mapped from SQLite was the disk's or memory's
    bool m_transactionLost = false; // the batch's transaction ended with a fault
    // Runs an INSERT, UPDATE or DELETE atomically and returns the rows it changed.
    qint64 change(const QString& sql, const std::vector<QVariant>& params, const TableTarget& target, int line,
                  const char* verb);
    // Runs translated SQL, turning SQLite's failures into the server's errors.
    sqlite::Statement& prepare(const QString& sql);
    [[noreturn]] void rethrow(const sqlite::Error& e, int line);
    void rowCount(dbclient::BatchResult& out, qint64 n);
    void deliver(dbclient::BatchResult& out, dbclient::ResultItem item);
    void message(dbclient::BatchResult& out, const SqlError& e);
    void attach(int dbid, const QString& name, const QString& file);
    // SQLite attaches no database inside a transaction; the look-ups' own may stand back.
    bool canAttach()
    {
        return !m_db.inTransaction() || (m_tranCount == 0 && m_lookups) || (m_tranCount > 0 && onlyRead());
    }
    // The databases the running batch, procedure or dynamic text names, and those the procedures it
    // runs name, attached when it begins a transaction: one that does not exist or cannot be attached
    // is left to the statement that uses it.
    const NamedElsewhere* m_named = nullptr;
    void attachNamed();
    // `in`: the database of the text's names without one; `seen`: the procedures looked into.
    void attachNamed(const NamedElsewhere& named, Catalog& in, int depth, std::set<std::pair<int, qint64>>& seen);

    // ---- databases and user-defined types (Databases.cpp)
    void executeDatabase(const DatabaseStatement& s, dbclient::BatchResult& out);
    void setDatabaseOptions(const QString& database, const std::vector<std::pair<const DatabaseOption*, bool>>& changes,
                            int line);
    void spDboption(const ExecStatement& s, dbclient::BatchResult& out);
    // A system procedure's table argument: a user table of the database, else Msg 15009.
    std::optional<ObjectRow> userTableArgument(Catalog& cat, const QString& tableName, int line);
    void spTableoption(const ExecStatement& s, dbclient::BatchResult& out);
    void spAddtype(const ExecStatement& s, dbclient::BatchResult& out);
    void spDroptype(const ExecStatement& s, dbclient::BatchResult& out);
    // A user-defined type of the current database.
    std::optional<UserType> userType(const QString& name);
    // Every database the session has attached is marked as in use: DROP DATABASE is refused meanwhile.
    UseMarks m_uses;

    // ---- temporary tables, table variables, SELECT INTO, INSERT EXEC (TempObjects.cpp)
    // A table of the temp schema as made: any change of that schema has SQLite prepare every statement
    // of the connection again, so a dropped #table's table is kept, empty, for the next one made alike.
    struct TempShape {
        QString columns;  // the column declarations
        QStringList made; // the statements that made the table and its keys' indexes
        QString schema;   // their entries in the temp schema, as made
    };
    struct TempObject {
        QString name;   // as written: #t, ##t, @t
        QString stored; // in tempdb's sysobjects: tells the table from a later one given the same id
        qint64 id = 0;
        int scope = 0;
        const VariableDecl* declaredBy = nullptr;
        TempShape shape; // none for a ##table
    };
    struct PooledTemp {
        qint64 id = 0; // the SQLite table's, given to the next #table that takes it
        TempShape shape;
        bool undoable = false; // dropped in a transaction still open: a rollback gives it back
    };
    // The entries of the SQLite table of an id in the temp schema.
    QString tempSchema(qint64 id);
    // A kept table for a new #table whose columns are declared so, taken from the pool; its shape's
    // `made` cleared when its table was changed since it was made.
    std::optional<PooledTemp> takePooledTemp(Catalog& cat, const QString& columns);
    // Keeps the emptied table of a dropped #table, dropping the oldest beyond a few.
    void poolTemp(const TempObject& o);
    std::vector<PooledTemp> m_tempPool;
    struct Capture; // result sets of INSERT ... EXEC
    // The table's row in tempdb's sysobjects, none when it is gone (dropped, or made in a transaction
    // rolled back).
    std::optional<ObjectRow> tempRow(const TempObject& o);
    void dropTemp(std::size_t index);
    // After a rollback: the #tables whose DROP it undid are the session's again.
    void restoreDroppedTemps();
    void endScope(int scope, bool batchEnd);
    // Registers a table CREATE TABLE made in tempdb, returning its name in tempdb's sysobjects.
    QString tempTableName(const QString& name, int line);
    void registerTemp(const QString& name, const QString& stored, qint64 id, TempShape shape = {});
    // Whether a variable or table variable of the name exists in the running batch or procedure.
    bool declared(const QString& name);
    // Whether this declaration made the variable already: DECLARE in a loop runs once.
    bool redeclared(const VariableDecl& d);
    void declareTable(const VariableDecl& d);
    void declareVariable(const VariableDecl& d); // a table variable, cursor or value, not yet set
    // Runs a ROLLBACK, keeping the rows of the table variables as they were (TableVariables.cpp).
    void keepingTableVariables(const std::function<void()>& rollback);
    // Runs f in a transaction of its own, or in the open one.
    // `writes`: the schemas whose write locks it takes before it reads them.
    void withTransaction(const std::function<void()>& f, const QStringList& writes = {});
    bool dropTempTable(const MultiName& name, int line);
    void executeSelectInto(const SelectStatement& s, dbclient::BatchResult& out);
    // A query whose rows are rows of one table, each of them once (Cursors.cpp).
    static bool singleTable(const SelectStmt& q);
    void insertFromExec(const InsertStatement& s, dbclient::BatchResult& out);
    bool captureRows(sqlite::Statement& st, const std::vector<OutColumn>& cols, int line);
    // The same for a result a system procedure made: false when no INSERT ... EXEC takes it.
    bool captureResult(const std::vector<dbclient::Column>& columns, std::vector<QVariantList>& data);
    Catalog* m_tempCatalog = nullptr; // kept in m_attached as "tempdb"
    std::vector<TempObject> m_temps;
    std::vector<TempObject> m_droppedTemps; // #tables dropped in the open transaction
    int m_scope = 0;  // the frame running: 0 for the batch
    int m_scopes = 0; // frames started in the session
    Capture* m_capture = nullptr;

    // ---- global temporary tables and procedures (GlobalTemp.cpp)
    void attachGlobalTemp();
    // The catalogue a #table, ##table, table variable or temporary procedure lives in; ##names: the
    // one all sessions share.
    Catalog& tempCatalogFor(const QString& name, int line);
    std::optional<ObjectRow> globalTempObject(const QString& name, int line); // a ##table
    // Lists a ##table or ##procedure as this session's, to be dropped when it ends.
    void registerGlobalTemp(qint64 id);
    void dropGlobalTemp(qint64 id);
    // Drops the ##tables and ##procedures of this session (ended) or of sessions and processes that are
    // gone. A call of a ##procedure that has started runs to its end: it holds the procedure's text.
    void dropGlobalTemps(bool ended);
    void endGlobalTemps();
    Catalog* m_globalTemp = nullptr;

    // ---- dynamic SQL (Dynamic.cpp)
    void executeDynamic(const ExecStatement& s, dbclient::BatchResult& out);
    // The text of a statement to run, its + parts each read by its own type and joined without the
    // 8000-character limit of an expression's result.
    QVariant statementText(const Expr& e, SqlType* type);
    void spExecutesql(const ExecStatement& s, dbclient::BatchResult& out);
    void runDynamic(const QString& text, VariableTable variables, const ExecStatement& s,
                    dbclient::BatchResult& out, VariableTable* result);

    // ---- cursors (Cursors.cpp)
    struct Cursor {
        QString name;
        bool global = false;
        int scope = 0;
        bool scroll = false;
        QString type;       // STATIC, KEYSET, DYNAMIC, FAST_FORWARD, INSENSITIVE or ""
        bool updatable = false;
        Batch query;        // its SELECT, parsed from the text it was declared with
        bool open = false;
        bool keyed = false; // rows re-read by key at each fetch, and WHERE CURRENT OF allowed
        std::vector<QString> names;
        std::vector<SqlType> types;
        std::vector<ValueKind> kinds; // of `types`, worked out at OPEN
        // The values at OPEN, `width` a row: numbers in place, texts (UTF-8) and bytes one after another in
        // one buffer, so that a row costs no allocation of its own.
        struct Rows {
            struct Cell {
                int type = 0;      // as SQLite gave it (SQLITE_INTEGER ... SQLITE_NULL)
                int size = 0;      // of a text or bytes
                qint64 number = 0; // an integer, a float's bits, or where a text or bytes start in `bytes`
            };
            std::vector<Cell> cells;
            std::string bytes;
            std::size_t width = 0;
            std::size_t count = 0;
            std::size_t size() const { return count; }
            void append(const sqlite::Statement& st); // the row the statement stands on
            QVariant value(std::size_t row, std::size_t column) const;
        };
        Rows rows;
        std::vector<qint64> rowids;     // keyed: the tables' rows, `keys` a row, in the cursor's order
        int keys = 1;                   // keyed: the base tables a row is made from
        std::vector<qint64> tables;     // keyed: the id of each key's table
        QString reread; // keyed: the row's values by its rowids, the last parameters; the keys after the values
        std::vector<QVariant> params;
        qint64 position = -1; // -1 before the first row, rows.size() after the last (dynamic: 0 on a row, 1 after)
        bool dynamic = false; // rows read from the table as it is at each fetch, in rowid order
        qint64 current = 0;   // dynamic: the rowid of the row it stands on
        QString forward, backward; // dynamic: the row after / before a rowid, skipping some
        qint64 handle = 0;    // of a cursor variable's cursor (it has no name)
        int references = 0;   // the variables that hold it
        VariableTable declaredWith; // the variables at DECLARE: its query's values at each OPEN
    };
    void executeCursor(const CursorStatement& s, dbclient::BatchResult& out);
    Cursor* findCursor(const QString& name, bool global, int line);
    void openCursor(Cursor& c, int line);
    void fetch(Cursor& c, const CursorStatement& s, dbclient::BatchResult& out);
    qint64 fetchDynamic(Cursor& c, const CursorStatement& s, QVariantList& values);
    // The WHERE clause of UPDATE or DELETE ... WHERE CURRENT OF: the cursor's row of the target table, whose
    // row id the statement reads as `rowidSql`.
    QString currentOfWhere(Translator& t, const CurrentOf& c, const TableTarget& target, const QString& rowidSql,
                           int line);
    std::vector<std::unique_ptr<Cursor>> m_cursors;
    // ---- cursor variables (CursorVariables.cpp)
    Variable& cursorVariable(const QString& name, int line);
    Cursor* cursorOfVariable(const QString& name, int line);
    void setCursorVariable(const QString& name, std::unique_ptr<Cursor> c, int line);
    void assignCursor(Variable& to, const Expr& value, int line); // SET @c = @other
    void releaseCursor(Variable& v);                               // DEALLOCATE @c, or another cursor set
    // ---- cursor parameters of procedures (CursorParameters.cpp)
    void checkCursorArgument(const ExecArg& a, int line);
    void returnCursor(const Variable& from, Variable& to, int callerScope);
    qint64 m_cursorHandles = 0;
    qint64 m_fetchStatus = -1;
    qint64 m_cursorRows = 0;
    // ---- a statement's look-ups in the transaction of its write (StatementTransactions.cpp)
    // Outside a user transaction, an INSERT, UPDATE or DELETE begins its write transaction before it
    // reads the catalogue, and an EXEC finds its procedure in one read transaction: one SQLite
    // transaction instead of one per look-up. The write takes the transaction over and commits it
    // when the statement's work is done, as before; otherwise it ends with the look-ups.
    class Lookups {
    public:
        enum class Kind { Read, Write };
        // A write's look-ups take the write lock of the database it writes (`written`) first.
        Lookups(EngineSession& s, Kind kind, Catalog* written = nullptr);
        ~Lookups();
        Lookups(const Lookups&) = delete;
        Lookups& operator=(const Lookups&) = delete;

    private:
        EngineSession& m_session;
        bool m_began = false;
    };
    // Ends the look-ups' transaction if one is still open (before a procedure's body runs).
    void endLookups();
    // A procedure whose body begins with a write (after SET options and DECLAREs) finds itself in the
    // transaction its first write takes over: the kind its last call needed, by database and name as called.
    Lookups::Kind execLookups(const Catalog& c, const MultiName& called) const;
    // Whether the body lets the write look-ups run on into it; false ends them.
    bool keepsWriteLookups(const Catalog& c, const Batch& body, const MultiName& called);
    // Whether a statement may run in look-ups begun for a write that follows it.
    static bool beforeWrite(const Stmt& s);
    QHash<QString, bool> m_writesFirst;
    // Begins the write transaction of a statement outside a user transaction, or takes over the one its
    // look-ups began.
    void beginWrite();
    std::optional<Lookups::Kind> m_lookups; // the kind of the look-ups' transaction while it is open
    Catalog* m_lookupsWrite = nullptr;       // the database whose write lock write look-ups took
    // ---- write locks (StatementTransactions.cpp)
    // A transaction takes the write lock of a database's file at its first write there, and keeps it
    // to its end; the statement that writes takes it before it reads the database, so that it reads
    // what is there once it has the lock.
    void lockDatabase(Catalog& c);
    void lockSchema(const QString& schema);
    // The database a statement writes, as far as its names say (nullptr: none, or tempdb).
    Catalog* writtenDatabase(const Stmt& s);
    Catalog* m_written = nullptr; // of the statement running
    // LockWatch: waits for another session's write lock, and the locks held.
    bool keepWaiting(const FileId& file, int attempt) override;
    void writeLocked(const FileId& file, bool held) override;
    void endWait();
    // The write locks held in an open transaction are shown to the other sessions (for sp_who, and
    // to find sessions waiting on each other).
    void showLocks();
    LockWaits m_waits;
    // ---- a transaction over several database files (CrossCommit.cpp)
    // The rows each write transaction touches, by database file; a COMMIT that writes two or more
    // files leaves a commit record first, from which a COMMIT that does not finish is undone.
    std::unique_ptr<CrossCommit> m_cross;
    // LockWatch: a commit that did not finish names the file; settled here when it can be.
    bool commitPending(const FileId& file) override;
    // Settles the records of commits that did not finish and are no longer under way.
    void settleCommits();
    // Inside a transaction: a statement that changes tables or indexes (SQLite's schema) of a database.
    void noteSchemaChange(const Stmt& s);
    std::map<QString, FileId> m_files; // of each schema attached
    std::map<QString, QString> m_lockTexts; // the write that takes a schema's write lock, by schema
    std::vector<FileId> m_writeLocks;  // held
    bool m_locksShown = false;
    bool m_waitShown = false;
    FileId m_waitFile; // of the wait shown
    const Stmt* m_running = nullptr; // the innermost statement running
    QString runningCommand() const; // as sp_who's cmd shows it
    std::chrono::steady_clock::time_point m_nextWaitCheck;
    // How the last wait for a write lock ended when it did not get the lock.
    enum class LockOutcome { None, TimedOut, Victim };
    LockOutcome m_lockOutcome = LockOutcome::None;
    bool m_deadlocked = false; // the last error mapped: the session was chosen as a deadlock victim
    // ---- read committed (Transactions.cpp)
    // Each statement of a transaction reads what is committed when it starts, as long as the transaction
    // has written nothing: its SQLite transaction, which has only read, is ended and begun again (save
    // points and all) before the statement, and around the first use of a database.
    bool onlyRead();
    void readAfresh();
    void beginAgain(); // the second half of readAfresh
    // A read under a locking hint, or under REPEATABLE READ or SERIALIZABLE, takes the write lock of the
    // databases it reads before it reads them.
    void lockReads(const Stmt& s);
    enum class Isolation { ReadUncommitted, ReadCommitted, RepeatableRead, Serializable };
    Isolation m_isolation = Isolation::ReadCommitted;
    void setIsolation(const SetOptionStatement& s);
    void setDeadlockPriority(const SetOptionStatement& s);
    int m_inStatement = 0; // statements run inside another's savepoint (runAtomically)
    bool m_writeCovered = false; // the next change() runs inside its caller's savepoint
    // The UPDATE being written (its statement, the columns it sets, a query of its rows' rowids and new
    // values "rid", "v1".."vN"): one whose keys meet rows it has not reached yet is written again with its
    // keys checked at its end (updateKeysAtEnd).
    struct KeysAtEnd {
        const QString* sql = nullptr;
        const QStringList* sets = nullptr;
        std::function<QString()> newRows;
    };
    const KeysAtEnd* m_keysAtEnd = nullptr;
    std::optional<qint64> updateKeysAtEnd(const KeysAtEnd& u, const std::vector<QVariant>& params,
                                          const TableTarget& target);
    // User tables resolved from a catalogue's kept look-ups, valid while those are (Translator::resolveTable).
    struct KeptTable {
        Catalog* catalog = nullptr;
        quint64 generation = 0;
        int uid = 0;
        QString owner, name;
        std::shared_ptr<const TableTarget> target;
    };
    std::vector<KeptTable> m_keptTables;
    std::size_t m_nextKeptTable = 0;
    // An INSERT ... VALUES of literals into a user table without triggers or constraints to check,
    // worked out once for its shape (name, column list, kinds of values, settings) and run again with
    // each row's values while the catalogue's kept look-ups stay the same (executeInsert).
    struct InsertPlan {
        struct Value {
            QString literalType; // as parsed
            std::size_t param = 0;
            ValueKind from = ValueKind::Unknown; // of the literal type; Unknown for NULL, which takes no parameter
            SqlType to;                          // the column's type the value is converted to
        };
        Catalog* catalog = nullptr;
        quint64 generation = 0;
        int uid = 0;
        bool ansiWarnings = true;
        bool identityInsert = false;
        NameParts name;      // as written
        QStringList columns;
        std::vector<Value> values;
        std::vector<QVariant> params;        // the statement's, those of the row's values replaced
        std::vector<std::size_t> lineParams; // the statement's line
        bool identity = false;               // the table has an identity column
        QString sql;
        std::shared_ptr<const TableTarget> target;
    };
    std::vector<InsertPlan> m_insertPlans;
    // An INSERT ... SELECT of a trigger's own body that reads no variable or function, its translation kept
    // across firings while the catalogue's kept look-ups, the trigger's rows and the settings stay the same.
    struct TriggerInsert;
    std::vector<std::shared_ptr<const TriggerInsert>> m_triggerInserts;
    // Runs `s` by its kept translation; false when there is none (nothing done then).
    bool insertAsKept(const InsertStatement& s, dbclient::BatchResult& out);
    std::shared_ptr<const void> m_firing; // the module of the trigger running
    // Runs `s` by a plan kept for its shape; false when there is none (nothing done then).
    bool insertByPlan(const InsertStatement& s, dbclient::BatchResult& out);
    // Whether a write of `action` to the table is a plain one: no trigger, constraint or row size to check.
    bool plainWrite(const TableTarget& target, int action);
    // The bytes of the table's largest possible row (Triggers.cpp).
    int largestRow(const TableTarget& target);
    struct RowSize {
        Catalog* catalog = nullptr;
        quint64 generation = 0;
        qint64 table = 0;
        std::size_t columns = 0;
        int most = 0;
    };
    std::vector<RowSize> m_rowSizes;
    // The names and statements of a table's inserted and deleted at one nesting level (Triggers.cpp).
    struct TriggerTables {
        qint64 table = 0;
        int level = 0;
        QString physical;
        std::vector<int> colids;
        QString list;              // "c1","c2",...
        std::vector<QString> refs; // "cN" of each column
        QString ins, del;
        QString create[2], clear[2]; // of ins, then del
    };
    std::shared_ptr<const TriggerTables> triggerTables(const TableTarget& target);
    std::vector<std::shared_ptr<const TriggerTables>> m_triggerNames;
    // The catalogues keep their look-ups between statements (Catalog::keepLookups): the connection's
    // transactions are counted, its changes of catalogue tables make a catalogue forget.
    void watchCatalogues();
    quint64 m_transactions = 0;

    // ---- user-defined functions and triggers (UserFunctions.cpp, Triggers.cpp) ----
public:
    // A function's return table or a trigger's inserted/deleted where a one-part name stands.
    bool pseudoTable(const QString& name, TableTarget& out);
    void releaseFunctionTable(const QString& table);
    // A module's parsed text, kept until it is altered or dropped.
    struct Compiled;
    std::shared_ptr<const Compiled> compiled(Catalog& c, qint64 id, int line);
    // Runs a multi-statement table-valued function into a table of the session; returns its name.
    QString fillFunctionTable(const std::shared_ptr<const Compiled>& f, const std::vector<QVariant>& args,
                              std::vector<SourceColumn>& columns);
    // Reads a function's arguments into its parameters, as a frame of variables.
    VariableTable functionFrame(const Compiled& f, const std::vector<QVariant>& args);
    // The write a statement makes, for its table's triggers.
    struct Write {
        const TableTarget* target = nullptr;
        int action = 0; // kTriggerInsert, kTriggerUpdate or kTriggerDelete
        int line = 1;
        const char* verb = "";
        QString sql;                                 // the statement on the table
        const std::vector<QVariant>* params = nullptr;
        QString rowsSql;                             // UPDATE, DELETE: the rowids of the rows it changes
        std::function<QString(const QString& table, const QString& rowid)> sqlOn; // the statement on another table
        std::set<int> updated;                       // UPDATE: the colids it sets
        // A view's UPDATE or DELETE (taken by an INSTEAD OF trigger): the rows it names as (rid, columns...),
        // and for UPDATE the same rows with its SET applied.
        QString viewRows = {};
        QString viewRowsAfter = {};
        // A write through a view WITH CHECK OPTION: the base table's row ids the view shows.
        QString checkOption = {};
        // A DELETE of the table alone: its FROM, its condition (or nothing) and the alias they give the table.
        QString ownFrom = {};
        QString ownWhere = {};
        QString ownAlias = {};
    };
    // Whether an INSTEAD OF trigger takes a write to the view; then gives the view's columns to the write.
    bool prepareWrite(TableTarget& target, int action, int line);
    // The one base table a write through a view without an INSTEAD OF trigger changes (ViewWrites.cpp).
    struct ViewBase;
    // `written`: the indexes of the view's columns the statement gives values; throws 4403 to 4406.
    ViewBase viewBase(Translator& t, const TableTarget& view, const std::vector<int>& written, int action, int line);
    // An UPDATE that sets variables, a row at a time; `through`: the base table of the view it updates.
    void updateByRow(Translator& t, const TableTarget& target, const Source& tsrc, const ViewBase* through,
                     const QString& fromSql, const QString& where, const QString& limit,
                     const std::vector<UpdateStep>& steps, const QStringList& sets,
                     const std::vector<std::pair<std::size_t, QString>>& variableParams, const std::set<int>& changed,
                     int line, dbclient::BatchResult& out);
    // The base table's row ids each view WITH CHECK OPTION shows, of the view (`own`) and the views it reads.
    void viewChecks(Translator& t, const TableTarget& view, const Catalog* tableCatalog, qint64 tableId, bool own,
                    QStringList& checks, int line);
    // ---- the rows a statement writes (StatementRows.cpp)
    // The rows one statement inserts or updates in its table, as the pre-update hook passes them: each
    // row's rowid before the statement and now (the same for an inserted row, and for an updated one
    // whose rowid stays). SQL reads them as t_rows(level) with columns row_now and row_before.
    struct StatementRows {
        std::string schema, table; // as SQLite names them
        int op = 0;                // SQLITE_INSERT or SQLITE_UPDATE
        std::vector<std::pair<qint64, qint64>> rows;          // (before, now)
        std::unordered_map<qint64, std::size_t> moved;        // a row whose rowid changed: now -> index
    };
    // Rows of the statements whose rows are being read, innermost last; each level lives while its
    // statement's rows are read (checks, cascades, the trigger's copy).
    std::vector<std::unique_ptr<StatementRows>> m_statementRows;
    class RowsOf; // a level of m_statementRows, taken while it lives
    static void rowWritten(void* self, int op, const char* schema, const char* table, long long oldKey,
                           long long newKey);
    void registerStatementRows();
    // The column of a table's primary key of one integer column, or null. SQLite may number a row that
    // gives such a key NULL: the NULL is refused (515) as the row is made, before SQLite sees it. Null
    // too where an INSTEAD OF trigger takes the `action` (its inserted may hold the NULL).
    // `only`, when given: null unless it is that column.
    const ColumnRow* integerKey(const TableTarget& target, int action, const ColumnRow* only = nullptr);
    // Whether the identity values an INSERT ... SELECT is about to give the #table's integer key (the
    // column given) are the ones SQLite picks itself for a NULL key: counting up by one from one past
    // every row it holds.
    bool identityAppends(const TableTarget& target, const ColumnRow& identity);
    // Kept for user tables while the catalogue's kept look-ups are the same: the key's colid, 0 for none.
    struct IntegerKey {
        Catalog* catalog = nullptr;
        quint64 generation = 0;
        qint64 table = 0;
        int colid = 0;
    };
    std::vector<IntegerKey> m_integerKeys;
    // `value` for that column, NULL refused; `lineParam`, when given, gets the index of the line's parameter.
    QString keyNotNull(Translator& t, const QString& value, const TableTarget& target, const ColumnRow& c,
                       const char* verb, int line, std::size_t* lineParam = nullptr);
    // ---- computed columns (ComputedColumns.cpp)
    // The type of a computed column's expression over the table's other columns; throws 1046 for a subquery.
    SqlType computedType(const QString& table, const std::vector<ColumnRow>& columns, const ColumnDef& d);
    // The column names a computed column's expression uses.
    static QStringList computedUses(const QString& text);
    // Msg 271: an INSERT or UPDATE gives a computed column a value.
    static SqlError computedWrite(const QString& column, int line);
    // A computed column's value as SQL over the row's stored columns ("cN"), its literals written into
    // the text: it may stand in an index.
    QString computedSql(Catalog& cat, const std::vector<ColumnRow>& columns, const ColumnRow& c);
    // Msg 1933 unless the computed column may be a key of an index: deterministic and precise.
    void checkIndexable(Catalog& cat, const std::vector<ColumnRow>& columns, const ColumnRow& c, int line);
    // Whether a computed column's value can be NULL: unless it is a column or a constant that cannot,
    // or ISNULL of something with a replacement that cannot.
    static bool computedNullable(const std::vector<ColumnRow>& columns, const ColumnRow& c);
    // The index keys of a table's computed columns among `colids`, by colid (see Catalog::buildIndex).
    std::map<int, QString> computedKeys(Catalog& cat, qint64 tableId, const std::vector<int>& colids);
    // Msg 1934 for `verb` when the session's SET options are not those an index on a computed column needs.
    void checkIndexSettings(const QString& verb, int line) const;
    // A PRIMARY KEY, UNIQUE or FOREIGN KEY constraint `k` of table `table` on the computed column `c`:
    // Msg 1764 for a foreign key, 8111 for a primary key on a column that can be NULL, 1934 and 1933 (then
    // 1750 when `out` is given) for a column that may not be an index key.
    void checkComputedKey(Catalog& cat, const std::vector<ColumnRow>& columns, const ColumnRow& c,
                          const TableConstraint& k, const QString& table, dbclient::BatchResult* out);
    // Msg 1934 for a write of a table with an index on a computed column under other SET options.
    void checkComputedIndexWrite(const TableTarget& target, const char* verb, int line);
    // Msg 2738: a second timestamp column in a table.
    static SqlError rowVersionTwice(const QString& table, const QString& column, int line);
    // Rights on the base table when the view's owner does not own it (a broken ownership chain).
    void checkViewBase(const TableTarget& view, const ViewBase& vb, const QString& action,
                       const std::optional<std::set<int>>& columns, int line);
    // Runs a write with the triggers of its table; returns the rows it changed.
    qint64 changeWithTriggers(const Write& w, dbclient::BatchResult& out);
    // The rows of a view an UPDATE or DELETE names, for its INSTEAD OF trigger (ViewTriggers.cpp):
    // `sets` are the "cN" columns an UPDATE sets, `values` their new values.
    void viewRows(Write& w, const Source& view, const QString& fromAndWhere, const QStringList& sets,
                  const QStringList& values);

private:
    void registerUserFunctions();
    void checkFunctionBody(const CreateModuleStatement& s);
    // Names bound as the server binds them before a batch runs or when a procedure, function or trigger
    // is created (Binding.cpp): a module's body against the catalogue, its parameters and variables,
    // deferring the tables that do not exist yet; a batch's temporary tables, each made once. A batch
    // sent by the client is bound as a module's body is, statement by statement before any runs.
    class Binder;
    void bindModule(const CreateModuleStatement& s, const std::vector<SqlType>& parameterTypes,
                    const std::optional<ObjectRow>& table);
    void bindBatch(const Stmt& s, QSet<QString>& temporary); // the #tables made so far
    std::shared_ptr<Binder> batchBinder(const std::vector<StmtPtr>& body); // the tables it makes or alters
    void bindBatch(const Stmt& s, Binder& b);
    QVariant callScalarFunction(const sqlite::FunctionArgs& a);
    struct FunctionTable;
    // Runs a function's body in a frame of its own; a multi-statement function fills its table.
    void runFunctionBody(const Compiled& f, const std::vector<QVariant>& args, std::shared_ptr<FunctionTable> table);
    struct TriggerContext;
    void fireTrigger(Catalog& c, qint64 id, const QString& name, const TriggerContext& context,
                     dbclient::BatchResult& out);
    void bindAll(sqlite::Statement& st, const std::vector<QVariant>& params);
    // A ROLLBACK inside a trigger ends the batch without a message.
    struct EndOfBatch {};
    QHash<QString, std::shared_ptr<const Compiled>> m_compiled; // by "dbid:id"
    int m_functionDepth = 0;           // function bodies running inside each other
    std::optional<QVariant> m_functionResult;
    SqlType m_functionReturns;
    std::shared_ptr<FunctionTable> m_returnTable; // of the multi-statement function running
    struct SessionTable {
        QString layout; // its columns as declared
        QString name;
        bool busy = false;
    };
    std::vector<SessionTable> m_tables; // the tables functions fill, kept to be used again
    const TriggerContext* m_trigger = nullptr;
    // The table variables of a module being bound, by lower-case name: read as tables, never made.
    const QHash<QString, std::shared_ptr<const TableTarget>>* m_boundTables = nullptr;
    std::set<QString> m_triggerTables; // inserted/deleted tables made on this connection
    std::multimap<QString, std::unique_ptr<sqlite::Statement>> m_busyStatements; // for calls nested in a query

    QString m_folder;
    LoginInfo m_login;
    TempFiles m_tempFiles{kDefaultTempLimit}; // outlives m_db, which opens its files through it
    sqlite::Database m_db;
    std::map<QString, Attached> m_attached; // by lower-case database name
    std::map<QString, int> m_setUser;      // SETUSER: the user a sysadmin or db_owner acts as, by database
    QString m_uidNameAsked, m_uidKey;      // uidIn: the database name last asked about, and in lower case
    Catalog* m_current = nullptr;
    VariableTable m_variables; // by lower-case name, for one batch
    // Look-ups of variables by the text of their name, as the statements of a loop make them again
    // and again, at a place chosen by where the name's characters are: each good for the same
    // characters while the table keeps the stamp it was made under.
    struct VariableSeen {
        QString name; // held, or copied: its characters stay while it is here
        Variable* variable = nullptr;
        quint64 stamp = 0;
    };
    std::array<VariableSeen, 16> m_variablesSeen;
    int m_tranCount = 0;
    bool m_noCount = false;
    bool m_quotedIdentifier = true; // SET QUOTED_IDENTIFIER: how the next batch is read
    // SET ANSI_NULLS: OFF makes = and <> with a NULL variable or literal compare NULL as a value. A module
    // runs under the setting it was created under, and ignores SET ANSI_NULLS and QUOTED_IDENTIFIER in it.
    bool m_ansiNulls = true;
    bool m_inModule = false;
    bool m_concatNullYieldsNull = true; // SET CONCAT_NULL_YIELDS_NULL: OFF reads a NULL string as ''
    // SET options a procedure, trigger or EXEC of a string takes back when it ends, as it found them.
    struct Options {
        bool nullDefaultOn = true;        // SET ANSI_NULL_DFLT_ON: columns said neither way take NULL
        bool nullDefaultOff = false;      // SET ANSI_NULL_DFLT_OFF: they are NOT NULL (neither: the database's)
        bool cursorCloseOnCommit = false; // SET CURSOR_CLOSE_ON_COMMIT
        qint64 textSize = 2147483647;     // SET TEXTSIZE: bytes of a text, ntext or image value a result gives
        qint64 lockTimeout = -1;          // SET LOCK_TIMEOUT: milliseconds a statement waits for a lock; -1 for ever
    };
    Options m_options;
    // Takes the session's SET options back when a procedure, trigger or EXEC of a string ends (Routines.h).
    struct KeptSettings;
    // SET TEXTSIZE: the characters (bytes of image) a result gives of a value of the type; -1 for all.
    qint64 textLimit(const SqlType& type) const;
    static void cutToTextSize(QVariant& value, qint64 limit);
    // Whether a column that says neither NULL nor NOT NULL takes NULL, by its type, the session's setting
    // or else the database's 'ANSI null default' (identity and key columns are the caller's).
    bool nullableByDefault(const Catalog& cat, const SqlType& type);
    // GETANSINULL: the session's SET ANSI_NULL_DFLT_ON or OFF, or else the database's option.
    bool defaultNullability(const QString& database);
    // SET CURSOR_CLOSE_ON_COMMIT ON: the end of a transaction closes every open cursor.
    void closeCursorsAtTransactionEnd();
    // SET ANSI_WARNINGS: OFF cuts strings written to a shorter column and, with ARITHABORT OFF, makes a
    // division by zero or an overflow NULL with a message after the statement (none under ARITHIGNORE).
    // ARITHABORT ON makes those errors end the batch.
    bool m_ansiWarnings = true;
    bool m_arithAbort = false;
    bool m_arithIgnore = false;
    bool m_numericRoundAbort = false; // SET NUMERIC_ROUNDABORT: a decimal that loses digits is an overflow
    enum ArithmeticWarning { kOverflowOccurred = 1, kDivisionOccurred = 2 };
    int m_arithmeticWarnings = 0; // the messages the statement running owes
    // True (and the message noted) when an arithmetic error is to give NULL instead.
    bool arithmeticToNull(const SqlError& e);
    bool endsBatch(const SqlError& e) const;
    void sendArithmeticWarnings(dbclient::BatchResult& out);
    // SET ANSI_PADDING, as a connection through ODBC or OLE DB starts; it changes nothing here but what an
    // index on a computed column asks of the session.
    bool m_ansiPadding = true;
    bool m_parseOnlyMode = false;
    bool m_noExec = false;
    bool m_statisticsTime = false; // SET STATISTICS TIME
    bool m_statisticsIo = false;   // SET STATISTICS IO
    bool m_returned = false;
    int m_returnStatus = 0; // of the last RETURN with a value
    int m_errorStatus = 0;  // what a procedure returns after an error without RETURN of a value: 10 - severity
    int m_nestLevel = 0;    // procedures running inside each other
    QString m_procedure;    // the one running, named in its messages
    qint64 m_procId = 0;    // its object id (@@PROCID), 0 outside modules
    enum class Flow { Normal, Break, Continue, Goto };
    Flow m_flow = Flow::Normal; // a BREAK or CONTINUE on its way out to its WHILE
    qint64 m_rowCount = 0;
    QRandomGenerator m_random{QRandomGenerator::securelySeeded()}; // RAND
    qint64 m_rowLimit = 0; // SET ROWCOUNT: rows a SELECT, INSERT, UPDATE or DELETE takes at most; 0 for all
    // @@OPTIONS: the session's ON/OFF options as the bits of the 'user options' configuration.
    int optionBits() const;
    // " LIMIT n" of SET ROWCOUNT for the rows a statement reads or changes, "" without a limit.
    QString rowLimit() const;
    // The number a SET option is given, written out or in a variable (Msg 170 for another value); nullopt for NULL.
    std::optional<qint64> settingNumber(const SetOptionStatement& s);
    void setRowLimit(const SetOptionStatement& s);
    // Msg 40000 for an option set to a value that would change what statements do here.
    void refuseSetting(const SetOptionStatement& s, const QString& option, bool on);
    static bool refusedSwitch(const QString& option, bool on); // an ON/OFF option at a value not followed
    void setTextSize(const SetOptionStatement& s);
    void setLockTimeout(const SetOptionStatement& s);
    long m_lastError = 0;
    std::optional<qint64> m_lastIdentity;
    std::map<qint64, Catalog::Identity> m_identities; // changed during the statement
    std::map<qint64, Catalog*> m_identityCatalog;
    // Timestamp values handed out during the statement: the database's catalogue and its last value.
    std::map<int, std::pair<Catalog*, std::optional<qint64>>> m_rowVersions;
    std::map<qint64, std::pair<Catalog*, Catalog::Identity>> m_handedIdentities; // in the open transaction
    bool m_workSavepoint = false;
    std::optional<SqlError> m_pending;             // raised inside a SQLite function
    std::map<QString, std::unique_ptr<sqlite::Statement>> m_statements;
    int m_line = 1;
    bool m_closed = false;
    QString m_batchText;
    QStringList m_savepoints; // SAVE TRAN names of the open transaction, and BEGIN TRAN's name first
    int m_viewDepth = 0;      // views expanded inside views
    static qint64 s_resultLimit;
    ResultSink m_sink;
    QString m_gotoLabel;           // where a GOTO on its way out goes
    bool m_xactAbort = false;      // SET XACT_ABORT
    bool m_implicitTransactions = false; // SET IMPLICIT_TRANSACTIONS
    bool m_fmtOnly = false;        // SET FMTONLY: result sets' columns only, nothing changed
    QString m_dateFormat = QStringLiteral("mdy"); // SET DATEFORMAT
    int m_dateFirst = 7;           // SET DATEFIRST: 1 Monday ... 7 Sunday
    long m_scopeError = 0;         // @@ERROR a procedure that ended early leaves to its caller
    long m_statementError = 0;     // @@ERROR of a statement that went on after a message: 3604
    qint64 m_dupKeysIgnored = 0;   // rows an INSERT left out for an index WITH IGNORE_DUP_KEY
    std::optional<qint64> m_scopeIdentity;
    // SET IDENTITY_INSERT ON: the one table of the session that takes given identity values.
    struct IdentityInsert {
        int dbid = 0;
        qint64 table = 0;
        QString display; // database.owner.table
    };
    std::optional<IdentityInsert> m_identityInsert;
    // Sessions without a slot of the server folder's waits take numbers beyond the slots'.
    static inline std::atomic<int> s_nextSpid{LockWaits::kFirstSpid + LockWaits::kSlots};
    static inline std::atomic<int> s_connections{0}; // opened in this process (@@CONNECTIONS)
    // Each session its own, across the processes of the server folder.
    int m_spid = m_waits.slot() >= 0 ? LockWaits::kFirstSpid + m_waits.slot() : s_nextSpid++;
    Chain m_chain;
    std::atomic<bool> m_cancel{false};
    std::mutex m_waitMutex; // also keeps the connection open while cancel() interrupts it
    std::condition_variable m_wait;
    std::chrono::steady_clock::time_point m_lockWaitSince; // of the lock wait under way
    // The session is being set up or closed: its waits for a lock are bounded whatever LOCK_TIMEOUT says.
    bool m_ownWork = true;
    // The busy handler of the connection.
    static int waitForLock(void* session, int attempt);
    struct CachedBody {
        qint64 version = 0;
        std::shared_ptr<const Batch> batch;
    };
    std::map<std::pair<int, qint64>, CachedBody> m_bodies; // by database and object id
    // Of a client's sink (streamBatch): asked after each row, true ends the batch there.
    std::function<bool()> m_sinkStopped;
    bool m_sinkKeepsRows = false; // the client keeps the rows: the limit of one result applies
    struct StopRequested {};
};

// A procedure's CURSOR parameter, which must be VARYING OUTPUT (CursorParameters.cpp).
bool isCursorParameter(const Parameter& p);
void checkCursorParameter(const Parameter& p);
// The type nextIdentity takes for an identity column of the type; whether a value is in its range; Msg 8115.
QString identityType(const SqlType& type);
bool identityFits(qint64 value, const QString& type);
// The values an identity column of the type (as identityType names it) may take, first and last.
std::pair<qint64, qint64> identityRange(const QString& type);
SqlError identityOverflow(const QString& type, int line);

} // namespace dbserver
