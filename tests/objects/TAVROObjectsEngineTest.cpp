// The type table's queries and the trigger item's own rules against the
// embedded server, on catalogue rows of every object type.
#include "core/TAVRODBTItems.h"
#include "core/TAVROIcons.h"
#include "core/TAVROSQL.h"
#include "platform/dbclient/Backend.h"
#include "objects/TAVROObjectType.h"
#include "objects/TAVROTriggerRules.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// User id given to each dbo-owned catalogue row inserted below, and passed as the last argument of
// every findObject call in the suite setup.
constexpr int kUidDbo = 1;

// Catalogue ids of the suite's objects, kept as decimal strings because tests join them straight
// into expected rows, keys and query arguments; filled once in SetUpTestSuite and only read by the
// tests.
struct Ids {
    QString dboOrders, joeOrders, items, insDelTrigger, updTrigger, dboProc, joeProc, view, scalarFn, inlineFn,
        tableFn;
};

class ObjectsOnEngine : public ::testing::Test {
protected:
    // Builds one server for the whole suite: one database, the login and user joe, three real
    // tables, then catalogue rows written directly for triggers, procedures, a view and functions,
    // so none of them needs valid SQL text.
    static void SetUpTestSuite()
    {
        // The temporary folder holds the server until TearDownTestSuite resets it; serverFolder is
        // only valid in between.
        s_dir = std::make_unique<QTemporaryDir>();
        dbserver::Server server(serverFolder());
        server.init("Sa#Secret1");
        server.createDatabase("Shop");
        server.createLogin("joe", "joe#pw", false, false, "Shop");

        dbclient::ConnectionString cs;
        cs.set("Server", "embedded:" + serverFolder());
        cs.set("Database", "Shop");
        cs.set("Trusted_Connection", "yes");
        auto s = server.connect(cs);
        dbserver::Catalog& cat = s->catalog();
        // The user joe is tied to the login created above through that login's sid, read back from
        // syslogins.
        const QByteArray joeSid =
            s->db().scalar("SELECT sid FROM main.syslogins WHERE name = 'joe'").toByteArray();
        const int joe = cat.addUser("joe", joeSid);
        // Two tables named Orders under different owners make an unqualified "Orders" match two
        // objects, which the parent-table test relies on.
        const auto r = s->executeBatch("CREATE TABLE dbo.Orders (OrderId int NOT NULL, Amount decimal(9,2), "
                                       "Note nvarchar(10) NULL)\r\n"
                                       "CREATE TABLE joe.Orders (OrderId int)\r\n"
                                       "CREATE TABLE dbo.Items (ItemName varchar(20))");
        // A failing batch stops the setup here, before the id lambda dereferences a lookup that
        // would find nothing.
        ASSERT_FALSE(r.hasError()) << r.firstError()->text.toStdString();
        // Dereferences the lookup without a check, so it is only used for the tables the batch
        // just created.
        auto id = [&](const char* owner, const char* name) {
            return QString::number(cat.findObject(owner, name, kUidDbo)->id);
        };
        // Parent arrives as an id string ("0" for none); status comes before category here, while
        // insertObject takes category first.
        auto add = [&](const char* name, int uid, const char* xtype, const QString& parent = "0", int status = 0,
                       int category = 0) {
            return QString::number(cat.insertObject(name, uid, xtype, parent.toLongLong(), category, status));
        };
        s_ids.dboOrders = id("dbo", "Orders");
        s_ids.joeOrders = id("joe", "Orders");
        s_ids.items = id("dbo", "Items");
        // A trigger's status holds its firing actions as bits; trg_b fires on insert and delete,
        // which the node test expects as INSERT then DELETE records.
        s_ids.insDelTrigger = add("trg_b", kUidDbo, "TR", s_ids.dboOrders,
                                  dbserver::kTriggerInsert | dbserver::kTriggerDelete);
        s_ids.updTrigger = add("trg_a", joe, "TR", s_ids.joeOrders, dbserver::kTriggerUpdate);
        // Category 2 marks a system row; trg_system and dt_hidden must not appear in the trigger
        // and procedure lists.
        add("trg_system", kUidDbo, "TR", s_ids.items, dbserver::kTriggerInsert, 2);
        s_ids.dboProc = add("usp_a", kUidDbo, "P");
        // Both dbo and joe own a usp_a, so name look-ups have to tell owners apart.
        s_ids.joeProc = add("usp_a", joe, "P");
        add("dt_hidden", kUidDbo, "P", "0", 0, 2);
        s_ids.view = add("vw_a", kUidDbo, "V");
        s_ids.scalarFn = add("fn_c", kUidDbo, "FN");
        // Names differ only in case; the function list expects fn_A, Fn_b, fn_c, which is name
        // order ignoring case (a case-sensitive order would put Fn_b first).
        s_ids.inlineFn = add("fn_A", joe, "IF");
        s_ids.tableFn = add("Fn_b", kUidDbo, "TF");
        // Only the setup session is closed; each test opens its own connection through m_sql.
        s->close();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        // The client reaches the in-process server only while this factory is set; TearDown clears
        // it again.
        dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
        m_sql.setServer("embedded:" + serverFolder());
        m_sql.setDatabase("Shop");
        // An empty string from OpenConnection means the connection opened.
        ASSERT_EQ(m_sql.OpenConnection({}, {}, {}, {}, -1, true), "");
        // Registers the trigger type's icon keys so action records get image names;
        // ActionImagesAreTheRegisteredNames uses an empty registry to show the fallback.
        for (const QString& key : TAVROObjectType::Get(VersionedObjectKind::Trigger).IconKeys())
            m_icons.Add(key);
    }

