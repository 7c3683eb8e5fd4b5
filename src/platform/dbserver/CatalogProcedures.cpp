// The catalogue procedures ODBC and OLE DB clients call to read a database's tables,
// columns, procedures, keys and indexes, with the result sets of SQL Server 2000. A
// table or procedure the user has no right on is not listed.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SystemProcedures.h"
#include "platform/dbserver/Translator.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace dbserver {

// sp_pkeys: the table is resolved by findObject with the session's uid, and only a user table
// ('U') yields rows, one per column of its PRIMARY KEY constraint. A NULL name, a name that
// resolves to nothing, or a view gives the same column set with no rows.
void EngineSession::spPkeys(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QVariant name = procArgument(s, 0, "@table_name");
    const QVariant owner = procArgument(s, 1, "@table_owner");
    std::vector<QVariantList> data;
    // A NULL @table_name skips the look-up. A NULL owner is passed as an empty string, so
    // findObject tries the user's own object and then dbo's.
    const auto table = name.isNull() ? std::nullopt
                                     : cat.findObject(owner.isNull() ? QString() : owner.toString(), name.toString(),
                                                      uidIn(cat));
    // xtype is compared without its padding blank, so "U" matches a user table; views and
    // procedures give no rows.
    if (table && table->xtype == u"U") {
        const std::vector<ColumnRow> cols = cat.columns(table->id);
        // keys() gives both PK and UQ constraints of the table; the UNIQUE ones are passed over
        // here.
        for (const Catalog::Key& k : cat.keys(table->id)) {
            if (k.kind != u"PK")
                continue;
            // KEY_SEQ follows the constraint's own column order, counting from 1. A key on colids
            // {3, 1} gives column 3 with 1, then column 1 with 2.
            for (std::size_t i = 0; i < k.colids.size(); ++i)
                data.push_back({cat.name(), table->owner, table->name, columnName(cols, k.colids[i]), qint64(i + 1), k.name});
        }
    }
    // The column set is sent even with no rows, so a client always gets the result shape it
    // expects.
    rows(out,
         {{QStringLiteral("TABLE_QUALIFIER"), QStringLiteral("nvarchar")},
          {QStringLiteral("TABLE_OWNER"), QStringLiteral("nvarchar")},
          {QStringLiteral("TABLE_NAME"), QStringLiteral("nvarchar")},
          {QStringLiteral("COLUMN_NAME"), QStringLiteral("nvarchar")},
          {QStringLiteral("KEY_SEQ"), QStringLiteral("smallint")},
          {QStringLiteral("PK_NAME"), QStringLiteral("nvarchar")}},
         std::move(data));
}

// sp_fkeys: lists each column pair of the foreign keys that reference the primary-key table, lie
// on the foreign-key table, or both when both are named. Rows are ordered by the referencing
// table's name.
void EngineSession::spFkeys(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QVariant pkName = procArgument(s, 0, "@pktable_name");
    const QVariant pkOwner = procArgument(s, 1, "@pktable_owner");
    const QVariant fkName = procArgument(s, 3, "@fktable_name");
    const QVariant fkOwner = procArgument(s, 4, "@fktable_owner");
    // At least one of the two table names is needed; error 15252 is raised before any look-up.
    if (pkName.isNull() && fkName.isNull())
        throw SqlError(15252, 16, s.line,
                       QStringLiteral("The primary key or foreign key table name must be given."), false, 1);
    // Each side is resolved as sp_pkeys resolves its table; an empty result for a NULL name lets
    // the tests below tell "not given" from "not found".
    auto find = [&](const QVariant& n, const QVariant& o) {
        return n.isNull() ? std::nullopt : cat.findObject(o.isNull() ? QString() : o.toString(), n.toString(), uidIn(cat));
    };
    const auto pk = find(pkName, pkOwner);
    const auto fk = find(fkName, fkOwner);
    std::vector<QVariantList> data;
    // A name that was given but resolves to nothing makes the result empty. When both names are
    // given, both must resolve.
    if ((pkName.isNull() || pk) && (fkName.isNull() || fk)) {
        std::vector<Catalog::Constraint> list;
        // constraints() returns the table's own constraints together with the foreign keys
        // referencing it, so the filter keeps only 'F' rows that fit the sides given. With only
        // the primary-key table, its own foreign keys to other tables fail the refTableId test.
        // With only the foreign-key table, keys on other tables that reference it fail the tableId
        // test.
        for (const Catalog::Constraint& c : cat.constraints(pk ? pk->id : fk->id))
            if (c.kind == u"F" && (!pk || c.refTableId == pk->id) && (!fk || c.tableId == fk->id))
                list.push_back(c);
        // Rows are grouped by the referencing table's name, compared with compareText.
        std::sort(list.begin(), list.end(), [&](const Catalog::Constraint& a, const Catalog::Constraint& b) {
            return compareText(cat.objectById(a.tableId)->name, cat.objectById(b.tableId)->name) < 0;
        });
        for (const Catalog::Constraint& c : list) {
            const ObjectRow parent = *cat.objectById(c.refTableId);
            const ObjectRow child = *cat.objectById(c.tableId);
            const std::vector<ColumnRow> pcols = cat.columns(parent.id);
            const std::vector<ColumnRow> fcols = cat.columns(child.id);
            // The referenced columns are sorted so they can be compared with each key's columns
            // regardless of order. A reference to colids {3, 1} matches a key on {1, 3}.
            std::vector<int> ref = c.refColids;
            std::sort(ref.begin(), ref.end());
            // The key referenced, as the foreign key chose it: the primary key before a UNIQUE constraint.
            QString keyName;
            bool primary = false;
            // The first key with the same column set is taken, and a later PRIMARY KEY replaces a
            // UNIQUE one found before it. Once a primary key is chosen, nothing replaces it.
            // Example: UQ on {1, 3} listed first, then PK on {1, 3}: PK_NAME is the PK's name. If
            // no key has the same columns, PK_NAME is the empty string.
            for (const Catalog::Key& k : cat.keys(parent.id)) {
                std::vector<int> kc = k.colids;
                std::sort(kc.begin(), kc.end());
                if (kc == ref && (keyName.isEmpty() || (k.kind == u"PK" && !primary))) {
                    keyName = k.name;
                    primary = k.kind == u"PK";
                }
            }
            // UPDATE_RULE and DELETE_RULE: 0 for CASCADE, 1 for NO ACTION.
            for (std::size_t i = 0; i < c.colids.size(); ++i)
                data.push_back({cat.name(), parent.owner, parent.name, columnName(pcols, c.refColids[i]), cat.name(),
                                child.owner, child.name, columnName(fcols, c.colids[i]), qint64(i + 1),
                                qint64(c.updateCascade ? 0 : 1), qint64(c.deleteCascade ? 0 : 1), c.name, keyName,
                                qint64(7)});
        }
    }
    // A local helper, because the column() helper of this file is defined further down and is not
    // visible here.
    auto col = [](const char* n, const char* t) { return dbclient::Column{QString::fromLatin1(n), QString::fromLatin1(t)}; };
    rows(out,
         {col("PKTABLE_QUALIFIER", "nvarchar"), col("PKTABLE_OWNER", "nvarchar"), col("PKTABLE_NAME", "nvarchar"),
          col("PKCOLUMN_NAME", "nvarchar"), col("FKTABLE_QUALIFIER", "nvarchar"), col("FKTABLE_OWNER", "nvarchar"),
          col("FKTABLE_NAME", "nvarchar"), col("FKCOLUMN_NAME", "nvarchar"), col("KEY_SEQ", "smallint"),
          col("UPDATE_RULE", "smallint"), col("DELETE_RULE", "smallint"), col("FK_NAME", "nvarchar"),
          col("PK_NAME", "nvarchar"), col("DEFERRABILITY", "smallint")},
         std::move(data));
}

