#pragma once

// Translates queries and expressions of the syntax tree to SQLite. Every name
// is resolved against the catalogue and written as an internal identifier;
// every text value is bound as a parameter, so no name or literal a user
// writes can change what the SQLite statement does.

#include "platform/dbserver/Ast.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/SqlError.h"
#include "platform/dbserver/Types.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace dbclient {
class Recordset;
}

namespace dbserver {

class EngineSession;

struct OutColumn {
    QString name;
    SqlType type;
    int scale = -1; // digits after the point the client shows (see shownScale)
};

// text, ntext and image: neither compared, sorted, grouped nor made distinct (Msg 306 names them).
bool comparesNot(const SqlType& t);
SqlError notComparable(int line);
// The digits after the point a value of the type is shown with: 4 for money, the declared scale of a
// decimal whose type is `exact` (a column, variable, literal or CAST, not the result of our arithmetic); -1 else.
int shownScale(const SqlType& t, bool exact);
// A money value going into a character type without a style: its text with two digits ("7.90"); others as they are.
QVariant moneyAsText(const QVariant& value, const SqlType& from, const SqlType& to);
// A value of type `from` stored into a variable or parameter of type `to` (money into text as above).
QVariant assignedValue(const QVariant& value, const SqlType& from, const SqlType& to, int line);

// The rows of a query with FOR XML RAW, AUTO or EXPLICIT (ForXml.cpp) as the server sends them: XML text in
// pieces, in one ntext column. `tables`: what Translator::forXml gave for its columns.
dbclient::Recordset xmlResult(const SelectStmt& s, const std::vector<OutColumn>& columns,
                              const std::vector<QString>& tables, const dbclient::Recordset& rows);

struct TExpr {
    QString sql;
    SqlType type;
};

struct TableTarget;

struct SourceColumn {
    QString name;
    QString ref; // SQL text of the column
    SqlType type;
    int colid = 0; // in syscolumns of the table or view
    QString computed = {}; // a computed column's expression, as syscomments keeps it
};

// A table of a FROM clause as the query sees it.
struct Source {
    QString alias;   // as written, "" when none
    QString object;  // the table's name
    QString owner;
    QString database;
    QString sqlAlias; // "t1", ...
    QString physical; // SQL text of the table
    std::vector<SourceColumn> columns; // its own, where it has them: read them by cols()
    // Only checking (Translator::checkOnly), a table's columns as the table has them: shared by all
    // that read the table, never copied.
    std::shared_ptr<const TableTarget> shared;
    bool isSysobjects = false;
    int access = -1; // index of the table's entry in Translator::accesses()

    inline const std::vector<SourceColumn>& cols() const;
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

const std::vector<SourceColumn>& Source::cols() const
{
    return shared ? shared->sourceColumns : columns;
}

// Tables found by name while nothing can change them (a module's body being bound: nothing runs), shared
// by the translations of its statements: a name given again as it was written is looked up once. Views
// are not kept: each reading of one expands it.
struct FoundTables {
    std::vector<std::pair<NameParts, std::shared_ptr<const TableTarget>>> tables;
};

// The variables a module's body declares, with their types, while the body is bound (nothing else
// declares or undeclares one then): a name of plain ASCII is found here without the session's table.
struct DeclaredVariables {
    std::vector<std::pair<QString, SqlType>> variables; // as declared, plain ASCII names only

