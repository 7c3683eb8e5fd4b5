// The system procedures that report and change a database's objects: sp_help, sp_helptext,
// sp_helpindex, sp_helpconstraint, sp_rename, sp_spaceused, sp_depends. The reports of indexes and constraints they share with
// sp_help are with indexes (Indexes.cpp) and constraints (Constraints.cpp).

#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SystemProcedures.h"
#include "platform/dbserver/Translator.h"

#include <algorithm>

namespace dbserver {

// Resolves @objname to one catalogue object, the lookup shared by sp_help, sp_helpindex,
// sp_helpconstraint, sp_spaceused and sp_depends. It sets 'given' to the text as written so that
// callers quote it in their messages. A NULL argument becomes '(null)' and an empty name, which
// then skips both lookups and ends in error 15009. A name with more than three parts is never
// looked up, so it also ends in 15009.
ObjectRow EngineSession::helpObject(const ExecStatement& s, QString& given)
{
    Catalog& cat = catalog();
    const QVariant arg = procArgument(s, 0, "@objname");
    given = arg.isNull() ? QStringLiteral("(null)") : arg.toString();
    const MultiName n = arg.isNull() ? MultiName() : Parser::parseObjectName(given);
    // Only a database part that is present and differs from the current catalogue's name is
    // refused. A name without that part goes on to the lookup.
    if (!n.part(2).isEmpty() && compareText(n.part(2), cat.name()) != 0)
        throw SqlError(15250, 16, s.line,
                       QStringLiteral("The database name component of the object qualifier must be the name of the "
                                      "current database."),
                       false, 1);
    std::optional<ObjectRow> obj;
    // In tempdb, a #table of the session by the name it was made with.
    if (&cat == m_tempCatalog && n.parts.size() == 1 && n.last().startsWith(u'#')) {
        // Any error from the temp-table lookup is swallowed, so an unknown #name falls through to
        // the ordinary lookup and then to the 15009 message naming it.
        try {
            obj = tempObject(n, s.line);
        } catch (const SqlError&) {
        }
    }
    if (!obj && !n.empty() && n.parts.size() <= 3)
        obj = cat.findObject(n.part(1), n.last(), uidIn(cat));
    if (!obj)
        throw SqlError(15009, 16, s.line,
                       QStringLiteral("The object '%1' does not exist in database '%2'.").arg(given, cat.name()), false,
                       1);
    // Every path without an object has thrown by this point, so obj is always set here.
    return *obj;
}

// Returns a module's stored text as rows of one nvarchar column, looked up through helpObject.
void EngineSession::spHelptext(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    QString given;
    // helpObject throws rather than return nothing, so dereferencing obj below always finds an
    // object.
    const std::optional<ObjectRow> obj = helpObject(s, given);
    // An object with no syscomments row, such as a table, gets error 15197 instead of an empty
    // result set.
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(cat.table(QStringLiteral("syscomments"))),
                    obj->id)
            .isNull())
        throw SqlError(15197, 16, s.line, QStringLiteral("There is no text for object '%1'.").arg(given), false, 1);
    // Encrypted text is never split into rows: the caller gets only the severity-10 notice and no
    // result set.
    if (cat.encrypted(obj->id)) {
        message(out, SqlError(15471, 10, s.line, QStringLiteral("The object comments have been encrypted."), false, 1));
        return;
    }
    const QString text = cat.text(obj->id);
    // One row per line, its line end (LF or CR LF) kept; a line longer than the
    // column's 255 characters goes on in the next rows. The rows joined are the text.
    std::vector<QVariantList> data;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype lf = text.indexOf(u'\n', pos);
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        // The text "ab\r\ncd" gives the rows "ab\r\n" and "cd". A 600-character line with no LF
        // gives three rows of 255, 255 and 90 characters.
        for (qsizetype p = pos; p < end; p += 255)
            data.push_back({text.mid(p, std::min<qsizetype>(255, end - p))});
        pos = end;
    }
    rows(out, {{QStringLiteral("Text"), QStringLiteral("nvarchar")}}, std::move(data));
}

namespace {

// Maps a sysobjects xtype code to the label shown in the Object_type and type columns. A code not
// in the table comes back unchanged, so an unknown kind still shows its code.
QString helpTypeName(const QString& xtype)
{
    static const std::pair<const char*, const char*> names[] = {
        {"U", "user table"},    {"S", "system table"},    {"V", "view"},           {"P", "stored procedure"},
        {"TR", "trigger"},      {"FN", "scalar function"}, {"IF", "inline function"}, {"TF", "table function"},
        {"C", "check constraint"}, {"D", "default"},      {"F", "foreign key"},     {"PK", "primary key"},
        {"UQ", "unique key"},   {"R", "rule"},            {"X", "extended stored procedure"}};
    for (const auto& [x, n] : names)
        if (xtype == QLatin1String(x))
            return QString::fromLatin1(n);
    return xtype;
}

// Precision and scale as sp_help shows them: char(5), blank for types that have none.
QVariant helpNumber(const QVariant& v, bool shown)
{
    // QString::leftJustified pads but never truncates. A precision of 10 becomes "10   ", a hidden
    // one becomes five spaces, and a value longer than five characters stays whole.
    return (shown ? v.toString() : QString()).leftJustified(5, u' ');
}

} // namespace

