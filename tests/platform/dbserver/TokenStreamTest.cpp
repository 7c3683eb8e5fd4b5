// The tokens of a batch, each with its kind, text, place and line, for the texts the reader
// takes out of its fast path: quotes, comments, numbers, long and non-ASCII names, line ends,
// and the faults it reports. The same tokens arrive whether a batch is read at once or a token
// at a time.

#include "platform/dbserver/Lexer.h"
#include "platform/dbserver/SqlError.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>

namespace dbserver::test {
namespace {

const char* kindName(Tok k)
{
    switch (k) {
    case Tok::End: return "End";
    case Tok::Ident: return "Ident";
    case Tok::QuotedIdent: return "Quoted";
    case Tok::String: return "String";
    case Tok::NString: return "NString";
    case Tok::Integer: return "Int";
    case Tok::Decimal: return "Dec";
    case Tok::Float: return "Float";
    case Tok::Binary: return "Bin";
    case Tok::Money: return "Money";
    case Tok::Variable: return "Var";
    case Tok::SysVariable: return "SysVar";
    case Tok::Op: return "Op";
    }
    return "?";
}

// A token as "Kind text start+length@line"; a keyed word marked by *.
QString described(const Token& t)
{
    return QStringLiteral("%1%2 %3 %4+%5@%6")
        .arg(QLatin1String(kindName(t.kind)), t.keyed && t.kind == Tok::Ident ? QStringLiteral("*") : QString(),
             t.view().toString())
        .arg(t.start)
        .arg(t.length)
        .arg(t.line);
}

// What the reader's key, case marks and word number say of a keyed word, against its text.
void expectKeyOfText(const Token& t)
{
    const QString text = t.view().toString();
    const QByteArray upper = text.toUpper().toLatin1();
    ASSERT_LE(upper.size(), 16) << text.toStdString();
    EXPECT_EQ(t.key[0], packedChars(upper.constData(), std::size_t(upper.size()), 0)) << text.toStdString();
    EXPECT_EQ(t.key[1], packedChars(upper.constData(), std::size_t(upper.size()), 1)) << text.toStdString();
    std::uint16_t lower = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] >= u'a' && text[i] <= u'z')
            lower |= std::uint16_t(1u << i);
    EXPECT_EQ(t.lowerCase, lower) << text.toStdString();
    std::uint16_t number = 0;
    for (std::size_t w = 0; w < keywords::kCount; ++w)
        if (upper == keywords::kWords[w])
            number = static_cast<std::uint16_t>(w + 1);
    EXPECT_EQ(t.word, number) << text.toStdString();
}

// The tokens of `text` (End left out), or the error that ends them as "Msg n@line".
QString tokensAtOnce(const QString& text, bool quotedIdentifier)
{
    QStringList out;
    try {
        for (const Token& t : tokenize(text, quotedIdentifier)) {
            if (t.kind == Tok::Ident && t.keyed)
                expectKeyOfText(t);
            if (t.kind != Tok::End)
                out << described(t);
        }
    } catch (const SqlError& e) {
        out << QStringLiteral("Msg %1@%2").arg(e.number()).arg(e.line());
    }
    return out.join(QStringLiteral(" | "));
}

// The same read a token at a time, as the parser reads, each dropped once read.
QString tokensOneByOne(const QString& text, bool quotedIdentifier)
{
    QStringList out;
    try {
        Lexer lexer(text, quotedIdentifier);
        TokenQueue queue;
        for (bool more = true; more;) {
            more = lexer.read(queue, 1);
            if (queue.back().kind != Tok::End)
                out << described(queue.back());
            // The last few kept: a SET QUOTED_IDENTIFIER is read from the tokens held.
            if (queue.size() > 8)
                queue.drop_front(queue.size() - 8);
        }
    } catch (const SqlError& e) {
        out.clear();
        out << QStringLiteral("Msg %1@%2").arg(e.number()).arg(e.line());
    }
    return out.join(QStringLiteral(" | "));
}

struct Case {
    const char16_t* text;
    bool quotedIdentifier;
    const char* tokens;
};

