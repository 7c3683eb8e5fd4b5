/*
 * Reads, scripts and saves the permissions that database roles and users hold on catalogue
 * objects, with one TAVROPermission entry per principal in a keyed list. GetItemPermissions reads
 * one object by id: its names and kind come from sysobjects. It then takes either the grantees
 * sp_helprotect reports (quick list) or every principal from sp_helprole and sp_helpuser, each
 * with its own rows. ReadMany and ScriptMany serve many ids from one shared read made by readBulk,
 * then apply rows per object and grantee. CreateScript and Save turn entries back into GRANT, DENY
 * or REVOKE statements, skipping owners and column-level privileges. A connection must be set
 * first, or connection() throws.
 */
#include "model/TAVROPermissions.h"

#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "platform/dbclient/Results.h"

#include <QSet>

#include <array>

namespace {

// Used as the source of the errors raised here and as the name given to the keyed lists.
const QString kSource = QStringLiteral("TAVROPermissions");
const QString kCRLF = QStringLiteral("\r\n");

// Roles below this id (other than public, 0) are the fixed database roles.
constexpr qint64 kFirstCreatedRoleId = 16400;

// Pairs each privilege with its statement keyword. The lookups below search the table rather than
// index it by the enum value.
struct PrivilegeWord {
    Privilege privilege;
    QLatin1StringView word;
    QStringView wide; // the same word, for appending without a conversion
};

constexpr std::array<PrivilegeWord, 6> kPrivilegeWords{{{Privilege::Select, QLatin1StringView("SELECT"), u"SELECT"},
                                                        {Privilege::Insert, QLatin1StringView("INSERT"), u"INSERT"},
                                                        {Privilege::Update, QLatin1StringView("UPDATE"), u"UPDATE"},
                                                        {Privilege::Delete, QLatin1StringView("DELETE"), u"DELETE"},
                                                        {Privilege::References, QLatin1StringView("REFERENCES"), u"REFERENCES"},
                                                        {Privilege::Execute, QLatin1StringView("EXECUTE"), u"EXECUTE"}}};

// Returns an empty view for a privilege not in the table. All six enum values are listed, so each
// is found.
QLatin1StringView wordOf(Privilege p)
{
    for (const PrivilegeWord& w : kPrivilegeWords)
        if (w.privilege == p)
            return w.word;
    return {};
}

QStringView wideWordOf(Privilege p)
{
    for (const PrivilegeWord& w : kPrivilegeWords)
        if (w.privilege == p)
            return w.wide;
    return {};
}

// Compares the whole action text, case-sensitively, with each keyword. protectRowOf upper-cases
// the action first, so "Select" matches. Any other action gives nullopt, and applyProtectRow then
// drops the row.
std::optional<Privilege> privilegeOf(const QString& action)
{
    for (const PrivilegeWord& w : kPrivilegeWords)
        if (action == w.word)
            return w.privilege;
    return std::nullopt;
}

// The privileges the server takes for an object of this catalogue type, in
// statement order; none for a type not known here.
QList<Privilege> privilegesOfKind(const QString& xtype)
{
    // Trimmed and upper-cased, so padded or lower-case text such as "p " still matches "P".
    const QString t = xtype.trimmed().toUpper();
    if (t == u"P" || t == u"X")
        return {Privilege::Execute};
    if (t == u"FN")
        return {Privilege::Execute, Privilege::References};
    if (t == u"TF")
        return {Privilege::Select, Privilege::References};
    if (t == u"U" || t == u"V" || t == u"IF")
        return {Privilege::Select, Privilege::Insert, Privilege::Update, Privilege::Delete, Privilege::References};
    // An empty list makes takeKind keep the mode flags already set, so the caller's flags decide
    // the privileges.
    return {};
}

QString fieldText(const dbclient::Recordset& rs, const QString& name)
{
    return rs.Fields(name).toString();
}

// Which privileges of one entry have been set by an object-wide row: those
// rows decide the state, column rows only when there is none.
using ObjectWideSeen = std::array<bool, 6>;

} // namespace

