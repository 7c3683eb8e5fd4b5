// Rights enforced on every statement as the server enforces them: object
// permissions granted or denied directly, through a role or to public (DENY
// over GRANT), ownership chains, column permissions, the fixed database roles
// and statement permissions. joe is a plain user and a member of Readers.

#include "EngineFixture.h"

namespace dbserver::test {

namespace {

// "number:text" of the first error, "" when there is none.
QString outcome(const dbclient::BatchResult& r)
{
    const auto* e = r.firstError();
    return e ? QStringLiteral("%1:%2").arg(e->number).arg(e->text) : QString();
}

QString denied(const char* privilege, const char* object)
{
    return QStringLiteral("229:%1 permission denied on object '%2', database 'Fixture', owner 'dbo'.")
        .arg(QLatin1String(privilege), QLatin1String(object));
}

QString columnDenied(const char* privilege, const char* column)
{
    return QStringLiteral("230:%1 permission denied on column '%2' of object 'rt', database 'Fixture', owner 'dbo'.")
        .arg(QLatin1String(privilege), QLatin1String(column));
}

} // namespace

class RightsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_EQ(error(QStringLiteral("CREATE TABLE dbo.rt (a int, b int)\r\nINSERT INTO dbo.rt VALUES (1, 2)")), QString());
        ASSERT_EQ(error(QStringLiteral("CREATE PROCEDURE dbo.rp AS SELECT 1")), QString());
        joe = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"));
    }
    void TearDown() override
    {
        joe.reset();
        run(QStringLiteral("DROP TABLE dbo.rt\r\nDROP PROCEDURE dbo.rp"));
        EngineTest::TearDown();
    }
    QString asJoe(const QString& sql) { return outcome(joe->executeBatch(sql)); }
    void dbo(const QString& sql) { ASSERT_EQ(error(sql), QString()) << sql.toStdString(); }
    void member(const char* role, bool in)
    {
        Catalog& cat = m_session->catalog();
        const int roleUid = cat.userByName(QLatin1String(role))->uid;
        const int joeUid = cat.userByName(QStringLiteral("joe"))->uid;
        if (in)
            cat.addMember(joeUid, roleUid);
        else
            m_session->db().scalar(QStringLiteral("DELETE FROM %1 WHERE memberuid = ? AND groupuid = ?")
                                       .arg(cat.table(QStringLiteral("sysmembers"))),
                                   qint64(joeUid), qint64(roleUid));
    }

    std::unique_ptr<EngineSession> joe;
};

TEST_F(RightsTest, EachPrivilegeGrantedDeniedOrNotThroughUserRoleAndPublic)
{
    struct Privilege {
        const char* name;
        const char* object;
        const char* statement;
        const char* whenAllowed; // "" or the error of a statement that may run but cannot
    };
    const std::vector<Privilege> privileges = {
        {"SELECT", "rt", "SELECT a FROM dbo.rt", ""},
        {"INSERT", "rt", "INSERT INTO dbo.rt (a, b) VALUES (3, 4)", ""},
        {"UPDATE", "rt", "UPDATE dbo.rt SET b = 2", ""},
        {"DELETE", "rt", "DELETE FROM dbo.rt WHERE 1 = 0", ""},
        {"EXECUTE", "rp", "EXEC dbo.rp", ""},
    };
    for (const Privilege& p : privileges) {
        const QString on = QStringLiteral(" %1 ON dbo.%2 ").arg(QLatin1String(p.name), QLatin1String(p.object));
        for (const char* grantee : {"joe", "Readers", "public"}) {
            for (const char* verb : {"GRANT", "DENY", ""}) {
                dbo(QStringLiteral("REVOKE") + on + QStringLiteral("FROM joe, Readers, public"));
                if (*verb)
                    dbo(QLatin1String(verb) + on + QStringLiteral("TO ") + QLatin1String(grantee));
                const QString expected = QString(QLatin1String(verb)) == u"GRANT" ? QString::fromLatin1(p.whenAllowed)
                                                                                 : denied(p.name, p.object);
                EXPECT_EQ(asJoe(QString::fromLatin1(p.statement)), expected) << verb << on.toStdString() << grantee;
            }
        }
        // DENY over GRANT, wherever each is given.
        for (const auto& [grantTo, denyTo] : {std::pair{"joe", "Readers"}, {"Readers", "public"}, {"public", "joe"}}) {
            dbo(QStringLiteral("REVOKE") + on + QStringLiteral("FROM joe, Readers, public"));
            dbo(QStringLiteral("GRANT") + on + QStringLiteral("TO ") + QLatin1String(grantTo));
            dbo(QStringLiteral("DENY") + on + QStringLiteral("TO ") + QLatin1String(denyTo));
            EXPECT_EQ(asJoe(QString::fromLatin1(p.statement)), denied(p.name, p.object)) << p.name << " " << denyTo;
        }
    }
    // Only the three allowed inserts reached the table.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM dbo.rt")), QStringList{"4"});
}