// Chooses between three reports. With no argument it lists every object and then every
// user-defined type. With a one-part name that matches no object but does match a user-defined
// type, it reports that type. Otherwise it resolves an object through helpObject and reports it
// according to its kind.
void EngineSession::spHelp(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QVariant arg = procArgument(s, 0, "@objname");
    auto col = [](const char* n, const char* t) { return dbclient::Column{QString::fromLatin1(n), QString::fromLatin1(t)}; };
    const QString systypes = cat.table(QStringLiteral("systypes"));
    if (!arg.isNull()) {
        // A user-defined type, when no object has the name.
        const MultiName n = Parser::parseObjectName(arg.toString());
        // The type is tried only when findObject finds no object of that name, so an object with
        // the same name as a type is always the one reported.
        if (n.parts.size() == 1 && !cat.findObject(QString(), n.last(), uidIn(cat))) {
            sqlite::Statement st(m_db, QStringLiteral("SELECT t.name, b.name, t.length, t.prec, t.scale, t.allownulls, "
                                                      "t.collation, t.xprec FROM %1 t JOIN %1 b ON b.xusertype = t.xtype "
                                                      "WHERE t.name = ? AND t.xusertype > 256")
                                           .arg(systypes));
            st.bind(1, n.last());
            // When no type row matches, control falls through to helpObject, which throws 15009
            // for the name.
            if (st.step()) {
                // Column 7 is t.xprec. Scale is shown only when it is nonzero and is NULL
                // otherwise. This single-type report always shows "none" for default and rule,
                // unlike the full listing below, which looks both up.
                const bool numeric = st.int32(7) != 0;
                rows(out,
                     {col("Type_name", "nvarchar"), col("Storage_type", "nvarchar"), col("Length", "smallint"),
                      col("Prec", "int"), col("Scale", "int"), col("Nullable", "varchar"), col("Default_name", "nvarchar"),
                      col("Rule_name", "nvarchar"), col("Collation", "nvarchar")},
                     {{st.text(0), st.text(1), st.int64(2), st.int64(3), numeric ? QVariant(st.int64(4)) : QVariant(),
                       st.int32(5) ? QStringLiteral("yes") : QStringLiteral("no"), QStringLiteral("none"),
                       QStringLiteral("none"), st.value(6)}});
                return;
            }
        }
    }
    if (arg.isNull()) {
        // Every object of the database, then the user-defined types.
        sqlite::Statement st(m_db, QStringLiteral("SELECT o.name, u.name, o.xtype FROM %1 o JOIN %2 u ON u.uid = o.uid "
                                                  "ORDER BY o.name")
                                       .arg(cat.table(QStringLiteral("sysobjects")), cat.table(QStringLiteral("sysusers"))));
        std::vector<QVariantList> data;
        while (st.step())
            data.push_back({st.text(0), st.text(1), helpTypeName(st.text(2).trimmed())});
        rows(out, {col("Name", "nvarchar"), col("Owner", "nvarchar"), col("Object_type", "nvarchar")}, std::move(data));
        // The user-defined types, with the default and rule bound to each.
        const QString objects = cat.table(QStringLiteral("sysobjects"));
        sqlite::Statement types(m_db, QStringLiteral("SELECT t.name, b.name, t.length, t.prec, t.scale, t.allownulls, "
                                                     "(SELECT name FROM %2 WHERE id = t.tdefault), (SELECT name FROM %2 "
                                                     "WHERE id = t.domain), t.collation, t.xprec FROM %1 t JOIN %1 b ON "
                                                     "b.xusertype = t.xtype WHERE t.xusertype > 256 ORDER BY t.name")
                                          .arg(systypes, objects));
        std::vector<QVariantList> userTypes;
        while (types.step()) {
            const bool numeric = types.int32(9) != 0;
            // Here column 9 is xprec. A NULL default or rule name from the subqueries becomes the
            // text "none".
            userTypes.push_back({types.text(0), types.text(1), types.int64(2), types.int64(3),
                                 numeric ? QVariant(types.int64(4)) : QVariant(),
                                 types.int32(5) ? QStringLiteral("yes") : QStringLiteral("no"),
                                 types.value(6).isNull() ? QVariant(QStringLiteral("none")) : types.value(6),
                                 types.value(7).isNull() ? QVariant(QStringLiteral("none")) : types.value(7),
                                 types.value(8)});
        }
        rows(out,
             {col("User_type", "nvarchar"), col("Storage_type", "nvarchar"), col("Length", "smallint"), col("Prec", "int"),
              col("Scale", "int"), col("Nullable", "varchar"), col("Default_name", "nvarchar"),
              col("Rule_name", "nvarchar"), col("Collation", "nvarchar")},
             std::move(userTypes));
        return;
    }
    QString given;
    const ObjectRow obj = helpObject(s, given);
    // crdate is read separately because ObjectRow is not shown to carry it.
    const QVariant created = m_db.scalar(
        QStringLiteral("SELECT crdate FROM %1 WHERE id = ?").arg(cat.table(QStringLiteral("sysobjects"))), obj.id);
    rows(out,
         {col("Name", "nvarchar"), col("Owner", "nvarchar"), col("Type", "nvarchar"), col("Created_datetime", "datetime")},
         {{obj.name, obj.owner, helpTypeName(obj.xtype), created}});
    // Procedures and the three function kinds report only their parameters after the first row; no
    // column, identity or index sets follow.
    if (obj.xtype == u"P" || obj.xtype == u"FN" || obj.xtype == u"IF" || obj.xtype == u"TF") {
        // The parameters (a scalar function's value as the one without a name, order 0), when there are any.
        sqlite::Statement st(m_db, QStringLiteral("SELECT c.name, t.name, c.length, c.prec, c.scale, c.colid, c.collation "
                                                  "FROM %1 c LEFT JOIN %2 t ON t.xusertype = c.xusertype WHERE c.id = ? "
                                                  "AND (c.name = '' OR c.name IS NULL OR c.name LIKE '@%') ORDER BY c.colid")
                                       .arg(cat.table(QStringLiteral("syscolumns")), systypes));
        st.bind(1, obj.id);
        std::vector<QVariantList> data;
        // A NULL parameter name is sent as an empty string, so the scalar function's result row
        // shows a blank name rather than NULL.
        while (st.step())
            data.push_back({st.value(0).isNull() ? QVariant(QString()) : st.value(0), st.value(1), st.int64(2),
                            st.value(3), st.value(4), st.int64(5), st.value(6)});
        // A module without parameters produces no second result set at all, not an empty one.
        if (!data.empty())
            rows(out,
                 {col("Parameter_name", "nvarchar"), col("Type", "nvarchar"), col("Length", "smallint"), col("Prec", "int"),
                  col("Scale", "int"), col("Param_order", "smallint"), col("Collation", "nvarchar")},
                 std::move(data));
        return;
    }
    // Triggers, constraints, defaults and other kinds stop after the single Name/Owner/Type row.
    if (obj.xtype != u"U" && obj.xtype != u"V" && obj.xtype != u"S")
        return;
    // The columns, with their user-defined type where they have one.
    sqlite::Statement st(m_db, QStringLiteral("SELECT c.name, t.name, c.length, c.prec, c.scale, c.isnullable, c.collation, "
                                              "b.name, c.iscomputed FROM %1 c LEFT JOIN %2 t ON t.xusertype = c.xusertype "
                                              "LEFT JOIN %2 b ON b.xusertype = c.xtype WHERE c.id = ? AND c.number = 0 "
                                              "ORDER BY c.colid")
                                   .arg(cat.table(QStringLiteral("syscolumns")), systypes));
    st.bind(1, obj.id);
    std::vector<QVariantList> data;
    // The t join gives the user-defined type name when the column has one; the b join on xtype
    // gives the base type. The Type column shows the user type and falls back to the base.
    while (st.step()) {
        const QString base = st.text(7);
        // The base type decides the Prec and Scale cells and the two padding columns. For char
        // NULL the values are "no" and "yes", for varchar they are "no" and "no", and for int they
        // are "(n/a)" and "(n/a)".
        const bool numeric = base == u"decimal" || base == u"numeric" || base == u"int" || base == u"smallint"
                             || base == u"tinyint" || base == u"bigint" || base == u"float" || base == u"real"
                             || base == u"money" || base == u"smallmoney";
        const bool fixed = base == u"char" || base == u"nchar" || base == u"binary";
        const bool padded = fixed || base == u"varchar" || base == u"varbinary";
        const bool nullable = st.int32(5) != 0;
        data.push_back({st.text(0), st.value(1).isNull() ? base : st.text(1),
                        st.int32(8) ? QStringLiteral("yes") : QStringLiteral("no"), st.int64(2),
                        helpNumber(st.value(3), numeric), helpNumber(st.value(4), numeric),
                        nullable ? QStringLiteral("yes") : QStringLiteral("no"),
                        padded ? QStringLiteral("no") : QStringLiteral("(n/a)"),
                        padded ? (fixed && nullable ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("(n/a)"),
                        st.value(6)});
    }
    rows(out,
         {col("Column_name", "nvarchar"), col("Type", "nvarchar"), col("Computed", "varchar"), col("Length", "int"),
          col("Prec", "char"), col("Scale", "char"), col("Nullable", "varchar"), col("TrimTrailingBlanks", "varchar"),
          col("FixedLenNullInSource", "varchar"), col("Collation", "nvarchar")},
         std::move(data));
    // This default row remains when the catalogue reports no identity, or reports one but no
    // column is flagged. If several columns were flagged, the last one in column order would fill
    // the row. Not For Replication is always 0.
    QVariantList identity{QStringLiteral("No identity column defined."), QVariant(), QVariant(), QVariant()};
    if (const std::optional<Catalog::Identity> id = cat.identity(obj.id)) {
        for (const ColumnRow& c : cat.columns(obj.id))
            if (c.identity)
                identity = {c.name, id->seed, id->increment, qint64(0)};
    }
    rows(out,
         {col("Identity", "nvarchar"), col("Seed", "numeric"), col("Increment", "numeric"),
          col("Not For Replication", "int")},
         {identity});
    // The RowGuidCol set is fixed text for every table, view and system table.
    rows(out, {col("RowGuidCol", "nvarchar")}, {{QStringLiteral("No rowguidcol column defined.")}});
    // A view has no filegroup and no constraints; its indexes are reported as a table's.
    if (obj.xtype != u"V")
        rows(out, {col("Data_located_on_filegroup", "nvarchar")}, {{QStringLiteral("PRIMARY")}});
    // Tables, system tables and views all get the index report. Only the filegroup row and the
    // constraint report depend on whether the object is a view.
    indexReport(cat, obj, s.line, out);
    if (obj.xtype == u"V")
        info(out, QStringLiteral("No constraints have been defined for this object."));
    else
        constraintReport(cat, obj, out);
}

// Reports the indexes of whatever object helpObject finds. Its kind is not checked here and is
// left to indexReport.
void EngineSession::spHelpindex(const ExecStatement& s, dbclient::BatchResult& out)
{
    QString given;
    const ObjectRow obj = helpObject(s, given);
    indexReport(catalog(), obj, s.line, out);
}

// Reports the constraints of a user table only: any other kind of object gets 15218 quoting the
// name as given.
void EngineSession::spHelpconstraint(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    QString given;
    const ObjectRow table = helpObject(s, given);
    if (table.xtype != u"U")
        throw SqlError(15218, 16, s.line, QStringLiteral("Object '%1' is not a table.").arg(given), false, 1);
    // @nomsg = 'nomsg' leaves out the table's name.
    const QVariant nomsg = procArgument(s, 1, "@nomsg");
    // The value is trimmed before comparing, so ' nomsg ' also suppresses the Object Name set.
    // NULL or any other value shows it.
    if (nomsg.isNull() || compareText(nomsg.toString().trimmed(), QStringLiteral("nomsg")) != 0)
        rows(out, {{QStringLiteral("Object Name"), QStringLiteral("nvarchar")}}, {{table.name}});
    constraintReport(cat, table, out);
}

namespace {

// Builds, but does not throw, the 15248 error raised when no candidate matches the name under the
// requested @objtype. The type is quoted as the caller passed it.
SqlError renameAmbiguous(int line, const QString& type)
{
    return SqlError(15248, 11, line,
                    QStringLiteral("Either the parameter @objname is ambiguous or the claimed @objtype (%1) is wrong.")
                        .arg(type),
                    false, 1);
}

// Builds the 15335 error for a new name already taken. 'kind' names the namespace that clashed:
// COLUMN, INDEX, object or USERDATATYPE.
SqlError renameTaken(int line, const QString& name, const QString& kind)
{
    return SqlError(15335, 11, line,
                    QStringLiteral("Error: The @newname value '%1' is already in use as a %2 name and would cause a "
                                   "duplicate that is not permitted.")
                        .arg(name, kind),
                    false, 1);
}

} // namespace

// sp_rename 'name', 'new name' [, 'OBJECT' | 'COLUMN' | 'INDEX' | 'USERDATATYPE']: an object (table, view,
// procedure, constraint, ...), a table's column or index named 'table.column', or a user-defined type.
// Only names in the catalogue change: rows, keys and indexes hang on the object's id and the column's colid.
void EngineSession::spRename(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QVariant nameArg = procArgument(s, 0, "@objname");
    const QVariant newArg = procArgument(s, 1, "@newname");
    const QVariant typeArg = procArgument(s, 2, "@objtype");
    // Both names are checked before anything else. The message names the parameter without its
    // '@'.
    for (const auto& [v, n] : {std::pair{&nameArg, "objname"}, {&newArg, "newname"}})
        if (v->isNull())
            throw SqlError(15223, 11, s.line,
                           QStringLiteral("Error: The input parameter '%1' is not allowed to be null.")
                               .arg(QLatin1String(n)),
                           false, 1);
    const QString given = nameArg.toString();
    const QString newName = newArg.toString().trimmed();
    // @objtype is trimmed and upper-cased, so ' column ' is accepted as COLUMN. A NULL type
    // becomes an empty string, which later means "try every kind in turn".
    const QString type = typeArg.isNull() ? QString() : typeArg.toString().trimmed().toUpper();
    // The refusal quotes the type exactly as passed, not in its upper-cased form.
    if (!type.isEmpty() && type != u"OBJECT" && type != u"COLUMN" && type != u"INDEX" && type != u"USERDATATYPE"
        && type != u"DATABASE")
        throw SqlError(15249, 11, s.line,
                       QStringLiteral("Error: Explicit @objtype '%1' is unrecognized.").arg(typeArg.toString()),
                       false, 1);
    // DATABASE is recognised only to be refused as unsupported, after the other unknown types have
    // been rejected.
    if (type == u"DATABASE")
        throw err::unsupported(s.line, QStringLiteral("sp_rename of a database"));
    // The new name is trimmed first. The only checks are that it is not empty and has at most 128
    // characters; its characters themselves are not examined here.
    if (newName.isEmpty() || newName.size() > 128)
        throw SqlError(15006, 16, s.line,
                       QStringLiteral("'%1' is not a valid name because it contains invalid characters.").arg(newName),
                       false, 1);
    const MultiName n = Parser::parseObjectName(given);
    // A name of more than four parts, or one that parses to nothing, is refused as a syntax error.
    if (n.empty() || n.parts.size() > 4)
        throw SqlError(15253, 11, s.line, QStringLiteral("Syntax error parsing SQL identifier '%1'.").arg(given), false,
                       1);
    const int me = uidIn(cat);
    // The owner of an object may always rename it. Anyone else needs one of the two roles, or
    // noPermission is thrown before anything changes.
    auto mayChange = [&](int owner) {
        if (owner != me && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
            throw noPermission(s.line);
    };
    // Every successful rename sends the severity-10 caution and then an informational line with
    // the kind and the new name.
    auto done = [&](const QString& kind) {
        message(out, SqlError(15477, 10, s.line,
                              QStringLiteral("Caution: Changing any part of an object name could break scripts and "
                                             "stored procedures."),
                              false, 1));
        info(out, QStringLiteral("The %1 was renamed to '%2'.").arg(kind, newName));
    };
    const QString objects = cat.table(QStringLiteral("sysobjects"));

    // 'table.column' or 'table.index': the last part within the table the others name.
    if (n.parts.size() >= 2 && (type.isEmpty() || type == u"COLUMN" || type == u"INDEX")) {
        MultiName tableName;
        tableName.parts = n.parts.mid(0, n.parts.size() - 1);
        if (!tableName.part(2).isEmpty() && compareText(tableName.part(2), cat.name()) != 0)
            throw SqlError(15250, 16, s.line,
                           QStringLiteral("The database name component of the object qualifier must be the name of "
                                          "the current database."),
                           false, 1);
        const auto table = cat.findObject(tableName.part(1), tableName.last(), me);
        if (table && (table->xtype == u"U" || table->xtype == u"V")) {
            const std::vector<ColumnRow> columns = cat.columns(table->id);
            const auto column = std::find_if(columns.begin(), columns.end(), [&](const ColumnRow& c) {
                return compareText(c.name, n.last()) == 0;
            });
            // Only user-table columns are renamed: a view's columns are matched but skipped, so
            // 'view.col' falls through to the index search.
            if (column != columns.end() && type != u"INDEX" && table->xtype == u"U") {
                mayChange(table->uid);
                // The column itself is excluded from the duplicate check, so changing only the
                // case of its name passes.
                for (const ColumnRow& c : columns)
                    if (c.colid != column->colid && compareText(c.name, newName) == 0)
                        throw renameTaken(s.line, newName, QStringLiteral("COLUMN"));
                // A computed column or CHECK constraint keeps its expression as text, naming the column.
                bool used = false;
                // The column's old name is searched in every computed column's expression and in
                // every CHECK constraint's text. Any match stops the rename as unsupported,
                // because that text would otherwise still name the old column.
                for (const ColumnRow& c : columns)
                    for (const QString& u : c.computed.isEmpty() ? QStringList() : computedUses(c.computed))
                        used = used || compareText(u, column->name) == 0;
                for (const Catalog::Constraint& k : cat.constraints(table->id))
                    if (k.kind == u"C" && k.tableId == table->id)
                        for (const QString& u : computedUses(k.text))
                            used = used || compareText(u, column->name) == 0;
                if (used)
                    throw err::unsupported(s.line, QStringLiteral("sp_rename of a column a computed column or CHECK "
                                                                  "constraint uses"));
                // Only syscolumns.name changes, keyed by table id and colid, so data and keys,
                // which hang on the colid, are untouched.
                atomically([&] {
                    m_db.scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE id = ? AND colid = ? AND number = 0")
                                    .arg(cat.table(QStringLiteral("syscolumns"))),
                                newName, table->id, qint64(column->colid));
                });
                done(QStringLiteral("COLUMN"));
                return;
            }
            // The index search runs on views as well as tables, and runs when @objtype is INDEX or
            // empty.
            const std::vector<Catalog::Index> indexes = cat.indexes(table->id);
            const auto index = std::find_if(indexes.begin(), indexes.end(), [&](const Catalog::Index& ix) {
                return compareText(ix.name, n.last()) == 0;
            });
            if (index != indexes.end() && type != u"COLUMN") {
                mayChange(table->uid);
                for (const Catalog::Index& ix : indexes)
                    if (ix.indid != index->indid && compareText(ix.name, newName) == 0)
                        throw renameTaken(s.line, newName, QStringLiteral("INDEX"));
                // An index with a keyId belongs to a constraint whose sysobjects row is renamed
                // too. The new name must therefore also be free among the table owner's objects,
                // not only among the table's indexes.
                if (index->keyId != 0 && cat.findObject(table->owner, newName, me))
                    throw renameTaken(s.line, newName, QStringLiteral("object"));
                // Both UPDATEs run in one atomically call, so the index and its constraint never
                // end up with different names.
                atomically([&] {
                    m_db.scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE id = ? AND indid = ?")
                                    .arg(cat.table(QStringLiteral("tavro_indexes"))),
                                newName, table->id, qint64(index->indid));
                    // The index of a PRIMARY KEY or UNIQUE constraint is named as the constraint.
                    if (index->keyId != 0)
                        m_db.scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE id = ?").arg(objects), newName,
                                    index->keyId);
                });
                done(QStringLiteral("index"));
                return;
            }
        }
        // With an explicit COLUMN or INDEX type, or a four-part name, a miss is final. Otherwise
        // control continues to the object path with the same name.
        if (!type.isEmpty() || n.parts.size() > 3)
            throw renameAmbiguous(s.line, typeArg.isNull() ? QString() : typeArg.toString());
    }

    if (type.isEmpty() || type == u"OBJECT") {
        if (!n.part(2).isEmpty() && compareText(n.part(2), cat.name()) != 0)
            throw SqlError(15250, 16, s.line,
                           QStringLiteral("The database name component of the object qualifier must be the name of "
                                          "the current database."),
                           false, 1);
        // A four-part name never matches an object, so it ends either as an ambiguous error or in
        // the user-type test, which it also fails.
        const auto obj = n.parts.size() > 3 ? std::nullopt : cat.findObject(n.part(1), n.last(), me);
        // System tables (xtype S) are never renamed. They fall to the ambiguity error or the
        // user-type path.
        if (obj && obj->xtype != u"S") {
            mayChange(obj->uid);
            // The clash test is made within the object's owner. A hit on the object itself, such
            // as a change of case only, is allowed.
            const auto clash = cat.findObject(obj->owner, newName, me);
            if (clash && clash->id != obj->id)
                throw renameTaken(s.line, newName, QStringLiteral("object"));
            // The old name is recorded under renamedKey with the object's id, so that
            // moduleReferences can still tie modules written with the old name to this object.
            atomically([&] {
                m_db.scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE id = ?").arg(objects), newName, obj->id);
                // The modules that name it by its old name still depend on it (sp_depends).
                if (obj->xtype == u"U" || obj->xtype == u"V" || obj->xtype == u"P" || obj->xtype == u"FN"
                    || obj->xtype == u"IF" || obj->xtype == u"TF")
                    cat.setOption(renamedKey(obj->uid, obj->name), QString::number(obj->id));
                // A PRIMARY KEY or UNIQUE constraint's index goes by the constraint's name.
                if (obj->xtype == u"PK" || obj->xtype == u"UQ")
                    m_db.scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE keyid = ?")
                                    .arg(cat.table(QStringLiteral("tavro_indexes"))),
                                newName, obj->id);
            });
            done(QStringLiteral("object"));
            return;
        }
        // An explicit OBJECT type that finds nothing stops here. An untyped name goes on to the
        // user-type test.
        if (!type.isEmpty())
            throw renameAmbiguous(s.line, typeArg.toString());
    }

    // A user-defined type.
    const std::optional<UserType> userDefined = n.parts.size() == 1 ? userType(n.last()) : std::nullopt;
    if (!userDefined)
        throw renameAmbiguous(s.line, typeArg.isNull() ? QString() : typeArg.toString());
    if (!hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
        throw noPermission(s.line);
    // Any existing type with the new name, as userType resolves it, blocks the rename.
    if (userType(newName))
        throw renameTaken(s.line, newName, QStringLiteral("USERDATATYPE"));
    atomically([&] {
        m_db.scalar(QStringLiteral("UPDATE %1 SET name = ? WHERE xusertype = ?").arg(cat.table(QStringLiteral("systypes"))),
                    newName, qint64(userDefined->xusertype));
    });
    done(QStringLiteral("userdatatype"));
}


