/*
 * Implements the fake server's sessions and the helpers that build prepared results. Each session
 * holds a reference to its FakeServer, appends every batch text to sent, and answers with the
 * result stored for that exact text. A text with no stored result gets a default-constructed
 * BatchResult. refuse stores a single message item, rowsOf and protectRows build one row set, and
 * FakeServerScope installs the fake as the embedded factory and opens a connection on it.
 */
#include "FakeServer.h"

namespace permtest {

namespace {

class FakeSession : public dbclient::Session {
public:
    explicit FakeSession(FakeServer& server) : m_server(server) {}
    dbclient::BatchResult executeBatch(const QString& sql) override
    {
        m_server.sent << sql;
        // QHash::value returns a default-constructed result for an unknown text.
        return m_server.answers.value(sql);
    }
    // Parsing records nothing in sent and always returns an empty result.
    dbclient::BatchResult parseOnly(const QString&) override { return {}; }
    QString currentDatabase() const override { return QStringLiteral("Shop"); }
    void close() override {}

private:
    FakeServer& m_server;
};

} // namespace

std::unique_ptr<dbclient::Session> FakeServer::open(const dbclient::ConnectionString&)
{
    return std::make_unique<FakeSession>(*this);
}

void FakeServer::refuse(const QString& sql, long number, const QString& text)
{
    dbclient::ResultItem item;
    item.kind = dbclient::ResultItem::Kind::Message;
    item.message.number = number;
    item.message.severity = 16;
    item.message.text = text;
    dbclient::BatchResult r;
    r.items.push_back(item);
    answers.insert(sql, r);
}

dbclient::BatchResult rowsOf(const QStringList& columns, const QList<QVariantList>& rows)
{
    std::vector<dbclient::Column> cols;
    for (const QString& c : columns)
        cols.push_back({c, QString()});
    dbclient::ResultItem item;
    item.kind = dbclient::ResultItem::Kind::Rows;
    // Every column gets an empty second field, and the rows are copied into a vector.
    item.rows = dbclient::Recordset(std::move(cols), std::vector<QVariantList>(rows.begin(), rows.end()));
    dbclient::BatchResult r;
    r.items.push_back(item);
    return r;
}

dbclient::BatchResult protectRows(const QList<ProtectRow>& rows)
{
    QList<QVariantList> values;
    for (const ProtectRow& p : rows)
        values.append({QStringLiteral("dbo"), QStringLiteral("Orders"), p.grantee, QStringLiteral("dbo"),
                       p.protectType, p.action, p.column});
    return rowsOf({"Owner", "Object", "Grantee", "Grantor", "ProtectType", "Action", "Column"}, values);
}

FakeServerScope::FakeServerScope()
{
    dbclient::setEmbeddedFactory(server);
    connection->setServer(QStringLiteral("embedded:fake"));
    connection->setDatabase(QStringLiteral("Shop"));
    connection->OpenConnection({}, {}, QStringLiteral("sa"), QStringLiteral("pw"), 0, true);
    // Cleared after opening, so sent holds only the statements a test itself causes.
    server->sent.clear();
}

FakeServerScope::~FakeServerScope()
{
    // The connection is closed while the fake is still installed. The factory is then reset so
    // later code no longer reaches this fake.
    connection->CloseConnection();
    dbclient::setEmbeddedFactory(nullptr);
}

} // namespace permtest
