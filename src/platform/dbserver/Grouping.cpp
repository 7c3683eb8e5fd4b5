// The server's rule for queries that group: outside an aggregate, the select
// list, HAVING and ORDER BY name only columns of the GROUP BY clause (8118 to
// 8127), checked once the query's names are resolved. GROUP BY ... WITH ROLLUP
// and WITH CUBE run as a UNION ALL of their grouping levels.

#include "platform/dbserver/SqlError.h"
#include "platform/dbserver/Translator.h"

#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>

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
    // The plain columns grouped by: each told by its source and its SQL.
    std::vector<std::pair<const Source*, QString>> groupColumns;
    for (const ExprPtr& g : q.groupBy)
        if (g->kind == Expr::Kind::Column) {
            const Source* s = nullptr;
            QString sql = column(*g, &scope, &s).sql;
            groupColumns.emplace_back(s, std::move(sql));
        }
    auto groupedColumn = [&](const Source* s, const QString& sql) {
        return std::find(groupColumns.begin(), groupColumns.end(), std::pair{s, sql}) != groupColumns.end();
    };
    auto own = [&](const Source* s) {
        return !scope.sources.empty() && s >= &scope.sources.front() && s <= &scope.sources.back();
    };
    auto shown = [](const Source& s, const QString& name) {
        return (s.alias.isEmpty() ? s.object : s.alias) + u'.' + name;
    };
    // The first column of this query that stands outside an aggregate and the grouping, as the server names it.
    auto ungrouped = [&](const Expr& e) -> QString {
        QVarLengthArray<const Expr*, 16> todo{&e};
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
                if (s && own(s) && !groupedColumn(s, c.sql)) {
                    for (const SourceColumn& sc : s->cols())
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
                for (const SourceColumn& c : s.cols())
                    if (!groupedColumn(&s, c.ref))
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

std::optional<TExpr> Translator::rolledUp(const Expr& e, Scope* scope)
{
    Level& level = *m_level;
    if (scope != level.scope || level.inAggregate)
        return std::nullopt;
    const std::vector<ExprPtr>& groups = level.query->groupBy;
    std::optional<QString> sql; // a column's SQL, resolved once
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (level.kept[i])
            continue;
        bool same = false;
        if (e.kind == Expr::Kind::Column && groups[i]->kind == Expr::Kind::Column) {
            if (!sql)
                sql = column(e, scope).sql;
            same = *sql == level.groups[i].sql;
        } else {
            same = sameExpr(e, *groups[i]);
        }
        if (same)
            return TExpr{QStringLiteral("NULL"), level.groups[i].type};
    }
    return std::nullopt;
}

TExpr Translator::groupingFunction(const Expr& e, Scope* scope)
{
    if (e.args.size() != 1 || !e.args.front())
        throw SqlError(174, 15, e.line,
                       QStringLiteral("The grouping function requires 1 argument(s)."), true, 1);
    if (!m_level || scope != m_level->scope)
        throw SqlError(8160, 15, e.line,
                       QStringLiteral("A GROUPING function is only allowed when GROUP BY WITH CUBE or ROLLUP is used."),
                       true, 1);
    const Expr& a = *e.args.front();
    const std::vector<ExprPtr>& groups = m_level->query->groupBy;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        bool same = false;
        if (a.kind == Expr::Kind::Column && groups[i]->kind == Expr::Kind::Column)
            same = column(a, scope).sql == m_level->groups[i].sql;
        else
            same = sameExpr(a, *groups[i]);
        if (same)
            return {m_level->kept[i] ? QStringLiteral("0") : QStringLiteral("1"), SqlType::of(QStringLiteral("int"))};
    }
    throw SqlError(8161, 15, e.line,
                   QStringLiteral("Argument 1 of the GROUPING function does not match any of the expressions in the "
                                  "GROUP BY clause."),
                   true, 1);
}