// Builds one ProtectRow from the current record, with type and action normalised for the exact
// compares in applyProtectRow. Without a Column field, objectWide keeps the ProtectRow default.
TAVROPermissions::ProtectRow TAVROPermissions::protectRowOf(const dbclient::Recordset& rs)
{
    ProtectRow row;
    row.type = fieldText(rs, QStringLiteral("ProtectType")).trimmed().toUpper();
    row.action = fieldText(rs, QStringLiteral("Action")).trimmed().toUpper();
    if (rs.HasField(QStringLiteral("Column"))) {
        const QString column = fieldText(rs, QStringLiteral("Column")).trimmed();
        // "." (objects without columns) and "(All+New)" are object-wide; anything
        // else names columns, "(All)" included: every current column, not new ones.
        row.objectWide = column.isEmpty() || column == u"." || column.compare(u"(All+New)", Qt::CaseInsensitive) == 0;
    }
    return row;
}

namespace {

// One row of sp_helprotect applied to one entry.
void applyProtectRow(const TAVROPermissions::ProtectRow& row, TAVROPermission& entry, ObjectWideSeen& seen)
{
    const std::optional<Privilege> privilege = privilegeOf(row.action);
    if (!privilege)
        return;
    // Any type other than GRANT, GRANT_WGO and DENY leaves permNone.
    qint32 state = permNone;
    if (row.type == u"GRANT" || row.type == u"GRANT_WGO")
        state = permGranted;
    else if (row.type == u"DENY")
        state = permDenied;
    const auto i = static_cast<std::size_t>(*privilege);
    // Object-wide rows always overwrite, so the last one read wins. Column rows mark the privilege
    // column-level and set the state only while no object-wide row has. Example: a column DENY
    // then an object-wide GRANT gives permGranted with column permissions set, so no statement is
    // written for it.
    if (row.objectWide) {
        entry.setState(*privilege, state);
        // Reset on each object-wide row, so a plain GRANT read after a GRANT_WGO clears the grant
        // option.
        entry.setWithGrantOption(*privilege, row.type == u"GRANT_WGO");
        seen[i] = true;
    } else {
        entry.setHasColumnPermissions(*privilege, true);
        if (!seen[i])
            entry.setState(*privilege, state);
    }
}

// Error 1000 is raised both for an unset connection and for a query that returns no recordset.
TAVROError connectionNotOpen()
{
    return TAVROError(1000, kSource, QStringLiteral("Connection is not open"));
}

// Copies the client error's number, source and description unchanged.
TAVROError fromClient(const dbclient::Error& e)
{
    return TAVROError(e.number(), e.source(), e.description());
}

} // namespace

TAVROPermissions::TAVROPermissions() : m_list(kSource) {}

// Builds a scratch entry from this object's flags and kind list, so the choice follows
// TAVROPermission::Privileges exactly. It gives the kind's list only after takeKind has run.
QList<Privilege> TAVROPermissions::Privileges() const
{
    TAVROPermission modes;
    modes.setHasExecuteOnly(m_hasExecuteOnly);
    modes.setHasExecAndRefOnly(m_hasExecAndRefOnly);
    modes.setPrivileges(m_kindPrivileges);
    return modes.Privileges();
}

TAVROSQL& TAVROPermissions::connection() const
{
    if (!m_connection)
        throw connectionNotOpen();
    return *m_connection;
}

// Client errors become TAVROError, and an empty optional from OpenRecordset is treated as a closed
// connection. Callers therefore always get a recordset or an exception.
dbclient::Recordset TAVROPermissions::query(const QString& sql) const
{
    std::optional<dbclient::Recordset> rs;
    try {
        rs = connection().OpenRecordset(sql);
    } catch (const dbclient::Error& e) {
        throw fromClient(e);
    }
    if (!rs)
        throw connectionNotOpen();
    return std::move(*rs);
}