// ---- tables, columns, procedures -----------------------------------------------------------

namespace {

// A result-set column from Latin-1 name and type text.
dbclient::Column column(const char* name, const char* type)
{
    return {QString::fromLatin1(name), QString::fromLatin1(type)};
}

// What ODBC says of a column's type (version 2 codes, as the procedures give by default).
struct OdbcType {
    // Every field is a QVariant so that any of them can be NULL where ODBC gives no value for the
    // type.
    QVariant dataType, precision, length, scale, radix, sqlDataType, datetimeSub, octets;
};

// Maps a type by its name to ODBC's description. Numeric types repeat DATA_TYPE as SQL_DATA_TYPE
// and have no octet length. A name not listed returns an OdbcType with every field NULL, which
// spDatatypeInfo uses to skip the type.
OdbcType odbcType(const SqlType& t)
{
    const QString n = t.name;
    const qint64 len = t.length;
    auto number = [](int code, int precision, int length, const QVariant& scale, const QVariant& radix) {
        return OdbcType{code, precision, length, scale, radix, code, QVariant(), QVariant()};
    };
    if (n == u"int") return number(4, 10, 4, 0, 10);
    if (n == u"smallint") return number(5, 5, 2, 0, 10);
    if (n == u"tinyint") return number(-6, 3, 1, 0, 10);
    if (n == u"bigint") return number(-5, 19, 8, 0, 10);
    if (n == u"bit") return number(-7, 1, 1, 0, QVariant());
    if (n == u"float") return number(6, 15, 8, QVariant(), 10);
    if (n == u"real") return number(7, 7, 4, QVariant(), 10);
    if (n == u"money") return number(3, 19, 21, 4, 10);
    if (n == u"smallmoney") return number(3, 10, 12, 4, 10);
    // Precision and scale come from the column, and LENGTH is precision plus 2. decimal(10,2)
    // gives code 3, precision 10, length 12, scale 2, radix 10; numeric differs only in its code.
    if (n == u"decimal" || n == u"numeric")
        return number(n == u"decimal" ? 3 : 2, t.precision, t.precision + 2, t.scale, 10);
    // The date types have a SQL_DATA_TYPE and SQL_DATETIME_SUB of their own, unlike the numbers.
    // Only the precision (23 or 16) and the scale (3 or 0) tell datetime from smalldatetime.
    if (n == u"datetime") return {11, 23, 16, 3, QVariant(), 9, 3, QVariant()};
    if (n == u"smalldatetime") return {11, 16, 16, 0, QVariant(), 9, 3, QVariant()};
    // Character and binary types have no scale or radix but do have an octet length.
    auto chars = [](int code, qint64 precision, qint64 length, qint64 octets) {
        return OdbcType{code, precision, length, QVariant(), QVariant(), code, QVariant(), octets};
    };
    if (n == u"char") return chars(1, len, len, len);
    if (n == u"varchar") return chars(12, len, len, len);
    // The length is taken in characters and doubled for bytes: nchar(10) gives precision 10,
    // length 20, octets 20.
    if (n == u"nchar") return chars(-8, len, len * 2, len * 2);
    if (n == u"nvarchar") return chars(-9, len, len * 2, len * 2);
    // The large-object types report fixed maxima whatever length the column carries.
    if (n == u"text") return chars(-1, 2147483647, 2147483647, 2147483647);
    if (n == u"ntext") return chars(-10, 1073741823, 2147483646, 2147483646);
    if (n == u"binary") return chars(-2, len, len, len);
    if (n == u"varbinary") return chars(-3, len, len, len);
    if (n == u"image") return chars(-4, 2147483647, 2147483647, 2147483647);
    // timestamp is described as an 8-byte binary, with the same code as binary.
    if (n == u"timestamp") return chars(-2, 8, 8, 8);
    if (n == u"uniqueidentifier") return {-11, 36, 16, QVariant(), QVariant(), -11, QVariant(), QVariant()};
    if (n == u"sql_variant") return {-150, 8000, 8000, 0, 10, -150, QVariant(), QVariant()};
    // An unknown type: all fields NULL.
    return {};
}

// The columns sp_columns and sp_sproc_columns describe a column or parameter with, after their own.
std::vector<dbclient::Column> describedColumns(std::vector<dbclient::Column> head)
{
    // Appends the fifteen descriptive columns after the caller's own columns. described() must
    // push its values in exactly this order, or values land under the wrong headings.
    for (const auto& [name, type] :
         {std::pair{"DATA_TYPE", "smallint"}, {"TYPE_NAME", "nvarchar"}, {"PRECISION", "int"}, {"LENGTH", "int"},
          {"SCALE", "smallint"}, {"RADIX", "smallint"}, {"NULLABLE", "smallint"}, {"REMARKS", "varchar"},
          {"COLUMN_DEF", "nvarchar"}, {"SQL_DATA_TYPE", "smallint"}, {"SQL_DATETIME_SUB", "smallint"},
          {"CHAR_OCTET_LENGTH", "int"}, {"ORDINAL_POSITION", "int"}, {"IS_NULLABLE", "varchar"},
          {"SS_DATA_TYPE", "tinyint"}})
        head.push_back(column(name, type));
    return head;
}

// SS_DATA_TYPE: the type's code in the extended procedures' interface, its nullable form for a column that
// allows NULL; NULL for the types that interface has no code for.
QVariant ssDataType(const QString& base, bool nullable)
{
    // Looked up by exact, case-sensitive name. The second code is used when the column allows
    // NULL: int gives 56 when NOT NULL and 38 when nullable.
    static const struct {
        const char* name;
        int code, nullableCode;
    } codes[] = {{"tinyint", 48, 38},       {"smallint", 52, 38},   {"int", 56, 38},        {"bit", 50, 104},
                 {"real", 59, 109},         {"float", 62, 109},     {"money", 60, 110},     {"smallmoney", 122, 110},
                 {"datetime", 61, 111},     {"smalldatetime", 58, 111}, {"decimal", 55, 106}, {"numeric", 63, 108},
                 {"char", 47, 47},          {"nchar", 47, 47},      {"varchar", 39, 39},    {"nvarchar", 39, 39},
                 {"binary", 45, 45},        {"timestamp", 45, 45},  {"varbinary", 37, 37},  {"text", 35, 35},
                 {"ntext", 35, 35},         {"image", 34, 34}};
    for (const auto& c : codes)
        if (base == QLatin1String(c.name))
            return qint64(nullable ? c.nullableCode : c.code);
    return {};
}

// The values of those columns: NULL for REMARKS.
QVariantList described(QVariantList head, const OdbcType& odbc, const QString& typeName, const QString& base,
                       bool nullable, const QVariant& columnDefault, int ordinal)
{
    // Values in the order describedColumns lists their columns. NULLABLE is 1 or 0 and IS_NULLABLE
    // is "YES" or "NO", both from the same flag.
    head << odbc.dataType << typeName << odbc.precision << odbc.length << odbc.scale << odbc.radix
         << qint64(nullable ? 1 : 0) << QVariant() << columnDefault << odbc.sqlDataType << odbc.datetimeSub
         << odbc.octets << qint64(ordinal) << (nullable ? QStringLiteral("YES") : QStringLiteral("NO"))
         << ssDataType(base, nullable);
    return head;
}

// A NULL pattern matches every name; otherwise the name goes through likeMatch with the pattern as
// given and a null QChar.
bool matches(const QVariant& pattern, const QString& name)
{
    return pattern.isNull() || likeMatch(name, pattern.toString(), QChar());
}

} // namespace

