// The system procedures of logins, database users and roles, each with the rights SQL
// Server 2000 asks of its caller. sp_helprotect is with GRANT and DENY (Security.cpp).

#include "platform/dbserver/Control.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SystemProcedures.h"

namespace dbserver {

namespace {

// Builds Msg 15410 at severity 11, naming the member as the caller gave it. roleAndMember,
// spAddrolemember and spChangeobjectowner throw it for a missing or refused principal.
SqlError noSuchMember(int line, const QString& name)
{
    return SqlError(15410, 11, line, QStringLiteral("User or role '%1' does not exist in this database.").arg(name),
                    false, 1);
}

// The role and the member of sp_addrolemember and sp_droprolemember: Msg 15014 for no such role, 15247
// unless `mayManage(fixed role)`, 15410 for no such member.
template <class MayManage>
std::pair<UserRow, UserRow> roleAndMember(Catalog& cat, const ExecStatement& s, const QVariant& roleArg,
                                          const QVariant& memberArg, MayManage mayManage)
{
    // Both names go through argumentText before lookup. The role is resolved and permission judged
    // before the member is looked up, so a missing role reports 15014 even to a caller who has no
    // rights.
    const QString roleName = argumentText(roleArg);
    const QString memberName = argumentText(memberArg);
    const auto role = cat.userByName(roleName);
    // public is refused here even though it is a role, so no procedure built on this helper can
    // add members to it or remove them.
    if (!role || !role->isRole || role->uid == kUidPublic)
        throw noSuchRole(s.line, roleName);
    // Whether the role counts as fixed rests only on its uid being below kFirstRoleUid. The
    // callback gets that flag and decides which database roles the caller needs.
    if (!mayManage(role->uid < kFirstRoleUid))
        throw noPermission(s.line);
    const auto member = cat.userByName(memberName);
    // public cannot be a member either. The 15410 message uses the name as given, not as stored.
    if (!member || member->uid == kUidPublic)
        throw noSuchMember(s.line, memberName);
    // The rows are returned by value, so callers can keep references into the pair while the
    // catalog changes.
    return {*role, *member};
}

} // namespace

// ---- reports -------------------------------------------------------------------------

void EngineSession::spHelprole(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Reports SQL roles and application roles together. IsAppRole comes from the isapprole column
    // as 0 or 1.
    Catalog& cat = catalog();
    const QVariant role = procArgument(s, 0, "@rolename");
    // The SQL does no name filtering. The loop below applies compareText to each row, so matching
    // follows compareText's rules, not SQLite's.
    sqlite::Statement st(m_db, QStringLiteral("SELECT name, uid, isapprole FROM %1 WHERE (issqlrole = 1 OR isapprole = "
                                              "1) ORDER BY uid")
                                   .arg(cat.table(QStringLiteral("sysusers"))));
    std::vector<QVariantList> data;
    while (st.step()) {
        if (!role.isNull() && compareText(st.text(0), role.toString()) != 0)
            continue;
        // Integer columns are widened to qint64 for the result set, even though the declared types
        // are smallint and int.
        data.push_back({st.text(0), qint64(st.int32(1)), qint64(st.int32(2))});
    }
    // Only a named role that matched nothing is an error. With no argument, an empty list is a
    // valid result.
    if (!role.isNull() && data.empty())
        throw noSuchRole(s.line, role.toString());
    rows(out,
         {{QStringLiteral("RoleName"), QStringLiteral("nvarchar")}, {QStringLiteral("RoleId"), QStringLiteral("smallint")},
          {QStringLiteral("IsAppRole"), QStringLiteral("int")}},
         std::move(data));
}

// sp_helprolemember [role]: the direct members of the role, or of every role that has members.
void EngineSession::spHelprolemember(const ExecStatement& s, dbclient::BatchResult& out)
{
    // With no argument, every membership in sysmembers is listed. The inner joins mean a role with
    // no members produces no row.
    Catalog& cat = catalog();
    const QVariant role = procArgument(s, 0, "@rolename");
    // The name must be a role. A user's name gets 15014 here before any query runs, even though
    // the filter alone would just return nothing.
    if (!role.isNull()) {
        const auto r = cat.userByName(role.toString());
        if (!r || !r->isRole)
            throw noSuchRole(s.line, role.toString());
    }
    const QString users = cat.table(QStringLiteral("sysusers"));
    // sysusers is joined twice, as g for the role and u for the member. Rows are sorted by role
    // name and then member name.
    sqlite::Statement st(m_db, QStringLiteral("SELECT g.name, u.name, u.sid FROM %1 m JOIN %2 g ON g.uid = m.groupuid "
                                              "JOIN %2 u ON u.uid = m.memberuid ORDER BY g.name, u.name")
                                   .arg(cat.table(QStringLiteral("sysmembers")), users));
    std::vector<QVariantList> data;
    while (st.step()) {
        // Same per-row compareText filter as spHelprole. The role's existence was already checked
        // above.
        if (!role.isNull() && compareText(st.text(0), role.toString()) != 0)
            continue;
        // The member's sid is passed through as a raw value, so a member that is itself a role may
        // show a null MemberSID.
        data.push_back({st.text(0), st.text(1), st.value(2)});
    }
    rows(out,
         {{QStringLiteral("DbRole"), QStringLiteral("nvarchar")}, {QStringLiteral("MemberName"), QStringLiteral("nvarchar")},
          {QStringLiteral("MemberSID"), QStringLiteral("varbinary")}},
         std::move(data));
}

void EngineSession::spHelpuser(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Has two shapes. A named role gets a member listing and returns early. Anything else gets the
    // per-user report, filtered to the name when one was given.
    Catalog& cat = catalog();
    const QVariant who = procArgument(s, 0, "@name_in_db");
    const QString users = cat.table(QStringLiteral("sysusers"));
    const QString members = cat.table(QStringLiteral("sysmembers"));
    if (!who.isNull()) {
        const auto u = cat.userByName(who.toString());
        // A user without database access gets 15198 rather than an empty result. A role needs no
        // access flag.
        if (!u || (!u->isRole && !u->hasAccess))
            throw SqlError(15198, 16, s.line,
                           QStringLiteral("The name supplied (%1) is not a user, role, or aliased login.")
                               .arg(who.toString()),
                           false, 1);
        if (u->isRole) {
            // Lists only direct members of the role. The role's own name and uid are repeated on
            // every row.
            sqlite::Statement st(m_db, QStringLiteral("SELECT m.name, m.uid FROM %1 x JOIN %2 m ON m.uid = x.memberuid "
                                                      "WHERE x.groupuid = ? ORDER BY m.name")
                                           .arg(members, users));
            st.bind(1, qint64(u->uid));
            std::vector<QVariantList> data;
            // A role with no members still returns the four columns, with zero rows.
            while (st.step())
                data.push_back({u->name, qint64(u->uid), st.text(0), qint64(st.int32(1))});
            rows(out,
                 {{QStringLiteral("Group_name"), QStringLiteral("nvarchar")},
                  {QStringLiteral("Group_id"), QStringLiteral("smallint")},
                  {QStringLiteral("Users_in_group"), QStringLiteral("nvarchar")},
                  {QStringLiteral("Userid"), QStringLiteral("smallint")}},
                 std::move(data));
            // The early return keeps the per-user report from also being produced for a role.
            return;
        }
    }
    // One row per user and role; a user in no role shows public.
    sqlite::Statement st(m_db, QStringLiteral("SELECT u.name, r.name, u.uid, u.sid, l.name, l.dbname FROM %1 u LEFT "
                                              "JOIN %2 x ON x.memberuid = u.uid LEFT JOIN %1 r ON r.uid = x.groupuid "
                                              "LEFT JOIN main.syslogins l ON l.sid = u.sid WHERE u.issqlrole = 0 AND "
                                              "u.isapprole = 0 AND u.hasdbaccess = 1 ORDER BY u.name, r.name")
                                   .arg(users, members));
    // A user in several roles yields one row per role. The LEFT JOIN on syslogins leaves LoginName
    // and DefDBName null when no login has the user's sid.
    std::vector<QVariantList> data;
    while (st.step()) {
        // A named user is filtered here by compareText. The lookup above already proved the name
        // exists and has access.
        if (!who.isNull() && compareText(st.text(0), who.toString()) != 0)
            continue;
        // Values are reordered from the SELECT to match the column list. A null role name becomes
        // the literal public, and nulls are kept as null QVariants.
        data.push_back({st.text(0), st.isNull(1) ? QStringLiteral("public") : st.text(1),
                        st.isNull(4) ? QVariant() : QVariant(st.text(4)), st.isNull(5) ? QVariant() : QVariant(st.text(5)),
                        qint64(st.int32(2)), st.isNull(3) ? QVariant() : QVariant(st.blob(3))});
    }
    rows(out,
         {{QStringLiteral("UserName"), QStringLiteral("nvarchar")}, {QStringLiteral("GroupName"), QStringLiteral("nvarchar")},
          {QStringLiteral("LoginName"), QStringLiteral("nvarchar")}, {QStringLiteral("DefDBName"), QStringLiteral("nvarchar")},
          {QStringLiteral("UserID"), QStringLiteral("smallint")}, {QStringLiteral("SID"), QStringLiteral("varbinary")}},
         std::move(data));
}

// ---- principals -------------------------------------------------------------------

void EngineSession::spAddlogin(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Only a sysadmin login may create logins; no server role other than sysadmin is consulted.
    if (!m_login.sysadmin)
        throw noPermission(s.line);
    const QString name = argumentText(procArgument(s, 0, "@loginame"));
    const QString password = argumentText(procArgument(s, 1, "@passwd"));
    const QVariant defdb = procArgument(s, 2, "@defdb");
    // A null @defdb defaults to master. An empty string is kept as given and then fails the
    // existence check below.
    const QString database = defdb.isNull() ? QStringLiteral("master") : defdb.toString();
    // Only emptiness, length over 128 and a backslash are rejected. For example, "DOMAIN\\bob"
    // fails here with 15006.
    if (name.isEmpty() || name.size() > 128 || name.contains(u'\\'))
        throw SqlError(15006, 16, s.line, QStringLiteral("'%1' is not a valid name because it contains invalid "
                                                         "characters.")
                                              .arg(name),
                       false, 1);
    // The default database is checked outside the transaction. The duplicate-login check is inside
    // it, next to the inserts.
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM main.sysdatabases WHERE name = ?"), database).isNull())
        throw SqlError(15010, 16, s.line, QStringLiteral("Database '%1' does not exist.").arg(database), false, 1);
    atomically([&] {
        // The name is compared with SQLite's own '=' semantics, not compareText.
        if (!m_db.scalar(QStringLiteral("SELECT 1 FROM main.syslogins WHERE name = ?"), name).isNull())
            throw SqlError(15025, 16, s.line, QStringLiteral("The login '%1' already exists.").arg(name), false, 1);
        // A fresh sid identifies the login. spPassword, spDroplogin and the database user tables
        // all find the login by this sid.
        const QByteArray sid = newLoginSid();
        const QString now = storeDateTime(QDateTime::currentDateTime());
        // The password column of syslogins is left NULL. The hash goes to tavro_passwords instead.
        // create, update and access dates all share one timestamp.
        m_db.scalar(QStringLiteral("INSERT INTO main.syslogins(sid, status, createdate, updatedate, accdate, totcpu, "
                                   "totio, spacelimit, timelimit, resultlimit, name, dbname, password, language, "
                                   "denylogin, hasaccess, isntname, isntgroup, isntuser, sysadmin, securityadmin, "
                                   "serveradmin, setupadmin, processadmin, diskadmin, dbcreator, bulkadmin, loginname) "
                                   "VALUES (?, 9, ?, ?, ?, 0, 0, 0, 0, 0, ?, ?, NULL, 'us_english', 0, 1, 0, 0, 0, 0, "
                                   "0, 0, 0, 0, 0, 0, 0, ?)"),
                    sid, now, now, now, name, database, name);
        // spPassword joins on this row, so a login without one cannot have its password changed
        // there. spDroplogin deletes it with the login.
        m_db.scalar(QStringLiteral("INSERT INTO main.tavro_passwords(sid, hash) VALUES (?, ?)"), sid,
                    hashLoginPassword(password));
    });
    // The informational message is only reached when the transaction completed without throwing.
    info(out, QStringLiteral("New login created."));
}

// addUser decides whether a third @grpname argument is read. Without it, the new user joins no
// role.
void EngineSession::grantDbAccess(const ExecStatement& s, dbclient::BatchResult& out, bool addUser)
{
    Catalog& cat = catalog();
    // Requires db_owner or db_accessadmin membership in the current database.
    if (!hasRole(cat, {kUidDbOwnerRole, kUidAccessAdminRole}))
        throw noPermission(s.line);
    const QString login = argumentText(procArgument(s, 0, "@loginame"));
    const QVariant userArg = procArgument(s, 1, "@name_in_db");
    const QVariant group = addUser ? procArgument(s, 2, "@grpname") : QVariant();
    // A null or empty @name_in_db means the user takes the login's name.
    const QString user = userArg.isNull() || userArg.toString().isEmpty() ? login : userArg.toString();
    // The login is found by exact name in main.syslogins. Only its sid is carried forward.
    const QVariant sid = m_db.scalar(QStringLiteral("SELECT sid FROM main.syslogins WHERE name = ?"), login);
    if (sid.isNull())
        throw SqlError(15007, 16, s.line, QStringLiteral("The login '%1' does not exist.").arg(login), false, 1);
    std::optional<UserRow> role;
    // The role is validated before the transaction, so a bad role name leaves nothing
    // half-created.
    if (!group.isNull()) {
        role = cat.userByName(group.toString());
        if (!role || !role->isRole)
            throw noSuchRole(s.line, group.toString());
    }
    atomically([&] {
        // The name clash covers roles too, since roles share sysusers with users.
        if (cat.userByName(user))
            throw SqlError(15023, 16, s.line,
                           QStringLiteral("User or role '%1' already exists in the current database.").arg(user), false,
                           1);
        // The database owner's sid is read to stop the owning login from getting a second user
        // besides dbo.
        const QVariant owner =
            m_db.scalar(QStringLiteral("SELECT sid FROM main.sysdatabases WHERE dbid = ?"), qint64(cat.dbid()));
        // A login maps to at most one user per database. Both an existing mapping by sid and
        // ownership give 15063.
        if (cat.userBySid(sid.toByteArray()) || owner.toByteArray() == sid.toByteArray())
            throw SqlError(15063, 16, s.line,
                           QStringLiteral("The login already has an account under a different user name."), false, 1);
        // addUser returns the new uid, which is needed right away to record role membership in the
        // same transaction.
        const int uid = cat.addUser(user, sid.toByteArray());
        if (role)
            cat.addMember(uid, role->uid);
    });
    // When a role was given, a second message reports the membership.
    info(out, QStringLiteral("Granted database access to '%1'.").arg(login));
    if (role)
        info(out, QStringLiteral("'%1' added to role '%2'.").arg(user, role->name));
}

// Creates a user-defined role in the current database. It needs db_owner or db_securityadmin.
void EngineSession::spAddrole(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    if (!hasRole(cat, {kUidDbOwnerRole, kUidSecurityAdminRole}))
        throw noPermission(s.line);
    const QString role = argumentText(procArgument(s, 0, "@rolename"));
    // Unlike spAddlogin, a backslash is allowed here. Only empty names and names over 128
    // characters are refused.
    if (role.isEmpty() || role.size() > 128)
        throw SqlError(15006, 16, s.line,
                       QStringLiteral("'%1' is not a valid name because it contains invalid characters.").arg(role),
                       false, 1);
    atomically([&] {
        // Checked inside the transaction so the lookup and addRole act on the same state.
        if (cat.userByName(role))
            throw SqlError(15023, 16, s.line,
                           QStringLiteral("User or role '%1' already exists in the current database.").arg(role), false,
                           1);
        cat.addRole(role);
    });
    info(out, QStringLiteral("New role added."));
}

// A fixed role (uid below kFirstRoleUid) needs db_owner. Any other role accepts db_owner or
// db_securityadmin. For example, a db_securityadmin-only caller managing a fixed role gets 15247.
std::pair<UserRow, UserRow> EngineSession::managedRoleAndMember(Catalog& cat, const ExecStatement& s,
                                                                const QVariant& memberArg)
{
    return roleAndMember(cat, s, procArgument(s, 0, "@rolename"), memberArg, [&](bool fixed) {
        return hasRole(cat, fixed ? std::initializer_list<int>{kUidDbOwnerRole}
                                  : std::initializer_list<int>{kUidDbOwnerRole, kUidSecurityAdminRole});
    });
}

void EngineSession::spAddrolemember(const ExecStatement& s, dbclient::BatchResult& out)
{
    // The member argument is kept as a QVariant so error messages can quote the caller's text
    // rather than the stored name.
    Catalog& cat = catalog();
    const QVariant memberArg = procArgument(s, 1, "@membername");
    // Named, not bound: the lambdas below capture them.
    const std::pair<UserRow, UserRow> found = managedRoleAndMember(cat, s, memberArg);
    // References into found, which lives until the method returns, so the atomically lambda can
    // capture them.
    const UserRow& role = found.first;
    const UserRow& member = found.second;
    // dbo and the role itself are refused as members, reported with the same 15410 message as a
    // missing member.
    if (member.uid == kUidDbo || member.uid == role.uid)
        throw noSuchMember(s.line, argumentText(memberArg));
    atomically([&] {
        // The row is inserted only when this exact member and role pair is absent. Adding twice
        // changes nothing but still prints the success message.
        if (m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE memberuid = ? AND groupuid = ?")
                            .arg(cat.table(QStringLiteral("sysmembers"))),
                        qint64(member.uid), qint64(role.uid))
                .isNull())
            cat.addMember(member.uid, role.uid);
    });
    info(out, QStringLiteral("'%1' added to role '%2'.").arg(member.name, role.name));
}