// sp_spaceused [table]: the rows of a table and the space its pages and its indexes' take, or the
// space of the whole database; read from SQLite's page statistics.
void EngineSession::spSpaceused(const ExecStatement& s, dbclient::BatchResult& out)
{
    // With no argument it reports the whole database; with one it reports a single user table.
    // Both reports sum page statistics from SQLite's dbstat table.
    Catalog& cat = catalog();
    const bool whole = procArgument(s, 0, "@objname").isNull();
    std::optional<ObjectRow> table;
    QString given;
    if (!whole) {
        table = helpObject(s, given);
        // Views, procedures and system tables have no space of their own here and get error 15234.
        if (table->xtype != u"U")
            throw SqlError(15234, 11, s.line, QStringLiteral("Object is not a table, so it has no space."), false,
                           1);
    }
    // Bytes of pages and the bytes of them unused, of the SQLite tables and indexes named.
    auto pages = [&](const QStringList& names) {
        std::pair<qint64, qint64> sum{0, 0};
        // An empty list returns zeros without running a query, for example for a table with no
        // indexes.
        if (names.isEmpty())
            return sum;
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?%1").arg(i + 2);
        try {
            sqlite::Statement st(m_db, QStringLiteral("SELECT total(pgsize), total(unused) FROM dbstat(?1) WHERE "
                                                      "name IN (%1)")
                                           .arg(marks.join(u',')));
            st.bind(1, cat.schema());
            for (qsizetype i = 0; i < names.size(); ++i)
                st.bind(static_cast<int>(i + 2), names[i]);
            if (st.step())
                sum = {st.int64(0), st.int64(1)};
        } catch (const sqlite::Error&) {
            throw err::unsupported(s.line, QStringLiteral("sp_spaceused"));
        }
        return sum;
    };
    auto kb = [](qint64 kilobytes) { return QString::number(kilobytes) + QStringLiteral(" KB"); };
    QStringList tables, indexes;
    if (table) {
        // The table's pages are counted under the name "u" followed by its object id, and its
        // indexes under cat.indexName.
        tables << QStringLiteral("u%1").arg(table->id);
        // Indexes flagged kIndexStatistics are left out of index_size.
        for (const Catalog::Index& ix : cat.indexes(table->id))
            if (!(ix.status & kIndexStatistics))
                indexes << cat.indexName(table->id, ix.indid);
    } else {
        // All user-table ids are read before any cat.indexes call is made, so the catalogue
        // lookups run after this statement has finished.
        sqlite::Statement st(m_db, QStringLiteral("SELECT id FROM %1 WHERE xtype = 'U'").arg(cat.table(QStringLiteral("sysobjects"))));
        std::vector<qint64> ids;
        while (st.step())
            ids.push_back(st.int64(0));
        for (qint64 id : ids) {
            tables << QStringLiteral("u%1").arg(id);
            for (const Catalog::Index& ix : cat.indexes(id))
                if (!(ix.status & kIndexStatistics))
                    indexes << cat.indexName(id, ix.indid);
        }
    }
    const auto [dataBytes, dataFree] = pages(tables);
    const auto [indexBytes, indexFree] = pages(indexes);
    // In whole kilobytes, reserved the sum of the others.
    const qint64 data = (dataBytes - dataFree) / 1024;
    const qint64 index = (indexBytes - indexFree) / 1024;
    const qint64 unused = (dataFree + indexFree) / 1024;
    const QVariantList space = {kb(data + index + unused), kb(data), kb(index), kb(unused)};
    auto col = [](const char* n, const char* t) { return dbclient::Column{QString::fromLatin1(n), QString::fromLatin1(t)}; };
    if (table) {
        // The row count comes from count(*) on the table itself and is left-justified to 11
        // characters for the char column.
        const qint64 count = m_db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(cat.userTable(table->id))).toLongLong();
        rows(out,
             {col("name", "nvarchar"), col("rows", "char"), col("reserved", "varchar"), col("data", "varchar"),
              col("index_size", "varchar"), col("unused", "varchar")},
             {QVariantList{table->name, QString::number(count).leftJustified(11, u' ')} + space});
        return;
    }
    // database_size is page_size times page_count, and unallocated space is the free-list pages
    // times page_size. 256 pages of 4096 bytes show as "1.00 MB".
    const qint64 pageSize = m_db.scalar(QStringLiteral("PRAGMA %1.page_size").arg(sqlId(cat.schema()))).toLongLong();
    const qint64 pageCount = m_db.scalar(QStringLiteral("PRAGMA %1.page_count").arg(sqlId(cat.schema()))).toLongLong();
    const qint64 freePages = m_db.scalar(QStringLiteral("PRAGMA %1.freelist_count").arg(sqlId(cat.schema()))).toLongLong();
    auto mb = [](qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 2) + QStringLiteral(" MB"); };
    rows(out, {col("database_name", "nvarchar"), col("database_size", "varchar"), col("unallocated space", "varchar")},
         {{cat.name(), mb(pageSize * pageCount), mb(pageSize * freePages)}});
    rows(out, {col("reserved", "varchar"), col("data", "varchar"), col("index_size", "varchar"), col("unused", "varchar")},
         {space});
}

} // namespace dbserver

