/*
 * Turns a batch's text into statement and expression trees by recursive descent, lexing only as
 * far ahead as it needs. fill() grows a token window that nextStatement() and moduleBody() trim
 * after each statement, so a long batch is held about one statement at a time. statement()
 * dispatches on a statement's first word. Expressions descend from condition(), expression() or
 * anyExpression() through orExpr, predicate, additive, unary and primary, and the current mode
 * decides where AND, OR, NOT and predicates may stand. Nesting depths, notes, rule marks and the
 * memos of speculative reads are shared state, saved around nested reads and restored after them,
 * while per-thread free lists keep freed node blocks and a per-thread cache lets a name read again
 * share its characters.
 */
#include "platform/dbserver/Parser.h"

#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Control.h"
#include "platform/dbserver/Indexes.h"
#include "platform/dbserver/QueryRules.h"
#include "platform/dbserver/SqlError.h"

#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace dbserver {

namespace {

constexpr std::size_t kKept = 4096; // blocks of each size, and at most a megabyte of them
constexpr std::size_t kKeptBytes = 1024 * 1024;

// Bytes of a block in size class c: class 0 is one grain, class 1 two grains, and so on. Class c
// therefore serves requests from c * kGrain + 1 up to (c + 1) * kGrain bytes.
constexpr std::size_t classBytes(std::size_t c) { return nodepool::kGrain * (c + 1); }
// How many freed blocks of class c one thread may keep: the count cap or the byte cap, whichever
// is lower. A class of 128 bytes would get min(4096, 8192) = 4096 blocks and one of 512 bytes
// min(4096, 2048) = 2048, so no class holds more than a megabyte.
constexpr std::uint32_t keptOf(std::size_t c)
{
    return static_cast<std::uint32_t>(std::min(kKept, kKeptBytes / classBytes(c)));
}

// Gives the kept blocks back when the thread ends; nodes freed after go to the heap at once.
struct ListsRelease {
    // Runs at thread exit, because keep() creates the one thread-local instance on a thread's
    // first kept block. Room is set to 0 before the lists are emptied. A node destroyed later on
    // this thread still finds keeping true, so it takes keep()'s delete path instead of landing on
    // a list that nothing would free.
    ~ListsRelease()
    {
        nodepool::Lists& lists = nodepool::lists;
        for (std::size_t c = 0; c < nodepool::kClasses; ++c) {
            lists.room[c] = 0;
            // Pops each block off the class's singly linked list and hands it to the global
            // operator delete, leaving head null.
            while (nodepool::FreeBlock* b = lists.head[c]) {
                lists.head[c] = b->next;
                ::operator delete(b);
            }
        }
    }
};

} // namespace

namespace nodepool {

// Per-thread free lists, zero-initialised at compile time: keeping is false, every room is 0 and
// every head is null until the thread's first keep().
thread_local constinit Lists lists{};

// Rounds a request up to its class size, so a block kept for class c can later serve any request
// of that class. A zero-byte request, or one past kLargest, goes to the heap as asked. Were kGrain
// 16, a 20-byte node would get class (20 - 1) / 16 = 1, a 32-byte block.
void* allocate(std::size_t size)
{
    if (size == 0 || size > kLargest)
        return ::operator new(size);
    // Of its whole class: another thread may keep it for a larger node of that class.
    return ::operator new(classBytes((size - 1) / kGrain));
}

// Takes back a freed block of `sizeClass`, which is expected to have been sized by allocate() for
// that class. The block's own first bytes become the list link, so keeping costs no extra memory.
// When the class's room is used up, the block goes to the heap instead. It never throws, so it can
// run from destructors.
void keep(void* p, std::size_t sizeClass) noexcept
{
    Lists& l = lists;
    // First call on this thread: registers the cleanup object and gives each class its full room,
    // once.
    if (!l.keeping) {
        // A function-local thread_local is built on the first pass through here and destroyed when
        // the thread ends, so only threads that ever keep a block pay for the cleanup.
        thread_local ListsRelease release;
        (void)release;
        l.keeping = true;
        for (std::size_t c = 0; c < kClasses; ++c)
            l.room[c] = keptOf(c);
    }
    // No room left: either the class already holds keptOf(c) blocks, or the thread is ending and
    // ListsRelease has zeroed the room.
    if (l.room[sizeClass] == 0) {
        ::operator delete(p);
        return;
    }
    // Pushes onto the front of the list; room counts down, so the list never grows past
    // keptOf(sizeClass).
    auto* b = static_cast<FreeBlock*>(p);
    b->next = l.head[sizeClass];
    l.head[sizeClass] = b;
    --l.room[sizeClass];
}

} // namespace nodepool

namespace {

// The arguments of a node below the depth that recursion may reach, taken apart in a loop. Out of
// the destructor's way: the common case keeps a small frame.
[[gnu::noinline]] void freeDeep(ExprList& args)
{
    // An explicit stack on the heap replaces the call stack. Each node popped has its children
    // moved out before it is destroyed, so its destructor finds args empty and returns as a leaf,
    // and no chain depth can overflow the thread's stack. Null entries are skipped.
    std::vector<ExprPtr> pending;
    for (ExprPtr& a : args)
        if (a)
            pending.push_back(std::move(a));
    while (!pending.empty()) {
        ExprPtr e = std::move(pending.back());
        pending.pop_back();
        for (ExprPtr& a : e->args)
            if (a)
                pending.push_back(std::move(a));
        // The children were moved out, so this clears only moved-from pointers; `e` itself then
        // dies at the end of the iteration with empty args.
        e->args.clear();
    }
}

} // namespace

// Destroys each member by an explicit call only when it holds something, then frees the children.
// It recurses while the thread's depth count is below 200 and hands the subtree to freeDeep() past
// that. For example, a left-deep chain of 10,000 binary nodes recurses 200 frames, and the
// remaining nodes are taken apart in a loop.
Expr::~Expr()
{
    // Most of these are empty: freeing one is a call saved.
    if (holdsBlock(text))
        text.~QString();
    if (holdsBlock(op))
        op.~QString();
    if (value.data_ptr().packedType != 0) // an invalid value owns nothing
        value.~QVariant();
    if (holdsBlock(literalType))
        literalType.~QString();
    if (holdsBlock(type.name)) // the only member of a type that owns anything
        type.~TypeSpec();
    if (select)
        select.~SelectPtr();
    if (args.empty()) // a leaf
        return;
    // Trees of common depth are freed by recursion; a chain deeper than that is taken apart.
    thread_local int depth = 0;
    if (depth >= 200) [[unlikely]] {
        freeDeep(args);
        return;
    }
    ++depth;
    // Each child destroyed here runs this destructor one level deeper; depth comes back down
    // afterwards, so siblings start from the same count.
    args.clear();
    --depth;
}

namespace {

// `s` equal to a literal, its length known when compiled (a size compare rejects most).
template <std::size_t N>
bool equals(const QString& s, const char16_t (&literal)[N])
{
    // N counts the literal's terminating null: for u"NOT" N is 4, so only strings of size 3 reach
    // the character compare.
    return s.size() == static_cast<qsizetype>(N - 1) && QStringView(s) == QStringView(literal, N - 1);
}

// Words that begin a statement: an argument list or an optional name ends before them.
bool startsStatement(const Token& t)
{
    // Used by atStatementEnd(), statement(), otherStatement() and tranStatement(). A word here
    // ends what came before it, and statement() sends the words it has no parser of its own for to
    // otherStatement().
    static const char* words[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "USE",
                                  "PRINT", "SET", "DECLARE", "IF", "BEGIN", "COMMIT", "ROLLBACK", "SAVE",
                                  "EXEC", "EXECUTE", "RAISERROR", "RETURN", "GRANT", "DENY", "REVOKE",
                                  "WHILE", "ELSE", "END", "TRUNCATE", "GOTO", "BREAK", "CONTINUE", "WAITFOR",
                                  "OPEN", "CLOSE", "FETCH", "DEALLOCATE", "KILL", "DBCC", "CHECKPOINT", "SETUSER",
                                  "READTEXT", "WRITETEXT", "UPDATETEXT", "RECONFIGURE", "BACKUP", "RESTORE",
                                  "SHUTDOWN", "BULK"};
    static const WordSet set(words);
    return set.contains(t);
}

// Names this thread has read as strings over characters kept for good: a name read again costs a
// probe here instead of the lexer's look-up. A keyed word is found by its key and case, a variable
// of at most 16 ASCII characters by its characters as written (its key begins with the @ that no
// word's does). Plain data, reached without a guard.
struct KeptText {
    // Two 64-bit words of the name. For a keyed word they are the lexer's key; for a variable they
    // are its characters, one byte each, the first eight in key[0] and the next eight in key[1].
    std::uint64_t key[2];
    const char16_t* chars; // null: free
    // The keyed word's case as the lexer records it; 0 for a variable.
    std::uint16_t lower;
    // Characters in the kept string, at most 16.
    std::uint16_t size;
};
// A direct-mapped table: each name has one slot, and a different name landing in that slot
// replaces it.
constexpr std::size_t kKeptTexts = 256;
// Thread-local so that no lock is taken, and zero at start, so every slot's chars is null and
// free.
thread_local constinit KeptText keptTexts[kKeptTexts]{};

// Mixes both key words and the case into one 64-bit value, multiplies it by a fixed 64-bit
// constant and keeps the top eight bits. That gives a slot from 0 to 255, one per entry of
// keptTexts.
inline std::size_t keptTextSlot(const std::uint64_t key[2], std::uint16_t lower)
{
    return ((key[0] ^ (key[1] * 31) ^ lower) * 0x9E3779B97F4A7C15ull) >> 56;
}

// tokenText() of a token not found in place: a variable, a word not kept yet, any other token.
[[gnu::noinline]] QString tokenTextFound(const Token& t)
{
    // Builds the key the slot is found by. Any token that is neither a keyed word nor a short
    // ASCII variable gets its text from the lexer each time.
    std::uint64_t key[2];
    std::uint16_t lower = 0;
    if (t.kind == Tok::Ident && t.keyed) {
        key[0] = t.key[0];
        key[1] = t.key[1];
        lower = t.lowerCase;
    } else if (t.kind == Tok::Variable) {
        const QStringView v = t.view();
        if (v.size() > 16)
            return t.text();
        key[0] = key[1] = 0;
        // Packs byte k into key word k / 8 at bit 8 * (k % 8). For example, "@ab" gives key[0] =
        // '@' | 'a' << 8 | 'b' << 16 and key[1] = 0. A character past ASCII would not fit in a
        // byte, and a NUL would look like the zero padding, so such a name is not kept.
        for (qsizetype k = 0; k < v.size(); ++k) {
            const char16_t c = v[k].unicode();
            if (c == 0 || c >= 128)
                return t.text();
            key[k >> 3] |= std::uint64_t(c) << (8 * (k & 7));
        }
    } else {
        return t.text();
    }
    KeptText& slot = keptTexts[keptTextSlot(key, lower)];
    // A hit hands out a QString over the kept characters: with no data header it neither copies
    // them nor counts a reference.
    if (slot.chars && slot.key[0] == key[0] && slot.key[1] == key[1] && slot.lower == lower)
        return QString(QStringPrivate(nullptr, const_cast<char16_t*>(slot.chars), slot.size));
    QString s = t.text();
    // Only a string over kept characters (no block of its own) stays valid to hand out again.
    if (!holdsBlock(s) && s.size() == t.view().size() && s.size() <= 16) {
        slot.key[0] = key[0];
        slot.key[1] = key[1];
        slot.lower = lower;
        slot.size = static_cast<std::uint16_t>(s.size());
        // The pointer is taken from `s` before `s` is returned. It stays usable after `s` is gone
        // because `s` owned no block.
        slot.chars = reinterpret_cast<const char16_t*>(s.constData());
    }
    return s;
}

// Token::text() of any token: a keyed word read before on this thread found in place.
[[gnu::always_inline]] inline QString tokenText(const Token& t)
{
    // The inline half handles only a keyed word found in its slot. Everything else, variables
    // included, goes to the out-of-line function, so callers stay small.
    if (t.kind == Tok::Ident && t.keyed) {
        const KeptText& slot = keptTexts[keptTextSlot(t.key, t.lowerCase)];
        if (slot.chars && slot.key[0] == t.key[0] && slot.key[1] == t.key[1] && slot.lower == t.lowerCase)
            return QString(QStringPrivate(nullptr, const_cast<char16_t*>(slot.chars), slot.size));
    }
    return tokenTextFound(t);
}

// Token::reserved() of an identifier: a keyed word not numbered is none, since every reserved word of
// at most 16 characters is numbered; answered here without the call.
[[gnu::always_inline]] inline bool reservedIdent(const Token& t)
{
    // For example, a keyed word with word == 0 answers false at once; a numbered word, or one too
    // long to be keyed, asks Token::reserved().
    return (t.word != 0 || !t.keyed) && t.reserved();
}

ExprPtr newExpr(Expr::Kind kind, int line)
{
    // Only kind and line are set; start and end are left to the caller, as primary() and binary()
    // fill them in.
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = line;
    return e;
}

} // namespace

// Lexes ahead at once: fill(0) makes the first token current, so a lexical error in that token is
// thrown from the constructor.
Parser::Parser(const QString& batch, bool quotedIdentifier)
    : m_text(batch), m_lexer(batch, quotedIdentifier), m_quotedIdentifier(quotedIdentifier)
{
    fill(0);
}

// Makes token i available unless the lexer has already reached the end. It asks for the missing
// tokens plus m_ahead more, and m_ahead roughly doubles on each call up to kReadAhead. With 5
// tokens held, i = 5 and m_ahead = 3, it asks for 4 tokens and then sets m_ahead to 7.
void Parser::fill(std::size_t i) const
{
    if (m_count > i || m_lexed)
        return;
    // A lexical error met on an earlier read was held back; it surfaces only now that a token past
    // the last good one is wanted.
    if (m_lexError)
        std::rethrow_exception(m_lexError);
    try {
        // read() returns false once the text is used up; m_lexed then stops all further reads.
        m_lexed = !m_lexer.read(m_tokens, i + 1 - m_count + m_ahead);
    } catch (const SqlError&) {
        m_count = m_tokens.size();
        if (m_pos < m_count)
            m_current = &m_tokens[m_pos];
        if (m_count <= i)
            throw;
        m_lexError = std::current_exception();
        return;
    }
    m_count = m_tokens.size();
    if (m_pos < m_count)
        m_current = &m_tokens[m_pos];
    // After a statement read elsewhere, reading ahead starts small again: the next may be too.
    m_ahead = std::min(kReadAhead, 2 * m_ahead + 1);
}

// Moves one token on, lexing first if the next token is not held. On the last token held it stays
// where it is, so the position never passes the end.
void Parser::stepFilling()
{
    if (m_pos + 1 >= m_count)
        fill(m_pos + 1);
    if (m_pos + 1 < m_count)
        moveTo(m_pos + 1);
}

// Deep enough for any real script; SQLite's own parser gives up not far beyond
// the expression limit, and long ELSE IF chains nest one statement per branch.
constexpr int kMaxNesting = 100;
// Statements nest on a counter of their own, raised by statement() for each IF, WHILE or BEGIN
// body, so expression depth does not count against this limit.
constexpr int kMaxStatementNesting = 300;

// Opens one level on the statement counter or the expression counter. The check runs before the
// increment, so with kMaxNesting at 100 the 101st open level throws. A raised stop flag throws at
// any depth, which lets a long parse be cancelled between levels.
inline Parser::Nesting::Nesting(Parser& p, bool statement) : m_depth(statement ? p.m_statementDepth : p.m_depth)
{
    if ((p.m_stop && p.m_stop->load(std::memory_order_relaxed))
        || m_depth >= (statement ? kMaxStatementNesting : kMaxNesting)) [[unlikely]]
        p.stopNesting();
    ++m_depth;
}

// Cancellation is tested first, so a stop request is reported as a cancellation and not as
// nesting. m_tooDeep counts nesting failures, which lets the speculative query reads tell a
// failure of depth from one of syntax.
void Parser::stopNesting()
{
    if (m_stop && m_stop->load(std::memory_order_relaxed))
        throw err::cancelled(peek().line);
    ++m_tooDeep;
    throw err::nestedTooDeeply(peek().line);
}

// Past the tokens held, once the lexer is finished, the last token held is returned, so peeking
// far ahead near the end of the text stays in range.
const Token& Parser::peekFilling(std::size_t i) const
{
    fill(i);
    return i < m_count ? m_tokens[i] : m_tokens.back();
}

// Never returns: it throws a syntax error naming the token. For example, "SELECT * FROM" fails at
// the end token, so the error names FROM, in the keyword form because FROM is reserved. A binary
// token is shown with 0x because its text holds only the hex digits, which primary() decodes with
// fromHex.
void Parser::fail(const Token& at) const
{
    const Token* t = &at;
    // At the end of the text the server names the last token it read.
    if (t->kind == Tok::End && m_tokens.size() > 1)
        t = &m_tokens[m_tokens.size() - 2];
    // When no token is held before the end, there is nothing to name.
    if (t->kind == Tok::End)
        throw err::syntaxNear(t->line, QString());
    if (t->kind == Tok::Ident && t->reserved())
        throw err::syntaxNearKeyword(t->line, t->text());
    QString shown = t->text();
    if (t->kind == Tok::Binary)
        shown = QStringLiteral("0x") + shown;
    throw err::syntaxNear(t->line, shown);
}

// True at the end of the text, at a semicolon, or at any word that starts a statement. Optional
// trailing parts, such as SETUSER's user and RETURN's value, are read only when this is false.
bool Parser::atStatementEnd() const
{
    const Token& t = peek();
    return t.kind == Tok::End || t.isOp(";") || startsStatement(t);
}

// ---- batch and statements ----------------------------------------------------

Batch Parser::parseBatch()
{
    // Reads every statement, then moves out the databases and procedures named along the way.
    // moduleBody() may have cut these lists back, so they are taken only after the last statement.
    Batch b;
    b.text = m_text;
    while (StmtPtr s = nextStatement())
        b.statements.push_back(std::move(s));
    b.named = std::move(m_named);
    return b;
}

// Returns null at the end of the batch and checks GOTO targets the first time it does so, since a
// GOTO may name a label declared after it. m_first is true only for the batch's first statement,
// which alone may be a CREATE PROCEDURE and the like, or a bare procedure name.
StmtPtr Parser::nextStatement()
{
    while (acceptOp(";")) {
    }
    if (atEnd()) {
        if (!std::exchange(m_finished, true))
            checkLabels();
        return nullptr;
    }
    m_noQueryAt.clear(); // positions move with the tokens dropped below
    m_derivedAt.clear();
    StmtPtr s = statement(std::exchange(m_first, false));
    // Only the last token read is looked at again.
    if (m_pos > 1) {
        m_tokens.drop_front(m_pos - 1);
        m_count -= m_pos - 1;
        m_pos = 1;
    }
    return s;
}