// Drops a user-defined role. It needs db_owner or db_securityadmin, then checks that the role is
// empty and owns nothing.
void EngineSession::spDroprole(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    if (!hasRole(cat, {kUidDbOwnerRole, kUidSecurityAdminRole}))
        throw noPermission(s.line);
    const QString roleName = argumentText(procArgument(s, 0, "@rolename"));
    const auto role = cat.userByName(roleName);
    if (!role || !role->isRole)
        throw noSuchRole(s.line, roleName);
    // Roles with uid below kFirstRoleUid cannot be dropped, even by db_owner.
    if (role->uid < kFirstRoleUid)
        throw SqlError(15142, 16, s.line, QStringLiteral("Cannot drop the role '%1'.").arg(role->name), false, 1);
    atomically([&] {
        const QString members = cat.table(QStringLiteral("sysmembers"));
        // Any direct member blocks the drop with 15144. Members are not removed automatically.
        if (!m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE groupuid = ?").arg(members), qint64(role->uid)).isNull())
            throw SqlError(15144, 16, s.line, QStringLiteral("The role has members. It must be empty before it can be "
                                                             "dropped."),
                           false, 1);
        // Objects owned by the role block the drop, so sysobjects never points at a dropped uid.
        if (!m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE uid = ?").arg(cat.table(QStringLiteral("sysobjects"))),
                         qint64(role->uid))
                 .isNull())
            throw SqlError(15138, 16, s.line,
                           QStringLiteral("The role owns objects in the database and cannot be dropped."), false, 1);
        // Cleanup follows the checks. It removes permissions where the role is grantee or grantor,
        // then the role's own membership in other roles, then its sysusers row.
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE uid = ? OR grantor = ?").arg(cat.table(QStringLiteral("sysprotects"))),
                    qint64(role->uid), qint64(role->uid));
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE memberuid = ?").arg(members), qint64(role->uid));
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE uid = ?").arg(cat.table(QStringLiteral("sysusers"))),
                    qint64(role->uid));
    });
    info(out, QStringLiteral("Role dropped."));
}

