// Control flow of batches and procedure bodies: GOTO to a label anywhere in the
// body (into or out of blocks and loops), WAITFOR, and RAISERROR with its
// severity, state and printf-style arguments.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Control.h"
#include "platform/dbserver/Indexes.h"
#include "platform/dbserver/Databases.h"

#include "platform/dbserver/Session.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dbserver {

namespace {

// One substitution of RAISERROR: what snprintf writes of `spec` (flags, width, precision and type)
// into a buffer of `size` bytes. A width or a number's precision far past the buffer would have it
// pad billions of characters only to drop them: they are cut first to what leaves the same
// beginning (the pad or the zeros still fill the buffer).
template <class Format>
void formatField(const QByteArray& spec, char* buffer, std::size_t size, Format format)
{
    // Position 0 holds the '%', so the flags start at 1 and are the run of '-', '+', ' ', '#' and
    // '0' characters that follows it.
    buffer[0] = '\0'; // snprintf refuses a width past int
    qsizetype k = 1;
    while (k < spec.size() && std::strchr("-+ #0", spec[k]))
        ++k;
    const QByteArray flags = spec.mid(1, k - 1);
    // Reads a run of digits at k into n and tells whether there was at least one. It stops taking
    // digits once n passes the int range, so n never overflows; any digits left over keep k short
    // of the type character.
    auto number = [&](qint64& n) {
        const qsizetype from = k;
        n = 0;
        while (k < spec.size() && spec[k] >= '0' && spec[k] <= '9' && n <= std::numeric_limits<int>::max())
            n = n * 10 + (spec[k++] - '0');
        return k > from;
    };
    qint64 width = -1, precision = -1;
    if (!number(width))
        width = -1;
    const bool dotted = k < spec.size() && spec[k] == '.';
    if (dotted) {
        ++k;
        // A dot with no digits is a precision of zero, as in printf.
        if (!number(precision))
            precision = 0;
    }
    constexpr qint64 kFar = 2048, kZeros = 1024;
    const qint64 room = qint64(size);
    // The spec goes to snprintf unchanged in three cases: it is not exactly flags, width,
    // precision and one type character; neither width nor precision passes 2048; or either passes
    // int. In that last case snprintf fails and the buffer keeps the empty string set above.
    if (k != spec.size() - 1 || (width <= kFar && precision <= kFar) || width > std::numeric_limits<int>::max()
        || precision > std::numeric_limits<int>::max()) {
        format(spec.constData(), buffer, size);
        return;
    }
    const char type = spec.back();
    // For a number the precision is a count of leading zeros, so anything past 1024 is cut: 1024
    // zeros already fill the 512-byte buffer. For %s the precision only limits the text, so it is
    // never cut.
    const qint64 cut = type != 's' && precision > kZeros ? precision - kZeros : 0;
    QByteArray body = '%' + flags;
    if (dotted)
        body += '.' + QByteArray::number(precision - cut);
    // Measures the field without its width: snprintf with a null buffer and size 0 writes nothing
    // and returns the length it would need.
    const int made = format((body + type).constData(), nullptr, 0);
    if (made < 0)
        return;
    // The length with the full precision, adding back the zeros that were cut.
    const qint64 length = made + cut;
    QByteArray field = '%' + flags;
    // The pad is kept to at most the buffer's size. Example: %5000d of 42 gives made 2 and length
    // 2, so the field becomes %514d; its first 511 characters are spaces, as they would be with a
    // width of 5000.
    if (width > length)
        field += QByteArray::number(made + std::min(width - length, room));
    if (dotted)
        field += '.' + QByteArray::number(precision - cut);
    // Example: %.3000d of 7 runs as %.1024d, and both fill the buffer with zeros only.
    format((field + type).constData(), buffer, size);
}

// The path of indices from a statement down to a label: the place in a block, 0
// for THEN or a loop's body, 1 for ELSE.
bool findLabel(const Stmt& s, const QString& label, std::vector<int>& path)
{
    // The path holds only indices below s itself; the caller keeps the index of the top-level
    // statement. Every push is undone on failure, so path is unchanged whenever false is returned.
    switch (s.kind) {
    case Stmt::Kind::Other: {
        // Only a LabelStatement matches; any other statement of kind Other holds no label.
        const auto* l = dynamic_cast<const LabelStatement*>(&s);
        return l && compareText(l->label, label) == 0;
    }
    case Stmt::Kind::Block: {
        const auto& body = static_cast<const BlockStatement&>(s).body;
        for (std::size_t i = 0; i < body.size(); ++i) {
            path.push_back(static_cast<int>(i));
            if (findLabel(*body[i], label, path))
                return true;
            path.pop_back();
        }
        return false;
    }
    case Stmt::Kind::If: {
        const auto& i = static_cast<const IfStatement&>(s);
        path.push_back(0);
        if (findLabel(*i.then, label, path))
            return true;
        // The same slot is reused for the ELSE branch, which is tried only after THEN fails.
        path.back() = 1;
        if (i.otherwise && findLabel(*i.otherwise, label, path))
            return true;
        path.pop_back();
        return false;
    }
    // A loop's body is always step 0.
    case Stmt::Kind::While:
        path.push_back(0);
        if (findLabel(*static_cast<const WhileStatement&>(s).body, label, path))
            return true;
        path.pop_back();
        return false;
    // Other kinds hold no nested statements to search.
    default: return false;
    }
}

// Msg 148, severity 15, for a WAITFOR time that is NULL, does not match the time form, or names no
// valid time of day.
SqlError badTime(int line, const QString& text)
{
    return SqlError(148, 15, line,
                    QStringLiteral("Incorrect time syntax in time string '%1' used with WAITFOR.").arg(text), true, 1);
}

} // namespace

