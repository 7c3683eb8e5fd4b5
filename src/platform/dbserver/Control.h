#pragma once

// Statements of control flow that run as statements of kind Other: labels,
// GOTO and WAITFOR.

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

} // namespace dbserver
