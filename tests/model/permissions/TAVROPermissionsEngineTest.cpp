// Permissions read from and saved to the embedded server: what is read is what
// the server holds, and saving writes the states back without losing grantable
// or column-level grants, also onto an object that replaces the old one.
#include "core/TAVROSQL.h"
#include "ReadPermissions.h"
#include "model/TAVROPermissions.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace permtest;

namespace {

class PermissionsEngine : public ::testing::Test {
protected:
    // Built once for the suite in a temporary folder: database Shop, three logins (one with a
    // quote), a user for each matched by its sid from syslogins, and the roles sales and "p]q"
    // (one with a bracket). All tests share this server, so the objects each test creates stay;
    // every test uses its own object names.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        dbserver::Server server(folder());
        server.init("Sa#Secret1");
        server.createDatabase("Shop");
        for (const char* login : {"joe", "bob", "O'Brien"})
            server.createLogin(login, "pw#1", false, false, "Shop");
        // A trusted connection is used to add the users and roles through the catalogue.
        auto s = server.connect(windowsLogin());
        dbserver::Catalog& cat = s->catalog();
        for (const char* login : {"joe", "bob", "O'Brien"}) {
            const QByteArray sid = s->db()
                                       .scalar("SELECT sid FROM main.syslogins WHERE name = ?", QString(login))
                                       .toByteArray();
            cat.addUser(login, sid);
        }
        cat.addRole("sales");
        cat.addRole("p]q");
        s->close();
    }
    // Dropping the folder removes the server's files.
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        // Every test gets a fresh session factory and its own open connection. An empty return
        // from OpenConnection means success; the ASSERT stops the test otherwise.
        dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
        conn->setServer("embedded:" + folder());
        conn->setDatabase("Shop");
        ASSERT_EQ(conn->OpenConnection({}, {}, {}, {}, -1, true), "");
    }
    void TearDown() override
    {
        conn->CloseConnection();
        dbclient::setEmbeddedFactory(nullptr);
    }

    static QString folder() { return s_dir->path() + "/server"; }
    static dbclient::ConnectionString windowsLogin()
    {
        dbclient::ConnectionString cs;
        cs.set("Server", "embedded:" + folder());
        cs.set("Database", "Shop");
        cs.set("Trusted_Connection", "yes");
        return cs;
    }

    // Runs the statements; the first refusal fails the test.
    void exec(const QStringList& statements)
    {
        // Each statement is run and caught on its own, so later ones still run and every refusal
        // is reported with its text.
        for (const QString& s : statements) {
            try {
                conn->ExecuteSQL(s);
            } catch (const dbclient::Error& e) {
                ADD_FAILURE() << s.toStdString() << ": " << e.what();
            }
        }
    }
    QString table(const QString& owner, const QString& name)
    {
        // Owner and name go through QuoteName, so a name such as "Odd]'s" becomes [Odd]]'s]. The
        // id, name and price columns serve the column-grant test.
        exec({"CREATE TABLE " + TAVROSQL::QuoteName(owner) + "." + TAVROSQL::QuoteName(name)
              + " (id int, name varchar(20), price money)"});
        return objectId(owner, name);
    }
    // By exact name: the connection's own look-up does not take names with brackets in them.
    QString objectId(const QString& owner, const QString& name)
    {
        // A missing recordset or no match gives an empty id.
        auto rs = conn->OpenRecordset("SELECT so.id FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid "
                                      "WHERE so.name =" + TAVROSQL::sqlFMTOUT(name, sqlText)
                                      + " AND su.name =" + TAVROSQL::sqlFMTOUT(owner, sqlText));
        return rs && !rs->Eof() ? rs->Fields("id").toString() : QString();
    }

    std::shared_ptr<TAVROPermissions> read(const QString& id, bool quick, int show = 0, Mode mode = AllPrivileges)
    {
        return readPermissions(conn, id, quick, show, mode);
    }

    // The server's own rows for one principal: "ProtectType|Action|Column", sorted.
    QStringList protects(const QString& object, const QString& principal)
    {
        QStringList out;
        try {
            // Any dbclient::Error gives an empty list. Fields are trimmed before joining, and
            // sorting makes comparisons independent of the server's row order.
            auto rs = conn->OpenRecordset("EXECUTE sp_helprotect " + TAVROSQL::sqlFMTOUT(object, sqlText, true)
                                          + TAVROSQL::sqlFMTOUT(principal, sqlText));
            for (; rs && !rs->Eof(); rs->MoveNext())
                out << rs->Fields("ProtectType").toString().trimmed() + "|" + rs->Fields("Action").toString().trimmed()
                           + "|" + rs->Fields("Column").toString().trimmed();
        } catch (const dbclient::Error&) {
            // no rows
        }
        out.sort();
        return out;
    }

    // Static because SetUpTestSuite and TearDownTestSuite are static.
    static std::unique_ptr<QTemporaryDir> s_dir;
    ui::ScopedScriptedService ui;
    std::shared_ptr<TAVROSQL> conn = std::make_shared<TAVROSQL>();
};

