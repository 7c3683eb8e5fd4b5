/*
 * Answers the per-kind questions about the four versioned object kinds from one constant table,
 * kRows, indexed by VersionedObjectKind. Getters turn the table's Latin-1 texts into QStrings once
 * per kind through perKind, which builds a static array on a getter's first call and returns
 * references afterwards. Static and const members assemble SQL text: column queries for one or
 * many objects, look-ups by id or name, drop scripts and list queries. Ids pass through IdLiteral
 * before entering SQL; names are bracketed, formatted by sqlFMTOUT or have their single quotes
 * doubled.
 */
#include "objects/TAVROObjectType.h"

#include "core/TAVROSQL.h"

#include <algorithm>

namespace {

struct TypeRow {
    const char* objectType;
    const char* displayName;
    const char* parentObjectType;
    const char* documentMiddleName;
    const char* dropWords;
    const char* vssExt;
    const char* iconPrefix;
    ObjectPermissionMode permissionMode;
    bool hasPermissions;
    const char* blankFieldDisplayName;
    std::initializer_list<const char*> secondWords; // after "CREATE", one per alternative
    std::initializer_list<const char*> xtypes;
    const char* objectProperty;
    const char* existsSQL2;
    const char* dbQueryTypeTest;
    const char* listQuery;
    const char* byNameTypeCondition;
    const char* collectionDisplayName;
    const char* collectionIconToUse;
    bool isRootNode;
};

// In the order of VersionedObjectKind.
const TypeRow kRows[] = {
    {"StoredProcedure", "Stored Procedure", "StoredProcedures", "Parameters", " DROP PROCEDURE ", ".sp",
     "STOREDPROCEDURE:", PermissionModeExecuteOnly, true, "", {"PROC", "PROCEDURE"}, {"P"}, "IsProcedure",
     "') AND OBJECTPROPERTY(id, N'IsProcedure') = 1) ", "OBJECTPROPERTY(so.id, N'IsProcedure') = 1",
     "SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsProcedure') = 1 AND category <> 2 ORDER BY name",
     "OBJECTPROPERTY(id, N'IsProcedure') = 1", "Stored Procedures", "STOREDPROCEDURES", true},
    {"Trigger", "Trigger", "Triggers", "Type", " DROP TRIGGER ", ".trg", "TRIGGER:", PermissionModeAll, false, "",
     {"TRIGGER"}, {"TR"}, "IsTrigger", "') AND OBJECTPROPERTY(id, N'IsTrigger') = 1) ",
     "OBJECTPROPERTY(so.id, N'IsTrigger') = 1",
     "SELECT id, name, parent_obj FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsTrigger') = 1"
     " AND category <> 2 ORDER BY name",
     "OBJECTPROPERTY(id, N'IsTrigger') = 1", "Triggers", "TRIGGERS", false},
    {"UserDefinedFunction", "User Defined Function", "UserDefinedFunctions", "Parameters", " DROP FUNCTION ",
     ".udf", "USERDEFINEDFUNCTION:", PermissionModeExecAndRefOnly, true, "(Return Value)", {"FUNCTION"},
     {"FN", "IF", "TF"}, "", "') AND xtype IN (N'FN', N'IF', N'TF') ) ", "so.xtype IN (N'FN', N'IF', N'TF')",
     "SELECT id, name FROM sysobjects WHERE xtype in (N'FN', N'IF', N'TF') ORDER BY name",
     "xtype in (N'FN', N'IF', N'TF')", "User Defined Functions", "USERDEFINEDFUNCTIONS", true},
    {"View", "View", "Views", "Fields", " DROP VIEW ", ".vw", "VIEW:", PermissionModeAll, true, "", {"VIEW"}, {"V"},
     "IsView", "') AND OBJECTPROPERTY(id, N'IsView') = 1) ", "OBJECTPROPERTY(so.id, N'IsView') = 1",
     "SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsView') = 1 AND category <> 2 ORDER BY name",
     "OBJECTPROPERTY(id, N'IsView') = 1", "Views", "VIEWS", true},
};

// kind must be one of the four kinds in kKinds, whose integer values are the row positions in
// kRows.
const TypeRow& row(VersionedObjectKind kind)
{
    return kRows[static_cast<int>(kind)];
}

QString text(const char* s)
{
    return QString::fromLatin1(s);
}

const std::array<VersionedObjectKind, 4> kKinds = {VersionedObjectKind::StoredProcedure, VersionedObjectKind::Trigger,
                                                   VersionedObjectKind::UserDefinedFunction, VersionedObjectKind::View};

// A value of the type made once per type and shared from then on: every item
// of a type configures itself from these, tens of thousands in a large
// database. One table per getter (each passes its own lambda).
template <class Make>
const auto& perKind(VersionedObjectKind kind, Make make)
{
    using Value = decltype(make(kRows[0]));
    // Function-local static initialisation runs once and is thread-safe in C++11 and later. For
    // textOf the lambda's type differs for each Field, so ObjectType and ObjectDisplayName each
    // get their own array.
    static const std::array<Value, 4> values = [&] {
        std::array<Value, 4> v;
        for (VersionedObjectKind k : kKinds)
            v[static_cast<int>(k)] = make(row(k));
        return v;
    }();
    return values[static_cast<int>(kind)];
}

// A text of the type table, made once per type.
template <const char* TypeRow::*Field>
const QString& textOf(VersionedObjectKind kind)
{
    return perKind(kind, [](const TypeRow& r) { return text(r.*Field); });
}

} // namespace

