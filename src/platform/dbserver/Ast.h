#pragma once

// The syntax tree of a batch. The parser builds it; the session runs it,
// translating queries to SQLite on the way. Every node knows its line in the
// batch, and statements know where their text starts and ends.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace dbserver {

// The nodes of a tree come from pools of this thread by size: a batch's thousands of nodes are made
// and freed at a time. Any thread may free a node another made.
namespace nodepool {
constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 1024; // larger nodes come from the heap
constexpr std::size_t kClasses = kLargest / kGrain;
struct FreeBlock {
    FreeBlock* next;
};
// Freed blocks by size class, each class a list threaded through them, up to a bound of blocks.
// Plain data of the thread: reached without a guard.
struct Lists {
    FreeBlock* head[kClasses];
    std::uint32_t room[kClasses]; // blocks the class may still keep; none before keep() and once the thread ends
    bool keeping; // the thread's end gives the kept blocks back
};
extern thread_local constinit Lists lists;
void* allocate(std::size_t size);                    // from the heap
void keep(void* p, std::size_t sizeClass) noexcept;  // the first block a thread keeps
} // namespace nodepool

// Both are made in place: a node's size is known where it is made or freed, and the class with it.
[[gnu::always_inline]] inline void* allocateNode(std::size_t size)
{
    const std::size_t c = (size - 1) / nodepool::kGrain; // none for a size of 0
    if (c < nodepool::kClasses) {
        nodepool::Lists& lists = nodepool::lists;
        if (nodepool::FreeBlock* b = lists.head[c]) {
            lists.head[c] = b->next;
            ++lists.room[c];
            return b;
        }
    }
    return nodepool::allocate(size);
}

[[gnu::always_inline]] inline void freeNode(void* p, std::size_t size) noexcept
{
    const std::size_t c = (size - 1) / nodepool::kGrain;
    if (p && c < nodepool::kClasses) {
        nodepool::Lists& lists = nodepool::lists;
        if (lists.room[c] > 0) { // only while the thread keeps blocks
            auto* b = static_cast<nodepool::FreeBlock*>(p);
            b->next = lists.head[c];
            lists.head[c] = b;
            --lists.room[c];
            return;
        }
        nodepool::keep(p, c);
        return;
    }
    ::operator delete(p);
}
struct PooledNode {
    [[gnu::always_inline]] static void* operator new(std::size_t size) { return allocateNode(size); }
    // A statement's virtual destructor passes the size of its own type.
    [[gnu::always_inline]] static void operator delete(void* p, std::size_t size) noexcept { freeNode(p, size); }
};


// A vector whose first N elements stay in place: most nodes have no more, and a node's list costs no
// block of its own then.
template <typename T, std::size_t N>
class SmallVector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    SmallVector() noexcept {}
    SmallVector(SmallVector&& other) noexcept : SmallVector() { take(other); }
    SmallVector& operator=(SmallVector&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    SmallVector(const SmallVector&) = delete;
    SmallVector& operator=(const SmallVector&) = delete;
    ~SmallVector()
    {
        if (m_size != 0 || m_heap)
            release();
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
    std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }
    std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator<const T*>(end()); }
    std::reverse_iterator<const T*> rend() const { return std::reverse_iterator<const T*>(begin()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_size - 1]; }
    const T& back() const { return data()[m_size - 1]; }

    void reserve(std::size_t n)
    {
        if (n > capacity())
            grow(n);
    }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size == capacity()) {
            T value(std::forward<Args>(args)...); // it may be one of these, which the growing moves
            grow(2 * m_size);
            return *new (data() + m_size++) T(std::move(value));
        }
        return *new (data() + m_size++) T(std::forward<Args>(args)...);
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void pop_back() { data()[--m_size].~T(); }
    void clear() noexcept
    {
        T* items = data();
        // Emptied from the back, as a vector does; the size is 0 first, so that no element is seen
        // while it goes.
        std::size_t n = m_size;
        m_size = 0;
        while (n > 0)
            items[--n].~T();
    }

