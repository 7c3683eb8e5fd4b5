// Rules and defaults as objects of their own (CREATE RULE, CREATE DEFAULT),
// bound to columns and user-defined types by sp_bindrule and sp_bindefault.
// A column keeps its rule's id in syscolumns.domain and its default's in
// cdefault, a type in systypes.domain and tdefault; a column made of a type
// takes the type's. A rule is checked like a column CHECK after each INSERT
// and UPDATE (Msg 513); a bound default fills the column as a DEFAULT does.

#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

namespace dbserver {

namespace {

// The condition of a rule, or the value of a default, from its CREATE text.
ExprPtr createdValue(const QString& text)
{
    // Parses the stored text as a whole batch; when it is empty or its first statement is not a
    // module creation the result is null, which violatesRule takes as no violation.
    Parser p(text);
    Batch b = p.parseBatch();
    if (b.statements.empty() || b.statements.front()->kind != Stmt::Kind::CreateModule)
        return nullptr;
    // Moves the expression out of the local batch, so the caller owns it.
    return std::move(static_cast<CreateModuleStatement&>(*b.statements.front()).value);
}

// The rule's variable becomes the column it is bound to.
void bindVariable(Expr& e, const QString& column)
{
    // Every variable, whatever its name, becomes a reference to the column; the walk goes through
    // all arguments and skips null ones.
    if (e.kind == Expr::Kind::Variable) {
        e.kind = Expr::Kind::Column;
        e.name.parts = QStringList{column};
        e.text = column;
    }
    for (ExprPtr& a : e.args)
        if (a)
            bindVariable(*a, column);
}

QString argText(const QVariant& v)
{
    // A NULL argument and one of only spaces both give an empty string.
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

// Text starting with '(' is parsed as a single expression; any other as a whole CREATE statement.
ExprPtr storedValue(const QString& text)
{
    // A DEFAULT constraint keeps its value in parentheses; a bound default its CREATE DEFAULT.
    if (text.startsWith(u'('))
        return Parser::parseExpression(text);
    return createdValue(text);
}

void EngineSession::createRuleOrDefault(const CreateModuleStatement& s)
{
    Catalog& cat = catalog();
    const bool rule = s.type == ModuleType::Rule;
    const QString name = s.name.last();
    // The message shows only the first 128 characters of a longer name.
    if (name.size() > 128)
        throw SqlError(103, 15, s.line,
                       QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.")
                           .arg(name.left(128)),
                       true, 1);
    const int me = uidIn(cat);
    const int owner = ownerFor(cat, s.name.part(1), s.line);
    const QString ownerName = cat.userByUid(owner)->name;
    // db_owner and db_ddladmin may create for any owner; anyone else only for themselves, and only
    // with the statement permission the code checks for rules (236) or defaults (233).
    if (!hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}) && (owner != me || !hasStatementPermission(cat, rule ? 236 : 233)))
        throw SqlError(262, 14, s.line,
                       QStringLiteral("CREATE %1 permission denied, database '%2', owner '%3'.")
                           .arg(rule ? QStringLiteral("RULE") : QStringLiteral("DEFAULT"), cat.name(), ownerName),
                       false, 1);
    // A name the owner already uses is refused before anything is written.
    if (cat.findObject(ownerName, name, owner))
        throw err::alreadyExists(s.line, name);
    // A default's value is checked from its own slice of the batch text, between the expression's
    // start and end offsets.
    if (!rule)
        checkDefaultValue(*s.value, m_batchText.mid(s.value->start, s.value->end - s.value->start), s.line);
    const qint64 id = cat.insertObject(name, owner, rule ? QStringLiteral("R") : QStringLiteral("D"));
    // The whole batch text is stored; createdValue parses it again for every later use, so its
    // first statement must be this CREATE.
    cat.insertText(id, m_batchText);
}

bool EngineSession::violatesRule(Catalog& cat, const Catalog::Constraint& c, qint64 tableId, const QString& rows,
                                 int line)
{
    // The rule is parsed again on each call and bound to the column whose colid is the first in
    // the constraint; if no column has that colid, the name stays empty.
    const ExprPtr condition = createdValue(cat.text(c.id));
    if (!condition)
        return false;
    QString column;
    for (const ColumnRow& col : cat.columns(tableId))
        if (col.colid == c.colids.front())
            column = col.name;
    bindVariable(*condition, column);
    return violatesCondition(cat, *condition, tableId, rows, line);
}

void EngineSession::spBind(const ExecStatement& s, dbclient::BatchResult& out, bool rule, bool bind)
{
    Catalog& cat = catalog();
    const int me = uidIn(cat);
    // When binding, argument 0 is the rule or default and @objname is argument 1; when unbinding,
    // @objname is argument 0.
    const int first = bind ? 1 : 0;
    const QString objName = argText(procArgument(s, first, "@objname"));
    const bool futureOnly =
        argText(procArgument(s, first + 1, "@futureonly")).compare(QLatin1String("futureonly"), Qt::CaseInsensitive) == 0;
    // What is bound: the rule or default by name (0 to unbind).
    qint64 bound = 0;
    if (bind) {
        const QString given = argText(procArgument(s, 0, rule ? "@rulename" : "@defname"));
        const MultiName n = Parser::parseObjectName(given);
        // An empty name or one of more than two parts finds nothing and raises the does-not-exist
        // error.
        const auto obj = n.empty() || n.parts.size() > 2 ? std::nullopt : cat.findObject(n.part(1), n.last(), me);
        // An object with a parent is a DEFAULT constraint of a table, so it cannot be bound like a
        // default object.
        if (!obj || obj->xtype != (rule ? u"R" : u"D") || obj->parent != 0)
            throw SqlError(rule ? 15017 : 15016, 16, s.line,
                           QStringLiteral("The %1 '%2' does not exist.")
                               .arg(rule ? QStringLiteral("rule") : QStringLiteral("default"), given),
                           false, 1);
        bound = obj->id;
    }
    const char* field = rule ? "domain" : "cdefault";
    const QString syscolumns = cat.table(QStringLiteral("syscolumns"));
    const MultiName target = Parser::parseObjectName(objName);
    const bool mayAlter = hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole});

    // Two or three parts name a column; one part names a type; any other count falls through to
    // the type branch, which raises Msg 15148 because it looks up a type only for one part.
    if (target.parts.size() >= 2 && target.parts.size() <= 3) {
        // table.column or owner.table.column
        const QString columnName = target.last();
        const auto table = cat.findObject(target.parts.size() == 3 ? target.parts[0] : QString(),
                                          target.parts[target.parts.size() - 2], me);
        const ColumnRow* column = nullptr;
        std::vector<ColumnRow> cols;
        // A table that is not a user table, or that the user neither owns nor may alter, raises
        // the same error as a missing column.
        if (table && table->xtype == u"U" && (table->uid == me || mayAlter)) {
            cols = cat.columns(table->id);
            for (const ColumnRow& c : cols)
                if (compareText(c.name, columnName) == 0)
                    column = &c;
        }
        if (!column)
            throw SqlError(15104, 16, s.line,
                           QStringLiteral("You do not own a table named '%1' that has a column named '%2'.")
                               .arg(target.parts[target.parts.size() - 2], columnName),
                           false, 1);
        // A default object (parent 0) already on the column is simply replaced; one that is a
        // DEFAULT constraint raises Msg 1781 on binding and Msg 15049 on unbinding.
        if (!rule && column->defaultId != 0) {
            // A DEFAULT constraint stays until ALTER TABLE drops it.
            const auto d = cat.objectById(column->defaultId);
            if (d && d->parent != 0) {
                if (bind)
                    throw SqlError(1781, 16, s.line, QStringLiteral("Column already has a DEFAULT bound to it."),
                                   false, 1);
                throw SqlError(15049, 11, s.line,
                               QStringLiteral("Cannot unbind from '%1'. Use ALTER TABLE DROP CONSTRAINT.").arg(objName),
                               false, 1);
            }
        }
        atomically([&] {
            // Writes the new id, or 0, into domain or cdefault of that one column.
            m_db.scalar(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ? AND colid = ?")
                            .arg(syscolumns, QLatin1String(field)),
                        bound, table->id, qint64(column->colid));
        });
        info(out, rule ? (bind ? QStringLiteral("Rule bound to table column.")
                               : QStringLiteral("Rule unbound from table column."))
                       : (bind ? QStringLiteral("Default bound to column.")
                               : QStringLiteral("Default unbound from table column.")));
        return;
    }

    // A user-defined type; its columns that still have the type's old rule or default follow it
    // unless 'futureonly'.
    const std::optional<UserType> type = target.parts.size() == 1 ? userType(target.last()) : std::nullopt;
    // The type must exist and the user must be db_owner or db_ddladmin.
    if (!type || !mayAlter)
        throw SqlError(15148, 16, s.line,
                       QStringLiteral("The data type or table name given does not exist or you do not have "
                                      "permission."),
                       false, 1);
    const QString systypes = cat.table(QStringLiteral("systypes"));
    const char* typeField = rule ? "domain" : "tdefault";
    atomically([&] {
        // The old value is read before it is overwritten so that the columns still carrying it can
        // be found: a type's rule 5 replaced by 9 moves its user tables' columns with domain 5 to
        // 9, while a column bound to another rule keeps it.
        const qint64 old = m_db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE xusertype = ?")
                                           .arg(QLatin1String(typeField), systypes),
                                       qint64(type->xusertype))
                               .toLongLong();
        m_db.scalar(QStringLiteral("UPDATE %1 SET %2 = ? WHERE xusertype = ?").arg(systypes, QLatin1String(typeField)),
                    bound, qint64(type->xusertype));
        // Only columns of user tables follow; the xtype is compared with the padded value 'U '.
        if (!futureOnly)
            m_db.scalar(QStringLiteral("UPDATE %1 SET %2 = ? WHERE xusertype = ? AND %2 = ? AND id IN (SELECT id FROM "
                                       "%3 WHERE xtype = 'U ')")
                            .arg(syscolumns, QLatin1String(field), cat.table(QStringLiteral("sysobjects"))),
                        bound, qint64(type->xusertype), old);
    });
    info(out, rule ? (bind ? QStringLiteral("Rule bound to data type.") : QStringLiteral("Rule unbound from data type."))
                   : (bind ? QStringLiteral("Default bound to data type.")
                           : QStringLiteral("Default unbound from data type.")));
    // The second message is given only when the type's columns were changed too.
    if (!futureOnly)
        info(out, rule ? (bind ? QStringLiteral("The new rule has been bound to column(s) of the specified user data "
                                                "type.")
                               : QStringLiteral("Columns of the user data type specified had their rules unbound."))
                       : (bind ? QStringLiteral("The new default has been bound to columns(s) of the specified user "
                                                "data type.")
                               : QStringLiteral("Columns of the user data type specified had their defaults "
                                                "unbound.")));
}