// sp_tables [name [, owner [, qualifier [, types]]]]: the tables and views the user may use, by pattern.
void EngineSession::spTables(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_tables: first tries the three ODBC enumeration forms. Otherwise it checks the qualifier,
    // scans tables, views and system tables filtered by type, name and owner patterns, then keeps
    // only objects the user has some permission on.
    Catalog& cat = catalog();
    const QVariant name = procArgument(s, 0, "@table_name");
    const QVariant owner = procArgument(s, 1, "@table_owner");
    const QVariant qualifier = procArgument(s, 2, "@table_qualifier");
    const QVariant types = procArgument(s, 3, "@table_type");
    // Both the enumeration path and the normal path use the same five columns.
    const std::vector<dbclient::Column> columns = {column("TABLE_QUALIFIER", "nvarchar"), column("TABLE_OWNER", "nvarchar"),
                                                   column("TABLE_NAME", "nvarchar"), column("TABLE_TYPE", "varchar"),
                                                   column("REMARKS", "varchar")};
    // ODBC's enumerations: '%' alone with the other names empty lists the catalogs, the owners or the types.
    auto is = [](const QVariant& v, const char* text) { return !v.isNull() && v.toString() == QLatin1String(text); };
    // Returns nullopt unless the arguments form one of the three enumerations exactly. Only then
    // does the normal listing run.
    auto enumeration = [&]() -> std::optional<std::vector<QVariantList>> {
        std::vector<QVariantList> listed;
        // Stays -1 for the type list, which is not sorted and keeps the order written.
        int key = -1; // the column the rows go in order of
        if (is(qualifier, "%") && is(owner, "") && is(name, "")) {
            // Database names come from the main schema's sysdatabases, leaving out any row named
            // model.
            sqlite::Statement st(m_db, QStringLiteral("SELECT name FROM main.sysdatabases WHERE name <> 'model'"));
            while (st.step())
                listed.push_back({st.text(0), QVariant(), QVariant(), QVariant(), QVariant()});
            key = 0;
        } else if (is(qualifier, "") && is(owner, "%") && is(name, "")) {
            // Only owners that own at least one object are listed, each once.
            sqlite::Statement st(m_db, QStringLiteral("SELECT DISTINCT u.name FROM %1 o JOIN %2 u ON u.uid = o.uid")
                                           .arg(cat.table(QStringLiteral("sysobjects")),
                                                cat.table(QStringLiteral("sysusers"))));
            while (st.step())
                listed.push_back({QVariant(), st.text(0), QVariant(), QVariant(), QVariant()});
            key = 1;
        } else if (is(qualifier, "") && is(owner, "") && is(name, "") && is(types, "%")) {
            // The three TABLE_TYPE values this procedure can report, in this fixed order.
            for (const char* type : {"SYSTEM TABLE", "TABLE", "VIEW"})
                listed.push_back({QVariant(), QVariant(), QVariant(), QLatin1String(type), QVariant()});
        } else {
            return std::nullopt;
        }
        // Sorted by the one column the enumeration fills.
        if (key >= 0)
            std::sort(listed.begin(), listed.end(), [key](const QVariantList& a, const QVariantList& b) {
                return compareText(a[key].toString(), b[key].toString()) < 0;
            });
        return listed;
    };
    if (std::optional<std::vector<QVariantList>> listed = enumeration()) {
        rows(out, columns, std::move(*listed));
        return;
    }
    // A qualifier naming another database raises 15250. A qualifier holding '%' is let through and
    // does not filter anything further.
    if (!qualifier.isNull() && compareText(qualifier.toString(), cat.name()) != 0 && !qualifier.toString().contains(u'%'))
        throw SqlError(15250, 16, s.line,
                       QStringLiteral("The database name component of the object qualifier must be the name of the "
                                      "current database."),
                       false, 1);
    // @table_type: a list of quoted names, "'TABLE','VIEW'".
    auto wanted = [&](const char* type) {
        // A plain substring test, case-insensitive, on the quoted name. "'TABLE'" does not match
        // "'SYSTEM TABLE'" because a blank, not a quote, comes before TABLE there.
        return types.isNull() || types.toString().contains(QStringLiteral("'%1'").arg(QLatin1String(type)), Qt::CaseInsensitive);
    };
    // rtrim is needed because xtype is stored padded.
    sqlite::Statement st(m_db, QStringLiteral("SELECT o.id, o.name, u.name, o.xtype FROM %1 o JOIN %2 u ON u.uid = o.uid "
                                              "WHERE rtrim(o.xtype) IN ('U', 'V', 'S')")
                                   .arg(cat.table(QStringLiteral("sysobjects")), cat.table(QStringLiteral("sysusers"))));
    std::vector<QVariantList> data;
    std::vector<qint64> ids;
    while (st.step()) {
        const QString xtype = st.text(3).trimmed();
        // 'U' maps to TABLE, 'V' to VIEW, and everything else the query lets through ('S') to
        // SYSTEM TABLE.
        const char* type = xtype == u"U" ? "TABLE" : xtype == u"V" ? "VIEW" : "SYSTEM TABLE";
        if (!wanted(type) || !matches(name, st.text(1)) || !matches(owner, st.text(2)))
            continue;
        // ids stays parallel to data so that the permission check below can pair each row with its
        // object.
        ids.push_back(st.int64(0));
        data.push_back({cat.name(), st.text(2), st.text(1), QLatin1String(type), QVariant()});
    }
    std::vector<QVariantList> visible;
    // An object on which permissionBits gives 0 is left out.
    for (std::size_t i = 0; i < data.size(); ++i)
        if (permissionBits(ids[i], QVariant()).toLongLong() != 0)
            visible.push_back(std::move(data[i]));
    // Ordered by TABLE_TYPE, then owner, then name, each compared with compareText.
    std::sort(visible.begin(), visible.end(), [](const QVariantList& a, const QVariantList& b) {
        for (int i : {3, 1, 2}) {
            const int c = compareText(a[i].toString(), b[i].toString());
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    rows(out, columns, std::move(visible));
}

// sp_columns name [, owner [, qualifier [, column]]]: the columns of the tables and views named, as ODBC
// SQLColumns gives them.
void EngineSession::spColumns(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_columns: gathers the matching tables, views and table-valued functions, then describes
    // each column with ODBC's type fields. User types are named as systypes names them, and
    // identity columns are marked.
    Catalog& cat = catalog();
    const QVariant name = procArgument(s, 0, "@table_name");
    const QVariant owner = procArgument(s, 1, "@table_owner");
    const QVariant columnName = procArgument(s, 3, "@column_name");
    std::vector<ObjectRow> objects;
    {
        // Ordered by name. Each id is then read through objectById to get its owner for the owner
        // pattern.
        sqlite::Statement st(m_db, QStringLiteral("SELECT id FROM %1 WHERE rtrim(xtype) IN ('U', 'V', 'S', 'TF', 'IF') "
                                                  "ORDER BY name")
                                       .arg(cat.table(QStringLiteral("sysobjects"))));
        while (st.step())
            if (const auto o = cat.objectById(st.int64(0)); o && matches(name, o->name) && matches(owner, o->owner))
                objects.push_back(*o);
    }
    // Without an owner, the user's own object of the name, else dbo's.
    if (owner.isNull() && !name.isNull() && !name.toString().contains(u'%') && !name.toString().contains(u'_')) {
        const auto found = cat.findObject(QString(), name.toString(), uidIn(cat));
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const ObjectRow& o) { return !found || o.id != found->id; }),
                      objects.end());
    }
    const QString types = cat.table(QStringLiteral("systypes"));
    std::vector<QVariantList> data;
    for (const ObjectRow& o : objects) {
        // Objects the user has no permission on are skipped whole.
        if (permissionBits(o.id, QVariant()).toLongLong() == 0)
            continue;
        // The ordinal counts every column, including those the column pattern skips, so
        // ORDINAL_POSITION stays the column's place in the table. With columns a, b, c and
        // @column_name 'c', the row says 3.
        int ordinal = 0;
        for (const ColumnRow& c : cat.columns(o.id)) {
            ++ordinal;
            if (!matches(columnName, c.name))
                continue;
            const OdbcType odbc = odbcType(c.type);
            QString typeName = c.type.name;
            // A user-defined type is named by its systypes row. SS_DATA_TYPE still comes from the
            // base type name passed to described().
            if (c.type.userType != 0)
                typeName = m_db.scalar(QStringLiteral("SELECT name FROM %1 WHERE xusertype = ?").arg(types),
                                       qint64(c.type.userType))
                               .toString();
            // An identity column's TYPE_NAME reads like "int identity".
            if (c.identity)
                typeName += QStringLiteral(" identity");
            // COLUMN_DEF is the default's stored text only when the object cdefault points to has
            // xtype 'D'; otherwise it is NULL.
            const auto def = c.defaultId ? cat.objectById(c.defaultId) : std::nullopt;
            data.push_back(described({cat.name(), o.owner, o.name, c.name}, odbc, typeName, c.type.name, c.nullable,
                                     def && def->xtype == u"D" ? QVariant(cat.text(def->id)) : QVariant(), ordinal));
        }
    }
    rows(out,
         describedColumns({column("TABLE_QUALIFIER", "nvarchar"), column("TABLE_OWNER", "nvarchar"),
                           column("TABLE_NAME", "nvarchar"), column("COLUMN_NAME", "nvarchar")}),
         std::move(data));
}