private:
    std::size_t capacity() const { return m_heap ? m_heapCapacity : N; }
    T* data() { return m_heap ? m_heap : m_inPlace; }
    const T* data() const { return m_heap ? m_heap : m_inPlace; }
    // The elements beyond those in place take a block of the node pools, as a node does.
    void grow(std::size_t n)
    {
        auto* heap = static_cast<T*>(allocateNode(n * sizeof(T)));
        relocate(data(), heap, m_size);
        if (m_heap)
            freeNode(m_heap, m_heapCapacity * sizeof(T));
        m_heap = heap;
        m_heapCapacity = n;
    }
    // Moves `count` elements to unmade places; the sources are left unmade. A type Qt relocates
    // (QString) moves as its bytes, as in Qt's own lists.
    static void relocate(T* from, T* to, std::size_t count) noexcept
    {
        if constexpr (QTypeInfo<T>::isRelocatable) {
            if (count != 0)
                std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * count);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                new (to + i) T(std::move(from[i]));
                from[i].~T();
            }
        }
    }
    void release() noexcept
    {
        clear();
        if (m_heap) {
            freeNode(m_heap, m_heapCapacity * sizeof(T));
            m_heap = nullptr;
        }
    }
    void take(SmallVector& other) noexcept
    {
        if (other.m_heap) {
            m_heap = other.m_heap;
            m_heapCapacity = other.m_heapCapacity;
            other.m_heap = nullptr;
        } else {
            relocate(other.m_inPlace, m_inPlace, other.m_size);
        }
        m_size = other.m_size;
        other.m_size = 0;
    }

    union {
        T m_inPlace[N]; // the first m_size made, while m_heap is null
    };
    T* m_heap = nullptr; // all the elements, once more than fit in place
    std::size_t m_heapCapacity = 0;
    std::size_t m_size = 0;
};