const Case kCases[] = {
    // Strings, doubled quotes, N'...', across lines.
    {u"SELECT 'a''b', N'', n'x', '' x", true,
     "Ident* SELECT 0+6@1 | String a'b 7+6@1 | Op , 13+1@1 | NString  15+3@1 | Op , 18+1@1 | NString x 20+4@1 | Op , "
     "24+1@1 | String  26+2@1 | Ident* x 29+1@1"},
    {u"'one\ntwo' x\r\n'a''\nb' y", true, "String one\ntwo 0+9@1 | Ident* x 10+1@2 | String a'\nb 13+7@3 | Ident* y 21+1@4"},
    {u"N'it''s'N'a'", true, "NString it's 0+8@1 | NString a 8+4@1"},
    {u"SELECT 'abc", true, "Msg 105@1"},
    {u"x\nN'ab\ncd", true, "Msg 105@2"},
    // Delimited names: ]] undone, trailing blanks dropped, the 128-character bound.
    {u"[a]]b] [int ] [   ] [x y]", true, "Quoted a]b 0+6@1 | Quoted int 7+6@1 | Quoted   14+5@1 | Quoted x y 20+5@1"},
    {u"[a", true, "Msg 105@1"},
    // "..." by QUOTED_IDENTIFIER, and a SET of it inside the batch.
    {u"\"a\"\"b\" \"c\"", true, "Quoted a\"b 0+6@1 | Quoted c 7+3@1"},
    {u"\"a\"\"b\" \"c\"", false, "String a\"b 0+6@1 | String c 7+3@1"},
    {u"SET QUOTED_IDENTIFIER OFF \"a\" SET quoted_identifier ON \"b\"", true,
     "Ident* SET 0+3@1 | Ident QUOTED_IDENTIFIER 4+17@1 | Ident* OFF 22+3@1 | String a 26+3@1 | Ident* SET 30+3@1 | "
     "Ident quoted_identifier 34+17@1 | Ident* ON 52+2@1 | Quoted b 55+3@1"},
    {u"SET ANSI_NULLS, QUOTED_IDENTIFIER OFF \"a\"", true,
     "Ident* SET 0+3@1 | Ident* ANSI_NULLS 4+10@1 | Op , 14+1@1 | Ident QUOTED_IDENTIFIER 16+17@1 | Ident* OFF 34+3@1 | "
     "String a 38+3@1"},
    {u"\"x", false, "Msg 105@1"},
    // Comments: to the line's end, nested, unclosed (the line it opens on).
    {u"a--b\nc-- d", true, "Ident* a 0+1@1 | Ident* c 5+1@2"},
    {u"a /* x /* y\n */ z */ b", true, "Ident* a 0+1@1 | Ident* b 21+1@2"},
    {u"a/**/b/*/c*/d", true, "Ident* a 0+1@1 | Ident* b 5+1@1 | Ident* d 12+1@1"},
    {u"x\n/* a /* b */\n", true, "Msg 113@2"},
    {u"a - -b / c -- d\n-e", true,
     "Ident* a 0+1@1 | Op - 2+1@1 | Op - 4+1@1 | Ident* b 5+1@1 | Op / 7+1@1 | Ident* c 9+1@1 | Op - 16+1@2 | "
     "Ident* e 17+1@2"},
    // Numbers and operators.
    {u"0x1Fa 0x 1e5 1.5 .5 2e 5.e- 7 $1.5 $-3 $ 12abc", true,
     "Bin 1Fa 0+5@1 | Bin  6+2@1 | Float 1e5 9+3@1 | Dec 1.5 13+3@1 | Dec .5 17+2@1 | Float 2e 20+2@1 | Float 5.e- "
     "23+4@1 | Int 7 28+1@1 | Money 1.5 30+4@1 | Money -3 35+3@1 | Money 0 39+1@1 | Int 12 41+2@1 | Ident* abc 43+3@1"},
    {u"a<>b!=c<=d>=e!<f!>g<h.i", true,
     "Ident* a 0+1@1 | Op <> 1+2@1 | Ident* b 3+1@1 | Op != 4+2@1 | Ident* c 6+1@1 | Op <= 7+2@1 | Ident* d 9+1@1 | "
     "Op >= 10+2@1 | Ident* e 12+1@1 | Op !< 13+2@1 | Ident* f 15+1@1 | Op !> 16+2@1 | Ident* g 18+1@1 | Op < 19+1@1 | "
     "Ident* h 20+1@1 | Op . 21+1@1 | Ident* i 22+1@1"},
    // Names past 16 characters or with letters of other scripts, variables, the 128-character bound.
    {u"Select averyveryverylongname CURRENT_TIMESTAMP caf\u00E9 \u00E9t\u00E9 x\u00E9y", true,
     "Ident* Select 0+6@1 | Ident averyveryverylongname 7+21@1 | Ident CURRENT_TIMESTAMP 29+17@1 | Ident caf\u00E9 "
     "47+4@1 | Ident \u00E9t\u00E9 52+3@1 | Ident x\u00E9y 56+3@1"},
    {u"@a @averyveryverylongname @\u00FCber @@rowcount @ x", true,
     "Var @a 0+2@1 | Var @averyveryverylongname 3+22@1 | Var @\u00FCber 26+5@1 | SysVar @@rowcount 32+10@1 | Var @ "
     "43+1@1 | Ident* x 45+1@1"},
    // Line ends: a line is counted at each LF, whatever comes before it.
    {u"a\r\nb\rc\nd\n\ne\t\vf", true, "Ident* a 0+1@1 | Ident* b 3+1@2 | Ident* c 5+1@2 | Ident* d 7+1@3 | Ident* e "
                                    "10+1@5 | Ident* f 13+1@5"},
};

TEST(TokenStream, KindsTextsPlacesAndLines)
{
    for (const Case& c : kCases) {
        const QString text = QString::fromUtf16(c.text);
        const QString expected = QString::fromUtf8(c.tokens);
        EXPECT_EQ(tokensAtOnce(text, c.quotedIdentifier), expected) << text.toStdString();
        EXPECT_EQ(tokensOneByOne(text, c.quotedIdentifier), expected) << text.toStdString();
    }
}

TEST(TokenStream, NamesPastTheirBoundAreRefused)
{
    const QString name = QString(128, u'n');
    const struct {
        QString text;
        const char* tokens;
    } cases[] = {
        {name, "Ident"},
        {name + u'x', "Msg 103@1"},
        {u'@' + name.chopped(1), "Var"},
        {u'@' + name, "Msg 103@1"},
        {u'[' + name + QStringLiteral("   ]"), "Quoted"},
        {QStringLiteral("\n[") + name + QStringLiteral("x]"), "Msg 103@2"},
        {QStringLiteral("\n[") + name + QStringLiteral("]]]"), "Msg 103@2"},
        {QStringLiteral("\"") + name + QStringLiteral("x\""), "Msg 103@1"},
    };
    for (const auto& c : cases) {
        const QString read = tokensAtOnce(c.text, true);
        EXPECT_TRUE(read.startsWith(QLatin1String(c.tokens))) << read.toStdString();
        EXPECT_EQ(tokensOneByOne(c.text, true), read);
    }
    // Under QUOTED_IDENTIFIER OFF "..." is a string, of any length.
    EXPECT_TRUE(tokensAtOnce(QStringLiteral("\"") + name + QStringLiteral("x\""), false).startsWith(u"String"));
}

} // namespace
} // namespace dbserver::test