const TAVROObjectType& TAVROObjectType::Get(VersionedObjectKind kind)
{
    // Get returns references to these four objects, so pointers from FromObjectType or
    // FromCollectionType compare equal for the same kind.
    static const TAVROObjectType types[] = {
        TAVROObjectType(VersionedObjectKind::StoredProcedure), TAVROObjectType(VersionedObjectKind::Trigger),
        TAVROObjectType(VersionedObjectKind::UserDefinedFunction), TAVROObjectType(VersionedObjectKind::View)};
    return types[static_cast<int>(kind)];
}

const TAVROObjectType* TAVROObjectType::FromObjectType(const QString& code)
{
    // Codes match exactly and case-sensitively: "View" finds the view type, while "view" finds
    // none and gives null.
    for (VersionedObjectKind kind : Kinds())
        if (code == QLatin1String(row(kind).objectType))
            return &Get(kind);
    return nullptr;
}

const TAVROObjectType* TAVROObjectType::FromCollectionType(const QString& code)
{
    // Matches the collection code, e.g. "Views" gives the view type; a code with no row, such as
    // "Tables", gives null.
    for (VersionedObjectKind kind : Kinds())
        if (code == QLatin1String(row(kind).parentObjectType))
            return &Get(kind);
    return nullptr;
}

const std::array<VersionedObjectKind, 4>& TAVROObjectType::Kinds()
{
    return kKinds;
}

QString TAVROObjectType::ObjectType() const { return textOf<&TypeRow::objectType>(m_kind); }
QString TAVROObjectType::ObjectDisplayName() const { return textOf<&TypeRow::displayName>(m_kind); }
QString TAVROObjectType::ParentObjectType() const { return textOf<&TypeRow::parentObjectType>(m_kind); }
QString TAVROObjectType::DocumentMiddleName() const { return textOf<&TypeRow::documentMiddleName>(m_kind); }
QString TAVROObjectType::DropWords() const { return textOf<&TypeRow::dropWords>(m_kind); }
QString TAVROObjectType::VSSExt() const { return textOf<&TypeRow::vssExt>(m_kind); }
QString TAVROObjectType::IconPrefix() const { return textOf<&TypeRow::iconPrefix>(m_kind); }
ObjectPermissionMode TAVROObjectType::PermissionMode() const { return row(m_kind).permissionMode; }
bool TAVROObjectType::HasPermissions() const { return row(m_kind).hasPermissions; }
QString TAVROObjectType::BlankFieldDisplayName() const { return textOf<&TypeRow::blankFieldDisplayName>(m_kind); }

modParser::ObjectKeywordPatterns TAVROObjectType::Parse() const
{
    return perKind(m_kind, [](const TypeRow& r) {
        // Two word positions and one alternative per secondWords entry, counted from 1. For stored
        // procedures that gives CREATE PROC as alternative 1 and CREATE PROCEDURE as alternative
        // 2.
        modParser::ObjectKeywordPatterns patterns(2, static_cast<int>(r.secondWords.size()));
        int alternative = 0;
        for (const char* word : r.secondWords) {
            ++alternative;
            patterns.setWord(1, alternative, QStringLiteral("CREATE"));
            patterns.setWord(2, alternative, text(word));
        }
        return patterns;
    });
}