// The parts of a name, read like a QStringList: one or two of them kept in place, more on the heap.
class NameParts {
public:
    NameParts() noexcept {}
    NameParts(std::initializer_list<QString> parts) { assign(parts.begin(), parts.end(), parts.size()); }
    NameParts(const QStringList& parts) // a list stands for its parts
    {
        assign(parts.begin(), parts.end(), static_cast<std::size_t>(parts.size()));
    }
    NameParts(const NameParts& other) { assign(other.begin(), other.end(), other.m_parts.size()); }
    NameParts(NameParts&& other) noexcept = default;
    NameParts& operator=(const NameParts& other)
    {
        if (this != &other) {
            NameParts copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    NameParts& operator=(NameParts&& other) noexcept = default;

    qsizetype size() const { return static_cast<qsizetype>(m_parts.size()); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_parts.empty(); }
    bool empty() const { return m_parts.empty(); }
    const QString* begin() const { return m_parts.begin(); }
    const QString* end() const { return m_parts.end(); }
    QString* begin() { return m_parts.begin(); }
    QString* end() { return m_parts.end(); }
    const QString& operator[](qsizetype i) const { return m_parts[static_cast<std::size_t>(i)]; }
    QString& operator[](qsizetype i) { return m_parts[static_cast<std::size_t>(i)]; }
    const QString& at(qsizetype i) const { return (*this)[i]; }
    const QString& first() const { return m_parts.front(); }
    const QString& last() const { return m_parts.back(); }
    const QString& constFirst() const { return first(); }
    const QString& constLast() const { return last(); }

    void reserve(qsizetype n) { m_parts.reserve(static_cast<std::size_t>(n)); }
    void append(QString part) { m_parts.emplace_back(std::move(part)); }
    NameParts& operator<<(QString part)
    {
        append(std::move(part));
        return *this;
    }
    void removeLast() { m_parts.pop_back(); }
    void resize(qsizetype n)
    {
        reserve(n);
        while (size() > n)
            removeLast();
        while (size() < n)
            append(QString());
    }

    QString join(QChar separator) const
    {
        QString joined;
        for (qsizetype i = 0; i < size(); ++i) {
            if (i > 0)
                joined += separator;
            joined += (*this)[i];
        }
        return joined;
    }
    QStringList mid(qsizetype pos, qsizetype length = -1) const { return toList().mid(pos, length); }
    QStringList toList() const
    {
        QStringList list;
        list.reserve(size());
        for (const QString& p : *this)
            list.append(p);
        return list;
    }
    explicit operator QStringList() const { return toList(); }

    friend bool operator==(const NameParts& a, const NameParts& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const NameParts& a, const QStringList& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    template <typename It>
    void assign(It from, It to, std::size_t n)
    {
        m_parts.reserve(n);
        for (; from != to; ++from)
            m_parts.emplace_back(*from);
    }
    SmallVector<QString, 2> m_parts;
};

// A one- to four-part name as written: server.database.owner.object, with
// empty parts where the text leaves them out ("master..syslogins").
struct MultiName {
    NameParts parts;
    int line = 1;
    bool quotedAt = false; // the object's name is a quoted one that begins with @: a table's, not a variable's

    bool empty() const { return parts.isEmpty(); }
    QString last() const { return parts.isEmpty() ? QString() : parts.last(); }
    QString part(int fromEnd) const // 0 = object, 1 = owner, 2 = database
    {
        const int i = static_cast<int>(parts.size()) - 1 - fromEnd;
        return i >= 0 ? parts[i] : QString();
    }
    QString display() const { return parts.join(u'.'); }
    bool tableVariable() const { return !quotedAt && last().startsWith(u'@'); }
};

// A type as written in a declaration: int, varchar(20), decimal(10,2).
struct TypeSpec {
    QString name; // lower case
    int length = -1;
    int precision = -1;
    int scale = -1;
    int line = 1;
};

struct SelectStmt;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<SelectStmt>;
using ExprList = SmallVector<ExprPtr, 2>; // the arguments of a node

// A string with a block to free, its own or shared (a null one has none): a test made in place.
inline bool holdsBlock(const QString& s) { return s.data_ptr().isMutable(); }

struct Expr : PooledNode {
    // Every field has its initial value below: a constructor of our own keeps make_unique from clearing
    // the whole node first.
    Expr() : text(), op(), value(), literalType(), type(), select() {}
    // Long chains (a + b + c ...) lean left as deep as they are long: they are
    // taken apart in a loop, never by recursion.
    ~Expr();
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;

    enum class Kind {
        Literal,   // value; literalType: "int", "decimal", "float", "varchar", "nvarchar", "varbinary", "null"
        Column,    // name
        Variable,  // text = @name
        SysVar,    // text = @@name
        Unary,     // op, args[0]
        Binary,    // op, args[0], args[1]
        Func,      // text = name upper case; args; star for COUNT(*); distinct
        Case,      // args: [operand], when, then, when, then, ..., [else]; hasOperand, hasElse
        Cast,      // args[0] to type; args[1] = style (CONVERT)
        Subquery,  // select; op "ALL" or "ANY" on the right of a comparison
        Exists,    // select
        InList,    // args[0] IN (args[1..]); negated
        InSelect,  // args[0] IN (select); negated
        Between,   // args[0] BETWEEN args[1] AND args[2]; negated
        Like,      // args[0] LIKE args[1] [ESCAPE args[2]]; negated
        IsNull,    // args[0] IS [NOT] NULL; negated
    };
    Kind kind = Kind::Literal;
    int line = 1;
    // A node of a kind sets few of the members in unions: each is made by the constructor and freed
    // by the destructor only when it holds something.
    union {
        QString text;
    };
    union {
        QString op;
    };
    union {
        QVariant value;
    };
    union {
        QString literalType;
    };
    MultiName name;
    union {
        TypeSpec type;
    };
    ExprList args;
    union {
        SelectPtr select;
    };
    bool negated = false;
    bool star = false;
    bool distinct = false;
    bool hasOperand = false;
    bool hasElse = false;
    int start = 0; // text of the expression in the batch
    int end = 0;
};

struct SelectItem {
    ExprPtr expr;        // null for *
    bool star = false;   // * or q.*
    MultiName starOf;    // the q of q.*
    QString alias;
    bool hasAlias = false;
    QString assignTo;    // @v of "SELECT @v = expr"
};

struct TableRef : PooledNode {
    TableRef() {} // each field has its initial value: no clearing first
    enum class Kind { Named, Derived, Join };
    Kind kind = Kind::Named;
    int line = 1;
    MultiName name;
    QString alias;
    SelectPtr derived;
    QStringList columnNames; // a derived table's column list
    std::unique_ptr<TableRef> left, right;
    QString joinType; // INNER, LEFT, RIGHT, FULL, CROSS
    ExprPtr on;
    bool function = false;     // owner.function(args): a table-valued function
    std::vector<ExprPtr> args;
    bool lockingHint = false;  // UPDLOCK, XLOCK, HOLDLOCK, TABLOCK(X), REPEATABLEREAD or SERIALIZABLE
};
using TableRefPtr = std::unique_ptr<TableRef>;
using TableList = SmallVector<TableRefPtr, 1>; // a FROM list: most name one table or join

struct QuerySpec {
    bool distinct = false;
    ExprPtr top;
    bool topPercent = false;
    bool withTies = false; // TOP n WITH TIES
    bool groupByAll = false; // GROUP BY ALL: every group, the aggregates over the rows WHERE keeps
    SmallVector<SelectItem, 1> items;
    TableList from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    QString withGroups; // "ROLLUP" or "CUBE" after the GROUP BY list, else empty
    ExprPtr having;
    int line = 1;
    MultiName into; // SELECT ... INTO a new table
    SelectPtr nested; // a parenthesised query standing as this part; the fields above are empty
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
};

struct SelectStmt : PooledNode {
    SelectStmt() {} // each field has its initial value: no clearing first
    SmallVector<QuerySpec, 1> parts;
    std::vector<QString> unions; // "UNION" or "UNION ALL" between parts
    std::vector<OrderItem> orderBy;
    int line = 1;
    QString forXml;           // "RAW", "AUTO" or "EXPLICIT" of FOR XML, "" without
    bool xmlElements = false; // , ELEMENTS
    bool xmlBase64 = false;   // , BINARY BASE64
};

// ---- statements -------------------------------------------------------------

struct Stmt : PooledNode {
    enum class Kind {
        Select, Insert, Update, Delete, CreateTable, DropTable, Use, Print, SetOption, Declare, SetVariable,
        If, Block, BeginTran, CommitTran, RollbackTran, Exec, Raiserror, Return,
        SaveTran, CreateModule, DropModule, Permission, While, Break, Continue,
        Other, // parsed for its syntax only (WHILE, cursors, GOTO, ...): refused when run
        Cursor,
    };
    explicit Stmt(Kind k) : kind(k) {}
    virtual ~Stmt() = default;
    Kind kind;
    int line = 1;
    int start = 0; // text of the statement in the batch
    int end = 0;
    // A construct the parser accepts but the engine cannot run: the statement is
    // refused with 40000 when it runs, so that procedure bodies still parse.
    QString unsupported;
    int unsupportedLine = 1;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct SelectStatement : Stmt {
    SelectStatement() : Stmt(Kind::Select) {}
    SelectPtr select;
};

struct InsertStatement : Stmt {
    InsertStatement() : Stmt(Kind::Insert) {}
    MultiName table;
    QStringList columns;
    std::vector<std::vector<ExprPtr>> rows; // VALUES rows; a DEFAULT value is a null pointer
    SelectPtr select;
    bool defaultValues = false;
    StmtPtr exec; // INSERT ... EXEC: the rows of its result sets
};

// WHERE CURRENT OF cursor of a positioned UPDATE or DELETE.
struct CurrentOf {
    QString cursor; // "" when the statement has none
    bool global = false;
};

struct Assignment {
    MultiName column; // or a variable in `variable`, or both: SET @v = column = value
    QString variable;
    ExprPtr value;    // null for DEFAULT
};

struct UpdateStatement : Stmt {
    UpdateStatement() : Stmt(Kind::Update) {}
    MultiName table;
    SmallVector<Assignment, 1> assignments;
    TableList from;
    ExprPtr where;
    CurrentOf currentOf;
};

struct DeleteStatement : Stmt {
    DeleteStatement() : Stmt(Kind::Delete) {}
    MultiName table;
    TableList from;
    ExprPtr where;
    CurrentOf currentOf;
};

struct ColumnDef {
    QString name;
    TypeSpec type;
    int nullability = -1; // -1 not said, 0 NOT NULL, 1 NULL
    bool identity = false;
    qint64 seed = 1, increment = 1;
    bool primaryKey = false;
    bool unique = false;
    std::optional<bool> clustered; // of the key's index, when said
    QString constraintName; // of its PRIMARY KEY or UNIQUE
    QString defaultName;
    ExprPtr defaultValue;
    QString defaultText; // as written
    ExprPtr computed;     // name AS expression: computed on read
    QString computedText; // as written
    int line = 1;
};

struct TableConstraint {
    enum class Type { Key, ForeignKey, Check, Default };
    Type type = Type::Key;
    QString name;
    bool primaryKey = false; // of a Key: else UNIQUE
    std::optional<bool> clustered; // of a Key's index, when said
    QStringList columns;     // the key, the referencing columns, or the column of a DEFAULT ... FOR
    bool columnLevel = false; // written with its column
    MultiName refTable;       // FOREIGN KEY ... REFERENCES
    QStringList refColumns;   // empty: the referenced table's primary key
    bool deleteCascade = false; // ON DELETE CASCADE
    bool updateCascade = false; // ON UPDATE CASCADE
    ExprPtr expr;             // CHECK condition or DEFAULT value
    QString text;             // the CHECK condition or DEFAULT value as written
    int line = 1;
};

struct CreateTableStatement : Stmt {
    CreateTableStatement() : Stmt(Kind::CreateTable) {}
    MultiName table;
    std::vector<ColumnDef> columns;
    std::vector<TableConstraint> constraints;
};

struct DropTableStatement : Stmt {
    DropTableStatement() : Stmt(Kind::DropTable) {}
    std::vector<MultiName> tables;
};

struct UseStatement : Stmt {
    UseStatement() : Stmt(Kind::Use) {}
    QString database;
};

struct PrintStatement : Stmt {
    PrintStatement() : Stmt(Kind::Print) {}
    ExprPtr value;
};

struct SetOptionStatement : Stmt {
    SetOptionStatement() : Stmt(Kind::SetOption) {}
    QString option; // upper case; several for "SET A, B ON"
    QStringList options;
    QString value;  // ON, OFF, or the value as written
    MultiName table; // of SET IDENTITY_INSERT
};

struct CreateTableStatement;

struct VariableDecl {
    QString name;
    TypeSpec type;
    int line = 1;
    std::shared_ptr<CreateTableStatement> table; // DECLARE @t TABLE (...)
    bool cursor = false;                         // DECLARE @c CURSOR
};

struct DeclareStatement : Stmt {
    DeclareStatement() : Stmt(Kind::Declare) {}
    std::vector<VariableDecl> variables;
};

struct SetVariableStatement : Stmt {
    SetVariableStatement() : Stmt(Kind::SetVariable) {}
    QString variable;
    ExprPtr value;
};

struct IfStatement : Stmt {
    IfStatement() : Stmt(Kind::If) {}
    ExprPtr condition;
    StmtPtr then;
    StmtPtr otherwise;
};

struct BlockStatement : Stmt {
    BlockStatement() : Stmt(Kind::Block) {}
    std::vector<StmtPtr> body;
};

struct TranStatement : Stmt {
    explicit TranStatement(Kind k) : Stmt(k) {}
    QString name;
    bool nameVariable = false; // name is a variable's, whose value is the name
};

struct ExecArg {
    QString parameter; // @name = value, or ""
    ExprPtr value;     // a bare word argument is a varchar literal
    bool output = false;
};

struct ExecStatement : Stmt {
    ExecStatement() : Stmt(Kind::Exec) {}
    QString returnVariable;
    MultiName procedure;
    QString procedureVariable; // EXEC @name: the procedure's name is the variable's value
    std::vector<ExecArg> args;
    ExprPtr dynamicSql; // EXEC (string expression)
};

struct RaiserrorStatement : Stmt {
    RaiserrorStatement() : Stmt(Kind::Raiserror) {}
    std::vector<ExprPtr> args; // message or number, severity, state, arguments
    bool withLog = false;      // WITH LOG; NOWAIT is the rule here anyway
    bool withSetError = false; // WITH SETERROR
};

struct ReturnStatement : Stmt {
    ReturnStatement() : Stmt(Kind::Return) {}
    ExprPtr value;
};

struct WhileStatement : Stmt {
    WhileStatement() : Stmt(Kind::While) {}
    ExprPtr condition;
    StmtPtr body;
};

// DECLARE CURSOR, OPEN, FETCH, CLOSE and DEALLOCATE.
struct CursorStatement : Stmt {
    CursorStatement() : Stmt(Kind::Cursor) {}
    enum class Op { Declare, Open, Fetch, Close, Deallocate };
    Op op = Op::Open;
    QString name;
    bool global = false; // GLOBAL before the name (OPEN, FETCH, ...) or in the declaration
    // DECLARE
    bool local = false;
    bool scroll = false;
    bool forwardOnly = false;
    QString type; // STATIC, KEYSET, DYNAMIC, FAST_FORWARD, INSENSITIVE or ""
    bool readOnly = false;
    bool forUpdate = false;
    QString selectText; // the query as written, kept by the cursor beyond its batch
    bool quotedIdentifier = true; // the QUOTED_IDENTIFIER it was read under
    // FETCH
    QString orientation = QStringLiteral("NEXT");
    ExprPtr offset; // ABSOLUTE n, RELATIVE n
    QStringList into;
};

// A statement kept for its syntax only; its parts are parsed like any other.
struct OtherStatement : Stmt {
    OtherStatement() : Stmt(Kind::Other) {}
    std::vector<StmtPtr> body; // WHILE's statement
};

// CREATE or ALTER of a procedure, view, function or trigger.
// Rules and defaults (CREATE RULE, CREATE DEFAULT) are kept like modules: text, owner, name.
enum class ModuleType { Procedure, View, Function, Trigger, Rule, Default };

struct Parameter {
    QString name; // with the @
    TypeSpec type;
    bool output = false;
    bool hasDefault = false;
    ExprPtr defaultValue;
    int line = 1;
};

struct CreateModuleStatement : Stmt {
    CreateModuleStatement() : Stmt(Kind::CreateModule) {}
    bool alter = false;
    ModuleType type = ModuleType::Procedure;
    int keywordStart = 0; // offset of CREATE or ALTER in the batch
    MultiName name;
    std::vector<Parameter> parameters;
    // Functions: "FN" scalar (returns), "IF" inline, "TF" multi-statement (returnTable).
    QString functionKind;
    TypeSpec returns;
    QString returnTableName; // @name
    std::vector<ColumnDef> returnTable;
    // Views.
    QStringList viewColumns;
    SelectPtr viewSelect;
    bool checkOption = false; // WITH CHECK OPTION: rows written through the view stay in it
    bool schemaBound = false; // WITH SCHEMABINDING (a view or function)
    bool encrypted = false;   // WITH ENCRYPTION: its text is the engine's only
    // Triggers: the table and the kTrigger... status bits.
    MultiName table;
    int triggerStatus = 0;
    std::vector<StmtPtr> body;
    // Rules: the condition on its one variable; defaults: the value.
    ExprPtr value;
};

struct DropModuleStatement : Stmt {
    DropModuleStatement() : Stmt(Kind::DropModule) {}
    ModuleType type = ModuleType::Procedure;
    std::vector<MultiName> names;
};

// GRANT, DENY or REVOKE of object privileges, or of statement privileges when
// `object` is empty.
struct PermissionStatement : Stmt {
    PermissionStatement() : Stmt(Kind::Permission) {}
    QString verb;           // GRANT, DENY, REVOKE
    QStringList privileges; // upper case; ALL expanded by the session
    bool all = false;
    MultiName object;
    QStringList columns;
    QStringList grantees;
    bool grantOption = false;    // WITH GRANT OPTION
    bool grantOptionFor = false; // REVOKE GRANT OPTION FOR
    bool cascade = false;
};

// What a text names that may be in other databases: attached before it begins a transaction.
struct NamedElsewhere {
    QStringList databases;             // by three-part names and USE
    std::vector<MultiName> procedures; // run by EXEC: what their bodies name counts too
};

struct Batch {
    QString text;
    std::vector<StmtPtr> statements;
    NamedElsewhere named;
};

} // namespace dbserver