namespace dbserver {

namespace {

// The names of tables, views, functions and procedures the statements of a module use, as written.
// Temporary tables, table variables and the targets of SELECT INTO are none of the module's objects.
class NamesUsed {
public:
    // names and uses run in parallel: add() always appends to both, so uses[i] describes names[i].
    // A name used several times appears several times.
    std::vector<MultiName> names;
    // Of each name: whether the module writes it (INSERT, UPDATE, DELETE) and whether it reads it (FROM).
    std::vector<std::pair<bool, bool>> uses;

    // Walks one statement and everything nested in it: sub-statements, expressions, subqueries and
    // FROM lists. Each name it meets is recorded through add().
    void statement(const Stmt& s)
    {
        switch (s.kind) {
        case Stmt::Kind::Select:
            select(static_cast<const SelectStatement&>(s).select.get());
            break;
        case Stmt::Kind::Insert: {
            const auto& i = static_cast<const InsertStatement&>(s);
            // The INSERT target is marked written. Its VALUES expressions, its SELECT source and
            // an INSERT ... EXEC procedure are walked for further names.
            add(i.table, true);
            for (const auto& row : i.rows)
                for (const ExprPtr& e : row)
                    expr(e.get());
            select(i.select.get());
            if (i.exec)
                statement(*i.exec);
            break;
        }
        case Stmt::Kind::Update: {
            const auto& u = static_cast<const UpdateStatement&>(s);
            // The UPDATE target may be an alias of a FROM table. The FROM tables themselves are
            // recorded as read.
            target(u.table, u.from);
            for (const Assignment& a : u.assignments)
                expr(a.value.get());
            for (const TableRefPtr& t : u.from)
                table(t.get());
            expr(u.where.get());
            break;
        }
        case Stmt::Kind::Delete: {
            const auto& d = static_cast<const DeleteStatement&>(s);
            target(d.table, d.from);
            for (const TableRefPtr& t : d.from)
                table(t.get());
            expr(d.where.get());
            break;
        }
        case Stmt::Kind::Exec: {
            const auto& x = static_cast<const ExecStatement&>(s);
            // Only a procedure named directly is recorded, with neither the written nor the read
            // flag. EXEC of a procedure variable or of dynamic SQL adds only names found in its
            // arguments.
            if (x.procedureVariable.isEmpty() && !x.dynamicSql)
                add(x.procedure);
            for (const ExecArg& a : x.args)
                expr(a.value.get());
            break;
        }
        case Stmt::Kind::SetVariable:
            expr(static_cast<const SetVariableStatement&>(s).value.get());
            break;
        case Stmt::Kind::Print:
            expr(static_cast<const PrintStatement&>(s).value.get());
            break;
        case Stmt::Kind::Return:
            expr(static_cast<const ReturnStatement&>(s).value.get());
            break;
        case Stmt::Kind::Raiserror:
            for (const ExprPtr& e : static_cast<const RaiserrorStatement&>(s).args)
                expr(e.get());
            break;
        case Stmt::Kind::If: {
            const auto& i = static_cast<const IfStatement&>(s);
            expr(i.condition.get());
            if (i.then)
                statement(*i.then);
            if (i.otherwise)
                statement(*i.otherwise);
            break;
        }
        case Stmt::Kind::While: {
            const auto& w = static_cast<const WhileStatement&>(s);
            expr(w.condition.get());
            if (w.body)
                statement(*w.body);
            break;
        }
        case Stmt::Kind::Block:
            for (const StmtPtr& b : static_cast<const BlockStatement&>(s).body)
                statement(*b);
            break;
        case Stmt::Kind::Other:
            for (const StmtPtr& b : static_cast<const OtherStatement&>(s).body)
                statement(*b);
            break;
        case Stmt::Kind::Cursor: {
            // A cursor keeps its query as text.
            const auto& c = static_cast<const CursorStatement&>(s);
            // Only a DECLARE with query text is parsed. A parse error is swallowed, so a cursor
            // whose query fails to parse adds no names.
            if (c.op != CursorStatement::Op::Declare || c.selectText.isEmpty())
                break;
            try {
                const Batch b = Parser(c.selectText, c.quotedIdentifier).parseBatch();
                for (const StmtPtr& q : b.statements)
                    statement(*q);
            } catch (const SqlError&) {
            }
            break;
        }
        // Any other kind of statement contributes no names.
        default:
            break;
        }
    }