    void TearDown() override
    {
        m_sql.CloseConnection();
        dbclient::setEmbeddedFactory(nullptr);
    }

    static QString serverFolder() { return s_dir->path() + "/server"; }

    // Every row of a query as "col=value|col=value".
    QStringList rows(const QString& sql)
    {
        // A recordset that fails to open records a failure and yields no rows, so a test expecting
        // no rows also requires the query to run.
        std::optional<dbclient::Recordset> rs = m_sql.OpenRecordset(sql);
        EXPECT_TRUE(rs.has_value());
        QStringList out;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            QStringList cells;
            for (const dbclient::Column& c : rs->columns())
                cells << c.name + "=" + rs->Fields(c.name).toString();
            out << cells.join('|');
        }
        return out;
    }

    // Key, text and image of every record.
    static QStringList records(const TAVRODBTItems& items)
    {
        QStringList out;
        // E.g. "INSERT42|INSERT|TRIGGER:INSERT" for an insert action of object 42.
        for (const auto& item : items)
            out << item->Key() + "|" + item->Text() + "|" + item->ImageName();
        return out;
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static Ids s_ids;
    ui::ScopedScriptedService m_ui;
    TAVROSQL m_sql;
    TAVROIcons m_icons;
};

std::unique_ptr<QTemporaryDir> ObjectsOnEngine::s_dir;
Ids ObjectsOnEngine::s_ids;

} // namespace

TEST_F(ObjectsOnEngine, ListQueriesGiveTheTypesObjectsByName)
{
    using K = VersionedObjectKind;
    const Ids& i = s_ids;
    struct Case {
        K kind;
        QStringList rows;
    };
    // Triggers are expected in name order (trg_a before trg_b) even though trg_b was inserted
    // first.
    const Case cases[] = {
        // System objects (category 2) are left out, except for functions, whose query has no such test.
        {K::StoredProcedure, {"id=" + i.dboProc + "|name=usp_a", "id=" + i.joeProc + "|name=usp_a"}},
        {K::Trigger,
         {"id=" + i.updTrigger + "|name=trg_a|parent_obj=" + i.joeOrders,
          "id=" + i.insDelTrigger + "|name=trg_b|parent_obj=" + i.dboOrders}},
        {K::UserDefinedFunction,
         {"id=" + i.inlineFn + "|name=fn_A", "id=" + i.tableFn + "|name=Fn_b", "id=" + i.scalarFn + "|name=fn_c"}},
        {K::View, {"id=" + i.view + "|name=vw_a"}},
    };
    for (const Case& c : cases) {
        const TAVROObjectType& t = TAVROObjectType::Get(c.kind);
        QStringList got = rows(t.ListQuery());
        // Same-name rows come in no defined order.
        if (c.kind == K::StoredProcedure)
            got.sort();
        QStringList want = c.rows;
        if (c.kind == K::StoredProcedure)
            want.sort();
        EXPECT_EQ(got, want) << qPrintable(t.ObjectType());
    }
}

