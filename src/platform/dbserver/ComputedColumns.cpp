// Computed columns (name AS expression): the table keeps a column of its own
// for each, always NULL, so that its layout stays one column per colid; every
// read of the table (its own, a trigger's inserted and deleted) computes the
// value from the row's other columns. syscomments keeps the expression under
// the table's id with the column's colid as its number.

#include "platform/dbserver/Routines.h"

namespace dbserver {

namespace {

// The column names an expression uses; `subquery` when it reads a query.
void columnsUsed(const Expr& e, QStringList& names, bool& subquery)
{
    std::vector<const Expr*> todo{&e};
    while (!todo.empty()) {
        const Expr* x = todo.back();
        todo.pop_back();
        if (x->kind == Expr::Kind::Column)
            names << x->name.last();
        if (x->select || x->kind == Expr::Kind::Subquery || x->kind == Expr::Kind::Exists
            || x->kind == Expr::Kind::InSelect)
            subquery = true;
        for (const ExprPtr& a : x->args)
            if (a)
                todo.push_back(a.get());
    }
}

} // namespace

void Translator::computedColumns(Source& s, const std::vector<SourceColumn>& columns)
{
    // The expressions see the row's stored columns only, and no grouping of the query around them.
    Scope own;
    Source plain = s;
    plain.access = -1; // reading a computed column needs SELECT on it alone
    plain.columns.clear();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].computed.isEmpty())
            plain.columns.push_back(s.columns[i]);
    own.sources.push_back(std::move(plain));
    Level* const level = std::exchange(m_level, nullptr);
    const auto restore = qScopeGuard([&] { m_level = level; });
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].computed.isEmpty())
            continue;
        const ExprPtr e = Parser::parseExpression(columns[i].computed);
        s.columns[i].ref = u'(' + expr(*e, &own).sql + u')';
    }
}

SqlType EngineSession::computedType(const QString& table, const std::vector<ColumnRow>& columns, const ColumnDef& d)
{
    QStringList used;
    bool subquery = false;
    columnsUsed(*d.computed, used, subquery);
    if (subquery)
        throw SqlError(1046, 15, d.line,
                       QStringLiteral("Subqueries are not allowed in this context. Only scalar expressions are allowed."),
                       true, 1);
    Scope scope;
    Source src;
    src.object = table;
    src.sqlAlias = QStringLiteral("cc");
    for (const ColumnRow& c : columns) {
        if (!c.computed.isEmpty()) {
            for (const QString& u : used)
                if (compareText(u, c.name) == 0)
                    throw err::unsupported(d.line, QStringLiteral("computed columns that use other computed columns"));
            continue;
        }
        src.columns.push_back({c.name, QStringLiteral("\"cc\".\"c%1\"").arg(c.colid), c.type, c.colid});
    }
    scope.sources.push_back(std::move(src));
    Translator t(*this);
    return t.expr(*d.computed, &scope).type;
}

QStringList EngineSession::computedUses(const QString& text)
{
    QStringList used;
    bool subquery = false;
    const ExprPtr e = Parser::parseExpression(text);
    columnsUsed(*e, used, subquery);
    return used;
}

SqlError EngineSession::computedWrite(const QString& column, int line)
{
    return SqlError(271, 16, line,
                    QStringLiteral("Column '%1' cannot be modified because it is either a computed column or is the "
                                   "result of a UNION operator.")
                        .arg(column),
                    true, 1);
}

} // namespace dbserver
