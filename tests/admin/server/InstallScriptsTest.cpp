// Install scripts written the way applications of the time shipped them (GO batches, SET options around
// each object, IF EXISTS ... DROP, sp_dboption, dynamic SQL and grants to the installing user), each loaded
// into a fresh server through tavro-admin sql -i, then their procedures run and checked.

#include "admin/AdminRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

namespace {

const char* const kScripts[] = {"membership.sql", "errorlog.sql", "cms.sql", "unittest.sql", "mapper.sql"};

struct Loaded {
    std::unique_ptr<QTemporaryDir> dir;
    AdminRun init, load;
    QString folder() const { return dir->path() + QStringLiteral("/srv"); }
};

class InstallScripts : public ::testing::Test {
protected:
    // Each script in a server of its own, in a database App made for it.
    static void SetUpTestSuite()
    {
        for (const char* name : kScripts) {
            Loaded& l = s_loaded[name];
            l.dir = std::make_unique<QTemporaryDir>();
            l.init = runAdmin({"server", "init", l.folder()}, QStringLiteral("Pw#1"));
            if (l.init.status == 0)
                l.init = runAdmin({"server", "create-database", l.folder(), "App"});
            if (l.init.status == 0)
                l.load = runAdmin({"sql", "-S", "embedded:" + l.folder(), "-E", "-d", "App", "-i",
                                   QStringLiteral(TAVRO_INSTALL_SCRIPTS "/") + QLatin1String(name)});
        }
    }
    static void TearDownTestSuite() { s_loaded.clear(); }

    // The text run in App on the script's server, with no headers.
    static AdminRun query(const char* script, const char* text)
    {
        const Loaded& l = s_loaded.at(script);
        return runAdmin({"sql", "-S", "embedded:" + l.folder(), "-E", "-d", "App", "-h", "-1", "-Q",
                         QStringLiteral("SET NOCOUNT ON\n") + QString::fromUtf8(text)});
    }

    static void expectOutput(const char* script, const char* text, const char* expected)
    {
        const AdminRun r = query(script, text);
        EXPECT_EQ(r.out.toStdString(), expected) << script << "\n" << text;
    }

    static void logErrors();