// sp_stored_procedures [name [, owner [, qualifier]]]: the procedures and functions the user may run.
void EngineSession::spStoredProcedures(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_stored_procedures: procedures, functions and 'X' objects matching the name and owner
    // patterns that the user has a permission on. Each row is ordered by owner, then name.
    Catalog& cat = catalog();
    const QVariant name = procArgument(s, 0, "@sp_name");
    const QVariant owner = procArgument(s, 1, "@sp_owner");
    std::vector<QVariantList> data;
    sqlite::Statement st(m_db, QStringLiteral("SELECT id FROM %1 WHERE rtrim(xtype) IN ('P', 'FN', 'TF', 'IF', 'X')")
                                   .arg(cat.table(QStringLiteral("sysobjects"))));
    std::vector<qint64> ids;
    // All ids are read before any objectById look-up starts.
    while (st.step())
        ids.push_back(st.int64(0));
    for (qint64 id : ids) {
        const auto o = cat.objectById(id);
        if (!o || !matches(name, o->name) || !matches(owner, o->owner) || permissionBits(id, QVariant()).toLongLong() == 0)
            continue;
        // The name carries the ";1" suffix, and the three counts are -1.
        data.push_back({cat.name(), o->owner, o->name + QStringLiteral(";1"), qint64(-1), qint64(-1), qint64(-1),
                        QVariant(), qint64(2)}); // the server gives 2 for every procedure and function
    }
    std::sort(data.begin(), data.end(), [](const QVariantList& a, const QVariantList& b) {
        const int c = compareText(a[1].toString(), b[1].toString());
        return c != 0 ? c < 0 : compareText(a[2].toString(), b[2].toString()) < 0;
    });
    rows(out,
         {column("PROCEDURE_QUALIFIER", "nvarchar"), column("PROCEDURE_OWNER", "nvarchar"),
          column("PROCEDURE_NAME", "nvarchar"), column("NUM_INPUT_PARAMS", "int"), column("NUM_OUTPUT_PARAMS", "int"),
          column("NUM_RESULT_SETS", "int"), column("REMARKS", "varchar"), column("PROCEDURE_TYPE", "smallint")},
         std::move(data));
}