std::unique_ptr<QTemporaryDir> PermissionsEngine::s_dir;

} // namespace

TEST_F(PermissionsEngine, ReadsWhatTheServerHolds)
{
    const QString id = table("dbo", "Orders");
    exec({"GRANT SELECT ON dbo.Orders TO sales", "DENY DELETE ON dbo.Orders TO bob",
          "GRANT INSERT ON dbo.Orders TO bob"});

    // The full list (quick false) holds public, the user-defined roles, dbo and every user, but
    // none of the fixed database roles. A state reads 1 for a grant and 2 for a deny, as with
    // sales' select and bob's delete.
    auto full = read(id, false);
    QStringList names;
    for (const auto& e : *full)
        names << e->Name();
    for (const char* listed : {"public", "sales", "p]q", "dbo", "joe", "bob", "O'Brien"})
        EXPECT_TRUE(names.contains(listed)) << listed << " in " << names.join(", ").toStdString();
    for (const char* fixedRole : {"db_owner", "db_datareader", "db_denydatawriter"})
        EXPECT_FALSE(names.contains(fixedRole)) << fixedRole;
    EXPECT_TRUE(full->Item("public")->IsRole());
    EXPECT_FALSE(full->Item("public")->HasAnyPermissionSet());
    EXPECT_TRUE(full->Item("dbo")->IsOwner());
    EXPECT_FALSE(full->Item("joe")->IsOwner());
    EXPECT_EQ(full->Item("sales")->HasSelect(), 1);
    EXPECT_EQ(full->Item("bob")->HasDelete(), 2);
    EXPECT_EQ(full->Item("bob")->HasInsert(), 1);

    struct Case {
        int show;
        QStringList names;
    };
    // The quick list holds only principals with a permission set. show 0 gives both bob and sales,
    // 1 gives only the role sales, and 2 gives only the user bob.
    for (const Case& c : {Case{0, {"bob", "sales"}}, Case{1, {"sales"}}, Case{2, {"bob"}}}) {
        auto quick = read(id, true, c.show);
        QStringList got;
        for (const auto& e : *quick)
            got << e->Name();
        got.sort();
        EXPECT_EQ(got, c.names) << c.show;
    }
    EXPECT_TRUE(read(id, true)->Item("sales")->IsRole());
    EXPECT_FALSE(read(id, true)->Item("bob")->IsRole());
}

TEST_F(PermissionsEngine, SaveMakesTheServerHoldTheStates)
{
    const QString id = table("dbo", "Items");
    exec({"GRANT SELECT ON dbo.Items TO sales", "DENY DELETE ON dbo.Items TO bob"});
    auto p = read(id, false);
    p->Item("sales")->setHasSelect(0);
    p->Item("bob")->setHasDelete(0);
    p->Item("bob")->setHasInsert(1);
    p->Item("O'Brien")->setHasUpdate(2);
    // Even after this change, Save writes no statement for dbo, so the owner keeps no rows. The
    // revoked entries leave none either.
    p->Item("dbo")->setHasSelect(2); // the owner is never given a statement
    EXPECT_TRUE(p->Save());

    EXPECT_EQ(protects("[dbo].[Items]", "sales"), QStringList());
    // An object-level Insert reads back with column "." while Update and Select read "(All+New)".
    EXPECT_EQ(protects("[dbo].[Items]", "bob"), QStringList({"Grant|Insert|."}));
    EXPECT_EQ(protects("[dbo].[Items]", "O'Brien"), QStringList({"Deny|Update|(All+New)"}));
    EXPECT_EQ(protects("[dbo].[Items]", "dbo"), QStringList());
}

TEST_F(PermissionsEngine, GrantableGrantSurvivesSaveAndCanBeTakenAway)
{
    const QString id = table("dbo", "Prices");
    exec({"GRANT SELECT ON dbo.Prices TO sales WITH GRANT OPTION"});
    auto p = read(id, true);
    EXPECT_EQ(p->Item("sales")->HasSelect(), 1);
    // A grant made WITH GRANT OPTION reads as 1 with the option flag set.
    EXPECT_TRUE(p->Item("sales")->WithGrantOption(Privilege::Select));

    // Saving it unchanged keeps Grant_WGO. Setting it to 0 and saving removes the grantable grant
    // without throwing.
    EXPECT_TRUE(p->Save());
    EXPECT_EQ(protects("[dbo].[Prices]", "sales"), QStringList({"Grant_WGO|Select|(All+New)"}));

    p->Item("sales")->setHasSelect(0);
    EXPECT_NO_THROW(p->Save());
    EXPECT_EQ(protects("[dbo].[Prices]", "sales"), QStringList());
}