// A client error gives nullopt, as does an empty optional from OpenRecordset. Callers treat both
// as no rows.
std::optional<dbclient::Recordset> TAVROPermissions::queryIgnoringErrors(const QString& sql) const
{
    try {
        return connection().OpenRecordset(sql);
    } catch (const dbclient::Error&) {
        return std::nullopt;
    }
}

// Looks up m_databaseId in sysobjects joined to sysusers and reads only the first row. No row
// gives nullopt: GetItemPermissions then leaves the list empty, CreateScript returns an empty
// script and Save returns false.
std::optional<TAVROPermissions::ObjectNames> TAVROPermissions::readObjectNames() const
{
    const dbclient::Recordset rs =
        query(QStringLiteral("SELECT so.name AS [ObjectName], su.name AS [OwnerName], so.xtype AS [ObjectKind] FROM "
                             "sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.id = ")
              + TAVROSQL::sqlFMTOUT(m_databaseId, sqlNumber));
    if (rs.Eof())
        return std::nullopt;
    ObjectNames names;
    names.owner = fieldText(rs, QStringLiteral("OwnerName"));
    // Read only when the column exists. Otherwise the kind stays empty and privilegesOfKind leaves
    // the mode flags alone.
    if (rs.HasField(QStringLiteral("ObjectKind")))
        names.kind = fieldText(rs, QStringLiteral("ObjectKind"));
    // Quoted the same way as readBulk builds its report keys, so rows for this object can be found
    // by this name.
    names.twoPartName =
        TAVROSQL::QuoteName(names.owner) + u'.' + TAVROSQL::QuoteName(fieldText(rs, QStringLiteral("ObjectName")));
    return names;
}

std::shared_ptr<TAVROPermission> TAVROPermissions::newEntry(const QString& name, bool isRole,
                                                            const QString& owner) const
{
    auto entry = std::make_shared<TAVROPermission>();
    initEntry(*entry, name, isRole, owner);
    return entry;
}

// Copies this object's current mode flags and kind list into the entry, so takeKind must run first
// for them to match the object. The owner test ignores case.
void TAVROPermissions::initEntry(TAVROPermission& entry, const QString& name, bool isRole, const QString& owner) const
{
    entry.setName(name);
    entry.setIsRole(isRole);
    // dbo holds every right already and is never a grantee, like the owner.
    entry.setIsOwner(name.compare(owner, Qt::CaseInsensitive) == 0
                     || name.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0);
    entry.setHasExecuteOnly(m_hasExecuteOnly);
    entry.setHasExecAndRefOnly(m_hasExecAndRefOnly);
    entry.setPrivileges(m_kindPrivileges);
}

// The list is replaced first, so an object that is not found ends with an empty list rather than
// the previous one. takeKind runs before any entry is made because newEntry copies the flags.
void TAVROPermissions::GetItemPermissions()
{
    m_list = TAVROKeyedList<TAVROPermission>(kSource);
    const std::optional<ObjectNames> names = readObjectNames();
    if (!names)
        return;
    takeKind(*names);
    if (m_quickList) {
        readQuickList(*names);
        return;
    }
    // The roles, each with its rows, then the users.
    const auto rowsOf = [&](const QString& principal) {
        QList<ProtectRow> out;
        // The procedure reports "no matching rows" as an error: no permissions.
        std::optional<dbclient::Recordset> rows =
            queryIgnoringErrors(QStringLiteral("EXECUTE sp_helprotect ")
                                + TAVROSQL::sqlFMTOUT(names->twoPartName, sqlText, true)
                                + TAVROSQL::sqlFMTOUT(principal, sqlText));
        if (rows)
            for (; !rows->Eof(); rows->MoveNext())
                out << protectRowOf(*rows);
        return out;
    };
    // principalKinds decides whether roles, users or both are listed, with roles first.
    for (const bool roles : principalKinds())
        fillFullList(*names, readPrincipals(roles), rowsOf);
}