void EngineSession::spDropuser(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Removes a database user. It needs db_owner or db_accessadmin.
    Catalog& cat = catalog();
    if (!hasRole(cat, {kUidDbOwnerRole, kUidAccessAdminRole}))
        throw noPermission(s.line);
    const QString userName = argumentText(procArgument(s, 0, "@name_in_db"));
    const auto user = cat.userByName(userName);
    // Roles are refused. A user without access is treated as absent, except guest, which may be
    // dropped when already disabled.
    if (!user || user->isRole || (!user->hasAccess && user->uid != kUidGuest))
        throw SqlError(15008, 16, s.line,
                       QStringLiteral("User '%1' does not exist in the current database.").arg(userName), false, 1);
    // dbo is refused after the lookup, so a missing name gets 15008 and dbo itself gets 15150.
    if (user->uid == kUidDbo)
        throw SqlError(15150, 16, s.line, QStringLiteral("Cannot drop the user 'dbo'."), false, 1);
    atomically([&] {
        // Owned objects block the drop. Permissions and memberships are removed only after this
        // check passes.
        if (!m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE uid = ?").arg(cat.table(QStringLiteral("sysobjects"))),
                         qint64(user->uid))
                 .isNull())
            throw SqlError(15183, 16, s.line,
                           QStringLiteral("The user owns objects in the database and cannot be dropped."), false, 1);
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE uid = ? OR grantor = ?").arg(cat.table(QStringLiteral("sysprotects"))),
                    qint64(user->uid), qint64(user->uid));
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE memberuid = ?").arg(cat.table(QStringLiteral("sysmembers"))),
                    qint64(user->uid));
        // guest keeps its sysusers row and only loses hasdbaccess. Every other user's row is
        // deleted.
        if (user->uid == kUidGuest)
            m_db.scalar(QStringLiteral("UPDATE %1 SET hasdbaccess = 0 WHERE uid = ?").arg(cat.table(QStringLiteral("sysusers"))),
                        qint64(user->uid));
        else
            m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE uid = ?").arg(cat.table(QStringLiteral("sysusers"))),
                        qint64(user->uid));
    });
    // The session's own cached uid may have been this user.
    for (auto& [name, a] : m_attached)
        a.uid.reset();
    // Sent after every attached catalog's cached uid is cleared, so later permission checks look
    // the user up again.
    info(out, QStringLiteral("User has been dropped from current database."));
}