void EngineSession::runStatements(const std::vector<StmtPtr>& body, dbclient::BatchResult& out)
{
    std::vector<QString> reached; // labels jumped to: what comes before them in the text is declared
    // The loop ends early once RETURN has set m_returned.
    for (std::size_t i = 0; i < body.size() && !m_returned; ++i) {
        // SET PARSEONLY ON and SET NOEXEC ON hold from where they stand: what follows is only checked.
        if ((m_parseOnlyMode || m_noExec) && body[i]->kind != Stmt::Kind::SetOption)
            continue;
        execute(*body[i], out);
        // A GOTO may come out of any nested statement. If the code after a label runs into another
        // GOTO, this same loop handles that jump too.
        while (m_flow == Flow::Goto && !m_returned) {
            m_flow = Flow::Normal;
            // The parser made sure the label is there.
            std::vector<int> path;
            std::size_t k = 0;
            // The search always starts from the first statement, so a label above the GOTO works
            // as a backward jump.
            while (k < body.size() && !findLabel(*body[k], m_gotoLabel, path))
                ++k;
            if (k == body.size())
                throw BatchAbort{err::internal(m_line)};
            // Declarations between the start and the label are made only on the first jump to each
            // label; declareSkipped also skips names that are already declared.
            if (std::none_of(reached.begin(), reached.end(),
                             [&](const QString& l) { return compareText(l, m_gotoLabel) == 0; })) {
                reached.push_back(m_gotoLabel);
                declareBefore(body, k, path);
            }
            // After resume runs the rest of body[k], the outer loop's ++i goes on with the
            // statement after it.
            i = k;
            resume(*body[k], path, 0, out);
        }
    }
}