void TAVROPermissions::takeKind(const ObjectNames& names)
{
    // The object's kind decides which rights it takes: a table-valued
    // function takes those of a view, not EXECUTE.
    m_kindPrivileges = privilegesOfKind(names.kind);
    // A known kind overwrites both flags; for a table both become false. Example: FN gives
    // execAndRefOnly true and executeOnly false. An unknown kind keeps whatever was set before.
    if (!m_kindPrivileges.isEmpty()) {
        m_hasExecuteOnly = m_kindPrivileges == QList<Privilege>{Privilege::Execute};
        m_hasExecAndRefOnly = m_kindPrivileges == QList<Privilege>{Privilege::Execute, Privilege::References};
    }
}

// m_show 1 gives roles only (true) and 2 gives users only (false). Any other value gives both,
// roles first.
QList<bool> TAVROPermissions::principalKinds() const
{
    QList<bool> kinds;
    if (m_show != 2)
        kinds << true;
    if (m_show != 1)
        kinds << false;
    return kinds;
}

QList<TAVROPermissions::Principal> TAVROPermissions::readPrincipals(bool roles) const
{
    const QString procedure = roles ? QStringLiteral("sp_helprole") : QStringLiteral("sp_helpuser");
    const QString nameColumn = roles ? QStringLiteral("RoleName") : QStringLiteral("UserName");
    QList<Principal> out;
    dbclient::Recordset principals = query(QStringLiteral("EXECUTE ") + procedure);
    QString lastName;
    for (; !principals.Eof(); principals.MoveNext()) {
        if (roles) {
            const qint64 id = principals.Fields(QStringLiteral("RoleID")).toLongLong();
            // Keeps public (id 0) and roles with ids from kFirstCreatedRoleId upward.
            if (id != 0 && id < kFirstCreatedRoleId)
                continue;
        }
        // sp_helpuser gives one row per role membership of a user.
        const QString name = fieldText(principals, nameColumn);
        // Only back-to-back repeats are dropped. A repeat further down the list passes here, and
        // fillFullList then skips it by name.
        if (name == lastName)
            continue;
        lastName = name;
        out.append({name, roles});
    }
    return out;
}

// Every principal gets an entry even with no rows, all states permNone, which statementsFor turns
// into REVOKE statements. rowsOf supplies that principal's rows: a query in GetItemPermissions, a
// hash lookup in ReadMany.
void TAVROPermissions::fillFullList(const ObjectNames& names, const QList<Principal>& principals,
                                    const std::function<QList<ProtectRow>(const QString&)>& rowsOf)
{
    for (const Principal& principal : principals) {
        // Two names that differ only in case (a case-sensitive database): the
        // first is kept, and the second is left alone, by Save too.
        if (m_list.contains(principal.name))
            continue;
        auto entry = newEntry(principal.name, principal.isRole, names.owner);
        // Reset per principal, so one principal's object-wide rows never hide another's column
        // rows.
        ObjectWideSeen seen{};
        for (const ProtectRow& row : rowsOf(principal.name))
            applyProtectRow(row, *entry, seen);
        m_list.add(principal.name, entry);
    }
}

// Wraps one request in the list form and returns its one result. Empty ids return an empty hash
// without using the connection.
QHash<QString, std::shared_ptr<TAVROPermissions>>
TAVROPermissions::ReadMany(const std::shared_ptr<TAVROSQL>& connection, const QStringList& ids, bool executeOnly,
                           bool execAndRefOnly)
{
    if (ids.isEmpty())
        return {};
    return ReadMany(connection, QList<ManyRequest>{{ids, executeOnly, execAndRefOnly}}).front();
}

