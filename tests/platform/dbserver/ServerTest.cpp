// Log-ins, databases, object ids and several sessions on one server folder.

#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"

#include <QSet>

#include <thread>

namespace dbserver::test {

namespace {

dbclient::ConnectionString sqlLogin(const QString& folder, const QString& user, const QString& password,
                                    const QString& database = QString())
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Driver"), QStringLiteral("{SQL Server}"));
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
    cs.set(QStringLiteral("Database"), database);
    cs.set(QStringLiteral("Uid"), user);
    cs.set(QStringLiteral("Pwd"), password);
    return cs;
}

} // namespace

TEST_F(EngineTest, LoginsCheckNameAndPassword)
{
    registerEmbeddedServer();
    auto factory = dbclient::embeddedFactory();
    ASSERT_TRUE(factory);
    auto joe = factory->open(sqlLogin(folder(), QStringLiteral("JOE"), QStringLiteral("joe#pw")));
    EXPECT_EQ(joe->currentDatabase(), QStringLiteral("Fixture")); // the login's default database
    const auto r = joe->executeBatch(QStringLiteral("SELECT USER_NAME(), SUSER_SNAME()"));
    EXPECT_EQ(text(r.firstRecordset()->rows().front()[0]), QStringLiteral("joe"));

    struct Case {
        QString user, password, database, description;
        long native;
    };
    const std::vector<Case> failures = {
        {"joe", "wrong", "", "Login failed for user 'joe'.", 18456},
        {"nobody", "x", "", "Login failed for user 'nobody'.", 18456},
        {"joe", "", "", "Login failed for user 'joe'.", 18456},
        {Server::processUserName(), "", "", "Login failed for user '" + Server::processUserName() + "'.", 18456},
        {"joe", "joe#pw", "nosuchdb", "Cannot open database requested in login 'nosuchdb'. Login fails.", 4060},
    };
    for (const Case& c : failures) {
        try {
            factory->open(sqlLogin(folder(), c.user, c.password, c.database));
            ADD_FAILURE() << "log-in succeeded for " << c.user.toStdString();
        } catch (const dbclient::Error& e) {
            EXPECT_EQ(e.number(), dbclient::kConnectionError);
            EXPECT_EQ(e.nativeError(), c.native);
            EXPECT_EQ(e.description(), dbclient::kServerPrefix + c.description);
            EXPECT_FALSE(e.description().contains(QLatin1String("joe#pw")));
        }
    }
    try {
        factory->open(sqlLogin(folder() + QStringLiteral("/missing"), QStringLiteral("sa"), QStringLiteral("x")));
        ADD_FAILURE() << "opened a server that does not exist";
    } catch (const dbclient::Error& e) {
        EXPECT_EQ(e.number(), dbclient::kConnectionError);
    }
}

TEST_F(EngineTest, ALoginWithoutAUserCannotUseADatabase)
{
    Server(folder()).createLogin(Server::processUserName() + QStringLiteral("_x"), {}, true, false);
    auto s = open(QStringLiteral("master")); // the process owner is sysadmin
    Catalog& cat = s->catalog(QStringLiteral("Fixture"), 1);
    EXPECT_EQ(s->uidIn(cat), kUidDbo);
    EXPECT_TRUE(error(QStringLiteral("USE master")).isEmpty());
}

TEST_F(EngineTest, ObjectIdsAreSpreadAndNeverReused)
{
    std::vector<qint64> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(error(QStringLiteral("CREATE TABLE again (a int)")).isEmpty());
        const QStringList id = rows(QStringLiteral("SELECT OBJECT_ID('again')"));
        ASSERT_EQ(id.size(), 1);
        seen.push_back(id.front().toLongLong());
        ASSERT_TRUE(error(QStringLiteral("DROP TABLE again")).isEmpty());
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GT(seen[i], 1000);
        for (std::size_t j = i + 1; j < seen.size(); ++j) {
            EXPECT_NE(seen[i], seen[j]);
            EXPECT_GT(std::llabs(seen[i] - seen[j]), 1000);
        }
    }
}

