// TRUNCATE TABLE: every row goes at once, no DELETE trigger fires, no row count
// is given, and the identity counter starts again from its seed. It is the
// table owner's (or db_owner's, db_ddladmin's) right alone: DELETE permission
// does not give it. In a transaction a ROLLBACK brings back the rows and the
// counter as they were.

#include "platform/dbserver/Control.h"
#include "platform/dbserver/CrossCommit.h"
#include "platform/dbserver/Session.h"

namespace dbserver {

void EngineSession::executeTruncate(const TruncateStatement& s)
{
    const MultiName& n = s.table;
    const NamedObject named = namedObject(n, s.line);
    Catalog& cat = *named.cat;
    const std::optional<ObjectRow>& obj = named.obj;
    const bool temp = named.temp;
    if (!obj)
        throw SqlError(4701, 16, s.line,
                       QStringLiteral("Could not truncate table '%1' because this table does not exist in database "
                                      "'%2'.")
                           .arg(n.display(), cat.name()),
                       false, 1);
    if (obj->xtype != u"U" || obj->category == 2)
        throw SqlError(4708, 16, s.line,
                       QStringLiteral("Could not truncate object '%1' because it is not a table.").arg(n.display()),
                       false, 1);
    if (!temp && obj->uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
        throw SqlError(3704, 16, s.line,
                       QStringLiteral("User does not have permission to perform this operation on table '%1'.")
                           .arg(n.last()),
                       false, 1);
    // Rows of other tables may hang on these: the server refuses whether or not any do.
    for (const Catalog::Constraint& c : cat.constraints(obj->id))
        if (c.kind == u"F" && c.refTableId == obj->id && c.tableId != obj->id)
            throw SqlError(4712, 16, s.line,
                           QStringLiteral("Cannot truncate table '%1' because it is being referenced by a FOREIGN KEY "
                                          "constraint.")
                               .arg(n.display()),
                           false, 1);
    // Outside a transaction nothing else is written with it: the rows go in one step.
    const bool alone = m_tranCount == 0 && !m_db.inTransaction();
    atomically([&] {
        const QString sql = QStringLiteral("DELETE FROM ") + cat.userTable(obj->id);
        if (alone)
            m_cross->unwatched(m_db.handle(), [&] { m_db.exec(sql); });
        else
            m_db.exec(sql);
        m_identities.erase(obj->id);
        if (std::optional<Catalog::Identity> identity = cat.identity(obj->id)) {
            identity->current.reset();
            cat.setIdentity(obj->id, *identity);
        }
    });
    m_rowCount = 0;
}

} // namespace dbserver
