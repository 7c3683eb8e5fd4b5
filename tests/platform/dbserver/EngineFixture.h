#pragma once

// A server in a temporary folder with one database, "Fixture", holding tables
// of dbo and of a second user, names that need brackets, names differing only
// in case, and catalogue rows for objects other than tables.

#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace dbserver::test {

// A server of its own in a temporary folder with the database "Shop", for a file changed behind
// the server as an earlier version left it.
struct ShopServer {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("srv"));
    Server server{folder};
    ShopServer();
    // A session of sa on Shop.
    std::unique_ptr<EngineSession> login();
};

struct FixtureIds {
    qint64 customers = 0, orders = 0, dboItem = 0, joeItem = 0, odd = 0, unicode = 0;
    qint64 dboProc = 0, joeProc = 0, trigger = 0, view = 0, scalarFn = 0, inlineFn = 0, tableFn = 0, hiddenProc = 0;
};

class EngineTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a session with Windows authentication on the fixture database.
    std::unique_ptr<EngineSession> open(const QString& database = QStringLiteral("Fixture"));
    // Opens a session as a SQL Server login.
    static std::unique_ptr<EngineSession> loginAs(const QString& user, const QString& password,
                                                  const QString& database = QStringLiteral("Fixture"));
    dbclient::BatchResult run(const QString& sql) { return m_session->executeBatch(sql); }
    // The rows of the first row set, values as text ("NULL" for NULL), joined by "|".
    QStringList rows(const QString& sql);
    // The first error's "number:line:text", or "" when there is none.
    QString error(const QString& sql);
    // The first error ("number:line:text"), or the rows of the first row set joined by "/".
    QString outcomeOf(const QString& sql);

    static QString folder();
    static FixtureIds ids;
    std::unique_ptr<EngineSession> m_session;

private:
    static std::unique_ptr<QTemporaryDir> s_dir;
    long m_internalErrors = 0;
};

QString text(const QVariant& v);
// The rows of a row set, values as text joined by "|".
QStringList rowTexts(const dbclient::Recordset& rs);

// Tables of statements and what the server answers to each: its first error as
// "number,level,state:line:text", or the rows of its first row set joined by "/".
class StatementCases : public EngineTest {
protected:
    struct Case {
        const char* sql;
        const char* expected;
    };
    QString outcome(const QString& sql);
    // The error number of a batch, 0 when it gives none.
    int number(const QString& sql)
    {
        const auto r = run(sql);
        const auto* e = r.firstError();
        return e ? static_cast<int>(e->number) : 0;
    }
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(outcome(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    }
};

} // namespace dbserver::test