// Runs what follows the label inside s. It goes down the path without evaluating any IF or WHILE
// condition and runs the statement at its end. On the way back up it runs the rest of each
// enclosing block.
void EngineSession::resume(const Stmt& s, const std::vector<int>& path, std::size_t at, dbclient::BatchResult& out)
{
    if (at == path.size()) {
        execute(s, out);
        return;
    }
    const int step = path[at];
    switch (s.kind) {
    case Stmt::Kind::Block: {
        const auto& body = static_cast<const BlockStatement&>(s).body;
        resume(*body[static_cast<std::size_t>(step)], path, at + 1, out);
        for (std::size_t i = static_cast<std::size_t>(step) + 1; i < body.size(); ++i) {
            // BREAK, CONTINUE, GOTO and RETURN stop the block here and are left for the enclosing
            // statement to handle.
            if (m_returned || m_flow != Flow::Normal)
                break;
            execute(*body[i], out);
        }
        return;
    }
    case Stmt::Kind::If: {
        const auto& i = static_cast<const IfStatement&>(s);
        // Step 1 leads only into ELSE, and findLabel chose it only where an ELSE exists.
        resume(step == 0 ? *i.then : *i.otherwise, path, at + 1, out);
        return;
    }
    case Stmt::Kind::While: {
        // The rest of the body, then the loop as usual.
        resume(*static_cast<const WhileStatement&>(s).body, path, at + 1, out);
        // The body's flow is taken and cleared. GOTO is put back so runStatements sees it, and
        // BREAK ends the loop. CONTINUE or a normal end runs the whole WHILE again from its
        // condition.
        const Flow flow = std::exchange(m_flow, Flow::Normal);
        if (flow == Flow::Goto)
            m_flow = flow;
        if (flow == Flow::Break || flow == Flow::Goto || m_returned)
            return;
        execute(s, out);
        return;
    }
    default: execute(s, out); return;
    }
}

// Table variables go to declareTable. Other variables are keyed by their lowercase name and start
// as NULL, with the cursor type for a cursor, and carry the address of their declaration.
void EngineSession::declareVariable(const VariableDecl& d)
{
    if (d.table)
        declareTable(d);
    else
        m_variables.insert(d.name.toLower(),
                           Variable{d.cursor ? SqlType::of(QStringLiteral("cursor")) : resolveType(d.type), QVariant(), &d});
}

// Declares the variables of every DECLARE inside s that a GOTO jumped over, as if they had run.
// Names already declared are left as they are.
void EngineSession::declareSkipped(const Stmt& s)
{
    switch (s.kind) {
    case Stmt::Kind::Declare:
        for (const VariableDecl& d : static_cast<const DeclareStatement&>(s).variables) {
            if (!declared(d.name))
                declareVariable(d);
        }
        return;
    case Stmt::Kind::If: {
        const auto& i = static_cast<const IfStatement&>(s);
        // Both branches are declared, since the text of each comes before the label.
        declareSkipped(*i.then);
        if (i.otherwise)
            declareSkipped(*i.otherwise);
        return;
    }
    case Stmt::Kind::While: declareSkipped(*static_cast<const WhileStatement&>(s).body); return;
    case Stmt::Kind::Block:
        for (const StmtPtr& b : static_cast<const BlockStatement&>(s).body)
            declareSkipped(*b);
        return;
    default: return;
    }
}

// Declares what comes before the label in the text: every top-level statement before k, then,
// along the path, the earlier statements of each block.
void EngineSession::declareBefore(const std::vector<StmtPtr>& body, std::size_t k, const std::vector<int>& path)
{
    for (std::size_t j = 0; j < k; ++j)
        declareSkipped(*body[j]);
    const Stmt* s = body[k].get();
    for (const int step : path) {
        switch (s->kind) {
        case Stmt::Kind::Block: {
            const auto& b = static_cast<const BlockStatement&>(*s).body;
            for (int j = 0; j < step; ++j)
                declareSkipped(*b[static_cast<std::size_t>(j)]);
            s = b[static_cast<std::size_t>(step)].get();
            break;
        }
        case Stmt::Kind::If: {
            const auto& i = static_cast<const IfStatement&>(*s);
            // THEN comes before ELSE in the text, so a jump into ELSE declares THEN as well; a
            // jump into THEN leaves ELSE alone.
            if (step == 1)
                declareSkipped(*i.then);
            s = step == 0 ? i.then.get() : i.otherwise.get();
            break;
        }
        // Nothing of a loop comes before its body.
        case Stmt::Kind::While: s = static_cast<const WhileStatement&>(*s).body.get(); break;
        default: return;
        }
    }
}