// The first token of the next statement, with semicolons skipped, without reading it.
const Token& Parser::upcoming()
{
    while (acceptOp(";")) {
    }
    return peek();
}

// Throws away every token held and restarts the lexer at `last` and `line`. The read-ahead, any
// held lexical error and the memos are reset, and the restart never counts as the batch's first
// statement. Position 0 becomes the first token lexed there and reading goes on from position 1,
// the same shape nextStatement() leaves after its trim.
void Parser::resumeAt(int last, int line)
{
    m_tokens.drop_front(m_count);
    m_count = 0;
    m_pos = 0;
    m_lexed = false;
    m_lexError = nullptr;
    m_ahead = 0;
    m_first = false;
    m_noQueryAt.clear();
    m_derivedAt.clear();
    m_lexer.moveTo(last, line);
    fill(1);
    if (m_count > 1)
        moveTo(1);
}

// Reads one statement of any kind, dispatching on its first token. It saves the enclosing
// statement's note and rule marks around the read, so the statement gets only what arose inside it
// and the outer values come back afterwards. Its text span runs from its first token to the end of
// the last token read.
StmtPtr Parser::statement(bool firstInBatch)
{
    const Nesting nesting(*this, true);
    while (acceptOp(";")) {
    }
    const Token& t = peek();
    const int start = t.start;
    const int line = t.line;
    const QString outerNote = std::exchange(m_note, QString());
    const int outerNoteLine = m_noteLine;
    const int outerMarks = std::exchange(m_ruleMarks, 0);
    StmtPtr s;
    // A statement may open with parentheses around a query, as in "(SELECT 1) UNION SELECT 2"; a
    // parenthesis before anything else fails below.
    if (t.isOp("(") && startsQuery()) {
        s = selectStatement();
    } else if (t.kind == Tok::Ident && peek(1).isOp(":") && !t.reserved()) {
        auto l = std::make_unique<LabelStatement>();
        l->label = next().text(); // runs as nothing; GOTO goes to it
        next();
        for (const auto& [name, at] : m_labels)
            if (compareText(name, l->label) == 0)
                throw SqlError(132, 15, line,
                               QStringLiteral("The label '%1' has already been declared. Label names must be unique "
                                              "within a query batch or stored procedure.")
                                   .arg(l->label),
                               true, 1);
        // Recorded for checkLabels(), which runs at the end of the batch.
        m_labels.emplace_back(l->label, line);
        s = std::move(l);
    } else if (t.kind == Tok::Ident) {
        // UPDATE STATISTICS is tested before plain UPDATE, which would otherwise take it.
        if (t.isWord("SELECT"))
            s = selectStatement();
        else if (t.isWord("INSERT"))
            s = insertStatement();
        else if (t.isWord("UPDATE") && peek(1).isWord("STATISTICS"))
            s = databaseStatement("STATISTICS");
        else if (t.isWord("UPDATE"))
            s = updateStatement();
        else if (t.isWord("DELETE"))
            s = deleteStatement();
        else if (t.isWord("CREATE"))
            s = createStatement(firstInBatch);
        else if (t.isWord("ALTER"))
            s = alterStatement(firstInBatch);
        else if (t.isWord("DROP"))
            s = dropStatement();
        else if (t.isWord("USE")) {
            next();
            auto u = std::make_unique<UseStatement>();
            u->database = name();
            // Recorded so that the batch's named databases include it.
            namesDatabase(u->database);
            s = std::move(u);
        } else if (t.isWord("PRINT")) {
            next();
            auto p = std::make_unique<PrintStatement>();
            p->value = expression();
            s = std::move(p);
        } else if (t.isWord("SET"))
            s = setStatement();
        else if (t.isWord("DECLARE"))
            s = declareStatement();
        else if (t.isWord("IF"))
            s = ifStatement();
        else if (t.isWord("BEGIN"))
            s = beginStatement();
        else if (t.isWord("COMMIT"))
            s = tranStatement(Stmt::Kind::CommitTran);
        else if (t.isWord("ROLLBACK"))
            s = tranStatement(Stmt::Kind::RollbackTran);
        else if (t.isWord("SAVE"))
            s = tranStatement(Stmt::Kind::SaveTran);
        else if (t.isWord("GRANT") || t.isWord("DENY") || t.isWord("REVOKE"))
            s = permissionStatement();
        else if (t.isWord("WHILE"))
            s = whileStatement();
        else if (t.isWord("CHECKPOINT"))
            s = databaseStatement("CHECKPOINT");
        else if (t.isWord("RECONFIGURE"))
            s = databaseStatement("RECONFIGURE");
        else if (t.isWord("SETUSER")) {
            next();
            auto su = std::make_unique<SetuserStatement>();
            if (!atStatementEnd()) {
                su->user = expression();
                if (acceptWord("WITH")) {
                    expectWord("NORESET");
                    su->noReset = true;
                }
            }
            s = std::move(su);
        }
        else if (t.isWord("OPEN") || t.isWord("CLOSE") || t.isWord("FETCH") || t.isWord("DEALLOCATE"))
            s = cursorStatement();
        else if (t.isWord("GOTO")) {
            next();
            auto g = std::make_unique<GotoStatement>();
            g->label = name();
            // Checked only at the end of the batch, since the label may come later.
            m_gotos.emplace_back(g->label, line);
            s = std::move(g);
        } else if (t.isWord("BREAK") || t.isWord("CONTINUE")) {
            next();
            // m_loopDepth counts the WHILE bodies being read, so BREAK and CONTINUE are refused
            // outside a loop, even inside BEGIN ... END.
            if (m_loopDepth == 0)
                throw SqlError(t.isWord("BREAK") ? 135 : 136, 15, t.line,
                               QStringLiteral("Cannot use a %1 statement outside the scope of a WHILE statement.").arg(t.text().toUpper()),
                               true, 1);
            s = std::make_unique<Stmt>(t.isWord("BREAK") ? Stmt::Kind::Break : Stmt::Kind::Continue);
        } else if (t.isWord("TRUNCATE")) {
            next();
            expectWord("TABLE");
            auto tr = std::make_unique<TruncateStatement>();
            tr->table = multiName();
            s = std::move(tr);
        } else if (t.isWord("WAITFOR")) {
            next();
            auto wf = std::make_unique<WaitforStatement>();
            // WAITFOR needs TIME or DELAY before its value.
            wf->time = acceptWord("TIME");
            if (!wf->time && !acceptWord("DELAY"))
                fail();
            wf->value = expression();
            s = std::move(wf);
        }
        else if (t.isWord("EXEC") || t.isWord("EXECUTE"))
            s = execStatement(true);
        else if (t.isWord("RAISERROR"))
            s = raiserrorStatement();
        else if (t.isWord("RETURN")) {
            next();
            auto r = std::make_unique<ReturnStatement>();
            if (!atStatementEnd()) {
                // Not in a trigger nor in a function that returns a table.
                if (m_module != ModuleType::Procedure && (m_module != ModuleType::Function || !m_returnTable.isEmpty()))
                    throw SqlError(178, 15, t.line,
                                   QStringLiteral("A RETURN statement with a return value cannot be used in this "
                                                  "context."),
                                   true, 1);
                r->value = expression();
            }
            s = std::move(r);
        } else if (t.isWord("BULK") && peek(1).isWord("INSERT")) {
            // BULK INSERT is two words: the first is taken here, and otherStatement() takes INSERT
            // as its first word while noting the pair.
            next();
            s = otherStatement(QStringLiteral("BULK INSERT"));
        } else if (startsStatement(t) && !t.isWord("ELSE") && !t.isWord("END"))
            s = otherStatement(t.text().toUpper());
        else if (firstInBatch && !t.reserved())
            s = execStatement(false);
        else
            fail();
    } else if (t.kind == Tok::QuotedIdent && firstInBatch) {
        // At the start of a batch, a bare name, quoted or not, is a procedure to run, as with
        // "sp_who" alone; later in the batch it would be a syntax error.
        s = execStatement(false);
    } else {
        fail();
    }
    // Every branch above either sets `s` or throws.
    s->line = line;
    s->start = start;
    // The token before the current one is the statement's last; position 0 is used when nothing
    // comes before.
    const Token& last = m_tokens[m_pos > 0 ? m_pos - 1 : 0];
    s->end = last.start + last.length;
    // The note raised while reading this statement goes with it. Nested statements empty and
    // restore the note themselves, so a feature met inside a nested statement is reported by that
    // statement and not by its parent.
    s->unsupported = std::exchange(m_note, outerNote);
    s->unsupportedLine = std::exchange(m_noteLine, outerNoteLine);
    // m_ruleMarks counts the ORDER BY, GROUP BY and aggregate calls read inside this statement;
    // checkQueryRules is told whether there were any.
    checkQueryRules(*s, m_ruleMarks != 0);
    m_ruleMarks = outerMarks;
    return s;
}

// Runs once, after the last statement. Each GOTO's label must be declared somewhere in the batch,
// before or after the GOTO, compared as compareText compares. The first missing label throws, with
// the GOTO's line.
void Parser::checkLabels() const
{
    for (const auto& [name, line] : m_gotos) {
        bool found = false;
        for (const auto& label : m_labels)
            found = found || compareText(label.first, name) == 0;
        if (!found)
            throw SqlError(133, 15, line,
                           QStringLiteral("A GOTO statement references the label '%1' but the label has not been "
                                          "declared.")
                               .arg(name),
                           true, 1);
    }
}

// Only the first unsupported feature is kept. statement() empties the note at the start of each
// statement, so each statement reports the first feature met within it.
void Parser::note(int line, const QString& what)
{
    if (m_note.isEmpty()) {
        m_note = what;
        m_noteLine = line;
    }
}

// A table variable is noted unless it is the return table of the function being read, compared
// without case.
void Parser::tableVariable(const Token& t)
{
    if (m_returnTable.isEmpty() || t.view().compare(m_returnTable, Qt::CaseInsensitive) != 0)
        note(t.line, QStringLiteral("table variables"));
}

// Reads a balanced parenthesised group without building anything; reaching the end of the text
// inside it is a syntax error.
void Parser::skipParenthesised()
{
    expectOp("(");
    int depth = 1;
    while (depth > 0) {
        if (atEnd())
            fail();
        const Token& t = next();
        if (t.isOp("("))
            ++depth;
        else if (t.isOp(")"))
            --depth;
    }
}

// Reads a statement the engine does not run, notes its first word, and builds an empty
// OtherStatement.
StmtPtr Parser::otherStatement(const QString& what)
{
    const Token& first = next();
    note(first.line, what);
    // Statements the engine never runs (DBCC, KILL, ALTER TABLE, ...): their
    // words are taken up to the next statement.
    while (!atEnd() && !peek().isOp(";") && !(startsStatement(peek()) && !peek().isWord("ALTER"))) {
        // Parenthesised groups are skipped whole, so a statement word inside parentheses does not
        // end the statement.
        if (peek().isOp("("))
            skipParenthesised();
        else
            next();
    }
    return std::make_unique<OtherStatement>();
}

StmtPtr Parser::selectStatement()
{
    auto s = std::make_unique<SelectStatement>();
    s->select = selectQuery();
    // FOR UPDATE belongs only to a cursor's query; cursorDefinition() reads the same query and
    // takes FOR UPDATE itself.
    if (peek().isWord("FOR") && peek(1).isWord("UPDATE")) {
        const int line = peek().line;
        throw SqlError(1003, 15, line,
                       QStringLiteral("Line %1: FOR UPDATE clause allowed only for DECLARE CURSOR.").arg(line), true, 1);
    }
    return s;
}