QString Translator::groupingLevels(const QuerySpec& q, Scope& scope, const QString& fromSql,
                                   std::vector<OutColumn>& columns, const std::vector<OrderItem>* orderBy)
{
    const std::size_t n = q.groupBy.size();
    const bool cube = isWord(q.withGroups, u"CUBE");
    Level level;
    level.query = &q;
    level.scope = &scope;
    for (const ExprPtr& g : q.groupBy) {
        level.groups.push_back(expr(*g, &scope));
        if (comparesNot(level.groups.back().type))
            throw notComparable(g->line);
    }
    const QString where = q.where ? QStringLiteral(" WHERE ") + expr(*q.where, &scope).sql : QString();
    // Levels as the expressions each keeps: ROLLUP drops them from the last, CUBE takes every subset.
    std::vector<std::vector<bool>> levels;
    if (cube) {
        for (std::size_t mask = (std::size_t{1} << n); mask-- > 0;) {
            std::vector<bool> kept(n);
            for (std::size_t i = 0; i < n; ++i)
                kept[i] = (mask >> (n - 1 - i)) & 1;
            levels.push_back(kept);
        }
    } else {
        for (std::size_t k = n + 1; k-- > 0;) {
            std::vector<bool> kept(n);
            for (std::size_t i = 0; i < k; ++i)
                kept[i] = true;
            levels.push_back(kept);
        }
    }
    // ORDER BY items that are neither a position nor a name of the select list are worked out per level.
    std::vector<int> hidden; // per ORDER BY item: its hidden column, or -1
    auto shownColumn = [&](const Expr& e, const std::vector<OutColumn>& cols) {
        if (e.kind == Expr::Kind::Literal && isWord(e.literalType, u"int"))
            return true;
        if (e.kind == Expr::Kind::Column && e.name.parts.size() == 1)
            for (const OutColumn& c : cols)
                if (!c.name.isEmpty() && c.name.compare(e.name.last(), Qt::CaseInsensitive) == 0)
                    return true;
        return false;
    };
    std::vector<SqlType> hiddenTypes;
    QString sql;
    const auto restore = qScopeGuard([this, outer = std::exchange(m_level, &level)] { m_level = outer; });
    for (std::size_t l = 0; l < levels.size(); ++l) {
        level.kept = levels[l];
        std::vector<OutColumn> cols;
        QStringList items = selectItems(q, scope, cols);
        if (l == 0) {
            columns = cols;
            int count = 0;
            if (orderBy)
                for (const OrderItem& o : *orderBy)
                    hidden.push_back(shownColumn(*o.expr, columns) ? -1 : count++);
        }
        // A row count makes every level one that aggregates, the grand total too.
        items << QStringLiteral("count(*) AS \"n\"");
        for (std::size_t i = 0; i < n; ++i)
            items << QStringLiteral("%1 AS \"g%2\"").arg(level.kept[i] ? 0 : 1).arg(i + 1)
                  << QStringLiteral("%1 AS \"k%2\"").arg(level.kept[i] ? level.groups[i].sql : QStringLiteral("NULL"))
                         .arg(i + 1);
        if (orderBy)
            for (std::size_t j = 0; j < orderBy->size(); ++j) {
                if (hidden[j] < 0)
                    continue;
                const TExpr t = expr(*(*orderBy)[j].expr, &scope);
                if (l == 0)
                    hiddenTypes.push_back(t.type);
                items << QStringLiteral("%1 AS \"s%2\"").arg(t.sql).arg(hidden[j] + 1);
            }
        QString arm = QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) + fromSql + where;
        QStringList g;
        for (std::size_t i = 0; i < n; ++i)
            if (level.kept[i])
                g << (level.groups[i].type.kind() == ValueKind::Decimal
                          ? level.groups[i].sql
                          : sortKey(level.groups[i].sql, level.groups[i].type));
        if (!g.isEmpty())
            arm += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
        if (q.having)
            arm += QStringLiteral(" HAVING ") + expr(*q.having, &scope).sql;
        // SQLite takes a few hundred terms in one compound; longer ones go on from a query of the first.
        if (l > 0 && l % 250 == 0)
            sql = QStringLiteral("SELECT * FROM (") + sql + u')';
        sql += (l == 0 ? QString() : QStringLiteral(" UNION ALL ")) + arm;
    }
    m_level = nullptr;
    checkGrouping(q, scope, orderBy, columns);
    QStringList outs;
    for (std::size_t i = 0; i < columns.size(); ++i)
        outs << QStringLiteral("\"o%1\"").arg(i + 1);
    QStringList terms;
    if (orderBy && !orderBy->empty()) {
        for (std::size_t j = 0; j < orderBy->size(); ++j) {
            const OrderItem& o = (*orderBy)[j];
            if (hidden[j] < 0)
                terms << orderTerm(o, columns, nullptr, true);
            else
                terms << sortKey(QStringLiteral("\"s%1\"").arg(hidden[j] + 1),
                                  hiddenTypes[static_cast<std::size_t>(hidden[j])])
                             + (o.desc ? QStringLiteral(" DESC") : QString());
        }
    } else if (!q.distinct) {
        // Each group's rows, then its subtotal; the grand total last.
        for (std::size_t i = 0; i < n; ++i)
            terms << QStringLiteral("\"g%1\"").arg(i + 1)
                  << sortKey(QStringLiteral("\"k%1\"").arg(i + 1), level.groups[i].type);
    }
    QString out = QStringLiteral("SELECT ") + (q.distinct ? QStringLiteral("DISTINCT ") : QString())
                  + outs.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + sql + u')';
    if (!terms.isEmpty())
        out += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    return limited(q, out);
}

} // namespace dbserver
