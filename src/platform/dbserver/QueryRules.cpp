#include "platform/dbserver/QueryRules.h"

#include "platform/dbserver/SqlError.h"
#include "platform/dbserver/Types.h"

#include <utility>
#include <vector>

namespace dbserver {

bool isAggregateName(const QString& name)
{
    // Most calls are none: their length or first letter tells.
    const qsizetype size = name.size();
    if (size < 3 || size > 12)
        return false;
    switch (name.front().unicode()) {
    case u'A':
    case u'C':
    case u'G':
    case u'M':
    case u'S':
    case u'V': break;
    default: return false;
    }
    static constexpr QStringView names[] = {u"COUNT", u"COUNT_BIG", u"SUM",  u"AVG",  u"MIN",          u"MAX",
                                            u"STDEV", u"STDEVP",    u"VAR",  u"VARP", u"CHECKSUM_AGG", u"GROUPING"};
    const QStringView v(name);
    for (const QStringView n : names)
        if (n.size() == size && n == v)
            return true;
    return false;
}

namespace {

inline bool isAggregate(const Expr& e)
{
    return e.kind == Expr::Kind::Func && isAggregateName(e.text);
}

inline bool isQuery(const Expr& e)
{
    return e.kind == Expr::Kind::Subquery || e.kind == Expr::Kind::Exists || e.kind == Expr::Kind::InSelect;
}

// The first node under `e` (itself included) that `match` takes, not looking into subqueries;
// chains of operators are long, so the walk keeps its own stack.
template <typename Match>
const Expr* find(const Expr& e, Match match)
{
    // The stack stays in place here while it is small, as it is for most trees.
    constexpr std::size_t kInPlace = 32;
    const Expr* inPlace[kInPlace];
    std::vector<const Expr*> more; // from the kInPlace-th on
    std::size_t pending = 0;
    auto push = [&](const Expr* x) {
        if (pending < kInPlace)
            inPlace[pending] = x;
        else
            more.push_back(x);
        ++pending;
    };
    push(&e);
    while (pending > 0) {
        --pending;
        const Expr* x;
        if (pending < kInPlace) {
            x = inPlace[pending];
        } else {
            x = more.back();
            more.pop_back();
        }
        if (match(*x))
            return x;
        for (auto a = x->args.rbegin(); a != x->args.rend(); ++a)
            if (*a)
                push(a->get());
    }
    return nullptr;
}

// Two expressions written alike (names compared as the server compares them, parentheses aside).
bool alike(const Expr& a, const Expr& b)
{
    std::vector<std::pair<const Expr*, const Expr*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x->kind != y->kind || x->op != y->op || compareText(x->text, y->text) != 0 || x->value != y->value
            || x->literalType != y->literalType || x->negated != y->negated || x->star != y->star
            || x->distinct != y->distinct || x->hasOperand != y->hasOperand || x->hasElse != y->hasElse
            || x->select || y->select || x->args.size() != y->args.size() || x->type.name != y->type.name
            || x->name.parts.size() != y->name.parts.size())
            return false;
        for (qsizetype i = 0; i < x->name.parts.size(); ++i)
            if (compareText(x->name.parts[i], y->name.parts[i]) != 0)
                return false;
        for (std::size_t i = 0; i < x->args.size(); ++i) {
            if (!x->args[i] || !y->args[i]) {
                if (x->args[i] || y->args[i])
                    return false;
                continue;
            }
            pending.emplace_back(x->args[i].get(), y->args[i].get());
        }
    }
    return true;
}

// Whether an ORDER BY item of a SELECT DISTINCT names something of its select list: a position,
// an alias, a column selected (under any prefix) or the same expression. A * may hold any column.
bool inSelectList(const QuerySpec& q, const Expr& o)
{
    if (o.kind == Expr::Kind::Literal && o.literalType == u"int")
        return true;
    for (const SelectItem& item : q.items) {
        if (item.star || !item.expr)
            return true;
        if (o.kind == Expr::Kind::Column) {
            if (item.hasAlias && o.name.parts.size() == 1 && compareText(item.alias, o.name.last()) == 0)
                return true;
            if (item.expr->kind == Expr::Kind::Column && compareText(item.expr->name.last(), o.name.last()) == 0)
                return true;
        }
        if (alike(*item.expr, o))
            return true;
    }
    return false;
}