QStringList TAVROObjectType::XTypes() const
{
    QStringList result;
    for (const char* x : row(m_kind).xtypes)
        result << text(x);
    return result;
}

QString TAVROObjectType::ObjectPropertyName() const { return textOf<&TypeRow::objectProperty>(m_kind); }

QString TAVROObjectType::ParameterQuery1()
{
    return QStringLiteral("SELECT c.name AS ColName, c.length AS ColLength, c.xprec AS ColXprec, c.xscale AS ColScale, "
                          "c.isnullable AS ColNullable, t.name AS ColType FROM syscolumns c INNER JOIN systypes t "
                          "ON c.xusertype = t.xusertype WHERE t.status <> 1 AND c.id = ");
}

QString TAVROObjectType::ParameterQuery2() { return QStringLiteral(" ORDER BY c.colid"); }

QString TAVROObjectType::ExistsSQL1()
{
    return QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'");
}

// ExistsSQL1 ends inside N'..., so the name goes between the two parts. This part closes the
// literal and OBJECT_ID, adds the type test, and closes IF EXISTS, e.g. "') AND OBJECTPROPERTY(id,
// N'IsView') = 1) ".
QString TAVROObjectType::ExistsSQL2() const { return textOf<&TypeRow::existsSQL2>(m_kind); }

QString TAVROObjectType::DropSQL2() const
{
    // In DropScript this sits between the name inside the literal and the bare name. It is the
    // existence test's tail, CR LF and a tab, then e.g. " DROP VIEW ", so the bracketed name ends
    // the statement.
    return perKind(m_kind,
                   [](const TypeRow& r) { return text(r.existsSQL2) + QStringLiteral("\r\n\t") + text(r.dropWords); });
}

QString TAVROObjectType::DBQueryStart() const
{
    return perKind(m_kind, [](const TypeRow& r) {
        // Ends with the type test and a space, so the AND clause is appended directly, e.g. "...
        // WHERE OBJECTPROPERTY(so.id, N'IsView') = 1  AND so.id = 57".
        return QStringLiteral("SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN sysusers su "
                              "ON so.uid = su.uid WHERE ")
               + text(r.dbQueryTypeTest) + u' ';
    });
}

QString TAVROObjectType::DBQueryByName() { return QStringLiteral(" AND so.name = "); }
QString TAVROObjectType::DBQueryByOwner() { return QStringLiteral(" AND su.name = "); }
QString TAVROObjectType::DBQueryByID() { return QStringLiteral(" AND so.id = "); }

QString TAVROObjectType::CollectionDisplayName() const { return textOf<&TypeRow::collectionDisplayName>(m_kind); }
QString TAVROObjectType::CollectionIconToUse() const { return textOf<&TypeRow::collectionIconToUse>(m_kind); }
bool TAVROObjectType::IsRootNode() const { return row(m_kind).isRootNode; }
QString TAVROObjectType::ListQuery() const { return textOf<&TypeRow::listQuery>(m_kind); }

QString TAVROObjectType::ListWithOwnersQuery() const
{
    return perKind(m_kind, [](const TypeRow& r) {
        // Every list query starts with these columns.
        const QLatin1String columns("SELECT id, name");
        QString sql = text(r.listQuery);
        // Inserts right after "SELECT id, name": the view query becomes "SELECT id, name, uid,
        // category FROM ...", and the trigger query becomes "SELECT id, name, uid, category,
        // parent_obj FROM ...".
        return sql.insert(columns.size(), QStringLiteral(", uid, category"));
    });
}

QStringList TAVROObjectType::IconKeys() const
{
    // chopped(1) drops the prefix's trailing colon, so "VIEW:" gives the plain key "VIEW".
    const QString word = IconPrefix().chopped(1);
    // For views this gives VIEWS, VIEW:NEW, VIEW, then VIEW:VSSBROKEN through VIEW:CHECKEDOUT,
    // eight keys in all; triggers get three more for INSERT, UPDATE and DELETE.
    QStringList keys{CollectionIconToUse(), IconPrefix() + QStringLiteral("NEW"), word};
    for (const char* state : {"VSSBROKEN", "SQLBROKEN", "CHECKEDIN", "CHECKEDINOUT", "CHECKEDOUT"})
        keys << IconPrefix() + text(state);
    if (m_kind == VersionedObjectKind::Trigger)
        for (const char* action : {"INSERT", "UPDATE", "DELETE"})
            keys << IconPrefix() + text(action);
    return keys;
}