// Reads a full query: union terms, then ORDER BY, COMPUTE, FOR XML or FOR BROWSE, and OPTION.
// unions[i] holds the operator between parts[i] and parts[i + 1]. A lone parenthesised term
// without ORDER BY, such as "(SELECT a FROM t)", yields that inner query rather than one wrapping
// it.
SelectPtr Parser::selectQuery()
{
    const Nesting nesting(*this);
    auto q = std::make_unique<SelectStmt>();
    q->line = peek().line;
    queryTerm(*q);
    while (peek().isWord("UNION")) {
        next();
        q->unions.push_back(acceptWord("ALL") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION"));
        queryTerm(*q);
    }
    if (acceptWord("ORDER")) {
        expectWord("BY");
        // ORDER BY counts toward the statement's rule marks.
        ++m_ruleMarks;
        do {
            OrderItem o;
            o.expr = expression();
            if (acceptWord("DESC"))
                o.desc = true;
            else
                acceptWord("ASC");
            q->orderBy.push_back(std::move(o));
        } while (acceptOp(","));
    }
    // COMPUTE is read for its syntax and noted; its expressions are thrown away.
    while (peek().isWord("COMPUTE")) {
        note(next().line, QStringLiteral("COMPUTE"));
        do
            expression();
        while (acceptOp(","));
        if (acceptWord("BY"))
            do
                expression();
            while (acceptOp(","));
    }
    if (peek().isWord("FOR") && (peek(1).isWord("XML") || peek(1).isWord("BROWSE"))) {
        const int line = next().line;
        // For example, "FOR XML AUTO, ELEMENTS" keeps AUTO with elements, while "FOR XML RAW,
        // XMLDATA" records the refusal "FOR XML RAW XMLDATA" and clears the mode. Once one word
        // has been refused, later words set nothing.
        if (next().isWord("XML")) {
            // RAW, AUTO and EXPLICIT run (Session.cpp); XMLDATA and the rest are refused.
            QString refused;
            do {
                if (peek().kind != Tok::Ident || peek().reserved())
                    fail();
                const QString word = next().text().toUpper();
                if (q->forXml.isEmpty() && refused.isEmpty()
                    && (word == u"RAW" || word == u"AUTO" || word == u"EXPLICIT"))
                    q->forXml = word;
                else if (word == u"ELEMENTS" && q->forXml == u"AUTO")
                    q->xmlElements = true;
                else if (word == u"BINARY" && peek().isWord("BASE64"))
                    q->xmlBase64 = true;
                else if (refused.isEmpty())
                    refused = QStringLiteral("FOR XML ") + (q->forXml.isEmpty() ? word : q->forXml + u' ' + word);
                // A BASE64 that follows is taken here, whatever the word before it set.
                if (peek().kind == Tok::Ident && peek().isWord("BASE64"))
                    next();
            } while (acceptOp(","));
            if (!refused.isEmpty()) {
                q->forXml.clear();
                note(line, refused);
            }
        } else {
            note(line, QStringLiteral("FOR BROWSE"));
        }
    }
    if (peek().isWord("OPTION")) {
        note(next().line, QStringLiteral("OPTION"));
        skipParenthesised();
    }
    // A query that is one parenthesised query with its ORDER BY is that query.
    if (q->parts.size() == 1 && q->parts.front().nested && q->orderBy.empty())
        return std::move(q->parts.front().nested);
    return q;
}

// Called just after an opening parenthesis. It returns the query inside the parenthesis, or null
// when the parenthesis holds something else; the caller then reads an expression from the same
// place.
SelectPtr Parser::queryInParentheses()
{
    if (peek().isWord("SELECT"))
        return selectQuery();
    if (!startsQuery())
        return nullptr;
    // "((SELECT 1) UNION (SELECT 2))" or "((SELECT 1) + 1)": the query is tried first.
    const std::size_t pos = m_pos;
    // A try that already failed at this position is not repeated. A syntax failure is recorded
    // with depth 0 and stops every later try there; a failure at the nesting limit stops only
    // tries at the same or a greater depth.
    for (const auto& [at, depth] : m_noQueryAt)
        if (at == pos && depth <= m_depth)
            return nullptr;
    const QString noteBefore = m_note;
    const int noteLineBefore = m_noteLine;
    const int tooDeepBefore = m_tooDeep;
    // A query counts only if the closing parenthesis follows it. In "((SELECT 1) + 1)" the query
    // read is followed by +, so the outer parenthesis holds no query.
    try {
        SelectPtr q = selectQuery();
        if (peek().isOp(")"))
            return q;
    } catch (const SqlError&) {
    }
    // On failure the position and the note go back to what they were before the try.
    moveTo(pos);
    m_note = noteBefore;
    m_noteLine = noteLineBefore;
    // A query that met a nesting limit may still be one less deep.
    m_noQueryAt.emplace_back(pos, m_tooDeep == tooDeepBefore ? 0 : m_depth);
    return nullptr;
}

// Looks past any number of opening parentheses from `ahead`, reading no token: "((SELECT" starts a
// query, "((a" does not.
bool Parser::startsQuery(int ahead) const
{
    while (peek(ahead).isOp("("))
        ++ahead;
    return peek(ahead).isWord("SELECT");
}

// Reads one operand of UNION, merging a parenthesised query into `q` when that changes nothing.
// "(SELECT 1 UNION SELECT 2) UNION SELECT 3" becomes three parts with two UNIONs. In "SELECT 1
// UNION (SELECT 2 UNION ALL SELECT 3)" the group stays one nested part, because flattening it
// would change which UNION applies first.
void Parser::queryTerm(SelectStmt& q)
{
    if (!peek().isOp("(")) {
        querySpec(q.parts.emplace_back());
        return;
    }
    const int line = next().line;
    SelectPtr inner = selectQuery();
    expectOp(")");
    // Without ORDER BY, a single query, or a UNION standing first, reads the same without its parentheses.
    if (inner->orderBy.empty() && (q.parts.empty() || inner->parts.size() == 1)) {
        for (std::size_t i = 0; i < inner->parts.size(); ++i) {
            if (i > 0)
                q.unions.push_back(inner->unions[i - 1]);
            q.parts.push_back(std::move(inner->parts[i]));
        }
        return;
    }
    QuerySpec nested;
    nested.line = line;
    nested.nested = std::move(inner);
    q.parts.push_back(std::move(nested));
}

// Reads one SELECT block: TOP, the select list, INTO, FROM, WHERE, GROUP BY and HAVING.
void Parser::querySpec(QuerySpec& q)
{
    // CASE expressions nest within one query; a subquery begins again.
    const int outerCases = std::exchange(m_caseDepth, 0);
    // The guard puts the outer count back however this function returns, errors included.
    const auto restoreCases = qScopeGuard([&] { m_caseDepth = outerCases; });
    q.line = peek().line;
    expectWord("SELECT");
    if (acceptWord("DISTINCT"))
        q.distinct = true;
    else
        acceptWord("ALL");
    // TOP takes only a number token, typed int for an integer and float for a decimal or a float.
    if (acceptWord("TOP")) {
        const Token& n = peek();
        if (n.kind != Tok::Integer && n.kind != Tok::Decimal && n.kind != Tok::Float)
            fail();
        auto lit = newExpr(Expr::Kind::Literal, n.line);
        lit->value = n.text();
        lit->literalType = n.kind == Tok::Integer ? QStringLiteral("int") : QStringLiteral("float");
        next();
        q.top = std::move(lit);
        if (acceptWord("PERCENT"))
            q.topPercent = true;
        if (peek().isWord("WITH") && peek(1).isWord("TIES")) {
            next();
            next();
            q.withTies = true;
        }
    }
    do {
        SelectItem& item = q.items.emplace_back();
        const Token& t = peek();
        // Items come in four forms: *, name.*, @v = expression, and alias = expression. Anything
        // else is an expression with an optional alias after it.
        if (t.isOp("*")) {
            next();
            item.star = true;
        } else if (t.isName() && peek(1).isOp(".")) {
            // q.* or a qualified expression: look for ". *" after the name parts.
            int k = 0;
            // Steps over name-dot pairs two tokens at a time: for "t.*" k ends at 2 on the star,
            // for "s.t.*" at 4. A name whose dots lead to anything but a star is an ordinary
            // expression.
            while (peek(k).isName() && peek(k + 1).isOp("."))
                k += 2;
            if (peek(k).isOp("*")) {
                MultiName n;
                n.line = t.line;
                // Reads k / 2 name parts, each with its dot, so that the position ends on the
                // star.
                for (const std::size_t end = m_pos + static_cast<std::size_t>(k); m_pos < end;) {
                    n.parts << name();
                    expectOp(".");
                }
                next(); // *
                item.star = true;
                item.starOf = n;
            }
        }
        if (!item.star) {
            // "@v = expression" assigns to the variable instead of returning a column.
            if (t.kind == Tok::Variable && peek(1).isOp("=")) {
                item.assignTo = tokenText(next());
                next();
                item.expr = expression();
            } else if ((t.kind == Tok::QuotedIdent || t.kind == Tok::String
                        || (t.kind == Tok::Ident && !reservedIdent(t)))
                       && peek(1).isOp("=")) {
                // "name = expression" names the column. A quoted name goes through name(), so an
                // empty one is refused; a string or a plain word is taken as written.
                item.alias = t.kind == Tok::QuotedIdent ? name() : next().text();
                item.hasAlias = true;
                next();
                item.expr = expression();
            } else {
                item.expr = expression();
                const QString a = alias();
                if (!a.isNull()) {
                    item.alias = a;
                    item.hasAlias = true;
                }
            }
        }
    } while (acceptOp(","));
    // SELECT ... INTO names a table to be made from the result.
    if (acceptWord("INTO"))
        q.into = multiName();
    if (acceptWord("FROM"))
        q.from = fromList();
    if (acceptWord("WHERE"))
        q.where = condition();
    if (acceptWord("GROUP")) {
        expectWord("BY");
        // GROUP BY counts toward the statement's rule marks, as ORDER BY does.
        ++m_ruleMarks;
        if (acceptWord("ALL"))
            q.groupByAll = true;
        do
            q.groupBy.push_back(expression());
        while (acceptOp(","));
        if (peek().isWord("WITH") && (peek(1).isWord("CUBE") || peek(1).isWord("ROLLUP"))) {
            next();
            q.withGroups = next().text().toUpper();
            // The limit of 10 grouping expressions is checked here for CUBE.
            if (q.withGroups == u"CUBE" && q.groupBy.size() > 10)
                throw SqlError(10706, 15, q.line,
                               QStringLiteral("Too many expressions are specified in the GROUP BY clause. The maximum "
                                              "number is 10 when either CUBE or ROLLUP is specified."),
                               true, 1);
        }
    }
    if (acceptWord("HAVING"))
        q.having = condition();
}

// Reads an optional alias, with or without AS, and accepts a string literal as an alias too. It
// returns a null string when there is none, which callers tell apart with isNull(). AS with no
// name after it is a syntax error.
QString Parser::alias()
{
    const bool as = acceptWord("AS");
    const Token& t = peek();
    if (t.kind == Tok::QuotedIdent)
        return name(); // refuses [], as the server does
    if (t.kind == Tok::String || (t.kind == Tok::Ident && !reservedIdent(t)))
        return tokenText(next());
    if (as)
        fail();
    return QString();
}

TableList Parser::fromList()
{
    TableList list;
    do
        list.push_back(tableRef());
    while (acceptOp(","));
    return list;
}

// Reads a table and any joins after it, building a left-deep tree: "a JOIN b ON x JOIN c ON y" is
// (a JOIN b) JOIN c. A chain of more than 256 joins throws the nesting error.
TableRefPtr Parser::tableRef()
{
    TableRefPtr left = tablePrimary();
    for (int joins = 0;; ++joins) {
        if (joins > 256) // the server's limit of tables in one query
            throw err::nestedTooDeeply(peek().line);
        const Token& t = peek();
        QString type;
        bool cross = false;
        // A bare JOIN is INNER; LEFT, RIGHT and FULL take an optional OUTER; a CROSS JOIN has no
        // ON.
        if (t.isWord("JOIN")) {
            type = QStringLiteral("INNER");
            next();
        } else if (t.isWord("INNER")) {
            next();
            expectWord("JOIN");
            type = QStringLiteral("INNER");
        } else if (t.isWord("LEFT") || t.isWord("RIGHT") || t.isWord("FULL")) {
            type = next().text().toUpper();
            acceptWord("OUTER");
            expectWord("JOIN");
        } else if (t.isWord("CROSS")) {
            next();
            expectWord("JOIN");
            type = QStringLiteral("CROSS");
            cross = true;
        } else {
            break;
        }
        auto j = std::make_unique<TableRef>();
        j->kind = TableRef::Kind::Join;
        j->line = t.line;
        j->joinType = type;
        j->left = std::move(left);
        // "a LEFT JOIN b JOIN c ON bc ON ab": a join before this one's ON is its right operand, as if
        // in parentheses (each ON closes the nearest join still open).
        // Only a join's right operand nests: a query's other tables count no level of their own, so that
        // trying a derived table as a query meets the nesting limit where it did.
        if (cross) {
            // A CROSS JOIN's right side is one table, so a join after it applies to the whole
            // chain read so far.
            j->right = tablePrimary();
        } else {
            const Nesting nesting(*this);
            j->right = tableRef();
        }
        if (!cross) {
            // The ON closes this join; when the right side held a join of its own, the inner
            // tableRef() has already used the nearer ON.
            expectWord("ON");
            j->on = condition();
        }
        left = std::move(j);
    }
    return left;
}

// Reads one table source: a parenthesised derived table or join, OPENROWSET(...), a table
// variable, a named table or a table-valued function call, followed by its alias and hints.
TableRefPtr Parser::tablePrimary()
{
    const Nesting nesting(*this);
    const Token& t = peek();
    if (t.isOp("(")) {
        next();
        // After the parenthesis comes a derived table when a query fills it, and otherwise a
        // parenthesised join chain such as "(a JOIN b ON x)".
        if (derivedTableAhead()) {
            auto d = std::make_unique<TableRef>();
            d->kind = TableRef::Kind::Derived;
            d->line = t.line;
            d->derived = selectQuery();
            expectOp(")");
            d->alias = alias();
            // A derived table must have an alias.
            if (d->alias.isNull())
                fail();
            // (SELECT a, b FROM t) AS d (x, y): the derived table's columns named anew.
            if (acceptOp("(")) {
                do
                    d->columnNames << name();
                while (acceptOp(","));
                expectOp(")");
            }
            return d;
        }
        TableRefPtr inner = tableRef();
        expectOp(")");
        return inner;
    }
    auto r = std::make_unique<TableRef>();
    r->kind = TableRef::Kind::Named;
    r->line = t.line;
    if (t.isWord("OPENROWSET") && peek(1).isOp("(")) { // read, and refused when the statement runs
        note(t.line, QStringLiteral("OPENROWSET"));
        r->name.parts << next().text();
        skipParenthesised();
        r->alias = alias();
        return r;
    }
    // A table variable is one token, never a multi-part name.
    if (t.kind == Tok::Variable) {
        r->name.parts << next().text();
    } else {
        r->name = multiName();
    }
    // "f(...)" after the name is a function's arguments, unless startsTableHints() sees hints, as
    // in "t (NOLOCK)".
    if (peek().isOp("(") && !startsTableHints()) {
        r->function = true;
        next();
        if (!peek().isOp(")"))
            do
                r->args.push_back(functionArgument());
            while (acceptOp(","));
        expectOp(")");
    }
    r->alias = alias();
    if (peek().isOp("(") || peek().isWord("WITH")) // what hints start with
        r->lockingHint = tableHints();
    return r;
}

namespace {

bool isTableHint(const Token& t)
{
    // Every hint word that tableHints() accepts; INDEX takes arguments of its own.
    static const char* hints[] = {"NOLOCK", "READUNCOMMITTED", "READCOMMITTED", "REPEATABLEREAD", "SERIALIZABLE",
                                  "HOLDLOCK", "UPDLOCK", "XLOCK", "TABLOCK", "TABLOCKX", "PAGLOCK", "ROWLOCK",
                                  "READPAST", "NOWAIT", "FASTFIRSTROW", "NOEXPAND", "INDEX"};
    static const WordSet set(hints);
    return set.contains(t);
}

} // namespace

// Called just after an opening parenthesis in a FROM clause. Without a second parenthesis the
// answer is plain: "(SELECT" is a derived table.
bool Parser::derivedTableAhead()
{
    if (!startsQuery())
        return false;
    if (!peek().isOp("("))
        return true;
    // "((SELECT ...) AS x JOIN ...)" is a join whose first table is derived, "((SELECT ...) UNION ...) AS d"
    // one query: the query is tried first, once per position (a try within a try would double at each level).
    const std::size_t pos = m_pos;
    // The answer for a position is remembered for the rest of the statement, so nested parentheses
    // cost one try each instead of one try per level of each enclosing try.
    for (const auto& [at, query] : m_derivedAt)
        if (at == pos)
            return query;
    const QString noteBefore = m_note;
    const int noteLineBefore = m_noteLine;
    const int tooDeepBefore = m_tooDeep;
    bool query = false;
    try {
        // The query read here is thrown away; tablePrimary() reads it again once the answer is
        // known.
        selectQuery();
        query = peek().isOp(")");
    } catch (const SqlError&) {
    }
    moveTo(pos);
    m_note = noteBefore;
    m_noteLine = noteLineBefore;
    if (m_tooDeep == tooDeepBefore) // one that met a nesting limit may be read less deep
        m_derivedAt.emplace_back(pos, query);
    return query;
}

// Decides from up to three tokens without reading any. "WITH (" is hints, and so is "(" followed
// by a hint word. "(word)" or "(word," with a plain unreserved word also counts as hints, which
// tableHints() then refuses when the word is no hint. "f(1)" and "f(@x)" are calls.
bool Parser::startsTableHints() const
{
    // "t (NOLOCK)": a word in parentheses after a table is a hint; a table
    // function's arguments are constants and variables.
    if (peek().isWord("WITH"))
        return peek(1).isOp("(");
    if (!peek().isOp("("))
        return false;
    const Token& t = peek(1);
    if (t.kind != Tok::Ident)
        return false;
    if (isTableHint(t))
        return true;
    return !t.reserved() && (peek(2).isOp(")") || peek(2).isOp(","));
}

// Reads table hints if there are any. It returns true when at least one of them is a locking hint
// from the list below. A reserved word is a syntax error, and any other unknown word raises error
// 321 naming it.
bool Parser::tableHints()
{
    if (!startsTableHints())
        return false;
    acceptWord("WITH");
    expectOp("(");
    static const char* lockingHints[] = {"UPDLOCK", "XLOCK", "HOLDLOCK", "TABLOCK", "TABLOCKX", "REPEATABLEREAD",
                                         "SERIALIZABLE"};
    static const WordSet locking(lockingHints);
    bool locks = false;
    // Hints may be separated by commas or by spaces alone, as in "(NOLOCK READPAST)"; the loop
    // stops at the first token that is neither.
    do {
        const Token& h = peek();
        if (h.kind != Tok::Ident)
            fail();
        if (!isTableHint(h)) {
            if (h.reserved())
                fail();
            throw SqlError(321, 15, h.line, QStringLiteral("%1 is not a recognized table hints option.").arg(h.text()),
                           true);
        }
        locks = locks || locking.contains(h);
        next();
        // INDEX takes "= id" or "(id, ...)", each id an index number or a name; all of them are
        // read and dropped.
        if (h.isWord("INDEX")) {
            if (acceptOp("=")) {
                if (peek().kind == Tok::Integer)
                    next();
                else
                    name();
            } else {
                expectOp("(");
                do {
                    if (peek().kind == Tok::Integer)
                        next();
                    else
                        name();
                } while (acceptOp(","));
                expectOp(")");
            }
        }
    } while (acceptOp(",") || (peek().kind == Tok::Ident && isTableHint(peek())));
    expectOp(")");
    return locks;
}

// Reads a dotted name of one to four parts. A part missing between two dots is kept as an empty
// string, so "master..x" gives master, empty, x. quotedAt records whether the last part read was a
// quoted name beginning with @. With `object`, a name of three or more parts records its third
// part from the end as a database: in "srv.db.dbo.t" that part is db.
MultiName Parser::multiName(bool object)
{
    MultiName n;
    const Token& t = peek();
    n.line = t.line;
    // Two parts are kept in place; a fifth and more are read, and refused after them.
    n.quotedAt = t.kind == Tok::QuotedIdent && t.view().startsWith(u'@');
    n.parts.append(name());
    while (peek().isOp(".")) {
        next();
        n.quotedAt = peek().kind == Tok::QuotedIdent && peek().view().startsWith(u'@');
        n.parts.append(peek().isOp(".") ? QString() : name()); // master..x
    }
    if (n.parts.size() > 4)
        fail();
    if (object && n.parts.size() > 2)
        namesDatabase(n.part(2));
    return n;
}

// Adds a database once, compared without case; an empty part, as in "..t", names none.
void Parser::namesDatabase(const QString& database)
{
    if (!database.isEmpty() && !m_named.databases.contains(database, Qt::CaseInsensitive))
        m_named.databases << database;
}

// Reads one name part: a quoted name, which may not be empty, or an unreserved word. Anything else
// is a syntax error, so fail() ends the function.
QString Parser::name()
{
    const Token& t = peek();
    if (t.kind == Tok::QuotedIdent) {
        if (t.view().isEmpty())
            throw SqlError(1038, 15, t.line,
                           QStringLiteral("Cannot use empty object or column names. Use a single space if necessary."),
                           true);
        return next().text();
    }
    if (t.kind == Tok::Ident && !reservedIdent(t))
        return tokenText(next());
    fail();
}

// Reads a type: its name in lower case, then an optional (n) or (p, s). "varchar(20)" sets length
// and precision to 20; "decimal(10, 2)" sets precision 10, scale 2 and length -1. "double
// precision" is read as float, and a quoted name is accepted as a type.
TypeSpec Parser::typeSpec()
{
    TypeSpec ts;
    ts.line = peek().line;
    const Token& t = peek();
    if (t.kind != Tok::Ident && t.kind != Tok::QuotedIdent)
        fail();
    ts.name = next().text().toLower();
    if (ts.name == u"double" && acceptWord("PRECISION"))
        ts.name = QStringLiteral("float");
    if (acceptOp("(")) {
        const Token& a = peek();
        if (a.kind != Tok::Integer)
            fail();
        ts.length = ts.precision = next().view().toInt();
        if (acceptOp(",")) {
            const Token& b = peek();
            if (b.kind != Tok::Integer)
                fail();
            ts.scale = next().view().toInt();
            ts.length = -1;
        }
        expectOp(")");
    }
    return ts;
}

// Reads INSERT [INTO] table [(columns)] followed by one of four sources: a single VALUES row, a
// query, DEFAULT VALUES or an EXEC.
StmtPtr Parser::insertStatement()
{
    auto s = std::make_unique<InsertStatement>();
    expectWord("INSERT");
    acceptWord("INTO");
    if (peek().kind == Tok::Variable) {
        s->table.parts << next().text();
    } else {
        s->table = multiName();
    }
    // "INSERT t (SELECT ...)" has a parenthesised query here, not a column list.
    if (peek().isOp("(") && !startsQuery()) {
        next();
        // Gathered first: the list is made once, of its size.
        QVarLengthArray<QString, 16> columns;
        do
            columns.push_back(name());
        while (acceptOp(","));
        expectOp(")");
        s->columns.reserve(columns.size());
        for (QString& c : columns)
            s->columns.append(std::move(c));
    }
    if (acceptWord("VALUES")) {
        expectOp("(");
        std::vector<ExprPtr> row;
        row.reserve(s->columns.isEmpty() ? 8 : static_cast<std::size_t>(s->columns.size()));
        do {
            // A DEFAULT value is kept as a null entry in the row, which is sized for one value per
            // listed column, or 8 when there is no list.
            if (acceptWord("DEFAULT"))
                row.push_back(nullptr);
            else
                row.push_back(expression());
        } while (acceptOp(","));
        expectOp(")");
        s->rows.push_back(std::move(row));
    } else if (startsQuery()) {
        s->select = selectQuery();
    } else if (peek().isWord("DEFAULT")) {
        next();
        expectWord("VALUES");
        s->defaultValues = true;
    } else if (peek().isWord("EXEC") || peek().isWord("EXECUTE")) {
        const Token& exec = peek();
        // Rows from a procedure cannot go into a table variable.
        if (s->table.tableVariable())
            throw SqlError(197, 15, exec.line,
                           QStringLiteral("EXECUTE cannot be used as a source when inserting into a table variable."),
                           true, 1);
        // The EXEC's position is set here because it is not read through statement(), which sets
        // the position of the statements it reads.
        s->exec = execStatement(true);
        s->exec->line = exec.line;
        s->exec->start = exec.start;
    } else {
        fail();
    }
    return s;
}

// Reads UPDATE table [hints] SET assignments, then FROM and WHERE; UPDATE TOP is refused at once.
StmtPtr Parser::updateStatement()
{
    auto s = std::make_unique<UpdateStatement>();
    expectWord("UPDATE");
    if (peek().isWord("TOP"))
        throw err::unsupported(peek().line, QStringLiteral("UPDATE TOP"));
    if (peek().kind == Tok::Variable) {
        s->table.parts << next().text();
    } else {
        s->table = multiName();
    }
    tableHints();
    expectWord("SET");
    do {
        Assignment a;
        if (peek().kind == Tok::Variable) {
            a.variable = tokenText(next());
            // Looks past a possibly dotted column after "@v =". In "SET @v = c = c + 1" token 1 is
            // c and token 2 is =, so the value goes to both @v and column c. In "SET @v = c + 1"
            // the token after c is +, so only @v is set.
            int k = 1; // "@v = column =": the column too
            while (peek(k).isName() && peek(k + 1).isOp("."))
                k += 2;
            if (peek().isOp("=") && peek(k).isName() && peek(k + 1).isOp("=")) {
                next();
                a.column = multiName(false);
            }
        } else {
            a.column = multiName(false);
        }
        expectOp("=");
        // SET column = DEFAULT is allowed, but a variable has no default, so SET @v = DEFAULT
        // fails.
        if (acceptWord("DEFAULT")) {
            if (!a.variable.isEmpty())
                fail();
        } else {
            a.value = expression();
        }
        s->assignments.push_back(std::move(a));
    } while (acceptOp(","));
    fromAndWhere(s->from, s->where, s->currentOf);
    return s;
}

// Reads the optional FROM and WHERE shared by UPDATE and DELETE. WHERE CURRENT OF [GLOBAL] cursor
// names a cursor's row instead of a condition, and the cursor may be a variable.
void Parser::fromAndWhere(TableList& from, ExprPtr& where, CurrentOf& currentOf)
{
    if (acceptWord("FROM"))
        from = fromList();
    if (acceptWord("WHERE")) {
        if (peek().isWord("CURRENT")) {
            next();
            expectWord("OF");
            currentOf.global = acceptWord("GLOBAL");
            if (peek().kind == Tok::Variable) {
                currentOf.cursor = next().text();
            } else {
                currentOf.cursor = name();
            }
            return;
        }
        where = condition();
    }
}

// DELETE [FROM] table, then its own optional FROM and WHERE; a table variable takes no hints.
// DELETE TOP is refused.
StmtPtr Parser::deleteStatement()
{
    auto s = std::make_unique<DeleteStatement>();
    expectWord("DELETE");
    if (peek().isWord("TOP"))
        throw err::unsupported(peek().line, QStringLiteral("DELETE TOP"));
    acceptWord("FROM");
    if (peek().kind == Tok::Variable) {
        s->table.parts << next().text();
    } else {
        s->table = multiName();
        tableHints();
    }
    fromAndWhere(s->from, s->where, s->currentOf);
    return s;
}

// Reads CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX after CREATE; clustered is set only when
// a word says so. PAD_INDEX and SORT_IN_TEMPDB are accepted and ignored, as is the filegroup after
// ON.
StmtPtr Parser::createIndexStatement()
{
    auto s = std::make_unique<CreateIndexStatement>();
    s->unique = acceptWord("UNIQUE");
    if (acceptWord("CLUSTERED"))
        s->clustered = true;
    else if (acceptWord("NONCLUSTERED"))
        s->clustered = false;
    expectWord("INDEX");
    indexHead(*s, true);
    if (acceptWord("WITH")) {
        do {
            if (acceptWord("FILLFACTOR")) {
                expectOp("=");
                if (peek().kind != Tok::Integer)
                    fail();
                s->fillFactor = next().view().toInt();
            } else if (acceptWord("IGNORE_DUP_KEY")) {
                s->ignoreDupKey = true;
            } else if (acceptWord("DROP_EXISTING")) {
                s->dropExisting = true;
            } else if (acceptWord("STATISTICS_NORECOMPUTE")) {
                s->noRecompute = true;
            } else if (!acceptWord("PAD_INDEX") && !acceptWord("SORT_IN_TEMPDB")) {
                fail();
            }
        } while (acceptOp(","));
    }
    if (acceptWord("ON"))
        name(); // the filegroup
    return s;
}

// name ON table (column [ASC | DESC], ...): the order only where `ordered`.
void Parser::indexHead(CreateIndexStatement& s, bool ordered)
{
    s.name = name();
    expectWord("ON");
    s.table = multiName();
    expectOp("(");
    do {
        CreateIndexStatement::Key k;
        k.column = name();
        if (ordered && acceptWord("DESC"))
            k.descending = true;
        else if (ordered)
            acceptWord("ASC");
        s.keys.push_back(k);
    } while (acceptOp(","));
    expectOp(")");
}

// CREATE STATISTICS name ON table (column, ...) [WITH [FULLSCAN | SAMPLE n {PERCENT | ROWS}] [,] [NORECOMPUTE]]
StmtPtr Parser::createStatisticsStatement()
{
    expectWord("STATISTICS");
    auto s = std::make_unique<CreateIndexStatement>();
    s->statistics = true;
    indexHead(*s, false);
    // Each option may appear once: one of FULLSCAN and SAMPLE, plus NORECOMPUTE, with optional
    // commas between them. A repeat such as "WITH FULLSCAN, FULLSCAN" fails, and the sample size
    // is read and dropped.
    if (acceptWord("WITH")) {
        bool sampled = false;
        do {
            if (!sampled && acceptWord("FULLSCAN")) {
                sampled = true;
            } else if (!sampled && acceptWord("SAMPLE")) {
                if (peek().kind != Tok::Integer)
                    fail();
                next();
                if (!acceptWord("PERCENT"))
                    expectWord("ROWS");
                sampled = true;
            } else if (!s->noRecompute && acceptWord("NORECOMPUTE")) {
                s->noRecompute = true;
            } else {
                fail();
            }
            acceptOp(",");
        } while (!atStatementEnd()
                 && (peek().isWord("FULLSCAN") || peek().isWord("SAMPLE") || peek().isWord("NORECOMPUTE")));
    }
    return s;
}

// CREATE has been read (create names it), and the word after it chooses the statement. Modules,
// rules and defaults go to moduleStatement(), which also checks that they stand first in the
// batch.
StmtPtr Parser::createStatement(bool firstInBatch)
{
    const Token& create = next();
    const Token& what = peek();
    if (what.isWord("PROC") || what.isWord("PROCEDURE") || what.isWord("VIEW") || what.isWord("FUNCTION")
        || what.isWord("TRIGGER"))
        return moduleStatement(create, firstInBatch);
    if (what.isWord("UNIQUE") || what.isWord("CLUSTERED") || what.isWord("NONCLUSTERED") || what.isWord("INDEX"))
        return createIndexStatement();
    if (what.isWord("DATABASE"))
        return databaseStatement("CREATE");
    if (what.isWord("RULE") || what.isWord("DEFAULT"))
        return moduleStatement(create, firstInBatch);
    if (what.isWord("STATISTICS"))
        return createStatisticsStatement();
    if (what.isWord("SCHEMA"))
        throw err::unsupported(create.line, QStringLiteral("CREATE ") + what.text().toUpper());
    if (!what.isWord("TABLE"))
        fail();
    next();
    auto s = std::make_unique<CreateTableStatement>();
    s->table = multiName();
    expectOp("(");
    // Marks that foreign keys and checks are being read inside CREATE TABLE, where they are not
    // noted as unsupported.
    m_inCreateTable = true;
    columnDefinitions(s->columns, s->constraints);
    m_inCreateTable = false;
    expectOp(")");
    // The filegroups after ON and TEXTIMAGE_ON are read and dropped.
    if (acceptWord("ON"))
        name();
    if (peek().isWord("TEXTIMAGE_ON")) {
        next();
        name();
    }
    return s;
}

// Reads the comma-separated column and table-constraint definitions shared by CREATE TABLE, ALTER
// TABLE ADD, table variables and a function's return table. Columns go to `columns`. Table-level
// constraints, column-level CHECK and REFERENCES, and keys with their own column list go to
// `constraints`.
void Parser::columnDefinitions(std::vector<ColumnDef>& columns, std::vector<TableConstraint>& constraints)
{
    // Text of the tokens from `from` to the last one read.
    auto textFrom = [&](int from) {
        // For example, in "CHECK (a > 0)" `from` is the offset of a and the last token read is 0,
        // so the text is "a > 0" as written, spaces and case included.
        const Token& last = m_tokens[m_pos - 1];
        return m_text.mid(from, last.start + last.length - from);
    };
    // Reads (col [ASC | DESC], ...); the order words are dropped.
    auto columnList = [&](QStringList& out) {
        expectOp("(");
        do {
            out << name();
            if (!acceptWord("ASC"))
                acceptWord("DESC");
        } while (acceptOp(","));
        expectOp(")");
    };
    auto notForReplication = [&]() {
        if (peek().isWord("NOT") && peek(1).isWord("FOR")) {
            next();
            next();
            expectWord("REPLICATION");
        }
    };
    auto references = [&](TableConstraint& c) {
        // REFERENCES table [(columns)] [ON DELETE|UPDATE NO ACTION] [NOT FOR REPLICATION]
        if (!m_inCreateTable)
            note(peek().line, QStringLiteral("FOREIGN KEY constraints"));
        c.type = TableConstraint::Type::ForeignKey;
        expectWord("REFERENCES");
        c.refTable = multiName();
        if (peek().isOp("("))
            columnList(c.refColumns);
        // ON DELETE and ON UPDATE may both follow, in either order; CASCADE sets the flag for the
        // one named, while NO ACTION leaves it clear.
        while (peek().isWord("ON") && (peek(1).isWord("DELETE") || peek(1).isWord("UPDATE"))) {
            next();
            const bool onDelete = next().isWord("DELETE");
            if (acceptWord("CASCADE")) {
                (onDelete ? c.deleteCascade : c.updateCascade) = true;
            } else {
                expectWord("NO");
                expectWord("ACTION");
            }
        }
        notForReplication();
    };
    auto check = [&](TableConstraint& c) {
        // Checks are noted outside CREATE TABLE, ALTER TABLE ADD and table variables, for example
        // in a function's return table.
        if (!m_inCreateTable && !m_inTableVariable)
            note(peek().line, QStringLiteral("CHECK constraints"));
        c.type = TableConstraint::Type::Check;
        expectWord("CHECK");
        notForReplication();
        expectOp("(");
        // The condition's source text is kept next to its tree.
        const int from = peek().start;
        c.expr = condition();
        c.text = textFrom(from);
        expectOp(")");
    };
    // PRIMARY KEY or UNIQUE, then an optional CLUSTERED or NONCLUSTERED; clustered is left unset
    // when neither word is written.
    auto keyKind = [&](TableConstraint& c) {
        if (acceptWord("PRIMARY")) {
            expectWord("KEY");
            c.primaryKey = true;
        } else {
            expectWord("UNIQUE");
        }
        if (acceptWord("CLUSTERED"))
            c.clustered = true;
        else if (acceptWord("NONCLUSTERED"))
            c.clustered = false;
    };
    // [WITH FILLFACTOR = n] [ON filegroup] of a key's index: no meaning here.
    auto keyOptions = [&]() {
        if (acceptWord("WITH")) {
            expectWord("FILLFACTOR");
            expectOp("=");
            next();
        }
        // ON DELETE and ON UPDATE belong to a foreign key, not to a filegroup.
        if (peek().isWord("ON") && !peek(1).isWord("DELETE") && !peek(1).isWord("UPDATE")) {
            next();
            name();
        }
    };
    do {
        const Token& t = peek();
        // The server takes a comma after the last definition.
        if (t.isOp(")") && !columns.empty())
            break;
        // A table-level constraint, optionally named. DEFAULT ... FOR column counts as one only in
        // ALTER TABLE ADD.
        if (t.isWord("CONSTRAINT") || t.isWord("PRIMARY") || t.isWord("UNIQUE") || t.isWord("FOREIGN")
            || t.isWord("CHECK") || (m_alterAdd && t.isWord("DEFAULT"))) {
            TableConstraint c;
            c.line = t.line;
            if (acceptWord("CONSTRAINT"))
                c.name = name();
            if (peek().isWord("CHECK")) {
                check(c);
            } else if (m_alterAdd && acceptWord("DEFAULT")) {
                c.type = TableConstraint::Type::Default;
                const int from = peek().start;
                c.expr = expression();
                c.text = textFrom(from);
                expectWord("FOR");
                c.columns << name();
            } else if (acceptWord("FOREIGN")) {
                expectWord("KEY");
                columnList(c.columns);
                references(c);
            } else {
                keyKind(c);
                columnList(c.columns);
                keyOptions();
            }
            constraints.push_back(std::move(c));
            continue;
        }
        ColumnDef col;
        col.line = t.line;
        col.name = name();
        // A computed column, as in "c AS a + b", keeps the tree and its text and takes no type,
        // and no option other than a key.
        if (acceptWord("AS")) {
            const int from = peek().start;
            col.computed = expression();
            col.computedText = textFrom(from);
            // [CONSTRAINT name] PRIMARY KEY | UNIQUE: a key on the column's value.
            if (peek().isWord("CONSTRAINT") || peek().isWord("PRIMARY") || peek().isWord("UNIQUE")) {
                if (acceptWord("CONSTRAINT"))
                    col.constraintName = name();
                TableConstraint k;
                keyKind(k);
                keyOptions();
                col.primaryKey = k.primaryKey;
                col.unique = !k.primaryKey;
                col.clustered = k.clustered;
            }
            columns.push_back(std::move(col));
            continue;
        }
        // For example, "timestamp NOT NULL" is a column named timestamp of type timestamp, while
        // "timestamp int" is a column named timestamp of type int.
        if (col.name.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0
            && (peek().isOp(",") || peek().isOp(")") || peek().isWord("NULL") || peek().isWord("NOT"))) {
            // A timestamp column without a name is called timestamp.
            col.type.name = QStringLiteral("timestamp");
            col.type.line = col.line;
        } else {
            col.type = typeSpec();
        }
        QString constraintName;
        // Column options come in any order until a word that is none of them. A CONSTRAINT name
        // applies to the next option only and is cleared after it.
        for (;;) {
            const int line = peek().line;
            if (acceptWord("CONSTRAINT")) {
                constraintName = name();
                // A constraint name must be followed by a constraint, so "CONSTRAINT c NULL"
                // fails.
                if (!peek().isWord("PRIMARY") && !peek().isWord("UNIQUE") && !peek().isWord("DEFAULT")
                    && !peek().isWord("CHECK") && !peek().isWord("REFERENCES") && !peek().isWord("FOREIGN"))
                    fail();
                continue;
            }
            if (acceptWord("COLLATE")) {
                name();
            } else if (acceptWord("IDENTITY")) {
                col.identity = true;
                // IDENTITY(seed, increment) takes two integers, each with an optional minus:
                // "IDENTITY(-1, -1)" counts down from -1. Without parentheses, seed and increment
                // are left as they were.
                if (acceptOp("(")) {
                    auto number = [&]() {
                        const bool minus = acceptOp("-");
                        if (peek().kind != Tok::Integer)
                            fail();
                        const qint64 v = next().view().toLongLong();
                        return minus ? -v : v;
                    };
                    col.seed = number();
                    expectOp(",");
                    col.increment = number();
                    expectOp(")");
                }
                notForReplication();
            } else if (acceptWord("NULL")) {
                // 1 for NULL and 0 for NOT NULL; a column with neither keeps its initial value.
                col.nullability = 1;
            } else if (peek().isWord("NOT") && peek(1).isWord("NULL")) {
                next();
                next();
                col.nullability = 0;
            } else if (acceptWord("ROWGUIDCOL")) {
            } else if (peek().isWord("PRIMARY") || peek().isWord("UNIQUE")) {
                TableConstraint k;
                keyKind(k);
                // For example, "a int PRIMARY KEY (a, b)" makes a table key on a and b, not a key
                // on a alone.
                if (peek().isOp("(")) {
                    // A key with its own column list is the table's, whichever column it stands by.
                    k.line = line;
                    k.name = constraintName;
                    columnList(k.columns);
                    keyOptions();
                    constraints.push_back(std::move(k));
                    constraintName.clear();
                    continue;
                }
                keyOptions();
                // The flags combine, so a column may be both PRIMARY KEY and UNIQUE.
                col.primaryKey = col.primaryKey || k.primaryKey;
                col.unique = col.unique || !k.primaryKey;
                col.constraintName = constraintName;
                col.clustered = k.clustered;
            } else if (acceptWord("DEFAULT")) {
                const int from = peek().start;
                col.defaultValue = expression();
                col.defaultText = textFrom(from);
                col.defaultName = constraintName;
            } else if (peek().isWord("CHECK") || peek().isWord("REFERENCES") || peek().isWord("FOREIGN")) {
                TableConstraint c;
                c.line = line;
                c.name = constraintName;
                c.columnLevel = true;
                c.columns << col.name;
                if (peek().isWord("CHECK")) {
                    check(c);
                } else {
                    if (acceptWord("FOREIGN"))
                        expectWord("KEY");
                    references(c);
                }
                constraints.push_back(std::move(c));
            } else {
                break;
            }
            constraintName.clear();
        }
        columns.push_back(std::move(col));
    } while (acceptOp(","));
}

// Looks two tokens ahead before reading any. For a module, ALTER is read so that moduleStatement()
// starts at the kind word, as it does after CREATE. ALTER TABLE is read from ALTER itself by
// alterTableStatement(). Anything else fails at the word after ALTER.
StmtPtr Parser::alterStatement(bool firstInBatch)
{
    const Token& alter = peek();
    const Token& what = peek(1);
    if (what.isWord("PROC") || what.isWord("PROCEDURE") || what.isWord("VIEW") || what.isWord("FUNCTION")
        || what.isWord("TRIGGER")) {
        next();
        return moduleStatement(alter, firstInBatch);
    }
    if (what.isWord("DATABASE")) {
        next();
        return databaseStatement("ALTER");
    }
    if (what.isWord("TABLE"))
        return alterTableStatement();
    next();
    fail();
}

// Reads ALTER TABLE name [WITH CHECK | WITH NOCHECK] and one action. withCheck is tested below as
// negative when no WITH was read, and is set to 0 for NOCHECK and 1 for CHECK. Only the
// constraint-check actions and ADD may follow a WITH.
StmtPtr Parser::alterTableStatement()
{
    next(); // ALTER
    next(); // TABLE
    auto s = std::make_unique<AlterTableStatement>();
    s->table = multiName();
    using Action = AlterTableStatement::Action;
    if (peek().isWord("WITH")) {
        next();
        if (acceptWord("NOCHECK"))
            s->withCheck = 0;
        else {
            expectWord("CHECK");
            s->withCheck = 1;
        }
    }
    auto names = [&]() {
        if (acceptWord("ALL")) {
            s->all = true;
            return;
        }
        do
            s->names << name();
        while (acceptOp(","));
    };
    if (s->withCheck < 0 && (peek().isWord("CHECK") || peek().isWord("NOCHECK"))) {
        s->action = next().isWord("CHECK") ? Action::CheckConstraints : Action::NoCheckConstraints;
        expectWord("CONSTRAINT");
        names();
    } else if (peek().isWord("CHECK") || peek().isWord("NOCHECK")) {
        // WITH CHECK CHECK CONSTRAINT: enables and checks the rows there are.
        s->action = next().isWord("CHECK") ? Action::CheckConstraints : Action::NoCheckConstraints;
        expectWord("CONSTRAINT");
        names();
    } else if (acceptWord("ADD")) {
        s->action = Action::Add;
        // ADD reads definitions as CREATE TABLE does, with DEFAULT ... FOR also allowed as a
        // constraint.
        m_inCreateTable = true;
        m_alterAdd = true;
        columnDefinitions(s->columns, s->constraints);
        m_inCreateTable = false;
        m_alterAdd = false;
    } else if (s->withCheck < 0 && acceptWord("DROP")) {
        // Each item of the list may name its kind again (DROP COLUMN b, COLUMN c); columns and
        // constraints in one list are not built.
        const int line = peek().line;
        // The first item decides the action; an item of the other kind is noted, as in "DROP
        // COLUMN b, CONSTRAINT c". When COLUMN does not come first, the items are constraints.
        s->action = peek().isWord("COLUMN") ? Action::DropColumn : Action::DropConstraint;
        do {
            const bool column = s->action == Action::DropColumn;
            if ((column && peek().isWord("CONSTRAINT")) || (!column && peek().isWord("COLUMN")))
                note(line, QStringLiteral("ALTER TABLE DROP of columns and constraints together"));
            if (!acceptWord("COLUMN"))
                acceptWord("CONSTRAINT");
            s->names << name();
        } while (acceptOp(","));
    } else if (s->withCheck < 0 && peek().isWord("ALTER") && peek(1).isWord("COLUMN")) {
        next();
        next();
        s->action = Action::AlterColumn;
        ColumnDef col;
        col.line = peek().line;
        col.name = name();
        col.type = typeSpec();
        // ALTER COLUMN takes only COLLATE, NULL and NOT NULL after the type, in any order.
        for (;;) {
            if (acceptWord("COLLATE"))
                name();
            else if (acceptWord("NULL"))
                col.nullability = 1;
            else if (peek().isWord("NOT") && peek(1).isWord("NULL")) {
                next();
                next();
                col.nullability = 0;
            } else
                break;
        }
        s->columns.push_back(std::move(col));
    } else if (s->withCheck < 0 && (peek().isWord("ENABLE") || peek().isWord("DISABLE"))) {
        // ENABLE and DISABLE TRIGGER are noted, and their words are skipped to the end of the
        // statement.
        note(peek().line, QStringLiteral("ALTER TABLE ") + peek().text().toUpper() + QStringLiteral(" TRIGGER"));
        while (!atStatementEnd())
            next();
    } else {
        fail();
    }
    return s;
}

// Reads a CREATE or ALTER of a procedure, view, function, trigger, rule or default;
// `createOrAlter` has been read and the kind word comes next. Such a statement must be the first
// of its batch. Views, functions, rules and defaults may be followed only by semicolons, and a
// procedure or trigger body runs to the end of the batch.
StmtPtr Parser::moduleStatement(const Token& createOrAlter, bool firstInBatch)
{
    auto m = std::make_unique<CreateModuleStatement>();
    m->alter = createOrAlter.isWord("ALTER");
    m->keywordStart = createOrAlter.start;
    const Token& kw = next();
    QString kind;
    if (kw.isWord("PROC") || kw.isWord("PROCEDURE")) {
        m->type = ModuleType::Procedure;
        kind = QStringLiteral("PROCEDURE");
    } else if (kw.isWord("VIEW")) {
        m->type = ModuleType::View;
        kind = QStringLiteral("VIEW");
    } else if (kw.isWord("FUNCTION")) {
        m->type = ModuleType::Function;
        kind = QStringLiteral("FUNCTION");
    } else if (kw.isWord("RULE")) {
        m->type = ModuleType::Rule;
        kind = QStringLiteral("RULE");
    } else if (kw.isWord("DEFAULT")) {
        m->type = ModuleType::Default;
        kind = QStringLiteral("DEFAULT");
    } else {
        m->type = ModuleType::Trigger;
        kind = QStringLiteral("TRIGGER");
    }
    if (!firstInBatch)
        throw SqlError(111, 15, createOrAlter.line,
                       QStringLiteral("'%1 %2' must be the first statement in a query batch.")
                           .arg(m->alter ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), kind),
                       true, 1);
    m->name = multiName();
    // A module's name has at most an owner and a name.
    if (m->name.parts.size() > 2)
        fail();
    // A numbered procedure, name;2: one of a group dropped together.
    if (m->type == ModuleType::Procedure && peek().isOp(";") && peek(1).kind == Tok::Integer) {
        note(next().line, QStringLiteral("numbered procedures"));
        next();
    }
    // m_module tells RETURN what may be returned; the guard restores the outer value even when
    // reading throws.
    const std::optional<ModuleType> outerModule = std::exchange(m_module, m->type);
    const auto restoreModule = qScopeGuard([&] { m_module = outerModule; });
    // Reads WITH option[, option...], where each option must be one of `allowed`; SCHEMABINDING
    // and ENCRYPTION also set their flags.
    auto options = [&](std::initializer_list<const char*> allowed) {
        if (!acceptWord("WITH"))
            return;
        do {
            bool ok = false;
            for (const char* a : allowed)
                if (acceptListedWord(a)) {
                    ok = true;
                    m->schemaBound = m->schemaBound || QByteArrayView(a) == "SCHEMABINDING";
                    m->encrypted = m->encrypted || QByteArrayView(a) == "ENCRYPTION";
                    break;
                }
            if (!ok)
                fail();
        } while (acceptOp(","));
    };
    auto endOfBatch = [&]() {
        while (acceptOp(";")) {
        }
        if (!atEnd())
            fail();
    };
    switch (m->type) {
    case ModuleType::Procedure:
        if (peek().isOp(";") && peek(1).kind == Tok::Integer) {
            next();
            next();
        }
        if (acceptOp("(")) {
            parameters(*m);
            expectOp(")");
        } else if (peek().kind == Tok::Variable) {
            parameters(*m);
        }
        options({"RECOMPILE", "ENCRYPTION"});
        if (acceptWord("FOR"))
            expectWord("REPLICATION");
        expectWord("AS");
        moduleBody(*m);
        break;
    case ModuleType::View:
        if (acceptOp("(")) {
            do
                m->viewColumns << name();
            while (acceptOp(","));
            expectOp(")");
        }
        options({"ENCRYPTION", "SCHEMABINDING", "VIEW_METADATA"});
        expectWord("AS");
        m->viewSelect = selectQuery();
        if (acceptWord("WITH")) {
            expectWord("CHECK");
            expectWord("OPTION");
            m->checkOption = true;
        }
        endOfBatch();
        break;
    case ModuleType::Function: {
        expectOp("(");
        if (!peek().isOp(")"))
            parameters(*m);
        expectOp(")");
        expectWord("RETURNS");
        if (peek().kind == Tok::Variable) {
            // A function with a declared return table. Its variable's name is recorded so that a
            // RETURN with a value is refused and using that variable is not noted as a table
            // variable.
            m->functionKind = QStringLiteral("TF");
            m_returnTable = next().text();
            m->returnTableName = m_returnTable;
            expectWord("TABLE");
            expectOp("(");
            std::vector<TableConstraint> constraints;
            columnDefinitions(m->returnTable, constraints);
            expectOp(")");
        } else if (peek().isWord("TABLE")) {
            m->functionKind = QStringLiteral("IF");
            next();
        } else {
            m->functionKind = QStringLiteral("FN");
            const int line = peek().line;
            m->returns = typeSpec();
            largeValueVariable(m->returns, line); // a scalar function's value is one
        }
        options({"ENCRYPTION", "SCHEMABINDING"});
        acceptWord("AS");
        // The query after RETURN is stored in viewSelect, as a view's query is, and the function
        // must end the batch.
        if (m->functionKind == u"IF") {
            const Token& ret = peek();
            expectWord("RETURN");
            auto r = std::make_unique<ReturnStatement>();
            r->line = ret.line;
            r->start = ret.start;
            m->viewSelect = selectQuery();
            endOfBatch();
            break;
        }
        if (!peek().isWord("BEGIN"))
            fail();
        // The body is a BEGIN ... END block; BEGIN TRAN is not one.
        if (peek(1).isWord("TRAN") || peek(1).isWord("TRANSACTION") || peek(1).isWord("DISTRIBUTED"))
            fail(peek(1));
        // beginStatement() is called directly rather than through statement(), so the note is
        // saved and restored here as statement() would do it.
        const QString outerNote = std::exchange(m_note, QString());
        StmtPtr block = beginStatement();
        m_note = outerNote;
        const auto& body = static_cast<const BlockStatement&>(*block).body;
        const Stmt* lastStmt = body.empty() ? nullptr : body.back().get();
        // For example, a body ending in "SET @x = 1 END" is refused, and the error's line is that
        // of END, the last token read.
        if (!lastStmt || lastStmt->kind != Stmt::Kind::Return)
            throw SqlError(455, 16, m_tokens[m_pos - 1].line,
                           QStringLiteral("The last statement included within a function must be a return statement."),
                           true, 1);
        m->body.push_back(std::move(block));
        endOfBatch();
        break;
    }
    case ModuleType::Trigger:
        expectWord("ON");
        m->table = multiName();
        options({"ENCRYPTION"});
        if (acceptWord("INSTEAD")) {
            expectWord("OF");
            // Trigger status bits are ORed together: "FOR INSERT, UPDATE" sets both kTriggerInsert
            // and kTriggerUpdate.
            m->triggerStatus |= kTriggerInsteadOf;
        } else if (!acceptWord("FOR") && !acceptWord("AFTER")) {
            fail();
        }
        do {
            if (acceptWord("INSERT"))
                m->triggerStatus |= kTriggerInsert;
            else if (acceptWord("UPDATE"))
                m->triggerStatus |= kTriggerUpdate;
            else if (acceptWord("DELETE"))
                m->triggerStatus |= kTriggerDelete;
            else
                fail();
        } while (acceptOp(","));
        // WITH APPEND and NOT FOR REPLICATION are read and dropped.
        if (acceptWord("WITH"))
            expectWord("APPEND");
        if (peek().isWord("NOT")) {
            next();
            expectWord("FOR");
            expectWord("REPLICATION");
        }
        expectWord("AS");
        moduleBody(*m);
        break;
    case ModuleType::Rule:
    case ModuleType::Default:
        expectWord("AS");
        // A rule's body is a condition; a default's body is a value.
        m->value = m->type == ModuleType::Rule ? condition() : expression();
        endOfBatch();
        break;
    }
    return m;
}