void EngineSession::executeSetuser(const Stmt& statement)
{
    // Impersonation is stored per database in m_setUser, keyed by the lowercased catalog name.
    // Another database's setting is untouched.
    const auto& s = static_cast<const SetuserStatement&>(statement);
    Catalog& cat = catalog();
    const QString key = cat.name().toLower();
    // Who may: judged as the session is, not as the user it acts as.
    const auto acting = m_setUser.find(key);
    // The current impersonation is saved and erased so that uidIn and hasRole judge the real
    // session, then restored. A refused SETUSER therefore leaves the earlier impersonation in
    // place.
    const std::optional<int> was = acting == m_setUser.end() ? std::nullopt : std::optional<int>(acting->second);
    m_setUser.erase(key);
    // Only dbo or a db_owner member may switch identity.
    const bool allowed = uidIn(cat) == kUidDbo || hasRole(cat, {kUidDbOwnerRole});
    if (was)
        m_setUser[key] = *was;
    if (!allowed)
        throw noPermission(s.line);
    // WITH NORESET is refused after the permission check, so callers without rights get the
    // permission error first.
    if (s.noReset)
        throw err::unsupported(s.line, QStringLiteral("SETUSER WITH NORESET"));
    // SETUSER with no user ends impersonation in this database.
    if (!s.user) {
        m_setUser.erase(key);
        return;
    }
    const QString name = evaluate(*s.user).toString();
    const auto user = cat.userByName(name);
    // dbo may be assumed even without hasAccess, but roles and other users without access may not.
    if (!user || user->isRole || (!user->hasAccess && user->uid != kUidDbo))
        throw SqlError(15008, 16, s.line,
                       QStringLiteral("User '%1' does not exist in the current database.").arg(name), false, 1);
    // Later permission checks in this database act as this uid until SETUSER without a name clears
    // it.
    m_setUser[key] = user->uid;
}


