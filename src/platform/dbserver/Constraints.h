#pragma once

// ALTER TABLE: columns and constraints added, dropped, altered, turned off and on.

#include "platform/dbserver/Ast.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/SqlError.h"

namespace dbserver {

struct AlterTableStatement : OtherStatement {
    enum class Action { Add, DropConstraint, DropColumn, AlterColumn, CheckConstraints, NoCheckConstraints };
    MultiName table;
    Action action = Action::Add;
    int withCheck = -1; // WITH NOCHECK (0) or WITH CHECK (1); -1 when not said
    std::vector<ColumnDef> columns;            // ADD, ALTER COLUMN
    std::vector<TableConstraint> constraints;  // ADD
    QStringList names;                         // DROP, CHECK / NOCHECK CONSTRAINT
    bool all = false;                          // CHECK / NOCHECK CONSTRAINT ALL
};

class EngineSession;

// Makes again the SQLite indexes of a table's nonunique nonclustered indexes, which carry a
// clustered key of one integer column after their own: when its clustered index comes or goes.
void rekeyIndexes(EngineSession& session, Catalog& cat, qint64 tableId);
// The name of the column with the colid; "" when there is none.
QString columnName(const std::vector<ColumnRow>& cols, int colid);
// A DEFAULT constraint's value as syscomments keeps it: in parentheses, once ("1" and "(1)" are "(1)").
QString storedDefault(const QString& text);
// Msg 1754: a DEFAULT for an IDENTITY column.
SqlError identityDefault(const QString& table, const QString& column, int line);
// The column names an expression uses, each once.
void usedColumns(const Expr& e, QStringList& out);

} // namespace dbserver