// Reads the statements of a procedure or trigger body up to the end of the batch; an empty body is
// a syntax error. The body's statements keep their own notes.
void Parser::moduleBody(CreateModuleStatement& m)
{
    while (acceptOp(";")) {
    }
    if (atEnd())
        fail();
    // The body's statements keep what they cannot run to themselves.
    const QString outerNote = std::exchange(m_note, QString());
    const qsizetype databases = m_named.databases.size();
    const std::size_t procedures = m_named.procedures.size();
    while (!atEnd()) {
        m.body.push_back(statement(false));
        while (acceptOp(";")) {
        }
        // The tokens of a statement read are not looked at again: a long body is held a
        // statement at a time, as a batch is.
        m_noQueryAt.clear();
        m_derivedAt.clear();
        if (m_pos > 1) {
            m_tokens.drop_front(m_pos - 1);
            m_count -= m_pos - 1;
            m_pos = 1;
        }
    }
    if (!m_keepBodies) { // a body only checked runs nowhere in this batch
        // Names found in the body are dropped by cutting the lists back to their sizes before it;
        // names from earlier in the batch stay.
        m_named.databases.resize(databases);
        m_named.procedures.resize(procedures);
    }
    m_note = outerNote;
}

// Reads a parameter list, each entry @name [AS] type [VARYING] [= default] [OUTPUT | OUT]. OUTPUT
// is read only in procedures, so in a function it ends the list and fails at the caller.
void Parser::parameters(CreateModuleStatement& m)
{
    do {
        const Token& v = peek();
        if (v.kind != Tok::Variable)
            fail();
        // Checked before the parameter is added, so the 1025th parameter throws.
        if (m.parameters.size() == 1024) [[unlikely]] // the server's limit
            throw SqlError(180, 15, v.line,
                           QStringLiteral("There are too many parameters in this %1 %2 statement. The maximum number "
                                          "is 1024.")
                               .arg(m.alter ? QStringLiteral("ALTER") : QStringLiteral("CREATE"),
                                    m.type == ModuleType::Function ? QStringLiteral("FUNCTION")
                                                                   : QStringLiteral("PROCEDURE")),
                           true, 1);
        Parameter p;
        p.line = v.line;
        p.name = next().text();
        acceptWord("AS");
        p.type = typeSpec();
        // A cursor parameter is allowed only in a procedure and must be VARYING.
        if (p.type.name == u"cursor") {
            if (m.type != ModuleType::Procedure)
                fail();
            expectWord("VARYING");
        }
        acceptWord("VARYING");
        if (acceptOp("=")) {
            p.hasDefault = true;
            // A default is one operand, perhaps signed; unary() reads no binary operator, so "= 1
            // + 1" stops after the first 1.
            p.defaultValue = unary();
        }
        if (m.type == ModuleType::Procedure && (acceptWord("OUTPUT") || acceptWord("OUT")))
            p.output = true;
        m.parameters.push_back(std::move(p));
    } while (acceptOp(","));
}

