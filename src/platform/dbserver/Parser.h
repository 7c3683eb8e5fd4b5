#pragma once

// Recursive-descent parser of T-SQL batches as SQL Server 2000 accepts them.
// A syntax error anywhere stops the whole batch before anything runs, as on
// the server.

#include "platform/dbserver/Ast.h"
#include "platform/dbserver/Lexer.h"

#include <atomic>
#include <exception>

namespace dbserver {

struct CreateIndexStatement;

class Parser {
public:
    // `quotedIdentifier`: the QUOTED_IDENTIFIER setting the text is read under.
    explicit Parser(const QString& batch, bool quotedIdentifier = true);

    // The whole batch; throws SqlError on a syntax error.
    Batch parseBatch();
    // The batch a statement at a time, holding only the tokens still to be read; null after
    // the last one, when a GOTO without its label throws. The statements given out before a
    // syntax error may be run only where a pass over the whole batch found none.
    StmtPtr nextStatement();
    bool hasGoto() const { return !m_gotos.empty(); }
    // The first token of the statement nextStatement() would read (past any semicolons).
    const Token& upcoming();
    // Goes on after a statement read elsewhere from the text: `last` is the place of its last
    // token, on `line`; the reader reads on from that token as if it had read the statement.
    void resumeAt(int last, int line);
    // The bodies of procedures, functions and triggers are bound when they are created, never run: what
    // they name in other databases is left out of named().
    void checkBodiesOnly() { m_keepBodies = false; }
    // A cancel of the running batch stops the reading at the next statement or expression.
    void stopWhen(const std::atomic<bool>* cancel) { m_stop = cancel; }
    // What the statements read so far name in other databases, bodies only checked left out.
    const NamedElsewhere& named() const { return m_named; }

    // One multi-part name filling the whole text, e.g. the argument of
    // OBJECT_ID('[dbo].[x]'). Returns an empty name when the text is not one.
    static MultiName parseObjectName(const QString& text);
    // One expression filling the whole text (stored defaults).
    static ExprPtr parseExpression(const QString& text);

private:
    [[gnu::always_inline]] const Token& peek() const { return m_pos < m_count ? *m_current : peekFilling(m_pos); }
    [[gnu::always_inline]] const Token& peek(int ahead) const
    {
        const std::size_t i = m_pos + static_cast<std::size_t>(ahead);
        return i < m_count ? m_tokens[i] : peekFilling(i);
    }
    const Token& peekFilling(std::size_t i) const;
    [[gnu::always_inline]] const Token& next()
    {
        const Token& t = *m_current;
        step();
        return t;
    }
    // On to the next token, if any.
    [[gnu::always_inline]] void step()
    {
        const std::size_t after = m_pos + 1;
        if (after < m_count && !m_tokens.startsBlock(after)) [[likely]] {
            m_pos = after;
            ++m_current;
            return;
        }
        stepFilling();
    }
    void stepFilling();
    // The token at `pos` is the next to read.
    void moveTo(std::size_t pos)
    {
        m_pos = pos;
        if (m_pos < m_count)
            m_current = &m_tokens[m_pos];
    }
    bool atEnd() const { return peek().kind == Tok::End; }
    [[gnu::always_inline]] bool acceptWord(WordChars word)
    {
        if (!peek().isWord(word))
            return false;
        step();
        return true;
    }
    [[gnu::always_inline]] bool acceptOp(OpChars op)
    {
        if (!peek().isOp(op))
            return false;
        step();
        return true;
    }
    // A word from a list, not written at the call.
    bool acceptListedWord(const char* word)
    {
        if (!peek().matchesWord(word))
            return false;
        next();
        return true;
    }
    void expectWord(WordChars word)
    {
        if (!acceptWord(word))
            fail();
    }
    void expectOp(OpChars op)
    {
        if (!acceptOp(op))
            fail();
    }
    [[noreturn]] void fail(const Token& t) const;
    [[noreturn]] void fail() const { fail(peek()); }
    bool atStatementEnd() const;
    // *= or =* (written without a space between): an old outer join.
    bool oldOuterJoinAhead() const;