// sp_sproc_columns name [, owner [, qualifier [, column]]]: a procedure's return value and parameters.
void EngineSession::spSprocColumns(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_sproc_columns: for each matching procedure or function, an int @RETURN_VALUE row for a
    // procedure, then its syscolumns rows in colid order. Unlike sp_stored_procedures, 'X' objects
    // are not scanned.
    Catalog& cat = catalog();
    const QVariant name = procArgument(s, 0, "@procedure_name");
    const QVariant owner = procArgument(s, 1, "@procedure_owner");
    const QVariant columnName = procArgument(s, 3, "@column_name");
    std::vector<QVariantList> data;
    std::vector<qint64> ids;
    {
        sqlite::Statement st(m_db, QStringLiteral("SELECT id FROM %1 WHERE rtrim(xtype) IN ('P', 'FN', 'TF', 'IF') "
                                                  "ORDER BY name")
                                       .arg(cat.table(QStringLiteral("sysobjects"))));
        while (st.step())
            ids.push_back(st.int64(0));
    }
    // TYPE_NAME and the base for SS_DATA_TYPE are both the type's own name, and COLUMN_DEF is
    // always NULL.
    auto push = [&](const ObjectRow& o, const QString& column, int columnType, const SqlType& type, bool nullable,
                    int ordinal) {
        const OdbcType odbc = odbcType(type);
        data.push_back(described({cat.name(), o.owner, o.name + QStringLiteral(";1"), column, qint64(columnType)},
                                 odbc, type.name, type.name, nullable, QVariant(), ordinal));
    };
    for (qint64 id : ids) {
        const auto o = cat.objectById(id);
        if (!o || !matches(name, o->name) || !matches(owner, o->owner) || permissionBits(id, QVariant()).toLongLong() == 0)
            continue;
        // A procedure's return value: int, NOT NULL, COLUMN_TYPE 5, ordinal 0, listed before the
        // parameters.
        if (o->xtype == u"P" && matches(columnName, QStringLiteral("@RETURN_VALUE")))
            push(*o, QStringLiteral("@RETURN_VALUE"), 5, SqlType::of(QStringLiteral("int")), false, 0);
        // The parameters (and a scalar function's return value, without a name) with their system types.
        sqlite::Statement st(m_db, QStringLiteral("SELECT c.name, b.name, c.length, c.xprec, c.xscale, c.isoutparam, "
                                                  "c.colid FROM %1 c JOIN %2 b ON b.xusertype = c.xtype WHERE c.id = ? "
                                                  "ORDER BY c.colid")
                                       .arg(cat.table(QStringLiteral("syscolumns")), cat.table(QStringLiteral("systypes"))));
        st.bind(1, o->id);
        while (st.step()) {
            const QString base = st.text(1);
            // Wide types keep a byte length in syscolumns and are halved to characters.
            // nvarchar(20) stored as 40 becomes 20, and odbcType doubles it back to 40 for LENGTH.
            const bool wide = base == u"nchar" || base == u"nvarchar";
            const SqlType type = SqlType::of(base, wide ? st.int32(2) / 2 : st.int32(2), st.int32(3), st.int32(4));
            const QString parameter = st.text(0);
            // An unnamed row is a scalar function's return value. It is reported as a nullable
            // @RETURN_VALUE with ordinal 0.
            if (parameter.isEmpty()) {
                if (matches(columnName, QStringLiteral("@RETURN_VALUE")))
                    push(*o, QStringLiteral("@RETURN_VALUE"), 5, type, true, 0);
            } else if (parameter.startsWith(u'@') && matches(columnName, parameter)) {
                push(*o, parameter, st.int32(5) == 1 ? 2 : 1, type, true, st.int32(6));
            }
        }
    }
    rows(out,
         describedColumns({column("PROCEDURE_QUALIFIER", "nvarchar"), column("PROCEDURE_OWNER", "nvarchar"),
                           column("PROCEDURE_NAME", "nvarchar"), column("COLUMN_NAME", "nvarchar"),
                           column("COLUMN_TYPE", "smallint")}),
         std::move(data));
}

