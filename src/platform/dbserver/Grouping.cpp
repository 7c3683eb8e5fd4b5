// The server's rule for queries that group: outside an aggregate, the select
// list, HAVING and ORDER BY name only columns of the GROUP BY clause (8118 to
// 8127), checked once the query's names are resolved.

#include "platform/dbserver/SqlError.h"
#include "platform/dbserver/Translator.h"

namespace dbserver {

namespace {

bool sameExpr(const Expr& a, const Expr& b)
{
    if (a.kind != b.kind || a.op != b.op || a.text.compare(b.text, Qt::CaseInsensitive) != 0
        || a.literalType != b.literalType || a.value != b.value || a.negated != b.negated || a.star != b.star
        || a.distinct != b.distinct || a.args.size() != b.args.size() || a.select || b.select
        || a.name.parts.size() != b.name.parts.size())
        return false;
    for (qsizetype i = 0; i < a.name.parts.size(); ++i)
        if (a.name.parts[i].compare(b.name.parts[i], Qt::CaseInsensitive) != 0)
            return false;
    for (std::size_t i = 0; i < a.args.size(); ++i)
        if (!a.args[i] != !b.args[i] || (a.args[i] && !sameExpr(*a.args[i], *b.args[i])))
            return false;
    return true;
}

} // namespace

void Translator::checkGrouping(const QuerySpec& q, Scope& scope, const std::vector<OrderItem>* orderBy,
                               const std::vector<OutColumn>& columns)
{
    const bool grouped = !q.groupBy.empty();
    bool aggregate = grouped || q.having;
    for (const SelectItem& item : q.items)
        aggregate = aggregate || (item.expr && aggregates(*item.expr));
    if (!aggregate)
        return;
    QStringList groupColumns; // SQL of the plain columns grouped by
    for (const ExprPtr& g : q.groupBy)
        if (g->kind == Expr::Kind::Column)
            groupColumns << column(*g, &scope).sql;
    auto own = [&](const Source* s) {
        return !scope.sources.empty() && s >= &scope.sources.front() && s <= &scope.sources.back();
    };
    auto shown = [](const Source& s, const QString& name) {
        return (s.alias.isEmpty() ? s.object : s.alias) + u'.' + name;
    };
    // The first column of this query that stands outside an aggregate and the grouping, as the server names it.
    auto ungrouped = [&](const Expr& e) -> QString {
        std::vector<const Expr*> todo{&e};
        while (!todo.empty()) {
            const Expr* x = todo.back();
            todo.pop_back();
            bool isGrouped = false;
            for (const ExprPtr& g : q.groupBy)
                isGrouped = isGrouped || sameExpr(*g, *x);
            if (isGrouped || (x->kind == Expr::Kind::Func && isAggregate(x->text)))
                continue;
            if (x->kind == Expr::Kind::Column) {
                const Source* s = nullptr;
                const TExpr c = column(*x, &scope, &s);
                if (s && own(s) && !groupColumns.contains(c.sql)) {
                    for (const SourceColumn& sc : s->columns)
                        if (sc.ref == c.sql)
                            return shown(*s, sc.name);
                    return shown(*s, x->name.last());
                }
                continue;
            }
            for (auto it = x->args.rbegin(); it != x->args.rend(); ++it)
                if (*it)
                    todo.push_back(it->get());
        }
        return {};
    };
    auto fail = [&](int number, int line, const QString& name, const char* where, bool columnName) {
        throw SqlError(number, 16, line,
                       QStringLiteral("Column %1'%2' is invalid in the %3 because it is not contained in %4.")
                           .arg(columnName ? QStringLiteral("name ") : QString(), name, QLatin1String(where),
                                grouped ? QStringLiteral("either an aggregate function or the GROUP BY clause")
                                        : QStringLiteral("an aggregate function and there is no GROUP BY clause")),
                       true, 1);
    };
    for (const SelectItem& item : q.items) {
        if (item.star) {
            for (const Source& s : scope.sources) {
                if (!item.starOf.empty()
                    && !(s.alias.isEmpty() ? item.starOf.last().compare(s.object, Qt::CaseInsensitive) == 0
                                           : item.starOf.last().compare(s.alias, Qt::CaseInsensitive) == 0))
                    continue;
                for (const SourceColumn& c : s.columns)
                    if (!groupColumns.contains(c.ref))
                        fail(grouped ? 8120 : 8118, q.line, shown(s, c.name), "select list", false);
            }
            continue;
        }
        const QString name = ungrouped(*item.expr);
        if (!name.isEmpty())
            fail(grouped ? 8120 : 8118, item.expr->line, name, "select list", false);
    }
    if (q.having) {
        const QString name = ungrouped(*q.having);
        if (!name.isEmpty())
            fail(grouped ? 8121 : 8119, q.having->line, name, "HAVING clause", false);
    }
    if (!orderBy)
        return;
    for (const OrderItem& o : *orderBy) {
        const Expr& e = *o.expr;
        if (e.kind == Expr::Kind::Literal)
            continue; // a position in the select list
        bool output = false; // a name of the select list
        if (e.kind == Expr::Kind::Column && e.name.parts.size() == 1)
            for (const OutColumn& c : columns)
                output = output || (!c.name.isEmpty() && c.name.compare(e.name.last(), Qt::CaseInsensitive) == 0);
        if (output)
            continue;
        const QString name = ungrouped(e);
        if (!name.isEmpty())
            fail(grouped ? 8127 : 8126, e.line, name, "ORDER BY clause", true);
    }
}

} // namespace dbserver
