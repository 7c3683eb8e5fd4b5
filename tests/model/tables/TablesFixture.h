/*
 * Shared helpers and a fixture for the table tests against the embedded server. tree flattens an
 * item tree into indented strings, expectRaises checks the exact error text of each call, EventLog
 * records status callbacks and can cancel at a chosen one, and treeIcons builds the icon set the
 * table nodes use. TablesEngine's SetUp creates the server, database, logins and catalogue users,
 * installs the embedded session factory and then opens the connection. TearDown closes the
 * connection before it clears the factory. onCatalog opens a separate trusted session for changes
 * made straight in the catalogue.
 */
#pragma once

// A database "Shop" of its own per test on the embedded server, with the users
// joe and kim, and a project connection to it as dbo.
#include "core/StatusChangeEvents.h"
#include "core/TAVROError.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROIcons.h"
#include "core/TAVROSQL.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tablestest {

// Each record as "key|text|image|tag", its children indented below it.
inline QStringList tree(const TAVRODBTItems& items, const QString& indent = {})
{
    // The walk is depth first: a record is listed, then all of its children, then the next record.
    // With one child, the list is "K|T|I|G" followed by "  K2|T2|I2|G2".
    QStringList out;
    for (const auto& item : items) {
        out << indent + item->Key() + "|" + item->Text() + "|" + item->ImageName() + "|" + item->Tag();
        // Children() is dereferenced, so every item must return a child list, even if that list is
        // empty. Each level of depth adds two spaces to the indent.
        out << tree(*item->Children(), indent + "  ");
    }
    return out;
}

// Each call must raise the error "number (source): description".
inline void expectRaises(const QString& error, std::initializer_list<std::function<void()>> calls)
{
    // Each call is checked on its own, so one call that fails to raise does not hide the result of
    // the next one.
    for (const auto& call : calls) {
        try {
            call();
            // This runs only when the call returns normally. ADD_FAILURE is non-fatal, so the
            // remaining calls still run.
            ADD_FAILURE() << "no error, expected " << error.toStdString();
        } catch (const TAVROError& e) {
            // The whole what() text must match. Exceptions of any other type are not caught here
            // and leave the helper.
            EXPECT_EQ(QString::fromStdString(e.what()), error);
        }
    }
}

// Records every event; cancels at the event named by cancelAt ("R3", "A0", ...).
class EventLog : public StatusChangeEvents {
public:
    // The events are kept in the order the callbacks arrive, for example "R1/3", "A1/3", "C".
    QStringList events;
    // This is compared with the text before the '/', so "R3" matches "R3/10". An empty value never
    // matches, because that text is never empty.
    QString cancelAt;
    void RetrieveStatusChange(qint32 current, qint32 total, bool& cancel) override
    {
        record(QStringLiteral("R%1/%2").arg(current).arg(total), cancel);
    }
    void AddingStatusChange(qint32 current, qint32 total, bool& cancel) override
    {
        record(QStringLiteral("A%1/%2").arg(current).arg(total), cancel);
    }
    // "C" goes straight into the list without passing through record, so it can never trigger a
    // cancel.
    void CompletedCurrentStatus() override { events << "C"; }

private:
    void record(const QString& e, bool& cancel)
    {
        events << e;
        // The flag is only ever set to true, never reset, so a cancel the caller set before the
        // callback survives it.
        if (e.section(u'/', 0, 0) == cancelAt)
            cancel = true;
    }
};

// Each call builds a fresh icon set, so tests never share registrations. The keys are added in the
// listed order.
inline std::shared_ptr<TAVROIcons> treeIcons()
{
    auto icons = std::make_shared<TAVROIcons>();
    for (const char* key : {"TABLES", "TABLE", "FIELD", "FIELDDATA", "PERMISSIONS"})
        icons->Add(key);
    return icons;
}

class TablesEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This Server object exists only for setup and is destroyed when SetUp returns. The
        // connection opened at the end of SetUp reaches the same folder through the embedded
        // factory.
        dbserver::Server server(folder());
        server.init("Sa#Secret1");
        server.createDatabase("Shop");
        // Logins belong to the server. The users inside Shop are added to the catalogue below.
        for (const char* login : {"joe", "kim"})
            server.createLogin(login, "pw#1", false, false, "Shop");
        // Each user is added with the sid read from syslogins, so the database user and the server
        // login share a sid.
        onCatalog([](dbserver::EngineSession& s) {
            for (const char* login : {"joe", "kim"})
                s.catalog().addUser(
                    login,
                    s.db().scalar("SELECT sid FROM main.syslogins WHERE name = ?", QString(login)).toByteArray());
        });
        dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
        sql->setServer("embedded:" + folder());
        sql->setDatabase("Shop");
        // An empty string from OpenConnection means success. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_EQ(sql->OpenConnection({}, {}, {}, {}, -1, true), "");
    }
    void TearDown() override
    {
        // The connection is closed while the factory is still installed. The factory is cleared
        // afterwards, so the next test starts without one.
        sql->CloseConnection();
        dbclient::setEmbeddedFactory(nullptr);
    }

    // The server lives in a subfolder of the temporary directory, which is removed together with
    // the fixture.
    QString folder() const { return m_dir.path() + "/server"; }

    // Works on the catalogue directly, for changes the engine has no statement for.
    void onCatalog(const std::function<void(dbserver::EngineSession&)>& work)
    {
        // This opens its own trusted session, separate from the sql connection, and closes it once
        // the work has run.
        dbserver::Server server(folder());
        dbclient::ConnectionString cs;
        cs.set("Server", "embedded:" + folder());
        cs.set("Database", "Shop");
        cs.set("Trusted_Connection", "yes");
        auto s = server.connect(cs);
        work(*s);
        s->close();
    }

    // A dbclient::Error becomes a non-fatal failure that names the statement, so the test goes on.
    // Other exceptions pass through.
    void exec(const QString& statement)
    {
        try {
            sql->ExecuteSQL(statement);
        } catch (const dbclient::Error& e) {
            ADD_FAILURE() << statement.toStdString() << ": " << e.what();
        }
    }
    // Creates the table and returns its id.
    QString table(const QString& owner, const QString& name, const QString& columns = "(id int NOT NULL)")
    {
        // Owner and name are joined unquoted, so both must be plain identifiers. The id is then
        // looked up by name and owner.
        exec("CREATE TABLE " + owner + "." + name + " " + columns);
        return sql->GetObjectID(name, owner);
    }
    void renameInCatalog(const QString& id, const QString& newName)
    {
        onCatalog([&](dbserver::EngineSession& s) {
            // Only the name column of sysobjects changes, so the object keeps its id under a new
            // name.
            s.db().scalar("UPDATE " + s.catalog().table("sysobjects") + " SET name = ? WHERE id = ?", newName,
                          id.toLongLong());
        });
    }

    // m_dir is declared before the other members and so is constructed first, which gives folder()
    // a valid path whenever it is used.
    QTemporaryDir m_dir;
    // Each fixture instance gets its own connection object, which SetUp opens and TearDown closes.
    std::shared_ptr<TAVROSQL> sql = std::make_shared<TAVROSQL>();
    std::shared_ptr<TAVROIcons> icons = treeIcons();
};

} // namespace tablestest