class Rules {
public:
    // `tableExpression`: a derived table, view, inline function or subquery, where ORDER BY needs TOP;
    // `subquery`: one in an expression, whose aggregates may be the outer query's.
    void select(const SelectStmt& q, bool tableExpression, bool subquery)
    {
        if (tableExpression && !q.orderBy.empty()) {
            bool top = false;
            for (const QuerySpec& p : q.parts)
                top = top || p.top || p.nested;
            if (!top)
                throw SqlError(1033, 15, q.orderBy.front().expr->line,
                               QStringLiteral("The ORDER BY clause is invalid in views, inline functions, derived "
                                              "tables, and subqueries, unless TOP is also specified."),
                               true, 1);
        }
        if (q.parts.size() == 1 && q.parts.front().distinct)
            for (const OrderItem& o : q.orderBy)
                if (!inSelectList(q.parts.front(), *o.expr))
                    throw SqlError(145, 15, o.expr->line,
                                   QStringLiteral("ORDER BY items must appear in the select list if SELECT DISTINCT "
                                                  "is specified."),
                                   true, 1);
        for (std::size_t i = 0; i < q.orderBy.size(); ++i)
            for (std::size_t k = 0; k < i; ++k)
                if (alike(*q.orderBy[k].expr, *q.orderBy[i].expr))
                    throw SqlError(169, 15, q.orderBy[i].expr->line,
                                   QStringLiteral("A column has been specified more than once in the order by list. "
                                                  "Columns in the order by list must be unique."),
                                   true, 1);
        for (const QuerySpec& p : q.parts)
            spec(p, subquery);
        for (const OrderItem& o : q.orderBy)
            expr(*o.expr);
    }

    void expr(const Expr& e)
    {
        find(e, [this](const Expr& x) {
            if ((isQuery(x) && x.select) || isAggregate(x))
                check(x);
            return false;
        });
    }

    // An expression of a statement, outside any query: its subqueries have no outer query, so an aggregate
    // in their WHERE is their own.
    void outermost(const Expr& e)
    {
        find(e, [this](const Expr& x) {
            if (isQuery(x) && x.select)
                select(*x.select, true, false);
            else if (isAggregate(x))
                check(x);
            return false;
        });
    }

    // expr(e), unless a node that `first` takes comes before all else (its rule is broken): that node,
    // found and the rest checked in one walk.
    template <typename First>
    const Expr* exprUnless(const Expr& e, First first)
    {
        // The nodes expr() checks, in the order it meets them: few, so kept in place.
        constexpr std::size_t kInPlace = 8;
        const Expr* inPlace[kInPlace];
        std::vector<const Expr*> more;
        std::size_t count = 0;
        if (const Expr* hit = find(e, [&](const Expr& x) {
                if (first(x)) [[unlikely]]
                    return true;
                if ((isQuery(x) && x.select) || isAggregate(x)) {
                    if (count < kInPlace)
                        inPlace[count] = &x;
                    else
                        more.push_back(&x);
                    ++count;
                }
                return false;
            }))
            return hit;
        for (std::size_t i = 0; i < count; ++i)
            check(i < kInPlace ? *inPlace[i] : *more[i - kInPlace]);
        return nullptr;
    }

    // A WHERE clause: no aggregate of its own query. One in a subquery may be an outer reference
    // (allowed in a subquery of a HAVING clause or select list), which only the binder can tell.
    void where(const Expr& e, bool subquery)
    {
        if (subquery) {
            // An aggregate of no column is the subquery's own: no outer reference.
            if (const Expr* a = exprUnless(e, [](const Expr& y) {
                    return isAggregate(y) && !find(y, [](const Expr& z) { return z.kind == Expr::Kind::Column; });
                }))
                throw aggregateInWhere(a->line);
            return;
        }
        if (const Expr* a = exprUnless(e, [](const Expr& y) { return isAggregate(y); }))
            throw aggregateInWhere(a->line);
    }

    static SqlError aggregateInWhere(int line)
    {
        return SqlError(147, 15, line,
                        QStringLiteral("An aggregate may not appear in the WHERE clause unless it is in a subquery "
                                       "contained in a HAVING clause or a select list, and the column being "
                                       "aggregated is an outer reference."),
                        true, 1);
    }

    void tables(const TableList& refs)
    {
        for (const TableRefPtr& r : refs)
            table(*r);
    }

    void table(const TableRef& t)
    {
        if (t.derived)
            select(*t.derived, true, false);
        if (t.left)
            table(*t.left);
        if (t.right)
            table(*t.right);
        if (t.on)
            expr(*t.on);
        for (const ExprPtr& a : t.args)
            if (a)
                expr(*a);
    }

private:
    // What expr() checks at each node: a subquery's rules, and no aggregate over an aggregate or subquery.
    void check(const Expr& x)
    {
        if (isQuery(x) && x.select)
            select(*x.select, true, true);
        if (isAggregate(x))
            for (const ExprPtr& a : x.args)
                if (a && find(*a, [](const Expr& y) { return isAggregate(y) || isQuery(y); }))
                    throw SqlError(130, 16, x.line,
                                   QStringLiteral("Cannot perform an aggregate function on an expression "
                                                  "containing an aggregate or a subquery."),
                                   true, 1);
    }

    void spec(const QuerySpec& s, bool subquery)
    {
        if (s.nested) {
            select(*s.nested, false, subquery);
            return;
        }
        for (const SelectItem& item : s.items)
            if (item.expr)
                expr(*item.expr);
        tables(s.from);
        if (s.where)
            where(*s.where, subquery);
        for (const ExprPtr& g : s.groupBy) {
            if (const Expr* bad = find(*g, [](const Expr& y) { return isAggregate(y) || isQuery(y); }))
                throw SqlError(144, 15, bad->line,
                               QStringLiteral("Cannot use an aggregate or a subquery in an expression used for the "
                                              "group by list of a GROUP BY clause."),
                               true, 1);
            // A constant or a variable groups nothing (a column of an outer query only the binder tells).
            if (!find(*g, [](const Expr& y) { return y.kind == Expr::Kind::Column; }))
                throw SqlError(164, 15, g->line,
                               QStringLiteral("Each GROUP BY expression must contain at least one column that is not "
                                              "an outer reference."),
                               true, 1);
        }
        if (s.having)
            expr(*s.having);
    }
};

} // namespace