// sp_statistics name [, owner [, qualifier [, index [, 'Y' | 'N']]]]: the table's row count, then each
// key column of its indexes (with @is_unique 'Y', of its unique ones).
void EngineSession::spStatistics(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_statistics: one row for the table with its row count, then one row per key column of each
    // index passing the filters. With @accuracy 'E', page counts and distinct key counts are
    // worked out now; otherwise they are NULL.
    Catalog& cat = catalog();
    const QVariant name = procArgument(s, 0, "@table_name");
    const QVariant owner = procArgument(s, 1, "@table_owner");
    const QVariant indexName = procArgument(s, 3, "@index_name");
    const QVariant unique = procArgument(s, 4, "@is_unique");
    // @accuracy 'E': the pages of the table and of each index counted now, and each index's distinct keys.
    const bool exact = procArgument(s, 5, "@accuracy").toString().trimmed().toUpper() == u"E";
    // Counts the pages of one SQLite b-tree through the dbstat virtual table. Any SQLite error,
    // such as dbstat not being available, gives NULL.
    auto pages = [&](const QString& storedName) -> QVariant {
        try {
            return m_db.scalar(QStringLiteral("SELECT count(*) FROM dbstat(?) WHERE name = ?"), cat.schema(), storedName);
        } catch (const sqlite::Error&) {
            return {};
        }
    };
    const auto table = name.isNull() ? std::nullopt
                                     : cat.findObject(owner.isNull() ? QString() : owner.toString(), name.toString(),
                                                      uidIn(cat));
    // The number of different keys of an index, as its SQLite index orders them; a nonunique one's
    // own keys only, not the clustered key it carries after them.
    auto distinctKeys = [&](const QString& index, const Catalog::Index& ix) -> QVariant {
        try {
            QStringList keyColumns;
            sqlite::Statement info(m_db, QStringLiteral("PRAGMA %1.index_info(%2)").arg(sqlId(cat.schema()), sqlId(index)));
            while (info.step()
                   && ((ix.status & kIndexUnique) || keyColumns.size() < static_cast<qsizetype>(ix.colids.size())))
                keyColumns << sqlId(info.text(2));
            // An index with no columns listed gives NULL rather than a count over nothing.
            if (keyColumns.isEmpty())
                return {};
            return m_db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT %1 FROM %2)")
                                   .arg(keyColumns.join(QStringLiteral(", ")), cat.userTable(table->id)));
        } catch (const sqlite::Error&) {
            return {};
        }
    };
    std::vector<QVariantList> data;
    // Only user tables with some permission give rows; anything else gives the column set alone.
    if (table && table->xtype == u"U" && permissionBits(table->id, QVariant()).toLongLong() != 0) {
        // The table row has TYPE 0 and NULL index fields. Its CARDINALITY is the row count, and
        // PAGES counts the table's own b-tree "u<id>".
        const qint64 count =
            m_db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(cat.userTable(table->id))).toLongLong();
        data.push_back({cat.name(), table->owner, table->name, QVariant(), QVariant(), QVariant(), qint64(0), QVariant(),
                        QVariant(), QVariant(), count, exact ? pages(QStringLiteral("u%1").arg(table->id)) : QVariant(),
                        QVariant()});
        const std::vector<ColumnRow> cols = cat.columns(table->id);
        std::vector<Catalog::Index> indexes = cat.indexes(table->id);
        // Only read when exact figures are wanted; otherwise 0, and the values it feeds are NULL
        // anyway.
        const int rowidKey = exact ? cat.rowidAlias(table->id) : 0;
        for (const Catalog::Index& ix : indexes) {
            const bool isUnique = (ix.status & kIndexUnique) != 0;
            // Statistics-only rows are never listed. With @is_unique 'Y', nonunique indexes drop
            // out, and the index pattern applies to the index name.
            if ((ix.status & kIndexStatistics) || (unique.toString().trimmed().toUpper() == u"Y" && !isUnique)
                || !matches(indexName, ix.name))
                continue;
            // A primary key kept as the rowid is the table itself: as many keys as rows.
            const bool ofRowid = (ix.status & kIndexPrimaryKey) && ix.colids.size() == 1 && ix.colids.front() == rowidKey;
            const QVariant indexPages =
                exact ? pages(ofRowid ? QStringLiteral("u%1").arg(table->id) : cat.indexName(table->id, ix.indid)) : QVariant();
            const QVariant keys = !exact ? QVariant() : ofRowid ? QVariant(count) : distinctKeys(cat.indexName(table->id, ix.indid), ix);
            // NON_UNIQUE is 0 or 1, TYPE is 1 for clustered and 3 otherwise, and COLLATION is "D"
            // or "A" by each key's direction.
            for (std::size_t i = 0; i < ix.colids.size(); ++i)
                data.push_back({cat.name(), table->owner, table->name, qint64(isUnique ? 0 : 1), table->name, ix.name,
                                qint64((ix.status & kIndexClustered) ? 1 : 3), qint64(i + 1),
                                columnName(cols, ix.colids[i]),
                                ix.descending[i] ? QStringLiteral("D") : QStringLiteral("A"),
                                keys, indexPages, QVariant()});
        }
    }
    rows(out,
         {column("TABLE_QUALIFIER", "nvarchar"), column("TABLE_OWNER", "nvarchar"), column("TABLE_NAME", "nvarchar"),
          column("NON_UNIQUE", "smallint"), column("INDEX_QUALIFIER", "nvarchar"), column("INDEX_NAME", "nvarchar"),
          column("TYPE", "smallint"), column("SEQ_IN_INDEX", "smallint"), column("COLUMN_NAME", "nvarchar"),
          column("COLLATION", "char"), column("CARDINALITY", "int"), column("PAGES", "int"),
          column("FILTER_CONDITION", "varchar")},
         std::move(data));
}

// sp_special_columns name [, owner [, qualifier [, 'R' | 'V']]]: the columns that best identify a row (the
// primary key, else the first unique index of columns that cannot be NULL), or with 'V' the timestamp column.
void EngineSession::spSpecialColumns(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_special_columns: for a user table or view, either its timestamp columns or the best row
    // identifier drawn from its unique indexes.
    Catalog& cat = catalog();
    const QVariant name = procArgument(s, 0, "@table_name");
    const QVariant owner = procArgument(s, 1, "@table_owner");
    const QVariant colType = procArgument(s, 3, "@col_type");
    // Only 'V' asks for version columns; NULL, 'R' or anything else asks for the row identifier.
    const bool versions = !colType.isNull() && colType.toString().trimmed().toUpper() == u"V";
    const auto table = name.isNull() ? std::nullopt
                                     : cat.findObject(owner.isNull() ? QString() : owner.toString(), name.toString(),
                                                      uidIn(cat));
    std::vector<QVariantList> data;
    if (table && (table->xtype == u"U" || table->xtype == u"V")) {
        const std::vector<ColumnRow> cols = cat.columns(table->id);
        // SCOPE is NULL for version columns and 0 for the identifier; PSEUDO_COLUMN is always 1.
        auto push = [&](const ColumnRow& c, const QVariant& scope) {
            const OdbcType odbc = odbcType(c.type);
            data.push_back({scope, c.name, odbc.dataType, c.type.name, odbc.precision, odbc.length, odbc.scale,
                            qint64(1)});
        };
        if (versions) {
            for (const ColumnRow& c : cols)
                if (c.type.name == u"timestamp")
                    push(c, QVariant());
        } else {
            std::vector<int> best;
            // A unique index counts only when all its columns are NOT NULL. The first such index
            // is kept until a primary key qualifies, which wins and ends the search. Example: UQ
            // on a NOT NULL column at indid 2, then a PK: the PK's columns are returned.
            for (const Catalog::Index& ix : cat.indexes(table->id)) {
                if (!(ix.status & kIndexUnique) || (ix.status & kIndexStatistics))
                    continue;
                const bool allNotNull = std::all_of(ix.colids.begin(), ix.colids.end(), [&](int id) {
                    // A colid with no matching column counts as nullable, so the index is passed
                    // over.
                    return std::any_of(cols.begin(), cols.end(), [&](const ColumnRow& c) { return c.colid == id && !c.nullable; });
                });
                if (allNotNull && ((ix.status & kIndexPrimaryKey) || best.empty())) {
                    best = ix.colids;
                    if (ix.status & kIndexPrimaryKey)
                        break;
                }
            }
            // Columns come out in the chosen index's key order.
            for (int id : best)
                for (const ColumnRow& c : cols)
                    if (c.colid == id)
                        push(c, qint64(0));
        }
    }
    rows(out,
         {column("SCOPE", "smallint"), column("COLUMN_NAME", "nvarchar"), column("DATA_TYPE", "smallint"),
          column("TYPE_NAME", "nvarchar"), column("PRECISION", "int"), column("LENGTH", "int"),
          column("SCALE", "smallint"), column("PSEUDO_COLUMN", "smallint")},
         std::move(data));
}