// Reads a DROP of modules, indexes or statistics, a database, or tables; each kind takes a
// comma-separated list of names.
StmtPtr Parser::dropStatement()
{
    next(); // DROP
    const Token& what = peek();
    if (what.isWord("PROC") || what.isWord("PROCEDURE") || what.isWord("VIEW") || what.isWord("FUNCTION")
        || what.isWord("TRIGGER") || what.isWord("RULE") || what.isWord("DEFAULT")) {
        next();
        auto s = std::make_unique<DropModuleStatement>();
        s->type = what.isWord("VIEW")       ? ModuleType::View
                  : what.isWord("FUNCTION") ? ModuleType::Function
                  : what.isWord("TRIGGER")  ? ModuleType::Trigger
                  : what.isWord("RULE")     ? ModuleType::Rule
                  : what.isWord("DEFAULT")  ? ModuleType::Default
                                            : ModuleType::Procedure;
        do
            s->names.push_back(multiName());
        while (acceptOp(","));
        return s;
    }
    if (what.isWord("INDEX") || what.isWord("STATISTICS")) {
        next();
        auto s = std::make_unique<DropIndexStatement>();
        s->statistics = what.isWord("STATISTICS");
        do
            s->indexes.push_back(multiName());
        while (acceptOp(","));
        return s;
    }
    if (what.isWord("DATABASE"))
        return databaseStatement("DROP");
    if (!what.isWord("TABLE"))
        fail();
    next();
    auto s = std::make_unique<DropTableStatement>();
    do
        s->tables.push_back(multiName());
    while (acceptOp(","));
    return s;
}

// Reads GRANT, DENY or REVOKE: the privileges or ALL, optional columns, ON object, and the
// grantees, then WITH GRANT OPTION for GRANT and CASCADE for the other two. The verb is kept in
// capitals.
StmtPtr Parser::permissionStatement()
{
    auto s = std::make_unique<PermissionStatement>();
    s->verb = next().text().toUpper();
    const bool revoke = s->verb == u"REVOKE";
    // REVOKE GRANT OPTION FOR is recorded in grantOptionFor.
    if (revoke && peek().isWord("GRANT") && peek(1).isWord("OPTION")) {
        next();
        next();
        expectWord("FOR");
        s->grantOptionFor = true;
    }
    auto columnList = [&]() {
        if (!acceptOp("("))
            return;
        do
            s->columns << name();
        while (acceptOp(","));
        expectOp(")");
    };
    if (acceptWord("ALL")) {
        acceptWord("PRIVILEGES");
        s->all = true;
        columnList();
    } else {
        do {
            const Token& p = peek();
            if (p.isWord("SELECT") || p.isWord("INSERT") || p.isWord("UPDATE") || p.isWord("DELETE")
                || p.isWord("REFERENCES")) {
                s->privileges << next().text().toUpper();
                columnList();
            } else if (p.isWord("EXECUTE") || p.isWord("EXEC")) {
                next();
                s->privileges << QStringLiteral("EXECUTE");
            } else if (p.isWord("CREATE")) {
                next();
                const Token& w = peek();
                if (w.isWord("PROC") || w.isWord("PROCEDURE"))
                    s->privileges << QStringLiteral("CREATE PROCEDURE");
                else if (w.isWord("TABLE") || w.isWord("VIEW") || w.isWord("FUNCTION") || w.isWord("DEFAULT")
                         || w.isWord("RULE") || w.isWord("DATABASE"))
                    s->privileges << QStringLiteral("CREATE ") + w.text().toUpper();
                else
                    fail();
                next();
            } else if (p.isWord("BACKUP")) {
                next();
                if (!peek().isWord("DATABASE") && !peek().isWord("LOG"))
                    fail();
                s->privileges << QStringLiteral("BACKUP ") + next().text().toUpper();
            } else {
                fail();
            }
        } while (acceptOp(","));
    }
    if (acceptWord("ON")) {
        s->object = multiName();
        // Columns may come after a privilege or after the object; the object's column list is read
        // only when none came before.
        if (s->columns.isEmpty())
            columnList();
    }
    if (revoke) {
        if (!acceptWord("TO") && !acceptWord("FROM"))
            fail();
    } else {
        expectWord("TO");
    }
    do {
        const Token& g = peek();
        if (g.isWord("PUBLIC")) {
            next();
            // PUBLIC is stored in lower case, whatever its spelling.
            s->grantees << QStringLiteral("public");
        } else {
            s->grantees << name();
        }
    } while (acceptOp(","));
    if (!revoke && peek().isWord("WITH") && s->verb == u"GRANT") {
        next();
        expectWord("GRANT");
        expectWord("OPTION");
        s->grantOption = true;
    }
    if (s->verb != u"GRANT" && acceptWord("CASCADE"))
        s->cascade = true;
    if (acceptWord("AS"))
        name();
    return s;
}