// ---- logins and fixed server roles -----------------------------------------------------

namespace {

const QStringList& serverRoles()
{
    // The eight names double as column names of main.syslogins. Queries that interpolate a role
    // name only do so after checking it against this list.
    static const QStringList roles = {QStringLiteral("sysadmin"),     QStringLiteral("securityadmin"),
                                      QStringLiteral("serveradmin"),  QStringLiteral("setupadmin"),
                                      QStringLiteral("processadmin"), QStringLiteral("diskadmin"),
                                      QStringLiteral("dbcreator"),    QStringLiteral("bulkadmin")};
    return roles;
}

SqlError noSuchLogin(int line, const QString& login)
{
    // Msg 15007 at severity 16, shared by the login procedures below.
    return SqlError(15007, 16, line, QStringLiteral("The login '%1' does not exist.").arg(login), false, 1);
}

SqlError notInTransaction(int line, const char* procedure)
{
    // Msg 15002 at severity 16. The procedure name is inserted as Latin-1 text.
    return SqlError(15002, 16, line,
                    QStringLiteral("The procedure '%1' cannot be executed within a transaction.")
                        .arg(QLatin1String(procedure)),
                    false, 1);
}

} // namespace

bool EngineSession::inServerRole(const QString& role)
{
    // A sysadmin counts as a member of any role name, even one not in the list, because this
    // return comes before the list check.
    if (m_login.sysadmin)
        return true;
    // The name is lowercased before the check, so "SecurityAdmin" matches.
    if (!serverRoles().contains(role.toLower()))
        return false;
    // The role's column of syslogins: the name comes from the list above, never from the caller.
    const QVariant v = m_db.scalar(QStringLiteral("SELECT %1 FROM main.syslogins WHERE sid = ?").arg(role.toLower()),
                                   m_login.sid);
    // A missing login or a null column converts to 0, which reads as not in the role.
    return v.toInt() == 1;
}

// sp_password [old], new [, login]: a login's own password, given the old one; a sysadmin or
// securityadmin member sets another's without it.
void EngineSession::spPassword(const ExecStatement& s, dbclient::BatchResult& out)
{
    // @old stays a QVariant so that whether it was supplied at all decides, below, whether it is
    // verified.
    const QVariant oldArg = procArgument(s, 0, "@old");
    const QString newPassword = argumentText(procArgument(s, 1, "@new"));
    const QVariant loginArg = procArgument(s, 2, "@loginame");
    // compareText decides self, so a login naming itself in other case still counts as self.
    const bool self = loginArg.isNull() || compareText(loginArg.toString(), m_login.name) == 0;
    const QString login = loginArg.isNull() ? m_login.name : loginArg.toString();
    // Changing another login's password needs securityadmin. A sysadmin passes through
    // inServerRole.
    if (!self && !inServerRole(QStringLiteral("securityadmin")))
        throw noPermission(s.line);
    // The transaction check comes after the permission check, so callers without rights see the
    // permission error first.
    if (m_tranCount > 0)
        throw notInTransaction(s.line, "sp_password");
    // Only logins with isntname = 0 and a tavro_passwords row are found. Any other login reports
    // 15007.
    sqlite::Statement st(m_db, QStringLiteral("SELECT l.sid, p.hash, l.sysadmin FROM main.syslogins l JOIN "
                                              "main.tavro_passwords p ON p.sid = l.sid WHERE l.name = ? AND "
                                              "l.isntname = 0"));
    st.bind(1, login);
    if (!st.step())
        throw noSuchLogin(s.line, login);
    const QByteArray sid = st.blob(0);
    const QString hash = st.text(1);
    // Only a sysadmin sets a sysadmin's password without the old one.
    const bool needsOld = self || (st.int32(2) == 1 && !m_login.sysadmin) || !oldArg.isNull();
    // argumentText turns a null @old into text before the hash is checked.
    if (needsOld && !checkLoginPassword(hash, argumentText(oldArg)))
        throw SqlError(15211, 16, s.line,
                       QStringLiteral("Old (current) password incorrect for user. The password was not changed."),
                       false, 1);
    // The new hash and the updatedate stamp change in one transaction.
    atomically([&] {
        m_db.scalar(QStringLiteral("UPDATE main.tavro_passwords SET hash = ? WHERE sid = ?"),
                    hashLoginPassword(newPassword), sid);
        m_db.scalar(QStringLiteral("UPDATE main.syslogins SET updatedate = ? WHERE sid = ?"),
                    storeDateTime(QDateTime::currentDateTime()), sid);
    });
    info(out, QStringLiteral("Password changed."));
}