TEST_F(PermissionsEngine, ColumnGrantsAreNotWidened)
{
    const QString id = table("dbo", "Stock");
    try {
        // If the embedded server reports column grants as unsupported, the test is skipped; any
        // other error is rethrown.
        conn->ExecuteSQL("GRANT UPDATE ON dbo.Stock (name) TO bob");
    } catch (const dbclient::Error& e) {
        if (e.description().contains("not supported by the embedded server"))
            GTEST_SKIP() << "column permissions not available in the embedded server";
        throw;
    }
    exec({"DENY SELECT ON dbo.Stock (price) TO sales"});
    auto p = read(id, false);
    // After reading, both privileges are flagged as column-level. Save must keep them on name and
    // price alone, with no whole-table statement.
    EXPECT_TRUE(p->Item("bob")->HasColumnPermissions(Privilege::Update));
    EXPECT_TRUE(p->Item("sales")->HasColumnPermissions(Privilege::Select));
    EXPECT_TRUE(p->Save());
    EXPECT_EQ(protects("[dbo].[Stock]", "bob"), QStringList({"Grant|Update|name"}));
    EXPECT_EQ(protects("[dbo].[Stock]", "sales"), QStringList({"Deny|Select|price"}));
}

TEST_F(PermissionsEngine, PermissionsCarriedOverToTheObjectThatReplacesIt)
{
    // The names hold ] and ', and the two objects differ only by " 2", so quoting must double
    // every ].
    const QString oldId = table("joe", "Odd]'s");
    const QString newId = table("joe", "Odd]'s 2");
    exec({"GRANT SELECT ON [joe].[Odd]]'s] TO [p]]q] WITH GRANT OPTION", "DENY INSERT ON [joe].[Odd]]'s] TO [O'Brien]"});
    EXPECT_TRUE(read(oldId, false)->Item("joe")->IsOwner());
    auto p = read(oldId, true);
    // Each script statement ends with "\r\n", and the ] in the object name appears doubled.
    EXPECT_TRUE(p->CreateScript().contains("DENY INSERT ON [joe].[Odd]]'s] TO [O'Brien]\r\n"));

    // Pointing the list at the new id makes Save write the old object's states onto the
    // replacement.
    p->setDatabaseID(newId);
    EXPECT_TRUE(p->Save());
    EXPECT_EQ(protects("[joe].[Odd]]'s 2]", "p]q"), QStringList({"Grant_WGO|Select|(All+New)"}));
    EXPECT_EQ(protects("[joe].[Odd]]'s 2]", "O'Brien"), QStringList({"Deny|Insert|."}));
}

TEST_F(PermissionsEngine, StoredProcedureHasOnlyExecute)
{
    exec({"CREATE PROCEDURE dbo.usp_Perm AS SELECT 1", "GRANT EXECUTE ON dbo.usp_Perm TO sales"});
    const QString id = objectId("dbo", "usp_Perm");
    // In ExecuteOnly mode the script has exactly one line: sales' EXECUTE.
    auto p = read(id, true, 0, ExecuteOnly);
    EXPECT_EQ(p->Item("sales")->HasExecute(), 1);
    EXPECT_EQ(p->CreateScript(), "GRANT EXECUTE ON [dbo].[usp_Perm] TO [sales]\r\n");
    p->Item("sales")->setHasExecute(2);
    EXPECT_TRUE(p->Save());
    EXPECT_EQ(protects("[dbo].[usp_Perm]", "sales"), QStringList({"Deny|Execute|."}));
}