    // Visits every part of a query, including nested parts, and walks TOP, the select list, FROM,
    // WHERE, GROUP BY, HAVING and ORDER BY. A null query is ignored.
    void select(const SelectStmt* s)
    {
        if (!s)
            return;
        for (const QuerySpec& q : s->parts) {
            select(q.nested.get());
            expr(q.top.get());
            for (const SelectItem& i : q.items)
                expr(i.expr.get());
            for (const TableRefPtr& t : q.from)
                table(t.get());
            expr(q.where.get());
            for (const ExprPtr& g : q.groupBy)
                expr(g.get());
            expr(q.having.get());
        }
        for (const OrderItem& o : s->orderBy)
            expr(o.expr.get());
    }

private:
    // Names whose last part starts with '#' (temporary tables) or '@' (table variables) are
    // dropped. Everything else is kept, duplicates included, with the two flags given.
    void add(const MultiName& n, bool written = false, bool read = false)
    {
        if (!n.empty() && !n.last().startsWith(u'#') && !n.last().startsWith(u'@')) {
            names.push_back(n);
            uses.emplace_back(written, read);
        }
    }

    // The table an UPDATE or DELETE changes, unless it is an alias its FROM gives.
    void target(const MultiName& n, const TableList& from)
    {
        // Only a one-part name can be an alias. In "UPDATE x SET ... FROM dbo.t x", dbo.t is
        // marked written; it is also recorded again as read when the FROM is walked.
        if (n.parts.size() == 1 && aliased(n.last(), from)) {
            markWritten(n.last(), from);
            return;
        }
        add(n, true);
    }