// sp_droplogin login: a login with no user in any database and owning none.
void EngineSession::spDroplogin(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Needs securityadmin or sysadmin before the argument is even read.
    if (!inServerRole(QStringLiteral("securityadmin")))
        throw noPermission(s.line);
    const QString login = argumentText(procArgument(s, 0, "@loginame"));
    if (m_tranCount > 0)
        throw notInTransaction(s.line, "sp_droplogin");
    const QVariant sid = m_db.scalar(QStringLiteral("SELECT sid FROM main.syslogins WHERE name = ?"), login);
    if (sid.isNull())
        throw noSuchLogin(s.line, login);
    // sa and the session's own login are refused with 15434.
    if (compareText(login, QStringLiteral("sa")) == 0 || sid.toByteArray() == m_login.sid)
        throw SqlError(15434, 16, s.line,
                       QStringLiteral("Could not drop login '%1' as the user is currently logged in.").arg(login),
                       false, 1);
    // A login that owns any database must be replaced as owner first, through spChangedbowner.
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM main.sysdatabases WHERE sid = ?"), sid).isNull())
        throw SqlError(15174, 16, s.line,
                       QStringLiteral("Login '%1' owns one or more database(s). Change the owner of the database(s) "
                                      "before dropping the login.")
                           .arg(login),
                       false, 1);
    // Names are read into a list in their own scope, so that statement has finished before
    // catalog() is called for each database.
    QStringList databases;
    {
        sqlite::Statement st(m_db, QStringLiteral("SELECT name FROM main.sysdatabases ORDER BY dbid"));
        while (st.step())
            databases << st.text(0);
    }
    for (const QString& d : databases) {
        // Any user mapped by sid in any database blocks the drop. catalog(d, s.line) may itself
        // throw for a database it cannot open.
        if (catalog(d, s.line).userBySid(sid.toByteArray()))
            throw SqlError(15175, 16, s.line,
                           QStringLiteral("Login '%1' is aliased or mapped to a user in one or more database(s). Drop "
                                          "the user or alias before dropping the login.")
                               .arg(login),
                           false, 1);
    }
    atomically([&] {
        // The password row goes first, then the login, both in one transaction.
        m_db.scalar(QStringLiteral("DELETE FROM main.tavro_passwords WHERE sid = ?"), sid);
        m_db.scalar(QStringLiteral("DELETE FROM main.syslogins WHERE sid = ?"), sid);
    });
    info(out, QStringLiteral("Login dropped."));
}

// sp_defaultdb login, database: one's own, or any login's for sysadmin and securityadmin.
void EngineSession::spDefaultdb(const ExecStatement& s, dbclient::BatchResult& out)
{
    const QString login = argumentText(procArgument(s, 0, "@loginame"));
    const QString database = argumentText(procArgument(s, 1, "@defdb"));
    // Any login may change its own default. Changing another's needs securityadmin or sysadmin.
    if (compareText(login, m_login.name) != 0 && !inServerRole(QStringLiteral("securityadmin")))
        throw noPermission(s.line);
    const QVariant sid = m_db.scalar(QStringLiteral("SELECT sid FROM main.syslogins WHERE name = ?"), login);
    if (sid.isNull())
        throw noSuchLogin(s.line, login);
    // The name as stored in sysdatabases is what gets written, not the argument's text.
    const QVariant real = m_db.scalar(QStringLiteral("SELECT name FROM main.sysdatabases WHERE name = ?"), database);
    if (real.isNull())
        throw SqlError(15010, 16, s.line, QStringLiteral("Database '%1' does not exist.").arg(database), false, 1);
    atomically([&] {
        m_db.scalar(QStringLiteral("UPDATE main.syslogins SET dbname = ? WHERE sid = ?"), real, sid);
    });
    info(out, QStringLiteral("Default database changed."));
}

// sp_addsrvrolemember login, role and sp_dropsrvrolemember: by a member of the role.
void EngineSession::serverRoleMember(const ExecStatement& s, dbclient::BatchResult& out, bool add)
{
    // Adds or removes a login's fixed server role by flipping that role's column in
    // main.syslogins.
    const QString login = argumentText(procArgument(s, 0, "@loginame"));
    // The role is lowercased so it matches both the serverRoles list and the syslogins column name
    // it is interpolated as.
    const QString role = argumentText(procArgument(s, 1, "@rolename")).toLower();
    if (!serverRoles().contains(role))
        throw SqlError(15402, 11, s.line, QStringLiteral("'%1' is not a fixed server role.").arg(role), false, 1);
    // The caller must already hold the role being granted or revoked. A sysadmin holds every role
    // through inServerRole.
    if (!inServerRole(role))
        throw noPermission(s.line);
    if (m_tranCount > 0)
        throw notInTransaction(s.line, add ? "sp_addsrvrolemember" : "sp_dropsrvrolemember");
    const QVariant sid = m_db.scalar(QStringLiteral("SELECT sid FROM main.syslogins WHERE name = ?"), login);
    if (sid.isNull())
        throw noSuchLogin(s.line, login);
    // sa is refused after the existence check, so a missing sa login would report 15007 instead.
    if (compareText(login, QStringLiteral("sa")) == 0)
        throw SqlError(15405, 11, s.line, QStringLiteral("Cannot use the reserved user or role name 'sa'."), false, 1);
    // A login already in the role (or, to drop, not in it) is left as it is, and nothing is said to have changed.
    bool changed = false;
    atomically([&] {
        // The current flag is compared with the target. For example, adding a login whose column
        // is already 1 gives changed false, so no update runs and no message is sent.
        changed = m_db.scalar(QStringLiteral("SELECT %1 FROM main.syslogins WHERE sid = ?").arg(role), sid).toLongLong()
                  != (add ? 1 : 0);
        if (changed)
            m_db.scalar(QStringLiteral("UPDATE main.syslogins SET %1 = ? WHERE sid = ?").arg(role),
                        qint64(add ? 1 : 0), sid);
    });
    // Nothing is printed when the flag was already in the requested state.
    if (changed)
        info(out, (add ? QStringLiteral("'%1' added to role '%2'.") : QStringLiteral("'%1' dropped from role '%2'."))
                      .arg(login, role));
}