StmtPtr Parser::whileStatement()
{
    next();
    auto s = std::make_unique<WhileStatement>();
    s->condition = condition();
    // WHILE with a condition and nothing after it is a syntax error at the end.
    if (atEnd())
        fail();
    // m_loopDepth is raised only while the body is read, so BREAK and CONTINUE count as inside the
    // loop there and nowhere else.
    ++m_loopDepth;
    s->body = statement(false);
    --m_loopDepth;
    return s;
}

// Reads OPEN, FETCH, CLOSE or DEALLOCATE [GLOBAL] cursor, with FETCH's orientation and INTO list.
StmtPtr Parser::cursorStatement()
{
    const Token& w = next();
    auto s = std::make_unique<CursorStatement>();
    s->op = w.isWord("OPEN")    ? CursorStatement::Op::Open
            : w.isWord("FETCH") ? CursorStatement::Op::Fetch
            : w.isWord("CLOSE") ? CursorStatement::Op::Close
                                : CursorStatement::Op::Deallocate;
    if (w.isWord("FETCH")) {
        bool orientation = false;
        for (const char* o : {"NEXT", "PRIOR", "FIRST", "LAST"})
            if (acceptListedWord(o)) {
                orientation = true;
                s->orientation = QString::fromLatin1(o);
            }
        // ABSOLUTE and RELATIVE take an offset read by unary(), so a sign is allowed, as in "FETCH
        // ABSOLUTE -1 FROM c".
        if (!orientation && (peek().isWord("ABSOLUTE") || peek().isWord("RELATIVE"))) {
            orientation = true;
            s->orientation = next().text().toUpper();
            s->offset = unary();
        }
        // FROM is required after an orientation and optional without one: "FETCH c" and "FETCH
        // FROM c" both read.
        if (orientation)
            expectWord("FROM");
        else
            acceptWord("FROM");
    }
    s->global = acceptWord("GLOBAL");
    if (peek().kind == Tok::Variable) {
        s->name = next().text();
    } else {
        s->name = name();
    }
    if (w.isWord("FETCH") && acceptWord("INTO")) {
        do {
            if (peek().kind != Tok::Variable)
                fail();
            s->into << next().text();
        } while (acceptOp(","));
    }
    return s;
}

// Reads SET in each of its forms: a variable's value or cursor, TRANSACTION ISOLATION LEVEL,
// IDENTITY_INSERT, an option with a value, or a list of ON/OFF options.
StmtPtr Parser::setStatement()
{
    next();
    if (peek().kind == Tok::Variable) {
        auto s = std::make_unique<SetVariableStatement>();
        s->variable = tokenText(next());
        expectOp("=");
        if (acceptWord("CURSOR")) { // SET @c = CURSOR ... FOR select: a cursor of the variable
            auto c = std::make_unique<CursorStatement>();
            c->op = CursorStatement::Op::Declare;
            c->name = s->variable;
            c->local = true;
            return cursorDefinition(std::move(c));
        }
        s->value = expression();
        return s;
    }
    auto s = std::make_unique<SetOptionStatement>();
    const Token& first = peek();
    if (first.kind != Tok::Ident)
        fail();
    const QString option = first.text().toUpper();
    if (option == u"TRANSACTION" || option == u"TRAN") {
        next();
        expectWord("ISOLATION");
        expectWord("LEVEL");
        // The four levels of the ANSI standard; no other word names one.
        QStringList words;
        if (peek().isWord("READ")) {
            words << next().text().toUpper();
            if (!peek().isWord("COMMITTED") && !peek().isWord("UNCOMMITTED"))
                fail();
            words << next().text().toUpper();
        } else if (peek().isWord("REPEATABLE")) {
            words << next().text().toUpper();
            expectWord("READ");
            words << QStringLiteral("READ");
        } else if (peek().isWord("SERIALIZABLE")) {
            words << next().text().toUpper();
        } else {
            fail();
        }
        // For example, "SET TRANSACTION ISOLATION LEVEL read committed" stores the value "READ
        // COMMITTED".
        s->option = QStringLiteral("TRANSACTION ISOLATION LEVEL");
        s->value = words.join(u' ');
        return s;
    }
    if (option == u"IDENTITY_INSERT") {
        next();
        s->table = multiName();
        s->option = option;
        // Anything but ON must be OFF: "SET IDENTITY_INSERT t maybe" fails at maybe.
        s->value = acceptWord("ON") ? QStringLiteral("ON") : QStringLiteral("OFF");
        if (s->value == u"OFF")
            expectWord("OFF");
        return s;
    }
    static const char* valued[] = {"ROWCOUNT", "TEXTSIZE", "DATEFORMAT", "DATEFIRST", "LANGUAGE", "LOCK_TIMEOUT",
                                   "DEADLOCK_PRIORITY", "QUERY_GOVERNOR_COST_LIMIT"};
    for (const char* v : valued) {
        // A valued option takes one token as its value, whatever its kind, apart from the checks
        // below.
        if (first.matchesWord(v)) {
            next();
            s->option = option;
            const Token& value = peek();
            if (value.kind == Tok::End)
                fail();
            // A row count is an int: a number past its range is no number of the statement.
            if (option == u"ROWCOUNT" && value.kind == Tok::Integer && value.view().toLongLong() > 2147483647)
                fail();
            // A lock time-out is a number of milliseconds, -1 (wait for ever) or a variable.
            if (option == u"LOCK_TIMEOUT") {
                if (value.isOp("-") && peek(1).kind == Tok::Integer) {
                    next();
                    // A negative time-out such as "-1" is joined into one value from its two
                    // tokens.
                    s->value = u'-' + next().text();
                    return s;
                }
                if (value.kind != Tok::Integer && value.kind != Tok::Variable)
                    fail();
            }
            s->value = next().text();
            return s;
        }
    }
    // The options that are ON or OFF.
    static const char* switches[] = {
        "ANSI_DEFAULTS", "ANSI_NULL_DFLT_OFF", "ANSI_NULL_DFLT_ON", "ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS",
        "ARITHABORT", "ARITHIGNORE", "CONCAT_NULL_YIELDS_NULL", "CONTEXT_INFO", "CURSOR_CLOSE_ON_COMMIT",
        "DISABLE_DEF_CNST_CHK", "FIPS_FLAGGER", "FMTONLY", "FORCEPLAN", "IMPLICIT_TRANSACTIONS", "NO_BROWSETABLE",
        "NOCOUNT", "NOEXEC", "NUMERIC_ROUNDABORT", "OFFSETS", "PARSEONLY", "QUOTED_IDENTIFIER",
        "REMOTE_PROC_TRANSACTIONS", "SHOWPLAN_ALL", "SHOWPLAN_TEXT", "STATISTICS", "XACT_ABORT"};
    // Several ON/OFF options may share one value, as in "SET NOCOUNT, XACT_ABORT ON"; an unknown
    // word raises error 195.
    do {
        const Token& o = peek();
        if (o.kind != Tok::Ident)
            fail();
        if (std::none_of(std::begin(switches), std::end(switches), [&](const char* w) { return o.matchesWord(w); }))
            throw SqlError(195, 15, o.line, QStringLiteral("'%1' is not a recognized SET option.").arg(o.text()), true,
                           5);
        s->options << next().text().toUpper();
        if (s->options.back() == u"STATISTICS") { // SET STATISTICS IO | TIME | PROFILE
            if (!peek().isWord("IO") && !peek().isWord("TIME") && !peek().isWord("PROFILE"))
                fail();
            s->options.back() += u' ' + next().text().toUpper();
        }
    } while (acceptOp(","));
    // option holds the first of the options; options holds them all.
    s->option = s->options.first();
    if (acceptWord("ON"))
        s->value = QStringLiteral("ON");
    else if (acceptWord("OFF"))
        s->value = QStringLiteral("OFF");
    else
        fail();
    // Recorded so that cursor queries read later in this batch carry the setting, which
    // cursorDefinition() stores with them.
    if (s->options.contains(QStringLiteral("QUOTED_IDENTIFIER")))
        m_quotedIdentifier = s->value == u"ON";
    return s;
}

// Reads DECLARE: either a cursor, or a list of variables, each a cursor variable, a table variable
// or a scalar. A scalar may not take a default here, and text, ntext and image are refused.
StmtPtr Parser::declareStatement()
{
    next();
    auto s = std::make_unique<DeclareStatement>();
    // "DECLARE name CURSOR", or the same with INSENSITIVE or SCROLL before CURSOR, declares a
    // cursor, not variables.
    if (peek().kind == Tok::Ident && !peek().reserved()
        && (peek(1).isWord("CURSOR") || peek(1).isWord("INSENSITIVE") || peek(1).isWord("SCROLL"))) {
        // DECLARE name [INSENSITIVE] [SCROLL] CURSOR [options] FOR select [FOR READ ONLY | UPDATE [OF columns]]
        auto c = std::make_unique<CursorStatement>();
        c->op = CursorStatement::Op::Declare;
        c->name = next().text();
        while (peek().kind == Tok::Ident && !peek().isWord("CURSOR") && !peek().isWord("FOR")) {
            const Token& o = next();
            if (o.isWord("INSENSITIVE"))
                c->type = QStringLiteral("INSENSITIVE");
            else if (o.isWord("SCROLL"))
                c->scroll = true;
            else
                fail(o);
        }
        expectWord("CURSOR");
        return cursorDefinition(std::move(c));
    }
    do {
        const Token& v = peek();
        if (v.kind != Tok::Variable)
            fail();
        VariableDecl d;
        d.line = v.line;
        d.name = next().text();
        acceptWord("AS");
        if (acceptWord("CURSOR")) {
            d.cursor = true;
            s->variables.push_back(std::move(d));
            continue;
        }
        if (acceptWord("TABLE")) {
            d.table = std::make_shared<CreateTableStatement>();
            d.table->line = v.line;
            d.table->table.parts << d.name;
            d.table->table.line = v.line;
            expectOp("(");
            // Marks a table variable so that its CHECK constraints are not noted; the guard clears
            // the mark even when reading throws.
            m_inTableVariable = true;
            const auto declared = qScopeGuard([this] { m_inTableVariable = false; });
            columnDefinitions(d.table->columns, d.table->constraints);
            expectOp(")");
            s->variables.push_back(std::move(d));
            continue;
        }
        d.type = typeSpec();
        largeValueVariable(d.type, v.line);
        if (peek().isOp("="))
            throw SqlError(139, 15, peek().line, QStringLiteral("Cannot assign a default value to a local variable."),
                           true);
        s->variables.push_back(std::move(d));
    } while (acceptOp(","));
    return s;
}

// Throws error 2739 for text, ntext and image, which neither a variable nor a scalar function's
// value may have.
void Parser::largeValueVariable(const TypeSpec& type, int line)
{
    if (type.name == u"text" || type.name == u"ntext" || type.name == u"image")
        throw SqlError(2739, 16, line,
                       QStringLiteral("The text, ntext, and image data types are invalid for local variables."), true);
}

// Reads the cursor options, FOR and the query, then FOR READ ONLY or FOR UPDATE [OF columns]. The
// query is parsed here only to find where it ends; its source text is what gets stored.
StmtPtr Parser::cursorDefinition(std::unique_ptr<CursorStatement> c)
{
    while (peek().kind == Tok::Ident && !peek().isWord("FOR")) {
        const Token& o = next();
        const QString word = o.text().toUpper();
        // A cursor variable, whose name begins with @, takes no LOCAL or GLOBAL; either word fails
        // as an unknown option.
        const bool variable = c->name.startsWith(u'@'); // SET @c = CURSOR takes no scope
        if (word == u"LOCAL" && !variable)
            c->local = true;
        else if (word == u"GLOBAL" && !variable)
            c->global = true;
        else if (word == u"SCROLL")
            c->scroll = true;
        else if (word == u"FORWARD_ONLY")
            c->forwardOnly = true;
        else if (word == u"STATIC" || word == u"KEYSET" || word == u"DYNAMIC" || word == u"FAST_FORWARD")
            c->type = word;
        else if (word == u"READ_ONLY")
            c->readOnly = true;
        else if (word != u"SCROLL_LOCKS" && word != u"OPTIMISTIC" && word != u"TYPE_WARNING")
            fail(o);
    }
    expectWord("FOR");
    const int from = peek().start;
    const int firstLine = peek().line;
    selectQuery();
    const Token& last = m_tokens[m_pos - 1];
    // Parsed again when the cursor opens: blank lines keep its lines those of the batch.
    c->selectText = QString(firstLine - 1, u'\n') + m_text.mid(from, last.start + last.length - from);
    // The QUOTED_IDENTIFIER setting in force now, for when the text is read again.
    c->quotedIdentifier = m_quotedIdentifier;
    if (acceptWord("FOR")) {
        if (acceptWord("READ")) {
            expectWord("ONLY");
            c->readOnly = true;
        } else {
            expectWord("UPDATE");
            c->forUpdate = true;
            // The column names after FOR UPDATE OF are read and not kept.
            if (acceptWord("OF"))
                do
                    name();
                while (acceptOp(","));
        }
    }
    return c;
}

// Reads IF condition statement [ELSE statement]; semicolons between the branches are skipped, and
// a missing statement after the condition or after ELSE fails.
StmtPtr Parser::ifStatement()
{
    next();
    auto s = std::make_unique<IfStatement>();
    s->condition = condition();
    if (atEnd())
        fail();
    s->then = statement(false);
    while (acceptOp(";")) {
    }
    if (acceptWord("ELSE")) {
        if (atEnd())
            fail();
        s->otherwise = statement(false);
    }
    return s;
}

// Reads BEGIN ... END with at least one statement. BEGIN TRAN and BEGIN TRANSACTION step back onto
// BEGIN and go to tranStatement(), which reads BEGIN itself.
StmtPtr Parser::beginStatement()
{
    const Token& begin = next();
    if (peek().isWord("TRAN") || peek().isWord("TRANSACTION")) {
        moveTo(m_pos - 1);
        return tranStatement(Stmt::Kind::BeginTran);
    }
    if (peek().isWord("DISTRIBUTED"))
        throw err::unsupported(begin.line, QStringLiteral("BEGIN DISTRIBUTED TRANSACTION"));
    auto s = std::make_unique<BlockStatement>();
    while (!peek().isWord("END")) {
        while (acceptOp(";")) {
        }
        if (peek().isWord("END"))
            break;
        if (atEnd())
            fail();
        s->body.push_back(statement(false));
    }
    // "BEGIN END" with nothing inside is a syntax error.
    if (s->body.empty())
        fail();
    next(); // END
    return s;
}

// Reads BEGIN, COMMIT, ROLLBACK or SAVE with TRAN or TRANSACTION (or, for COMMIT and ROLLBACK,
// WORK), then an optional name. BEGIN and SAVE need the keyword, and SAVE also needs the name.
StmtPtr Parser::tranStatement(Stmt::Kind kind)
{
    next(); // BEGIN, COMMIT or ROLLBACK
    auto s = std::make_unique<TranStatement>(kind);
    const bool keyword = acceptWord("TRAN") || acceptWord("TRANSACTION")
                         || (kind != Stmt::Kind::BeginTran && kind != Stmt::Kind::SaveTran && acceptWord("WORK"));
    if ((kind == Stmt::Kind::BeginTran || kind == Stmt::Kind::SaveTran) && !keyword)
        fail();
    const Token& t = peek();
    // A name is read only after the keyword: in "COMMIT TRAN t" t is the name, while in "COMMIT
    // TRAN PRINT 1" PRINT starts the next statement.
    if (keyword && (t.kind == Tok::QuotedIdent || t.kind == Tok::Variable
                    || (t.kind == Tok::Ident && !t.reserved() && !startsStatement(t)))) {
        s->nameVariable = t.kind == Tok::Variable;
        s->name = next().text();
    }
    if (kind == Stmt::Kind::SaveTran && s->name.isEmpty())
        fail();
    return s;
}

// Reads EXEC. EXEC (text) runs dynamic SQL, EXEC @r = proc keeps the return code, EXEC @p runs the
// procedure named in @p, and a name runs that procedure with its arguments. With `keyword` false,
// the statement is a bare procedure name at the start of a batch.
StmtPtr Parser::execStatement(bool keyword)
{
    auto s = std::make_unique<ExecStatement>();
    if (keyword)
        next();
    if (keyword && peek().isOp("(")) {
        next();
        s->dynamicSql = expression();
        expectOp(")");
        return s;
    }
    if (keyword && peek().kind == Tok::Variable && peek(1).isOp("=")) {
        s->returnVariable = next().text();
        next();
    }
    if (keyword && peek().kind == Tok::Variable)
        s->procedureVariable = next().text();
    else {
        s->procedure = multiName();
        // At most 64 procedures are recorded for the batch.
        if (m_named.procedures.size() < 64)
            m_named.procedures.push_back(s->procedure);
        if (peek().isOp(";") && peek(1).kind == Tok::Integer) {
            next();
            // For example, "EXEC p;1" is the procedure itself, while "EXEC p;2" is noted.
            if (next().view().toLongLong() != 1) // ;1 is the procedure itself
                note(peek(-1).line, QStringLiteral("numbered procedures"));
        }
    }
    if (peek().isOp(";") || atStatementEnd())
        return s;
    do {
        ExecArg a;
        if (peek().kind == Tok::Variable && peek(1).isOp("=")) {
            a.parameter = next().text();
            next();
        }
        const Token& t = peek();
        // A name stands for its text: sp_help emp, sp_helptext [dbo.p], "emp" under QUOTED_IDENTIFIER ON.
        if (((t.kind == Tok::Ident && !t.reserved()) || t.kind == Tok::QuotedIdent) && !peek(1).isOp("(")
            && !peek(1).isOp(".")) {
            auto lit = newExpr(Expr::Kind::Literal, t.line);
            lit->value = t.text();
            lit->literalType = QStringLiteral("nvarchar");
            next();
            a.value = std::move(lit);
        } else if (t.isWord("DEFAULT")) {
            next();
        } else {
            a.value = expression();
        }
        if (acceptWord("OUTPUT") || acceptWord("OUT"))
            a.output = true;
        s->args.push_back(std::move(a));
    } while (acceptOp(","));
    return s;
}