void EngineSession::executeOther(const Stmt& s, dbclient::BatchResult& out)
{
    // GOTO only records the label and the flow; runStatements does the jump once control is back
    // at the top.
    if (const auto* g = dynamic_cast<const GotoStatement*>(&s)) {
        m_gotoLabel = g->label;
        m_flow = Flow::Goto;
    } else if (dynamic_cast<const WaitforStatement*>(&s)) {
        executeWaitfor(s);
    } else if (const auto* t = dynamic_cast<const TruncateStatement*>(&s)) {
        executeTruncate(*t);
    } else if (const auto* c = dynamic_cast<const CreateIndexStatement*>(&s)) {
        executeCreateIndex(*c);
    } else if (const auto* d = dynamic_cast<const DropIndexStatement*>(&s)) {
        executeDropIndex(*d);
    } else if (const auto* db = dynamic_cast<const DatabaseStatement*>(&s)) {
        executeDatabase(*db, out);
    } else if (const auto* a = dynamic_cast<const AlterTableStatement*>(&s)) {
        executeAlterTable(*a, out);
    } else if (dynamic_cast<const SetuserStatement*>(&s)) {
        executeSetuser(s);
    }
    // A label runs as nothing.
}

// Returns false for the first five kinds and for EXEC without dynamic SQL, and true for every
// other kind. For IF it executes both branches once and for WHILE its body once, evaluating no
// condition; the remaining kinds do nothing here.
bool EngineSession::walkedOnly(const Stmt& s, dbclient::BatchResult& out)
{
    switch (s.kind) {
    case Stmt::Kind::Select:
    case Stmt::Kind::Declare:
    case Stmt::Kind::SetOption:
    case Stmt::Kind::Use:
    case Stmt::Kind::Block: return false;
    case Stmt::Kind::Exec: return static_cast<const ExecStatement&>(s).dynamicSql != nullptr; // not compiled
    case Stmt::Kind::If: {
        const auto& i = static_cast<const IfStatement&>(s);
        execute(*i.then, out);
        if (i.otherwise)
            execute(*i.otherwise, out);
        return true;
    }
    case Stmt::Kind::While: execute(*static_cast<const WhileStatement&>(s).body, out); return true;
    default: return true; // writes, definitions, transactions, cursors, messages, assignments, RETURN
    }
}

void EngineSession::executeWaitfor(const Stmt& s)
{
    const auto& w = static_cast<const WaitforStatement&>(s);
    SqlType type;
    const QVariant v = evaluate(*w.value, &type);
    QString text = v.toString();
    QTime at;
    // A datetime value gives only its time of day; the date is ignored.
    if (type.kind() == ValueKind::DateTime) {
        at = parseStoredDateTime(text).time();
    } else {
        // hh:mm[:ss[.mmm]], as the server takes it.
        static const QRegularExpression form(
            QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.:](\\d{1,3}))?)?\\s*$"));
        const QRegularExpressionMatch m = form.match(text);
        if (v.isNull() || !m.hasMatch())
            throw badTime(s.line, text);
        // The fraction is padded on the right to three digits, so ".5" is 500 ms and ".05" is 50
        // ms. Missing seconds and fraction count as 0, so "10:30" is 10:30:00.000.
        at = QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                   m.captured(4).leftJustified(3, u'0').toInt());
        // The form lets through values such as 25:00 or 10:75, which QTime rejects.
        if (!at.isValid())
            throw badTime(s.line, text);
    }
    // For WAITFOR DELAY this time of day is the length of the wait.
    qint64 ms = at.msecsSinceStartOfDay();
    if (w.time) {
        // Until the next time the clock shows that time of day.
        const QDateTime now = QDateTime::currentDateTime();
        ms -= now.time().msecsSinceStartOfDay();
        // A time already past today means tomorrow: at 23:00, TIME '01:00' gives -22 h + 24 h = 2
        // h. The same time as now gives 0 and no wait.
        if (ms < 0)
            ms += 24LL * 3600 * 1000;
    }
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The predicate lets cancel() end the wait early and sends a spurious wakeup back to waiting.
    m_wait.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_cancel.load(); });
    if (m_cancel)
        throw cancelled(s.line);
}

void EngineSession::cancel()
{
    {
        // The flag is set under the mutex the waiter uses, so it cannot be missed between the
        // waiter's check and its sleep. sqlite3_interrupt stops a statement that SQLite is
        // running.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_cancel = true;
        if (m_db.isOpen())
            sqlite3_interrupt(m_db.handle());
    }
    // Notified after the lock is released, so the woken thread can take the mutex at once.
    m_wait.notify_all();
}