// Makes the reads shared by all requests: object names for every wanted id, the principals once,
// and one sp_helprotect with no arguments covering every object. principalKinds here uses the
// fresh reader's m_show, not any caller's setting.
TAVROPermissions::Bulk TAVROPermissions::readBulk(const std::shared_ptr<TAVROSQL>& connection,
                                                  const QList<ManyRequest>& requests)
{
    Bulk bulk;
    qsizetype wanted = 0;
    for (const ManyRequest& r : requests)
        wanted += r.ids.size();
    TAVROPermissions reader;
    reader.setActiveDBConnection(connection);

    // The objects' names: a few hundred ids a statement, or for more than
    // that the whole catalogue in one.
    QHash<QString, ObjectNames>& names = bulk.names;
    // Example: 600 ids in all exceeds 500, so the query has no WHERE clause and reads every
    // object. 20 ids become one IN list.
    constexpr qsizetype kIdsPerQuery = 500;
    const QString namesQuery =
        QStringLiteral("SELECT so.id AS [ObjectID], so.name AS [ObjectName], su.name AS [OwnerName], so.xtype AS "
                       "[ObjectKind] FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid");
    const auto readNames = [&](const QString& sql) {
        dbclient::Recordset rs = reader.query(sql);
        // The columns found once; a missing one is refused by Fields as by name.
        const int owner = rs.fieldIndex(QStringLiteral("OwnerName"));
        const int kind = rs.fieldIndex(QStringLiteral("ObjectKind"));
        const int object = rs.fieldIndex(QStringLiteral("ObjectName"));
        const int id = rs.fieldIndex(QStringLiteral("ObjectID"));
        names.reserve(rs.RecordCount());
        for (; !rs.Eof(); rs.MoveNext()) {
            ObjectNames n;
            n.owner = rs.Fields(owner).toString();
            n.kind = rs.Fields(kind).toString();
            n.twoPartName = TAVROSQL::QuoteName(n.owner) + u'.' + TAVROSQL::QuoteName(rs.Fields(object).toString());
            // Keyed by the id as text. ReadMany and ScriptMany look up the caller's id strings, so
            // those must match this text form. A repeated id is stored once.
            names.insert(rs.Fields(id).toString(), n);
        }
    };
    if (wanted > kIdsPerQuery) {
        readNames(namesQuery);
    } else {
        QStringList literals;
        for (const ManyRequest& r : requests)
            for (const QString& id : r.ids)
                literals << TAVROSQL::sqlFMTOUT(id, sqlNumber).trimmed();
        readNames(namesQuery + QStringLiteral(" WHERE so.id IN (") + literals.join(QStringLiteral(", ")) + u')');
    }
    for (const bool roles : reader.principalKinds())
        bulk.principals << reader.readPrincipals(roles);
    // Every object's rows in one report, by object and grantee as the server
    // names them; the report's order is kept within each.
    if (std::optional<dbclient::Recordset> rs = reader.queryIgnoringErrors(QStringLiteral("EXECUTE sp_helprotect"))) {
        for (; !rs->Eof(); rs->MoveNext()) {
            // Quoted the same way as twoPartName, so these keys match the names read above.
            const QString object = TAVROSQL::QuoteName(fieldText(*rs, QStringLiteral("Owner"))) + u'.'
                                   + TAVROSQL::QuoteName(fieldText(*rs, QStringLiteral("Object")));
            bulk.rows[object][fieldText(*rs, QStringLiteral("Grantee"))] << protectRowOf(*rs);
        }
    }
    return bulk;
}

