// What the tables send to the server, read against a server that answers
// prepared rows: the exact texts, one list query however many tables, keys
// whose ids differ only in a leading digit, and rows a real server gives only
// in odd cases.
#include "TablesFixture.h"

#include "core/TAVROContextMenu.h"
#include "core/TAVROError.h"
#include "core/TAVROFields.h"
#include "core/TAVROVersionedObject.h"
#include "model/TAVROTable.h"
#include "model/TAVROTables.h"
#include "model/TAVROTriggersInfo.h"
#include "model/permissions/FakeServer.h"

using namespace permtest;
using namespace tablestest;

namespace {

const QString kList = "SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so LEFT OUTER JOIN sysusers su "
                      "ON so.uid = su.uid WHERE OBJECTPROPERTY(so.id, N'IsUserTable') = 1 ORDER BY so.name";
const QString kById = "SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN sysusers su ON "
                      "so.uid = su.uid WHERE so.id =  ";
const QString kByName = "SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN sysusers su ON "
                        "so.uid = su.uid WHERE OBJECTPROPERTY(so.id, N'IsUserTable') = 1 AND so.name =  ";
const QString kColumns = "SELECT c.name AS ColName, c.length AS ColLength, c.xprec AS ColXprec, c.xscale AS "
                         "ColScale, c.isnullable AS ColNullable, t.name AS ColType FROM syscolumns c INNER JOIN "
                         "systypes t ON c.xusertype = t.xusertype WHERE t.status <> 1 AND c.id = ";

dbclient::BatchResult listRows(const QList<QVariantList>& rows)
{
    return rowsOf({"id", "name", "UserName"}, rows);
}

class TablesSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        tables.setActiveDBConnection(fake.connection);
        tables.setIcons(treeIcons());
        tables.setTriggersInfo(std::make_shared<TAVROTriggersInfo>());
    }
    void list(const QList<QVariantList>& rows)
    {
        fake.server->answer(kList, listRows(rows));
        bool cancel = false;
        tables.RefreshList(cancel);
    }
    std::shared_ptr<TAVROTable> table(const QString& key)
    {
        return std::dynamic_pointer_cast<TAVROTable>(tables.Item(key));
    }

    FakeServerScope fake;
    TAVROTables tables;
};

TEST_F(TablesSql, OneListQueryHoweverManyTables)
{
    QList<QVariantList> rows;
    for (int i = 0; i < 50; ++i)
        rows.append({1000000 + i * 7919, QStringLiteral("T%1").arg(i, 2, 10, QChar('0')), i % 2 ? "dbo" : QVariant()});
    list(rows);
    tables.GetItemInfo(true);
    EXPECT_EQ(fake.server->sent, QStringList({kList, kList}));
    EXPECT_EQ(tables.Count(), 50);
    // An owner the catalogue does not name reads as none.
    EXPECT_EQ(table("1000000")->Owner(), "");
    EXPECT_EQ(table("1007919")->Owner(), "dbo");
}

TEST_F(TablesSql, TableSendsTheCatalogueQueries)
{
    list({{1977058079, "Order's", "o'wner"}});
    auto t = table("1977058079");
    fake.server->sent.clear();

    t->GetFields();
    t->Refresh();
    EXPECT_EQ(fake.server->sent,
              QStringList({kColumns + "1977058079 ORDER BY c.colid", kById + "1977058079",
                           kByName + "'Order''s' AND su.name =  'o''wner'"}));

    // Without an owner the look-up by name has no owner condition; an id that
    // is not all digits reaches the server as NULL.
    t->setOwner("");
    t->setDBID("1 OR 1=1");
    fake.server->sent.clear();
    t->Refresh();
    t->GetFields();
    EXPECT_EQ(fake.server->sent, QStringList({kById + "NULL", kByName + "'Order''s'",
                                              kColumns + "NULL ORDER BY c.colid"}));
}

TEST_F(TablesSql, OddColumnRows)
{
    list({{42, "Odd", QVariant()}});
    const QStringList columns{"ColName", "ColLength", "ColXprec", "ColScale", "ColNullable", "ColType"};
    // Under a case-sensitive collation two names may differ only in case; a
    // nameless row is skipped; a type name in other case gets no length.
    fake.server->answer(kColumns + "42 ORDER BY c.colid",
                        rowsOf(columns, {{"Name", 10, 0, 0, 1, "varchar"},
                                         {"NAME", 20, 0, 0, 0, "varchar"},
                                         {"", 4, 10, 0, 0, "int"},
                                         {"Code", 6, 0, 0, 0, "VARCHAR"}}));
    auto fields = table("42")->GetFields();
    QStringList got;
    for (const auto& f : *fields) {
        got << f->Name();
        for (const auto& d : *f->Children())
            got << "  " + d->Name();
    }
    EXPECT_EQ(got, QStringList({"Name", "  varchar(10)", "  Nullable", "Code", "  VARCHAR", "  Not Nullable"}));

    // No columns: the permissions node and the triggers node only, after the
    // owner's node, which shows even an empty owner.
    fake.server->answer(kColumns + "42 ORDER BY c.colid", rowsOf(columns, {}));
    EXPECT_EQ(tree(*table("42")->GetItemInfo(true)),
              QStringList({"OWNER42||OWNER|", "P42|Permission|PERMISSIONS|Permission", "  P42_temp|||temp",
                           "T42|||", "  T42_tmp|||temp"}));

    table("42")->setTriggersInfo(nullptr);
    expectRaises("91 (TAVROTable): Object variable or With block variable not set",
                 {[&] { table("42")->GetItemInfo(); }});
}