TEST_F(ObjectsOnEngine, LookUpsFindOnlyObjectsOfTheType)
{
    const TAVROObjectType& sp = TAVROObjectType::Get(VersionedObjectKind::StoredProcedure);
    const TAVROObjectType& udf = TAVROObjectType::Get(VersionedObjectKind::UserDefinedFunction);
    const TAVROObjectType& vw = TAVROObjectType::Get(VersionedObjectKind::View);

    // A look-up by id also returns the owner's name as UserName.
    EXPECT_EQ(rows(sp.LookupByIDQuery(s_ids.joeProc)), QStringList{"id=" + s_ids.joeProc + "|name=usp_a|UserName=joe"});
    // A procedure's id asked of the view type gives nothing: the look-up filters by type.
    EXPECT_EQ(rows(vw.LookupByIDQuery(s_ids.dboProc)), QStringList{});
    // An id with extra SQL text gives no rows rather than every row.
    EXPECT_EQ(rows(sp.LookupByIDQuery("1 OR 1=1")), QStringList{});
    EXPECT_EQ(rows(sp.LookupByNameQuery("usp_a", "joe")), QStringList{"id=" + s_ids.joeProc + "|name=usp_a|UserName=joe"});
    // An empty owner matches any owner: both usp_a rows come back.
    EXPECT_EQ(rows(sp.LookupByNameQuery("usp_a", "")).size(), 2);
    EXPECT_EQ(rows(udf.LookupByNameQuery("Fn_b", "")), QStringList{"id=" + s_ids.tableFn + "|name=Fn_b|UserName=dbo"});
    // A quote inside the name is matched as text, so the injected condition finds nothing.
    EXPECT_EQ(rows(vw.LookupByNameQuery("x' OR ''='", "")), QStringList{});

    // Owner-qualified names work with and without brackets.
    EXPECT_EQ(rows(sp.ObjectIDByNameQuery("joe.usp_a")), QStringList{"id=" + s_ids.joeProc});
    EXPECT_EQ(rows(sp.ObjectIDByNameQuery("[dbo].[usp_a]")), QStringList{"id=" + s_ids.dboProc});
    EXPECT_EQ(rows(udf.ObjectIDByNameQuery("joe.fn_A")), QStringList{"id=" + s_ids.inlineFn});
    EXPECT_EQ(rows(vw.ObjectIDByNameQuery("dbo.usp_a")), QStringList{});

    // Length is storage size: int 4 bytes, decimal(9,2) 5, nvarchar(10) 20 at two bytes a
    // character; Amount has no NULL keyword yet reads as nullable.
    EXPECT_EQ(rows(TAVROObjectType::FieldsQuery(s_ids.dboOrders)),
              QStringList({"ColName=OrderId|ColLength=4|ColXprec=10|ColScale=0|ColNullable=0|ColType=int",
                           "ColName=Amount|ColLength=5|ColXprec=9|ColScale=2|ColNullable=1|ColType=decimal",
                           "ColName=Note|ColLength=20|ColXprec=0|ColScale=0|ColNullable=1|ColType=nvarchar"}));
    EXPECT_EQ(rows(TAVROObjectType::FieldsQuery(s_ids.dboOrders + " OR 1=1")), QStringList{});
}

// The fields read without the join, their user types named from the types
// read once, are the rows the join gives, object by object and in order.
TEST_F(ObjectsOnEngine, FieldsWithoutTheJoinAreTheJoinedRows)
{
    // Each row is "id=..|name=..", turned into a map from user type id to type name.
    QHash<QString, QString> types;
    for (const QString& row : rows(TAVROObjectType::FieldTypesQuery())) {
        const QStringList cells = row.split('|');
        types.insert(cells[0].section('=', 1), cells[1].section('=', 1));
    }
    // Checks the map both ways: the id found for "decimal" maps back to "decimal".
    EXPECT_EQ(types.value(types.key("decimal")), "decimal");
    // Cases: one table, three tables in an order other than their ids', and a procedure, which has
    // no fields, so both sides are empty.
    const QStringList cases[] = {{s_ids.dboOrders}, {s_ids.items, s_ids.joeOrders, s_ids.dboOrders}, {s_ids.dboProc}};
    for (const QStringList& ids : cases) {
        QStringList named;
        for (const QString& row : rows(TAVROObjectType::FieldsWithoutTypesQuery(ids))) {
            QStringList cells = row.split('|');
            // The last cell must be the type id, replaced below by the type's name to match the
            // joined row.
            const QString type = cells.takeLast();
            ASSERT_TRUE(type.startsWith("ColUserType=")) << type.toStdString();
            const auto name = types.constFind(type.section('=', 1));
            // A type id missing from the map drops the row, as the join would.
            if (name != types.cend())
                named << cells.join('|') + "|ColType=" + *name;
        }
        EXPECT_EQ(named, rows(TAVROObjectType::FieldsQuery(ids))) << ids.join(',').toStdString();
    }
    EXPECT_EQ(rows(TAVROObjectType::FieldsWithoutTypesQuery({s_ids.dboOrders + " OR 1=1"})), QStringList{});
}

