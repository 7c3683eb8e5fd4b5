#include "CollectionFixture.h"

using namespace colltest;

namespace {

// Counts the batches sent to the server.
struct CountingSession : dbclient::Session {
    CountingSession(std::unique_ptr<dbclient::Session> s, int& n) : inner(std::move(s)), count(n) {}
    dbclient::BatchResult executeBatch(const QString& sql) override
    {
        ++count;
        return inner->executeBatch(sql);
    }
    dbclient::BatchResult parseOnly(const QString& sql) override { return inner->parseOnly(sql); }
    QString currentDatabase() const override { return inner->currentDatabase(); }
    void close() override { inner->close(); }
    std::unique_ptr<dbclient::Session> inner;
    int& count;
};

struct CountingFactory : dbclient::SessionFactory {
    std::unique_ptr<dbclient::Session> open(const dbclient::ConnectionString& cs) override
    {
        return std::make_unique<CountingSession>(inner->open(cs), batches);
    }
    std::shared_ptr<dbclient::SessionFactory> inner = dbclient::embeddedFactory();
    int batches = 0;
};

class Reconciliation : public CollectionTest {};

// Both sides, one side, older-form names (with and without owner, of another
// type, of no object), an object created again under a new id, store-only
// objects named and unnamed, and a file checked out by another user.
TEST_F(Reconciliation, ListsEveryCaseOnceWithItsFilesInIdForm)
{
    const QString a = row("dbo", "usp_a_both");
    const QString b = row("dbo", "usp_b_sqlonly");
    const QString c = row("joe", "usp_c_old");
    const QString d = row("dbo", "usp_d_plain");
    const QString e = row("dbo", "usp_e_again");
    row("dbo", "usp_f_view", "V");
    addFile(a + ".sp", "CREATE PROCEDURE usp_a_both AS SELECT 1");
    ASSERT_TRUE(bob().CheckOut(a + ".sp", true));
    addFile("joe.usp_c_old.sp", "CREATE PROCEDURE joe.usp_c_old AS SELECT 1");
    addFile("joe.usp_c_old.sp.desc", "old form");
    addFile("usp_d_plain.sp", "CREATE PROCEDURE usp_d_plain AS SELECT 1");
    addFile("900003.sp", "CREATE PROCEDURE dbo.usp_e_again AS SELECT 1");
    addFile("900003.sp.desc", "again");
    addFile("usp_f_view.sp", "CREATE PROCEDURE usp_f_view AS SELECT 1");
    addFile("usp_missing.sp", "CREATE PROCEDURE usp_missing AS SELECT 1");
    addFile("900001.sp", "CREATE PROCEDURE [joe].[usp_gone] AS SELECT 1");
    addFile("900002.sp", "-- names nothing");

    auto coll = collection();
    refresh(*coll);

    EXPECT_EQ(listed(*coll), QStringList({a + "|dbo.usp_a_both|SV|bob", b + "|dbo.usp_b_sqlonly|S-|",
                                          c + "|joe.usp_c_old|SV|", d + "|dbo.usp_d_plain|SV|",
                                          e + "|dbo.usp_e_again|SV|", "900001|joe.usp_gone|-V|",
                                          "900002|.900002|-V|"}));
    for (const QString& kept : {c + ".sp", c + ".sp.desc", d + ".sp", e + ".sp", e + ".sp.desc", QString("usp_f_view.sp"),
                                QString("usp_missing.sp")})
        EXPECT_TRUE(anna().ItemExists(kept)) << qPrintable(kept);
    for (const char* gone : {"joe.usp_c_old.sp", "joe.usp_c_old.sp.desc", "usp_d_plain.sp", "900003.sp"})
        EXPECT_FALSE(anna().ItemExists(gone)) << gone;
    EXPECT_EQ(anna().ItemContent(c + ".sp.desc"), "old form");
    // Five procedures count 10, the eight ".sp" files 8.
    EXPECT_EQ(events.log.first(), "R0/18");
    EXPECT_EQ(events.log.mid(events.log.size() - 2), QStringList({"R18/18", "done"}));
    EXPECT_TRUE(boxes().isEmpty()) << qPrintable(boxes().join("\n"));
}

// The names of store-only files come from their stored texts; the working
// folder is left as it was: no copies, a checked-out file's edits kept.
TEST_F(Reconciliation, StoreOnlyTextsAreReadWithoutTouchingTheWorkingFolder)
{
    addFile("900020.sp", "CREATE PROCEDURE dbo.usp_s1 AS SELECT 1");
    addFile("900021.sp", "CREATE PROCEDURE joe.usp_s2 AS SELECT 1");
    ASSERT_TRUE(anna().CheckOut("900021.sp", true));
    QDir work(annaDir.path());
    ASSERT_TRUE(work.remove("900020.sp"));
    {
        QFile edited(annaFile("900021.sp"));
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write("CREATE PROCEDURE joe.usp_edited AS SELECT 2");
    }

    auto coll = collection();
    refresh(*coll);

    EXPECT_EQ(listed(*coll), QStringList({"900020|dbo.usp_s1|-V|", "900021|joe.usp_s2|-V|anna"}));
    EXPECT_EQ(work.entryList(QDir::Files | QDir::Hidden), QStringList({"900021.sp"}));
    QFile edited(annaFile("900021.sp"));
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    EXPECT_EQ(edited.readAll(), "CREATE PROCEDURE joe.usp_edited AS SELECT 2");
    EXPECT_TRUE(boxes().isEmpty()) << qPrintable(boxes().join("\n"));
}

// A collection kept from run to run follows an object dropped and created
// again outside, and forgets one that is gone from both sides.
TEST_F(Reconciliation, LaterRunsFollowReCreatedObjectsAndDropVanishedOnes)
{
    const QString first = row("dbo", "usp_r");
    addFile(first + ".sp", "CREATE PROCEDURE dbo.usp_r AS SELECT 1");
    auto coll = collection();
    refresh(*coll);
    ASSERT_EQ(listed(*coll), QStringList({first + "|dbo.usp_r|SV|"}));
    const auto held = coll->Item(first);

    drop(first);
    const QString second = row("dbo", "usp_r");
    refresh(*coll);
    EXPECT_EQ(listed(*coll), QStringList({second + "|dbo.usp_r|SV|"}));
    EXPECT_TRUE(anna().ItemExists(second + ".sp"));
    EXPECT_FALSE(anna().ItemExists(first + ".sp"));
    EXPECT_EQ(coll->Item(first, false, true), nullptr);

    // Dropped and deleted: gone. A store-only object stays until its file goes.
    drop(second);
    refresh(*coll);
    EXPECT_EQ(listed(*coll), QStringList({second + "|dbo.usp_r|-V|"}));
    ASSERT_TRUE(anna().RemoveItem(second + ".sp", true));
    refresh(*coll);
    EXPECT_EQ(coll->Count(), 0);
}

// A later run lists the objects in the order a first run gives: the server's
// objects by name, then those only in the store.
TEST_F(Reconciliation, LaterRunsKeepTheOrderOfAFirstRun)
{
    const QString a = row("dbo", "usp_a");
    const QString c = row("dbo", "usp_c");
    addFile("900010.sp", "CREATE PROCEDURE dbo.usp_stored AS SELECT 1");
    auto coll = collection();
    refresh(*coll);
    ASSERT_EQ(listed(*coll), QStringList({a + "|dbo.usp_a|S-|", c + "|dbo.usp_c|S-|", "900010|dbo.usp_stored|-V|"}));

    const QString b = row("dbo", "usp_b");
    refresh(*coll);
    const QStringList expected{a + "|dbo.usp_a|S-|", b + "|dbo.usp_b|S-|", c + "|dbo.usp_c|S-|",
                               "900010|dbo.usp_stored|-V|"};
    EXPECT_EQ(listed(*coll), expected);
    refresh(*coll);
    EXPECT_EQ(listed(*coll), expected);
    auto fresh = collection();
    refresh(*fresh);
    EXPECT_EQ(listed(*fresh), expected);
}

TEST_F(Reconciliation, ProgressCountsRowsTwiceAndFilesOnceAndStopsWhereCancelled)
{
    auto coll = collection();
    refresh(*coll);
    EXPECT_EQ(events.log, QStringList({"R0/0", "done"}));
    EXPECT_EQ(coll->Count(), 0);

    const QString p1 = row("dbo", "usp_p1");
    row("dbo", "usp_p2");
    row("dbo", "usp_p3");
    addFile(p1 + ".sp", "CREATE PROCEDURE usp_p1 AS SELECT 1");
    for (const char* f : {"900011.sp", "900012.sp", "900013.sp"})
        addFile(f, "-- store only");
    events.log.clear();
    refresh(*coll);
    EXPECT_EQ(events.log, QStringList({"R0/10", "R2/10", "R4/10", "R6/10", "R7/10", "R8/10", "R9/10", "R10/10", "done"}));
    ASSERT_EQ(coll->Count(), 6);

    // Cancelled at the first event: nothing read, nothing removed, every flag off.
    events.log.clear();
    events.cancelAt = 0;
    bool cancel = false;
    coll->RefreshList(cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(events.log, QStringList({"R0/10"}));
    EXPECT_EQ(coll->Count(), 6);
    for (const auto& o : coll->NewEnum()) {
        auto v = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
        EXPECT_FALSE(v->InSQL() || v->InVSS()) << qPrintable(v->DBID());
    }

    // SQL Server alone: the store is not read and its own objects go.
    events.cancelAt = -1;
    events.log.clear();
    coll->setCheckSQLOnly(true);
    refresh(*coll);
    EXPECT_EQ(events.log.first(), "R0/6");
    EXPECT_EQ(coll->Count(), 3);
}

// Each type reads its own catalogue rows and files; triggers learn their table.
// The files set their items in file order: a later file naming an object has
// the last word over the object's own file; a cancel keeps what the files
// before it set.
TEST_F(Reconciliation, FilesSetTheirItemsInFileOrderAlsoWhenCancelled)
{
    const QString a = row("dbo", "usp_fa");
    const QString b = row("dbo", "usp_fb");
    for (const QString& id : {a, b}) {
        addFile(id + ".sp", "CREATE PROCEDURE usp_x AS SELECT 1");
        ASSERT_TRUE(bob().CheckOut(id + ".sp", true));
    }
    // Listed after every id; its rename to a's file name is refused.
    addFile("999999999999.sp", "CREATE PROCEDURE dbo.usp_fa AS SELECT 1");
    auto coll = collection();
    refresh(*coll);
    EXPECT_EQ(listed(*coll), QStringList({a + "|dbo.usp_fa|SV|", b + "|dbo.usp_fb|SV|bob"}));

    // Rows R2 and R4, then the first file's event cancels.
    const QString first = a + ".sp" < b + ".sp" ? a : b;
    events.log.clear();
    events.cancelAt = 3;
    bool cancel = false;
    coll->RefreshList(cancel);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(events.log, QStringList({"R0/7", "R2/7", "R4/7", "R5/7"}));
    EXPECT_EQ(listed(*coll), first == a ? QStringList({a + "|dbo.usp_fa|SV|bob", b + "|dbo.usp_fb|S-|"})
                                        : QStringList({a + "|dbo.usp_fa|S-|", b + "|dbo.usp_fb|SV|bob"}));
}

TEST_F(Reconciliation, EachTypeListsItsOwnObjects)
{
    const QString orders = sql->GetObjectID("Orders", "dbo");
    const QString v = row("dbo", "vw_one", "V");
    const QString f = row("dbo", "fn_one", "FN");
    const QString t = row("dbo", "trg_one", "TR", orders.toLongLong());
    row("dbo", "usp_other");
    addFile(v + ".vw", "CREATE VIEW vw_one AS SELECT 1 AS x");
    addFile("900021.udf", "CREATE FUNCTION dbo.fn_gone() RETURNS int AS BEGIN RETURN 1 END");

    auto views = collection<TAVROViews>();
    refresh(*views);
    EXPECT_EQ(listed(*views), QStringList({v + "|dbo.vw_one|SV|"}));
    auto functions = collection<TAVROUserDefinedFunctions>();
    refresh(*functions);
    EXPECT_EQ(listed(*functions), QStringList({f + "|dbo.fn_one|S-|", "900021|dbo.fn_gone|-V|"}));
    auto triggers = collection<TAVROTriggers>();
    refresh(*triggers);
    ASSERT_EQ(listed(*triggers), QStringList({t + "|dbo.trg_one|S-|"}));
    EXPECT_EQ(std::dynamic_pointer_cast<TAVROTrigger>(triggers->Item(t))->ParentTableDBID(), orders);
}

// Objects shipped with the server (category 2; the functions' list holds them)
// and objects whose owner has no user row are listed, but a file is never
// matched to them by name: its older name stays, and a store-only object
// naming one stays store-only, on the first run as on later ones.
TEST_F(Reconciliation, ShippedAndOwnerlessObjectsAreListedButNotFoundByName)
{
    auto set = [&](const QString& id, const char* column, int value) {
        dbserver::Server server(serverFolder());
        auto s = server.connect(connectionString());
        s->db().exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE id = %4")
                         .arg(s->catalog().table("sysobjects"), QLatin1String(column))
                         .arg(value)
                         .arg(id));
        s->close();
    };
    const QString shipped = row("dbo", "fn_shipped", "FN");
    set(shipped, "category", 2);
    const QString plain = row("dbo", "fn_plain", "FN");
    addFile("dbo.fn_shipped.udf", "CREATE FUNCTION dbo.fn_shipped() RETURNS int AS BEGIN RETURN 1 END");
    addFile("900041.udf", "CREATE FUNCTION dbo.fn_shipped() RETURNS int AS BEGIN RETURN 2 END");
    auto functions = collection<TAVROUserDefinedFunctions>();
    for (int run = 0; run < 2; ++run) {
        refresh(*functions);
        EXPECT_EQ(listed(*functions), QStringList({plain + "|dbo.fn_plain|S-|", shipped + "|dbo.fn_shipped|S-|",
                                                   "900041|dbo.fn_shipped|-V|"}))
            << run;
    }
    EXPECT_TRUE(anna().ItemExists("dbo.fn_shipped.udf"));

    const QString ownerless = row("dbo", "usp_ownerless");
    set(ownerless, "uid", 77);
    addFile("usp_ownerless.sp", "CREATE PROCEDURE usp_ownerless AS SELECT 1");
    addFile("900042.sp", "CREATE PROCEDURE dbo.usp_ownerless AS SELECT 1");
    auto procedures = collection();
    for (int run = 0; run < 2; ++run) {
        refresh(*procedures);
        EXPECT_EQ(listed(*procedures), QStringList({ownerless + "|.usp_ownerless|S-|", "900042|dbo.usp_ownerless|-V|"}))
            << run;
    }
    EXPECT_TRUE(anna().ItemExists("usp_ownerless.sp"));
}

} // namespace

