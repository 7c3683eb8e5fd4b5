// Who the user is in a database and what it may do: roles and their members, GRANT,
// DENY and REVOKE kept in sysprotects, and sp_helprotect that reports them. The
// procedures that manage logins, users and roles are in SecurityProcedures.cpp.

#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Session.h"

#include <algorithm>

namespace dbserver {

namespace {

// The three values kept in sysprotects.protecttype. kGrantWithGrant lets the grantee hand the
// right on, and taking it back by DENY or REVOKE needs CASCADE (error 4611); kDeny outranks
// nothing here by itself and is simply stored as another row type.
constexpr int kGrantWithGrant = 204;
constexpr int kGrant = 205;
constexpr int kDeny = 206;

// Ties the spelling used in a GRANT statement to the text sp_helprotect prints and to the action
// code stored in sysprotects; executePermission looks entries up by name, spHelprotect by code.
struct Privilege {
    const char* name;   // as in GRANT
    const char* action; // as sp_helprotect shows it
    int code;           // sysprotects.action
};

const std::vector<Privilege>& privileges()
{
    // Built once on first call; every name and every code in it is distinct, so each lookup below
    // has at most one match.
    static const std::vector<Privilege> list = {
        {"SELECT", "Select", 193},           {"INSERT", "Insert", 195},
        {"UPDATE", "Update", 197},           {"DELETE", "Delete", 196},
        {"REFERENCES", "References", 26},    {"EXECUTE", "Execute", 224},
        {"CREATE TABLE", "Create Table", 198}, {"CREATE VIEW", "Create View", 207},
        {"CREATE PROCEDURE", "Create Procedure", 222}, {"CREATE FUNCTION", "Create Function", 178},
        {"CREATE DEFAULT", "Create Default", 233}, {"CREATE RULE", "Create Rule", 236},
        {"CREATE DATABASE", "Create Database", 203}, {"BACKUP DATABASE", "Backup Database", 228},
        {"BACKUP LOG", "Backup Log", 235},
    };
    return list;
}

// Exact, case-sensitive comparison with the upper-case GRANT spelling, so "select" finds nothing;
// returns nullptr for any name not listed.
const Privilege* privilegeByName(const QString& name)
{
    for (const Privilege& p : privileges())
        if (name == QLatin1String(p.name))
            return &p;
    return nullptr;
}

// Returns nullptr for an action code not in the list; spHelprotect then prints the bare number
// instead of a name.
const Privilege* privilegeByCode(int code)
{
    for (const Privilege& p : privileges())
        if (p.code == code)
            return &p;
    return nullptr;
}

// The privileges an object of the type can be given, in the order ALL grants them.
QStringList applicable(const QString& xtype)
{
    // Tables, views, inline functions and system tables take the five object privileges; table
    // functions only SELECT and REFERENCES; procedures EXECUTE; scalar functions EXECUTE and
    // REFERENCES. Any other xtype gets an empty list, which makes ALL fail with 4606 and every
    // named privilege fail too.
    if (xtype == u"U" || xtype == u"V" || xtype == u"IF" || xtype == u"S")
        return {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                QStringLiteral("REFERENCES")};
    if (xtype == u"TF")
        return {QStringLiteral("SELECT"), QStringLiteral("REFERENCES")};
    if (xtype == u"P" || xtype == u"X")
        return {QStringLiteral("EXECUTE")};
    if (xtype == u"FN")
        return {QStringLiteral("EXECUTE"), QStringLiteral("REFERENCES")};
    return {};
}

} // namespace

// ---- GRANT, DENY, REVOKE ----------------------------------------------------------

namespace {

// sysprotects keeps the columns of a column permission as a bitmap: bit n for column id n.
void setColumnBit(QByteArray& bits, int colid)
{
    // Grows the array with zero bytes until byte colid/8 exists, then sets bit colid%8 in it; for
    // colid 10 on an empty array two bytes are added and bit 2 of byte 1 is set.
    if (bits.size() <= colid / 8)
        bits.append(QByteArray(colid / 8 + 1 - bits.size(), '\0'));
    bits[colid / 8] = static_cast<char>(static_cast<unsigned char>(bits[colid / 8]) | (1u << (colid % 8)));
}

// Clears in a copy of bits every bit set in taken; bytes past the end of taken stay as they are,
// and the result keeps bits' length even when it ends in zero bytes.
QByteArray columnsWithout(const QByteArray& bits, const QByteArray& taken)
{
    QByteArray out = bits;
    for (qsizetype i = 0; i < out.size() && i < taken.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) & ~static_cast<unsigned char>(taken[i]));
    return out;
}

// Union of the two bitmaps, padded with zero bytes to the longer of them first.
QByteArray columnsWith(const QByteArray& bits, const QByteArray& added)
{
    QByteArray out = bits;
    if (out.size() < added.size())
        out.append(QByteArray(added.size() - out.size(), '\0'));
    for (qsizetype i = 0; i < added.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) | static_cast<unsigned char>(added[i]));
    return out;
}