void EngineSession::checkUnbound(Catalog& cat, const ObjectRow& obj, bool rule, int line)
{
    // DROP DEFAULT on a DEFAULT constraint is refused before any binding is looked at.
    if (!rule && obj.parent != 0)
        throw SqlError(3717, 16, line,
                       QStringLiteral("Cannot drop a default constraint by DROP DEFAULT statement. Use ALTER TABLE to "
                                      "drop a constraint default."),
                       false, 1);
    const char* field = rule ? "domain" : "cdefault";
    const char* typeField = rule ? "domain" : "tdefault";
    const bool column =
        !m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(cat.table(QStringLiteral("syscolumns")), QLatin1String(field)),
                     obj.id)
             .isNull();
    // Types are searched only when no column holds the object, so the message names columns when
    // both do.
    const bool type = !column
                      && !m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                          .arg(cat.table(QStringLiteral("systypes")), QLatin1String(typeField)),
                                      obj.id)
                              .isNull();
    if (column || type)
        throw SqlError(3716, 16, line,
                       QStringLiteral("The %1 '%2' cannot be dropped because it is bound to one or more %3.")
                           .arg(rule ? QStringLiteral("rule") : QStringLiteral("default"), obj.name,
                                column ? QStringLiteral("column") : QStringLiteral("type")),
                       false, 1);
}

} // namespace dbserver
