#pragma once

// Expressions simple enough to need no query: int literals and variables,
// + - * between them and comparisons. A loop counter's condition and its
// SET @i = @i + 1 are worked out here; anything else, NULLs and every
// overflow take the general way through SQLite, which raises the errors.

#include "platform/dbserver/Ast.h"
#include "platform/dbserver/Session.h"

namespace dbserver {

// True with the value and its type (int or bit) when the expression is one of these.
bool quickValue(EngineSession& session, const Expr& e, qint64& value, SqlType* type);
// A comparison of int operands answered without SQL (what quickValue gives as a bit).
bool quickCondition(EngineSession& session, const Expr& e, bool& result);

} // namespace dbserver
