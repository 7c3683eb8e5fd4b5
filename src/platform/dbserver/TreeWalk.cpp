/*
 * Walks a statement's expressions, queries and table references depth first and calls the hooks
 * `node`, `named`, `written` and `variable` as it meets each one. `statement` picks the parts of
 * each kind of statement and hands them to `select`, `tableRefs` and `expr`. `select` and
 * `tableRef` recurse into nested queries, derived tables and joins. `expr` walks with its own
 * stack and passes any subquery of a node back to `select`. Each expression node is handed to
 * `node` before its subquery and its arguments.
 */
#include "platform/dbserver/TreeWalk.h"

#include <vector>

namespace dbserver {

void TreeWalk::expr(const Expr& root)
{
    // A stack of the nodes still to see: in place while it is short, as it mostly is; past that the
    // rest in a vector, taken first, so that the order stays that of one stack. A node's last argument
    // is seen next, without a turn through the stack.
    constexpr std::size_t kInPlace = 32;
    const Expr* inPlace[kInPlace];
    std::size_t n = 0;
    std::vector<const Expr*> more;
    const Expr* e = &root;
    for (;;) {
        node(*e);
        if (e->select)
            select(*e->select);
        std::size_t count = e->args.size();
        const ExprPtr* args = e->args.begin();
        // Null arguments at the end are dropped, so the last one that is not null becomes the next
        // node without going through the stack.
        while (count != 0 && !args[count - 1])
            --count;
        if (count != 0) {
            for (std::size_t i = 0; i + 1 < count; ++i)
                if (const Expr* a = args[i].get()) {
                    // Once `more` holds nodes, new ones must go there too, even if popping has
                    // freed room in place; otherwise a newer node would sit under older ones and
                    // the walk would leave stack order.
                    if (n < kInPlace && more.empty())
                        inPlace[n++] = a;
                    else
                        more.push_back(a);
                }
            // A left-deep chain such as ((a+b)+c)+d pushes one left operand per node and pops it
            // straight back, so the stack never holds more than one entry; only right-deep nesting
            // makes it grow.
            e = args[count - 1].get();
        } else if (!more.empty()) {
            e = more.back();
            more.pop_back();
        } else if (n > 0) {
            // The arguments come off in reverse: for args [x, y, z], z is walked first, then y,
            // then x.
            e = inPlace[--n];
        } else {
            return;
        }
    }
}

void TreeWalk::select(const SelectStmt& s)
{
    // Each part of a compound query is walked in turn; the ORDER BY of the whole statement comes
    // after all parts.
    for (const QuerySpec& q : s.parts) {
        if (q.nested)
            select(*q.nested);
        if (q.top)
            expr(*q.top);
        for (const SelectItem& item : q.items) {
            // A variable assigned in the select list is reported with the line of its query part,
            // since the item carries no line of its own.
            if (!item.assignTo.isEmpty())
                variable(item.assignTo, q.line);
            if (item.expr)
                expr(*item.expr);
        }
        tableRefs(q.from);
        for (const Expr* e : {q.where.get(), q.having.get()})
            if (e)
                expr(*e);
        for (const ExprPtr& g : q.groupBy)
            expr(*g);
    }
    for (const OrderItem& o : s.orderBy)
        expr(*o.expr);
}

void TreeWalk::tableRef(const TableRef& r)
{
    // Only a named table, view or function reaches `named`; its arguments, and the halves and ON
    // condition of a join, are still walked.
    if (r.kind == TableRef::Kind::Named)
        named(r);
    for (const ExprPtr& a : r.args)
        expr(*a);
    if (r.derived)
        select(*r.derived);
    if (r.left)
        tableRef(*r.left);
    if (r.right)
        tableRef(*r.right);
    if (r.on)
        expr(*r.on);
}

void TreeWalk::tableRefs(const TableList& refs)
{
    for (const TableRefPtr& r : refs)
        tableRef(*r);
}

void TreeWalk::statement(const Stmt& s)
{
    switch (s.kind) {
    case Stmt::Kind::Select: select(*static_cast<const SelectStatement&>(s).select); return;
    case Stmt::Kind::Insert: {
        const auto& i = static_cast<const InsertStatement&>(s);
        written(i.table);
        // Null values inside a VALUES row are skipped, not passed to `expr`.
        for (const auto& row : i.rows)
            for (const ExprPtr& v : row)
                if (v)
                    expr(*v);
        if (i.select)
            select(*i.select);
        // INSERT ... EXEC walks the nested statement through the same switch.
        if (i.exec)
            statement(*i.exec);
        return;
    }
    case Stmt::Kind::Update: {
        const auto& u = static_cast<const UpdateStatement&>(s);
        written(u.table);
        for (const Assignment& a : u.assignments) {
            if (!a.variable.isEmpty())
                variable(a.variable, s.line);
            if (a.value)
                expr(*a.value);
        }
        tableRefs(u.from);
        if (u.where)
            expr(*u.where);
        return;
    }
    case Stmt::Kind::Delete: {
        const auto& d = static_cast<const DeleteStatement&>(s);
        written(d.table);
        tableRefs(d.from);
        if (d.where)
            expr(*d.where);
        return;
    }
    case Stmt::Kind::SetVariable: {
        const auto& v = static_cast<const SetVariableStatement&>(s);
        variable(v.variable, s.line);
        expr(*v.value);
        return;
    }
    case Stmt::Kind::Print: expr(*static_cast<const PrintStatement&>(s).value); return;
    case Stmt::Kind::Return:
        if (const auto& r = static_cast<const ReturnStatement&>(s); r.value)
            expr(*r.value);
        return;
    case Stmt::Kind::Raiserror:
        for (const ExprPtr& a : static_cast<const RaiserrorStatement&>(s).args)
            if (a)
                expr(*a);
        return;
    case Stmt::Kind::If: expr(*static_cast<const IfStatement&>(s).condition); return;
    case Stmt::Kind::While: expr(*static_cast<const WhileStatement&>(s).condition); return;
    case Stmt::Kind::Exec: {
        const auto& x = static_cast<const ExecStatement&>(s);
        if (!x.returnVariable.isEmpty())
            variable(x.returnVariable, s.line);
        if (!x.procedureVariable.isEmpty())
            variable(x.procedureVariable, s.line);
        for (const ExecArg& a : x.args)
            if (a.value)
                expr(*a.value);
        if (x.dynamicSql)
            expr(*x.dynamicSql);
        return;
    }
    case Stmt::Kind::Cursor: {
        const auto& c = static_cast<const CursorStatement&>(s);
        // DECLARE names a new cursor, so only the other operations report the name as a variable.
        if (c.op != CursorStatement::Op::Declare)
            variable(c.name, s.line); // a cursor variable
        for (const QString& v : c.into)
            variable(v, s.line);
        if (c.offset)
            expr(*c.offset);
        return;
    }
    case Stmt::Kind::BeginTran:
    case Stmt::Kind::CommitTran:
    case Stmt::Kind::RollbackTran:
    case Stmt::Kind::SaveTran:
        // A transaction's name is reported only when it was written as a variable.
        if (const auto& t = static_cast<const TranStatement&>(s); t.nameVariable)
            variable(t.name, s.line);
        return;
    // Any other kind of statement names nothing this walk reports.
    default: return;
    }
}

} // namespace dbserver