SqlError EngineSession::cancelled(int line) const
{
    return err::cancelled(line);
}

QVariant EngineSession::scopeIdentity() const
{
    // NULL when no identity value has been recorded for the scope.
    return m_scopeIdentity ? QVariant(*m_scopeIdentity) : QVariant();
}

void EngineSession::executeRaiserror(const RaiserrorStatement& s, dbclient::BatchResult& out)
{
    SqlType type;
    // The first three arguments are the message or number, the severity and the state; the rest
    // are substitution arguments.
    const QVariant msg = evaluate(*s.args[0], &type);
    const int severity = static_cast<int>(evaluate(*s.args[1]).toLongLong());
    const int state = static_cast<int>(evaluate(*s.args[2]).toLongLong());
    // Severity above 18 needs both WITH LOG and a sysadmin login. This check comes before the WITH
    // LOG rule, so a non-sysadmin gets Msg 2754 here.
    if (severity > 18 && (!s.withLog || !m_login.sysadmin))
        throw SqlError(2754, 16, s.line,
                       QStringLiteral("Error severity levels greater than 18 can only be specified by members of the "
                                      "sysadmin role, using the WITH LOG option."),
                       false, 1);
    // WITH LOG at any severity needs a sysadmin login.
    if (s.withLog && !m_login.sysadmin)
        throw SqlError(2778, 16, s.line,
                       QStringLiteral("Only System Administrator can specify WITH LOG option for RAISERROR command."),
                       false, 1);
    std::vector<QVariant> args;
    std::vector<SqlType> types;
    for (std::size_t i = 3; i < s.args.size(); ++i) {
        SqlType t;
        args.push_back(evaluate(*s.args[i], &t));
        types.push_back(t);
        static const QStringList allowed = {QStringLiteral("tinyint"), QStringLiteral("smallint"),
                                            QStringLiteral("int"),     QStringLiteral("char"),
                                            QStringLiteral("varchar"), QStringLiteral("nchar"),
                                            QStringLiteral("nvarchar"), QStringLiteral("binary"),
                                            QStringLiteral("varbinary"), QStringLiteral("null")};
        // The parameter number counts every RAISERROR argument from 1, so the first substitution
        // argument is parameter 4.
        if (!allowed.contains(t.name))
            throw SqlError(2748, 16, s.line,
                           QStringLiteral("Cannot specify %1 data type (parameter %2) as a substitution parameter.")
                               .arg(t.name)
                               .arg(i + 1),
                           false, 1);
    }
    long number = 50000;
    QString text;
    // A numeric first argument always ends in an error: Msg 2732 below 13000, Msg 18054 otherwise.
    if (type.isNumeric()) {
        number = static_cast<long>(msg.toLongLong());
        if (number < 13000)
            throw SqlError(2732, 16, s.line,
                           QStringLiteral("Error number %1 is invalid. The number must be from %2 through %3.")
                               .arg(number)
                               .arg(13000)
                               .arg(2147483647),
                           false, 1);
        // No user messages are kept (no sp_addmessage).
        throw SqlError(18054, 16, s.line,
                       QStringLiteral("Error %1, severity %2, state %3 was raised, but no message with that error "
                                      "number was found in sysmessages. If error is larger than 50000, make sure the "
                                      "user-defined message is added using sp_addmessage.")
                           .arg(number)
                           .arg(severity)
                           .arg(state),
                       false, 1);
    }
    // printf-style: %[flags][width][.precision][h|l|I64]type with d, i, o, s, u, x, X; * takes a width
    // or precision from the arguments; %% is a percent sign; a missing or NULL argument is "(null)".
    // Any other type is Msg 2787; a number for %s or a string for a number's type is Msg 2786.
    const QString format = msg.toString();
    std::size_t next = 0;
    // Takes the next substitution argument for a *; with none left it gives 0.
    auto takeInt = [&]() -> int {
        const QVariant a = next < args.size() ? args[next++] : QVariant();
        return static_cast<int>(a.toLongLong());
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A lone '%' at the end of the text is copied as it is.
        if (format[i] != u'%' || i + 1 >= format.size()) {
            text += format[i];
            continue;
        }
        if (format[i + 1] == u'%') {
            text += u'%';
            ++i;
            continue;
        }
        qsizetype k = i + 1;
        QString spec = QStringLiteral("%");
        while (k < format.size() && QStringLiteral("-+ #0").contains(format[k]))
            spec += format[k++];
        // A width or precision: digits, or * for the next argument.
        auto count = [&] {
            if (k < format.size() && format[k] == u'*') {
                // The argument's value replaces the *, so spec holds plain digits: %*d with 5
                // becomes %5d.
                spec += QString::number(takeInt());
                ++k;
                return;
            }
            while (k < format.size() && format[k].isDigit())
                spec += format[k++];
        };
        count();
        if (k < format.size() && format[k] == u'.') {
            spec += format[k++];
            count();
        }
        // The size prefixes I64, h and l are read and dropped, because the value is later cast to
        // int or unsigned anyway.
        if (QStringView(format).mid(k, 3) == u"I64")
            k += 3;
        while (k < format.size() && (format[k] == u'h' || format[k] == u'l'))
            ++k;
        const QChar conv = k < format.size() ? format[k] : QChar();
        // The error text runs from the '%' through the character where the type was expected.
        if (!QStringLiteral("diosuxX").contains(conv) || conv.isNull())
            throw SqlError(2787, 16, s.line,
                           QStringLiteral("Invalid format specification: '%1'.").arg(format.mid(i, k - i + 1)), false,
                           1);
        i = k;
        // Each specification takes one argument slot, after any slots taken by *. Past the last
        // argument the value is NULL.
        const QVariant a = next < args.size() ? args[next] : QVariant();
        const SqlType argType = next < types.size() ? types[next] : SqlType();
        const bool isNumber = argType.isNumeric();
        ++next;
        // A binary argument passes with any type, and so does NULL.
        if (!a.isNull() && argType.kind() != ValueKind::Binary && isNumber == (conv == u's'))
            throw SqlError(2786, 16, s.line,
                           QStringLiteral("The data type of substitution parameter %1 does not match the expected "
                                          "type of the format specification.")
                               .arg(next),
                           false, 1);
        // Each field is cut to 511 bytes plus its terminator; formatField keeps huge widths and
        // precisions from padding past that.
        char buffer[512];
        // NULL, %s and any non-numeric argument, binary included, are formatted as text with the
        // same flags, width and precision. NULL prints as (null).
        if (a.isNull() || conv == u's' || !isNumber) {
            const QByteArray value = a.isNull() ? QByteArray("(null)") : a.toString().toUtf8();
            formatField((spec + u's').toLatin1(), buffer, sizeof buffer, [&](const char* f, char* to, std::size_t n) {
                return std::snprintf(to, n, f, value.constData());
            });
        } else if (conv == u'd' || conv == u'i') {
            // The value is cut to int before %d, so the h, l or I64 prefixes never widen it.
            const int value = static_cast<int>(a.toLongLong());
            formatField((spec + u'd').toLatin1(), buffer, sizeof buffer, [&](const char* f, char* to, std::size_t n) {
                return std::snprintf(to, n, f, value);
            });
        } else {
            // o, u, x and X show the 32 bits of the value unsigned.
            const auto value = static_cast<unsigned>(static_cast<quint32>(a.toLongLong()));
            // Example: -1 with %x gives ffffffff.
            formatField((spec + conv).toLatin1(), buffer, sizeof buffer, [&](const char* f, char* to, std::size_t n) {
                return std::snprintf(to, n, f, value);
            });
        }
        text += QString::fromUtf8(buffer);
    }
    // Severity is clamped to 0..25 for the error, while the tests below use the value as raised.
    SqlError e(number, std::clamp(severity, 0, 25), s.line, text, false, state);
    if (severity >= 20) { // fatal: the batch ends
        e.setProcedure(m_procedure);
        throw BatchAbort{e};
    }
    if (severity > 10)
        throw e; // an error of the statement: @@ERROR is its number, the batch goes on
    message(out, e);
    // A message at severity 10 or less leaves @@ERROR at 0, unless WITH SETERROR sets it to the
    // number, which here is always 50000.
    m_lastError = s.withSetError ? number : 0;
}

} // namespace dbserver