    StmtPtr statement(bool firstInBatch);
    StmtPtr selectStatement();
    StmtPtr insertStatement();
    StmtPtr updateStatement();
    StmtPtr deleteStatement();
    StmtPtr createStatement(bool firstInBatch);
    StmtPtr alterStatement(bool firstInBatch);
    StmtPtr alterTableStatement();
    StmtPtr moduleStatement(const Token& createOrAlter, bool firstInBatch);
    void moduleBody(CreateModuleStatement& m);
    void parameters(CreateModuleStatement& m);
    void columnDefinitions(std::vector<ColumnDef>& columns, std::vector<TableConstraint>& constraints);
    StmtPtr dropStatement();
    StmtPtr permissionStatement();
    StmtPtr whileStatement();
    StmtPtr cursorStatement();
    StmtPtr otherStatement(const QString& what); // the rest of the statement, unchecked
    // CREATE, DROP or ALTER DATABASE (at the word DATABASE), CHECKPOINT or UPDATE STATISTICS (Databases.cpp).
    StmtPtr databaseStatement(const char* verb);
    // Records a construct the engine cannot run; the statement is refused when it runs.
    void note(int line, const QString& what);
    // Msg 133 for a GOTO whose label is not in the batch.
    void checkLabels() const;
    // A table variable where a table stands: refused, except a table function's own return table.
    void tableVariable(const Token& t);
    void skipParenthesised();
    StmtPtr setStatement();
    StmtPtr declareStatement();
    // Msg 2739 for text, ntext and image, which no variable (nor a scalar function's value) holds.
    static void largeValueVariable(const TypeSpec& type, int line);
    // A cursor's options after CURSOR, its query and its FOR clause.
    StmtPtr cursorDefinition(std::unique_ptr<CursorStatement> c);
    StmtPtr ifStatement();
    StmtPtr beginStatement();
    StmtPtr tranStatement(Stmt::Kind kind);
    StmtPtr execStatement(bool keyword);
    StmtPtr raiserrorStatement();

    SelectPtr selectQuery(); // with UNION and ORDER BY
    // One part of a UNION: a plain query or a parenthesised one.
    void queryTerm(SelectStmt& q);
    // Whether a query starts here, after any opening parentheses.
    bool startsQuery(int ahead = 0) const;
    // After "(": the query up to the matching ")", or null (nothing read) when an expression stands there.
    SelectPtr queryInParentheses();
    void querySpec(QuerySpec& q); // read into `q`, a new part of its query
    TableList fromList();
    // The FROM and WHERE clauses of UPDATE and DELETE.
    void fromAndWhere(TableList& from, ExprPtr& where, CurrentOf& currentOf);
    TableRefPtr tableRef();
    TableRefPtr tablePrimary();
    // Table hints in parentheses, WITH before them or not: checked, no effect here.
    bool startsTableHints() const;
    // After "(" in FROM: a derived table's query, not a parenthesised join.
    bool derivedTableAhead();
    // Reads a table's hints; true when one of them locks what is read (UPDLOCK, HOLDLOCK, ...).
    bool tableHints();
    MultiName multiName(bool object = true); // false: a column's, whose database stands one part further
    QString name(); // one identifier
    void namesDatabase(const QString& database);
    StmtPtr createIndexStatement();
    StmtPtr createStatisticsStatement();
    void indexHead(CreateIndexStatement& s, bool ordered);
    QString alias();
    TypeSpec typeSpec();

    // What an expression may be where it stands: a value (select list, SET, arguments), a search
    // condition (WHERE, ON, HAVING, IF, WHILE, CHECK, a searched WHEN), or either (a stored text, the
    // inside of parentheses in a condition).
    enum class ExprMode { Any, Value, Condition };
    class ModeScope {
    public:
        ModeScope(Parser& p, ExprMode mode);
        ~ModeScope();
        ModeScope(const ModeScope&) = delete;
        ModeScope& operator=(const ModeScope&) = delete;

