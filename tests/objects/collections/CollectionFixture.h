#pragma once

// A collection bound to the embedded server and a store project of its own,
// with a listener that records the progress events and can cancel at one.
#include "../engine/ObjectEngineFixture.h"

#include "core/StatusChangeEvents.h"
#include "objects/TAVROVersionedCollection.h"

#include <QSet>

namespace colltest {

struct Recorder : StatusChangeEvents {
    QStringList log;
    int cancelAt = -1; // number of the event (from 0) whose listener cancels

    void RetrieveStatusChange(qint32 c, qint32 t, bool& cancel) override { note("R", c, t, cancel); }
    void AddingStatusChange(qint32 c, qint32 t, bool& cancel) override { note("A", c, t, cancel); }
    void CompletedCurrentStatus() override { log << "done"; }

private:
    void note(const char* what, qint32 c, qint32 t, bool& cancel)
    {
        if (cancelAt == log.size())
            cancel = true;
        log << QStringLiteral("%1%2/%3").arg(QLatin1String(what)).arg(c).arg(t);
    }
};

class CollectionTest : public enginetest::EngineTest {
protected:
    void TearDown() override
    {
        for (const QString& id : m_rows)
            dropCatalogRow(id);
        EngineTest::TearDown();
    }

    // A catalogue row dropped again after the test (the server lives for the suite).
    QString row(const QString& owner, const QString& name, const QString& xtype = "P", qint64 parent = 0)
    {
        dbserver::Server server(serverFolder());
        auto s = server.connect(connectionString());
        const int uid = owner == "joe" ? s_joeUid : enginetest::kUidDbo;
        const QString id = QString::number(s->catalog().insertObject(name, uid, xtype, parent));
        s->close();
        m_rows.insert(id);
        return id;
    }

    void drop(const QString& id)
    {
        dropCatalogRow(id);
        m_rows.remove(id);
    }

    template <class C = TAVROStoredProcedures>
    std::unique_ptr<C> collection()
    {
        auto c = std::make_unique<C>();
        c->setActiveDBConnection(sql);
        c->setActiveVSSConnection(annaShared());
        c->setIcons(icons);
        c->setStatusChangeEvents(&events);
        return c;
    }

    void refresh(TAVROObjectTypeCollection& c)
    {
        bool cancel = false;
        c.RefreshList(cancel);
        ASSERT_FALSE(cancel);
    }

    // id|owner.name|flags|checked out, in list order; flags S (in SQL) and V (in the store).
    static QStringList listed(const TAVROObjectTypeCollection& c)
    {
        QStringList out;
        for (const auto& o : c.NewEnum()) {
            auto v = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
            out << QStringLiteral("%1|%2.%3|%4%5|%6")
                       .arg(v->DBID(), v->Owner(), v->Name(), v->InSQL() ? "S" : "-", v->InVSS() ? "V" : "-",
                            v->CheckedOutBy());
        }
        return out;
    }

    Recorder events;
    QSet<QString> m_rows;
};

} // namespace colltest