void EngineSession::spAddsrvrolemember(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Grants the role through the shared path.
    serverRoleMember(s, out, true);
}

void EngineSession::spDropsrvrolemember(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Revokes the role through the shared path.
    serverRoleMember(s, out, false);
}

// sp_helplogins [login]: each login, then the users it is in each database and their roles.
void EngineSession::spHelplogins(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Needs securityadmin or sysadmin.
    if (!inServerRole(QStringLiteral("securityadmin")))
        throw noPermission(s.line);
    // The "pattern" is compared as an exact name with compareText. No wildcards are applied.
    const QVariant pattern = procArgument(s, 0, "@LoginNamePattern");
    // Holds each selected login's row, so the login query is finished before the per-database
    // catalogs are opened.
    struct Login {
        QString name;
        QByteArray sid;
        QVariant database, language;
    };
    std::vector<Login> logins;
    {
        sqlite::Statement st(m_db, QStringLiteral("SELECT name, sid, dbname, language FROM main.syslogins ORDER BY name"));
        while (st.step())
            if (pattern.isNull() || compareText(st.text(0), pattern.toString()) == 0)
                logins.push_back({st.text(0), st.blob(1), st.value(2), st.value(3)});
    }
    // A named login that matches nothing is an error. With no argument, an empty report is
    // allowed.
    if (!pattern.isNull() && logins.empty())
        throw noSuchLogin(s.line, pattern.toString());
    QStringList databases;
    {
        sqlite::Statement st(m_db, QStringLiteral("SELECT name FROM main.sysdatabases ORDER BY name"));
        while (st.step())
            databases << st.text(0);
    }
    std::vector<QVariantList> first, second;
    for (const Login& l : logins) {
        bool user = false;
        for (const QString& d : databases) {
            Catalog* const cat = &catalog(d, s.line);
            const QVariant owner = m_db.scalar(QStringLiteral("SELECT sid FROM main.sysdatabases WHERE name = ?"), d);
            // A database's owning login maps to its dbo row. Any other login is found by sid.
            std::optional<UserRow> u = owner.toByteArray() == l.sid ? cat->userByUid(kUidDbo) : cat->userBySid(l.sid);
            // A mapped user without access is skipped unless it is dbo.
            if (!u || (!u->hasAccess && u->uid != kUidDbo))
                continue;
            user = true;
            // The padded literal fills a char column. Each user row is followed by MemberOf rows
            // for its direct roles.
            second.push_back({l.name, d, u->name, QStringLiteral("User    ")});
            sqlite::Statement st(m_db, QStringLiteral("SELECT r.name FROM %1 m JOIN %2 r ON r.uid = m.groupuid WHERE "
                                                      "m.memberuid = ? ORDER BY r.name")
                                           .arg(cat->table(QStringLiteral("sysmembers")),
                                                cat->table(QStringLiteral("sysusers"))));
            st.bind(1, qint64(u->uid));
            while (st.step())
                second.push_back({l.name, d, st.text(0), QStringLiteral("MemberOf")});
        }
        // AUser is yes when the login had at least one user. ARemote is always the literal no.
        first.push_back({l.name, l.sid, l.database, l.language, user ? QStringLiteral("yes  ") : QStringLiteral("no   "),
                         QStringLiteral("no     ")});
    }
    // Two result sets are returned in order: logins first, then their users and roles.
    rows(out,
         {{QStringLiteral("LoginName"), QStringLiteral("nvarchar")}, {QStringLiteral("SID"), QStringLiteral("varbinary")},
          {QStringLiteral("DefDBName"), QStringLiteral("nvarchar")}, {QStringLiteral("DefLangName"), QStringLiteral("nvarchar")},
          {QStringLiteral("AUser"), QStringLiteral("char")}, {QStringLiteral("ARemote"), QStringLiteral("char")}},
         std::move(first));
    rows(out,
         {{QStringLiteral("LoginName"), QStringLiteral("nvarchar")}, {QStringLiteral("DBName"), QStringLiteral("nvarchar")},
          {QStringLiteral("UserName"), QStringLiteral("nvarchar")}, {QStringLiteral("UserOrAlias"), QStringLiteral("char")}},
         std::move(second));
}

// ---- database owners, object owners, role members ------------------------------------------------