// Each kind of function takes the rights the server allows for it; what the
// server holds is read whole and written back without a refused statement,
// and dbo is never a grantee, whoever owns the object.
TEST_F(PermissionsEngine, FunctionsTakeTheRightsOfTheirKind)
{
    struct Case {
        const char* kind;
        QString create;
        QString grant;
        QStringList privileges; // statement order
        QString granted;        // the protect row read back for sales
    };
    const Case cases[] = {
        {"scalar", "CREATE FUNCTION joe.fn_Scalar () RETURNS int AS BEGIN RETURN 1 END",
         "GRANT REFERENCES ON joe.fn_Scalar TO sales", {"EXECUTE", "REFERENCES"}, "Grant|References|."},
        {"inline", "CREATE FUNCTION joe.fn_Inline () RETURNS TABLE AS RETURN (SELECT 1 AS x)",
         "GRANT SELECT ON joe.fn_Inline TO sales", {"SELECT", "INSERT", "UPDATE", "DELETE", "REFERENCES"},
         "Grant|Select|(All+New)"},
        {"multi-statement",
         "CREATE FUNCTION joe.fn_Multi () RETURNS @t TABLE (x int) AS BEGIN INSERT @t VALUES (1) RETURN END",
         "GRANT SELECT ON joe.fn_Multi TO sales", {"SELECT", "REFERENCES"}, "Grant|Select|(All+New)"},
    };
    for (const Case& c : cases) {
        exec({c.create, c.grant});
        // The third word of the create text is the qualified name, e.g. "joe.fn_Scalar", and
        // section('.', 1) gives "fn_Scalar".
        const QString name = c.create.section(u' ', 2, 2);
        const QString id = objectId("joe", name.section(u'.', 1));
        // The engine's mode for functions is execute and references; the kind decides.
        auto p = read(id, false, 0, ExecAndRef);
        const QString script = p->CreateScript();
        QStringList privileges;
        // Each line ending "TO [sales]" is a statement whose second word is the privilege, e.g.
        // "GRANT REFERENCES ON ..." gives REFERENCES. The collected words therefore give the
        // kind's privileges in statement order.
        for (const QString& line : script.split("\r\n", Qt::SkipEmptyParts))
            if (line.endsWith("TO [sales]"))
                privileges << line.section(u' ', 1, 1);
        EXPECT_EQ(privileges, c.privileges) << c.kind;
        // Neither dbo nor the owner joe may appear as a grantee, though both are in the list.
        EXPECT_FALSE(script.contains("TO [dbo]")) << c.kind;
        EXPECT_FALSE(script.contains("TO [joe]")) << c.kind;
        EXPECT_TRUE(p->Item("dbo")->IsOwner()) << c.kind;
        // Every statement is one the server takes, and nothing changes.
        EXPECT_NO_THROW(EXPECT_TRUE(p->Save())) << c.kind;
        EXPECT_EQ(protects("[joe].[" + name.section(u'.', 1) + "]", "sales"), QStringList{c.granted}) << c.kind;
    }
}

// Many objects read together, by type, give each object's list as reading it
// alone gives: a few ids a statement, and past a few hundred the whole
// catalogue at once; an id of no object gives an empty list.
TEST_F(PermissionsEngine, ReadManyGivesWhatEachObjectReadAloneGives)
{
    const QString tableId = table("dbo", "Shipments");
    exec({"CREATE PROCEDURE joe.usp_Ship AS SELECT 1", "GRANT SELECT ON dbo.Shipments TO sales",
          "DENY DELETE ON dbo.Shipments TO bob", "GRANT EXECUTE ON joe.usp_Ship TO [p]]q]",
          "DENY EXECUTE ON joe.usp_Ship TO joe"});
    const QString procedureId = objectId("joe", "usp_Ship");
    const QString tableAlone = read(tableId, false)->CreateScript();
    const QString procedureAlone = read(procedureId, false, 0, ExecuteOnly)->CreateScript();
    ASSERT_TRUE(tableAlone.contains("DENY DELETE ON [dbo].[Shipments] TO [bob]"));
    ASSERT_TRUE(procedureAlone.contains("GRANT EXECUTE ON [joe].[usp_Ship] TO [p]]q]"));

    // 0, 3 and 600 ids of no object are added to the procedure request. 600 passes the few-hundred
    // mark, so the whole-catalogue read is also compared with the per-statement read.
    for (const int missing : {0, 3, 600}) {
        QStringList procedures{procedureId};
        for (int i = 0; i < missing; ++i)
            procedures << QString::number(900000000 + i);
        // The first request is the table in all-privileges mode. The second is the procedures with
        // the flag that the ScriptMany cases below use for execute only.
        const auto read = TAVROPermissions::ReadMany(conn, {{{tableId}, false, false}, {procedures, true, false}});
        ASSERT_EQ(read.size(), 2);
        EXPECT_EQ(read[0].value(tableId)->CreateScript(), tableAlone) << missing;
        EXPECT_EQ(read[1].value(procedureId)->CreateScript(), procedureAlone) << missing;
        // Each requested id gets its own entry, even one with no object: 601 entries when 600 are
        // missing.
        EXPECT_EQ(read[1].size(), missing + 1);
        // An id of no object gives a list with Count 0. With none missing, the last id is the
        // procedure itself, so it is compared with its own count.
        EXPECT_EQ(read[1].value(procedures.last())->Count(), missing > 0 ? 0 : read[1].value(procedureId)->Count());
    }
}

