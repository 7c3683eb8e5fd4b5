// Computed columns (name AS expression): the table keeps a column of its own
// for each, always NULL, so that its layout stays one column per colid; every
// read of the table (its own, a trigger's inserted and deleted) computes the
// value from the row's other columns. syscomments keeps the expression under
// the table's id with the column's colid as its number.

#include "platform/dbserver/Routines.h"

#include <cmath>

namespace dbserver {

namespace {

// The column names an expression uses; `subquery` when it reads a query.
void columnsUsed(const Expr& e, QStringList& names, bool& subquery)
{
    std::vector<const Expr*> todo{&e};
    while (!todo.empty()) {
        const Expr* x = todo.back();
        todo.pop_back();
        if (x->kind == Expr::Kind::Column)
            names << x->name.last();
        if (x->select || x->kind == Expr::Kind::Subquery || x->kind == Expr::Kind::Exists
            || x->kind == Expr::Kind::InSelect)
            subquery = true;
        for (const ExprPtr& a : x->args)
            if (a)
                todo.push_back(a.get());
    }
}

// A parameter's value written as an SQLite literal; nullopt for one that cannot be.
std::optional<QString> literal(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return v.toString();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        QString text = QString::number(d, 'g', 17);
        if (!text.contains(u'.') && !text.contains(u'e'))
            text += QStringLiteral(".0");
        return text;
    }
    case QMetaType::QByteArray: return QStringLiteral("X'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    case QMetaType::QString: {
        QString text = v.toString();
        if (text.contains(QChar(0)))
            return std::nullopt; // an SQLite literal ends there
        return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
    }
    default: return std::nullopt;
    }
}

// The built-in functions whose value its arguments alone fix (DATEPART, CHECKSUM and CAST are
// looked at apart); every other one, and every user-defined function, may change between calls.
bool deterministicFunction(const QString& name)
{
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const char* n : {
            "ABS", "ACOS", "ASIN", "ATAN", "ATN2", "CEILING", "COALESCE", "COS", "COT", "DATALENGTH", "DATEADD",
            "DATEDIFF", "DAY", "DEGREES", "EXP", "FLOOR", "ISNULL", "ISNUMERIC", "LOG", "LOG10", "MONTH", "NULLIF",
            "PARSENAME", "PI", "POWER", "RADIANS", "ROUND", "SIGN", "SIN", "SQUARE", "SQRT", "TAN", "YEAR", "ASCII",
            "CHAR", "DIFFERENCE", "LEFT", "LEN", "LOWER", "LTRIM", "NCHAR", "QUOTENAME", "REPLACE", "REPLICATE",
            "REVERSE", "RIGHT", "RTRIM", "SOUNDEX", "SPACE", "STR", "STUFF", "SUBSTRING", "UNICODE", "UPPER", "DATEPART",
            "CHECKSUM", "BINARY_CHECKSUM"})
            out.insert(QString::fromLatin1(n));
        return out;
    }();
    return names.contains(name);
}

bool dateOrVariant(const QString& type)
{
    return type == u"datetime" || type == u"smalldatetime" || type == u"sql_variant";
}

} // namespace

void Translator::computedColumns(Source& s, const std::vector<SourceColumn>& columns, Catalog& cat, int owner)
{
    // The expressions see the row's stored columns only, and no grouping of the query around them.
    Scope own;
    Source plain = s;
    plain.access = -1; // reading a computed column needs SELECT on it alone
    plain.columns.clear();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].computed.isEmpty())
            plain.columns.push_back(s.columns[i]);
    own.sources.push_back(std::move(plain));
    Level* const level = std::exchange(m_level, nullptr);
    // Written out even when only checking: a column's SQL tells it from the others (grouping).
    const bool checking = std::exchange(m_checking, false);
    const auto restore = qScopeGuard([&] {
        m_level = level;
        m_checking = checking;
    });
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].computed.isEmpty())
            continue;
        const ExprPtr e = Parser::parseExpression(columns[i].computed);
        s.columns[i].ref = u'(' + storedExpr(*e, &own, cat, owner).sql + u')';
    }
}

void refuseSubquery(const Expr& e, int line)
{
    QStringList used;
    bool subquery = false;
    columnsUsed(e, used, subquery);
    if (subquery)
        throw SqlError(1046, 15, line,
                       QStringLiteral("Subqueries are not allowed in this context. Only scalar expressions are allowed."),
                       true, 1);
}

SqlType EngineSession::computedType(const QString& table, const std::vector<ColumnRow>& columns, const ColumnDef& d)
{
    refuseSubquery(*d.computed, d.line);
    QStringList used;
    bool subquery = false;
    columnsUsed(*d.computed, used, subquery);
    Scope scope;
    Source src;
    src.object = table;
    src.sqlAlias = QStringLiteral("cc");
    for (const ColumnRow& c : columns) {
        if (!c.computed.isEmpty()) {
            for (const QString& u : used)
                if (compareText(u, c.name) == 0)
                    throw err::unsupported(d.line, QStringLiteral("computed columns that use other computed columns"));
            continue;
        }
        src.columns.push_back({c.name, QStringLiteral("\"cc\".\"c%1\"").arg(c.colid), c.type, c.colid});
    }
    scope.sources.push_back(std::move(src));
    Translator t(*this);
    return t.expr(*d.computed, &scope).type;
}