// sp_databases: every database, its size in kilobytes.
void EngineSession::spDatabases(const ExecStatement&, dbclient::BatchResult& out)
{
    // sp_databases: each sysdatabases row, ordered by name. The size is the file's byte size under
    // m_folder divided by 1024 and truncated, so 1536 bytes gives 1. A missing file reads as 0.
    sqlite::Statement st(m_db, QStringLiteral("SELECT name, filename FROM main.sysdatabases ORDER BY name"));
    std::vector<QVariantList> data;
    while (st.step())
        data.push_back({st.text(0), qint64(QFileInfo(QDir(m_folder).filePath(st.text(1))).size() / 1024), QVariant()});
    rows(out, {column("DATABASE_NAME", "nvarchar"), column("DATABASE_SIZE", "int"), column("REMARKS", "varchar")},
         std::move(data));
}

// sp_server_info [attribute_id]: what the server is and does, as clients ask it; the name and version are
// those @@VERSION gives.
void EngineSession::spServerInfo(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_server_info: one row per attribute in table order; a given @attribute_id keeps only that
    // one, and an unknown id gives no rows.
    const QVariant only = procArgument(s, 0, "@attribute_id");
    static const std::pair<int, const char*> attributes[] = {
        {1, "DBMS_NAME"},           {2, "DBMS_VER"},           {10, "OWNER_TERM"},
        {11, "TABLE_TERM"},         {12, "MAX_OWNER_NAME_LENGTH"}, {13, "TABLE_LENGTH"},
        {14, "MAX_QUAL_LENGTH"},    {15, "COLUMN_LENGTH"},     {16, "IDENTIFIER_CASE"},
        {17, "TX_ISOLATION"},       {18, "COLLATION_SEQ"},     {19, "SAVEPOINT_SUPPORT"},
        {20, "MULTI_RESULT_SETS"},  {22, "ACCESSIBLE_TABLES"}, {100, "USERID_LENGTH"},
        {101, "QUALIFIER_TERM"},    {102, "NAMED_TRANSACTIONS"}, {103, "SPROC_AS_LANGUAGE"},
        {104, "ACCESSIBLE_SPROC"},  {105, "MAX_INDEX_COLS"},   {106, "RENAME_TABLE"},
        {107, "RENAME_COLUMN"},     {108, "DROP_COLUMN"},      {109, "INCREASE_COLUMN_LENGTH"},
        {110, "DDL_IN_TRANSACTION"}, {111, "DESCENDING_INDEXES"}, {112, "SP_RENAME"},
        {113, "REMOTE_SPROC"},      {500, "SYS_SPROC_VERSION"},
    };
    // Any attribute without a case of its own reads "Y". The name and length limits read "128".
    auto value = [](int id) -> QString {
        switch (id) {
        case 1: return QStringLiteral("Kolmstead Embedded Server");
        case 2: return QStringLiteral("Kolmstead Embedded Server 8.00.2039 (SQL Server 2000 compatible)");
        case 10: return QStringLiteral("owner");
        case 11: return QStringLiteral("table");
        case 16: return QStringLiteral("MIXED");
        case 17: return QStringLiteral("2");
        case 18: return QStringLiteral("charset=iso_1 sort_order=nocase_iso charset_num=1 sort_order_num=52");
        case 101: return QStringLiteral("database");
        case 105: return QStringLiteral("16");
        case 113: return QStringLiteral("N"); // no linked or remote servers here
        case 500: return QStringLiteral("8.00.2039");
        case 12: case 13: case 14: case 15: case 100: return QStringLiteral("128");
        default: return QStringLiteral("Y");
        }
    };
    std::vector<QVariantList> data;
    for (const auto& [id, name] : attributes)
        if (only.isNull() || only.toLongLong() == id)
            data.push_back({qint64(id), QLatin1String(name), value(id)});
    rows(out,
         {column("attribute_id", "int"), column("attribute_name", "varchar"), column("attribute_value", "varchar")},
         std::move(data));
}

