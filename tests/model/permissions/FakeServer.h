#pragma once

// A server that answers each exact SQL text with a prepared result and records
// every text sent: it shows which statements the model makes and lets a test
// feed it rows that a real server gives only in odd situations.

#include "core/TAVROSQL.h"
#include "platform/dbclient/Backend.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace permtest {

class FakeServer : public dbclient::SessionFactory {
public:
    std::unique_ptr<dbclient::Session> open(const dbclient::ConnectionString& cs) override;

    // A text without an answer succeeds with no rows.
    void answer(const QString& sql, dbclient::BatchResult result) { answers.insert(sql, std::move(result)); }
    void refuse(const QString& sql, long number, const QString& text);

    QHash<QString, dbclient::BatchResult> answers;
    QStringList sent;
};

dbclient::BatchResult rowsOf(const QStringList& columns, const QList<QVariantList>& rows);

// sp_helprotect rows: grantee, protect type, action, column.
struct ProtectRow {
    QString grantee, protectType, action, column;
};
dbclient::BatchResult protectRows(const QList<ProtectRow>& rows);

// Installs the fake as the embedded server for the test's lifetime and opens a
// project connection on it.
class FakeServerScope {
public:
    FakeServerScope();
    ~FakeServerScope();
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::shared_ptr<TAVROSQL> connection = std::make_shared<TAVROSQL>();
};

} // namespace permtest