// Reads RAISERROR (message, severity, state [, argument...]) [WITH LOG | SETERROR | NOWAIT, ...];
// fewer than three arguments is a syntax error.
StmtPtr Parser::raiserrorStatement()
{
    next();
    auto s = std::make_unique<RaiserrorStatement>();
    expectOp("(");
    do
        s->args.push_back(expression());
    while (acceptOp(","));
    expectOp(")");
    if (s->args.size() < 3)
        fail();
    // Three fixed arguments and at most 20 substitutions make 23; the error names the line of the
    // 24th argument.
    if (s->args.size() > 23)
        throw SqlError(2747, 16, s->args[23]->line,
                       QStringLiteral("Too many substitution parameters for RAISERROR. Cannot exceed 20 substitution "
                                      "parameters."),
                       true, 1);
    if (acceptWord("WITH")) {
        do {
            if (acceptWord("LOG"))
                s->withLog = true;
            else if (acceptWord("SETERROR"))
                s->withSetError = true;
            else if (!acceptWord("NOWAIT"))
                fail();
        } while (acceptOp(","));
    }
    return s;
}

// ---- expressions -------------------------------------------------------------

namespace {

// The operator moves into the node: no copy of its string.
ExprPtr binary(QString op, ExprPtr a, ExprPtr b, int line)
{
    auto e = newExpr(Expr::Kind::Binary, line);
    e->op = std::move(op);
    e->start = a->start;
    e->end = b->end;
    e->args.reserve(2);
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
}

} // namespace

// Exposes binary() as a member of Parser.
ExprPtr Parser::makeBinary(const QString& op, ExprPtr a, ExprPtr b, int line)
{
    return binary(op, std::move(a), std::move(b), line);
}

namespace {

// constexpr so that it can serve as a case label in the switches below.
template <std::size_t N>
constexpr std::uint64_t opKey(const char (&op)[N])
{
    return packedChars(op, N - 1, 0, false);
}

// An operator token's characters packed as OpChars packs them; 0 for any other token.
std::uint64_t opKeyOf(const Token& t)
{
    if (t.kind != Tok::Op)
        return 0;
    if (t.keyed)
        return t.key[0];
    const QStringView v = t.view();
    if (v.isEmpty() || v.size() > 2)
        return ~std::uint64_t(0);
    std::uint64_t k = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t c = v[i].unicode();
        if (c == 0 || c >= 0x80)
            return ~std::uint64_t(0);
        k |= std::uint64_t(c) << (8 * i);
    }
    return k;
}

// True for the comparison operators, the old outer-join ones *= and =* included.
bool isComparisonOp(std::uint64_t op)
{
    switch (op) {
    case opKey("="):
    case opKey("<"):
    case opKey(">"):
    case opKey("<>"):
    case opKey("<="):
    case opKey(">="):
    case opKey("!="):
    case opKey("!<"):
    case opKey("!>"):
    case opKey("*="):
    case opKey("=*"): return true;
    default: return false;
    }
}

// The same test as isComparisonOp(), made on an operator's stored text, which isCondition() uses
// on nodes already built.
bool isComparison(const QString& op)
{
    if (op.size() == 1)
        return op[0] == u'=' || op[0] == u'<' || op[0] == u'>';
    if (op.size() != 2)
        return false;
    const char16_t a = op[0].unicode(), b = op[1].unicode();
    return (a == u'<' && (b == u'>' || b == u'=')) || (a == u'!' && (b == u'=' || b == u'<' || b == u'>'))
           || (a == u'>' && b == u'=') || (a == u'*' && b == u'=') || (a == u'=' && b == u'*');
}

// How tightly a value operator binds: 2 for * / %, 1 for + - & | ^, 0 for no such operator.
int valuePrecedence(std::uint64_t op)
{
    switch (op) {
    case opKey("*"):
    case opKey("/"):
    case opKey("%"): return 2;
    case opKey("+"):
    case opKey("-"):
    case opKey("&"):
    case opKey("|"):
    case opKey("^"): return 1;
    default: return 0;
    }
}

// The operator's text as kept in the tree; a static string for each operator the lexer reads.
QString opText(const Token& t, std::uint64_t op)
{
    switch (op) {
    case opKey("*"): return QStringLiteral("*");
    case opKey("/"): return QStringLiteral("/");
    case opKey("%"): return QStringLiteral("%");
    case opKey("+"): return QStringLiteral("+");
    case opKey("-"): return QStringLiteral("-");
    case opKey("&"): return QStringLiteral("&");
    case opKey("|"): return QStringLiteral("|");
    case opKey("^"): return QStringLiteral("^");
    case opKey("="): return QStringLiteral("=");
    case opKey("<"): return QStringLiteral("<");
    case opKey(">"): return QStringLiteral(">");
    case opKey("<>"): return QStringLiteral("<>");
    case opKey("<="): return QStringLiteral("<=");
    case opKey(">="): return QStringLiteral(">=");
    case opKey("!="): return QStringLiteral("!=");
    case opKey("!<"): return QStringLiteral("!<");
    case opKey("!>"): return QStringLiteral("!>");
    default: return t.text();
    }
}

// The words that join or follow operands in a condition.
enum class CondWord : std::uint8_t { Other, And, Or, Not, In, Like, Between, Is };

// A word's key as Token::key holds it: part 0 its first eight letters, part 1 the next eight.
template <std::size_t N>
constexpr std::uint64_t wordKey(const char (&w)[N], std::size_t part = 0)
{
    return packedChars(w, N - 1, part);
}

// Classifies a token as one of the condition words. A keyed word longer than eight letters has a
// non-zero second key word and so is none of these short words; a word that is not keyed is
// compared letter by letter.
[[gnu::always_inline]] inline CondWord condWord(const Token& t)
{
    if (t.kind != Tok::Ident)
        return CondWord::Other;
    if (!t.keyed) { // compared letter by letter
        struct Named {
            WordChars word;
            CondWord w;
        };
        static constexpr Named words[] = {
            {"AND", CondWord::And},   {"OR", CondWord::Or},           {"NOT", CondWord::Not}, {"IN", CondWord::In},
            {"LIKE", CondWord::Like}, {"BETWEEN", CondWord::Between}, {"IS", CondWord::Is}};
        for (const auto& [word, w] : words)
            if (t.isWord(word))
                return w;
        return CondWord::Other;
    }
    if (t.key[1] != 0)
        return CondWord::Other;
    switch (t.key[0]) {
    case wordKey("AND"): return CondWord::And;
    case wordKey("OR"): return CondWord::Or;
    case wordKey("NOT"): return CondWord::Not;
    case wordKey("IN"): return CondWord::In;
    case wordKey("LIKE"): return CondWord::Like;
    case wordKey("BETWEEN"): return CondWord::Between;
    case wordKey("IS"): return CondWord::Is;
    default: return CondWord::Other;
    }
}

// A search condition: what WHERE, HAVING, ON, IF, WHILE, CHECK and a searched CASE's WHEN take.
bool isCondition(const Expr& e)
{
    // For example, "a = 1" and "NOT a = 1" are conditions, while "a + 1" and a bare column are
    // not.
    switch (e.kind) {
    case Expr::Kind::Exists:
    case Expr::Kind::InList:
    case Expr::Kind::InSelect:
    case Expr::Kind::Between:
    case Expr::Kind::Like:
    case Expr::Kind::IsNull:
        return true;
    case Expr::Kind::Unary: return equals(e.op, u"NOT");
    // A trigger's UPDATE(column) and the full-text predicates are conditions written as calls.
    case Expr::Kind::Func:
        return equals(e.text, u"UPDATE") || equals(e.text, u"CONTAINS") || equals(e.text, u"FREETEXT");
    case Expr::Kind::Binary: return equals(e.op, u"AND") || equals(e.op, u"OR") || isComparison(e.op);
    default: return false;
    }
}

// The words that begin an operand of their own: NULL, CASE, EXISTS and the functions written without
// parentheses.
enum class PrimaryWord : std::uint8_t { Other, Null, Case, Exists, Niladic };

// Keyed words are told apart by key[0], then key[1] is checked. It must be 0 for a word of up to
// eight letters, and must equal the word's second part for a longer one, so a longer word that
// merely begins with the same letters does not match.
PrimaryWord primaryWord(const Token& t)
{
    if (!t.keyed) { // compared letter by letter
        struct Named {
            WordChars word;
            PrimaryWord w;
        };
        static constexpr Named words[] = {
            {"NULL", PrimaryWord::Null},
            {"CASE", PrimaryWord::Case},
            {"EXISTS", PrimaryWord::Exists},
            {"CURRENT_USER", PrimaryWord::Niladic},
            {"USER", PrimaryWord::Niladic},
            {"SESSION_USER", PrimaryWord::Niladic},
            {"SYSTEM_USER", PrimaryWord::Niladic},
            {"CURRENT_TIMESTAMP", PrimaryWord::Niladic}};
        for (const auto& [word, w] : words)
            if (t.isWord(word))
                return w;
        return PrimaryWord::Other;
    }
    // CURRENT_TIMESTAMP is longer than a key holds: never a keyed token.
    switch (t.key[0]) {
    case wordKey("NULL"): return t.key[1] == 0 ? PrimaryWord::Null : PrimaryWord::Other;
    case wordKey("CASE"): return t.key[1] == 0 ? PrimaryWord::Case : PrimaryWord::Other;
    case wordKey("EXISTS"): return t.key[1] == 0 ? PrimaryWord::Exists : PrimaryWord::Other;
    case wordKey("USER"): return t.key[1] == 0 ? PrimaryWord::Niladic : PrimaryWord::Other;
    case wordKey("CURRENT_USER"):
        return t.key[1] == wordKey("CURRENT_USER", 1) ? PrimaryWord::Niladic : PrimaryWord::Other;
    case wordKey("SESSION_USER"):
        return t.key[1] == wordKey("SESSION_USER", 1) ? PrimaryWord::Niladic : PrimaryWord::Other;
    case wordKey("SYSTEM_USER"):
        return t.key[1] == wordKey("SYSTEM_USER", 1) ? PrimaryWord::Niladic : PrimaryWord::Other;
    default: return PrimaryWord::Other;
    }
}

} // namespace

// Sets the parser's expression mode for a scope and keeps the mode it replaces; the destructor
// puts that mode back, so nested modes unwind in order.
Parser::ModeScope::ModeScope(Parser& p, ExprMode mode) : m_parser(p), m_outer(std::exchange(p.m_mode, mode)) {}

Parser::ModeScope::~ModeScope()
{
    m_parser.m_mode = m_outer;
}

// Reads a search condition in Condition mode; a value alone is a syntax error at the token after
// it. "WHERE a" fails, "WHERE a = 1" does not.
ExprPtr Parser::condition()
{
    const Nesting nesting(*this);
    const ModeScope mode(*this, ExprMode::Condition);
    ExprPtr e = orExpr();
    // A value where a condition belongs: the server's grammar stops at the token after it.
    if (!isCondition(*e))
        fail();
    return e;
}

// Reads a condition or a value, whichever the text holds, in Any mode. It is used for a
// parenthesis whose content the surrounding condition decides, and by parseExpression().
ExprPtr Parser::anyExpression()
{
    const ModeScope mode(*this, ExprMode::Any);
    const Nesting nesting(*this);
    return orExpr();
}

// Reads a value in Value mode: no AND, OR, NOT, comparison or other predicate may stand in it.
ExprPtr Parser::expression()
{
    const Nesting nesting(*this);
    const ModeScope mode(*this, ExprMode::Value);
    // A literal alone in a list (most values of a script's VALUES) needs none of the levels of operators,
    // nor does any value of one token before a word that no operator is (a variable in a CASE, a select
    // list's column before FROM).
    bool single = false;
    switch (peek().kind) {
    case Tok::Integer:
    case Tok::Decimal:
    case Tok::Float:
    case Tok::Money:
    case Tok::String:
    case Tok::NString:
        // For example, in "VALUES (1, 'x')" each literal is followed by a comma or a parenthesis,
        // so primary() reads it directly.
        if (peek(1).isOp(",") || peek(1).isOp(")"))
            return primary();
        single = true;
        break;
    case Tok::Binary:
    case Tok::Variable:
    case Tok::SysVariable:
    case Tok::QuotedIdent: single = true; break;
    case Tok::Ident: single = !reservedIdent(peek()); break; // CASE and EXISTS are reserved
    default: break;
    }
    if (single) {
        const Token& after = peek(1);
        // A single token followed by a list end, the end of text, or a word that is neither a
        // condition word nor COLLATE is the whole value: "SELECT a FROM t" reads a and stops
        // before FROM. COLLATE is left to additive(), which reads it.
        if (after.isOp(",") || after.isOp(")") || after.kind == Tok::End
            || (after.kind == Tok::Ident && condWord(after) == CondWord::Other && !after.isWord("COLLATE")))
            return primary();
    }
    // NOT, AND and OR stand in no value: the server stops at them.
    if (condWord(peek()) == CondWord::Not)
        fail();
    // predicate() reads any operators that follow; the mode makes it fail at a comparison or
    // predicate word.
    ExprPtr e = predicate();
    const CondWord w = condWord(peek());
    if (w == CondWord::And || w == CondWord::Or)
        fail();
    return e;
}

// AND, OR and NOT join conditions only, and stand in no value: the server stops at the operator
// when what stands before it is a value, and after the operand when that is one.
ExprPtr Parser::orExpr()
{
    // An operand of AND or OR: NOT and what it negates, or a predicate.
    const auto operand = [this] { return condWord(peek()) == CondWord::Not ? notExpr() : predicate(); };
    // For example, "x OR y AND z" reads x into a, then y into b after OR, then joins y AND z into
    // b, and at the end makes a = x OR (y AND z), so AND binds tighter than OR.
    ExprPtr a = operand();
    // The operands of OR are ANDs of operands: `b` gathers the one being read, `a` the ORs before it.
    ExprPtr b;
    int orLine = 0;
    for (;;) {
        const CondWord w = condWord(peek());
        ExprPtr& left = b ? b : a;
        if (w == CondWord::And) {
            // In Value mode, or after a value, AND is where the server's grammar stops, so it is a
            // syntax error here.
            if (m_mode == ExprMode::Value || !isCondition(*left))
                fail();
            const int line = next().line;
            ExprPtr right = operand();
            if (!isCondition(*right))
                fail();
            left = binary(QStringLiteral("AND"), std::move(left), std::move(right), line);
            continue;
        }
        if (b) {
            // The right operand of the OR before it is read whole.
            if (!isCondition(*b))
                fail();
            // The OR is built only once the next word is not AND, so by then b holds the whole AND
            // chain.
            a = binary(QStringLiteral("OR"), std::move(a), std::move(b), orLine);
        }
        if (w != CondWord::Or)
            return a;
        if (m_mode == ExprMode::Value || !isCondition(*a))
            fail();
        orLine = next().line;
        b = operand();
    }
}

// Reads NOT NOT ... before a predicate, making one Unary node per NOT, each level counted by
// Nesting; every operand must be a condition.
ExprPtr Parser::notExpr()
{
    if (condWord(peek()) != CondWord::Not)
        return predicate();
    if (m_mode == ExprMode::Value)
        fail();
    const Nesting nesting(*this);
    const Token& t = next();
    auto e = newExpr(Expr::Kind::Unary, t.line);
    e->op = QStringLiteral("NOT");
    e->start = t.start;
    ExprPtr operand = notExpr();
    if (!isCondition(*operand))
        fail();
    e->args.push_back(std::move(operand));
    e->end = e->args[0]->end;
    return e;
}

// Reads a value and the comparison or predicate after it, if any. That may be a comparison with an
// optional ALL, ANY or SOME query, [NOT] IN, LIKE, BETWEEN, IS [NOT] NULL, or an old outer join.
// Any other token after the value ends it unread.
ExprPtr Parser::predicate()
{
    ExprPtr a = additive();
    const Token& t = peek();
    const std::uint64_t op = opKeyOf(t);
    const CondWord w = condWord(t);
    // NOT IN, NOT LIKE and NOT BETWEEN are predicates; NOT alone ends the value (a column's DEFAULT 0 NOT NULL).
    bool notPredicate = false;
    if (w == CondWord::Not) {
        const CondWord n = condWord(peek(1));
        notPredicate = n == CondWord::In || n == CondWord::Like || n == CondWord::Between;
    }
    // A predicate is no value: in a select list, SET or an argument the server stops at its operator.
    if (m_mode == ExprMode::Value
        && (isComparisonOp(op) || notPredicate || w == CondWord::In || w == CondWord::Like
            || w == CondWord::Between || w == CondWord::Is))
        fail(t);
    // The old outer joins: a *= b keeps every row of a's table, a =* b every row of b's.
    if ((op == opKey("*") || op == opKey("=")) && peek(1).kind == Tok::Op && oldOuterJoinAhead()) {
        if (m_mode == ExprMode::Value)
            fail(t);
        // For example, "a.x *= b.y" arrives as * and = side by side: additive() stopped before the
        // *, and here both tokens are read as one *= operator.
        const QString joinOp = op == opKey("*") ? QStringLiteral("*=") : QStringLiteral("=*");
        next();
        next();
        return binary(joinOp, std::move(a), additive(), t.line);
    }
    if (op != 0) {
        // An operator that compares nothing, such as a closing parenthesis or a comma, ends the
        // value.
        if (!isComparisonOp(op) || op == opKey("*=") || op == opKey("=*"))
            return a;
        next();
        if (peek().isWord("ALL") || peek().isWord("ANY") || peek().isWord("SOME")) {
            const Token& q = next();
            expectOp("(");
            auto sub = newExpr(Expr::Kind::Subquery, q.line);
            // SOME is stored as ANY.
            sub->op = q.isWord("ALL") ? QStringLiteral("ALL") : QStringLiteral("ANY");
            sub->select = selectQuery();
            expectOp(")");
            return binary(opText(t, op), std::move(a), std::move(sub), t.line);
        }
        return binary(opText(t, op), std::move(a), additive(), t.line);
    }
    bool negated = false;
    CondWord kind = w;
    if (notPredicate) {
        next();
        negated = true;
        kind = condWord(peek());
    }
    const Token& at = peek();
    switch (kind) {
    case CondWord::In: {
        next();
        expectOp("(");
        ExprPtr e;
        // "IN (SELECT ...)" becomes InSelect with the value in args, while "IN (1, 2)" becomes
        // InList with the value first and each item after it.
        SelectPtr query = queryInParentheses();
        if (query) {
            e = newExpr(Expr::Kind::InSelect, at.line);
            e->select = std::move(query);
            e->args.push_back(std::move(a));
        } else {
            e = newExpr(Expr::Kind::InList, at.line);
            e->args.push_back(std::move(a));
            do
                e->args.push_back(expression());
            while (acceptOp(","));
        }
        expectOp(")");
        e->negated = negated;
        return e;
    }
    case CondWord::Like: {
        next();
        auto e = newExpr(Expr::Kind::Like, at.line);
        e->args.push_back(std::move(a));
        // The operands are values read by additive(), so a condition cannot stand in them.
        e->args.push_back(additive());
        if (acceptWord("ESCAPE"))
            e->args.push_back(additive());
        e->negated = negated;
        return e;
    }
    case CondWord::Between: {
        next();
        auto e = newExpr(Expr::Kind::Between, at.line);
        e->args.push_back(std::move(a));
        // The bounds are read by additive(), so the AND between them belongs to BETWEEN and is not
        // a logical AND. "a BETWEEN 1 AND 2 AND b = 1" joins the BETWEEN with b = 1.
        e->args.push_back(additive());
        expectWord("AND");
        e->args.push_back(additive());
        e->negated = negated;
        return e;
    }
    case CondWord::Is: {
        next();
        auto e = newExpr(Expr::Kind::IsNull, at.line);
        e->negated = acceptWord("NOT");
        expectWord("NULL");
        e->args.push_back(std::move(a));
        return e;
    }
    default: return a;
    }
}

