// Cursor variables: DECLARE @c CURSOR, SET @c = CURSOR ... FOR select, SET @c =
// @other, and @c wherever a cursor's name stands (OPEN, FETCH, CLOSE,
// DEALLOCATE, WHERE CURRENT OF). The variable holds a handle of a cursor
// without a name; the cursor lasts while a variable refers to it and no
// longer than the batch or procedure that made it.

#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

namespace dbserver {

namespace {

SqlError noCursorAllocated(int line, const QString& name)
{
    return SqlError(16950, 16, line,
                    QStringLiteral("The variable '%1' does not currently have a cursor allocated to it.").arg(name),
                    false, 2);
}

bool isCursorVariable(const EngineSession::Variable& v)
{
    return v.type.name == u"cursor";
}

} // namespace

EngineSession::Variable& EngineSession::cursorVariable(const QString& name, int line)
{
    Variable* v = variable(name);
    if (!v)
        throw err::mustDeclare(line, name);
    if (!isCursorVariable(*v))
        throw SqlError(16948, 16, line,
                       QStringLiteral("The variable '%1' is not a cursor variable, but it is used in a place where a "
                                      "cursor variable is expected.")
                           .arg(name),
                       false, 1);
    return *v;
}

EngineSession::Cursor* EngineSession::cursorOfVariable(const QString& name, int line)
{
    const Variable& v = cursorVariable(name, line);
    if (!v.value.isNull())
        for (const auto& c : m_cursors)
            if (c->handle == v.value.toLongLong())
                return c.get();
    throw noCursorAllocated(line, name);
}

void EngineSession::releaseCursor(Variable& v)
{
    if (v.value.isNull())
        return;
    const qint64 handle = std::exchange(v.value, QVariant()).toLongLong();
    std::erase_if(m_cursors, [&](const std::unique_ptr<Cursor>& c) { return c->handle == handle && --c->references <= 0; });
}

void EngineSession::setCursorVariable(const QString& name, std::unique_ptr<Cursor> c, int line)
{
    Variable& v = cursorVariable(name, line);
    releaseCursor(v);
    c->name.clear();
    c->global = false;
    c->handle = ++m_cursorHandles;
    c->references = 1;
    v.value = QVariant(c->handle);
    m_cursors.push_back(std::move(c));
}

void EngineSession::assignCursor(Variable& to, const Expr& value, int line)
{
    if (value.kind != Expr::Kind::Variable)
        throw SqlError(16948, 16, line,
                       QStringLiteral("The variable '%1' is not a cursor variable, but it is used in a place where a "
                                      "cursor variable is expected.")
                           .arg(value.text),
                       false, 1);
    Cursor* c = cursorOfVariable(value.text, line);
    if (to.value.isValid() && to.value.toLongLong() == c->handle)
        return;
    ++c->references;
    releaseCursor(to);
    to.value = QVariant(c->handle);
}

TExpr Translator::cursorStatus(const Expr& e)
{
    if (e.args.size() != 2)
        throw SqlError(174, 15, e.line, QStringLiteral("The cursor_status function requires 2 arguments."), true, 1);
    const QString kind = m_session.evaluate(*e.args[0]).toString().trimmed().toLower();
    const QString name = m_session.evaluate(*e.args[1]).toString().trimmed();
    const EngineSession::Cursor* cursor = nullptr;
    qint64 status = -3; // no such cursor
    if (kind == u"variable") {
        if (const EngineSession::Variable* v = m_session.variable(name); v && isCursorVariable(*v)) {
            status = -2; // declared, no cursor allocated to it
            for (const auto& c : m_session.m_cursors)
                if (!v->value.isNull() && c->handle == v->value.toLongLong())
                    cursor = c.get();
        }
    } else if (kind == u"local" || kind == u"global") {
        for (const auto& c : m_session.m_cursors)
            if (c->handle == 0 && c->global == (kind == u"global") && (c->global || c->scope == m_session.m_scope)
                && compareText(c->name, name) == 0)
                cursor = c.get();
    } else {
        throw SqlError(16998, 16, e.line,
                       QStringLiteral("Invalid cursor type '%1' passed to cursor_status.").arg(kind), false, 1);
    }
    if (cursor) {
        const std::size_t rows = cursor->keyed ? cursor->rowids.size() : cursor->rows.size();
        // Only cursors that know their rows at OPEN can say they are empty; a dynamic one says 1.
        const bool counted = cursor->type == u"STATIC" || cursor->type == u"INSENSITIVE" || cursor->type == u"KEYSET";
        status = !cursor->open ? -1 : (!counted || rows > 0) ? 1 : 0;
    }
    return {param(status), SqlType::of(QStringLiteral("smallint"))};
}

} // namespace dbserver