namespace {

// The server is asked the same few questions however many objects there are.
TEST_F(Reconciliation, ServerRoundTripsDoNotGrowWithTheObjects)
{
    auto factory = std::make_shared<CountingFactory>();
    dbclient::setEmbeddedFactory(factory);
    sql->CloseConnection();
    ASSERT_EQ(sql->OpenConnection({}, {}, {}, {}, -1, true), "");
    auto coll = collection();
    int id = 0;
    auto grow = [&](int count) {
        for (int i = 0; i < count; ++i, ++id) {
            const QString name = QStringLiteral("usp_n%1").arg(id);
            const QString rowId = row("dbo", name);
            if (i % 2 == 0)
                addFile(rowId + ".sp", "CREATE PROCEDURE " + name + " AS SELECT 1");
        }
        // A store-only object named without an owner.
        addFile(QStringLiteral("%1.sp").arg(910000 + id), QStringLiteral("CREATE PROCEDURE gone%1 AS SELECT 1").arg(id));
    };
    auto batchesOfAListing = [&] {
        factory->batches = 0;
        const auto nodes = coll->GetItemInfo(true);
        EXPECT_EQ(nodes->Count(), coll->Count());
        return factory->batches;
    };
    grow(3);
    const int few = batchesOfAListing();
    grow(30);
    EXPECT_EQ(batchesOfAListing(), few);
    EXPECT_EQ(coll->Count(), 35);
    EXPECT_LE(few, 3);
}

} // namespace
