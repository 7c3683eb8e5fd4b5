#include "EngineFixture.h"

#include "platform/dbclient/ConnectionString.h"

namespace dbserver::test {

ShopServer::ShopServer()
{
    server.init(QStringLiteral("Sa#1"));
    server.createDatabase(QStringLiteral("Shop"));
}

std::unique_ptr<EngineSession> ShopServer::login()
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
    cs.set(QStringLiteral("Database"), QStringLiteral("Shop"));
    cs.set(QStringLiteral("Uid"), QStringLiteral("sa"));
    cs.set(QStringLiteral("Pwd"), QStringLiteral("Sa#1"));
    return server.connect(cs);
}

std::unique_ptr<QTemporaryDir> EngineTest::s_dir;
FixtureIds EngineTest::ids;

QString text(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    return v.toString();
}

QString EngineTest::folder()
{
    return s_dir->path() + QStringLiteral("/server");
}

void EngineTest::SetUpTestSuite()
{
    s_dir = std::make_unique<QTemporaryDir>();
    Server server(folder());
    server.init(QStringLiteral("Sa#Secret1"));
    server.createDatabase(QStringLiteral("Fixture"));
    server.createLogin(QStringLiteral("joe"), QStringLiteral("joe#pw"), false, false, QStringLiteral("Fixture"));

    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder());
    cs.set(QStringLiteral("Database"), QStringLiteral("Fixture"));
    cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    auto s = server.connect(cs);
    Catalog& cat = s->catalog();
    const QByteArray joeSid =
        s->db().scalar(QStringLiteral("SELECT sid FROM main.syslogins WHERE name = 'joe'")).toByteArray();
    const int joe = cat.addUser(QStringLiteral("joe"), joeSid);
    const int role = cat.addRole(QStringLiteral("Readers"));
    cat.addMember(joe, role);

    const char* ddl = R"(
CREATE TABLE dbo.Customers (
  id int IDENTITY(1,1) PRIMARY KEY,
  name nvarchar(50) NOT NULL,
  city varchar(30) NULL,
  balance decimal(10,2) DEFAULT 0,
  created datetime DEFAULT getdate(),
  code char(5),
  flag bit,
  big bigint,
  ratio float,
  price money,
  small smallint,
  tiny tinyint,
  notes text,
  unotes ntext,
  guid uniqueidentifier,
  bin varbinary(16),
  sd smalldatetime,
  r real,
  num numeric(5,1),
  nc nchar(3)
)
CREATE TABLE [joe].[Orders] (OrderId int NOT NULL PRIMARY KEY, CustomerId int, Amount decimal(9,2), Placed datetime)
CREATE TABLE dbo.Item (ItemName varchar(20))
CREATE TABLE joe.ITEM (ItemName varchar(20))
CREATE TABLE [odd]]name'; x] ([col]]1] int, [it's] varchar(10))
CREATE TABLE [Straße] ([Größe] int)
INSERT INTO Customers (name, city, balance) VALUES (N'Anna', 'Berlin', 10.5)
INSERT INTO Customers (name, city, balance) VALUES (N'bert', NULL, 20)
INSERT INTO Customers (name, city, balance, created) VALUES (N'Carl', 'berlin', NULL, '2005-01-13 08:05:09')
INSERT INTO joe.Orders VALUES (1, 1, 5.25, '2005-02-01')
INSERT INTO joe.Orders VALUES (2, 1, 7.75, '2005-03-01')
INSERT INTO joe.Orders VALUES (3, 2, 1, '2005-03-02')
)";
    const auto r = s->executeBatch(QString::fromUtf8(ddl));
    if (r.hasError())
        throw std::runtime_error(r.firstError()->text.toStdString());

    auto id = [&](const char* owner, const char* name) {
        return cat.findObject(QString::fromLatin1(owner), QString::fromUtf8(name), kUidDbo)->id;
    };
    ids.customers = id("dbo", "Customers");
    ids.orders = id("joe", "Orders");
    ids.dboItem = id("dbo", "Item");
    ids.joeItem = id("joe", "ITEM");
    ids.odd = id("dbo", "odd]name'; x");
    ids.unicode = id("dbo", "Straße");
    // Objects other than tables, as their catalogue rows.
    ids.dboProc = cat.insertObject(QStringLiteral("usp_a"), kUidDbo, QStringLiteral("P"));
    ids.joeProc = cat.insertObject(QStringLiteral("usp_a"), joe, QStringLiteral("P"));
    ids.hiddenProc = cat.insertObject(QStringLiteral("dt_hidden"), kUidDbo, QStringLiteral("P"), 0, 2);
    ids.trigger = cat.insertObject(QStringLiteral("trg_Customers"), kUidDbo, QStringLiteral("TR"), ids.customers, 0,
                                   kTriggerInsert | kTriggerUpdate);
    ids.view = cat.insertObject(QStringLiteral("vw_b"), kUidDbo, QStringLiteral("V"));
    ids.scalarFn = cat.insertObject(QStringLiteral("fn_c"), kUidDbo, QStringLiteral("FN"));
    ids.inlineFn = cat.insertObject(QStringLiteral("fn_A"), joe, QStringLiteral("IF"));
    ids.tableFn = cat.insertObject(QStringLiteral("Fn_b"), kUidDbo, QStringLiteral("TF"));
}