// Returns one hash per request, in request order, keyed by id. An id not in the catalogue still
// gets an object with the request's flags and an empty list.
QList<QHash<QString, std::shared_ptr<TAVROPermissions>>>
TAVROPermissions::ReadMany(const std::shared_ptr<TAVROSQL>& connection, const QList<ManyRequest>& requests)
{
    QList<QHash<QString, std::shared_ptr<TAVROPermissions>>> out(requests.size());
    qsizetype wanted = 0;
    for (const ManyRequest& r : requests)
        wanted += r.ids.size();
    if (wanted == 0)
        return out;
    const Bulk bulk = readBulk(connection, requests);
    // An empty table for objects that sp_helprotect reported nothing for, so each principal still
    // gets an entry, with no rows.
    const QHash<QString, QList<ProtectRow>> none;
    for (qsizetype r = 0; r < requests.size(); ++r) {
        for (const QString& id : requests[r].ids) {
            auto permissions = std::make_shared<TAVROPermissions>();
            permissions->setActiveDBConnection(connection);
            permissions->setDatabaseID(id);
            permissions->setHasExecuteOnly(requests[r].executeOnly);
            permissions->setHasExecAndRefOnly(requests[r].execAndRefOnly);
            const auto n = bulk.names.constFind(id);
            if (n != bulk.names.cend()) {
                permissions->takeKind(*n);
                const auto found = bulk.rows.constFind(n->twoPartName);
                const QHash<QString, QList<ProtectRow>>& byGrantee = found == bulk.rows.cend() ? none : *found;
                permissions->fillFullList(*n, bulk.principals,
                                          [&](const QString& principal) { return byGrantee.value(principal); });
            }
            out[r].insert(id, permissions);
        }
    }
    return out;
}

// Builds entries only for grantees named in the object's report, grouping consecutive rows of one
// grantee into one entry. Role status comes from the sysusers flags; any other grantee counts as a
// user for filtering.
void TAVROPermissions::readQuickList(const ObjectNames& names)
{
    std::optional<dbclient::Recordset> rows =
        queryIgnoringErrors(QStringLiteral("EXECUTE sp_helprotect ") + TAVROSQL::sqlFMTOUT(names.twoPartName, sqlText));
    if (!rows || rows->Eof())
        return;

    // One catalogue read tells every role from a user.
    QSet<QString> roles;
    dbclient::Recordset roleRows =
        query(QStringLiteral("SELECT name FROM sysusers WHERE issqlrole = 1 OR isapprole = 1"));
    for (; !roleRows.Eof(); roleRows.MoveNext())
        roles.insert(fieldText(roleRows, QStringLiteral("name")));

    std::shared_ptr<TAVROPermission> current;
    ObjectWideSeen seen{};
    auto addCurrent = [&] {
        // The same grantee in a second, separate run is dropped.
        if (current && !m_list.contains(current->Name()))
            m_list.add(current->Name(), current);
    };
    for (; !rows->Eof(); rows->MoveNext()) {
        const QString grantee = fieldText(*rows, QStringLiteral("Grantee"));
        const bool isRole = roles.contains(grantee);
        // m_show 0 keeps all grantees, 1 keeps roles and 2 keeps users. Unlike principalKinds, any
        // other value keeps none.
        if (!(m_show == 0 || (m_show == 1 && isRole) || (m_show == 2 && !isRole)))
            continue;
        // A new entry starts whenever the grantee changes, and seen is reset with it.
        if (!current || grantee != current->Name()) {
            addCurrent();
            current = newEntry(grantee, isRole, names.owner);
            seen = {};
        }
        applyProtectRow(protectRowOf(*rows), *current, seen);
    }
    // Adds the last run, which the loop leaves pending.
    addCurrent();
}

// Any state other than the three codes gives an empty string, which statementsFor drops. Example:
// SELECT, permDenied and grantable, on O to bob, gives "DENY SELECT ON O TO" followed by bob
// quoted and " CASCADE".
QString TAVROPermissions::GetPermissionStatement(const QString& privilege, qint32 state, const QString& objectName,
                                                 const QString& grantee, bool withGrantOption)
{
    QString verb;
    switch (state) {
    case permNone: verb = QStringLiteral("REVOKE "); break;
    case permGranted: verb = QStringLiteral("GRANT "); break;
    case permDenied: verb = QStringLiteral("DENY "); break;
    default: return {};
    }
    QString statement = verb + privilege + QStringLiteral(" ON ") + objectName + QStringLiteral(" TO ")
                        + TAVROSQL::QuoteName(grantee);
    // A grantable privilege stays grantable; taking it away must cascade, or the
    // server refuses the statement.
    if (withGrantOption)
        statement += state == permGranted ? QStringLiteral(" WITH GRANT OPTION") : QStringLiteral(" CASCADE");
    return statement;
}