    // UPDATE alias ... FROM table alias: the table the alias stands for is written.
    void markWritten(const QString& alias, const TableList& from)
    {
        for (const TableRefPtr& t : from)
            if (const TableRef* named = aliasOf(alias, t.get()))
                add(named->name, true);
    }

    // Searches joins depth-first, left side before right, and returns the first named table
    // carrying the alias. A derived table never matches, since only Named refs are returned.
    static const TableRef* aliasOf(const QString& alias, const TableRef* t)
    {
        if (!t)
            return nullptr;
        if (t->kind == TableRef::Kind::Join) {
            const TableRef* l = aliasOf(alias, t->left.get());
            return l ? l : aliasOf(alias, t->right.get());
        }
        return t->kind == TableRef::Kind::Named && compareText(t->alias, alias) == 0 ? t : nullptr;
    }

    static bool aliased(const QString& name, const TableList& from)
    {
        return std::any_of(from.begin(), from.end(), [&](const TableRefPtr& t) { return aliasedIn(name, t.get()); });
    }

    // Checks the alias of every ref, derived tables included. An alias of a derived table is
    // therefore 'aliased' but names no table, so markWritten adds nothing for it.
    static bool aliasedIn(const QString& name, const TableRef* t)
    {
        if (!t)
            return false;
        if (t->kind == TableRef::Kind::Join)
            return aliasedIn(name, t->left.get()) || aliasedIn(name, t->right.get());
        return compareText(t->alias, name) == 0;
    }