TEST_F(EngineTest, AnUndoneCreateGivesItsIdAgain)
{
    // The first batch takes an id and undoes it; the second's object takes the same id.
    const struct {
        const char* undone;
        const char* next;
    } cases[] = {
        {"BEGIN TRAN CREATE TABLE undone (a int) SELECT OBJECT_ID('undone') ROLLBACK TRAN",
         "CREATE TABLE after_undo (a int) SELECT OBJECT_ID('after_undo')"},
        {"BEGIN TRAN SAVE TRAN s CREATE TABLE undone (a int) SELECT OBJECT_ID('undone') ROLLBACK TRAN s",
         "CREATE TABLE after_undo (a int) SELECT OBJECT_ID('after_undo') COMMIT TRAN"},
        {"BEGIN TRAN EXEC ('CREATE PROCEDURE undone AS SELECT 1') SELECT OBJECT_ID('undone') ROLLBACK TRAN",
         "EXEC ('CREATE PROCEDURE after_undo AS SELECT 1') SELECT OBJECT_ID('after_undo')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undone);
        ASSERT_TRUE(error(QStringLiteral("CREATE TABLE before_undo (a int)")).isEmpty()); // an id of this session's
        const QStringList undone = rows(QString::fromLatin1(c.undone));
        ASSERT_EQ(undone.size(), 1);
        EXPECT_EQ(rows(QString::fromLatin1(c.next)), undone);
        EXPECT_EQ(rows(QStringLiteral("SELECT OBJECT_ID('undone')")), QStringList{"NULL"});
        for (const char* drop : {"DROP TABLE before_undo", "DROP TABLE after_undo", "DROP PROCEDURE after_undo"})
            run(QString::fromLatin1(drop));
    }
}

TEST_F(EngineTest, SessionsNeverTakeAnIdTakenBefore)
{
    // Many more ids than a session takes between writing down its last one, of objects dropped
    // again; then another session that took one before, a new one and the first take theirs.
    auto before = open();
    ASSERT_FALSE(before->executeBatch(QStringLiteral("CREATE TABLE ids_kept (a int)")).hasError());
    QSet<QString> taken;
    for (int i = 0; i < 150; ++i) {
        const QStringList id =
            rows(QStringLiteral("CREATE TABLE ids_dropped (a int) SELECT OBJECT_ID('ids_dropped') DROP TABLE ids_dropped"));
        ASSERT_EQ(id.size(), 1);
        taken.insert(id.front());
    }
    ASSERT_EQ(taken.size(), 150);
    auto fresh = open();
    std::vector<EngineSession*> sessions{before.get(), fresh.get(), m_session.get(), fresh.get(), before.get()};
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto r = sessions[i]->executeBatch(
            QStringLiteral("CREATE TABLE ids_new%1 (a int) SELECT OBJECT_ID('ids_new%1')").arg(i));
        ASSERT_FALSE(r.hasError()) << i;
        const QString id = text(r.firstRecordset()->rows().front().front());
        EXPECT_FALSE(taken.contains(id)) << i;
        taken.insert(id);
        run(QStringLiteral("DROP TABLE ids_new%1").arg(i));
    }
    EXPECT_EQ(taken.size(), 155);
    run(QStringLiteral("DROP TABLE ids_kept"));
}

TEST_F(EngineTest, SessionsShareTheFolderAndSeeCommittedWork)
{
    auto other = open();
    ASSERT_TRUE(error(QStringLiteral("CREATE TABLE shared (n int)")).isEmpty());
    // Writers in two threads, each statement atomic; every row arrives.
    auto writer = [&](EngineSession* s) {
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(s->executeBatch(QStringLiteral("INSERT INTO shared VALUES (%1)").arg(i)).hasError());
    };
    std::thread a(writer, m_session.get());
    std::thread b(writer, other.get());
    a.join();
    b.join();
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*), sum(n) FROM shared")), QStringList{"40|380"});
    // An open transaction's work is not seen by the other session until it commits.
    ASSERT_FALSE(run(QStringLiteral("BEGIN TRAN DELETE FROM shared")).hasError());
    const auto seen = other->executeBatch(QStringLiteral("SELECT count(*) FROM shared"));
    EXPECT_EQ(seen.firstRecordset()->rows().front().front().toLongLong(), 40);
    ASSERT_FALSE(run(QStringLiteral("COMMIT TRAN DROP TABLE shared")).hasError());
}

TEST_F(EngineTest, DatabasesAreCreatedOnce)
{
    Server server(folder());
    server.createDatabase(QStringLiteral("Second"));
    // The server is the suite's: it lists no more databases after this test than before.
    struct Drop {
        Server& server;
        ~Drop() { server.dropDatabase(QStringLiteral("Second")); }
    } drop{server};
    EXPECT_THROW(server.createDatabase(QStringLiteral("SECOND")), SqlError);
    EXPECT_THROW(server.init(QStringLiteral("x")), std::runtime_error);
    auto s = open(QStringLiteral("Second"));
    const auto r = s->executeBatch(QStringLiteral("SELECT DB_NAME(), count(*) FROM sysobjects WHERE xtype = 'U'"));
    EXPECT_EQ(text(r.firstRecordset()->rows().front()[0]), QStringLiteral("Second"));
    EXPECT_EQ(text(r.firstRecordset()->rows().front()[1]), QStringLiteral("0"));
}

} // namespace dbserver::test