TEST_F(ObjectsOnEngine, TriggerNodeListsItsFiringActions)
{
    const QString a = s_ids.insDelTrigger;
    const QString u = s_ids.updTrigger;
    struct Case {
        QString id, owner;
        bool displayOwner, onlyFields;
        QStringList records;
    };
    // The owner record comes first and only when displayOwner is set and onlyFields is not; each
    // key is the action name followed by the trigger id.
    const Case cases[] = {
        {a, "dbo", false, false, {"INSERT" + a + "|INSERT|TRIGGER:INSERT", "DELETE" + a + "|DELETE|TRIGGER:DELETE"}},
        {a, "dbo", true, false,
         {"OWNER" + a + "|dbo|OWNER", "INSERT" + a + "|INSERT|TRIGGER:INSERT",
          "DELETE" + a + "|DELETE|TRIGGER:DELETE"}},
        {a, "dbo", true, true, {"INSERT" + a + "|INSERT|TRIGGER:INSERT", "DELETE" + a + "|DELETE|TRIGGER:DELETE"}},
        {u, "", true, false, {"OWNER" + u + "||OWNER", "UPDATE" + u + "|UPDATE|TRIGGER:UPDATE"}},
        // Not a trigger, no such object, or an id that is no number: no actions.
        {s_ids.dboOrders, "dbo", false, false, {}},
        {"999999999", "dbo", false, false, {}},
        {a + " OR 1=1", "dbo", false, false, {}},
    };
    for (const Case& c : cases) {
        const auto items = TAVROTriggerRules::GetItemInfo(m_sql, m_icons, c.id, c.owner, c.displayOwner, c.onlyFields);
        EXPECT_EQ(records(*items), c.records) << qPrintable(c.id) << " " << c.displayOwner << c.onlyFields;
        // Action records are leaves.
        for (const auto& item : *items)
            EXPECT_EQ(item->Children()->Count(), 0);
    }
}

TEST_F(ObjectsOnEngine, ActionImagesAreTheRegisteredNames)
{
    TAVROIcons none;
    const auto items = TAVROTriggerRules::GetItemInfo(m_sql, none, s_ids.updTrigger, "joe", false, false);
    // With no icon registered, the image name is "-".
    EXPECT_EQ(records(*items), QStringList{"UPDATE" + s_ids.updTrigger + "|UPDATE|-"});
}

TEST_F(ObjectsOnEngine, NewTriggerFindsItsTableFromItsText)
{
    struct Case {
        QString text, tableId;
    };
    // Keywords match in any case, across line breaks, with bracketed names and past comments; an
    // unqualified name resolves when exactly one owner has it.
    const Case cases[] = {
        {"CREATE TRIGGER t1 ON dbo.Orders FOR INSERT AS SELECT 1", s_ids.dboOrders},
        {"create trigger [dbo].[t1]\r\non [joe].[Orders]\r\nfor update as select 1", s_ids.joeOrders},
        {"CREATE TRIGGER t1 ON Items FOR DELETE AS SELECT 1", s_ids.items},
        {"/* ON dbo.Items */ CREATE TRIGGER t1 /* on x */ ON [Items] FOR DELETE AS", s_ids.items},
        // Two owners have an Orders: no single object matches.
        {"CREATE TRIGGER t1 ON Orders FOR INSERT AS SELECT 1", ""},
        {"CREATE TRIGGER t1 ON dbo.Missing FOR INSERT AS SELECT 1", ""},
        {"CREATE TRIGGER t1 FOR INSERT AS SELECT 1", ""},
        {"CREATE PROC p AS SELECT 1", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TAVROTriggerRules::ParentTableDBID(m_sql, c.text), c.tableId) << qPrintable(c.text);
}

TEST_F(ObjectsOnEngine, TriggerRulesOnAClosedConnection)
{
    // Never opened.
    TAVROSQL closed;
    // The action query runs nothing: no records.
    EXPECT_EQ(TAVROTriggerRules::GetItemInfo(closed, m_icons, s_ids.insDelTrigger, "dbo", false, false)->Count(), 0);
    // The table look-up is a catalogue look-up, which raises.
    EXPECT_ANY_THROW(TAVROTriggerRules::ParentTableDBID(closed, "CREATE TRIGGER t ON dbo.Orders FOR INSERT AS"));
}