    void declare(const QString& name, const SqlType& type);
    // The type of the variable of that name (case aside); null when not here or not plain ASCII.
    const SqlType* find(const QString& name) const;
};

// A table or view a statement reads, for the check of rights: the columns it
// uses, and the owner of the view it was reached through (an ownership chain).
struct Access {
    Catalog* catalog = nullptr;
    ObjectRow object;
    std::set<int> columns;
    bool allColumns = false;
    bool writeTarget = false; // the table an UPDATE or DELETE changes: SELECT only for the columns it reads
    std::optional<int> chainOwner;
    Catalog* chainCatalog = nullptr;
    int line = 1;
    bool execute = false; // a scalar function: EXECUTE on the object as a whole
    int viewDepth = 0;    // how deep in views the table was named (0: by the statement itself)
};

// A cursor's query whose rows are known by the row ids of the base tables they come from
// (CursorKeys.cpp): each table's row id is a key column "kN" at the end of the select list, and
// a view or derived table that is keyed too passes its tables' keys on.
struct KeyedQuery {
    struct Table {
        QString alias;     // its "tN"
        QString physical;  // a base table; "" for a view or derived table read through `nested`
        int key = -1;      // a base table's key number
        std::unique_ptr<KeyedQuery> nested;
    };
    bool filled = false;  // its query was translated as one query (no UNION)
    bool keyable = true;  // no DISTINCT, GROUP BY, aggregate, function or catalogue table
    QString items;        // the select list, the keys at its end
    QStringList columns;  // the select list's items, without the keys
    std::vector<Table> tables;
    std::vector<std::pair<int, qint64>> keys; // key number and table id, nested tables included
    std::map<int, Catalog*> keyCatalogs;      // the database of each key's table
};

class Translator {
public:
    explicit Translator(EngineSession& session);
    // Gives back the tables of the table-valued functions the statement read.
    ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // A query with its result columns; parameters are in params().
    QString select(const SelectStmt& s, Scope* parent, std::vector<OutColumn>& columns);
    TExpr expr(const Expr& e, Scope* scope);
    // An expression a table keeps (CHECK, DEFAULT, computed column, bound rule or default): what it names
    // is reached through the table, so the table's owner makes the ownership chain, never the caller's
    // procedure or view.
    TExpr storedExpr(const Expr& e, Scope* scope, Catalog& cat, int owner);
    // A value converted to a column's type, as assignment does.
    QString converted(const TExpr& value, const SqlType& to, bool strict, int line);
    TExpr convertedWithStyle(const Expr& e, TExpr a, int fromScale, const SqlType& to, Scope* scope);
    // The value as a sql_variant that keeps its type; `explicitCast` for CAST and CONVERT.
    QString toVariant(const TExpr& value, bool explicitCast, int line);

    TableTarget resolveTable(const MultiName& name, int line);
    // The same, shared with the session's kept look-ups where it is one of them: not copied.
    std::shared_ptr<const TableTarget> sharedTable(const MultiName& name, int line);
    // A view's definition, parsed from its text; throws 208 when it is not one.
    std::shared_ptr<const Batch> viewDefinition(Catalog& cat, const ObjectRow& view, int line);
    // A view's query in parentheses, read with its owner's rights (an ownership chain).
    QString viewQuery(Catalog& cat, const ObjectRow& view, const SelectStmt& query, std::vector<OutColumn>& columns,
                      int line);
    // Adds the sources of a FROM clause to the scope and returns its SQL.
    QString from(const TableList& refs, Scope& scope);
    // The old outer joins (*=, =*) of a WHERE: the FROM written with LEFT OUTER JOINs and the
    // WHERE's other conditions; false when the WHERE has none.
    bool oldOuterJoins(const QuerySpec& q, Scope& scope, QString& fromSql, QString& whereSql);

    // The statement's query with FOR XML: the one place it may stand. `tables` gets, for each
    // column of its select list, the name of the table it comes from ("" for an expression).
    void forXml(const QuerySpec* query, std::vector<QString>* tables)
    {
        m_xmlQuery = query;
        m_xmlTables = tables;
    }

    // The next query translated records its keys in `root` (a cursor's query).
    void keyRows(KeyedQuery* root) { m_keyed = root; }

    // From now on, resolves and checks without writing SQL: every look-up, type rule and error as when
    // translating, but the text of queries and expressions left out (empty), no parameter kept and no
    // access recorded (rights are checked when a statement runs). For binding, which runs nothing.
    void checkOnly() { m_checking = true; }
    // From now on, whole numbers written in the statement are bound as parameters (one per value), so that
    // statements differing only in them share one prepared statement.
    void bindNumbers() { m_bindNumbers = true; }
    // Tables named outside views and functions are taken from, and kept in, `found`.
    void keepFound(FoundTables* found) { m_found = found; }
    // Only checking, variables the module declares are taken from `declared` (see DeclaredVariables).
    void keepDeclared(const DeclaredVariables* declared) { m_declared = declared; }

    // A term of ORDER BY in the server's order: text without case, decimals by value.
    static QString sortKey(const QString& sql, const SqlType& type);

    // The computed columns of a table read: their expressions over its other columns (ComputedColumns.cpp),
    // with the rights of the table's owner `owner` in `cat`.
    void computedColumns(Source& s, const std::vector<SourceColumn>& columns, Catalog& cat, int owner);