    private:
        Parser& m_parser;
        ExprMode m_outer;
    };
    ExprPtr expression(); // a value
    ExprPtr condition();
    ExprPtr anyExpression();
    ExprPtr orExpr();    // OR and AND
    ExprPtr notExpr();
    ExprPtr predicate(); // a comparison, IN, LIKE, BETWEEN, IS NULL
    ExprPtr additive();  // the value operators
    ExprPtr unary();
    void collation(); // COLLATE name after a value
    ExprPtr primary();
    ExprPtr functionCall(const Token& nameToken);
    ExprPtr nameExpression(int line); // a column, or owner.function(...)
    ExprPtr functionArgument();       // an expression, or DEFAULT: the parameter's default
    ExprPtr caseExpr(const Token& caseToken);
    ExprPtr makeBinary(const QString& op, ExprPtr a, ExprPtr b, int line);

    // Nesting of statements, queries and expressions is limited, so that no
    // text can exhaust the stack here, in the translator or in SQLite.
    // Statements (BEGIN, IF ... ELSE IF ...) and expressions and queries count apart.
    class Nesting {
    public:
        Nesting(Parser& p, bool statement = false);
        ~Nesting() { --m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        int& m_depth;
    };
    // A cancel, or a nesting limit reached: throws.
    [[noreturn, gnu::cold]] void stopNesting();
    int m_depth = 0;
    int m_statementDepth = 0;
    ExprMode m_mode = ExprMode::Any;
    int m_caseDepth = 0; // CASE expressions around the one being read, in this query
    // The module whose body is being read, if any: RETURN takes a value in procedures and functions only.
    std::optional<ModuleType> m_module;
    int m_tooDeep = 0; // times a nesting limit was reached
    // Aggregates, ORDER BY and GROUP BY read in the statement being read, its own statements apart: where
    // there are none, the query rules need not walk it.
    int m_ruleMarks = 0;

    // Token positions of the statement being read where a query in parentheses was tried and is none,
    // with the least nesting depth from which on that holds (0 unless a nesting limit was met). Without
    // them, each "(" before a SELECT that is no query would try the rest again, and parentheses in a
    // row would take time exponential in their count.
    std::vector<std::pair<std::size_t, int>> m_noQueryAt;
    // Where "((" in FROM was found to open a derived table (true) or a join (false).
    std::vector<std::pair<std::size_t, bool>> m_derivedAt;

    // Lexes up to the token at index i of m_tokens (or to the end of the text), and some
    // tokens beyond it. A lexical error beyond the token asked for is thrown when the reading
    // gets there.
    void fill(std::size_t i) const;

    QString m_text;
    mutable Lexer m_lexer;
    mutable TokenQueue m_tokens; // from the last token of the statement before
    mutable std::size_t m_count = 0; // m_tokens.size()
    mutable bool m_lexed = false;
    mutable std::size_t m_ahead = kReadAhead; // tokens read beyond the one asked for
    mutable std::exception_ptr m_lexError;    // met by reading ahead, not yet reached
    static constexpr std::size_t kReadAhead = 64;
    std::size_t m_pos = 0;
    mutable const Token* m_current = nullptr; // m_tokens[m_pos] while m_pos < m_count
    bool m_first = true;
    bool m_keepBodies = true;
    const std::atomic<bool>* m_stop = nullptr;
    bool m_finished = false;
    NamedElsewhere m_named;
    QString m_note;
    int m_noteLine = 1;
    int m_loopDepth = 0; // WHILE statements around the one being read
    std::vector<std::pair<QString, int>> m_labels, m_gotos; // names and lines
    QString m_returnTable; // @name of the table a multi-statement function returns
    bool m_inCreateTable = false; // constraints are kept and enforced (not in table variables)
    bool m_inTableVariable = false; // DECLARE @t TABLE: CHECK constraints are kept and enforced
    bool m_alterAdd = false;      // ALTER TABLE ADD: DEFAULT ... FOR column stands among the definitions
    bool m_quotedIdentifier; // as the lexer read the text here: SET QUOTED_IDENTIFIER switches it
};

} // namespace dbserver