void EngineTest::TearDownTestSuite()
{
    s_dir.reset();
}

void EngineTest::SetUp()
{
    m_internalErrors = err::internalErrors();
    m_session = open();
}

void EngineTest::TearDown()
{
    m_session.reset();
    // Whatever a test sends, the engine never answers with an internal error.
    EXPECT_EQ(err::internalErrors(), m_internalErrors) << "a statement of the test ended in Msg 8624";
}

std::unique_ptr<EngineSession> EngineTest::open(const QString& database)
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder());
    cs.set(QStringLiteral("Database"), database);
    cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    return Server(folder()).connect(cs);
}

std::unique_ptr<EngineSession> EngineTest::loginAs(const QString& user, const QString& password, const QString& database)
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder());
    cs.set(QStringLiteral("Database"), database);
    cs.set(QStringLiteral("Uid"), user);
    cs.set(QStringLiteral("Pwd"), password);
    return Server(folder()).connect(cs);
}

QStringList EngineTest::rows(const QString& sql)
{
    const auto r = run(sql);
    if (const auto* e = r.firstError())
        ADD_FAILURE() << "error " << e->number << ": " << e->text.toStdString() << " in " << sql.toStdString();
    const dbclient::Recordset* rs = r.firstRecordset();
    return rs ? rowTexts(*rs) : QStringList();
}

QStringList rowTexts(const dbclient::Recordset& rs)
{
    QStringList out;
    for (const QVariantList& row : rs.rows()) {
        QStringList values;
        for (const QVariant& v : row)
            values << text(v);
        out << values.join(u'|');
    }
    return out;
}

QString EngineTest::error(const QString& sql)
{
    const auto r = run(sql);
    const auto* e = r.firstError();
    return e ? QStringLiteral("%1:%2:%3").arg(e->number).arg(e->line).arg(e->text) : QString();
}

QString EngineTest::outcomeOf(const QString& sql)
{
    const auto r = run(sql);
    if (const auto* e = r.firstError())
        return QStringLiteral("%1:%2:%3").arg(e->number).arg(e->line).arg(e->text);
    const dbclient::Recordset* rs = r.firstRecordset();
    return rs ? rowTexts(*rs).join(u'/') : QString();
}

QString StatementCases::outcome(const QString& sql)
{
    const auto r = run(sql);
    if (const auto* e = r.firstError())
        return QStringLiteral("%1,%2,%3:%4:%5").arg(e->number).arg(e->severity).arg(e->state).arg(e->line).arg(e->text);
    const dbclient::Recordset* rs = r.firstRecordset();
    return rs ? rowTexts(*rs).join(u'/') : QString();
}

} // namespace dbserver::test