// sp_changedbowner login: the database's dbo becomes the login's; a sysadmin's to do.
void EngineSession::spChangedbowner(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    // Only a sysadmin login may change a database owner; database roles are not consulted.
    if (!m_login.sysadmin)
        throw noPermission(s.line);
    const QString login = argumentText(procArgument(s, 0, "@loginame"));
    // master, model and tempdb are all refused, each with the same message naming master.
    if (compareText(cat.name(), QStringLiteral("master")) == 0 || compareText(cat.name(), QStringLiteral("model")) == 0
        || compareText(cat.name(), QStringLiteral("tempdb")) == 0)
        throw SqlError(15109, 16, s.line, QStringLiteral("Cannot change the owner of the master database."), false, 1);
    if (m_tranCount > 0)
        throw notInTransaction(s.line, "sp_changedbowner");
    const QVariant sid = m_db.scalar(QStringLiteral("SELECT sid FROM main.syslogins WHERE name = ?"), login);
    if (sid.isNull())
        throw noSuchLogin(s.line, login);
    // A login that already has a non-dbo user here gets 15110. Passing the login that is already
    // the owner is allowed.
    if (const auto u = cat.userBySid(sid.toByteArray()); u && u->uid != kUidDbo)
        throw SqlError(15110, 16, s.line,
                       QStringLiteral("The proposed new database owner is already a user in the database."), false, 1);
    atomically([&] {
        // sysdatabases and the dbo row change together, so ownership lookups by sid in other
        // procedures stay consistent.
        m_db.scalar(QStringLiteral("UPDATE main.sysdatabases SET sid = ? WHERE dbid = ?"), sid, qint64(cat.dbid()));
        m_db.scalar(QStringLiteral("UPDATE %1 SET sid = ? WHERE uid = ?").arg(cat.table(QStringLiteral("sysusers"))),
                    sid, qint64(kUidDbo));
    });
    // Cached uids in every attached catalog are cleared because the login-to-dbo mapping has
    // changed.
    for (auto& [name, a] : m_attached)
        a.uid.reset();
    info(out, QStringLiteral("Database owner changed."));
}

// sp_changeobjectowner object, owner: the object and what hangs on it (constraints, triggers) change
// owner; the permissions on it go.
void EngineSession::spChangeobjectowner(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QString given = argumentText(procArgument(s, 0, "@objname"));
    const QString ownerName = argumentText(procArgument(s, 1, "@newowner"));
    // Needs db_owner, or both db_ddladmin and db_securityadmin.
    if (!hasRole(cat, {kUidDbOwnerRole})
        && !(hasRole(cat, {kUidDdlAdminRole}) && hasRole(cat, {kUidSecurityAdminRole})))
        throw noPermission(s.line);
    const MultiName n = Parser::parseObjectName(given);
    // An empty name or one with more than two parts yields no object. Otherwise findObject
    // resolves it with the caller's uid from uidIn.
    const auto obj = n.empty() || n.parts.size() > 2 ? std::nullopt : cat.findObject(n.part(1), n.last(), uidIn(cat));
    // Only the eight listed xtype codes qualify. Any other kind, or no object, gives 15001.
    if (!obj || !(obj->xtype == u"U" || obj->xtype == u"V" || obj->xtype == u"P" || obj->xtype == u"FN"
                  || obj->xtype == u"IF" || obj->xtype == u"TF" || obj->xtype == u"R" || obj->xtype == u"D"))
        throw SqlError(15001, 16, s.line,
                       QStringLiteral("Object '%1' does not exist or is not a valid object for this operation.")
                           .arg(given),
                       false, 1);
    const auto owner = cat.userByName(ownerName);
    // A role may become owner. A user needs access unless it is dbo, and public is refused.
    if (!owner || owner->uid == kUidPublic || (!owner->isRole && !owner->hasAccess && owner->uid != kUidDbo))
        throw noSuchMember(s.line, ownerName);
    const QString objects = cat.table(QStringLiteral("sysobjects"));
    atomically([&] {
        // A name clash with another object of the new owner aborts with 15505, excluding the
        // object itself.
        if (!m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE uid = ? AND name = ? AND id <> ?").arg(objects),
                         qint64(owner->uid), obj->name, obj->id)
                 .isNull())
            throw SqlError(15505, 16, s.line,
                           QStringLiteral("Cannot change owner of object '%1' or one of its child objects because the "
                                          "new owner '%2' already has an object with the same name.")
                               .arg(given, owner->name),
                           false, 1);
        // Objects whose parent_obj is this object move with it.
        m_db.scalar(QStringLiteral("UPDATE %1 SET uid = ? WHERE id = ? OR parent_obj = ?").arg(objects),
                    qint64(owner->uid), obj->id, obj->id);
        // Permissions on the object are deleted by id. Those on its child objects are not touched
        // here.
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(cat.table(QStringLiteral("sysprotects"))),
                    obj->id);
    });
    // The caution is sent as a severity-10 message after the change has committed.
    message(out, SqlError(15477, 10, s.line,
                          QStringLiteral("Caution: Changing any part of an object name could break scripts and stored "
                                         "procedures."),
                          false, 1));
}

// sp_droprolemember role, member: as sp_addrolemember, by db_owner (and db_securityadmin for a
// role of the database's own).
void EngineSession::spDroprolemember(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    // The member argument is passed on to managedRoleAndMember, which looks up the role and member
    // and checks the caller's rights.
    const QVariant memberArg = procArgument(s, 1, "@membername");
    // Named, not bound: the lambdas below capture them.
    const std::pair<UserRow, UserRow> found = managedRoleAndMember(cat, s, memberArg);
    // References into found, kept alive for the capturing lambda below.
    const UserRow& role = found.first;
    const UserRow& member = found.second;
    // Only dbo's membership in db_owner is protected. dbo can be dropped from any other role.
    if (member.uid == kUidDbo && role.uid == kUidDbOwnerRole)
        throw SqlError(15405, 11, s.line, QStringLiteral("Cannot use the reserved user or role name 'dbo'."), false, 1);
    atomically([&] {
        // The delete runs whether or not the member was in the role, and the success message is
        // sent either way.
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE memberuid = ? AND groupuid = ?")
                        .arg(cat.table(QStringLiteral("sysmembers"))),
                    qint64(member.uid), qint64(role.uid));
    });
    info(out, QStringLiteral("'%1' dropped from role '%2'.").arg(member.name, role.name));
}

} // namespace dbserver