    // A named ref is recorded as read, and its arguments, as for a table-valued function, are
    // walked. Derived tables are walked as queries, and joins on both sides plus their ON
    // condition.
    void table(const TableRef* t)
    {
        if (!t)
            return;
        switch (t->kind) {
        case TableRef::Kind::Named:
            add(t->name, false, true);
            for (const ExprPtr& a : t->args)
                expr(a.get());
            break;
        case TableRef::Kind::Derived:
            select(t->derived.get());
            break;
        case TableRef::Kind::Join:
            table(t->left.get());
            table(t->right.get());
            expr(t->on.get());
            break;
        }
    }

    // Long operator chains are walked in a loop, not by recursion.
    void expr(const Expr* root)
    {
        // Arguments are pushed on an explicit stack. Subqueries are still walked through select(),
        // which recurses.
        std::vector<const Expr*> todo;
        if (root)
            todo.push_back(root);
        while (!todo.empty()) {
            const Expr* e = todo.back();
            todo.pop_back();
            // owner.function(...): a user-defined function; the built-ins carry no name.
            if (e->kind == Expr::Kind::Func && !e->name.empty())
                add(e->name);
            select(e->select.get());
            for (const ExprPtr& a : e->args)
                if (a)
                    todo.push_back(a.get());
        }
    }
};

} // namespace

// Lists the objects of this catalogue that a view, procedure, trigger or function refers to, each
// object once, merging its columns and its updated and selected flags. Any other kind of object
// returns an empty list. A view first contributes the columns it reads, through a Translator; then
// the module's text is parsed and NamesUsed gives every name it uses.
std::vector<ModuleReference> EngineSession::moduleReferences(Catalog& cat, const ObjectRow& module)
{
    std::vector<ModuleReference> found;
    auto add = [&](const ObjectRow& o, const QString& column, bool updated = false, bool selected = false) {
        // A module's references to itself are never listed.
        if (o.id == module.id)
            return;
        auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.object.id == o.id; });
        if (it == found.end()) {
            found.push_back({o, {}});
            it = found.end() - 1;
        }
        // Columns are kept in first-seen order without repeats. The flags only ever turn on: once
        // any use writes the object, updated stays true.
        if (!column.isEmpty() && !it->columns.contains(column))
            it->columns << column;
        it->updated = it->updated || updated;
        it->selected = it->selected || selected;
    };
    if (module.xtype != u"V" && module.xtype != u"P" && module.xtype != u"TR" && module.xtype != u"FN"
        && module.xtype != u"IF" && module.xtype != u"TF")
        return found;
    if (module.xtype == u"V") {
        // A view is read as a query, as when it is used: the columns it reads of the tables and views it
        // names itself (one view deep). Its functions, and tables it reads no column of, come from its text.
        Translator t(*this);
        MultiName name;
        name.parts = QStringList{cat.name(), module.owner, module.name};
        try {
            t.resolveTable(name, m_line);
            for (const Access& a : t.accesses()) {
                // Only accesses one level below the current view depth are kept, meaning objects
                // the view names itself, in this catalogue, and not execute accesses. colid 0 and
                // below are skipped.
                if (a.viewDepth != m_viewDepth + 1 || a.catalog != &cat || a.execute)
                    continue;
                for (const ColumnRow& col : cat.columns(a.object.id))
                    if (col.colid > 0 && (a.allColumns || a.columns.count(col.colid)))
                        add(a.object, col.name);
            }
        } catch (const SqlError&) {
            found.clear(); // a view whose tables are gone: what of its text still resolves
        }
    }
    NamesUsed used;
    try {
        // The module's text is parsed with its QUOTED_IDENTIFIER setting taken from its status
        // bit, so quoted names parse as they did when it was created.
        const Batch b = Parser(cat.text(module.id), !(module.status & kModuleQuotedIdentOff)).parseBatch();
        for (const StmtPtr& st : b.statements) {
            // Only CREATE statements of modules are walked: a view's SELECT and the body
            // statements of the others.
            const auto* m = dynamic_cast<const CreateModuleStatement*>(st.get());
            if (!m)
                continue;
            used.select(m->viewSelect.get());
            for (const StmtPtr& body : m->body)
                used.statement(*body);
        }
    } catch (const SqlError&) {
        // Text that no longer parses leaves only what the view's Translator pass found, which is
        // nothing for modules other than views.
        return found;
    }
    // Each name as the module itself resolves it: in its own database, its owner's object before dbo's; a
    // name sp_rename has since given another object still stands for the object it was.
    auto renamed = [&](const MultiName& n) -> std::optional<ObjectRow> {
        // An unqualified name tries the module's owner first and then dbo. A qualified name tries
        // only that user. An unknown owner gives no uids, and therefore no object.
        std::vector<int> uids;
        if (n.part(1).isEmpty())
            uids = {module.uid, kUidDbo};
        else if (const auto u = cat.userByName(n.part(1)))
            uids = {u->uid};
        for (int uid : uids) {
            const QString id = cat.option(renamedKey(uid, n.last()));
            if (!id.isEmpty())
                if (auto o = cat.objectById(id.toLongLong()))
                    return o;
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < used.names.size(); ++i) {
        const MultiName& n = used.names[i];
        // Names with four parts, or naming another database, are skipped.
        if (n.parts.size() > 3 || (!n.part(2).isEmpty() && compareText(n.part(2), cat.name()) != 0))
            continue;
        std::optional<ObjectRow> o = cat.findObject(n.part(1), n.last(), module.uid);
        // The renamed record is consulted only when no current object has the name as the module
        // resolves it.
        if (!o)
            o = renamed(n);
        if (o)
            add(*o, QString(), used.uses[i].first, used.uses[i].second);
    }
    return found;
}

