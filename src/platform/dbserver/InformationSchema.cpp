// The twenty INFORMATION_SCHEMA views, as queries over the catalogue of the database they are
// read in. Each lists what the session's user may see: the objects it has some right on, the
// grants made to or by it, the databases it may use.

#include "platform/dbserver/InformationSchema.h"

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Routines.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SqlError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>

namespace dbserver {

namespace {

// One output column of a view: its name, its declared type, and the SQL expression that computes
// it from the view's FROM clause.
struct ViewColumn {
    const char* name;
    SqlType type;
    QString sql;
};

// sysname is given as nvarchar(128).
SqlType sysname()
{
    return SqlType::of(QStringLiteral("nvarchar"), 128);
}

SqlType typeOf(const char* name, int length = 0)
{
    return SqlType::of(QString::fromLatin1(name), length);
}

// The type columns of a column, parameter or user type: `c` is the row with length, xprec, xscale
// and collation (syscolumns or systypes), `bt` the systypes row of its base type.
struct TypeColumns {
    // c and bt are table aliases written into the generated SQL. For example,
    // TypeColumns{"c","bt"} makes dataType() return "bt.name".
    QString c, bt;

    // Builds a test such as bt.name IN ('char','varchar'). The names are literals from this file,
    // so they are not quoted further.
    QString in(std::initializer_list<const char*> names) const
    {
        QStringList l;
        for (const char* n : names)
            l << QStringLiteral("'%1'").arg(QLatin1String(n));
        return QStringLiteral("%1.name IN (%2)").arg(bt, l.join(u','));
    }
    QString text() const { return in({"char", "varchar", "text", "nchar", "nvarchar", "ntext"}); }
    QString exact() const
    {
        return in({"tinyint", "smallint", "int", "bigint", "decimal", "numeric", "money", "smallmoney"});
    }
    QString dataType() const { return bt + QStringLiteral(".name"); }
    // Character types give their length; nchar and nvarchar give half their byte length, so
    // nvarchar with length 100 gives 50. text and image give 2147483647, ntext 1073741823, and
    // every other type NULL, as the CASE has no ELSE.
    QString maxLength() const
    {
        return QStringLiteral("(CASE WHEN %1 THEN %3.length WHEN %2 THEN %3.length / 2 WHEN %4 THEN 2147483647 "
                              "WHEN %5.name = 'ntext' THEN 1073741823 END)")
            .arg(in({"char", "varchar", "binary", "varbinary"}), in({"nchar", "nvarchar"}), c, in({"text", "image"}), bt);
    }
    // Byte length for char, binary and n-types alike, so nvarchar with length 100 gives 100. text
    // and image give 2147483647, ntext 2147483646, and others NULL.
    QString octetLength() const
    {
        return QStringLiteral("(CASE WHEN %1 THEN %2.length WHEN %3 THEN 2147483647 WHEN %4.name = 'ntext' THEN "
                              "2147483646 END)")
            .arg(in({"char", "varchar", "binary", "varbinary", "nchar", "nvarchar"}), c, in({"text", "image"}), bt);
    }
    // Precision comes from xprec for exact numerics and for real and float, and is NULL otherwise.
    QString precision() const
    {
        return QStringLiteral("(CASE WHEN %1 OR %2 THEN %3.xprec END)").arg(exact(), in({"real", "float"}), c);
    }
    // The radix is 10 for exact numerics, 2 for real and float, and NULL for all else.
    QString radix() const
    {
        return QStringLiteral("(CASE WHEN %1 THEN 10 WHEN %2 THEN 2 END)").arg(exact(), in({"real", "float"}));
    }
    QString scale() const { return QStringLiteral("(CASE WHEN %1 THEN %2.xscale END)").arg(exact(), c); }
    // datetime gives 3, smalldatetime 0, and other types NULL.
    QString datetimePrecision() const
    {
        return QStringLiteral("(CASE %1.name WHEN 'datetime' THEN 3 WHEN 'smalldatetime' THEN 0 END)").arg(bt);
    }
    // The value is given only for the six text types and is NULL for others. It is shared by the
    // character-set and collation columns.
    QString ofText(const QString& value) const
    {
        return QStringLiteral("(CASE WHEN %1 THEN %2 END)").arg(text(), value);
    }
    // n-types are labelled UNICODE and the other text types iso_1.
    QString characterSet() const
    {
        return QStringLiteral("(CASE WHEN %1 THEN 'UNICODE' WHEN %2 THEN 'iso_1' END)")
            .arg(in({"nchar", "nvarchar", "ntext"}), in({"char", "varchar", "text"}));
    }
    QString collation() const { return ofText(c + QStringLiteral(".collation")); }
};

// The columns of a view: COLUMNS and ROUTINE_COLUMNS list the same of tables and of functions.
void columnsOf(std::vector<ViewColumn>& cols, const QString& db, const TypeColumns& t, const QString& comments)
{
    // The expressions assume aliases o (object), su (its owner), c (column row), ut and tu (user
    // type and its owner) and bt (base type). The caller's FROM clause must supply all of them.
    const SqlType n = sysname();
    // COLUMN_DEFAULT takes the text of the default object's first syscomments row. The DOMAIN
    // columns are filled only when xusertype is above 256, i.e. for a user-defined type.
    cols = {
        {"TABLE_CATALOG", n, db},
        {"TABLE_SCHEMA", n, QStringLiteral("su.name")},
        {"TABLE_NAME", n, QStringLiteral("o.name")},
        {"COLUMN_NAME", n, QStringLiteral("c.name")},
        {"ORDINAL_POSITION", typeOf("smallint"), QStringLiteral("c.colid")},
        {"COLUMN_DEFAULT", typeOf("nvarchar", 4000),
         QStringLiteral("(SELECT d.text FROM %1 d WHERE d.id = c.cdefault AND d.number = 0 AND d.colid = 1)").arg(comments)},
        {"IS_NULLABLE", typeOf("varchar", 3), QStringLiteral("(CASE WHEN c.isnullable = 1 THEN 'YES' ELSE 'NO' END)")},
        {"DATA_TYPE", n, t.dataType()},
        {"CHARACTER_MAXIMUM_LENGTH", typeOf("int"), t.maxLength()},
        {"CHARACTER_OCTET_LENGTH", typeOf("int"), t.octetLength()},
        {"NUMERIC_PRECISION", typeOf("tinyint"), t.precision()},
        {"NUMERIC_PRECISION_RADIX", typeOf("smallint"), t.radix()},
        {"NUMERIC_SCALE", typeOf("tinyint"), t.scale()},
        {"DATETIME_PRECISION", typeOf("smallint"), t.datetimePrecision()},
        {"CHARACTER_SET_CATALOG", typeOf("varchar", 6), t.ofText(QStringLiteral("'master'"))},
        {"CHARACTER_SET_SCHEMA", typeOf("varchar", 3), t.ofText(QStringLiteral("'dbo'"))},
        {"CHARACTER_SET_NAME", n, t.characterSet()},
        {"COLLATION_CATALOG", typeOf("varchar", 6), t.ofText(QStringLiteral("'master'"))},
        {"COLLATION_SCHEMA", typeOf("varchar", 3), t.ofText(QStringLiteral("'dbo'"))},
        {"COLLATION_NAME", n, t.collation()},
        {"DOMAIN_CATALOG", n, QStringLiteral("(CASE WHEN c.xusertype > 256 THEN %1 END)").arg(db)},
        {"DOMAIN_SCHEMA", n, QStringLiteral("(CASE WHEN c.xusertype > 256 THEN tu.name END)")},
        {"DOMAIN_NAME", n, QStringLiteral("(CASE WHEN c.xusertype > 256 THEN ut.name END)")},
    };
}

// A column that is always NULL.
ViewColumn none(const char* name, SqlType type)
{
    // Keeps the declared type while always yielding NULL.
    return ViewColumn{name, std::move(type), QStringLiteral("NULL")};
}

// The type columns from the lengths on, in the order DOMAINS, PARAMETERS and ROUTINES list them: `numeric`
// the type of the precision and scale, `collationCatalog` whether that of text is named (master.dbo).
void typeColumns(std::vector<ViewColumn>& out, const TypeColumns& t, const SqlType& numeric, bool collationCatalog)
{
    // The columns are appended in a fixed order. With collationCatalog false, COLLATION_CATALOG
    // and COLLATION_SCHEMA are always NULL; with it true, they are master and dbo for text types
    // only.
    const SqlType n = sysname();
    out.push_back({"CHARACTER_MAXIMUM_LENGTH", typeOf("int"), t.maxLength()});
    out.push_back({"CHARACTER_OCTET_LENGTH", typeOf("int"), t.octetLength()});
    if (collationCatalog) {
        out.push_back({"COLLATION_CATALOG", typeOf("varchar", 6), t.ofText(QStringLiteral("'master'"))});
        out.push_back({"COLLATION_SCHEMA", typeOf("varchar", 3), t.ofText(QStringLiteral("'dbo'"))});
    } else {
        out.push_back(none("COLLATION_CATALOG", n));
        out.push_back(none("COLLATION_SCHEMA", n));
    }
    out.push_back({"COLLATION_NAME", n, t.collation()});
    out.push_back({"CHARACTER_SET_CATALOG", typeOf("varchar", 6), t.ofText(QStringLiteral("'master'"))});
    out.push_back({"CHARACTER_SET_SCHEMA", typeOf("varchar", 3), t.ofText(QStringLiteral("'dbo'"))});
    out.push_back({"CHARACTER_SET_NAME", n, t.characterSet()});
    // The caller picks the precision and scale type: tinyint for DOMAINS and PARAMETERS, smallint
    // for ROUTINES.
    out.push_back({"NUMERIC_PRECISION", numeric, t.precision()});
    out.push_back({"NUMERIC_PRECISION_RADIX", typeOf("smallint"), t.radix()});
    out.push_back({"NUMERIC_SCALE", numeric, t.scale()});
    out.push_back({"DATETIME_PRECISION", typeOf("smallint"), t.datetimePrecision()});
}

} // namespace

// Fills t with a parenthesised SELECT over the catalogue tables and the list of output columns. A
// name that is not one of the views returns false and leaves t untouched.
bool informationSchemaView(Catalog& cat, const QString& name, TableTarget& t)
{
    // The database name becomes an SQL string literal with its quotes doubled. For example, a'b
    // becomes 'a''b'.
    const QString db = u'\'' + QString(cat.name()).replace(u'\'', QStringLiteral("''")) + u'\'';
    const QString o = cat.table(QStringLiteral("sysobjects")), u = cat.table(QStringLiteral("sysusers")),
                  c = cat.table(QStringLiteral("syscolumns")), ty = cat.table(QStringLiteral("systypes")),
                  cm = cat.table(QStringLiteral("syscomments")), pr = cat.table(QStringLiteral("sysprotects"));
    // Whether the user has some right on an object (or on one of its columns).
    auto visible = [&](const QString& id, const QString& column = QStringLiteral("NULL")) {
        // Visibility is a call to the SQL function t_visible with the database literal, an object
        // id expression and a column expression. NULL asks about the whole object.
        return QStringLiteral("t_visible(%1, %2, %3) = 1").arg(db, id, column);
    };
    // A constraint k of table p, owned by user su.
    const QString constraint = QStringLiteral("%1 su JOIN %2 k ON k.uid = su.uid JOIN %2 p ON p.id = k.parent_obj ").arg(u, o);
    const QString names = QStringLiteral("%1 AS CONSTRAINT_CATALOG, su.name AS CONSTRAINT_SCHEMA, k.name AS CONSTRAINT_NAME")
                              .arg(db);
    const QString table = QStringLiteral("%1 AS TABLE_CATALOG, su.name AS TABLE_SCHEMA, p.name AS TABLE_NAME").arg(db);
    // Constraints are filtered by whether their parent table is visible, not by the constraint
    // object itself.
    const QString seen = QStringLiteral(" AND ") + visible(QStringLiteral("p.id"));
    // A column c of a table or view o owned by su, its type ut (owned by tu) of base type bt.
    const QString typed = QStringLiteral("LEFT JOIN %1 ut ON ut.xusertype = c.xusertype LEFT JOIN %2 tu ON tu.uid = ut.uid "
                                         "LEFT JOIN %1 bt ON bt.xtype = c.xtype AND bt.xusertype < 256 ")
                              .arg(ty, u);
    const QString columnsFrom = QStringLiteral("FROM %1 o JOIN %2 su ON su.uid = o.uid JOIN %3 c ON c.id = o.id ").arg(o, u, c);
    const TypeColumns columnType{QStringLiteral("c"), QStringLiteral("bt")};
    QString sql;
    // cols holds the output names and types. When select is filled, the SELECT list is built from
    // it at the end and sql carries only the FROM part.
    std::vector<std::pair<const char*, SqlType>> cols;
    std::vector<ViewColumn> select; // or else the select list is given with the query
    auto named = [&](std::initializer_list<const char*> list) {
        for (const char* n : list)
            cols.push_back({n, sysname()});
    };
    // View names match under compareText.
    auto view = [&](const char* v) { return compareText(name, QString::fromLatin1(v)) == 0; };
    if (view("TABLE_CONSTRAINTS")) {
        // xtype values are stored padded to two characters ('F ', 'C '), so the CASE compares them
        // after rtrim.
        sql = QStringLiteral("SELECT %1, %2, CASE rtrim(k.xtype) WHEN 'PK' THEN 'PRIMARY KEY' WHEN 'UQ' THEN 'UNIQUE' "
                             "WHEN 'F' THEN 'FOREIGN KEY' ELSE 'CHECK' END AS CONSTRAINT_TYPE, 'NO' AS IS_DEFERRABLE, "
                             "'NO' AS INITIALLY_DEFERRED FROM %3WHERE k.xtype IN ('PK', 'UQ', 'F ', 'C ')%4")
                  .arg(names, table, constraint, seen);
        named({"CONSTRAINT_CATALOG", "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME", "TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"});
        cols.push_back({"CONSTRAINT_TYPE", typeOf("varchar", 11)});
        cols.push_back({"IS_DEFERRABLE", typeOf("varchar", 2)});
        cols.push_back({"INITIALLY_DEFERRED", typeOf("varchar", 2)});
    } else if (view("KEY_COLUMN_USAGE") || view("CONSTRAINT_COLUMN_USAGE")) {
        // Keys and foreign keys by position; CONSTRAINT_COLUMN_USAGE adds the columns a CHECK reads.
        const bool keys = view("KEY_COLUMN_USAGE");
        // KEY_COLUMN_USAGE puts constraint names, table names, the column and its ordinal.
        // CONSTRAINT_COLUMN_USAGE puts table names, the column, then constraint names, with no
        // ordinal, and ignores position.
        auto with = [&](const char* position) {
            return keys ? names + QStringLiteral(", ") + table + QStringLiteral(", col.name AS COLUMN_NAME, ")
                              + QLatin1String(position) + QStringLiteral(" AS ORDINAL_POSITION")
                        : table + QStringLiteral(", col.name AS COLUMN_NAME, ") + names;
        };
        // PRIMARY KEY and UNIQUE columns come through the constraint's index (i.keyid = k.id) and
        // its key rows x in keyno order. Foreign key columns come through sysforeignkeys. The
        // visibility filter ends both branches.
        sql = QStringLiteral("SELECT %1 FROM %3JOIN %4 i ON i.id = p.id AND i.keyid = k.id JOIN %5 x ON x.id = i.id AND "
                             "x.indid = i.indid JOIN %6 col ON col.id = p.id AND col.colid = x.colid WHERE k.xtype IN "
                             "('PK', 'UQ')%8 UNION ALL SELECT %2 FROM %3JOIN %7 f ON f.constid = k.id JOIN %6 col ON "
                             "col.id = p.id AND col.colid = f.fkey WHERE k.xtype = 'F '%8")
                  .arg(with("x.keyno"), with("f.keyno"), constraint, cat.table(QStringLiteral("tavro_indexes")),
                       cat.table(QStringLiteral("tavro_indexkeys")), c, cat.table(QStringLiteral("sysforeignkeys")), seen);
        if (keys) {
            named({"CONSTRAINT_CATALOG", "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME", "TABLE_CATALOG", "TABLE_SCHEMA",
                   "TABLE_NAME", "COLUMN_NAME"});
            cols.push_back({"ORDINAL_POSITION", typeOf("int")});
        } else {
            // CHECK rows pair each CHECK constraint with each column of its table. They keep a
            // pair only when t_check_uses finds the column in the condition, which is built from
            // all its syscomments rows in colid order.
            sql += QStringLiteral(" UNION ALL SELECT %1 FROM %2JOIN %3 col ON col.id = p.id WHERE k.xtype = 'C ' AND "
                                  "t_check_uses((SELECT group_concat(text, '') FROM (SELECT text FROM %4 WHERE id = k.id "
                                  "ORDER BY colid)), col.name) = 1%5")
                       .arg(with(""), constraint, c, cm, seen);
            named({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "CONSTRAINT_CATALOG",
                   "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME"});
        }
    } else if (view("CONSTRAINT_TABLE_USAGE")) {
        // One row per PRIMARY KEY, UNIQUE, FOREIGN KEY or CHECK constraint, naming its table.
        sql = QStringLiteral("SELECT %1, %2 FROM %3WHERE k.xtype IN ('PK', 'UQ', 'F ', 'C ')%4").arg(table, names, constraint, seen);
        named({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_CATALOG", "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME"});
    } else if (view("REFERENTIAL_CONSTRAINTS")) {
        // The referenced constraint is reached through sysreferences, then the referenced index
        // (rkeyid, rkeyindid), then that index's constraint uk and its owner uu. The update and
        // delete rules read the cascade bits of k's status.
        sql = QStringLiteral("SELECT %1, %2 AS UNIQUE_CONSTRAINT_CATALOG, uu.name AS UNIQUE_CONSTRAINT_SCHEMA, "
                             "uk.name AS UNIQUE_CONSTRAINT_NAME, 'SIMPLE' AS MATCH_OPTION, CASE WHEN (k.status & %8) "
                             "<> 0 THEN 'CASCADE' ELSE 'NO ACTION' END AS UPDATE_RULE, CASE WHEN (k.status & %9) <> 0 "
                             "THEN 'CASCADE' ELSE 'NO ACTION' END AS DELETE_RULE FROM %3JOIN %4 r ON r.constid = k.id JOIN %5 i ON i.id = r.rkeyid "
                             "AND i.indid = r.rkeyindid JOIN %6 uk ON uk.id = i.keyid JOIN %7 uu ON uu.uid = uk.uid "
                             "WHERE k.xtype = 'F '")
                  .arg(names, db, constraint, cat.table(QStringLiteral("sysreferences")),
                       cat.table(QStringLiteral("tavro_indexes")), o, u, QString::number(kConstraintUpdateCascade),
                       QString::number(kConstraintDeleteCascade))
              + seen;
        named({"CONSTRAINT_CATALOG", "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME", "UNIQUE_CONSTRAINT_CATALOG",
               "UNIQUE_CONSTRAINT_SCHEMA", "UNIQUE_CONSTRAINT_NAME"});
        cols.push_back({"MATCH_OPTION", typeOf("varchar", 7)});
        cols.push_back({"UPDATE_RULE", typeOf("varchar", 9)});
        cols.push_back({"DELETE_RULE", typeOf("varchar", 9)});
    } else if (view("CHECK_CONSTRAINTS")) {
        // CHECK_CLAUSE joins all of the constraint's syscomments rows in colid order.
        sql = QStringLiteral("SELECT %1, (SELECT group_concat(text, '') FROM (SELECT text FROM %2 WHERE id = k.id "
                             "ORDER BY colid)) AS CHECK_CLAUSE FROM %3WHERE k.xtype = 'C '%4")
                  .arg(names, cm, constraint, seen);
        named({"CONSTRAINT_CATALOG", "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME"});
        cols.push_back({"CHECK_CLAUSE", typeOf("nvarchar", 4000)});
    } else if (view("TABLES")) {
        // U shows as BASE TABLE and V as VIEW. Visibility is judged on the whole object.
        sql = QStringLiteral("SELECT %1 AS TABLE_CATALOG, su.name AS TABLE_SCHEMA, o.name AS TABLE_NAME, CASE o.xtype WHEN "
                             "'U ' THEN 'BASE TABLE' ELSE 'VIEW' END AS TABLE_TYPE FROM %2 o JOIN %3 su ON su.uid = o.uid "
                             "WHERE o.xtype IN ('U ', 'V ') AND %4")
                  .arg(db, o, u, visible(QStringLiteral("o.id")));
        named({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"});
        cols.push_back({"TABLE_TYPE", typeOf("varchar", 10)});
    } else if (view("VIEWS")) {
        const QString text = QStringLiteral("(SELECT group_concat(text, '') FROM (SELECT text FROM %1 WHERE id = o.id AND "
                                            "number = 0 ORDER BY colid))")
                                 .arg(cm);
        // VIEW_DEFINITION keeps the first 4000 characters and IS_UPDATABLE is always NO. Rows with
        // bit 2 of category set are left out.
        sql = QStringLiteral("SELECT %1 AS TABLE_CATALOG, su.name AS TABLE_SCHEMA, o.name AS TABLE_NAME, substr(%2, 1, 4000) "
                             "AS VIEW_DEFINITION, CASE WHEN t_check_option(%1, o.id) = 1 THEN 'CASCADE' ELSE 'NONE' END AS "
                             "CHECK_OPTION, 'NO' AS IS_UPDATABLE FROM %3 o JOIN %4 su ON su.uid = o.uid WHERE o.xtype = 'V ' "
                             "AND o.category & 2 = 0 AND %5")
                  .arg(db, text, o, u, visible(QStringLiteral("o.id")));
        named({"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"});
        cols.push_back({"VIEW_DEFINITION", typeOf("nvarchar", 4000)});
        cols.push_back({"CHECK_OPTION", typeOf("varchar", 7)});
        cols.push_back({"IS_UPDATABLE", typeOf("varchar", 2)});
    } else if (view("COLUMNS")) {
        columnsOf(select, db, columnType, cm);
        // Only rows with number 0 are listed, and each column is tested for visibility on its own
        // by passing c.name.
        sql = columnsFrom + typed + QStringLiteral("WHERE o.xtype IN ('U ', 'V ') AND c.number = 0 AND ")
              + visible(QStringLiteral("o.id"), QStringLiteral("c.name"));
    } else if (view("ROUTINE_COLUMNS")) {
        // The columns a table-valued function returns, worked out from its definition as syscolumns has them.
        columnsOf(select, db, columnType, cm);
        // t_function_columns returns a JSON array of arrays. Element i of each inner array becomes
        // the field named rowFields[i], so the derived table c looks like syscolumns, and
        // columnsOf and typed serve unchanged. cdefault is fixed at 0.
        QStringList fields;
        const char* const rowFields[] = {"colid", "name", "xtype", "xusertype", "length", "xprec", "xscale", "isnullable",
                                     "collation"};
        for (std::size_t i = 0; i < std::size(rowFields); ++i)
            fields << QStringLiteral("json_extract(j.value, '$[%1]') AS %2").arg(i).arg(QLatin1String(rowFields[i]));
        sql = QStringLiteral("FROM %1 o JOIN %2 su ON su.uid = o.uid, (SELECT f.id, 0 AS cdefault, %3 FROM %1 f, "
                             "json_each(t_function_columns(%4, f.id)) j WHERE f.xtype IN ('IF', 'TF')) c ")
                  .arg(o, u, fields.join(QStringLiteral(", ")), db)
              + typed + QStringLiteral("WHERE c.id = o.id AND ") + visible(QStringLiteral("o.id"));
    } else if (view("COLUMN_DOMAIN_USAGE")) {
        // Only columns of user-defined types (xusertype above 256) are listed.
        select = {{"DOMAIN_CATALOG", sysname(), db},
                  {"DOMAIN_SCHEMA", sysname(), QStringLiteral("tu.name")},
                  {"DOMAIN_NAME", sysname(), QStringLiteral("ut.name")},
                  {"TABLE_CATALOG", sysname(), db},
                  {"TABLE_SCHEMA", sysname(), QStringLiteral("su.name")},
                  {"TABLE_NAME", sysname(), QStringLiteral("o.name")},
                  {"COLUMN_NAME", sysname(), QStringLiteral("c.name")}};
        sql = columnsFrom + typed + QStringLiteral("WHERE o.xtype IN ('U ', 'V ') AND c.number = 0 AND c.xusertype > 256 AND ")
              + visible(QStringLiteral("o.id"), QStringLiteral("c.name"));
    } else if (view("DOMAINS") || view("DOMAIN_CONSTRAINTS")) {
        // ut is each type row, tu its owner, and bt its base type among the system types.
        const QString from = QStringLiteral("FROM %1 ut JOIN %2 tu ON tu.uid = ut.uid LEFT JOIN %1 bt ON bt.xtype = ut.xtype "
                                            "AND bt.xusertype < 256 ")
                                 .arg(ty, u);
        if (view("DOMAINS")) {
            const TypeColumns tc{QStringLiteral("ut"), QStringLiteral("bt")};
            const SqlType n = sysname();
            select = {{"DOMAIN_CATALOG", n, db},
                      {"DOMAIN_SCHEMA", n, QStringLiteral("tu.name")},
                      {"DOMAIN_NAME", n, QStringLiteral("ut.name")},
                      {"DATA_TYPE", n, tc.dataType()}};
            typeColumns(select, tc, typeOf("tinyint"), true);
            select.push_back({"DOMAIN_DEFAULT", typeOf("nvarchar", 4000),
                       QStringLiteral("(SELECT d.text FROM %1 d WHERE d.id = ut.tdefault AND d.number = 0 AND d.colid = 1)")
                           .arg(cm)});
            sql = from + QStringLiteral("WHERE ut.xusertype > 256");
        } else {
            select = {{"CONSTRAINT_CATALOG", sysname(), db},
                      {"CONSTRAINT_SCHEMA", sysname(), QStringLiteral("ru.name")},
                      {"CONSTRAINT_NAME", sysname(), QStringLiteral("r.name")},
                      {"DOMAIN_CATALOG", sysname(), db},
                      {"DOMAIN_SCHEMA", sysname(), QStringLiteral("tu.name")},
                      {"DOMAIN_NAME", sysname(), QStringLiteral("ut.name")},
                      {"IS_DEFERRABLE", typeOf("varchar", 2), QStringLiteral("'NO'")},
                      {"INITIALLY_DEFERRED", typeOf("varchar", 2), QStringLiteral("'NO'")}};
            // Each user type is joined to the object whose id is in ut.domain and to that object's
            // owner ru. Types with no such object drop out through the inner JOIN.
            sql = from + QStringLiteral("JOIN %1 r ON r.id = ut.domain JOIN %2 ru ON ru.uid = r.uid WHERE ut.xusertype > 256")
                             .arg(o, u);
        }
    } else if (view("TABLE_PRIVILEGES") || view("COLUMN_PRIVILEGES")) {
        // Grants (never denials) of tables and views, to or by the user; a grant of the whole table
        // covers each of its columns.
        const bool columns = view("COLUMN_PRIVILEGES");
        const SqlType n = sysname();
        // Grantor and grantee names are looked up by uid in sysusers.
        select = {{"GRANTOR", n, QStringLiteral("(SELECT name FROM %1 WHERE uid = pr.grantor)").arg(u)},
                  {"GRANTEE", n, QStringLiteral("(SELECT name FROM %1 WHERE uid = pr.uid)").arg(u)},
                  {"TABLE_CATALOG", n, db},
                  {"TABLE_SCHEMA", n, QStringLiteral("su.name")},
                  {"TABLE_NAME", n, QStringLiteral("o.name")}};
        if (columns)
            select.push_back({"COLUMN_NAME", n, QStringLiteral("c.name")});
        // The CASE names the actions it knows. Any other action let through by the filters below
        // shows as REFERENCES.
        select.push_back({"PRIVILEGE_TYPE", typeOf("varchar", 10),
                          QStringLiteral("(CASE pr.action WHEN 193 THEN 'SELECT' WHEN 195 THEN 'INSERT' WHEN 196 THEN "
                                         "'DELETE' WHEN 197 THEN 'UPDATE' ELSE 'REFERENCES' END)")});
        select.push_back({"IS_GRANTABLE", typeOf("varchar", 3),
                          QStringLiteral("(CASE pr.protecttype WHEN 204 THEN 'YES' ELSE 'NO' END)")});
        // TABLE_PRIVILEGES takes only whole-table grants (columns NULL). COLUMN_PRIVILEGES gives
        // one row per covered column, where a grant with NULL columns covers all. For example, a
        // whole-table SELECT grant on a three-column table gives three rows. t_grant_seen keeps
        // grants made by or to the user.
        sql = QStringLiteral("FROM %1 pr JOIN %2 o ON o.id = pr.id JOIN %3 su ON su.uid = o.uid ").arg(pr, o, u)
              + (columns ? QStringLiteral("JOIN %1 c ON c.id = o.id AND c.number = 0 AND (pr.columns IS NULL OR "
                                          "t_has_column(pr.columns, c.colid) = 1) WHERE pr.action IN (193, 197, 26) AND ")
                               .arg(c)
                         : QStringLiteral("WHERE pr.action IN (193, 195, 196, 197, 26) AND pr.columns IS NULL AND "))
              + QStringLiteral("pr.protecttype IN (204, 205) AND o.xtype IN ('U ', 'V ') AND t_grant_seen(%1, pr.uid, "
                               "pr.grantor) = 1")
                    .arg(db);
    } else if (view("ROUTINES")) {
        // A scalar function's return value is its column 0.
        const SqlType n = sysname();
        // c joins only a scalar function's column 0, so bt is its return type. For procedures and
        // table functions the type columns come out NULL, while DATA_TYPE reads TABLE for IF and
        // TF.
        const TypeColumns tc{QStringLiteral("c"), QStringLiteral("bt")};
        const QString text = QStringLiteral("(SELECT group_concat(text, '') FROM (SELECT text FROM %1 WHERE id = o.id AND "
                                            "number = 0 ORDER BY colid))")
                                 .arg(cm);
        select = {{"SPECIFIC_CATALOG", n, db},
                  {"SPECIFIC_SCHEMA", n, QStringLiteral("su.name")},
                  {"SPECIFIC_NAME", n, QStringLiteral("o.name")},
                  {"ROUTINE_CATALOG", n, db},
                  {"ROUTINE_SCHEMA", n, QStringLiteral("su.name")},
                  {"ROUTINE_NAME", n, QStringLiteral("o.name")},
                  {"ROUTINE_TYPE", typeOf("nvarchar", 20),
                   QStringLiteral("(CASE o.xtype WHEN 'P ' THEN 'PROCEDURE' ELSE 'FUNCTION' END)")},
                  none("MODULE_CATALOG", n),
                  none("MODULE_SCHEMA", n),
                  none("MODULE_NAME", n),
                  none("UDT_CATALOG", n),
                  none("UDT_SCHEMA", n),
                  none("UDT_NAME", n),
                  {"DATA_TYPE", n, QStringLiteral("(CASE WHEN o.xtype IN ('IF', 'TF') THEN 'TABLE' ELSE bt.name END)")}};
        typeColumns(select, tc, typeOf("smallint"), false);
        select.insert(select.end(), {
                  none("INTERVAL_TYPE", typeOf("nvarchar", 30)),
                  none("INTERVAL_PRECISION", typeOf("smallint")),
                  none("TYPE_UDT_CATALOG", n),
                  none("TYPE_UDT_SCHEMA", n),
                  none("TYPE_UDT_NAME", n),
                  none("SCOPE_CATALOG", n),
                  none("SCOPE_SCHEMA", n),
                  none("SCOPE_NAME", n),
                  none("MAXIMUM_CARDINALITY", typeOf("bigint")),
                  none("DTD_IDENTIFIER", n),
                  {"ROUTINE_BODY", typeOf("nvarchar", 30), QStringLiteral("'SQL'")},
                  {"ROUTINE_DEFINITION", typeOf("nvarchar", 4000), QStringLiteral("substr(%1, 1, 4000)").arg(text)},
                  none("EXTERNAL_NAME", n),
                  none("EXTERNAL_LANGUAGE", typeOf("nvarchar", 30)),
                  none("PARAMETER_STYLE", typeOf("nvarchar", 30)),
                  {"IS_DETERMINISTIC", typeOf("nvarchar", 10), QStringLiteral("'NO'")},
                  {"SQL_DATA_ACCESS", typeOf("nvarchar", 30),
                   QStringLiteral("(CASE o.xtype WHEN 'P ' THEN 'MODIFIES' ELSE 'READS' END)")},
                  {"IS_NULL_CALL", typeOf("nvarchar", 10), QStringLiteral("(CASE WHEN o.xtype = 'P ' THEN NULL ELSE 'YES' END)")},
                  none("SQL_PATH", n),
                  {"SCHEMA_LEVEL_ROUTINE", typeOf("nvarchar", 10), QStringLiteral("'YES'")},
                  {"MAX_DYNAMIC_RESULT_SETS", typeOf("smallint"),
                   QStringLiteral("(CASE o.xtype WHEN 'P ' THEN -1 ELSE 0 END)")},
                  {"IS_USER_DEFINED_CAST", typeOf("nvarchar", 10), QStringLiteral("'NO'")},
                  {"IS_IMPLICITLY_INVOCABLE", typeOf("nvarchar", 10), QStringLiteral("'NO'")},
                  {"CREATED", typeOf("datetime"), QStringLiteral("o.crdate")},
                  {"LAST_ALTERED", typeOf("datetime"), QStringLiteral("o.crdate")}});
        sql = QStringLiteral("FROM %1 o JOIN %2 su ON su.uid = o.uid LEFT JOIN %3 c ON c.id = o.id AND o.xtype = 'FN' AND "
                             "c.colid = 0 LEFT JOIN %4 bt ON bt.xtype = c.xtype AND bt.xusertype < 256 WHERE o.xtype IN "
                             "('P ', 'FN', 'IF', 'TF') AND o.category & 2 = 0 AND ")
                  .arg(o, u, c, ty)
              + visible(QStringLiteral("o.id"));
    } else if (view("PARAMETERS")) {
        const SqlType n = sysname();
        const TypeColumns tc{QStringLiteral("c"), QStringLiteral("bt")};
        // Column 0 of a scalar function appears as its result: mode OUT, IS_RESULT YES, and an
        // empty name through coalesce. Other rows are the columns named with a leading @.
        select = {{"SPECIFIC_CATALOG", n, db},
                  {"SPECIFIC_SCHEMA", n, QStringLiteral("su.name")},
                  {"SPECIFIC_NAME", n, QStringLiteral("o.name")},
                  {"ORDINAL_POSITION", typeOf("smallint"), QStringLiteral("c.colid")},
                  {"PARAMETER_MODE", typeOf("nvarchar", 10),
                   QStringLiteral("(CASE WHEN c.colid = 0 THEN 'OUT' WHEN c.isoutparam = 1 THEN 'INOUT' ELSE 'IN' END)")},
                  {"IS_RESULT", typeOf("nvarchar", 10), QStringLiteral("(CASE WHEN c.colid = 0 THEN 'YES' ELSE 'NO' END)")},
                  {"AS_LOCATOR", typeOf("nvarchar", 10), QStringLiteral("'NO'")},
                  {"PARAMETER_NAME", n, QStringLiteral("coalesce(c.name, '')")},
                  {"DATA_TYPE", n, tc.dataType()}};
        typeColumns(select, tc, typeOf("tinyint"), false);
        select.insert(select.end(), {
                  none("INTERVAL_TYPE", typeOf("nvarchar", 30)),
                  none("INTERVAL_PRECISION", typeOf("smallint")),
                  none("USER_DEFINED_TYPE_CATALOG", n),
                  none("USER_DEFINED_TYPE_SCHEMA", n),
                  none("USER_DEFINED_TYPE_NAME", n),
                  none("SCOPE_CATALOG", n),
                  none("SCOPE_SCHEMA", n),
                  none("SCOPE_NAME", n)});
        sql = QStringLiteral("FROM %1 o JOIN %2 su ON su.uid = o.uid JOIN %3 c ON c.id = o.id LEFT JOIN %4 bt ON bt.xtype = "
                             "c.xtype AND bt.xusertype < 256 WHERE o.xtype IN ('P ', 'FN', 'IF', 'TF') AND o.category & 2 = 0 "
                             "AND (c.name LIKE '@%' OR (c.colid = 0 AND o.xtype = 'FN')) AND ")
                  .arg(o, u, c, ty)
              + visible(QStringLiteral("o.id"));
    } else if (view("SCHEMATA")) {
        // The databases the user may use, each with its owner.
        const QString owner = QStringLiteral("(SELECT l.name FROM main.syslogins l WHERE l.sid = d.sid)");
        // One row per database in master that t_db_access allows. SCHEMA_NAME and SCHEMA_OWNER are
        // both the owning login's name.
        sql = QStringLiteral("SELECT d.name AS CATALOG_NAME, %1 AS SCHEMA_NAME, %1 AS SCHEMA_OWNER, 'master' AS "
                             "DEFAULT_CHARACTER_SET_CATALOG, 'dbo' AS DEFAULT_CHARACTER_SET_SCHEMA, 'iso_1' AS "
                             "DEFAULT_CHARACTER_SET_NAME FROM main.sysdatabases d WHERE t_db_access(d.name) = 1")
                  .arg(owner);
        named({"CATALOG_NAME", "SCHEMA_NAME", "SCHEMA_OWNER"});
        cols.push_back({"DEFAULT_CHARACTER_SET_CATALOG", typeOf("varchar", 6)});
        cols.push_back({"DEFAULT_CHARACTER_SET_SCHEMA", typeOf("varchar", 3)});
        cols.push_back({"DEFAULT_CHARACTER_SET_NAME", sysname()});
    } else if (view("VIEW_TABLE_USAGE") || view("VIEW_COLUMN_USAGE")) {
        // What each view reads, worked out from its query: the tables and views it names itself.
        const bool columns = view("VIEW_COLUMN_USAGE");
        const SqlType n = sysname();
        // t_view_uses returns rows of [catalog, owner, name], plus a column name when asked for
        // one with 1. Each row becomes one output row per view.
        select = {{"VIEW_CATALOG", n, db},
                  {"VIEW_SCHEMA", n, QStringLiteral("su.name")},
                  {"VIEW_NAME", n, QStringLiteral("o.name")},
                  {"TABLE_CATALOG", n, QStringLiteral("json_extract(j.value, '$[0]')")},
                  {"TABLE_SCHEMA", n, QStringLiteral("json_extract(j.value, '$[1]')")},
                  {"TABLE_NAME", n, QStringLiteral("json_extract(j.value, '$[2]')")}};
        if (columns)
            select.push_back({"COLUMN_NAME", n, QStringLiteral("json_extract(j.value, '$[3]')")});
        sql = QStringLiteral("FROM %1 o JOIN %2 su ON su.uid = o.uid, json_each(t_view_uses(%3, o.id, %4)) j WHERE o.xtype = "
                             "'V ' AND o.category & 2 = 0 AND ")
                  .arg(o, u, db, columns ? QStringLiteral("1") : QStringLiteral("0"))
              + visible(QStringLiteral("o.id"));
    } else {
        // Any other name is not an INFORMATION_SCHEMA view here.
        return false;
    }
    if (!select.empty()) {
        QStringList list;
        for (const ViewColumn& v : select) {
            // Each expression is aliased with its column name, so the outer query can refer to the
            // columns by name.
            list << v.sql + QStringLiteral(" AS ") + QLatin1String(v.name);
            cols.push_back({v.name, v.type});
        }
        sql = QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) + u' ' + sql;
    }
    t.catalog = &cat;
    t.database = cat.name();
    // The view looks like a system view owned by INFORMATION_SCHEMA, with id -1 and an upper-cased
    // name.
    t.object = ObjectRow{-1, name.toUpper(), 3, QStringLiteral("INFORMATION_SCHEMA"), QStringLiteral("V"), 0, 2, 0};
    t.system = true;
    // Wrapped in parentheses so it can stand as a derived table in FROM.
    t.physical = u'(' + sql + u')';
    // Each output column gets its name, its quoted identifier from sqlId, and its type.
    for (const auto& [n, type] : cols)
        t.sourceColumns.push_back({QString::fromLatin1(n), sqlId(QString::fromLatin1(n)), type});
    return true;
}

// ---- what the views show the user ----------------------------------------------

bool EngineSession::metadataVisible(const QString& database, qint64 id, const QVariant& column)
{
    // dbo sees every object. A missing object is never seen, and the object's owner or a db_owner
    // member always sees it.
    Catalog& c = catalog(database, m_line);
    const int me = uidIn(c);
    if (me == kUidDbo)
        return true;
    const std::optional<ObjectRow> o = c.objectById(id);
    if (!o)
        return false;
    if (o->uid == me || hasRole(c, {kUidDbOwnerRole}))
        return true;
    // A user without a grant of its own, through a role or public, nor a fixed role that reads or
    // writes every table, sees nothing of the object.
    const std::set<int> mine = principals(c);
    // The fixed reader, writer and ddl_admin roles count as a grant only for tables and views.
    const bool table = o->xtype == u"U" || o->xtype == u"V";
    bool granted = table && (mine.count(kUidDataReaderRole) || mine.count(kUidDataWriterRole)
                             || mine.count(kUidDdlAdminRole));
    if (!granted) {
        // Otherwise a grant of type 204 or 205 on the object must exist for one of the user's
        // principals. The loop stops at the first match.
        sqlite::Statement st(m_db, QStringLiteral("SELECT uid FROM %1 WHERE id = ? AND protecttype IN (204, 205)")
                                       .arg(c.table(QStringLiteral("sysprotects"))));
        st.bind(1, id);
        while (st.step() && !granted)
            granted = mine.count(st.int32(0)) > 0;
    }
    if (!granted)
        return false;
    // The user's own rights: a procedure it runs lends it no ownership chain here.
    const Chain saved = std::exchange(m_chain, Chain{});
    // The ownership chain is put back even when checkObject throws something other than SqlError.
    const auto restore = qScopeGuard([&] { m_chain = saved; });
    // checkObject is used as a probe: a thrown SqlError means the right is missing. Other
    // exceptions propagate.
    auto may = [&](const char* action, const std::optional<std::set<int>>& cols) {
        try {
            checkObject(c, *o, QString::fromLatin1(action), cols, m_line);
            return true;
        } catch (const SqlError&) {
            return false;
        }
    };
    const std::vector<ColumnRow> columns = c.columns(id);
    // A named column tests only that column; otherwise every column is tested. SELECT, UPDATE or
    // REFERENCES on any one column is enough. For example, UPDATE on column b alone makes the
    // table and b visible, but not column a.
    for (const ColumnRow& col : columns) {
        if (!column.isNull() && compareText(col.name, column.toString()) != 0)
            continue;
        for (const char* action : {"SELECT", "UPDATE", "REFERENCES"})
            if (may(action, std::set<int>{col.colid}))
                return true;
    }
    // A column-level question with no column right ends here. INSERT, DELETE and EXECUTE are tried
    // only for the whole object.
    if (!column.isNull())
        return false;
    for (const char* action : {"INSERT", "DELETE", "EXECUTE"})
        if (may(action, std::nullopt))
            return true;
    return false;
}

// A grant is shown when the user made it, or when its grantee is one of the user's principals.
bool EngineSession::grantSeen(const QString& database, int grantee, int grantor)
{
    Catalog& c = catalog(database, m_line);
    return grantor == uidIn(c) || principals(c).count(grantee) > 0;
}

// Access is denied when uidIn or the catalogue lookup throws an SqlError, for instance for a
// database the user may not use.
bool EngineSession::databaseAccess(const QString& database)
{
    try {
        uidIn(catalog(database, m_line));
        return true;
    } catch (const SqlError&) {
        return false;
    }
}

QString EngineSession::viewUses(const QString& database, qint64 id, bool columns)
{
    Catalog& c = catalog(database, m_line);
    const std::optional<ObjectRow> v = c.objectById(id);
    QJsonArray out;
    // An object that is not a view reads nothing.
    if (!v || v->xtype != u"V")
        return QStringLiteral("[]");
    // The view read as a query records what it reads; its own tables are those named one view deep.
    Translator t(*this);
    MultiName name;
    // The view is resolved by its full name (database, owner, view), so the translator records
    // each object it reads.
    name.parts = QStringList{c.name(), v->owner, v->name};
    try {
        t.resolveTable(name, m_line);
    } catch (const SqlError&) {
        return QStringLiteral("[]"); // a view whose tables are gone reads nothing
    }
    QSet<QString> seen;
    // Rows are deduplicated case-insensitively on their compact JSON, and the first spelling is
    // kept. For example, ["d","dbo","T"] and ["d","dbo","t"] count once.
    auto add = [&](const Access& a, const QString& column) {
        QJsonArray row{a.catalog->name(), a.object.owner, a.object.name};
        if (columns)
            row.append(column);
        const QString key = QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)).toLower();
        if (!seen.contains(key)) {
            seen.insert(key);
            out.append(row);
        }
    };
    for (const Access& a : t.accesses()) {
        // Only accesses one level below the current view depth count: objects the view names
        // itself, not those of views it reads. They must also be in the same catalogue and not be
        // executions.
        if (a.viewDepth != m_viewDepth + 1 || a.catalog != &c || a.execute)
            continue;
        if (!columns) {
            add(a, QString());
            continue;
        }
        // Only columns with colid above 0 that the access reads, or all of them when it reads
        // every column.
        for (const ColumnRow& col : c.columns(a.object.id))
            if (col.colid > 0 && (a.allColumns || a.columns.count(col.colid)))
                add(a, col.name);
    }
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

QString EngineSession::functionColumns(const QString& database, qint64 id)
{
    Catalog& c = catalog(database, m_line);
    const std::optional<ObjectRow> o = c.objectById(id);
    // An inline or table function with blank text lists nothing.
    if (!o || (o->xtype != u"IF" && o->xtype != u"TF") || c.text(id).trimmed().isEmpty())
        return QStringLiteral("[]");
    std::vector<std::tuple<QString, SqlType, bool>> columns;
    try {
        const std::shared_ptr<const Compiled> f = compiled(c, id, m_line);
        // A table function's declared return table is used. A column is nullable only when its
        // nullability is nonzero and it is neither a primary key nor an identity.
        if (o->xtype == u"TF") {
            for (const ColumnDef& d : f->module->returnTable)
                columns.emplace_back(d.name, resolveType(d.type), d.nullability != 0 && !d.primaryKey && !d.identity);
        } else {
            // An inline function's query, read with its parameters NULL.
            Keep<VariableTable> variables(m_variables,
                                                     functionFrame(*f, std::vector<QVariant>(f->parameterTypes.size())));
            Translator t(*this);
            std::vector<OutColumn> out;
            // Every output column of an inline function's query is listed as nullable.
            t.select(*f->module->viewSelect, nullptr, out);
            for (const OutColumn& col : out)
                columns.emplace_back(col.name, col.type, true);
        }
    } catch (const SqlError&) {
        return QStringLiteral("[]"); // a function that no longer compiles lists nothing
    }
    QJsonArray rows;
    int colid = 0;
    // Colids are numbered from 1 in column order. Each row's fields follow the order the
    // ROUTINE_COLUMNS query reads them, and only text types carry a collation name.
    for (const auto& [name, type, nullable] : columns) {
        const ColumnStorage st = columnStorage(type);
        rows.append(QJsonArray{++colid, name, st.xtype, st.xusertype, st.length, st.xprec, st.xscale, nullable ? 1 : 0,
                               type.isText() ? QJsonValue(QStringLiteral("SQL_Latin1_General_CP1_CI_AS")) : QJsonValue()});
    }
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

bool EngineSession::viewCheckOption(const QString& database, qint64 id)
{
    Catalog& c = catalog(database, m_line);
    const std::optional<ObjectRow> v = c.objectById(id);
    if (!v || v->xtype != u"V")
        return false;
    try {
        // The view text is parsed again with its stored quoted-identifier setting: it is on unless
        // kModuleQuotedIdentOff is set.
        const Batch b = Parser(c.text(id), !(v->status & kModuleQuotedIdentOff)).parseBatch();
        const auto* m = b.statements.empty() ? nullptr
                                             : dynamic_cast<const CreateModuleStatement*>(b.statements.front().get());
        // Only a first statement that is a CREATE module with a check option counts. A parse error
        // counts as none.
        return m && m->checkOption;
    } catch (const SqlError&) {
        return false;
    }
}

// Whether a CHECK constraint's condition reads the column.
bool checkUses(const QString& condition, const QString& column)
{
    // The conditions of one table are asked about column after column: the last one is kept read.
    thread_local QString lastCondition;
    thread_local QStringList lastColumns;
    // The cached column list is kept per thread and reused while the condition text is unchanged.
    // An empty list is always parsed again, so a condition reading no column is reparsed on each
    // call.
    if (condition != lastCondition || lastColumns.isEmpty()) {
        lastColumns.clear();
        try {
            // A condition that fails to parse leaves the list empty, so it reads no column.
            const ExprPtr e = Parser::parseExpression(condition);
            if (e)
                usedColumns(*e, lastColumns);
        } catch (const SqlError&) {
        }
        lastCondition = condition;
    }
    // Names match under compareText.
    for (const QString& c : lastColumns)
        if (compareText(c, column) == 0)
            return true;
    return false;
}

} // namespace dbserver
