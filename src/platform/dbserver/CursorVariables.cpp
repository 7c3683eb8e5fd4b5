// Cursor variables: DECLARE @c CURSOR, SET @c = CURSOR ... FOR select, SET @c =
// @other, and @c wherever a cursor's name stands (OPEN, FETCH, CLOSE,
// DEALLOCATE, WHERE CURRENT OF). The variable holds a handle of a cursor
// without a name; the cursor lasts while a variable refers to it and no
// longer than the batch or procedure that made it.

#include "platform/dbserver/Session.h"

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

} // namespace dbserver