TEST_F(RightsTest, OwnershipChainsAndEveryFormOfReadingAreChecked)
{
    dbo(QStringLiteral("CREATE VIEW dbo.rv AS SELECT a FROM dbo.rt"));
    dbo(QStringLiteral("CREATE VIEW joe.rjv AS SELECT a FROM dbo.rt"));
    // A view of the table's owner needs rights on the view only, even where the table is denied.
    EXPECT_EQ(asJoe(QStringLiteral("SELECT a FROM dbo.rv")), denied("SELECT", "rv"));
    dbo(QStringLiteral("GRANT SELECT ON dbo.rv TO joe\r\nDENY SELECT ON dbo.rt TO joe"));
    EXPECT_EQ(asJoe(QStringLiteral("SELECT a FROM dbo.rv")), QString());
    EXPECT_EQ(asJoe(QStringLiteral("SELECT * FROM rv v WHERE v.a = 1")), QString());
    // joe's own view of dbo's table breaks the chain: the table is checked.
    EXPECT_EQ(asJoe(QStringLiteral("SELECT a FROM joe.rjv")), denied("SELECT", "rt"));

    const QStringList reads = {
        "SELECT a FROM dbo.rt",
        "SELECT a FROM Fixture.dbo.rt",
        "SELECT a FROM [Fixture]..[rt]",
        "SELECT 1 WHERE EXISTS (SELECT * FROM dbo.rt)",
        "SELECT (SELECT max(a) FROM dbo.rt)",
        "SELECT o.name FROM sysobjects o JOIN dbo.rt r ON r.a = o.id",
        "SELECT name FROM sysobjects UNION SELECT CAST(a AS varchar) FROM dbo.rt",
        "SELECT x.a FROM (SELECT a FROM rt) x",
        "SELECT name FROM sysobjects WHERE id IN (SELECT a FROM rt)",
        "IF EXISTS (SELECT * FROM dbo.rt) PRINT 'seen'",
        "DECLARE @n int SET @n = (SELECT count(*) FROM rt)",
        "UPDATE dbo.rt SET b = 1 WHERE a = 1",
        "DELETE FROM dbo.rt WHERE a = 1",
        "INSERT INTO dbo.rt SELECT a, b FROM dbo.rt",
        "SELECT a FROM joe.rjv",
    };
    dbo(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON dbo.rt TO joe"));
    for (const QString& sql : reads)
        EXPECT_EQ(asJoe(sql), denied("SELECT", "rt")) << sql.toStdString();
    dbo(QStringLiteral("REVOKE SELECT ON dbo.rt FROM joe\r\nGRANT SELECT ON dbo.rt TO Readers"));
    for (const QString& sql : reads)
        EXPECT_EQ(asJoe(sql), QString()) << sql.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b FROM dbo.rt")), QStringList{});
    dbo(QStringLiteral("DROP VIEW dbo.rv\r\nDROP VIEW joe.rjv"));
}

TEST_F(RightsTest, ColumnPermissionsAreKeptAsBitmapsAndChecked)
{
    auto helprotect = [&] { return rows(QStringLiteral("EXEC sp_helprotect 'dbo.rt', 'joe'")); };
    auto bitmap = [&] {
        return rows(QStringLiteral("SELECT protecttype, columns FROM sysprotects WHERE id = OBJECT_ID('dbo.rt') AND uid "
                                   "= USER_ID('joe') ORDER BY protecttype"));
    };
    dbo(QStringLiteral("GRANT SELECT ON dbo.rt (a) TO joe"));
    EXPECT_EQ(bitmap(), QStringList{"205|0x02"});
    EXPECT_EQ(helprotect(), QStringList{"dbo|rt|joe|dbo|Grant     |Select|a"});
    EXPECT_EQ(asJoe(QStringLiteral("SELECT a FROM rt")), QString());
    EXPECT_EQ(asJoe(QStringLiteral("SELECT count(*) FROM rt")), QString());
    EXPECT_EQ(asJoe(QStringLiteral("SELECT b FROM rt")), columnDenied("SELECT", "b"));
    EXPECT_EQ(asJoe(QStringLiteral("SELECT * FROM rt")), columnDenied("SELECT", "b"));
    EXPECT_EQ(asJoe(QStringLiteral("SELECT a FROM rt WHERE b = 2")), columnDenied("SELECT", "b"));

    dbo(QStringLiteral("GRANT SELECT ON dbo.rt (b) TO joe"));
    EXPECT_EQ(bitmap(), QStringList{"205|0x06"});
    EXPECT_EQ(asJoe(QStringLiteral("SELECT * FROM rt")), QString());
    // Revoking one column keeps the other.
    dbo(QStringLiteral("REVOKE SELECT ON dbo.rt (a) FROM joe"));
    EXPECT_EQ(helprotect(), QStringList{"dbo|rt|joe|dbo|Grant     |Select|b"});
    EXPECT_EQ(asJoe(QStringLiteral("SELECT a FROM rt")), columnDenied("SELECT", "a"));

    // A column denied under a grant of the whole table.
    dbo(QStringLiteral("GRANT SELECT ON dbo.rt TO joe\r\nDENY SELECT ON dbo.rt (b) TO joe"));
    EXPECT_EQ(bitmap(), (QStringList{"205|NULL", "206|0x04"}));
    EXPECT_EQ(helprotect(), (QStringList{"dbo|rt|joe|dbo|Deny      |Select|b", "dbo|rt|joe|dbo|Grant     |Select|(All+New)"}));
    EXPECT_EQ(asJoe(QStringLiteral("SELECT a FROM rt")), QString());
    EXPECT_EQ(asJoe(QStringLiteral("SELECT b FROM rt")), columnDenied("SELECT", "b"));
    // Revoking one column of a whole-table grant leaves the others, by name.
    dbo(QStringLiteral("REVOKE SELECT ON dbo.rt FROM joe\r\nGRANT SELECT ON dbo.rt TO joe\r\nREVOKE SELECT ON dbo.rt (a) FROM joe"));
    EXPECT_EQ(helprotect(), QStringList{"dbo|rt|joe|dbo|Grant     |Select|b"});

    dbo(QStringLiteral("GRANT UPDATE ON dbo.rt (b) TO joe"));
    EXPECT_EQ(asJoe(QStringLiteral("UPDATE rt SET b = 7")), QString());
    EXPECT_EQ(asJoe(QStringLiteral("UPDATE rt SET a = 7")), columnDenied("UPDATE", "a"));
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b FROM rt")), QStringList{"1|7"});

    const std::vector<std::pair<const char*, const char*>> refused = {
        {"GRANT INSERT ON dbo.rt (a) TO joe", "4606:1:Granted or revoked privilege INSERT is not compatible with object."},
        {"GRANT SELECT ON dbo.rt (zz) TO joe", "207:1:Invalid column name 'zz'."},
        {"GRANT EXECUTE ON dbo.rp (a) TO joe", "4606:1:Granted or revoked privilege EXECUTE is not compatible with object."},
    };
    for (const auto& [sql, expected] : refused)
        EXPECT_EQ(error(QString::fromLatin1(sql)), QString::fromLatin1(expected)) << sql;
    dbo(QStringLiteral("GRANT REFERENCES ON dbo.rt (a) TO joe WITH GRANT OPTION"));
    EXPECT_EQ(error(QStringLiteral("DENY REFERENCES ON dbo.rt (a) TO joe")),
              QStringLiteral("4611:1:To revoke or deny grantable privileges, specify the CASCADE option."));
    dbo(QStringLiteral("DENY REFERENCES ON dbo.rt (a) TO joe CASCADE"));
    EXPECT_EQ(rows(QStringLiteral("EXEC sp_helprotect 'dbo.rt', 'joe'")).filter(QStringLiteral("References")),
              QStringList{"dbo|rt|joe|dbo|Deny      |References|a"});
}

TEST_F(RightsTest, FixedDatabaseRoles)
{
    struct Case {
        const char* role;
        const char* grant; // given to joe first, or ""
        const char* statement;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"db_datareader", "", "SELECT a FROM dbo.rt", ""},
        {"db_datareader", "", "INSERT INTO dbo.rt VALUES (5, 5)", denied("INSERT", "rt")},
        {"db_denydatareader", "GRANT SELECT ON dbo.rt TO joe", "SELECT a FROM dbo.rt", denied("SELECT", "rt")},
        {"db_datawriter", "", "INSERT INTO dbo.rt VALUES (5, 5)", ""},
        {"db_datawriter", "", "DELETE FROM dbo.rt WHERE 1 = 0", ""},
        {"db_datawriter", "", "SELECT a FROM dbo.rt", denied("SELECT", "rt")},
        {"db_denydatawriter", "GRANT INSERT ON dbo.rt TO joe", "INSERT INTO dbo.rt VALUES (6, 6)", denied("INSERT", "rt")},
        {"db_ddladmin", "", "CREATE TABLE dbo.rt_ddl (a int)\r\nDROP TABLE dbo.rt_ddl", ""},
        {"db_ddladmin", "", "SELECT a FROM dbo.rt", denied("SELECT", "rt")},
        {"db_owner", "DENY SELECT ON dbo.rt TO joe", "SELECT a FROM dbo.rt", ""},
        {"db_owner", "", "CREATE TABLE dbo.rt_own (a int)\r\nDROP TABLE dbo.rt_own", ""},
    };
    for (const Case& c : cases) {
        dbo(QStringLiteral("REVOKE ALL ON dbo.rt FROM joe"));
        if (*c.grant)
            dbo(QString::fromLatin1(c.grant));
        member(c.role, true);
        EXPECT_EQ(asJoe(QString::fromLatin1(c.statement)), c.expected) << c.role << ": " << c.statement;
        member(c.role, false);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM dbo.rt ORDER BY a")), (QStringList{"1", "5"}));
}

TEST_F(RightsTest, StatementPermissionsAndWhoMayDropOrAlter)
{
    const QString noTable = QStringLiteral("262:CREATE TABLE permission denied, database 'Fixture', owner 'joe'.");
    EXPECT_EQ(asJoe(QStringLiteral("CREATE TABLE jt (a int)")), noTable);
    EXPECT_EQ(asJoe(QStringLiteral("CREATE VIEW jv AS SELECT 1 AS x")),
              QStringLiteral("262:CREATE VIEW permission denied, database 'Fixture', owner 'joe'."));
    dbo(QStringLiteral("GRANT CREATE TABLE TO Readers"));
    EXPECT_EQ(asJoe(QStringLiteral("CREATE TABLE jt (a int)")), QString());
    EXPECT_EQ(asJoe(QStringLiteral("CREATE TABLE dbo.jt2 (a int)")),
              QStringLiteral("2760:Specified owner name 'dbo' either does not exist or you do not have permission to use "
                             "it."));
    EXPECT_EQ(asJoe(QStringLiteral("DROP TABLE dbo.rt")),
              QStringLiteral("3704:User does not have permission to perform this operation on table 'rt'."));
    EXPECT_EQ(asJoe(QStringLiteral("ALTER PROCEDURE dbo.rp AS SELECT 2")),
              QStringLiteral("2760:Specified owner name 'dbo' either does not exist or you do not have permission to use "
                             "it."));
    EXPECT_EQ(asJoe(QStringLiteral("DROP PROCEDURE dbo.rp")),
              QStringLiteral("3704:User does not have permission to perform this operation on procedure 'rp'."));
    EXPECT_EQ(asJoe(QStringLiteral("DROP TABLE jt")), QString());
    // DENY to public outweighs the role's grant.
    dbo(QStringLiteral("DENY CREATE TABLE TO public"));
    EXPECT_EQ(asJoe(QStringLiteral("CREATE TABLE jt (a int)")), noTable);
    dbo(QStringLiteral("REVOKE CREATE TABLE FROM public, Readers"));

    // A guest in master creates nothing.
    auto guest = loginAs(QStringLiteral("joe"), QStringLiteral("joe#pw"), QStringLiteral("master"));
    for (const char* sql : {"CREATE TABLE gt (a int)", "CREATE VIEW gv AS SELECT 1 AS x", "CREATE PROCEDURE gp AS SELECT 1"})
        EXPECT_TRUE(outcome(guest->executeBatch(QString::fromLatin1(sql))).startsWith(QLatin1String("262:"))) << sql;
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM master..sysobjects WHERE name IN ('gt', 'gv', 'gp')")), QStringList{});
}

TEST_F(RightsTest, ProceduresReachTheirOwnersObjectsWithoutTheCallersRights)
{
    dbo(QStringLiteral("CREATE PROCEDURE dbo.rchain AS\r\nSELECT a FROM dbo.rt\r\nUPDATE dbo.rt SET b = b + 1\r\n"
                       "EXEC dbo.rp"));
    dbo(QStringLiteral("CREATE PROCEDURE joe.rjp AS SELECT a FROM dbo.rt"));
    dbo(QStringLiteral("CREATE PROCEDURE dbo.rmake AS CREATE TABLE rmade (a int)"));
    dbo(QStringLiteral("CREATE PROCEDURE dbo.rdyn AS EXEC ('SELECT a FROM dbo.rt')"));
    dbo(QStringLiteral("DENY SELECT, UPDATE ON dbo.rt TO joe\r\nDENY EXECUTE ON dbo.rp TO joe"));
    const std::vector<std::pair<const char*, QString>> cases = {
        // EXECUTE on the procedure is needed...
        {"EXEC dbo.rchain", denied("EXECUTE", "rchain")},
        // ... and enough for what it reaches of its own owner, nested procedures too.
        {"GRANT EXECUTE ON dbo.rchain TO joe", QString()},
        {"EXEC dbo.rchain", QString()},
        // A procedure of another owner breaks the chain: the caller's rights count.
        {"EXEC joe.rjp", denied("SELECT", "rt")},
        // Statement permissions are never given by a chain.
        {"GRANT EXECUTE ON dbo.rmake TO joe", QString()},
        {"EXEC dbo.rmake", QStringLiteral("262:CREATE TABLE permission denied, database 'Fixture', owner 'joe'.")},
        // Dynamic SQL runs with the caller's rights, inside an owner's procedure too.
        {"GRANT EXECUTE ON dbo.rdyn TO joe", QString()},
        {"EXEC dbo.rdyn", denied("SELECT", "rt")},
    };
    for (const auto& [sql, expected] : cases) {
        if (QByteArray(sql).startsWith("GRANT"))
            dbo(QString::fromLatin1(sql));
        else
            EXPECT_EQ(asJoe(QString::fromLatin1(sql)), expected) << sql;
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT b FROM dbo.rt")), QStringList{"3"});
    dbo(QStringLiteral("DROP PROCEDURE dbo.rchain\r\nDROP PROCEDURE joe.rjp\r\nDROP PROCEDURE dbo.rmake\r\nDROP PROCEDURE dbo.rdyn"));
}

TEST_F(RightsTest, ForeignKeysToAnotherOwnersTableNeedReferences)
{
    dbo(QStringLiteral("CREATE TABLE dbo.rsecret (id int PRIMARY KEY, code int NOT NULL UNIQUE)\r\n"
                       "INSERT INTO dbo.rsecret VALUES (1, 10)\r\nGRANT CREATE TABLE TO joe"));
    dbo(QStringLiteral("CREATE PROCEDURE dbo.rmakefk AS CREATE TABLE jfk (x int REFERENCES dbo.rsecret (id))"));
    dbo(QStringLiteral("GRANT EXECUTE ON dbo.rmakefk TO joe"));
    const QString noReferences = QStringLiteral(
        "229:REFERENCES permission denied on object 'rsecret', database 'Fixture', owner 'dbo'.");
    const QString columnLevel = QStringLiteral("CREATE TABLE jfk (x int REFERENCES dbo.rsecret (id))");
    const QString tableLevel = QStringLiteral("CREATE TABLE jfk (x int, CONSTRAINT fk_jfk FOREIGN KEY (x) REFERENCES dbo.rsecret)");
    const QString altered = QStringLiteral("CREATE TABLE jfk (x int)\r\n"
                                           "ALTER TABLE jfk ADD CONSTRAINT fk_jfk FOREIGN KEY (x) REFERENCES rsecret (id)");
    struct Case {
        const char* role; // joe is a member of it for the case, or ""
        const char* grant;
        QString statement;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"", "", columnLevel, noReferences},
        {"", "", tableLevel, noReferences},
        {"", "", altered, noReferences},
        {"", "GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.rsecret TO joe", columnLevel, noReferences},
        {"", "GRANT REFERENCES ON dbo.rsecret TO joe", columnLevel, QString()},
        {"", "GRANT REFERENCES ON dbo.rsecret TO Readers", tableLevel, QString()},
        {"", "GRANT REFERENCES ON dbo.rsecret TO public", altered, QString()},
        {"", "GRANT REFERENCES ON dbo.rsecret (id) TO joe", columnLevel, QString()},
        {"", "GRANT REFERENCES ON dbo.rsecret (code) TO joe", columnLevel,
         QStringLiteral("230:REFERENCES permission denied on column 'id' of object 'rsecret', database 'Fixture', owner "
                        "'dbo'.")},
        {"", "GRANT REFERENCES ON dbo.rsecret TO Readers\r\nDENY REFERENCES ON dbo.rsecret TO joe", columnLevel,
         noReferences},
        // The owner of both tables needs no grant.
        {"", "", QStringLiteral("CREATE TABLE jfk (x int REFERENCES joe.Orders (OrderId))"), QString()},
        {"db_ddladmin", "", QStringLiteral("CREATE TABLE dbo.jfk (x int REFERENCES dbo.rsecret (id))"), QString()},
        // db_ddladmin holds REFERENCES on every table, short of a DENY.
        {"db_ddladmin", "", altered, QString()},
        {"db_ddladmin", "DENY REFERENCES ON dbo.rsecret TO joe", columnLevel, noReferences},
        {"db_owner", "DENY REFERENCES ON dbo.rsecret TO joe", columnLevel, QString()},
        // A table made inside the owner's procedure is the caller's: no chain.
        {"", "", QStringLiteral("EXEC dbo.rmakefk"), noReferences},
    };
    for (const Case& c : cases) {
        if (*c.grant)
            dbo(QString::fromLatin1(c.grant));
        if (*c.role)
            member(c.role, true);
        EXPECT_EQ(asJoe(c.statement), c.expected) << c.role << ": " << c.grant << ": " << c.statement.toStdString();
        if (!c.expected.isEmpty() && c.statement != altered) {
            EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sysobjects WHERE name = 'jfk'")), QStringList{})
                << c.statement.toStdString();
        }
        if (*c.role)
            member(c.role, false);
        dbo(QStringLiteral("IF OBJECT_ID('joe.jfk') IS NOT NULL DROP TABLE joe.jfk\r\n"
                           "IF OBJECT_ID('dbo.jfk') IS NOT NULL DROP TABLE dbo.jfk\r\n"
                           "REVOKE REFERENCES ON dbo.rsecret FROM joe, Readers, public CASCADE\r\n"
                           "REVOKE SELECT, INSERT, UPDATE, DELETE ON dbo.rsecret FROM joe"));
    }
    // Nothing holds the owner's rows.
    dbo(QStringLiteral("DELETE FROM dbo.rsecret"));
    dbo(QStringLiteral("DROP PROCEDURE dbo.rmakefk\r\nDROP TABLE dbo.rsecret\r\nREVOKE CREATE TABLE FROM joe"));
}

TEST_F(RightsTest, UpdateStatisticsIsForTheOwnerAndThoseWhoMayAlterAnyTable)
{
    dbo(QStringLiteral("GRANT CREATE TABLE TO joe"));
    const QString refused = QStringLiteral(
        "1088:Cannot find the object 'rt' because it does not exist or you do not have permissions.");
    const std::vector<std::tuple<const char*, const char*, const char*, QString>> cases = {
        // role, grant, statement, outcome
        {"", "", "UPDATE STATISTICS dbo.rt", refused},
        {"", "GRANT SELECT, INSERT, UPDATE, DELETE, REFERENCES ON dbo.rt TO joe", "UPDATE STATISTICS rt WITH FULLSCAN",
         refused},
        {"db_datawriter", "", "UPDATE STATISTICS dbo.rt", refused},
        {"db_ddladmin", "", "UPDATE STATISTICS dbo.rt", QString()},
        {"db_owner", "", "UPDATE STATISTICS Fixture.dbo.rt", QString()},
        {"", "", "CREATE TABLE jst (a int)\r\nUPDATE STATISTICS jst\r\nDROP TABLE jst", QString()},
        {"", "", "UPDATE STATISTICS dbo.nothere", QStringLiteral("208:Invalid object name 'dbo.nothere'.")},
    };
    for (const auto& [role, grant, sql, expected] : cases) {
        if (*grant)
            dbo(QString::fromLatin1(grant));
        if (*role)
            member(role, true);
        EXPECT_EQ(asJoe(QString::fromLatin1(sql)), expected) << role << ": " << sql;
        if (*role)
            member(role, false);
        dbo(QStringLiteral("REVOKE ALL ON dbo.rt FROM joe"));
    }
    EXPECT_EQ(error(QStringLiteral("UPDATE STATISTICS dbo.rt")), QString());
    dbo(QStringLiteral("REVOKE CREATE TABLE FROM joe"));
}

} // namespace dbserver::test
