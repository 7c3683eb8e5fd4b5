/*
 * Gives the engine tests one temporary embedded server per suite: a Shop database, two logins
 * mapped to database users and a dbo.Orders table. Each test then installs the embedded session
 * factory, opens its own TAVROSQL connection and fills an icon list with every type's keys. item
 * and newItem build typed objects bound to that connection, to anna's shared store connection and
 * to the icons. addCatalogRow and dropCatalogRow edit the catalogue through a separate server
 * session. boxes() flattens the scripted UI's message boxes into icon|title|text strings.
 */
#pragma once

#include "../NullCollection.h"

// A database on the embedded server and a store project of its own per test,
// with anna (the current user) and bob connected to it. Objects are placed in
// either place or both by the helpers.
#include "../../core/vss/VssFixture.h"

#include "core/TAVRODBTItems.h"
#include "core/TAVROIcons.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROSQL.h"
#include "objects/TAVROObjectType.h"
#include "objects/TAVROVersionedItem.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

namespace enginetest {

// The user id that addCatalogRow gives every owner except joe.
constexpr int kUidDbo = 1;

// Flattens each item to key|text|image so a whole list can be compared in one assertion.
inline QStringList records(const TAVRODBTItems& items)
{
    QStringList out;
    for (const auto& item : items)
        out << item->Key() + "|" + item->Text() + "|" + item->ImageName();
    return out;
}

// Records what a collection is told; Items stands for its live list.
class RecordingCollection : public NullCollection {
public:
    // One entry for each ItemAdded_Event, as id|name|InVSS or id|name|NotInVSS.
    QStringList added;
    QStringList changedKeys; // "old|position|new id of the item"
    QList<std::shared_ptr<TAVRODBObject>> Items;

    void ItemAdded_Event(TAVROVersionedObject& objAdded) override
    {
        added << objAdded.DBID() + "|" + objAdded.Name() + "|" + (objAdded.InVSS() ? "InVSS" : "NotInVSS");
    }
    QList<std::shared_ptr<TAVRODBObject>> NewEnum() const override { return Items; }
    // Records the id at 1-based position lOldIndex only when it differs from OldObjectID. An index
    // of 0, one past the end, or an entry still holding the old id records an empty new id.
    // Example: Items {neighbour, item}, with the item re-keyed to N, and index 2 records old|2|N.
    void ChangeKey(const QString& OldObjectID, qint32 lOldIndex = 0) override
    {
        QString now;
        for (const auto& it : Items)
            if (it->DBID() != OldObjectID && lOldIndex > 0 && Items.value(lOldIndex - 1) == it)
                now = it->DBID();
        changedKeys << OldObjectID + "|" + QString::number(lOldIndex) + "|" + now;
    }
};

class EngineTest : public vsstest::VssTest {
protected:
    // Runs once per suite, so the server and every object a test creates remain for the suite's
    // later tests.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        dbserver::Server server(serverFolder());
        server.init("Sa#Secret1");
        server.createDatabase("Shop");
        server.createLogin("joe", "joe#pw", false, false, "Shop");
        server.createLogin("kim", "kim#pw", false, false, "Shop");
        auto s = server.connect(connectionString());
        const QByteArray joeSid = s->db().scalar("SELECT sid FROM main.syslogins WHERE name = 'joe'").toByteArray();
        // joe's uid is kept so that addCatalogRow can give joe's rows that uid.
        s_joeUid = s->catalog().addUser("joe", joeSid);
        s->catalog().addUser("kim", s->db().scalar("SELECT sid FROM main.syslogins WHERE name = 'kim'").toByteArray());
        const auto r = s->executeBatch("CREATE TABLE dbo.Orders (OrderId int NOT NULL)");
        ASSERT_FALSE(r.hasError());
        s->close();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        // The base setup runs first so anna's store connection exists before items bind to it. The
        // factory must be in place before OpenConnection, which returns an empty string on
        // success.
        VssTest::SetUp();
        dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
        sql = std::make_shared<TAVROSQL>();
        sql->setServer("embedded:" + serverFolder());
        sql->setDatabase("Shop");
        ASSERT_EQ(sql->OpenConnection({}, {}, {}, {}, -1, true), "");
        icons = std::make_shared<TAVROIcons>();
        // Every kind's icon keys, plus the four further keys, are registered before any item uses
        // the list.
        for (VersionedObjectKind k : TAVROObjectType::Kinds())
            for (const QString& key : TAVROObjectType::Get(k).IconKeys())
                icons->Add(key);
        for (const char* key : {"FIELD", "FIELDDATA", "PERMISSIONS", "CHECKEDOUTBY"})
            icons->Add(key);
    }

    void TearDown() override
    {
        // Reverses SetUp: the connection closes while the embedded factory still exists, and the
        // base teardown runs last.
        sql->CloseConnection();
        dbclient::setEmbeddedFactory(nullptr);
        VssTest::TearDown();
    }

    static QString serverFolder() { return s_dir->path() + "/server"; }
    static dbclient::ConnectionString connectionString()
    {
        dbclient::ConnectionString cs;
        cs.set("Server", "embedded:" + serverFolder());
        cs.set("Database", "Shop");
        cs.set("Trusted_Connection", "yes");
        return cs;
    }

    // A catalogue row of the type (no text on the server), returning its id.
    static QString addCatalogRow(const QString& owner, const QString& name, const QString& xtype = "P")
    {
        dbserver::Server server(serverFolder());
        auto s = server.connect(connectionString());
        // Only the owner name joe maps to joe's uid; dbo and any other name get kUidDbo.
        const int uid = owner == "joe" ? s_joeUid : kUidDbo;
        const QString id = QString::number(s->catalog().insertObject(name, uid, xtype));
        s->close();
        return id;
    }

    static void dropCatalogRow(const QString& id)
    {
        dbserver::Server server(serverFolder());
        auto s = server.connect(connectionString());
        s->catalog().dropObject(id.toLongLong());
        s->close();
    }

    template <class T = TAVROStoredProcedure>
    std::unique_ptr<T> item(const QString& id)
    {
        // Not refreshed here; tests that need the state loaded call Refresh themselves.
        auto it = std::make_unique<T>();
        it->setActiveDBConnection(sql);
        it->setActiveVSSConnection(annaShared());
        it->setIcons(icons);
        it->setDBID(id);
        return it;
    }

    template <class T = TAVROStoredProcedure>
    std::unique_ptr<T> newItem()
    {
        auto it = std::make_unique<T>();
        it->setActiveDBConnection(sql);
        it->setActiveVSSConnection(annaShared());
        it->setIcons(icons);
        // No id is set; setIsNew marks the object as unsaved.
        it->setIsNew(true);
        return it;
    }

    QStringList boxes() const
    {
        QStringList out;
        for (const ui::MessageBox& b : const_cast<ui::ScopedScriptedService&>(ui)->boxes)
            out << ui::iconName(b.icon) + "|" + b.title + "|" + b.text;
        return out;
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static int s_joeUid;
    std::shared_ptr<TAVROSQL> sql;
    std::shared_ptr<TAVROIcons> icons;
};

inline std::unique_ptr<QTemporaryDir> EngineTest::s_dir;
inline int EngineTest::s_joeUid = 0;

} // namespace enginetest
