#pragma once

// Statements that run as statements of kind Other: labels, GOTO, WAITFOR and
// TRUNCATE TABLE.

#include "platform/dbserver/Ast.h"

namespace dbserver {

struct LabelStatement : OtherStatement {
    QString label;
};

struct GotoStatement : OtherStatement {
    QString label;
};

struct WaitforStatement : OtherStatement {
    bool time = false; // TIME: until a time of day; else DELAY: for a while
    ExprPtr value;
};

struct TruncateStatement : OtherStatement {
    MultiName table;
};

} // namespace dbserver