SqlError columnNotPermitted(int line, const QString& name)
{
    return SqlError(128, 15, line,
                    QStringLiteral("The name '%1' is not permitted in this context. Only constants, expressions, or "
                                   "variables allowed here. Column names are not permitted.")
                        .arg(name),
                    true, 1);
}

void checkQueryRules(const Stmt& s, bool walks)
{
    if (s.kind == Stmt::Kind::Select && static_cast<const SelectStatement&>(s).select) {
        // Variables set by a query that returns nothing else.
        const SelectStmt& q = *static_cast<const SelectStatement&>(s).select;
        bool assigns = false, plain = false;
        for (const QuerySpec& p : q.parts)
            for (const SelectItem& item : p.items)
                (item.assignTo.isEmpty() ? plain : assigns) = true;
        if (assigns && (plain || q.parts.size() > 1))
            throw SqlError(141, 15, s.line,
                           QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined "
                                          "with data-retrieval operations."),
                           true, 1);
    }
    // Without aggregates, ORDER BY and GROUP BY, only a VALUES list and a SET list can break a rule.
    if (!walks && s.kind != Stmt::Kind::Insert && s.kind != Stmt::Kind::Update)
        return;
    Rules rules;
    auto value = [&](const ExprPtr& e) {
        if (e)
            rules.outermost(*e);
    };
    switch (s.kind) {
    case Stmt::Kind::Select: {
        const auto& q = static_cast<const SelectStatement&>(s);
        if (q.select)
            rules.select(*q.select, false, false);
        break;
    }
    case Stmt::Kind::Insert: {
        const auto& i = static_cast<const InsertStatement&>(s);
        for (const auto& row : i.rows)
            for (const ExprPtr& v : row) {
                if (!v)
                    continue;
                // VALUES holds values: a name there is no column of any table, and no query.
                if (const Expr* c = rules.exprUnless(
                        *v, [](const Expr& y) { return y.kind == Expr::Kind::Column || (isQuery(y) && y.select); })) {
                    if (c->kind != Expr::Kind::Column)
                        throw SqlError(1046, 15, c->line,
                                       QStringLiteral("Subqueries are not allowed in this context. Only scalar "
                                                      "expressions are allowed."),
                                       true, 1);
                    throw columnNotPermitted(c->line, c->name.display());
                }
            }
        if (i.select && walks)
            rules.select(*i.select, false, false);
        break;
    }
    case Stmt::Kind::Update: {
        const auto& u = static_cast<const UpdateStatement&>(s);
        for (std::size_t i = 0; i < u.assignments.size(); ++i)
            for (std::size_t k = 0; k < i; ++k)
                if (!u.assignments[i].column.empty() && !u.assignments[k].column.empty()
                    && compareText(u.assignments[i].column.last(), u.assignments[k].column.last()) == 0)
                    throw SqlError(264, 16, u.line,
                                   QStringLiteral("Column name '%1' appears more than once in the result column list.")
                                       .arg(u.assignments[i].column.last()),
                                   true, 1);
        if (!walks)
            break;
        for (const Assignment& a : u.assignments) {
            if (!a.value)
                continue;
            if (const Expr* g = rules.exprUnless(*a.value, [](const Expr& y) { return isAggregate(y); }))
                throw SqlError(157, 15, g->line,
                               QStringLiteral("An aggregate may not appear in the set list of an UPDATE statement."),
                               true, 1);
        }
        rules.tables(u.from);
        if (u.where)
            rules.where(*u.where, false);
        break;
    }
    case Stmt::Kind::Delete: {
        const auto& d = static_cast<const DeleteStatement&>(s);
        rules.tables(d.from);
        if (d.where)
            rules.where(*d.where, false);
        break;
    }
    case Stmt::Kind::SetVariable: value(static_cast<const SetVariableStatement&>(s).value); break;
    case Stmt::Kind::If: value(static_cast<const IfStatement&>(s).condition); break;
    case Stmt::Kind::While: value(static_cast<const WhileStatement&>(s).condition); break;
    case Stmt::Kind::Print: value(static_cast<const PrintStatement&>(s).value); break;
    case Stmt::Kind::Return: value(static_cast<const ReturnStatement&>(s).value); break;
    case Stmt::Kind::CreateModule: {
        // A view's query and an inline function's are table expressions.
        const auto& m = static_cast<const CreateModuleStatement&>(s);
        if (m.viewSelect)
            rules.select(*m.viewSelect, true, false);
        break;
    }
    default: break;
    }
}

} // namespace dbserver