// Also true for an empty array, which is how a column row that lost all its columns is recognised.
bool noColumns(const QByteArray& bits)
{
    for (char b : bits)
        if (b != 0)
            return false;
    return true;
}

// Only the bytes both arrays have are compared, so bits beyond the shorter one never count as
// shared.
bool sharesColumns(const QByteArray& a, const QByteArray& b)
{
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
        if ((static_cast<unsigned char>(a[i]) & static_cast<unsigned char>(b[i])) != 0)
            return true;
    return false;
}

} // namespace

// Reads all of the grantee's rows for this object and action into memory, changes their column
// bitmaps there, then deletes the stored rows and writes the changed set back. An object-wide row
// carries allColumns as its bitmap, so a REVOKE of some columns can turn it into a column row
// holding the rest.
void EngineSession::changeColumnPermission(const PermissionStatement& s, const QString& protects, qint64 id,
                                           int grantee, int action, const QByteArray& named,
                                           const QByteArray& allColumns, int me)
{
    // The grantee's rows for the privilege: object-wide ones (no bitmap) and column ones.
    struct Row {
        // protecttype of the row, one of the three constants above.
        int type = 0;
        // True when the stored columns value is NULL, i.e. the row covers the whole object.
        bool objectWide = false;
        QByteArray bits;
        // Kept from the stored row; rows created in this call get the caller's uid.
        int grantor = 0;
    };
    std::vector<Row> rows;
    {
        sqlite::Statement st(m_db, QStringLiteral("SELECT protecttype, columns, grantor FROM %1 WHERE id = ? AND uid = ? "
                                                  "AND action = ?")
                                       .arg(protects));
        st.bind(1, id);
        st.bind(2, qint64(grantee));
        st.bind(3, qint64(action));
        // An object-wide row starts with the bitmap of all the table's columns, so the column
        // arithmetic below works on it unchanged.
        while (st.step())
            rows.push_back({st.int32(0), st.isNull(1), st.isNull(1) ? allColumns : st.blob(1), st.int32(2)});
    }
    // Finds the column row of the given type, or appends an empty one granted by the caller; in
    // "row(t).bits = columnsWith(row(t).bits, ...)" the right side runs first, so the left call
    // finds the row it added.
    auto row = [&](int type) -> Row& {
        for (Row& r : rows)
            if (r.type == type && !r.objectWide)
                return r;
        rows.push_back({type, false, QByteArray(), me});
        return rows.back();
    };
    // True when an object-wide row of the type exists, in which case the named columns are already
    // covered by it.
    auto covers = [&](int type) {
        for (const Row& r : rows)
            if (r.type == type && r.objectWide)
                return true;
        return false;
    };
    // For DENY and REVOKE: if a grant-with-grant row shares any named column, CASCADE is required,
    // and then every row this grantee granted to others for the action is deleted, not only those
    // for the named columns.
    if (s.verb != u"GRANT") {
        bool grantable = false;
        for (const Row& r : rows)
            grantable = grantable || (r.type == kGrantWithGrant && sharesColumns(r.bits, named));
        if (grantable && !s.cascade)
            throw SqlError(4611, 16, s.line,
                           QStringLiteral("To revoke or deny grantable privileges, specify the CASCADE option."), false,
                           1);
        if (grantable)
            m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ? AND action = ? AND grantor = ? AND uid <> ?")
                            .arg(protects),
                        id, qint64(action), qint64(grantee), qint64(grantee));
    }
    // GRANT moves the named columns out of column rows of other types (a column DENY or the other
    // grant type) and into a row of its own type, unless an object-wide row of that type or with
    // grant option already covers them; e.g. after DENY SELECT (a, b), GRANT SELECT (a) leaves the
    // deny row with b and a grant row with a.
    if (s.verb == u"GRANT") {
        const int type = s.grantOption ? kGrantWithGrant : kGrant;
        for (Row& r : rows)
            if (!r.objectWide && r.type != type)
                r.bits = columnsWithout(r.bits, named);
        if (!covers(type) && !covers(kGrantWithGrant))
            row(type).bits = columnsWith(row(type).bits, named);
    } else if (s.verb == u"DENY") {
        for (Row& r : rows)
            if (!r.objectWide && r.type != kDeny)
                r.bits = columnsWithout(r.bits, named);
        if (!covers(kDeny))
            row(kDeny).bits = columnsWith(row(kDeny).bits, named);
    } else {
        // REVOKE of some columns: an object-wide row keeps the other columns, one by one.
        for (Row& r : rows) {
            // With GRANT OPTION FOR only grant-with-grant rows are narrowed; the columns taken
            // from them then go to a plain grant row, so the grantee keeps the right without the
            // option.
            if (s.grantOptionFor && r.type != kGrantWithGrant)
                continue;
            // Every row touched becomes a column row; for a former object-wide row that is all
            // columns minus the named ones.
            r.objectWide = false;
            r.bits = columnsWithout(r.bits, named);
        }
        if (s.grantOptionFor)
            row(kGrant).bits = columnsWith(row(kGrant).bits, named);
    }
    // Replaces the stored rows with the changed set; rows left with no column bit are dropped, and
    // object-wide rows are written back with NULL columns.
    m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ? AND uid = ? AND action = ?").arg(protects), id,
                qint64(grantee), qint64(action));
    for (const Row& r : rows) {
        if (!r.objectWide && noColumns(r.bits))
            continue;
        m_db.scalar(QStringLiteral("INSERT INTO %1(id, uid, action, protecttype, columns, grantor) VALUES (?, ?, ?, ?, "
                                   "?, ?)")
                        .arg(protects),
                    id, qint64(grantee), qint64(action), qint64(r.type),
                    r.objectWide ? QVariant() : QVariant(r.bits), qint64(r.grantor));
    }
}

