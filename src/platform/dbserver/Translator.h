#pragma once

// Translates queries and expressions of the syntax tree to SQLite. Every name
// is resolved against the catalogue and written as an internal identifier;
// every text value is bound as a parameter, so no name or literal a user
// writes can change what the SQLite statement does.

#include "platform/dbserver/Ast.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Types.h"

#include <map>
#include <vector>

namespace dbserver {

class EngineSession;

struct OutColumn {
    QString name;
    SqlType type;
};

struct TExpr {
    QString sql;
    SqlType type;
};

struct SourceColumn {
    QString name;
    QString ref; // SQL text of the column
    SqlType type;
};

// A table of a FROM clause as the query sees it.
struct Source {
    QString alias;   // as written, "" when none
    QString object;  // the table's name
    QString owner;
    QString database;
    QString sqlAlias; // "t1", ...
    QString physical; // SQL text of the table
    std::vector<SourceColumn> columns;
    bool isSysobjects = false;
};

struct Scope {
    std::vector<Source> sources;
    Scope* parent = nullptr;
};

// A table a statement reads or writes, resolved against the catalogue.
struct TableTarget {
    Catalog* catalog = nullptr;
    ObjectRow object;
    QString physical;
    bool system = false;
    bool view = false;                   // physical is the view's query
    std::vector<ColumnRow> columns;      // user tables
    std::vector<SourceColumn> sourceColumns;
    QString database;
};

class Translator {
public:
    explicit Translator(EngineSession& session);

    // A query with its result columns; parameters are in params().
    QString select(const SelectStmt& s, Scope* parent, std::vector<OutColumn>& columns);
    TExpr expr(const Expr& e, Scope* scope);
    // A value converted to a column's type, as assignment does.
    QString converted(const TExpr& value, const SqlType& to, bool strict, int line);

    TableTarget resolveTable(const MultiName& name, int line);
    // Adds the sources of a FROM clause to the scope and returns its SQL.
    QString from(const std::vector<TableRefPtr>& refs, Scope& scope);

    QString param(const QVariant& v);
    const std::vector<QVariant>& params() const { return m_params; }

private:
    QString querySpec(const QuerySpec& q, Scope* parent, std::vector<OutColumn>& columns,
                      const std::vector<OrderItem>* orderBy);
    void addSources(const TableRef& ref, Scope& scope, std::map<const TableRef*, int>& index);
    QString emitFrom(const TableRef& ref, Scope& scope, const std::map<const TableRef*, int>& index);
    TExpr column(const Expr& e, Scope* scope, const Source** source = nullptr);
    TExpr function(const Expr& e, Scope* scope);
    TExpr comparison(const QString& op, const Expr& a, const Expr& b, Scope* scope);
    TExpr objectProperty(const Expr& e, Scope* scope);
    QString orderTerm(const OrderItem& o, const std::vector<OutColumn>& columns, Scope* scope, bool compound);

    EngineSession& m_session;
    std::vector<QVariant> m_params;
    int m_aliases = 0;
};

// The SQL text of an identifier, quoted for SQLite.
QString sqlId(const QString& name);

} // namespace dbserver