    QString param(const QVariant& v);
    void appendParam(QString& sql, const QVariant& v); // the same, written at the end of `sql`
    const std::vector<QVariant>& params() const { return m_params; }
    void setParam(std::size_t i, const QVariant& v) { m_params[i] = v; }
    std::vector<Access>& accesses() { return m_accesses; }
    // From now on, records which parameters hold which variable's value (by parameter index).
    void trackVariables(std::vector<std::pair<std::size_t, QString>>* to) { m_variableParams = to; }

private:
    std::shared_ptr<const TableTarget> findTable(const MultiName& name, int line);
    QString querySpec(const QuerySpec& q, Scope* parent, std::vector<OutColumn>& columns,
                      const std::vector<OrderItem>* orderBy);
    // A query in an expression. One nested deeper than a few levels that reads nothing of the queries
    // around it is written as a common table expression of the outermost one, so that SQLite's parser
    // meets a few levels whatever the depth.
    QString subquery(const SelectStmt& s, Scope* scope, std::vector<OutColumn>& columns);
    void addSources(const TableRef& ref, Scope& scope, std::map<const TableRef*, int>& index);
    QString emitFrom(const TableRef& ref, Scope& scope, const std::map<const TableRef*, int>& index);
    // A FROM of more tables than SQLite joins in one query, joined in derived tables nested in one another,
    // each of up to that many: a table of an inner one is read through the columns it passes on.
    struct SplitJoin {
        SplitJoin() {}                    // declared so optional<SplitJoin> sees it before the class is complete
        const Expr* where = nullptr;      // the query's WHERE, whose terms may go to a level
        QString alias;                    // of the derived table at each level
        std::vector<QStringList> groups;  // the tables ("tN") of each level, innermost first
        std::vector<const Expr*> placed;  // the terms of the WHERE a level took
    };
    QString splitFrom(const TableList& refs, Scope& scope, const std::map<const TableRef*, int>& index,
                      SplitJoin& split);
    // The query's SQL with each derived table's select list: the columns the query reads.
    static QString filledSplit(const SplitJoin& split, const QString& sql);
    TExpr column(const Expr& e, Scope* scope, const Source** source = nullptr);
    // An expression and the scale its values are shown with (Scales.cpp).
    TExpr exprWithScale(const Expr& e, Scope* scope, int& scale);
    TExpr scaledToText(const TExpr& value, int style);
    TExpr function(const Expr& e, Scope* scope);
    TExpr comparison(const QString& op, const Expr& a, const Expr& b, Scope* scope);
    // Where a string meets a number or a date, the string takes the other's type (data type precedence).
    void matchTypes(TExpr& a, TExpr& b, int line);
    // The sides of a comparison with a decimal: compared by value (`right` gets the collation).
    void decimalComparison(TExpr& l, const Expr& a, TExpr& r, const Expr& b, QString& right);
    TExpr logical(const Expr& e, Scope* scope);
    TExpr arithmetic(const Expr& e, Scope* scope);
    // The SQL of an arithmetic result checked against its type's range.
    QString checked(const QString& sql, const SqlType& type, int line);
    static bool checkable(const SqlType& type); // integer and float results, checked for overflow
    TExpr objectProperty(const Expr& e, Scope* scope);
    // The SQL of an OBJECTPROPERTY property (lower case) of the sysobjects row `o` that needs more than the row.
    QString tableProperty(const QString& o, const QString& p);
    // User-defined functions: owner.f(...) in an expression, owner.f(...) in FROM.
    TExpr userFunction(const Expr& e, Scope* scope);
    TableTarget functionTable(const TableRef& ref);
    // UPDATE(column) and COLUMNS_UPDATED() inside a trigger.
    TExpr triggerFunction(const Expr& e);
    // CURSOR_STATUS('local' | 'global' | 'variable', name), as the cursor stands when the statement runs.
    TExpr cursorStatus(const Expr& e);
    // `itemSql`: the select list's expressions, written for its names and positions (not the result's names).
    QString orderTerm(const OrderItem& o, const std::vector<OutColumn>& columns, Scope* scope, bool compound,
                      const QStringList* itemSql = nullptr);
    // Errors 8118 to 8127 for a column outside the aggregates and the GROUP BY of a grouping query (Grouping.cpp).
    void checkGrouping(const QuerySpec& q, Scope& scope, const std::vector<OrderItem>* orderBy,
                       const std::vector<OutColumn>& columns);
    // GROUP BY ... WITH ROLLUP | CUBE as a UNION ALL of its grouping levels (Grouping.cpp).
    QString groupingLevels(const QuerySpec& q, Scope& scope, const QString& fromSql, std::vector<OutColumn>& columns,
                           const std::vector<OrderItem>* orderBy);
    // Within a level: a grouped expression that this level rolls up is NULL; GROUPING(expression).
    std::optional<TExpr> rolledUp(const Expr& e, Scope* scope);
    TExpr groupingFunction(const Expr& e, Scope* scope);
    QStringList selectItems(const QuerySpec& q, Scope& scope, std::vector<OutColumn>& columns);
    // The query with the LIMIT its TOP gives.
    QString limited(const QuerySpec& q, QString sql);
    QString topCount(const QuerySpec& q, const QString& sql); // the number of rows TOP gives
    // Keyed queries (CursorKeys.cpp): a table of the FROM clause, and the key columns of the select list.
    void keySource(const TableTarget* base, const QString& sqlAlias, std::unique_ptr<KeyedQuery> nested);
    void keyColumns(KeyedQuery& k, const QuerySpec& q, QStringList& items);
    // Stops the translation when the running batch is cancelled.
    void stopIfCancelled(int line) const;