// True when * and = (in either order) sit in adjacent characters, one token starting right after
// the other: "a *= b" is an old outer join, "a * = b" is not.
bool Parser::oldOuterJoinAhead() const
{
    const Token& t = peek();
    const Token& u = peek(1);
    return ((t.isOp("*") && u.isOp("=")) || (t.isOp("=") && u.isOp("*"))) && u.start == t.start + 1;
}

// The value operators by precedence climbing: * / % before + - & | ^, each level from the left.
ExprPtr Parser::additive()
{
    // For example, in "1 + 2 * 3 - 4": a = 1; + becomes pending with b = 2; * joins into b as 2 *
    // 3; - first folds a = 1 + (2 * 3), then becomes pending with b = 4. At the end a = (1 + 2 *
    // 3) - 4.
    ExprPtr a = peek().kind == Tok::Op ? unary() : primary();
    ExprPtr b; // the right operand of the + - & | ^ before it, while * / % may still take it
    const Token* pending = nullptr;
    std::uint64_t pendingOp = 0;
    for (;;) {
        const Token& t = peek();
        const std::uint64_t op = opKeyOf(t);
        int precedence = valuePrecedence(op);
        // *= and =* (an old outer join) end the value.
        if (op == opKey("*") && oldOuterJoinAhead())
            precedence = 0;
        // A * / % operator takes the nearest operand, which is b while a + - & | ^ is waiting and
        // a otherwise, so it binds tighter.
        if (precedence == 2) {
            next();
            ExprPtr& left = pending ? b : a;
            ExprPtr right = peek().kind == Tok::Op ? unary() : primary();
            left = binary(opText(t, op), std::move(left), std::move(right), t.line);
            continue;
        }
        if (pending) {
            a = binary(opText(*pending, pendingOp), std::move(a), std::move(b), pending->line);
            pending = nullptr;
        }
        if (precedence == 0) {
            // COLLATE after a value is read and checked, and the value goes on; the collation
            // itself is not stored.
            if (!t.isWord("COLLATE")) [[likely]]
                return a;
            collation();
            continue;
        }
        next();
        pending = &t;
        pendingOp = op;
        b = peek().kind == Tok::Op ? unary() : primary();
    }
}

// Any name other than the three listed is noted with its text, as in "COLLATE Latin1_General_BIN".
void Parser::collation()
{
    // The engine compares text in one collation: its names are taken, any other refused when the statement runs.
    const int line = next().line;
    const Token& n = peek();
    if (n.kind != Tok::Ident && n.kind != Tok::QuotedIdent)
        fail();
    const QString name = next().text();
    for (const char* ours : {"SQL_Latin1_General_CP1_CI_AS", "Latin1_General_CI_AS", "database_default"})
        if (name.compare(QLatin1String(ours), Qt::CaseInsensitive) == 0)
            return;
    note(line, QStringLiteral("COLLATE ") + name);
}

// Reads a prefix -, + or ~ and its operand, nesting for repeated signs; with no sign it reads a
// primary.
ExprPtr Parser::unary()
{
    const Token& t = peek();
    if (t.isOp("-") || t.isOp("+") || t.isOp("~")) {
        const Nesting nesting(*this);
        next();
        ExprPtr operand = unary();
        // A negative number is one literal, so that -2147483648 stays an int.
        if (t.isOp("-") && operand->kind == Expr::Kind::Literal
            && (equals(operand->literalType, u"int") || equals(operand->literalType, u"bigint")
                || equals(operand->literalType, u"decimal") || equals(operand->literalType, u"float")
                || equals(operand->literalType, u"money"))
            && !operand->value.toString().startsWith(u'-')) {
            // For example, "-5" becomes the literal "-5". In "- -5" the inner minus folds into
            // "-5", and the outer one, seeing a value that already begins with -, makes a Unary
            // node.
            operand->value = QStringLiteral("-") + operand->value.toString();
            operand->start = t.start;
            return operand;
        }
        auto e = newExpr(Expr::Kind::Unary, t.line);
        e->op = t.text();
        e->start = t.start;
        e->end = operand->end;
        e->args.push_back(std::move(operand));
        return e;
    }
    return primary();
}

// Reads one operand and sets its text span. The operand may be a literal, a variable, a
// parenthesised query or expression, a name, a function call, NULL, CASE or EXISTS.
ExprPtr Parser::primary()
{
    const Token& t = peek();
    const int start = t.start;
    ExprPtr e;
    switch (t.kind) {
    case Tok::Integer: {
        e = newExpr(Expr::Kind::Literal, t.line);
        e->value = t.text();
        // The token is digits only: nine of them are always an int.
        if (t.view().size() <= 9) {
            e->literalType = QStringLiteral("int");
        } else {
            bool ok = false;
            const qint64 v = t.view().toLongLong(&ok);
            e->literalType = !ok ? QStringLiteral("decimal")
                             : (v > 2147483647LL) ? QStringLiteral("decimal")
                                                  : QStringLiteral("int");
        }
        next();
        break;
    }
    case Tok::Decimal:
        e = newExpr(Expr::Kind::Literal, t.line);
        e->value = t.text();
        e->literalType = QStringLiteral("decimal");
        next();
        break;
    case Tok::Money:
        e = newExpr(Expr::Kind::Literal, t.line);
        e->value = t.text();
        e->literalType = QStringLiteral("money");
        next();
        break;
    case Tok::Float:
        e = newExpr(Expr::Kind::Literal, t.line);
        // An exponent without digits is 0 (2e is 2).
        e->value = t.view().back().isDigit() ? t.text() : t.text() + u'0';
        e->literalType = QStringLiteral("float");
        next();
        break;
    case Tok::String:
    case Tok::NString:
        e = newExpr(Expr::Kind::Literal, t.line);
        e->value = t.text();
        e->literalType = t.kind == Tok::String ? QStringLiteral("varchar") : QStringLiteral("nvarchar");
        next();
        break;
    case Tok::Binary:
        e = newExpr(Expr::Kind::Literal, t.line);
        // The token's text holds the hex digits without 0x; they are decoded into the value's
        // bytes.
        e->value = QByteArray::fromHex(t.view().toLatin1());
        e->literalType = QStringLiteral("varbinary");
        next();
        break;
    case Tok::Variable:
        e = newExpr(Expr::Kind::Variable, t.line);
        // Goes through the per-thread cache, so a short variable name read again shares its
        // characters.
        e->text = tokenText(t);
        next();
        break;
    case Tok::SysVariable:
        e = newExpr(Expr::Kind::SysVar, t.line);
        e->text = t.text().toUpper();
        next();
        break;
    case Tok::Op:
        if (t.isOp("(")) {
            next();
            // After an opening parenthesis comes a subquery when the parenthesis holds a query;
            // otherwise an expression, read as a value in Value mode and as either kind in the
            // other modes.
            if (SelectPtr query = queryInParentheses()) {
                e = newExpr(Expr::Kind::Subquery, t.line);
                e->select = std::move(query);
            } else if (m_mode == ExprMode::Value) {
                e = expression();
            } else {
                // "(a = 1 OR b = 2)" or "(a) = 1": the condition around it decides.
                e = anyExpression();
            }
            expectOp(")");
            break;
        }
        fail();
    case Tok::QuotedIdent:
        e = nameExpression(t.line);
        break;
    case Tok::Ident: {
        const PrimaryWord word = primaryWord(t);
        if (word == PrimaryWord::Null) {
            e = newExpr(Expr::Kind::Literal, t.line);
            e->literalType = QStringLiteral("null");
            next();
            break;
        }
        if (word == PrimaryWord::Case) {
            e = caseExpr(next());
            break;
        }
        // EXISTS is a condition, so it fails inside a value.
        if (word == PrimaryWord::Exists) {
            if (m_mode == ExprMode::Value)
                fail();
            next();
            e = newExpr(Expr::Kind::Exists, t.line);
            expectOp("(");
            e->select = selectQuery();
            expectOp(")");
            break;
        }
        // A word followed by a parenthesis is a function call, reserved or not; only NULL, CASE
        // and EXISTS, tested above, are not.
        if (peek(1).isOp("(")) {
            e = functionCall(next());
            break;
        }
        // CURRENT_USER and the like, written without parentheses, are calls with no arguments.
        if (word == PrimaryWord::Niladic) {
            e = newExpr(Expr::Kind::Func, t.line);
            e->text = next().text().toUpper();
            break;
        }
        if (reservedIdent(t))
            fail();
        e = nameExpression(t.line);
        break;
    }
    default:
        fail();
    }
    e->start = start;
    // The node ends where the last token read ends.
    const Token& last = m_tokens[m_pos - 1];
    e->end = last.start + last.length;
    return e;
}

// Reads a possibly dotted name as a column, or as a call owner.function(args) when a parenthesis
// follows.
ExprPtr Parser::nameExpression(int line)
{
    auto e = newExpr(Expr::Kind::Column, line);
    e->name = multiName(false);
    const bool call = peek().isOp("(");
    // The database: a call's third part from the end, a column's fourth.
    if (e->name.parts.size() > (call ? 2 : 3))
        namesDatabase(e->name.part(call ? 2 : 3));
    // For example, "db.dbo.f(1)" records db, and so does "db.dbo.t.c".
    if (call) {
        // owner.function(...): a user-defined function.
        e->kind = Expr::Kind::Func;
        e->text = e->name.display().toUpper();
        if (isAggregateName(e->text))
            ++m_ruleMarks;
        next();
        if (!peek().isOp(")"))
            do
                e->args.push_back(functionArgument());
            while (acceptOp(","));
        expectOp(")");
    }
    return e;
}

// A DEFAULT argument becomes a Literal whose type is "default".
ExprPtr Parser::functionArgument()
{
    if (!peek().isWord("DEFAULT"))
        return expression();
    auto e = newExpr(Expr::Kind::Literal, next().line);
    e->literalType = QStringLiteral("default");
    return e;
}

// Reads a function call after its name. CAST, CONVERT, IDENTITY and the date functions have forms
// of their own; after them come f(*), f(DISTINCT x) and plain argument lists.
ExprPtr Parser::functionCall(const Token& nameToken)
{
    auto e = newExpr(Expr::Kind::Func, nameToken.line);
    e->op = tokenText(nameToken); // as written, for messages
    // Mostly written in capitals already: then the same string.
    const QStringView written = nameToken.view();
    // For example, "GETDATE" has no lower-case letter and no character outside ASCII, so text
    // shares op's string, while "getdate" is upper-cased into a new string.
    const bool upper = std::all_of(written.begin(), written.end(), [](QChar c) {
        return c.unicode() < 0x80 && (c.unicode() < u'a' || c.unicode() > u'z');
    });
    e->text = upper ? e->op : e->op.toUpper();
    // Aggregate calls count toward the statement's rule marks.
    if (isAggregateName(e->text))
        ++m_ruleMarks;
    expectOp("(");
    if (equals(e->text, u"CAST")) {
        // CAST(value AS type): the value is the only argument.
        e->kind = Expr::Kind::Cast;
        e->args.push_back(expression());
        expectWord("AS");
        e->type = typeSpec();
        expectOp(")");
        return e;
    }
    if (equals(e->text, u"IDENTITY")) {
        // IDENTITY(type [, seed, increment]): the identity column SELECT INTO makes.
        e->type = typeSpec();
        if (acceptOp(",")) {
            e->args.push_back(expression());
            expectOp(",");
            e->args.push_back(expression());
        }
        expectOp(")");
        return e;
    }
    if (equals(e->text, u"CONVERT")) {
        // CONVERT(type, value [, style]): args holds the value, then the style if given.
        e->kind = Expr::Kind::Cast;
        e->type = typeSpec();
        expectOp(",");
        e->args.push_back(expression());
        if (acceptOp(","))
            e->args.push_back(expression());
        expectOp(")");
        return e;
    }
    if (equals(e->text, u"DATEADD") || equals(e->text, u"DATEDIFF") || equals(e->text, u"DATEPART")
        || equals(e->text, u"DATENAME")) {
        // The first argument is a date part word, not a column.
        const Token& part = peek();
        if (part.kind != Tok::Ident && part.kind != Tok::String)
            fail();
        auto lit = newExpr(Expr::Kind::Literal, part.line);
        // The date part is stored lower-cased as a literal of type datepart, taken from a word or
        // a string: "DATEADD(dd, 1, d)" stores "dd".
        lit->value = next().text().toLower();
        lit->literalType = QStringLiteral("datepart");
        e->args.push_back(std::move(lit));
        while (acceptOp(","))
            e->args.push_back(expression());
        expectOp(")");
        return e;
    }
    // f(*), as in COUNT(*), sets star and has no arguments.
    if (peek().isOp("*")) {
        next();
        e->star = true;
        expectOp(")");
        return e;
    }
    if (acceptWord("DISTINCT"))
        e->distinct = true;
    else
        acceptWord("ALL");
    if (!peek().isOp(")")) {
        do
            e->args.push_back(expression());
        while (acceptOp(","));
    }
    expectOp(")");
    return e;
}

// Reads CASE after its keyword. Nesting is limited to 10 within one query, because querySpec()
// starts the count again for each subquery. args holds the operand first when there is one, then
// the WHEN and THEN pairs, then the ELSE when present.
ExprPtr Parser::caseExpr(const Token& caseToken)
{
    // For example, the eleventh CASE nested inside ten others throws error 125.
    if (m_caseDepth >= 10)
        throw SqlError(125, 15, caseToken.line, QStringLiteral("Case expressions may only be nested to level 10."),
                       true, 1);
    ++m_caseDepth;
    const auto outer = qScopeGuard([this] { --m_caseDepth; });
    auto e = newExpr(Expr::Kind::Case, caseToken.line);
    if (!peek().isWord("WHEN")) {
        e->hasOperand = true;
        e->args.push_back(expression());
    }
    if (!peek().isWord("WHEN"))
        fail();
    while (acceptWord("WHEN")) {
        e->args.push_back(e->hasOperand ? expression() : condition());
        expectWord("THEN");
        e->args.push_back(expression());
    }
    if (acceptWord("ELSE")) {
        e->hasElse = true;
        e->args.push_back(expression());
    }
    expectWord("END");
    // A CASE whose every result is the NULL keyword (a missing ELSE is one) has no type.
    bool allNull = true;
    // For example, "CASE x WHEN 1 THEN NULL WHEN 2 THEN NULL ELSE 0 END" has args x, 1, NULL, 2,
    // NULL, 0. results is 5, so the loop checks positions 2 and 4, both NULL, and then the ELSE
    // value 0 clears allNull. Without an operand the results start at position 1.
    const std::size_t results = e->args.size() - (e->hasElse ? 1 : 0);
    for (std::size_t i = e->hasOperand ? 2 : 1; i < results && allNull; i += 2)
        allNull = e->args[i]->kind == Expr::Kind::Literal && equals(e->args[i]->literalType, u"null");
    if (allNull && e->hasElse)
        allNull = e->args.back()->kind == Expr::Kind::Literal && equals(e->args.back()->literalType, u"null");
    if (allNull)
        throw SqlError(8133, 16, caseToken.line,
                       QStringLiteral("None of the result expressions in a CASE specification can be NULL."), true, 1);
    return e;
}

// ---- helpers for stored texts ------------------------------------------------

namespace {

// A name the tokenizer does not take ("p'x", "a b"): parts between dots, each as it stands or in
// brackets or double quotes. Empty when the text is no name.
MultiName plainObjectName(const QString& text)
{
    // For example, "p'x" is one part as written, and "[a]]b].c" has the part a]b, the doubled
    // bracket standing for one, and then c. A quoted part must be followed by a dot or the end.
    // More than four parts, an unclosed quote or an empty last part gives an empty name.
    MultiName n;
    qsizetype i = 0;
    const qsizetype size = text.size();
    for (;;) {
        QString part;
        // A bracketed or quoted part runs to its closing character, a doubled closing character
        // being one literal character; the part is then passed through delimitedName().
        if (i < size && (text[i] == u'[' || text[i] == u'"')) {
            const QChar close = text[i] == u'[' ? u']' : u'"';
            for (++i;; ++i) {
                if (i >= size)
                    return {};
                if (text[i] == close) {
                    if (i + 1 < size && text[i + 1] == close) {
                        part += close;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += text[i];
            }
            part = delimitedName(part);
            if (i < size && text[i] != u'.')
                return {};
        } else {
            // An unquoted part runs to the next dot or the end, spaces and quotes included.
            const qsizetype dot = text.indexOf(u'.', i);
            const qsizetype end = dot < 0 ? size : dot;
            part = text.mid(i, end - i);
            i = end;
        }
        n.parts << part;
        if (n.parts.size() > 4)
            return {};
        if (i >= size)
            break;
        ++i; // the dot
    }
    return n.last().isEmpty() ? MultiName() : n;
}

} // namespace

// Reads a stored object name with a parser of its own. Text that lexes as a name with nothing
// after it is read as that name; otherwise, or when reading throws, plainObjectName() reads it.
// Empty text gives an empty name.
MultiName Parser::parseObjectName(const QString& text)
{
    try {
        Parser p(text);
        if (p.atEnd())
            return {};
        MultiName n = p.multiName();
        if (!p.atEnd())
            return plainObjectName(text);
        return n;
    } catch (const SqlError&) {
        return plainObjectName(text);
    }
}

// Parses a stored expression in Any mode; text left over after the expression is a syntax error,
// thrown at the first token left.
ExprPtr Parser::parseExpression(const QString& text)
{
    Parser p(text);
    ExprPtr e = p.anyExpression();
    if (!p.atEnd())
        p.fail();
    return e;
}

} // namespace dbserver
