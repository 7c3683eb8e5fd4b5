#pragma once

// The engine's T-SQL tokenizer: one pass over a batch, comments dropped,
// every token with its place in the batch so that statement texts can be cut
// out again exactly as they were sent.

#include <QString>

#include <vector>

namespace dbserver {

enum class Tok {
    End,
    Ident,       // plain identifier or keyword; text as written
    QuotedIdent, // [name] or "name"; text without the quotes, ]] and "" undone
    String,      // '...', or "..." under QUOTED_IDENTIFIER OFF; text without the quotes, '' undone
    NString,     // N'...'
    Integer,
    Decimal,     // digits with a point
    Float,       // with an exponent
    Binary,      // 0x...
    Money,       // $12.50, $-3: text is the number without the sign $
    Variable,    // @name (text with the @)
    SysVariable, // @@name
    Op,          // punctuation and operators: ( ) , . ; = <> != < > <= >= !< !> + - * / % & | ^ ~
};

struct Token {
    Tok kind = Tok::End;
    QString text;
    int start = 0;  // offset in the batch, from 0
    int length = 0; // characters in the batch, quotes included
    int line = 1;   // from 1

    bool isOp(const char* op) const { return kind == Tok::Op && text == QLatin1String(op); }
    // A plain identifier equal to the word, ignoring case (never a quoted one).
    bool isWord(const char* word) const
    {
        return kind == Tok::Ident && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isName() const { return kind == Tok::Ident || kind == Tok::QuotedIdent; }
};

// Splits a batch into tokens ending with one Tok::End. Throws SqlError for an
// unclosed quote, bracket or comment. `quotedIdentifier` is the session's
// QUOTED_IDENTIFIER; a SET of it in the batch changes it for the text after it.
std::vector<Token> tokenize(const QString& batch, bool quotedIdentifier = true);

// True for the words T-SQL reserves (they cannot be bare names or aliases).
bool isReserved(const QString& word);

} // namespace dbserver