// Checks everything first (catalog, privileges against the object, columns, the caller's right to
// grant, every grantee) and only then writes to sysprotects, so a failing check leaves nothing
// changed.
void EngineSession::executePermission(const PermissionStatement& s)
{
    // A database part in the object name picks that catalog; anything other than the current one
    // fails with 4607.
    Catalog& cat = s.object.part(2).isEmpty() ? catalog() : catalog(s.object.part(2), s.line);
    if (&cat != &catalog())
        throw SqlError(4607, 16, s.line,
                       QStringLiteral("Privilege %1 may not be granted or revoked.").arg(s.verb), false, 1);
    // The caller's uid in this database, used as grantor of new rows and to find objects it owns.
    const int me = uidIn(cat);
    const QString protects = cat.table(QStringLiteral("sysprotects"));

    // Stays 0 for statement permissions; spHelprotect reads id 0 as a statement right.
    qint64 id = 0;
    QStringList privs = s.privileges;
    QByteArray columnBits, allColumns; // of the columns named, and of all the table's columns
    if (s.object.empty()) {
        // Statement permissions: only the database owner hands them out.
        if (s.all)
            privs = {QStringLiteral("CREATE TABLE"), QStringLiteral("CREATE VIEW"), QStringLiteral("CREATE PROCEDURE"),
                     QStringLiteral("CREATE FUNCTION"), QStringLiteral("CREATE DEFAULT"), QStringLiteral("CREATE RULE"),
                     QStringLiteral("BACKUP DATABASE"), QStringLiteral("BACKUP LOG")};
        // Only CREATE and BACKUP privileges may stand without an object; any other is reported as
        // a syntax error near TO.
        for (const QString& p : privs)
            if (!p.startsWith(u"CREATE") && !p.startsWith(u"BACKUP"))
                throw err::syntaxNearKeyword(s.line, QStringLiteral("TO"));
        // Only members of the db_owner or security admin roles may grant statement permissions.
        if (!hasRole(cat, {kUidDbOwnerRole, kUidSecurityAdminRole}))
            throw SqlError(4613, 16, s.line, QStringLiteral("Grantor does not have GRANT permission."), false, 1);
    } else {
        // A statement privilege used with ON is a syntax error near ON.
        for (const QString& p : privs)
            if (p.startsWith(u"CREATE") || p.startsWith(u"BACKUP"))
                throw err::syntaxNearKeyword(s.line, QStringLiteral("ON"));
        const auto obj = cat.findObject(s.object.part(1), s.object.last(), me);
        if (!obj)
            throw err::invalidObject(s.line, s.object.display());
        id = obj->id;
        // The privileges the object's type accepts; ALL becomes exactly this list.
        const QStringList fit = applicable(obj->xtype);
        if (s.all) {
            privs = fit;
            if (privs.isEmpty())
                throw SqlError(4606, 16, s.line,
                               QStringLiteral("Granted or revoked privilege ALL is not compatible with object."), false,
                               1);
        }
        for (const QString& p : privs)
            if (!fit.contains(p))
                throw SqlError(4606, 16, s.line,
                               QStringLiteral("Granted or revoked privilege %1 is not compatible with object.").arg(p),
                               false, 1);
        // A column list narrows ALL to SELECT, UPDATE and REFERENCES, and allows these only on
        // tables and views.
        if (!s.columns.isEmpty()) {
            // Columns of tables and views, for the privileges that have columns.
            if (s.all)
                privs = {QStringLiteral("SELECT"), QStringLiteral("UPDATE"), QStringLiteral("REFERENCES")};
            for (const QString& p : privs)
                if ((obj->xtype != u"U" && obj->xtype != u"V")
                    || (p != u"SELECT" && p != u"UPDATE" && p != u"REFERENCES"))
                    throw SqlError(4606, 16, s.line,
                                   QStringLiteral("Granted or revoked privilege %1 is not compatible with object.")
                                       .arg(p),
                                   false, 1);
            // allColumns gets a bit for every column of the object, columnBits one for each named
            // column; names are matched with compareText, and an unknown name fails the whole
            // statement.
            const std::vector<ColumnRow> cols = cat.columns(obj->id);
            for (const ColumnRow& c : cols)
                setColumnBit(allColumns, c.colid);
            for (const QString& name : s.columns) {
                const auto c = std::find_if(cols.begin(), cols.end(),
                                            [&](const ColumnRow& r) { return compareText(r.name, name) == 0; });
                if (c == cols.end())
                    throw err::invalidColumn(s.line, name);
                setColumnBit(columnBits, c->colid);
            }
        }
        // The owner, dbo and the security roles may grant; others need a grant with grant option.
        if (obj->uid != me && !hasRole(cat, {kUidDbOwnerRole, kUidSecurityAdminRole}))
            for (const QString& p : privs)
                if (m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND uid = ? AND action = ? AND "
                                               "protecttype = %2")
                                    .arg(protects)
                                    .arg(kGrantWithGrant),
                                id, qint64(me), qint64(privilegeByName(p)->code))
                        .isNull())
                    throw SqlError(4613, 16, s.line, QStringLiteral("Grantor does not have GRANT permission."), false,
                                   1);
    }

    // All grantees are resolved to uids before any row is written.
    std::vector<int> grantees;
    for (const QString& g : s.grantees) {
        const auto u = cat.userByName(g);
        if (!u)
            throw SqlError(4604, 16, s.line, QStringLiteral("There is no such user or group '%1'.").arg(g), false, 1);
        // uids from kUidDbOwnerRole up to below kFirstRoleUid are the fixed roles and are refused
        // with 4617.
        if (u->uid >= kUidDbOwnerRole && u->uid < kFirstRoleUid)
            throw SqlError(4617, 16, s.line,
                           QStringLiteral("Cannot grant, deny or revoke permissions to or from special roles."), false,
                           1);
        // dbo takes the row like any user; as the owner it has every right whatever is recorded.
        if (u->uid == 3 || u->uid == 4)
            throw SqlError(4618, 16, s.line,
                           QStringLiteral("You cannot perform this operation for the user '%1'.").arg(u->name), false,
                           1);
        grantees.push_back(u->uid);
    }

    // One change per grantee and privilege; a column list sends the change to
    // changeColumnPermission, whose bitmap is never empty once a column was named.
    for (int grantee : grantees) {
        for (const QString& p : privs) {
            const int action = privilegeByName(p)->code;
            if (!columnBits.isEmpty()) {
                changeColumnPermission(s, protects, id, grantee, action, columnBits, allColumns, me);
                continue;
            }
            // protecttype of the grantee's object-wide row for this action; invalid or NULL when
            // there is none.
            const QVariant current = m_db.scalar(
                QStringLiteral("SELECT protecttype FROM %1 WHERE id = ? AND uid = ? AND action = ? AND columns IS NULL")
                    .arg(protects),
                id, qint64(grantee), qint64(action));
            const bool grantable = current.isValid() && !current.isNull() && current.toInt() == kGrantWithGrant;
            // Removes every row for the object and action that this grantee granted to someone
            // other than itself.
            auto cascade = [&]() {
                // What the grantee handed on goes with the grant option.
                m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ? AND action = ? AND grantor = ? AND uid <> ?")
                                .arg(protects),
                            id, qint64(action), qint64(grantee), qint64(grantee));
            };
            // Replaces all of the grantee's rows for the action, column rows included, with one
            // object-wide row granted by the caller.
            auto put = [&](int type) {
                m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ? AND uid = ? AND action = ?").arg(protects), id,
                            qint64(grantee), qint64(action));
                m_db.scalar(QStringLiteral("INSERT INTO %1(id, uid, action, protecttype, columns, grantor) VALUES (?, "
                                           "?, ?, ?, NULL, ?)")
                                .arg(protects),
                            id, qint64(grantee), qint64(action), qint64(type), qint64(me));
            };
            // A plain GRANT to a grantee that already holds the grant option keeps the option: the
            // row is rewritten as grant-with-grant.
            if (s.verb == u"GRANT") {
                put(s.grantOption || grantable ? kGrantWithGrant : kGrant);
                continue;
            }
            // Denying or revoking a grantable right needs CASCADE; with it, what the grantee
            // handed on is deleted before its own row changes.
            if (grantable && !s.cascade)
                throw SqlError(4611, 16, s.line,
                               QStringLiteral("To revoke or deny grantable privileges, specify the CASCADE option."),
                               false, 1);
            if (grantable)
                cascade();
            // DENY replaces the rows with a deny; REVOKE GRANT OPTION FOR only turns a
            // grant-with-grant row into a plain grant; a plain REVOKE deletes every row for the
            // action, denies and column rows included.
            if (s.verb == u"DENY")
                put(kDeny);
            else if (s.grantOptionFor)
                m_db.scalar(QStringLiteral("UPDATE %1 SET protecttype = %2 WHERE id = ? AND uid = ? AND action = ? AND "
                                           "protecttype = %3")
                                .arg(protects)
                                .arg(kGrant)
                                .arg(kGrantWithGrant),
                            id, qint64(grantee), qint64(action));
            else
                m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ? AND uid = ? AND action = ?").arg(protects), id,
                            qint64(grantee), qint64(action));
        }
    }
}