    EngineSession& m_session;
    bool m_checking = false; // see checkOnly()
    bool m_bindNumbers = false; // see bindNumbers()
    std::vector<std::pair<qint64, int>> m_numberParams; // a bound number's value and its parameter
    // A whole number written as `text`, as a parameter; empty when it stays in the text.
    QString numberParam(const QString& text);
    FoundTables* m_found = nullptr;
    const DeclaredVariables* m_declared = nullptr;
    std::vector<QVariant> m_params;
    std::vector<Access> m_accesses;
    std::vector<std::pair<std::size_t, QString>>* m_variableParams = nullptr;
    // The view being expanded: its catalogue and owner.
    Catalog* m_chainCatalog = nullptr;
    std::optional<int> m_chainOwner;
    int m_aliases = 0;
    int m_tables = 0; // tables, views and functions named, those inside the views and functions expanded
    // The common table expressions of the outermost view being expanded, joined; null outside a view.
    QString* m_viewCtes = nullptr;
    int m_viewNames = 0;
    bool m_ansiNulls = true;        // the session's, or that of the view being expanded
    const QuerySpec* m_xmlQuery = nullptr;
    std::vector<QString>* m_xmlTables = nullptr;
    KeyedQuery* m_keyed = nullptr;  // to be filled by the next query translated
    KeyedQuery* m_keying = nullptr; // the query whose FROM clause is being translated
    int m_keys = 0;
    std::vector<QString> m_functionTables; // filled by multi-statement functions for this statement
    struct Level {
        const QuerySpec* query = nullptr;
        Scope* scope = nullptr;
        std::vector<TExpr> groups;   // the GROUP BY expressions translated
        std::vector<bool> kept;      // whether this level groups by each of them
        bool inAggregate = false;    // an aggregate's arguments see the rows, not the level
    };
    struct Subquery {
        Scope* outer = nullptr;  // the scope of the query it stands in
        bool correlated = false; // it reads a column of a query around it
    };
    std::optional<SplitJoin> m_split;   // what the last from() split
    std::vector<Subquery> m_subqueries; // those being translated, outermost first
    QString m_subqueryCtes;             // the common table expressions of the outermost one
    int m_subqueryNames = 0;
    Level* m_level = nullptr; // the grouping level being translated
    QString m_groupAllFilter;           // GROUP BY ALL: the WHERE its aggregates take their rows by
    const Scope* m_groupAllScope = nullptr;
};

// The SQL text of an identifier, quoted for SQLite.
QString sqlId(const QString& name);
// Whether the expression aggregates rows of its own query (subqueries aside).
bool aggregates(const Expr& e);
// Whether a function of that name (upper case) is an aggregate.
// Two names alike under the server's collation (plain ASCII ones compared in place).
bool sameName(const QString& a, const QString& b);
bool isAggregate(const QString& name);
// Msg 1046 where the expression reads a query: a value a table keeps (computed column, CHECK, DEFAULT)
// is a scalar expression of its own row.
void refuseSubquery(const Expr& e, int line);

} // namespace dbserver
