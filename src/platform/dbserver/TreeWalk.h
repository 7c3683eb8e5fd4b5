#pragma once

// Walks what a statement names: its expressions, queries and tables, down into subqueries and derived
// tables, its own statements (those of IF, WHILE, a block) aside. A subclass hears of the nodes it
// cares for; the walk itself keeps nothing.

#include "platform/dbserver/Ast.h"

#include <vector>

namespace dbserver {

class TreeWalk {
public:
    virtual ~TreeWalk() = default;

    // The statement's own parts; IF and WHILE give their conditions only.
    void statement(const Stmt& s);
    void select(const SelectStmt& s);
    void tableRef(const TableRef& r);
    void tableRefs(const TableList& refs);
    // Long operator chains are walked in a loop, not by recursion.
    void expr(const Expr& root);

protected:
    virtual void node(const Expr&) {}                  // each expression, those of subqueries too
    virtual void named(const TableRef&) {}             // each table, view or function named in a FROM
    virtual void written(const MultiName&) {}          // the table an INSERT, UPDATE or DELETE changes
    virtual void variable(const QString&, int) {}      // a variable named outside an expression, as written
};

// Whether `found` holds for an expression under root, root included, subqueries aside. The nodes still
// to see are kept in place while they are few, as they mostly are.
template <class Found>
bool anyExpr(const Expr* root, Found&& found)
{
    constexpr std::size_t kInPlace = 32;
    const Expr* inPlace[kInPlace];
    std::size_t n = 0;
    std::vector<const Expr*> more;
    if (root)
        inPlace[n++] = root;
    while (n > 0 || !more.empty()) {
        const Expr* e;
        if (more.empty()) {
            e = inPlace[--n];
        } else {
            e = more.back();
            more.pop_back();
        }
        if (found(*e))
            return true;
        for (const ExprPtr& a : e->args)
            if (a) {
                if (n < kInPlace)
                    inPlace[n++] = a.get();
                else
                    more.push_back(a.get());
            }
    }
    return false;
}

} // namespace dbserver