// Gives one statement per applicable privilege, in Privileges order, skipping owners and
// column-level privileges. permNone gives REVOKE, so an unset privilege is revoked on save.
QStringList TAVROPermissions::statementsFor(const TAVROPermission& entry, const QString& objectName)
{
    QStringList statements;
    if (entry.IsOwner())
        return statements;
    for (const Privilege p : entry.Privileges()) {
        if (entry.HasColumnPermissions(p))
            continue;
        const QString s = GetPermissionStatement(QString(wordOf(p)), entry.State(p), objectName, entry.Name(),
                                                 entry.WithGrantOption(p));
        if (!s.isEmpty())
            statements << s;
    }
    return statements;
}

// Uses the given names only when both are non-empty. Otherwise it uses the catalogue's name, and
// an object that is not found gives an empty script.
QString TAVROPermissions::CreateScript(const QString& strObjectName, const QString& strOwnerName)
{
    QString objectName;
    if (!strObjectName.isEmpty() && !strOwnerName.isEmpty()) {
        objectName = TAVROSQL::QuoteName(strOwnerName) + u'.' + TAVROSQL::QuoteName(strObjectName);
    } else {
        const std::optional<ObjectNames> names = readObjectNames();
        if (!names)
            return {};
        objectName = names->twoPartName;
    }
    // Room for a statement per entry, so that it seldom grows.
    QString script;
    // Example: 10 entries and a 20-character name reserve 10 × 84 = 840 characters.
    script.reserve(m_list.count() * (objectName.size() + 64));
    QString grantee;
    for (const auto& entry : m_list.items()) {
        // Clearing makes the string null, so appendStatements quotes this entry's own name on its
        // first statement.
        grantee.clear();
        appendStatements(script, *entry, objectName, grantee);
    }
    return script;
}

void TAVROPermissions::appendStatements(QString& script, const TAVROPermission& entry, const QString& objectName,
                                        QString& grantee)
{
    // Written in place: what statementsFor gives, each line ended by CR LF.
    if (entry.IsOwner())
        return;
    for (const Privilege p : entry.Privileges()) {
        if (entry.HasColumnPermissions(p))
            continue;
        const qint32 state = entry.State(p);
        QStringView verb;
        switch (state) {
        case permNone: verb = u"REVOKE "; break;
        case permGranted: verb = u"GRANT "; break;
        case permDenied: verb = u"DENY "; break;
        default: continue;
        }
        // Quoted only when a statement is actually written. A non-null grantee passed in is used
        // as is; ScriptMany relies on this to pass its pre-quoted names.
        if (grantee.isNull())
            grantee = TAVROSQL::QuoteName(entry.Name());
        script.append(verb).append(wideWordOf(p)).append(u" ON ").append(objectName);
        script.append(u" TO ").append(grantee);
        if (entry.WithGrantOption(p))
            script.append(state == permGranted ? QStringView(u" WITH GRANT OPTION") : QStringView(u" CASCADE"));
        script.append(kCRLF);
    }
}