// The statements written straight from the rows read for many objects are
// CreateScript's on the list ReadMany reads for each: grantable grants, denies,
// the owner and dbo left out, the kind's privileges over the request's mode,
// the names given (or the catalogue's when one is missing), none for an id of
// no object.
TEST_F(PermissionsEngine, ScriptManyWritesWhatCreateScriptWritesOnReadMany)
{
    const QString tableId = table("joe", "Ledger]s");
    exec({"CREATE PROCEDURE bob.usp_Post AS SELECT 1", "CREATE FUNCTION joe.fn_Rate () RETURNS int AS BEGIN RETURN 1 END",
          "GRANT SELECT ON [joe].[Ledger]]s] TO [p]]q] WITH GRANT OPTION", "DENY INSERT ON [joe].[Ledger]]s] TO [O'Brien]",
          "GRANT UPDATE ON [joe].[Ledger]]s] TO sales", "GRANT EXECUTE ON bob.usp_Post TO sales WITH GRANT OPTION",
          "DENY EXECUTE ON bob.usp_Post TO joe", "GRANT REFERENCES ON joe.fn_Rate TO bob"});
    const QString procedureId = objectId("bob", "usp_Post");
    const QString functionId = objectId("joe", "fn_Rate");
    struct Case {
        QString id;
        QString name;
        QString owner;
        int request; // 0 all privileges, 1 execute only
        QString holds; // a statement the script must hold ("" for none at all)
    };
    const Case cases[] = {
        {tableId, "Ledger]s", "joe", 0, "GRANT SELECT ON [joe].[Ledger]]s] TO [p]]q] WITH GRANT OPTION\r\n"},
        {tableId, "Renamed", "joe", 0, "DENY INSERT ON [joe].[Renamed] TO [O'Brien]\r\n"},
        {tableId, "", "joe", 0, "REVOKE DELETE ON [joe].[Ledger]]s] TO [sales]\r\n"},
        {procedureId, "usp_Post", "bob", 1, "GRANT EXECUTE ON [bob].[usp_Post] TO [sales] WITH GRANT OPTION\r\n"},
        {procedureId, "usp_Post", "", 1, "DENY EXECUTE ON [bob].[usp_Post] TO [joe]\r\n"},
        {functionId, "fn_Rate", "joe", 1, "GRANT REFERENCES ON [joe].[fn_Rate] TO [bob]\r\n"},
        {"900000001", "Gone", "dbo", 1, ""},
    };
    // Request 0 is all privileges and request 1 is execute only. Ids, names and owners are
    // appended in case order, so each request's scripts follow that order and at[] walks them.
    QList<TAVROPermissions::ScriptRequest> requests{{{{}, false, false}, {}, {}}, {{{}, true, false}, {}, {}}};
    for (const Case& c : cases) {
        requests[c.request].objects.ids << c.id;
        requests[c.request].names << c.name;
        requests[c.request].owners << c.owner;
    }
    const auto scripts = TAVROPermissions::ScriptMany(conn, requests);
    const auto lists = TAVROPermissions::ReadMany(conn, {requests[0].objects, requests[1].objects});
    ASSERT_EQ(scripts.size(), 2);
    qsizetype at[2] = {0, 0};
    for (const Case& c : cases) {
        const QString script = scripts[c.request].value(at[c.request]++);
        // CreateScript is given the same name and owner overrides, so an empty one falls back to
        // the catalogue's, as with "Ledger]s" or bob.
        EXPECT_EQ(script, lists[c.request].value(c.id)->CreateScript(c.name, c.owner)) << (c.id + " " + c.name).toStdString();
        if (c.holds.isEmpty())
            EXPECT_TRUE(script.isEmpty()) << c.id.toStdString();
        else
            EXPECT_TRUE(script.contains(c.holds)) << (c.id + " " + c.name + ": " + script).toStdString();
        EXPECT_FALSE(script.contains("TO [dbo]")) << c.id.toStdString();
        // The owner check applies only when an owner is given.
        EXPECT_FALSE(script.contains(" TO [" + c.owner + "]") && !c.owner.isEmpty()) << c.id.toStdString();
    }
    // A request with no ids yields nothing: value(0) is empty whether the result has no entry or
    // an empty one.
    EXPECT_TRUE(TAVROPermissions::ScriptMany(conn, {{{{}, true, false}, {}, {}}}).value(0).isEmpty());
}