QStringList EngineSession::computedUses(const QString& text)
{
    QStringList used;
    bool subquery = false;
    const ExprPtr e = Parser::parseExpression(text);
    columnsUsed(*e, used, subquery);
    return used;
}

SqlError EngineSession::computedWrite(const QString& column, int line)
{
    return SqlError(271, 16, line,
                    QStringLiteral("Column '%1' cannot be modified because it is either a computed column or is the "
                                   "result of a UNION operator.")
                        .arg(column),
                    true, 1);
}

namespace {

// The table's stored columns, as a computed column's expression reads them: by name alone, or "cc"."cN".
Scope computedScope(const std::vector<ColumnRow>& columns, bool qualified)
{
    Scope scope;
    Source src;
    src.sqlAlias = QStringLiteral("cc");
    for (const ColumnRow& col : columns)
        if (col.computed.isEmpty())
            src.columns.push_back({col.name, (qualified ? QStringLiteral("\"cc\".\"c%1\"") : QStringLiteral("\"c%1\"")).arg(col.colid),
                                   col.type, col.colid});
    scope.sources.push_back(std::move(src));
    return scope;
}

} // namespace

QString EngineSession::computedSql(Catalog& cat, const std::vector<ColumnRow>& columns, const ColumnRow& c)
{
    Scope scope = computedScope(columns, false);
    Keep<Catalog*> current(m_current, &cat);
    Translator t(*this);
    const QString sql = t.expr(*Parser::parseExpression(c.computed), &scope).sql;
    // The parameters ("?N") become literals; quoted text and names are passed over.
    QString out;
    out.reserve(sql.size() + 16);
    for (qsizetype i = 0; i < sql.size();) {
        const QChar ch = sql[i];
        if (ch == u'\'' || ch == u'"') {
            qsizetype j = i + 1;
            while (j < sql.size() && !(sql[j] == ch && (j + 1 >= sql.size() || sql[j + 1] != ch)))
                j += sql[j] == ch ? 2 : 1;
            out += sql.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (ch == u'?') {
            qsizetype j = i + 1;
            while (j < sql.size() && sql[j].isDigit())
                ++j;
            const std::size_t n = sql.mid(i + 1, j - i - 1).toULongLong();
            const std::optional<QString> value =
                n >= 1 && n <= t.params().size() ? literal(t.params()[n - 1]) : std::nullopt;
            if (!value)
                throw err::unsupported(m_line, QStringLiteral("this computed column in an index"));
            out += *value;
            i = j;
            continue;
        }
        out += ch;
        ++i;
    }
    return out;
}

void EngineSession::checkIndexable(Catalog& cat, const std::vector<ColumnRow>& columns, const ColumnRow& c, int line)
{
    Scope scope = computedScope(columns, true);
    Keep<Catalog*> current(m_current, &cat);
    Translator t(*this);
    const ExprPtr e = Parser::parseExpression(c.computed);
    auto typeOf = [&](const Expr& x) -> std::optional<SqlType> {
        try {
            return t.expr(x, &scope).type;
        } catch (const SqlError&) {
            return std::nullopt; // a part that stands only in its function (a date part)
        }
    };
    bool ok = true;
    std::vector<const Expr*> todo{e.get()};
    while (ok && !todo.empty()) {
        const Expr& x = *todo.back();
        todo.pop_back();
        // Precise: no float or real anywhere in it.
        if (x.kind != Expr::Kind::Literal || x.literalType != u"datepart")
            if (const std::optional<SqlType> type = typeOf(x); type && type->kind() == ValueKind::Float)
                ok = false;
        switch (x.kind) {
        case Expr::Kind::Variable:
        case Expr::Kind::SysVar: ok = false; break;
        case Expr::Kind::Func:
            if (x.name.parts.size() >= 2 || !deterministicFunction(x.text) || x.star)
                ok = false;
            // The day of the week follows SET DATEFIRST.
            else if (x.text == u"DATEPART" && !x.args.empty() && x.args[0]) {
                const QString part = x.args[0]->value.toString().toLower();
                ok = part != u"dw" && part != u"weekday";
            }
            break;
        case Expr::Kind::Cast: {
            // To or from a date, what the text means follows SET DATEFORMAT and LANGUAGE unless CONVERT
            // gives a style; a sql_variant's base type is not known.
            const std::optional<SqlType> from = x.args.empty() || !x.args[0] ? std::nullopt : typeOf(*x.args[0]);
            const QString to = resolveType(x.type).name;
            const bool styled = x.args.size() > 1 && x.args[1];
            if (to == u"sql_variant" || (from && from->name == u"sql_variant")
                || (!styled && (dateOrVariant(to) || (from && dateOrVariant(from->name)))))
                ok = false;
            break;
        }
        default: break;
        }
        for (const ExprPtr& a : x.args)
            if (a)
                todo.push_back(a.get());
    }
    if (!ok)
        throw SqlError(1933, 16, line,
                       QStringLiteral("Cannot create index because the key column '%1' is non-deterministic or "
                                      "imprecise.")
                           .arg(c.name),
                       false, 1);
}

bool EngineSession::computedNullable(const std::vector<ColumnRow>& columns, const ColumnRow& c)
{
    const ExprPtr e = Parser::parseExpression(c.computed);
    std::function<bool(const Expr&)> nullable = [&](const Expr& x) {
        switch (x.kind) {
        case Expr::Kind::Literal: return x.literalType == u"null";
        case Expr::Kind::Column:
            for (const ColumnRow& col : columns)
                if (col.computed.isEmpty() && compareText(col.name, x.name.last()) == 0)
                    return col.nullable;
            return true;
        case Expr::Kind::Func:
            if (x.name.parts.size() < 2 && x.text == u"ISNULL" && x.args.size() == 2 && x.args[0] && x.args[1])
                return nullable(*x.args[0]) && nullable(*x.args[1]);
            return true;
        default: return true;
        }
    };
    return nullable(*e);
}

std::map<int, QString> EngineSession::computedKeys(Catalog& cat, qint64 tableId, const std::vector<int>& colids)
{
    std::map<int, QString> out;
    const std::vector<ColumnRow> columns = cat.columns(tableId);
    for (const ColumnRow& c : columns)
        if (!c.computed.isEmpty() && std::find(colids.begin(), colids.end(), c.colid) != colids.end())
            out[c.colid] = computedSql(cat, columns, c);
    return out;
}

void EngineSession::checkIndexSettings(const QString& verb, int line) const
{
    // ANSI_WARNINGS ON and NUMERIC_ROUNDABORT OFF are the only values this server takes.
    QStringList wrong;
    if (!m_ansiNulls)
        wrong << QStringLiteral("ANSI_NULLS");
    if (!m_quotedIdentifier)
        wrong << QStringLiteral("QUOTED_IDENTIFIER");
    if (!m_concatNullYieldsNull)
        wrong << QStringLiteral("CONCAT_NULL_YIELDS_NULL");
    if (!m_ansiPadding)
        wrong << QStringLiteral("ANSI_PADDING");
    if (!m_arithAbort)
        wrong << QStringLiteral("ARITHABORT");
    if (!wrong.isEmpty())
        throw SqlError(1934, 16, line,
                       QStringLiteral("%1 failed because the following SET options have incorrect settings: '%2'.")
                           .arg(verb, wrong.join(QStringLiteral(", "))),
                       false, 1);
}

void EngineSession::checkComputedIndexWrite(const TableTarget& target, const char* verb, int line)
{
    if (target.object.id <= 0 || target.view || target.system
        || std::none_of(target.columns.begin(), target.columns.end(),
                        [](const ColumnRow& c) { return !c.computed.isEmpty(); }))
        return;
    if (m_ansiNulls && m_quotedIdentifier && m_concatNullYieldsNull && m_ansiPadding && m_arithAbort)
        return;
    for (const Catalog::Index& ix : target.catalog->indexes(target.object.id))
        for (int colid : ix.colids)
            for (const ColumnRow& c : target.columns)
                if (c.colid == colid && !c.computed.isEmpty())
                    checkIndexSettings(QString::fromLatin1(verb), line);
}

void EngineSession::checkComputedKey(Catalog& cat, const std::vector<ColumnRow>& columns, const ColumnRow& c,
                                     const TableConstraint& k, const QString& table, dbclient::BatchResult* out)
{
    if (k.type == TableConstraint::Type::ForeignKey)
        throw SqlError(1764, 16, k.line,
                       QStringLiteral("Computed Column '%1' in table '%2' is invalid for use in 'FOREIGN KEY'.")
                           .arg(c.name, table),
                       false, 1);
    if (k.primaryKey && computedNullable(columns, c))
        throw SqlError(8111, 16, k.line,
                       QStringLiteral("Cannot define PRIMARY KEY constraint on nullable column in table '%1'.")
                           .arg(table),
                       false, 1);
    checkIndexSettings(out ? QStringLiteral("ALTER TABLE") : QStringLiteral("CREATE TABLE"), k.line);
    try {
        checkIndexable(cat, columns, c, k.line);
    } catch (const SqlError& e) {
        if (!out)
            throw;
        message(*out, e);
        throw SqlError(1750, 16, k.line, QStringLiteral("Could not create constraint. See previous errors."), false, 1);
    }
}

} // namespace dbserver