// Returns, per request, one script per id, built by appendStatements as CreateScript builds its
// own, all from one bulk read. An id not in the catalogue gives an empty script.
QList<QStringList> TAVROPermissions::ScriptMany(const std::shared_ptr<TAVROSQL>& connection,
                                                const QList<ScriptRequest>& requests)
{
    QList<QStringList> out(requests.size());
    QList<ManyRequest> many;
    qsizetype wanted = 0;
    for (const ScriptRequest& r : requests) {
        many << r.objects;
        wanted += r.objects.ids.size();
    }
    // When no ids are wanted, every list stays empty and no read is made.
    if (wanted == 0) {
        for (qsizetype r = 0; r < requests.size(); ++r)
            out[r].resize(requests[r].objects.ids.size());
        return out;
    }
    const Bulk bulk = readBulk(connection, many);
    // The list fillFullList makes, once for all objects: the first of two
    // names that differ only in case, each with its quoted form.
    struct Grantee {
        const Principal* principal;
        QString quoted;
    };
    QList<Grantee> grantees;
    {
        // The keyed list's contains is the same duplicate test fillFullList uses, so the same name
        // is kept when two names differ only in case.
        TAVROKeyedList<int> seen(kSource);
        for (const Principal& principal : bulk.principals) {
            if (seen.contains(principal.name))
                continue;
            seen.add(principal.name, nullptr);
            // These pointers point into bulk.principals, which stays unchanged until the function
            // returns.
            grantees.append({&principal, TAVROSQL::QuoteName(principal.name)});
        }
    }
    // One scratch object is reused for every id. The flags are set afresh before takeKind, because
    // takeKind keeps the old flags for an unknown kind.
    TAVROPermissions modes;
    for (qsizetype r = 0; r < requests.size(); ++r) {
        const ScriptRequest& request = requests[r];
        QStringList& scripts = out[r];
        scripts.reserve(request.objects.ids.size());
        for (qsizetype i = 0; i < request.objects.ids.size(); ++i) {
            const auto n = bulk.names.constFind(request.objects.ids[i]);
            if (n == bulk.names.cend()) {
                // An empty list: no statements.
                scripts.append(QString());
                continue;
            }
            modes.setHasExecuteOnly(request.objects.executeOnly);
            modes.setHasExecAndRefOnly(request.objects.execAndRefOnly);
            modes.takeKind(*n);
            // value(i) gives an empty string when names or owners is shorter than ids, which falls
            // back to the catalogue name.
            const QString name = request.names.value(i);
            const QString owner = request.owners.value(i);
            // Without both names CreateScript names the object as the catalogue does.
            const QString objectName = !name.isEmpty() && !owner.isEmpty()
                                           ? TAVROSQL::QuoteName(owner) + u'.' + TAVROSQL::QuoteName(name)
                                           : n->twoPartName;
            const auto found = bulk.rows.constFind(n->twoPartName);
            QString script;
            script.reserve(grantees.size() * (objectName.size() + 64));
            // Each grantee gets a fresh entry. One with no rows still yields a REVOKE for each
            // applicable privilege unless it is the owner.
            for (Grantee& g : grantees) {
                TAVROPermission entry;
                modes.initEntry(entry, g.principal->name, g.principal->isRole, n->owner);
                if (found != bulk.rows.cend()) {
                    const auto own = found->constFind(g.principal->name);
                    if (own != found->cend()) {
                        ObjectWideSeen seen{};
                        for (const ProtectRow& row : *own)
                            applyProtectRow(row, entry, seen);
                    }
                }
                // g.quoted is passed as the grantee, so each name is quoted once for all objects.
                appendStatements(script, entry, objectName, g.quoted);
            }
            scripts.append(script);
        }
    }
    return out;
}

// Runs each entry's statements one at a time, in list order, against the catalogue's two-part
// name. The first client error is rethrown as TAVROError; statements already run stay applied and
// the rest are not run.
bool TAVROPermissions::Save()
{
    const std::optional<ObjectNames> names = readObjectNames();
    if (!names)
        return false;
    for (const auto& entry : m_list.items()) {
        for (const QString& s : statementsFor(*entry, names->twoPartName)) {
            try {
                connection().ExecuteSQL(s);
            } catch (const dbclient::Error& e) {
                throw fromClient(e);
            }
        }
    }
    return true;
}