QString TAVROObjectType::DropScript(const QString& owner, const QString& name) const
{
    QString bracketed = TAVROSQL::QuoteName(name);
    if (!owner.isEmpty())
        bracketed = TAVROSQL::QuoteName(owner) + u'.' + bracketed;
    // The bracketed name is used twice: inside the N'...' literal, where single quotes must be
    // doubled, and bare after the drop words, where they stay single. An empty owner leaves the
    // name unqualified in both places.
    QString inLiteral = bracketed;
    inLiteral.replace(u'\'', QStringLiteral("''"));
    return DropSQL1() + inLiteral + DropSQL2() + bracketed;
}

QString TAVROObjectType::LookupByIDQuery(const QString& DBID) const
{
    return DBQueryStart() + DBQueryByID() + TAVROSQL::sqlFMTOUT(DBID, sqlNumber);
}

QString TAVROObjectType::LookupByNameQuery(const QString& name, const QString& owner) const
{
    // Name and owner are formatted as text by sqlFMTOUT. The owner clause is added only for a
    // non-empty owner, so an empty owner matches the name under any owner.
    QString sql = DBQueryStart() + DBQueryByName() + TAVROSQL::sqlFMTOUT(name, sqlText);
    if (!owner.isEmpty())
        sql += DBQueryByOwner() + TAVROSQL::sqlFMTOUT(owner, sqlText);
    return sql;
}

QString TAVROObjectType::FieldsQuery(const QString& DBID)
{
    return ParameterQuery1() + IdLiteral(DBID) + ParameterQuery2();
}

QString TAVROObjectType::FieldsQuery(const QStringList& DBIDs)
{
    // The one-object query with the object's id in front and a list of ids.
    QString q = ParameterQuery1();
    // Swaps the leading "SELECT " for one that also returns c.id, so rows of several objects can
    // be told apart: "SELECT c.id AS ColObject, c.name AS ColName, ...".
    q.replace(0, QLatin1String("SELECT ").size(), QStringLiteral("SELECT c.id AS ColObject, "));
    // Drops the trailing "= " so the text ends "c.id " and the list follows, e.g. "... AND c.id IN
    // (57, 91) ORDER BY c.id, c.colid".
    q.chop(QLatin1String("= ").size());
    QStringList literals;
    for (const QString& id : DBIDs)
        literals << IdLiteral(id);
    return q + QStringLiteral("IN (") + literals.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY c.id, c.colid");
}

QString TAVROObjectType::FieldsWithoutTypesQuery(const QStringList& DBIDs)
{
    QStringList literals;
    for (const QString& id : DBIDs)
        literals << IdLiteral(id);
    return QStringLiteral("SELECT c.id AS ColObject, c.name AS ColName, c.length AS ColLength, c.xprec AS ColXprec, "
                          "c.xscale AS ColScale, c.isnullable AS ColNullable, c.xusertype AS ColUserType "
                          "FROM syscolumns c WHERE c.id IN (")
        + literals.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY c.id, c.colid");
}

QString TAVROObjectType::FieldTypesQuery()
{
    return QStringLiteral("SELECT t.xusertype, t.name AS ColType FROM systypes t WHERE t.status <> 1");
}

QString TAVROObjectType::ObjectIDByNameQuery(const QString& name) const
{
    // This look-up resolves the name through OBJECT_ID rather than comparing so.name, with single
    // quotes doubled for the N'...' literal. The kind's own condition keeps objects of other kinds
    // out.
    return QStringLiteral("SELECT id FROM sysobjects WHERE category <> 2 AND ") + text(row(m_kind).byNameTypeCondition)
           + QStringLiteral(" AND id = OBJECT_ID(N'") + QString(name).replace(u'\'', QStringLiteral("''"))
           + QStringLiteral("')");
}

QString TAVROObjectType::IdLiteral(const QString& DBID)
{
    // Only a non-empty id of ASCII digits goes into SQL as it is. Anything else, such as "", "-5"
    // or "12a", becomes NULL, which an = or IN comparison does not match under standard null
    // handling.
    const bool digits = !DBID.isEmpty() && std::all_of(DBID.cbegin(), DBID.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    return digits ? DBID : QStringLiteral("NULL");
}