// Between a refresh that found a table under a new id and the re-key, the
// table is still filed under its old id; removing it by that key works.
TEST_F(TablesSql, RemoveItemDropsTheEntryItFinds)
{
    list({{500, "X", "dbo"}, {600, "Y", "dbo"}});
    fake.server->answer(kByName + "'X' AND su.name =  'dbo'", listRows({{700, "X", "dbo"}}));
    auto node = table("500")->Refresh();
    ASSERT_EQ(node->KeyChanged(), "500");
    EXPECT_TRUE(tables.IsTable("700"));
    EXPECT_FALSE(tables.IsTable("500"));

    tables.RemoveItem("I500");
    ASSERT_EQ(tables.Count(), 1);
    EXPECT_EQ(tables.NewEnum().first()->Name(), "Y");
}

// Ids that are the same digits but for a leading one never stand for each
// other; only a leading letter (a tree key's) is dropped.
TEST_F(TablesSql, KeysDropOnlyALeadingLetter)
{
    list({{23456789, "Short", "dbo"}, {123456789, "Long", "dbo"}});
    ASSERT_EQ(tables.Count(), 2);

    struct Case {
        const char* key;
        const char* name; // nullptr: no table
    };
    const Case cases[] = {
        {"123456789", "Long"}, {"23456789", "Short"}, {"I123456789", "Long"}, {"T23456789", "Short"},
        {"P23456789", "Short"}, {"x123456789", "Long"}, {"3456789", nullptr},  {"1123456789", nullptr},
        {"II23456789", nullptr}, {"I", nullptr},       {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto found = tables.Item(c.key, false, true);
        EXPECT_EQ(found ? found->Name() : QString(), c.name ? QString(c.name) : QString());
        EXPECT_EQ(tables.IsTable(c.key), c.name != nullptr);
        EXPECT_EQ(tables.ObjectIsOfThisType(c.key), c.name != nullptr);
    }

    // With only the shorter id listed, the longer one finds nothing and
    // nothing is removed or moved in its name.
    TAVROTables onlyShort;
    onlyShort.setActiveDBConnection(fake.connection);
    fake.server->answer(kList, listRows({{23456789, "Short", "dbo"}}));
    bool cancel = false;
    onlyShort.RefreshList(cancel);
    expectRaises("5 (TAVROTables): Invalid procedure call or argument",
                 {[&] { onlyShort.Item("123456789"); }, [&] { onlyShort.RemoveItem("123456789"); },
                  [&] { onlyShort.ChangeKey("123456789"); }});
    EXPECT_EQ(onlyShort.Count(), 1);
    EXPECT_EQ(onlyShort.NewEnum().first()->DBID(), "23456789");
}

TEST_F(TablesSql, CollectionDescribesTheTablesNode)
{
    EXPECT_TRUE(tables.IsRootNode());
    EXPECT_TRUE(tables.CheckSQLOnly());
    tables.setCheckSQLOnly(false);
    EXPECT_FALSE(tables.CheckSQLOnly());
    EXPECT_FALSE(tables.IsEditable());
    EXPECT_EQ(QStringList({tables.ObjectType(), tables.ObjectDisplayName(), tables.SubObjectType(),
                           tables.SubObjectDisplayName(), tables.IconToUse()}),
              QStringList({"Tables", "Tables", "Table", "Table", "TABLES"}));
    auto menu = tables.GetContextMenu();
    EXPECT_FALSE(menu->EditPermissions());
    EXPECT_EQ(menu->DisplayName(), "");

    auto icons = std::make_shared<TAVROIcons>();
    icons->Add("STOREDPROCEDURES");
    tables.setIcons(icons);
    tables.LoadIcons();
    QStringList registered;
    for (const auto& icon : *icons)
        registered << icon->Name();
    EXPECT_EQ(registered, QStringList({"STOREDPROCEDURES", "TABLES", "TABLE"}));

    TAVROTriggersInfo info;
    info.Fill(tables);
    EXPECT_EQ(QStringList({info.ObjectType(), info.ObjectDisplayName(), info.Icon()}),
              QStringList({"Tables", "Tables", "TABLES"}));

    // The editing members are not the tables'.
    expectRaises("438 (TAVROTables): Object doesn't support this property or method",
                 {[&] { tables.newItem(); }, [&] { tables.RenameItem("1", "x"); }, [&] { tables.DeleteItem("1"); },
                  [&] { tables.GetDeletedItems(); }, [&] { tables.UnDeleteObject("1"); }});
}

} // namespace
