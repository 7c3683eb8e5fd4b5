// Rights checked on every statement: object permissions from sysprotects
// (DENY over GRANT, through roles and public, by column where given), the
// fixed database roles, ownership chains and statement permissions.

#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

namespace dbserver {

namespace {

// The protecttype a sysprotects row carries when it denies; checkObject and hasStatementPermission
// count a row with any other protecttype as a grant.
constexpr int kDeny = 206;

// Maps an action name to the sysprotects action code it is stored under. The match is exact and
// case-sensitive, so any name but the five listed, a lower-case "select" too, gets the EXECUTE
// code.
int actionCode(const QString& action)
{
    if (action == u"SELECT") return 193;
    if (action == u"INSERT") return 195;
    if (action == u"UPDATE") return 197;
    if (action == u"DELETE") return 196;
    if (action == u"REFERENCES") return 26;
    return 224; // EXECUTE
}

// A column bitmap holds one bit per colid, low bit first in each byte: colid 10 reads byte 1 with
// mask 4. A colid past the bitmap's end counts as not named.
bool hasColumn(const QByteArray& bitmap, int colid)
{
    const int byte = colid / 8;
    return byte < bitmap.size() && (static_cast<unsigned char>(bitmap[byte]) & (1u << (colid % 8))) != 0;
}

} // namespace

std::set<int> EngineSession::principals(Catalog& c)
{
    // The user, every role it belongs to directly or through other roles, and public.
    std::set<int> out{uidIn(c), kUidPublic};
    // The recursion starts at the user's uid and climbs sysmembers from member to group; UNION
    // drops uids already found, so roles that contain each other still end the query.
    sqlite::Statement st(m_db, QStringLiteral("WITH RECURSIVE r(uid) AS (SELECT ? UNION SELECT m.groupuid FROM %1 m "
                                              "JOIN r ON m.memberuid = r.uid) SELECT uid FROM r")
                                   .arg(c.table(QStringLiteral("sysmembers"))));
    st.bind(1, qint64(uidIn(c)));
    while (st.step())
        out.insert(st.int32(0));
    return out;
}

bool EngineSession::hasRole(Catalog& c, std::initializer_list<int> roles)
{
    // dbo passes every role check without reading sysmembers.
    if (uidIn(c) == kUidDbo)
        return true;
    const std::set<int> mine = principals(c);
    for (int r : roles)
        if (mine.count(r))
            return true;
    return false;
}

// Statement permissions are the sysprotects rows with id 0. Rows of other principals are skipped;
// one DENY among the user's rows gives false whatever grants were read before it, and no row at
// all gives false.
bool EngineSession::hasStatementPermission(Catalog& c, int action)
{
    if (hasRole(c, {kUidDbOwnerRole, kUidDdlAdminRole}))
        return true;
    bool granted = false;
    const std::set<int> mine = principals(c);
    sqlite::Statement st(m_db, QStringLiteral("SELECT uid, protecttype FROM %1 WHERE id = 0 AND action = ?")
                                   .arg(c.table(QStringLiteral("sysprotects"))));
    st.bind(1, qint64(action));
    while (st.step()) {
        if (!mine.count(st.int32(0)))
            continue;
        if (st.int32(1) == kDeny)
            return false;
        granted = true;
    }
    return granted;
}

QVariant EngineSession::permissionBits(const QVariant& objectId, const QVariant& column)
{
    Catalog& c = catalog();
    // With no object id the result is the statement-permission mask, each permission held adding
    // its bit.
    if (!objectId.isValid()) {
        // CREATE DATABASE (master), TABLE, PROCEDURE, VIEW, RULE, DEFAULT, BACKUP DATABASE and LOG.
        static const std::pair<int, int> statements[] = {{198, 2}, {222, 4}, {207, 8}, {236, 16},
                                                         {233, 32}, {228, 64}, {235, 128}};
        qint64 bits = 0;
        for (const auto& [action, bit] : statements)
            bits |= hasStatementPermission(c, action) ? bit : 0;
        // Bit 1 is looked up only when the catalog's dbid is 1.
        if (c.dbid() == 1 && hasStatementPermission(c, 203))
            bits |= 1;
        return bits;
    }
    // An unknown object id, like a named column the object lacks, gives a null QVariant rather
    // than a mask.
    const std::optional<ObjectRow> o = c.objectById(objectId.toLongLong());
    if (!o)
        return QVariant();
    const std::vector<ColumnRow> columns = c.columns(o->id);
    std::set<int> all;
    const ColumnRow* named = nullptr;
    for (const ColumnRow& col : columns) {
        all.insert(col.colid);
        // If more than one column compares equal to the given name, the last one is kept.
        if (!column.isNull() && compareText(col.name, column.toString()) == 0)
            named = &col;
    }
    if (!column.isNull() && !named)
        return QVariant();
    // Runs the check a statement would meet and turns its SqlError into false, so the mask agrees
    // with what checkObject allows; the line passed is never shown.
    auto may = [&](const QString& action, const std::optional<std::set<int>>& cols) {
        try {
            checkObject(c, *o, action, cols, 1);
            return true;
        } catch (const SqlError&) {
            return false;
        }
    };
    // The kinds given column bits; a kind outside these and the executable ones gets a mask of 0.
    const bool table = o->xtype == u"U" || o->xtype == u"V" || o->xtype == u"S" || o->xtype == u"IF"
                       || o->xtype == u"TF";
    qint64 bits = 0;
    if (named) {
        // SELECT, UPDATE and REFERENCES on the one column.
        const std::set<int> one{named->colid};
        bits = (may(QStringLiteral("SELECT"), one) ? 1 : 0) | (may(QStringLiteral("UPDATE"), one) ? 2 : 0)
               | (may(QStringLiteral("REFERENCES"), one) ? 4 : 0);
    } else if (table) {
        // SELECT, UPDATE, REFERENCES of all columns (1, 2, 4) or of any (4096, 8192, 16384); INSERT 8, DELETE 16.
        const std::pair<const char*, int> byColumn[] = {{"SELECT", 1}, {"UPDATE", 2}, {"REFERENCES", 4}};
        for (const auto& [action, bit] : byColumn) {
            const QString a = QString::fromLatin1(action);
            // Allowed on every column sets both bits, SELECT giving 1 | 4096; otherwise the first
            // single column allowed sets only the any-column bit (4096) and ends the search.
            if (may(a, all))
                bits |= bit | (bit << 12);
            else
                for (int colid : all)
                    if (may(a, std::set<int>{colid})) {
                        bits |= bit << 12;
                        break;
                    }
        }
        // INSERT and DELETE are checked on the object as a whole.
        bits |= (may(QStringLiteral("INSERT"), std::nullopt) ? 8 : 0) | (may(QStringLiteral("DELETE"), std::nullopt) ? 16 : 0);
    } else if (o->xtype == u"P" || o->xtype == u"X" || o->xtype == u"FN") {
        bits = may(QStringLiteral("EXECUTE"), std::nullopt) ? 32 : 0;
    }
    // The owner, dbo and db_owner may grant all they have; others what they hold WITH GRANT OPTION.
    const int me = uidIn(c);
    // These users get the whole mask copied 16 bits up: a mask of 4097 (0x1001) becomes
    // 0x10011001.
    if (me == kUidDbo || o->uid == me || principals(c).count(kUidDbOwnerRole))
        return bits | (bits << 16);
    // Only grants held directly by the user's own uid make a right grantable; grants to its roles
    // or public do not.
    sqlite::Statement st(m_db, QStringLiteral("SELECT action FROM %1 WHERE id = ? AND uid = ? AND protecttype = 204")
                                   .arg(c.table(QStringLiteral("sysprotects"))));
    st.bind(1, o->id);
    st.bind(2, qint64(me));
    qint64 grantable = 0;
    while (st.step()) {
        const int action = st.int32(0);
        // Maps each action code to its mask bits; a SELECT row covers both bit 1 and 4096, and any
        // code but the five listed counts as EXECUTE (32).
        const int bit = action == 193 ? 1 | 4096 : action == 197 ? 2 | 8192 : action == 26 ? 4 | 16384
                        : action == 195 ? 8 : action == 196 ? 16 : 32;
        grantable |= bit;
    }
    // Only rights both held and grantable are copied up: a mask of 4097 with grantable 1 | 4096 |
    // 8 adds 4097 << 16, and INSERT stays ungrantable because it was not held.
    return bits | ((bits & grantable) << 16);
}

void EngineSession::checkObject(Catalog& c, const ObjectRow& o, const QString& action,
                                const std::optional<std::set<int>>& columns, int line)
{
    const int me = uidIn(c);
    // Returns without reading sysprotects for dbo, the object's owner, or an ownership chain in
    // this catalog whose owner uid is the object's owner.
    if (me == kUidDbo || o.uid == me || (m_chain.catalog == &c && m_chain.uid == o.uid))
        return;
    const std::set<int> mine = principals(c);
    if (mine.count(kUidDbOwnerRole))
        return;
    // Fixed database roles act only on tables and views; REFERENCES has a granting role but no
    // denying one.
    const bool table = o.xtype == u"U" || o.xtype == u"V";
    bool roleGrant = false, roleDeny = false;
    if (table && action == u"SELECT") {
        roleGrant = mine.count(kUidDataReaderRole) > 0;
        roleDeny = mine.count(kUidDenyDataReaderRole) > 0;
    } else if (table && (action == u"INSERT" || action == u"UPDATE" || action == u"DELETE")) {
        roleGrant = mine.count(kUidDataWriterRole) > 0;
        roleDeny = mine.count(kUidDenyDataWriterRole) > 0;
    } else if (table && action == u"REFERENCES") {
        roleGrant = mine.count(kUidDdlAdminRole) > 0;
    }

    // Object-wide rows have no column bitmap; column rows name their columns.
    bool objectGrant = false, objectDeny = false;
    std::vector<QByteArray> columnGrants, columnDenies;
    sqlite::Statement st(m_db, QStringLiteral("SELECT uid, protecttype, columns FROM %1 WHERE id = ? AND action = ?")
                                   .arg(c.table(QStringLiteral("sysprotects"))));
    st.bind(1, o.id);
    st.bind(2, qint64(actionCode(action)));
    // Rows of other principals are skipped; a row whose columns value is NULL covers the whole
    // object, any other adds its bitmap to the column grants or denies.
    while (st.step()) {
        if (!mine.count(st.int32(0)))
            continue;
        const bool deny = st.int32(1) == kDeny;
        if (st.isNull(2))
            (deny ? objectDeny : objectGrant) = true;
        else
            (deny ? columnDenies : columnGrants).push_back(st.blob(2));
    }

    // An empty column name gives the object message (229), any other the column message (230).
    auto denied = [&](const QString& column) {
        if (column.isEmpty())
            return SqlError(229, 14, line,
                            QStringLiteral("%1 permission denied on object '%2', database '%3', owner '%4'.")
                                .arg(action, o.name, c.name(), o.owner),
                            false, 1);
        return SqlError(230, 14, line,
                        QStringLiteral("%1 permission denied on column '%2' of object '%3', database '%4', owner "
                                       "'%5'.")
                            .arg(action, column, o.name, c.name(), o.owner),
                        false, 1);
    };
    // A deny on the object or through a deny role wins over every grant before any column is
    // looked at.
    if (objectDeny || roleDeny)
        throw denied(QString());
    // With columns given but empty, a grant of any column is enough; with none given, only an
    // object or role grant is.
    if (!columns || columns->empty()) {
        // The object as a whole (INSERT, DELETE, EXECUTE, or a count of rows).
        if (objectGrant || roleGrant || (columns && !columnGrants.empty()))
            return;
        throw denied(QString());
    }
    // Each column needs a grant (object-wide, role or bitmap) and no column deny; the first one
    // failing throws.
    for (int colid : *columns) {
        bool deny = false, grant = objectGrant || roleGrant;
        for (const QByteArray& b : columnDenies)
            deny = deny || hasColumn(b, colid);
        for (const QByteArray& b : columnGrants)
            grant = grant || hasColumn(b, colid);
        if (deny || !grant) {
            // With no column rows at all the failure is reported on the object, not the column.
            if (!deny && !objectGrant && columnGrants.empty() && columnDenies.empty())
                throw denied(QString());
            QString name;
            // The name is looked up only for the message; a colid not found leaves it empty, which
            // gives the object message.
            for (const ColumnRow& col : c.columns(o.id))
                if (col.colid == colid)
                    name = col.name;
            throw denied(name);
        }
    }
}

void EngineSession::checkAccesses(Translator& t)
{
    checkAccesses(t.accesses());
}

void EngineSession::checkAccesses(const std::vector<Access>& accesses)
{
    for (const Access& a : accesses) {
        // An ownership chain: a view reading its own owner's objects needs no rights on them.
        if (a.chainOwner && a.chainCatalog == a.catalog && *a.chainOwner == a.object.uid)
            continue;
        // Read through a view: the view's owner, not the running procedure's, makes the chain.
        const Chain chain = a.chainOwner ? std::exchange(m_chain, Chain{}) : m_chain;
        // Puts m_chain back as it was before this access however the turn ends (continue or a
        // thrown SqlError), so a chain cleared for a view's read never reaches the next access or
        // the caller.
        struct Restore {
            Chain& target;
            Chain saved;
            ~Restore() { target = saved; }
        } restore{m_chain, chain};
        // A write target with no columns read needs no SELECT check.
        if (a.writeTarget && a.columns.empty())
            continue;
        if (a.execute) {
            // EXECUTE is checked on the object as a whole.
            checkObject(*a.catalog, a.object, QStringLiteral("EXECUTE"), std::nullopt, a.line);
            continue;
        }
        if (a.allColumns) {
            std::set<int> all;
            for (const ColumnRow& col : a.catalog->columns(a.object.id))
                all.insert(col.colid);
            // A read of all columns is checked on every colid the catalog lists, so one column
            // denied refuses the whole read.
            checkObject(*a.catalog, a.object, QStringLiteral("SELECT"), all, a.line);
        } else {
            // An empty set of columns here makes checkObject judge the object as a whole.
            checkObject(*a.catalog, a.object, QStringLiteral("SELECT"), a.columns, a.line);
        }
    }
}

} // namespace dbserver
