// Databases by T-SQL (CREATE, DROP, ALTER DATABASE ... SET, sp_dboption, CHECKPOINT)
// and user-defined types (sp_addtype, sp_droptype).

#include "platform/dbserver/Databases.h"

#include "platform/dbserver/CrossCommit.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SystemProcedures.h"
#include "platform/dbserver/Translator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>


namespace dbserver {

// ---- statements ------------------------------------------------------------------

StmtPtr Parser::databaseStatement(const char* verb)
{
    // The verb chooses which clauses are read. The token consumed first gives the line that every
    // note() call reports. For STATISTICS, a further token is consumed before the table name.
    auto s = std::make_unique<DatabaseStatement>();
    const Token& first = next(); // DATABASE or CHECKPOINT
    // Options without meaning here, to the end of the statement.
    auto skipRest = [this] {
        // A parenthesised group is skipped whole, so words and commas inside it are never read as
        // clauses of their own. The loop stops at the statement end and nowhere else.
        while (!atStatementEnd()) {
            if (peek().isOp("("))
                skipParenthesised();
            else
                next();
        }
    };
    const QString v = QLatin1String(verb);
    // CHECKPOINT takes no operand, so the statement returns with no database names and no options.
    if (v == u"CHECKPOINT") {
        s->verb = DatabaseStatement::Verb::Checkpoint;
        return s;
    }
    if (v == u"RECONFIGURE") {
        s->verb = DatabaseStatement::Verb::Reconfigure;
        // WITH OVERRIDE is accepted and dropped, because executing RECONFIGURE changes nothing.
        if (acceptWord("WITH"))
            expectWord("OVERRIDE");
        return s;
    }
    if (v == u"STATISTICS") {
        // UPDATE STATISTICS table [index | (statistics, ...)] [WITH ...]: SQLite plans without them.
        next();
        s->verb = DatabaseStatement::Verb::Statistics;
        // The table name may have several parts. executeDatabase refuses more than three.
        s->table = multiName();
        if (peek().isOp("("))
            skipParenthesised();
        else if (peek().isName() && !atStatementEnd() && !peek().isWord("WITH"))
            next();
        if (acceptWord("WITH"))
            skipRest();
        return s;
    }
    // Every remaining verb starts with a database name. A verb other than DROP or CREATE falls
    // through to ALTER below.
    s->databases << name();
    if (v == u"DROP") {
        s->verb = DatabaseStatement::Verb::Drop;
        // DROP DATABASE a, b, c collects the names in order. executeDatabase drops them one after
        // another and stops at the first error, so names before it stay dropped.
        while (acceptOp(","))
            s->databases << name();
        return s;
    }
    if (v == u"CREATE") {
        s->verb = DatabaseStatement::Verb::Create;
        // Files, sizes and growth have no meaning here; a collation that compares otherwise would.
        while (!atStatementEnd()) {
            if (peek().isOp("(")) {
                skipParenthesised();
            } else if (acceptWord("COLLATE")) {
                const QString collation = name();
                // Only collations whose name lacks "_CI_" are noted. For example, one ending
                // "_CI_AS" passes silently, while a "_CS_AS" name is passed to note() with the
                // statement line.
                if (!collation.contains(QLatin1String("_CI_"), Qt::CaseInsensitive))
                    note(first.line, QStringLiteral("COLLATE ") + collation);
            } else if (acceptWord("FOR")) {
                // FOR must be followed by LOAD or ATTACH. That word is then consumed by the next()
                // call that builds the note text.
                if (!peek().isWord("LOAD") && !peek().isWord("ATTACH"))
                    fail();
                note(first.line, QStringLiteral("CREATE DATABASE ... FOR ") + next().text().toUpper());
            } else if (peek().isWord("ON") || peek().isWord("LOG") || peek().isWord("PRIMARY")
                       || peek().isWord("FILEGROUP") || peek().kind == Tok::Ident || peek().kind == Tok::QuotedIdent
                       || peek().isOp(",")) {
                // Filegroup words, file names and commas outside parentheses are consumed one
                // token at a time. Any other token, such as a bare number, makes the parse fail.
                next();
            } else {
                fail();
            }
        }
        return s;
    }
    s->verb = DatabaseStatement::Verb::Alter;
    if (!acceptWord("SET")) {
        // Files and their sizes have no meaning here, as in CREATE DATABASE: the statement only checks the
        // database and the right to alter it.
        const bool files = (peek().isWord("ADD") && (peek(1).isWord("FILE") || (peek(1).isWord("LOG") && peek(2).isWord("FILE"))))
                           || (peek().isWord("MODIFY") && peek(1).isWord("FILE"));
        // ADD FILE, ADD LOG FILE and MODIFY FILE pass silently. Any other clause is noted by its
        // first word, e.g. "ALTER DATABASE MODIFY" for a MODIFY NAME clause, and then skipped like
        // the rest.
        if (!files)
            note(first.line, QStringLiteral("ALTER DATABASE ") + peek().text().toUpper());
        skipRest();
        return s;
    }
    // Options in this list stand alone. Every other option must be followed by exactly one
    // identifier value, as in RECOVERY SIMPLE.
    static const QStringList single = {QStringLiteral("SINGLE_USER"), QStringLiteral("RESTRICTED_USER"),
                                       QStringLiteral("MULTI_USER"),  QStringLiteral("OFFLINE"),
                                       QStringLiteral("ONLINE"),      QStringLiteral("READ_ONLY"),
                                       QStringLiteral("READ_WRITE")};
    // Names and values are only upper-cased here. Whether an option and its value are known is
    // decided in executeDatabase.
    do {
        const Token& o = peek();
        // Each option must be an identifier token. A number or operator in option position fails
        // the parse.
        if (o.kind != Tok::Ident)
            fail();
        const QString option = next().text().toUpper();
        QString value;
        if (!single.contains(option)) {
            if (peek().kind != Tok::Ident)
                fail();
            value = next().text().toUpper();
        }
        s->options.emplace_back(option, value);
    } while (acceptOp(","));
    // The termination clause is WITH ROLLBACK AFTER n [SECONDS], WITH ROLLBACK IMMEDIATE or WITH
    // NO_WAIT. It is checked for form and then discarded.
    if (acceptWord("WITH")) {
        if (acceptWord("ROLLBACK")) {
            if (acceptWord("AFTER")) {
                if (peek().kind != Tok::Integer)
                    fail();
                next();
                acceptWord("SECONDS");
            } else {
                expectWord("IMMEDIATE");
            }
        } else {
            expectWord("NO_WAIT");
        }
    }
    return s;
}

// The table is a function-local static, built once, so the pointers that optionNamed and
// spDboption hand out stay valid for the life of the program. Its order is the order in which
// sp_dboption lists names and in which it searches for partial matches.
const std::vector<DatabaseOption>& databaseOptions()
{
    // The options sp_dboption lists, with their bits in sysdatabases. The replication options
    // have no bit: they are never set here.
    static const std::vector<DatabaseOption> options = {
        {"ANSI null default", true, 16384, false},
        {"ANSI nulls", true, 67108864, false},
        {"ANSI padding", true, 4096, false},
        {"ANSI warnings", true, 268435456, false},
        {"arithabort", true, 8192, false},
        {"auto create statistics", true, 16777216, false},
        {"auto update statistics", true, 1073741824, false},
        {"autoclose", false, 1, false},
        {"autoshrink", false, 4194304, false},
        {"concat null yields null", true, 65536, false},
        {"cursor close on commit", true, 33554432, true},
        {"db chaining", true, 262144, false},
        {"dbo use only", false, 2048, true},
        {"default to local cursor", true, 1048576, true},
        {"merge publish", false, 0, true},
        {"numeric roundabort", true, 2048, false},
        {"offline", false, 512, true},
        {"published", false, 0, true},
        {"quoted identifier", true, 8388608, false},
        {"read only", false, 1024, true},
        {"recursive triggers", true, 131072, true},
        {"select into/bulkcopy", false, 4, false},
        {"single user", false, 4096, true},
        {"subscribed", false, 0, true},
        {"torn page detection", false, 16, false},
        {"trunc. log on chkpt.", false, 8, false},
    };
    // Entries with bit 0 are never reported as set by sp_dboption. Changing one ORs 0 into a mask,
    // which leaves the row unchanged.
    return options;
}

namespace {

// The search is linear and compares exact, case-sensitive names. Callers in this file dereference
// the result without a check, so every literal they pass must match a name in databaseOptions()
// exactly.
const DatabaseOption* optionNamed(const char* name)
{
    for (const DatabaseOption& o : databaseOptions())
        if (qstrcmp(o.name, name) == 0)
            return &o;
    return nullptr;
}

QString argText(const QVariant& v)
{
    // A null argument becomes a null QString. isEmpty() and trimmed() then treat it like an empty
    // string.
    return v.isNull() ? QString() : v.toString();
}

SqlError notInTransaction(int line, const QString& statement)
{
    return SqlError(226, 16, line,
                    QStringLiteral("%1 statement not allowed within multi-statement transaction.").arg(statement), false,
                    1);
}

bool isSystemDatabase(const QString& name)
{
    // The name is compared case-insensitively, so "TempDB" counts as a system database.
    for (const char* n : {"master", "model", "tempdb", "msdb"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

void EngineSession::executeDatabase(const DatabaseStatement& s, dbclient::BatchResult&)
{
    using Verb = DatabaseStatement::Verb;
    const int line = s.line;
    // CHECKPOINT, RECONFIGURE and UPDATE STATISTICS return early. The transaction rule further
    // down applies only to CREATE, DROP and ALTER.
    if (s.verb == Verb::Checkpoint) {
        Catalog& c = catalog();
        // Only the dbo user of the current database, or a member of its db_owner role, may
        // checkpoint.
        if (uidIn(c) != kUidDbo && !hasRole(c, {kUidDbOwnerRole}))
            throw SqlError(262, 14, line,
                           QStringLiteral("CHECKPOINT permission denied in database '%1'.").arg(c.name()), false, 1);
        // Writes what the WAL holds into the database file, as far as readers allow; the commit
        // records first.
        m_cross->flush();
        // A PASSIVE checkpoint never waits for other connections. It copies as many WAL frames as
        // current readers allow into the schema of the current catalog.
        m_db.exec(QStringLiteral("PRAGMA %1.wal_checkpoint(PASSIVE)").arg(sqlId(c.schema())));
        return;
    }
    if (s.verb == Verb::Reconfigure) {
        // sp_configure takes no value other than the one in use: there is nothing to install.
        if (!inServerRole(QStringLiteral("serveradmin")))
            throw noPermission(line);
        // Permission is checked before the transaction, so a login without serveradmin gets the
        // permission error even inside a transaction.
        if (m_tranCount > 0)
            throw notInTransaction(line, QStringLiteral("RECONFIGURE"));
        return;
    }
    if (s.verb == Verb::Statistics) {
        const MultiName& n = s.table;
        // One to three name parts are accepted, and four are refused.
        if (n.parts.size() > 3)
            throw err::unsupported(line, QStringLiteral("linked servers"));
        // When tempObject() returns true, the statement ends here with no further checks.
        if (tempObject(n, line))
            return;
        // A database part in the name selects that catalog. Without one, the current catalog is
        // searched.
        Catalog& cat = n.part(2).isEmpty() ? catalog() : catalog(n.part(2), line);
        const std::optional<ObjectRow> obj = cat.findObject(n.part(1), n.last(), uidIn(cat));
        // Only objects of type U or S qualify. Views, procedures and missing names all give the
        // invalid-object error.
        if (!obj || (obj->xtype != u"U" && obj->xtype != u"S"))
            throw err::invalidObject(line, n.display());
        // Only the owner may, and those who may alter any table; no grant gives it.
        if (obj->uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
            throw err::objectNotFound(line, n.last());
        return;
    }
    const QString statement = s.verb == Verb::Create ? QStringLiteral("CREATE DATABASE")
                              : s.verb == Verb::Drop ? QStringLiteral("DROP DATABASE")
                                                     : QStringLiteral("ALTER DATABASE");
    // For these three verbs, an open transaction is reported before any existence or permission
    // check.
    if (m_tranCount > 0)
        throw notInTransaction(line, statement);
    if (s.verb == Verb::Create) {
        const QString& name = s.databases.front();
        // Creation is allowed in three ways: the login is sysadmin, its syslogins row has a
        // nonzero dbcreator, or it holds statement permission 203 in master. The later tests run
        // only when the earlier ones fail.
        const bool creator =
            m_login.sysadmin
            || m_db.scalar(QStringLiteral("SELECT dbcreator FROM main.syslogins WHERE sid = ?"), m_login.sid).toInt() != 0
            || hasStatementPermission(*findCatalog(QStringLiteral("master")).value(), 203);
        if (!creator)
            throw SqlError(262, 14, line, QStringLiteral("CREATE DATABASE permission denied in database 'master'."),
                           false, 1);
        try {
            Server(m_folder).createDatabase(name, m_login.name);
        } catch (SqlError& e) {
            // The error thrown by Server is given this statement's line before it is rethrown.
            e.setLine(line);
            throw;
        }
        return;
    }
    if (s.verb == Verb::Drop) {
        for (const QString& name : s.databases) {
            // The owner's sid doubles as an existence test, because a missing row gives a null
            // QVariant.
            const QVariant owner = m_db.scalar(QStringLiteral("SELECT sid FROM main.sysdatabases WHERE name = ?"), name);
            if (owner.isNull())
                throw SqlError(3701, 11, line,
                               QStringLiteral("Cannot drop the database '%1', because it does not exist in the system "
                                              "catalog.")
                                   .arg(name),
                               false, 1);
            // The checks run in this order: existence, system database, ownership, current use. So
            // a sysadmin dropping master gets error 3708, and a non-owner dropping master also
            // gets 3708 rather than 262.
            if (isSystemDatabase(name))
                throw SqlError(3708, 16, line,
                               QStringLiteral("Cannot drop the database '%1' because it is a system database.").arg(name),
                               false, 1);
            if (!m_login.sysadmin && owner.toByteArray() != m_login.sid)
                throw SqlError(262, 14, line, QStringLiteral("DROP DATABASE permission denied in database '%1'.").arg(name),
                               false, 1);
            // The current database is matched case-insensitively, so DROP DATABASE SALES fails
            // while using "sales".
            if (m_current->name().compare(name, Qt::CaseInsensitive) == 0)
                throw SqlError(3702, 16, line,
                               QStringLiteral("Cannot drop the database '%1' because it is currently in use.").arg(name),
                               false, 1);
            // The session's own attachment goes first; the server refuses while another session uses it.
            if (const auto it = m_attached.find(name.toLower()); it != m_attached.end()) {
                // Schema and dbid are copied before erase() destroys the entry that holds them.
                // The cached statements are cleared before the DETACH, and the use count is
                // released after it.
                const QString schema = it->second.catalog->schema();
                const int dbid = it->second.catalog->dbid();
                m_statements.clear();
                m_attached.erase(it);
                m_db.exec(QStringLiteral("DETACH DATABASE ") + sqlId(schema));
                m_uses.release(dbid);
            }
            try {
                // Each name is dropped before the next is checked, so a failure on a later name
                // leaves the earlier drops in place.
                Server(m_folder).dropDatabase(name);
            } catch (SqlError& e) {
                e.setLine(line);
                throw;
            }
        }
        return;
    }
    // ALTER DATABASE ... SET, or a file clause
    const QString& name = s.databases.front();
    // ALTER needs an existing row and either sysadmin or the owning sid, like DROP, but it reports
    // different error numbers.
    const QVariant owner = m_db.scalar(QStringLiteral("SELECT sid FROM main.sysdatabases WHERE name = ?"), name);
    if (owner.isNull())
        throw SqlError(911, 16, line,
                       QStringLiteral("Could not locate entry in sysdatabases for database '%1'. No entry found with "
                                      "that name. Make sure that the name is entered correctly.")
                           .arg(name),
                       false, 1);
    if (!m_login.sysadmin && owner.toByteArray() != m_login.sid)
        throw SqlError(5011, 14, line, QStringLiteral("User does not have permission to alter database '%1'.").arg(name),
                       false, 1);
    // Changes are collected first and written in one call at the end. An invalid option or value
    // later in the list therefore leaves the database row untouched.
    std::vector<std::pair<const DatabaseOption*, bool>> changes;
    // Each named option must exist in databaseOptions(), because setDatabaseOptions dereferences
    // the pointer.
    auto set = [&](const char* option, bool on) { changes.emplace_back(optionNamed(option), on); };
    auto onOff = [&](const char* option, const QString& value) {
        if (value != u"ON" && value != u"OFF")
            throw err::syntaxNear(line, value);
        set(option, value == u"ON");
    };
    for (const auto& [option, value] : s.options) {
        if (option == u"RECOVERY") {
            // RECOVERY maps to two options. SIMPLE turns "trunc. log on chkpt." on and "select
            // into/bulkcopy" off. FULL turns both off. BULK_LOGGED turns only "select
            // into/bulkcopy" on.
            if (value != u"SIMPLE" && value != u"FULL" && value != u"BULK_LOGGED")
                throw err::syntaxNear(line, value);
            set("trunc. log on chkpt.", value == u"SIMPLE");
            set("select into/bulkcopy", value == u"BULK_LOGGED");
        } else if (option == u"CURSOR_DEFAULT") {
            // LOCAL turns "default to local cursor" on, and GLOBAL turns it off.
            if (value != u"LOCAL" && value != u"GLOBAL")
                throw err::syntaxNear(line, value);
            set("default to local cursor", value == u"LOCAL");
        } else if (option == u"SINGLE_USER" || option == u"RESTRICTED_USER" || option == u"MULTI_USER") {
            set("single user", option == u"SINGLE_USER");
            set("dbo use only", option == u"RESTRICTED_USER");
        } else if (option == u"OFFLINE" || option == u"ONLINE") {
            set("offline", option == u"OFFLINE");
        } else if (option == u"READ_ONLY" || option == u"READ_WRITE") {
            set("read only", option == u"READ_ONLY");
        } else {
            // These options differ from the sp_dboption names only in spelling and take ON or OFF.
            // An unknown option is reported as a syntax error naming it.
            static const std::map<QString, const char*> plain = {
                {QStringLiteral("ANSI_NULL_DEFAULT"), "ANSI null default"},
                {QStringLiteral("ANSI_NULLS"), "ANSI nulls"},
                {QStringLiteral("ANSI_PADDING"), "ANSI padding"},
                {QStringLiteral("ANSI_WARNINGS"), "ANSI warnings"},
                {QStringLiteral("ARITHABORT"), "arithabort"},
                {QStringLiteral("AUTO_CREATE_STATISTICS"), "auto create statistics"},
                {QStringLiteral("AUTO_UPDATE_STATISTICS"), "auto update statistics"},
                {QStringLiteral("AUTO_CLOSE"), "autoclose"},
                {QStringLiteral("AUTO_SHRINK"), "autoshrink"},
                {QStringLiteral("CONCAT_NULL_YIELDS_NULL"), "concat null yields null"},
                {QStringLiteral("CURSOR_CLOSE_ON_COMMIT"), "cursor close on commit"},
                {QStringLiteral("DB_CHAINING"), "db chaining"},
                {QStringLiteral("NUMERIC_ROUNDABORT"), "numeric roundabort"},
                {QStringLiteral("QUOTED_IDENTIFIER"), "quoted identifier"},
                {QStringLiteral("RECURSIVE_TRIGGERS"), "recursive triggers"},
                {QStringLiteral("TORN_PAGE_DETECTION"), "torn page detection"},
            };
            const auto it = plain.find(option);
            if (it == plain.end())
                throw err::syntaxNear(line, option);
            // onOff throws for any value other than ON or OFF, e.g. ANSI_NULLS TRUE.
            onOff(it->second, value);
        }
    }
    setDatabaseOptions(name, changes, line);
}

void EngineSession::setDatabaseOptions(const QString& database,
                                       const std::vector<std::pair<const DatabaseOption*, bool>>& changes, int line)
{
    // Four masks are built: bits to set and bits to clear, for status and for status2. The
    // option's second flag picks the column.
    qint64 setStatus = 0, clearStatus = 0, setStatus2 = 0, clearStatus2 = 0;
    for (const auto& [o, on] : changes) {
        // An option marked meaningful can only be turned off. Turning it on raises "unsupported",
        // and no change in the list is written.
        if (on && o->meaningful)
            throw err::unsupported(line, QStringLiteral("the database option '%1'").arg(QLatin1String(o->name)));
        (o->second ? (on ? setStatus2 : clearStatus2) : (on ? setStatus : clearStatus)) |= o->bit;
    }
    // The UPDATE clears before it sets. If the same bit is in both masks, e.g. ANSI_NULLS ON,
    // ANSI_NULLS OFF, it ends up set whatever the order. Example: status 12 with clear 4 and set 1
    // gives (12 & ~4) | 1 = 9.
    atomically([&] {
        m_db.scalar(QStringLiteral("UPDATE main.sysdatabases SET status = (status & ~?) | ?, status2 = (status2 & ~?) | ? "
                                   "WHERE name = ?"),
                    clearStatus, setStatus, clearStatus2, setStatus2, database);
    });
}

bool EngineSession::defaultNullability(const QString& database)
{
    // A session-level ON or OFF overrides the database, and nullDefaultOn then decides. Only when
    // neither is set is the database bit read.
    if (m_options.nullDefaultOn || m_options.nullDefaultOff)
        return m_options.nullDefaultOn;
    // The result is dereferenced at once. This name must stay in databaseOptions() exactly as
    // spelled.
    const DatabaseOption* o = optionNamed("ANSI null default");
    const QVariant status =
        m_db.scalar(QStringLiteral("SELECT %1 FROM main.sysdatabases WHERE name = ?")
                        .arg(o->second ? QStringLiteral("status2") : QStringLiteral("status")),
                    database);
    // A missing database row reads as null, then as 0, so the answer is false.
    return (status.toLongLong() & o->bit) != 0; // tempdb: as model, off
}

// ---- sp_dboption ---------------------------------------------------------------------

void EngineSession::spDboption(const ExecStatement& s, dbclient::BatchResult& out)
{
    // The arguments may be given by position or by these parameter names. Each one that is absent
    // reads as null.
    const QVariant dbArg = procArgument(s, 0, "@dbname");
    const QVariant optArg = procArgument(s, 1, "@optname");
    const QVariant valueArg = procArgument(s, 2, "@optvalue");
    const std::vector<DatabaseOption>& options = databaseOptions();
    // With no database given, every option name is listed, including those with bit 0.
    if (dbArg.isNull()) {
        std::vector<QVariantList> names;
        for (const DatabaseOption& o : options)
            names.push_back({QString::fromLatin1(o.name)});
        rows(out, {dbclient::Column{QStringLiteral("Settable database options:"), QStringLiteral("varchar"), 35}},
             std::move(names));
        return;
    }
    const QString database = argText(dbArg);
    sqlite::Statement st(m_db, QStringLiteral("SELECT name, status, status2, sid FROM main.sysdatabases WHERE name = ?"));
    st.bind(1, database);
    if (!st.step())
        throw SqlError(15010, 16, s.line,
                       QStringLiteral("The database '%1' does not exist. Use sp_helpdb to show available databases.")
                           .arg(database),
                       false, 1);
    // The stored name from the row is used for the later UPDATE, not the argument text.
    const QString name = st.text(0);
    const qint64 status = st.int64(1), status2 = st.int64(2);
    const QByteArray owner = st.blob(3);
    // The statement is reset once the values are copied out. This happens before
    // setDatabaseOptions writes to the same table.
    st.reset();
    // An option with bit 0 never reads as on. Otherwise its bit is tested in status or status2,
    // chosen by its second flag.
    auto isOn = [&](const DatabaseOption& o) { return o.bit != 0 && ((o.second ? status2 : status) & o.bit) != 0; };
    // With no option given, only the options currently on are listed.
    if (optArg.isNull()) {
        std::vector<QVariantList> set;
        for (const DatabaseOption& o : options)
            if (isOn(o))
                set.push_back({QString::fromLatin1(o.name)});
        rows(out, {dbclient::Column{QStringLiteral("The following options are set:"), QStringLiteral("varchar"), 35}},
             std::move(set));
        return;
    }
    // An option by its whole name, or by any part of exactly one name.
    const QString wanted = argText(optArg).trimmed();
    const DatabaseOption* option = nullptr;
    int matches = 0;
    // An exact case-insensitive match ends the search at once. Otherwise every name containing the
    // text counts. For example, "trunc" finds one name, while "null" finds "ANSI null default",
    // "ANSI nulls" and "concat null yields null" and is rejected as not unique.
    for (const DatabaseOption& o : options) {
        const QString n = QString::fromLatin1(o.name);
        if (n.compare(wanted, Qt::CaseInsensitive) == 0) {
            option = &o;
            matches = 1;
            break;
        }
        // Empty text never matches as a substring, so a blank option name ends in error 15011.
        if (!wanted.isEmpty() && n.contains(wanted, Qt::CaseInsensitive)) {
            option = &o;
            ++matches;
        }
    }
    if (matches == 0)
        throw SqlError(15011, 16, s.line,
                       QStringLiteral("Database option '%1' does not exist. Specify a valid database option.").arg(wanted),
                       false, 1);
    if (matches > 1)
        throw SqlError(15242, 16, s.line, QStringLiteral("Database option '%1' is not unique.").arg(wanted), false, 1);
    // With no value given, only the current ON or OFF setting of the one option is returned.
    if (valueArg.isNull()) {
        rows(out,
             {dbclient::Column{QStringLiteral("OptionName"), QStringLiteral("varchar"), 35},
              dbclient::Column{QStringLiteral("CurrentSetting"), QStringLiteral("varchar"), 3}},
             {{QString::fromLatin1(option->name), isOn(*option) ? QStringLiteral("ON") : QStringLiteral("OFF")}});
        return;
    }
    const QString value = argText(valueArg).trimmed().toLower();
    // The value check comes before the transaction and ownership checks. A bad value is therefore
    // reported even inside a transaction or without rights.
    if (value != u"true" && value != u"false" && value != u"on" && value != u"off")
        throw SqlError(15241, 16, s.line,
                       QStringLiteral("Usage: sp_dboption [dbname [,optname [,'true' | 'false']]]"), false, 1);
    if (m_tranCount > 0)
        throw SqlError(15002, 16, s.line,
                       QStringLiteral("The procedure 'sp_dboption' cannot be executed within a transaction."), false, 1);
    if (!m_login.sysadmin && owner != m_login.sid)
        throw SqlError(15247, 16, s.line, QStringLiteral("User does not have permission to perform this action."),
                       false, 1);
    // "true" and "on" turn the option on. setDatabaseOptions may still refuse if the option is
    // meaningful.
    setDatabaseOptions(name, {{option, value == u"true" || value == u"on"}}, s.line);
}

// ---- sp_tableoption ------------------------------------------------------------------

std::optional<ObjectRow> EngineSession::userTableArgument(Catalog& cat, const QString& tableName, int line)
{
    // Names with no parts or more than two parts fail like a missing table. Only user tables of
    // type U are accepted. A returned value always holds a row.
    const MultiName n = Parser::parseObjectName(tableName);
    const auto table =
        n.empty() || n.parts.size() > 2 ? std::nullopt : cat.findObject(n.part(1), n.last(), uidIn(cat));
    if (!table || table->xtype != u"U")
        throw SqlError(15009, 16, line,
                       QStringLiteral("The object '%1' does not exist in database '%2'.").arg(tableName, cat.name()),
                       false, 1);
    return table;
}

void EngineSession::spTableoption(const ExecStatement& s, dbclient::BatchResult&)
{
    Catalog& cat = catalog();
    const QString tableName = argText(procArgument(s, 0, "@TableNamePattern")).trimmed();
    const QString option = argText(procArgument(s, 1, "@OptionName")).trimmed().toLower();
    const QString value = argText(procArgument(s, 2, "@OptionValue")).trimmed().toLower();
    // The error is built once and thrown from each rejecting branch below.
    const SqlError invalid(15600, 15, s.line,
                           QStringLiteral("An invalid parameter or option was specified for procedure 'sp_tableoption'."),
                           false, 1);
    // 'text in row' takes ON (256 bytes), OFF or a limit of 24 to 7000 bytes; the others true or false.
    qint64 setting = 0;
    // For "text in row", "on" stores 256 and "off" or 0 stores 0. Any other number must lie within
    // 24 to 7000, so '100' stores 100 and '10' is rejected. Non-numeric text leaves the number
    // flag false.
    if (option == u"text in row") {
        bool number = false;
        const int limit = value.toInt(&number);
        if (value == u"on")
            setting = 256;
        else if (value == u"off" || (number && limit == 0))
            setting = 0;
        else if (number && limit >= 24 && limit <= 7000)
            setting = limit;
        else
            throw invalid;
    } else if (option == u"pintable" || option == u"table lock on bulk load") {
        // These two options take true, on or 1 to store 1, and false, off or 0 to store 0.
        // Anything else is rejected.
        if (value == u"true" || value == u"on" || value == u"1")
            setting = 1;
        else if (value != u"false" && value != u"off" && value != u"0")
            throw invalid;
    } else {
        // The option and value are checked before the table, so an unknown option reports 15600
        // even when the table is missing.
        throw invalid;
    }
    const std::optional<ObjectRow> table = userTableArgument(cat, tableName, s.line);
    // The table's owner may change its options, as may members of db_owner or db_ddladmin.
    if (table->uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
        throw SqlError(15247, 16, s.line, QStringLiteral("User does not have permission to perform this action."),
                       false, 1);
    // Kept in sysobjects (see OBJECTPROPERTY): the text in row limit in userstat, the others as status bits.
    const QString sysobjects = cat.table(QStringLiteral("sysobjects"));
    atomically([&] {
        if (option == u"text in row") {
            m_db.scalar(QStringLiteral("UPDATE %1 SET userstat = ? WHERE id = ?").arg(sysobjects), setting, table->id);
            return;
        }
        const qint64 bit = option == u"pintable" ? kTablePinned : kTableLockOnBulkLoad;
        // The setting is bound as 0 or 1 and used as the CASE condition. The same bit is bound
        // twice: once to OR it in, once to mask it out.
        m_db.scalar(QStringLiteral("UPDATE %1 SET status = CASE WHEN ? THEN status | ? ELSE status & ~? END WHERE id = ?")
                        .arg(sysobjects),
                    setting, bit, bit, table->id);
    });
}

// ---- sp_addtype and sp_droptype -----------------------------------------------------

std::optional<UserType> EngineSession::userType(const QString& name)
{
    // With no current database there is nothing to search.
    if (!m_current)
        return std::nullopt;
    Catalog& c = *m_current;
    // Each user-type row is joined to the row of its base type, found where the base's xusertype
    // equals the user type's xtype. The xusertype > 256 filter keeps system types out; spAddtype
    // numbers new types from 257 up.
    sqlite::Statement st(m_db, QStringLiteral("SELECT b.name, t.length, t.xprec, t.xscale, t.xusertype, t.allownulls "
                                              "FROM %1 t JOIN %1 b ON b.xusertype = t.xtype "
                                              "WHERE t.name = ? AND t.xusertype > 256")
                                   .arg(c.table(QStringLiteral("systypes"))));
    st.bind(1, name);
    if (!st.step())
        return std::nullopt;
    UserType u;
    u.base.name = st.text(0);
    const int length = st.int32(1);
    const QString& b = u.base.name;
    if (b == u"char" || b == u"varchar" || b == u"binary" || b == u"varbinary") {
        u.base.length = u.base.precision = length;
    } else if (b == u"nchar" || b == u"nvarchar") {
        // For nchar and nvarchar, the stored length is halved, so a stored 40 gives a length of
        // 20. Other base types keep the defaults of TypeSpec.
        u.base.length = u.base.precision = length / 2;
    } else if (b == u"decimal" || b == u"numeric") {
        // Decimal and numeric take precision and scale from xprec and xscale, not from length.
        u.base.precision = st.int32(2);
        u.base.scale = st.int32(3);
    }
    u.xusertype = st.int32(4);
    u.allowsNull = st.int32(5) != 0;
    return u;
}

void EngineSession::spAddtype(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    // The role check comes before any argument is examined.
    if (!hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
        throw SqlError(15247, 16, s.line, QStringLiteral("User does not have permission to perform this action."),
                       false, 1);
    const QString name = argText(procArgument(s, 0, "@typename")).trimmed();
    const QString phys = argText(procArgument(s, 1, "@phystype")).trimmed();
    const QVariant nullArg = procArgument(s, 2, "@nulltype");
    // A name is rejected if it is empty, longer than 128 characters, or starts with @ or #. It is
    // also rejected if it contains whitespace, a dot, a square bracket or a quote.
    if (name.isEmpty() || name.size() > 128 || name.startsWith(u'@') || name.startsWith(u'#')
        || name.contains(QRegularExpression(QStringLiteral("[\\s.\\[\\]\"']"))))
        throw SqlError(15006, 16, s.line,
                       QStringLiteral("'%1' is not a valid name because it contains invalid characters.").arg(name),
                       false, 1);
    // The default comes from session settings, or failing those from the current database's "ANSI
    // null default" bit.
    bool allowsNull = defaultNullability(cat.name()); // a type that says neither takes the default
    if (!nullArg.isNull()) {
        // simplified() collapses inner whitespace, so 'not   null' becomes "NOT NULL". "NONULL" is
        // accepted and gives a type that disallows null.
        const QString n = argText(nullArg).simplified().toUpper();
        allowsNull = n == u"NULL";
        if (n != u"NULL" && n != u"NOT NULL" && n != u"NONULL")
            throw SqlError(15040, 16, s.line,
                           QStringLiteral("User-defined data types can only be created with the following nulltype: "
                                          "'NULL', 'NOT NULL' or 'NONULL'."),
                           false, 1);
    }
    // The system type, with its length or precision and scale.
    static const QRegularExpression form(
        QStringLiteral("^([A-Za-z_]+(?: [A-Za-z]+)?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?$"));
    // The physical type is a name of one or two words, with an optional (n) or (p, s). For
    // example, 'decimal(10, 2)' captures decimal, 10 and 2. Text that does not fit this form is
    // reported under its raw spelling as a type that does not exist.
    const QRegularExpressionMatch m = form.match(phys);
    const QString baseName = m.hasMatch() ? m.captured(1).toLower() : phys;
    const TypeInfo* base = m.hasMatch() ? findType(baseName) : nullptr;
    // timestamp and sql_variant are refused even though findType knows them.
    if (!base || baseName == u"timestamp" || baseName == u"sql_variant")
        throw SqlError(15036, 16, s.line, QStringLiteral("The data type '%1' does not exist.").arg(phys), false, 1);
    TypeSpec spec;
    spec.name = baseName;
    spec.line = s.line;
    if (!m.captured(2).isEmpty()) {
        // One number sets both length and precision. A second number sets the scale and clears
        // length to -1, so 'decimal(10, 2)' has precision 10 and scale 2.
        spec.length = spec.precision = m.captured(2).toInt();
        if (!m.captured(3).isEmpty()) {
            spec.scale = m.captured(3).toInt();
            spec.length = -1;
        }
    }
    // The type is resolved, and its storage worked out, before the new name is checked against
    // existing types.
    const SqlType type = resolveType(spec);
    const ColumnStorage st = columnStorage(type);
    // The name may not match a system type or any existing user type in the current database.
    if (findType(name) || userType(name))
        throw SqlError(15029, 16, s.line,
                       QStringLiteral("The type '%1' already exists, or you do not have permission to create it.").arg(name),
                       false, 1);
    const QString systypes = cat.table(QStringLiteral("systypes"));
    atomically([&] {
        // The new id is one above the highest xusertype, but at least 257. An empty table gives a
        // null max, read as 0, so the id is 257; a highest id of 260 gives 261.
        const qint64 id =
            std::max<qint64>(257, m_db.scalar(QStringLiteral("SELECT max(xusertype) + 1 FROM %1").arg(systypes)).toLongLong());
        // xtype, collationid, variable, type and collation are copied from the base type's row.
        // status is 1 for NOT NULL and allownulls is its inverse. prec holds the decimal
        // precision, else the length, else xprec.
        m_db.scalar(QStringLiteral("INSERT INTO %1(name, xtype, status, xusertype, length, xprec, xscale, tdefault, "
                                   "domain, uid, reserved, collationid, usertype, variable, allownulls, type, printfmt, "
                                   "prec, scale, collation) SELECT ?, xtype, ?, ?, ?, ?, ?, 0, 0, ?, 0, collationid, ?, "
                                   "variable, ?, type, NULL, ?, CASE WHEN xprec = 0 THEN scale ELSE ? END, collation "
                                   "FROM %1 WHERE xusertype = ?")
                        .arg(systypes),
                    name, qint64(allowsNull ? 0 : 1), id, qint64(st.length), qint64(st.xprec), qint64(st.xscale),
                    qint64(kUidDbo), id, qint64(allowsNull ? 1 : 0),
                    qint64(type.kind() == ValueKind::Decimal ? type.precision
                           : type.length > 0                 ? type.length
                                                             : st.xprec),
                    qint64(st.xscale), qint64(base->xusertype));
    });
    info(out, QStringLiteral("Type added."));
}

void EngineSession::spDroptype(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QString name = argText(procArgument(s, 0, "@typename")).trimmed();
    // Existence is checked before permission, so a missing type reports 15017 to any user.
    const std::optional<UserType> type = userType(name);
    if (!type)
        throw SqlError(15017, 16, s.line,
                       QStringLiteral("The type '%1' does not exist or you do not own it.").arg(name), false, 1);
    if (!hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
        throw SqlError(15247, 16, s.line, QStringLiteral("User does not have permission to perform this action."),
                       false, 1);
    // Columns of tables and views and parameters of procedures and functions.
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE xusertype = ?").arg(cat.table(QStringLiteral("syscolumns"))),
                     qint64(type->xusertype))
             .isNull())
        throw SqlError(15180, 16, s.line, QStringLiteral("Cannot drop. The data type is being used."), false, 1);
    atomically([&] {
        // The row is deleted by its xusertype, the id found by name above.
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE xusertype = ?").arg(cat.table(QStringLiteral("systypes"))),
                    qint64(type->xusertype));
    });
    info(out, QStringLiteral("Type has been dropped."));
}

} // namespace dbserver
