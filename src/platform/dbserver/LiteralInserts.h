#pragma once

// An INSERT of one row of literals, the statement long scripts of data are made of, read
// straight from its text: INSERT [INTO] [owner.]table [(columns)] VALUES (literals). A long
// batch is read twice, checked whole and then run statement by statement; such statements are
// read here both times instead of by the parser.

#include "platform/dbserver/Ast.h"

#include <QString>

#include <vector>

namespace dbserver {

// The pieces of such a statement as places in the text.
struct LiteralInsertText {
    struct Value {
        enum class Kind { Int, Decimal, Varchar, Nvarchar, Null };
        Kind kind = Kind::Null;
        int start = 0, end = 0, line = 1; // of the literal, a minus sign included
        int from = 0, to = 0;             // its value's characters: digits, or a string's within its quotes
        bool minus = false;
        bool quotes = false; // a string with '' in it
    };
    int start = 0, end = 0, line = 1;
    int last = 0, lastLine = 1; // the closing parenthesis, where the parser reads on
    int tableLine = 1;
    std::vector<QStringView> table, columns;
    std::vector<Value> values;
    std::vector<QString> plainNames; // the plain names of the statement read before, in order: no reserved words
};

// Reads the statement beginning at `start` (on `line`) into `out`; false when its text is not of
// that plain shape (comments, expressions, quoted names, ...): the parser reads it then. What it
// reads is what the parser reads, to the positions and lines; where the parser would fail, it
// reads nothing.
bool readLiteralInsert(const QString& text, int start, int line, LiteralInsertText& out);

// The statement `read` stands for, made in `into` (a statement made before by this, or null),
// which keeps what it has of the same.
void makeStatement(const LiteralInsertText& read, const QString& text, std::unique_ptr<InsertStatement>& into);

} // namespace dbserver