// Builds the catalogue option key for an old name: uid 5 and 'Orders' give "renamed.5.orders".
// Lower-casing makes later lookups match regardless of the case the module uses.
QString EngineSession::renamedKey(int uid, const QString& name)
{
    return QStringLiteral("renamed.%1.%2").arg(uid).arg(name.toLower());
}

// sp_depends 'object': the objects of the current database the object references, then those that reference
// it, each as far as the user may see it. Nothing is recorded: the modules' texts are read when asked.
void EngineSession::spDepends(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    QString given;
    const ObjectRow obj = helpObject(s, given);
    const QString db = cat.name();
    // An object the user may not see gets the same 15009 message as one that does not exist.
    if (!metadataVisible(db, obj.id, QVariant()))
        throw SqlError(15009, 16, s.line,
                       QStringLiteral("The object '%1' does not exist in database '%2'.").arg(given, db), false, 1);
    auto col = [](const char* n, const char* t) { return dbclient::Column{QString::fromLatin1(n), QString::fromLatin1(t)}; };
    // Orders rows by their first cell, the owner.name text, using compareText.
    auto byName = [](const QVariantList& a, const QVariantList& b) {
        const int c = compareText(a[0].toString(), b[0].toString());
        return c < 0;
    };
    bool any = false;

    std::vector<QVariantList> references;
    auto yesNo = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
    for (const ModuleReference& r : moduleReferences(cat, obj)) {
        const ObjectRow& o = r.object;
        const QStringList& columns = r.columns;
        if (!metadataVisible(db, o.id, QVariant()))
            continue;
        const QString name = o.owner + u'.' + o.name;
        // An object referenced without columns gives one row with a NULL column. Otherwise each
        // visible column gives its own row, with selected forced to "yes".
        if (columns.isEmpty()) {
            references.push_back({name, helpTypeName(o.xtype), yesNo(r.updated), yesNo(r.selected), QVariant()});
            continue;
        }
        for (const QString& c : columns)
            if (metadataVisible(db, o.id, c))
                references.push_back({name, helpTypeName(o.xtype), yesNo(r.updated), QStringLiteral("yes"), c});
    }
    // stable_sort keeps each object's columns in the order moduleReferences found them.
    std::stable_sort(references.begin(), references.end(), byName);
    if (!references.empty()) {
        any = true;
        message(out, SqlError(15459, 10, s.line,
                              QStringLiteral("In the current database, the specified object references the following:"),
                              false, 1));
        rows(out,
             {col("name", "nvarchar"), col("type", "nvarchar"), col("updated", "nvarchar"), col("selected", "nvarchar"),
              col("column", "nvarchar")},
             std::move(references));
    }

    std::vector<qint64> modules;
    {
        // The padded codes 'V ' and 'P ' match the stored xtype. Rows with category bit 2 set are
        // excluded.
        sqlite::Statement st(m_db, QStringLiteral("SELECT id FROM %1 WHERE xtype IN ('V ', 'P ', 'TR', 'FN', 'IF', 'TF') "
                                                  "AND category & 2 = 0")
                                       .arg(cat.table(QStringLiteral("sysobjects"))));
        while (st.step())
            modules.push_back(st.int64(0));
    }
    std::vector<QVariantList> referencing;
    // Every module in the catalogue has its text parsed once per sp_depends call, and is listed
    // when any of its references is this object.
    for (qint64 id : modules) {
        // The object itself is skipped, so a recursive procedure is never listed as referencing
        // itself.
        const std::optional<ObjectRow> m = id == obj.id ? std::nullopt : cat.objectById(id);
        if (!m || !metadataVisible(db, id, QVariant()))
            continue;
        const auto refs = moduleReferences(cat, *m);
        if (std::any_of(refs.begin(), refs.end(), [&](const auto& r) { return r.object.id == obj.id; }))
            referencing.push_back({m->owner + u'.' + m->name, helpTypeName(m->xtype)});
    }
    std::sort(referencing.begin(), referencing.end(), byName);
    if (!referencing.empty()) {
        any = true;
        message(out, SqlError(15460, 10, s.line,
                              QStringLiteral("In the current database, the specified object is referenced by the "
                                             "following:"),
                              false, 1));
        rows(out, {col("name", "nvarchar"), col("type", "nvarchar")}, std::move(referencing));
    }
    // The severity-10 notice is sent only when both result sets were empty.
    if (!any)
        message(out, SqlError(15461, 10, s.line,
                              QStringLiteral("Object does not reference any object, and no objects reference it."),
                              false, 1));
}

} // namespace dbserver
