#pragma once

// What user-defined functions and triggers share inside the engine: a
// module's parsed text kept between calls, the tables a function or a
// trigger sees under a name of its own, and the frame a body runs in.

#include "platform/dbserver/CrossCommit.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

#include <utility>

namespace dbserver {

struct EngineSession::Compiled {
    Catalog* catalog = nullptr;
    ObjectRow object;
    qint64 schemaVersion = 0;
    Batch batch;
    const CreateModuleStatement* module = nullptr;
    std::vector<SqlType> parameterTypes;
    SqlType returns; // of a scalar function
};

// The table a multi-statement function fills, under its @name.
struct EngineSession::FunctionTable {
    QString variable;
    TableTarget target;
};

// The statement a trigger fires for: its rows before and after, the columns it sets.
struct EngineSession::TriggerContext {
    qint64 tableId = 0;
    bool insteadOf = false;
    int action = 0;
    qint64 rowCount = 0;
    TableTarget inserted;
    TableTarget deleted;
    std::vector<ColumnRow> columns;
    std::set<int> updated;
};

// Sets a member for the life of a scope and puts the old value back however the scope ends.
template <class T>
class Keep {
public:
    Keep(T& ref, T value) : m_ref(ref), m_saved(std::exchange(ref, std::move(value))) {}
    ~Keep() { m_ref = std::move(m_saved); }
    Keep(const Keep&) = delete;
    Keep& operator=(const Keep&) = delete;

private:
    T& m_ref;
    T m_saved;
};

// A level of the statement rows for one INSERT or UPDATE of `physical` ("schema"."table"): rows pass
// to it only while collect() runs; it and the levels above it end with it.
class EngineSession::RowsOf {
public:
    RowsOf(EngineSession& session, const QString& physical, int op);
    ~RowsOf();
    RowsOf(const RowsOf&) = delete;
    RowsOf& operator=(const RowsOf&) = delete;
    // Runs `f` with the rows it writes to the table noted.
    template <typename F>
    auto collect(F&& f)
    {
        struct Watch {
            CrossCommit& cross;
            CrossCommit::RowWatch before;
            void* beforeContext;
            ~Watch() { cross.watchRows(before, beforeContext); }
        } watch{*m_session.m_cross, m_session.m_cross->rowWatch(), m_session.m_cross->rowWatchContext()};
        m_session.m_cross->watchRows(&EngineSession::rowWritten, m_session.m_statementRows[m_level].get());
        return f();
    }
    // The rows as SQL: (SELECT rowid AS "rid", <columns> FROM <table>) of the rows written, `rid` the
    // rowid now, or before the statement with `before`.
    QString rowsSql(const QString& columns, bool before) const;
    std::size_t level() const { return m_level; }
    // Nothing noted yet: before the statement runs (again).
    void reset()
    {
        m_session.m_statementRows[m_level]->rows.clear();
        m_session.m_statementRows[m_level]->moved.clear();
    }

private:
    EngineSession& m_session;
    std::size_t m_level;
    QString m_physical;
};

// SET DATEFIRST inside a procedure, trigger, function or dynamic batch lasts until it ends: the session's
// setting and the one the date functions read come back however the scope ends.
class KeepDateFirst {
public:
    explicit KeepDateFirst(int& setting) : m_setting(setting), m_saved(setting) {}
    ~KeepDateFirst()
    {
        m_setting = m_saved;
        setDateFirst(m_saved);
    }
    KeepDateFirst(const KeepDateFirst&) = delete;
    KeepDateFirst& operator=(const KeepDateFirst&) = delete;

private:
    int& m_setting;
    int m_saved;
};

// SET DATEFORMAT, the same way.
class KeepDateFormat {
public:
    explicit KeepDateFormat(QString& setting) : m_setting(setting), m_saved(setting) {}
    ~KeepDateFormat()
    {
        if (m_setting != m_saved) {
            m_setting = m_saved;
            setDateFormat(m_saved);
        }
    }
    KeepDateFormat(const KeepDateFormat&) = delete;
    KeepDateFormat& operator=(const KeepDateFormat&) = delete;

private:
    QString& m_setting;
    QString m_saved;
};

struct EngineSession::KeptSettings {
    explicit KeptSettings(EngineSession& s)
        : concatNull(s.m_concatNullYieldsNull, s.m_concatNullYieldsNull), options(s.m_options, s.m_options),
          dateFirst(s.m_dateFirst), dateFormat(s.m_dateFormat), ansiWarnings(s.m_ansiWarnings, s.m_ansiWarnings),
          arithAbort(s.m_arithAbort, s.m_arithAbort), arithIgnore(s.m_arithIgnore, s.m_arithIgnore),
          numericRoundAbort(s.m_numericRoundAbort, s.m_numericRoundAbort), ansiPadding(s.m_ansiPadding, s.m_ansiPadding),
          noCount(s.m_noCount, s.m_noCount), xactAbort(s.m_xactAbort, s.m_xactAbort),
          implicitTransactions(s.m_implicitTransactions, s.m_implicitTransactions), fmtOnly(s.m_fmtOnly, s.m_fmtOnly),
          noExec(s.m_noExec, s.m_noExec), parseOnly(s.m_parseOnlyMode, s.m_parseOnlyMode),
          quotedIdentifier(s.m_quotedIdentifier, s.m_quotedIdentifier), rowLimit(s.m_rowLimit, s.m_rowLimit),
          identityInsert(s.m_identityInsert, s.m_identityInsert)
    {
    }
    Keep<bool> concatNull;
    Keep<Options> options;
    KeepDateFirst dateFirst;
    KeepDateFormat dateFormat;
    Keep<bool> ansiWarnings, arithAbort, arithIgnore, numericRoundAbort, ansiPadding;
    Keep<bool> noCount, xactAbort, implicitTransactions, fmtOnly, noExec, parseOnly, quotedIdentifier;
    Keep<qint64> rowLimit;
    Keep<std::optional<IdentityInsert>> identityInsert;
};

// What the server finds when it compiles a statement (a syntax error, a name that does not resolve)
// ends the procedure or dynamic batch it is in, and the caller goes on; other errors that end a batch
// (a conversion, the nesting limit) end the caller's too.
inline bool endsScopeOnly(const SqlError& e)
{
    const long n = e.number();
    return e.severity() == 15 || n == 208 || n == 207 || n == 209 || n == 107;
}

// The table an UPDATE or DELETE changes, found among the sources of its FROM clause (or added to them),
// with the clause's SQL in `fromSql` and its index among the scope's sources in `index` (Session.cpp).
std::shared_ptr<const TableTarget> writeTarget(Translator& t, Scope& scope, const MultiName& name,
                                               const TableList& from, QString& fromSql, int line,
                                               int& index);

inline SqlError nestingTooDeep(int line)
{
    return SqlError(217, 16, line,
                    QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded "
                                   "(limit 32)."),
                    true, 1);
}

struct EngineSession::ViewBase {
    TableTarget base;
    QString keyed;           // the view's query with the row ids of its base tables
    QString rid;             // its column of the base table's row ids
    std::vector<int> colids; // by view column: the base table's colid, 0 when it is not one of its columns
    QString checkOption;     // WITH CHECK OPTION: the base table's row ids the views show
};

} // namespace dbserver