    static inline std::map<std::string, Loaded> s_loaded;
};

QStringList sortedLines(const QString& out)
{
    QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

TEST_F(InstallScripts, LoadWithoutErrors)
{
    for (const char* name : kScripts) {
        const Loaded& l = s_loaded.at(name);
        ASSERT_EQ(l.init.status, 0) << name << "\n" << l.init.err.toStdString();
        EXPECT_FALSE(l.load.out.contains(QLatin1String("Msg "))) << name << "\n" << l.load.out.toStdString();
        EXPECT_EQ(l.load.status, 0) << name << "\n" << l.load.err.toStdString();
    }
}

TEST_F(InstallScripts, MembersAndRoles)
{
    expectOutput("membership.sql",
                 "DECLARE @id uniqueidentifier, @r int, @r2 int, @r3 int, @n int\n"
                 "EXEC @r = dbo.mb_Membership_CreateUser 'Shop', 'Alice', 'alice@example.com', 1, @id OUTPUT\n"
                 "SELECT 'create', @r\n"
                 "EXEC @r = dbo.mb_Membership_CreateUser 'Shop', 'bob', 'bob@example.com', 1, @id OUTPUT\n"
                 "SELECT 'create', @r\n"
                 "EXEC @r = dbo.mb_Membership_CreateUser 'Shop', 'ALICE', NULL, 1, @id OUTPUT\n"
                 "SELECT 'name taken', @r\n"
                 "EXEC @r = dbo.mb_Membership_CreateUser 'Shop', 'carol', 'Bob@Example.com', 1, @id OUTPUT\n"
                 "SELECT 'email taken', @r\n"
                 "EXEC @r = dbo.mb_Membership_CreateUser 'Shop', 'carol', NULL, 0, @id OUTPUT\n"
                 "SELECT 'create', @r\n"
                 "EXEC @r = dbo.mb_Roles_CreateRole 'Shop', 'Admins'\n"
                 "EXEC @r2 = dbo.mb_Roles_CreateRole 'Shop', 'Editors'\n"
                 "EXEC @r3 = dbo.mb_Roles_CreateRole 'Shop', 'Readers'\n"
                 "SELECT 'roles', @r, @r2, @r3\n"
                 "EXEC @r = dbo.mb_Roles_CreateRole 'Shop', 'ADMINS'\n"
                 "SELECT 'role taken', @r\n"
                 "EXEC @r = dbo.mb_UsersInRoles_AddUsersToRoles 'Shop', 'alice, bob', 'Editors,Readers'\n"
                 "SELECT 'add', @r\n"
                 "EXEC @r = dbo.mb_UsersInRoles_AddUsersToRoles 'Shop', 'carol', 'Admins, Nobody'\n"
                 "SELECT 'no such role', @r\n"
                 "EXEC @r = dbo.mb_UsersInRoles_AddUsersToRoles 'Shop', 'carol', 'Admins'\n"
                 "SELECT 'add', @r\n"
                 "EXEC @r = dbo.mb_UsersInRoles_AddUsersToRoles 'Shop', 'bob', 'readers'\n"
                 "SELECT 'already in', @r\n"
                 "EXEC dbo.mb_UsersInRoles_GetUsersInRoles 'Shop', 'readers'\n"
                 "EXEC @r = dbo.mb_Membership_RecordFailedLogin 'Shop', 'BOB', 2\n"
                 "EXEC @r2 = dbo.mb_Membership_RecordFailedLogin 'Shop', 'bob', 2\n"
                 "SELECT 'failed logins', @r, @r2\n"
                 "EXEC dbo.mb_Membership_GetUserByName 'Shop', 'Bob'\n"
                 "EXEC @r = dbo.mb_Membership_GetAllUsers 'Shop', 1, 1\n"
                 "SELECT 'users', @r\n"
                 "EXEC @r = dbo.mb_Users_DeleteUser 'Shop', 'alice', @n OUTPUT\n"
                 "SELECT 'deleted', @r, @n\n"
                 "EXEC dbo.mb_Roles_GetRoleCounts 'Shop'\n"
                 "SELECT UserName, RoleName FROM dbo.vw_mb_UsersInRoles ORDER BY UserName, RoleName\n",
                 "create\t0\ncreate\t0\nname taken\t6\nemail taken\t7\ncreate\t0\nroles\t0\t0\t0\nrole taken\t1\n"
                 "add\t0\nNobody\nno such role\t2\nadd\t0\nalready in\t3\n"
                 "Alice\nbob\n"
                 "failed logins\t1\t2\n"
                 "bob\tbob@example.com\t1\t1\n"
                 "bob\tbob@example.com\t1\nusers\t3\n"
                 "deleted\t0\t1\n"
                 "Admins\t1\nEditors\t1\nReaders\t1\n"
                 "bob\tEditors\nbob\tReaders\ncarol\tAdmins\n");

    // A user unknown is the procedure's own error, with its line.
    const AdminRun r = query("membership.sql", "EXEC dbo.mb_Membership_RecordFailedLogin 'Shop', 'dave', 2");
    EXPECT_EQ(r.out.toStdString(), "Msg 50000, Level 16, State 1, Procedure mb_Membership_RecordFailedLogin, Line 20\n"
                                   "The user 'dave' was not found.\n");
}

// Eight errors over three days, logged once per process.
void InstallScripts::logErrors()
{
    static bool logged = false;
    if (std::exchange(logged, true))
        return;
    const char* const log =
        "EXEC dbo.ELog_LogError '11111111-1111-1111-1111-111111111111', 'Web', 'h1', 'NullReference', 'Shop', 'm', "
        "'alice', '<error/>', 500, '20040301 10:00'\n"
        "EXEC dbo.ELog_LogError '22222222-2222-2222-2222-222222222222', 'Web', 'h1', 'NullReference', 'Shop', 'm', "
        "'alice', '<error/>', 500, '20040301 11:00'\n"
        "EXEC dbo.ELog_LogError '33333333-3333-3333-3333-333333333333', 'Web', 'h2', 'HttpException', 'Shop', 'm', "
        "'bob', '<error/>', 404, '20040301 12:00'\n"
        "EXEC dbo.ELog_LogError '44444444-4444-4444-4444-444444444444', 'Web', 'h2', 'HttpException', 'Shop', 'm', "
        "'bob', '<error/>', 404, '20040302 09:00'\n"
        "EXEC dbo.ELog_LogError '55555555-5555-5555-5555-555555555555', 'Web', 'h1', 'SqlException', 'Data', 'm', "
        "'bob', '<error/>', 500, '20040302 10:00'\n"
        "EXEC dbo.ELog_LogError '66666666-6666-6666-6666-666666666666', 'Web', 'h1', 'NullReference', 'Shop', 'm', "
        "'carol', '<error/>', 500, '20040303 09:00'\n"
        "EXEC dbo.ELog_LogError '77777777-7777-7777-7777-777777777777', 'Web', 'h1', 'SqlException', 'Data', 'm', "
        "'carol', '<error/>', 500, '20040303 10:00'\n"
        "EXEC dbo.ELog_LogError '88888888-8888-8888-8888-888888888888', 'Web', 'h3', 'Timeout', 'Data', 'm', "
        "'carol', '<error/>', 503, '20040303 11:00'\n";
    EXPECT_EQ(query("errorlog.sql", log).out.toStdString(), "");
}

TEST_F(InstallScripts, ErrorLog)
{
    logErrors();
    expectOutput("errorlog.sql",
                 "DECLARE @r int\n"
                 "EXEC @r = dbo.ELog_UpdateRunningTotals 'Web'\n"
                 "SELECT 'running', @r\n"
                 "SELECT CONVERT(char(10), Day, 120), Errors, Warnings, Total, RunningTotal FROM dbo.ELog_Daily "
                 "ORDER BY Day\n"
                 "SELECT StatusCode, Errors FROM dbo.ELog_ErrorSummary WHERE Application = 'Web' ORDER BY StatusCode\n",
                 "running\t8\n"
                 "2004-03-01\t2\t1\t3\t3\n2004-03-02\t1\t1\t2\t5\n2004-03-03\t3\t0\t3\t8\n"
                 "404\t2\n500\t5\n503\t1\n");

    // The two most frequent types, and every type tied with the second.
    AdminRun r = query("errorlog.sql", "EXEC dbo.ELog_TopTypes 'Web'");
    EXPECT_EQ(sortedLines(r.out).join(u'\n').toStdString(), "HttpException\t2\nNullReference\t3\nSqlException\t2")
        << r.out.toStdString();
}

// Before the archive test, which moves the oldest errors away.
TEST_F(InstallScripts, ErrorLogXml)
{
    logErrors();
    expectOutput("errorlog.sql", "EXEC dbo.ELog_GetErrorXml 'Web', '33333333-3333-3333-3333-333333333333'\n",
                 "<row ErrorId=\"33333333-3333-3333-3333-333333333333\" Type=\"HttpException\" StatusCode=\"404\"/>\n");
    // A page of two as XML, with the count of all.
    const AdminRun r = query("errorlog.sql", "DECLARE @n int\nEXEC dbo.ELog_GetErrorsXml 'Web', 1, 2, @n OUTPUT\nSELECT @n");
    EXPECT_EQ(r.out.count(QLatin1String("<error errorId=")), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("errorId=\"66666666-6666-6666-6666-666666666666\" application=\"Web\" "
                                             "type=\"NullReference\" statusCode=\"500\"")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QLatin1String("\n8\n"))) << r.out.toStdString();
}

// The settings (sql_variant) and the archive (it reads KeepDays).
TEST_F(InstallScripts, ErrorLogSettingsAndArchive)
{
    logErrors();
    expectOutput("errorlog.sql",
                 "DECLARE @v sql_variant\n"
                 "EXEC dbo.ELog_GetSetting 'MaxMessage', @v OUTPUT\n"
                 "SELECT CAST(@v AS int) + 1, SQL_VARIANT_PROPERTY(@v, 'BaseType')\n"
                 "EXEC dbo.ELog_GetSetting 'KeepDays', @v OUTPUT\n"
                 "SELECT @v, SQL_VARIANT_PROPERTY(@v, 'BaseType')\n",
                 "501\tsmallint\n"
                 "30\tint\n");

    AdminRun r;
    r = query("errorlog.sql", "DECLARE @v sql_variant\nEXEC dbo.ELog_GetSetting 'Nope', @v OUTPUT");
    EXPECT_EQ(r.out.toStdString(),
              "Msg 50000, Level 16, State 1, Procedure ELog_GetSetting, Line 9\nNo setting is named Nope.\n");

    // Errors before 2 March (30 days before 1 April) move to the archive database the script made. The
    // session reads it first: a database is not attached inside a transaction.
    expectOutput("errorlog.sql",
                 "SELECT COUNT(*) FROM App_ErrorArchive.dbo.ErrorArchive\n"
                 "DECLARE @r int\nEXEC @r = dbo.ELog_Archive '20040401'\n"
                 "SELECT @r, (SELECT COUNT(*) FROM dbo.ELog_Error), "
                 "(SELECT COUNT(*) FROM App_ErrorArchive.dbo.ErrorArchive)\n",
                 "0\n3\t5\t3\n");
}

TEST_F(InstallScripts, ContentManagement)
{
    expectOutput("cms.sql",
                 "DECLARE @site int, @home int, @about int, @team int, @news int, @r int, @path varchar(1000)\n"
                 "EXEC dbo.cms_Site_Create N'Example', 'www.example.com', @site OUTPUT\n"
                 "EXEC dbo.cms_Page_Create @site, NULL, N'Home', 'home', N'Welcome', @home OUTPUT\n"
                 "EXEC dbo.cms_Page_Create @site, @home, N'About us', 'about', NULL, @about OUTPUT\n"
                 "EXEC dbo.cms_Page_Create @site, @about, N'The team', 'team', NULL, @team OUTPUT\n"
                 "EXEC dbo.cms_Page_Create @site, @home, N'News', 'news', NULL, @news OUTPUT\n"
                 "SELECT Title, Status, SortOrder FROM dbo.cms_Page ORDER BY PageId\n"
                 "EXEC dbo.cms_Page_Publish @home\n"
                 "EXEC dbo.cms_Page_Publish @about\n"
                 "EXEC dbo.cms_Page_Publish @news\n"
                 "EXEC @r = dbo.cms_Page_Publish @home\n"
                 "SELECT 'again', @r\n"
                 "EXEC dbo.cms_Page_Save @about, N'About', N'Who we are'\n"
                 "EXEC dbo.cms_Page_Save @about, N'About', N'Who we are, again'\n"
                 "SELECT PageId, COUNT(*), MAX(Title) FROM dbo.cms_PageVersion GROUP BY PageId ORDER BY PageId\n"
                 "EXEC dbo.cms_Page_GetPath @team, @path OUTPUT\n"
                 "SELECT @path\n"
                 "EXEC dbo.cms_Site_Map @site\n"
                 "EXEC dbo.cms_Page_Tag @home, N'intro'\n"
                 "EXEC dbo.cms_Page_Tag @about, N'intro'\n"
                 "EXEC dbo.cms_Page_Tag @team, N'people'\n"
                 "EXEC dbo.cms_Page_Tag @news, N'intro'\n"
                 "EXEC dbo.cms_Tag_Counts\n"
                 "SELECT Title FROM dbo.cms_PublishedPages ORDER BY Title\n"
                 "INSERT INTO dbo.cms_Page (SiteId, Title, Slug) VALUES (@site, N'Contact', 'contact')\n"
                 "SELECT Status, SortOrder FROM dbo.cms_Page WHERE Slug = 'contact'\n",
                 "Home\tdraft\t0\nAbout us\tdraft\t0\nThe team\tdraft\t0\nNews\tdraft\t10\n"
                 "Msg 50000, Level 16, State 1, Procedure cms_Page_Publish, Line 9\nPage 1 is not a draft.\n"
                 "again\t1\n"
                 "1\t1\tHome\n2\t3\tAbout us\n3\t1\tThe team\n4\t1\tNews\n"
                 "/home/about/team\n"
                 "/home\tHome\n/home/about\tAbout\n/home/about/team\tThe team\n/home/news\tNews\n"
                 "intro\t3\npeople\t0\n"
                 "About\nHome\nNews\n"
                 "draft\t0\n");

    // The rule bound to the type, the view's CHECK OPTION.
    AdminRun r = query("cms.sql", "UPDATE dbo.cms_Page SET Status = 'gone' WHERE Slug = 'home'");
    EXPECT_TRUE(r.out.startsWith(QLatin1String("Msg 513, Level 16, State 1"))) << r.out.toStdString();
    r = query("cms.sql", "UPDATE dbo.cms_Page SET SortOrder = -1 WHERE Slug = 'home'");
    EXPECT_TRUE(r.out.startsWith(QLatin1String("Msg 513, Level 16, State 1"))) << r.out.toStdString();
    r = query("cms.sql", "UPDATE dbo.cms_PublishedPages SET Status = 'archived' WHERE Slug = 'news'");
    EXPECT_TRUE(r.out.startsWith(QLatin1String("Msg 550, Level 16, State 1"))) << r.out.toStdString();

    // The site's pages, versions and tags go with it; the tags stay.
    expectOutput("cms.sql",
                 "DECLARE @site int\nSELECT @site = SiteId FROM dbo.cms_Site\nEXEC dbo.cms_Site_Delete @site\n"
                 "SELECT (SELECT COUNT(*) FROM dbo.cms_Page), (SELECT COUNT(*) FROM dbo.cms_PageVersion), "
                 "(SELECT COUNT(*) FROM dbo.cms_PageTag), (SELECT COUNT(*) FROM dbo.cms_Tag)\n",
                 "0\t0\t0\t2\n");
}

TEST_F(InstallScripts, UnitTestFramework)
{
    const AdminRun r = query("unittest.sql", "DECLARE @run int, @failures int\n"
                                             "EXEC @failures = dbo.tsu_RunAll @run OUTPUT\n"
                                             "SELECT @run, @failures\n"
                                             "EXEC dbo.tsu_Report @run, 120\n"
                                             "EXEC dbo.tsu_ResultsWithMessage @run\n");
    QStringList lines = r.out.split(u'\n');
    ASSERT_GE(lines.size(), 9) << r.out.toStdString();
    // The run's day is today's: only its figures are compared. A procedure made under ANSI_NULLS OFF
    // finds the two results without a message by = NULL.
    EXPECT_TRUE(lines[6].contains(u'\t')) << lines[6].toStdString();
    lines[6] = lines[6].mid(lines[6].indexOf(u'\t'));
    EXPECT_EQ(lines.join(u'\n').toStdString(),
              "1\t2\n"
              "Some tests failed.\n"
              "test_Arithmetic\tpass\tNULL\tNULL\n"
              "test_Strings\tfail\tlength: expected <10> but was <9>\tint\n"
              "test_TablesMatch\tpass\tNULL\tNULL\n"
              "test_WrongSum\tfail\tsum: expected <3.50> but was <3.75>\tmoney\n"
              "\t4\t2\t2\n"
              "2\n");
}

TEST_F(InstallScripts, DataMapperSchema)
{
    expectOutput("mapper.sql",
                 "EXEC dbo.map_Order_UpdateTotals\n"
                 "EXEC dbo.map_Customer_Orders 'ALPHA'\n"
                 "EXEC dbo.map_Product_Sales\n"
                 "SELECT CustomerCode, Location FROM dbo.map_Customer ORDER BY CustomerCode\n"
                 "EXEC dbo.map_Date_Formats '20040601 13:45'\n"
                 "DECLARE @c int, @ch1 bit, @ch2 bit\n"
                 "SELECT @c = CHECKSUM(*) FROM dbo.map_Product WHERE ProductId = 2\n"
                 "EXEC dbo.map_Row_Changed 2, @c, @ch1 OUTPUT\n"
                 "UPDATE dbo.map_Product SET UnitPrice = 47 WHERE ProductId = 2\n"
                 "EXEC dbo.map_Row_Changed 2, @c, @ch2 OUTPUT\n"
                 "SELECT @ch1, @ch2\n"
                 "EXEC dbo.map_Customer_Rename 'BETA', 'BRAVO'\n"
                 "SELECT OrderId, CustomerCode FROM dbo.map_Order WHERE OrderId = 3\n",
                 "1\tALPHA\t261.5000\t261.5000\n2\tALPHA\t93.2500\t354.7500\n3\tBETA \t107.0000\t107.0000\n"
                 "4\tGAMMA\t23.0000\t23.0000\n"
                 "1\t2004-01-05\t2\t249.0000\n2\t2004-01-20\t1\t90.0000\n"
                 "Cocoa\t10.0000\t10.0000\nCoffee\t92.0000\t138.0000\nHoney\t0.0000\t0.0000\nSugar\t90.0000\t90.0000\n"
                 "Tea\t270.0000\t270.0000\n"
                 "ALPHA\tBerlin, Germany\nBETA \tFrance\nGAMMA\tLeeds, \n"
                 "101 06/01/2004\n103 01/06/2004\n112 20040601\n120 2004-06-01 13:45:00\n"
                 "0\t1\n"
                 "3\tBRAVO\n");

    const AdminRun r =
        query("mapper.sql", "INSERT INTO dbo.map_ActiveProducts (Name, UnitPrice, Discontinued) VALUES (N'Salt', 1, 1)");
    EXPECT_TRUE(r.out.startsWith(QLatin1String("Msg 550, Level 16, State 1"))) << r.out.toStdString();

    // Saved twice with the version first read: the second is refused, the version kept from the first goes on.
    expectOutput("mapper.sql",
                 "DECLARE @v timestamp, @kept timestamp, @r1 int, @r2 int, @r3 int\n"
                 "SELECT @v = RowVer FROM dbo.map_Versioned WHERE Id = 1\n"
                 "SET @kept = @v\n"
                 "EXEC @r1 = dbo.map_Versioned_Save 1, N'second', @v OUTPUT\n"
                 "EXEC @r2 = dbo.map_Versioned_Save 1, N'third', @kept OUTPUT\n"
                 "EXEC @r3 = dbo.map_Versioned_Save 1, N'third', @v OUTPUT\n"
                 "SELECT @r1, @r2, @r3, Name, CASE WHEN RowVer = @v THEN 'same' END FROM dbo.map_Versioned\n",
                 "Msg 50000, Level 16, State 1, Procedure map_Versioned_Save, Line 11\n"
                 "Row 1 was changed by another user.\n"
                 "0\t1\t0\tthird\tsame\n");
}

TEST_F(InstallScripts, DataMapperReads)
{
    // The three customers: the top half rounded up, and the one tied with the last.
    AdminRun r = query("mapper.sql", "EXEC dbo.map_TopCustomers");
    EXPECT_EQ(sortedLines(r.out).join(u'\n').toStdString(), "Alpha Trading\t2\nBeta Stores\t1\nGamma Ltd\t1")
        << r.out.toStdString();
    expectOutput("mapper.sql",
                 "EXEC dbo.map_Product_Unsold\n"
                 "EXEC dbo.map_Variant_Describe\n"
                 "EXEC dbo.map_Order_Delete 1\n"
                 "SELECT COUNT(*) FROM dbo.map_OrderLine\n",
                 "Honey\n"
                 "Cocoa\nCoffee\nHoney\nTea\n"
                 "1\tbigint\n2\tnvarchar\n3\tdatetime\n4\tnumeric\n"
                 "4\n");
}

} // namespace
