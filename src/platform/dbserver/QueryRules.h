#pragma once

// Where aggregates and ORDER BY may stand: rules the server holds a statement to
// when it reads it (a procedure's statements when it is created), which need no
// catalogue. Each broken rule is the server's own error, before anything runs.

#include "platform/dbserver/Ast.h"
#include "platform/dbserver/SqlError.h"

namespace dbserver {

// Throws SqlError for the first broken rule in the statement's own expressions
// and queries (the statements inside an IF or a block are checked as they are read).
// `walks` false: the statement's own expressions and queries hold no aggregate, ORDER BY
// or GROUP BY (the parser counts them), so only the rules that need none are checked.
void checkQueryRules(const Stmt& s, bool walks = true);

// Whether a call of this name (upper case, as Expr::text holds it) is an aggregate.
bool isAggregateName(const QString& name);

// Msg 128: a name where only constants, expressions and variables stand (VALUES, a default).
SqlError columnNotPermitted(int line, const QString& name);

} // namespace dbserver