// ---- reports -------------------------------------------------------------------------

void EngineSession::spHelprotect(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QVariant nameArg = procArgument(s, 0, "@name");
    const QVariant userArg = procArgument(s, 1, "@username");
    const QVariant grantorArg = procArgument(s, 2, "@grantorname");
    // @permissionarea: 'o' object rights, 's' statement rights, both by default.
    const QString area = procArgument(s, 3, "@permissionarea").toString().toLower();
    // The area is searched for the letters 'o' and 's'; "os" shows both, and an area with neither
    // letter shows nothing and so ends in error 15330.
    const bool objectRights = area.isEmpty() || area.contains(u'o');
    const bool statementRights = area.isEmpty() || area.contains(u's');
    // Set to the object id when @name names an object; then both the query and the loop keep only
    // its rows.
    std::optional<qint64> only;
    if (!nameArg.isNull()) {
        const MultiName n = Parser::parseObjectName(nameArg.toString());
        // An empty name or one with more than three parts is not looked up as an object.
        const auto obj =
            n.empty() || n.parts.size() > 3 ? std::nullopt : cat.findObject(n.part(1), n.last(), uidIn(cat));
        // A name that is no object is taken as a user only when @username is absent and a user of
        // that name exists; otherwise error 15330.
        if (!obj) {
            // A name that is no object may be a user: everything granted to it.
            if (!userArg.isNull() || !cat.userByName(nameArg.toString()))
                throw SqlError(15330, 11, s.line, QStringLiteral("There are no matching rows on which to report."),
                               false, 1);
        } else {
            only = obj->id;
        }
    }
    // @username wins; otherwise a name that turned out to be a user filters on grantee; otherwise
    // no filter.
    const QString userFilter = !userArg.isNull() ? userArg.toString()
                               : (!nameArg.isNull() && !only) ? nameArg.toString()
                                                              : QString();
    // Every database grants SELECT on its system tables to public, by dbo.
    sqlite::Statement st(m_db, QStringLiteral("SELECT p.id, o.name, ou.name, o.xtype, g.name, gr.name, p.protecttype, "
                                              "p.action, p.columns FROM (SELECT id, uid, action, protecttype, columns, "
                                              "grantor FROM %1 UNION ALL SELECT id, %5, 193, %6, NULL, %7 FROM %2 WHERE "
                                              "rtrim(xtype) = 'S') p LEFT JOIN %2 o ON o.id = p.id LEFT JOIN %3 ou ON "
                                              "ou.uid = o.uid JOIN %3 g ON g.uid = p.uid LEFT JOIN %3 gr ON gr.uid = "
                                              "p.grantor%4")
                                   .arg(cat.table(QStringLiteral("sysprotects")), cat.table(QStringLiteral("sysobjects")),
                                        cat.table(QStringLiteral("sysusers")),
                                        only ? QStringLiteral(" WHERE p.id = ?") : QString())
                                   .arg(kUidPublic)
                                   .arg(kGrant)
                                   .arg(kUidDbo));
    // Binds only when the WHERE clause was added to the query.
    if (only)
        st.bind(1, *only);
    // Every column held as text, so rows can be sorted by compareText on each.
    struct Row {
        QString owner, object, grantee, grantor, type, action, column;
    };
    std::vector<Row> found;
    while (st.step()) {
        const qint64 id = st.int64(0);
        // id 0 rows are statement rights, the rest object rights; each kind is skipped when its
        // area is off.
        if ((only && id != *only) || (id == 0 ? !statementRights : !objectRights))
            continue;
        // Grantee and grantor filters use compareText, so they follow the database's comparison of
        // names rather than exact bytes.
        if (!userFilter.isNull() && compareText(st.text(4), userFilter) != 0)
            continue;
        if (!grantorArg.isNull() && compareText(st.text(5), grantorArg.toString()) != 0)
            continue;
        const int type = st.int32(6);
        const Privilege* p = privilegeByCode(st.int32(7));
        Row r;
        r.owner = id == 0 ? QStringLiteral(".") : st.text(2);
        r.object = id == 0 ? QStringLiteral(".") : st.text(1);
        r.grantee = st.text(4);
        r.grantor = st.text(5);
        // Padded to ten characters because the column is reported as char.
        r.type = (type == kGrantWithGrant ? QStringLiteral("Grant_WGO") : type == kDeny ? QStringLiteral("Deny")
                                                                                         : QStringLiteral("Grant"))
                     .leftJustified(10, u' ');
        r.action = p ? QString::fromLatin1(p->action) : QString::number(st.int32(7));
        const QString xtype = st.text(3).trimmed();
        // Object-wide SELECT, UPDATE or REFERENCES on a table-like object shows "(All+New)" in
        // Column; every other object-wide row shows ".".
        const bool columnWide = (p && (p->code == 193 || p->code == 197 || p->code == 26))
                                && (xtype == u"U" || xtype == u"V" || xtype == u"S" || xtype == u"IF" || xtype == u"TF");
        r.column = columnWide ? QStringLiteral("(All+New)") : QStringLiteral(".");
        // A NULL columns value means an object-wide row: reported once as it is.
        if (st.isNull(8)) {
            found.push_back(r);
            continue;
        }
        // A column permission: one row per column it names.
        const QByteArray bits = st.blob(8);
        // One report row per column whose bit is set, in the order the catalog lists the columns;
        // bits for ids no column has are not shown.
        for (const ColumnRow& c : cat.columns(id)) {
            const int byte = c.colid / 8;
            if (byte < bits.size() && (static_cast<unsigned char>(bits[byte]) & (1u << (c.colid % 8))) != 0) {
                r.column = c.name;
                found.push_back(r);
            }
        }
    }
    // Severity 11 error when no row survives the filters.
    if (found.empty())
        throw SqlError(15330, 11, s.line, QStringLiteral("There are no matching rows on which to report."), false, 1);
    // Sorted by the seven columns from left to right with compareText; stable_sort keeps the
    // query's order for rows equal in all of them.
    std::stable_sort(found.begin(), found.end(), [](const Row& a, const Row& b) {
        for (auto [x, y] : {std::pair{&a.owner, &b.owner}, {&a.object, &b.object}, {&a.grantee, &b.grantee},
                            {&a.grantor, &b.grantor}, {&a.type, &b.type}, {&a.action, &b.action},
                            {&a.column, &b.column}}) {
            const int c = compareText(*x, *y);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    std::vector<QVariantList> data;
    for (const Row& r : found)
        data.push_back({r.owner, r.object, r.grantee, r.grantor, r.type, r.action, r.column});
    // Sends the result set with its seven column names and types.
    rows(out,
         {{QStringLiteral("Owner"), QStringLiteral("nvarchar")}, {QStringLiteral("Object"), QStringLiteral("nvarchar")},
          {QStringLiteral("Grantee"), QStringLiteral("nvarchar")}, {QStringLiteral("Grantor"), QStringLiteral("nvarchar")},
          {QStringLiteral("ProtectType"), QStringLiteral("char")}, {QStringLiteral("Action"), QStringLiteral("nvarchar")},
          {QStringLiteral("Column"), QStringLiteral("nvarchar")}},
         std::move(data));
}

} // namespace dbserver