// sp_datatype_info [data_type [, ODBCVer]]: each type the server has (and the identity forms of the
// integer and exact numeric ones, and the user-defined types) as ODBC describes it; a data_type other
// than 0 keeps only the types of that ODBC code.
void EngineSession::spDatatypeInfo(const ExecStatement& s, dbclient::BatchResult& out)
{
    // A NULL @data_type reads as 0 and keeps every type. @ODBCVer 3 or above changes the codes of
    // the date types.
    const qint64 only = procArgument(s, 0, "@data_type").toLongLong();
    const bool odbc3 = procArgument(s, 1, "@ODBCVer").toLongLong() >= 3;
    // The usertype of each type in systypes of SQL Server 2000; 0 where it keeps none.
    static const std::pair<const char*, int> userTypes[] = {
        {"char", 1},     {"varchar", 2},   {"binary", 3},     {"varbinary", 4},  {"tinyint", 5},
        {"smallint", 6}, {"int", 7},       {"float", 8},      {"numeric", 10},   {"money", 11},
        {"datetime", 12}, {"bit", 16},     {"sysname", 18},   {"text", 19},      {"image", 20},
        {"smallmoney", 21}, {"smalldatetime", 22}, {"real", 23}, {"decimal", 24}, {"timestamp", 80}};
    // 0 for names the table lacks, such as bigint or nchar.
    auto userType = [](const QString& name) {
        for (const auto& [n, u] : userTypes)
            if (name == QLatin1String(n))
                return u;
        return 0;
    };
    struct Entry {
        QString name, base;
        bool identity = false;
        int usertype = 0;
        bool nullable = true;
    };
    std::vector<Entry> entries;
    // Each built-in type gives an entry. sysname is described as an nvarchar that is NOT NULL. The
    // integer types add an "identity" form, and decimal and numeric add a "() identity" form;
    // every identity form is NOT NULL.
    for (const TypeInfo& t : builtinTypes()) {
        const QString name = QString::fromLatin1(t.name);
        const int u = userType(name);
        entries.push_back({name, name == u"sysname" ? QStringLiteral("nvarchar") : name, false, u, name != u"sysname"});
        if (name == u"tinyint" || name == u"smallint" || name == u"int" || name == u"bigint")
            entries.push_back({name + QStringLiteral(" identity"), name, true, u, false});
        if (name == u"decimal" || name == u"numeric")
            entries.push_back({name + QStringLiteral("() identity"), name, true, u, false});
    }
    Catalog& cat = catalog();
    {
        // User-defined types, those with xusertype above 256, are each joined to their base type's
        // row. Their nullability comes from allownulls.
        sqlite::Statement st(m_db, QStringLiteral("SELECT u.name, b.name, u.xusertype, u.allownulls FROM %1 u JOIN %1 b "
                                                  "ON b.xusertype = u.xtype WHERE u.xusertype > 256")
                                       .arg(cat.table(QStringLiteral("systypes"))));
        while (st.step())
            entries.push_back({st.text(0), st.text(1), false, st.int32(2), st.int32(3) != 0});
    }
    std::vector<std::pair<qint64, QVariantList>> found;
    for (const Entry& e : entries) {
        const QString& b = e.base;
        const bool wide = b == u"nchar" || b == u"nvarchar";
        // The maximum length per type: 128 for sysname, 4000 for the wide types, 8000 otherwise;
        // decimal and numeric get precision 38 and scale 0.
        const int maxLength = e.name == u"sysname" ? 128 : wide ? 4000 : 8000;
        const OdbcType o = odbcType(SqlType::of(b, maxLength, 38, 0));
        // Types odbcType does not know are left out.
        if (o.dataType.isNull())
            continue;
        qint64 code = o.dataType.toLongLong();
        // Under ODBC 3, datetime code 11 is reported as 93, and SQL_DATA_TYPE becomes 9 below.
        if (odbc3 && code == 11)
            code = 93; // SQL_TYPE_TIMESTAMP
        if (only != 0 && code != only)
            continue;
        // These flags pick the literal prefix and suffix: a quote for character and date types, N'
        // with a quote for Unicode, 0x with no suffix for binary.
        const bool quoted = b == u"char" || b == u"varchar" || b == u"text" || b == u"datetime"
                            || b == u"smalldatetime" || b == u"uniqueidentifier";
        const bool unicode = wide || b == u"ntext";
        const bool hex = b == u"binary" || b == u"varbinary" || b == u"image" || b == u"timestamp";
        const bool numeric = !o.radix.isNull() || b == u"bit";
        const bool exact = b == u"decimal" || b == u"numeric";
        QVariant createParams;
        // An identity decimal takes a precision only, since its scale is fixed at 0.
        if (exact && !e.identity)
            createParams = QStringLiteral("precision,scale");
        else if (exact)
            createParams = QStringLiteral("precision");
        else if (b == u"char" || b == u"varchar" || wide || b == u"binary" || b == u"varbinary")
            createParams = QStringLiteral("max length");
        QVariant minScale, maxScale;
        // Exact numerics range from scale 0 to 38 (to 0 for the identity form); other types with a
        // scale report it as both bounds.
        if (exact) {
            minScale = qint64(0);
            maxScale = qint64(e.identity ? 0 : 38);
        } else if (!o.scale.isNull()) {
            minScale = o.scale;
            maxScale = o.scale;
        }
        // image gives 0, text and ntext 1, quoted or Unicode types 3, and the rest 2.
        const qint64 searchable = b == u"image" ? 0 : b == u"text" || b == u"ntext" ? 1
                                  : quoted || unicode                                  ? 3
                                                                                       : 2;
        // UNSIGNED_ATTRIBUTE is 1 only for tinyint, and NULL with AUTO_INCREMENT for non-numeric
        // types. LOCAL_TYPE_NAME repeats TYPE_NAME, and USERTYPE is 0 where userTypes has no
        // entry.
        found.push_back(
            {code,
             {e.name, code, o.precision,
              quoted ? QVariant(QStringLiteral("'")) : unicode ? QVariant(QStringLiteral("N'")) : hex ? QVariant(QStringLiteral("0x")) : QVariant(),
              quoted || unicode ? QVariant(QStringLiteral("'")) : QVariant(), createParams, qint64(e.nullable ? 1 : 0),
              qint64(0), searchable, numeric ? QVariant(qint64(b == u"tinyint" ? 1 : 0)) : QVariant(),
              qint64(b == u"money" || b == u"smallmoney" ? 1 : 0),
              numeric ? QVariant(qint64(e.identity ? 1 : 0)) : QVariant(), e.name, minScale, maxScale,
              odbc3 && code == 93 ? QVariant(qint64(9)) : o.sqlDataType, o.datetimeSub, o.radix, QVariant(),
              qint64(e.usertype)}});
    }
    // Ordered by the reported code, then by name; the stable sort keeps entries with equal keys in
    // the order they were built.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : compareText(a.second[0].toString(), b.second[0].toString()) < 0;
    });
    std::vector<QVariantList> data;
    for (auto& f : found)
        data.push_back(std::move(f.second));
    rows(out,
         {column("TYPE_NAME", "nvarchar"), column("DATA_TYPE", "smallint"), column("PRECISION", "int"),
          column("LITERAL_PREFIX", "varchar"), column("LITERAL_SUFFIX", "varchar"), column("CREATE_PARAMS", "varchar"),
          column("NULLABLE", "smallint"), column("CASE_SENSITIVE", "smallint"), column("SEARCHABLE", "smallint"),
          column("UNSIGNED_ATTRIBUTE", "smallint"), column("MONEY", "smallint"), column("AUTO_INCREMENT", "smallint"),
          column("LOCAL_TYPE_NAME", "nvarchar"), column("MINIMUM_SCALE", "smallint"), column("MAXIMUM_SCALE", "smallint"),
          column("SQL_DATA_TYPE", "smallint"), column("SQL_DATETIME_SUB", "smallint"), column("NUM_PREC_RADIX", "int"),
          column("INTERVAL_PRECISION", "smallint"), column("USERTYPE", "smallint")},
         std::move(data));
}

} // namespace dbserver
