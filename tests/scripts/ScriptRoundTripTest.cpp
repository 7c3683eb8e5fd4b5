// A script of the differences from another database, run into that
// database, leaves nothing to script: on an embedded server and store.
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "database/TAVRODatabase.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"
#include "scripts/ScriptCollectors.h"
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ScriptRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        m_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        dbserver::registerEmbeddedServer();
        server = m_dir.filePath(QStringLiteral("server"));
        dbserver::Server s(server);
        s.init(QStringLiteral("Sm4ll#pw"));
        s.createDatabase(QStringLiteral("Small"));
        s.createDatabase(QStringLiteral("Other"));
        const QString store = m_dir.filePath(QStringLiteral("store"));
        versionstore::Database::create(store, QStringLiteral("adm-pw"));
        {
            versionstore::Database admin;
            admin.open(store + QStringLiteral("/srcsafe.ini"), QStringLiteral("Admin"), QStringLiteral("adm-pw"));
            admin.item(QStringLiteral("$/")).newSubproject(QStringLiteral("Small"), QString());
        }
        const QString work = m_dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        project = std::make_shared<TAVROProject>();
        project->setName(QStringLiteral("Small"));
        project->SQL()->setServer(QStringLiteral("embedded:") + server);
        project->SQL()->setDatabase(QStringLiteral("Small"));
        project->SQL()->setUseWinNTAuth(true);
        ASSERT_EQ(project->SQL()->OpenConnection({}, {}, {}, {}, -2, true), QString());
        ASSERT_EQ(project->VSS()->OpenConnection(store + QStringLiteral("/srcsafe.ini"), QStringLiteral("Admin"),
                                                 QStringLiteral("adm-pw"), QStringLiteral("$/Small"), work, true, true),
                  QString());
        db = std::make_unique<TAVRODatabase>();
        db->setProject(project);
    }

    // On the server and in the store under the given text.
    void createStored(const QString& name, const QString& ext, const QString& text)
    {
        project->SQL()->ExecuteSQL(text);
        const QString id = project->SQL()->GetObjectID(name, QStringLiteral("dbo"));
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(project->VSS()->AddItem(id + ext, text, true));
    }

    QList<ScriptTypeObjects> projectObjects()
    {
        QList<ScriptTypeObjects> out;
        for (const QString& type : {QStringLiteral("StoredProcedures"), QStringLiteral("Views")})
            out << ScriptCollectors::ObjectsOf(*db->GetObjectObjects(type));
        return out;
    }

    QList<ScriptTypeObjects> otherObjects(const std::shared_ptr<TAVROSQL>& other)
    {
        QList<ScriptTypeObjects> out;
        for (const auto& c : db->SetupAvailableEditableObjectsForAnotherDB(other)) {
            if (!c)
                continue;
            bool cancel = false;
            c->RefreshList(cancel);
            out << ScriptCollectors::ObjectsOf(*c);
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_config, m_data;
    ui::ScopedScriptedService screen;
    QString server;
    std::shared_ptr<TAVROProject> project;
    std::unique_ptr<TAVRODatabase> db;
};

} // namespace

TEST_F(ScriptRoundTrip, CompareScriptRunsIntoTheOtherDatabase)
{
    createStored(QStringLiteral("p_new"), QStringLiteral(".sp"), QStringLiteral("CREATE PROCEDURE dbo.p_new AS\r\nSELECT 1\r\n"));
    createStored(QStringLiteral("p_changed"), QStringLiteral(".sp"),
                 QStringLiteral("CREATE PROCEDURE dbo.p_changed AS\r\nSELECT 2\r\n"));
    createStored(QStringLiteral("v_new"), QStringLiteral(".vw"), QStringLiteral("CREATE VIEW dbo.v_new AS SELECT 3 AS x"));

    ScriptCreator creator;
    auto other = creator.SQLConnection();
    other->setServer(QStringLiteral("embedded:") + server);
    other->setDatabase(QStringLiteral("Other"));
    other->setUseWinNTAuth(true);
    ASSERT_EQ(other->OpenConnection({}, {}, {}, {}, -2, true), QString());
    other->ExecuteSQL(QStringLiteral("CREATE PROCEDURE dbo.p_changed AS\r\nSELECT 20\r\n"));
    other->ExecuteSQL(QStringLiteral("CREATE PROCEDURE dbo.p_old AS SELECT 4"));

    const qint32 found =
        ScriptCollectors::CompareToOtherDatabase(projectObjects(), otherObjects(other), creator.ObjectsToScript());
    ASSERT_EQ(found, 4); // p_changed altered, p_new and v_new created, p_old dropped
    const auto result = ScriptWriter::BuildScript(creator, ScriptTypeCompare, QDateTime::currentDateTime());
    ASSERT_FALSE(result.interrupted);
    EXPECT_TRUE(result.notices.isEmpty());

    // Run it batch by batch, as a query tool splits it at its GO lines.
    QString batch;
    for (const QString& line : result.text.split(QStringLiteral("\r\n"))) {
        if (line == u"GO") {
            if (!batch.trimmed().isEmpty()) {
                ASSERT_NO_THROW(other->ExecuteSQL(batch)) << batch.toStdString();
            }
            batch.clear();
        } else {
            batch += line + QStringLiteral("\r\n");
        }
    }
    EXPECT_EQ(ScriptCollectors::CompareToOtherDatabase(projectObjects(), otherObjects(other), creator.ObjectsToScript()),
              0);
}

TEST_F(ScriptRoundTrip, TimeFrameSeesLiveAndDeletedObjects)
{
    createStored(QStringLiteral("p_live"), QStringLiteral(".sp"), QStringLiteral("CREATE PROCEDURE dbo.p_live AS SELECT 1"));
    createStored(QStringLiteral("p_gone"), QStringLiteral(".sp"), QStringLiteral("CREATE PROCEDURE dbo.p_gone AS SELECT 2"));
    std::shared_ptr<TAVROVersionedObject> gone;
    for (const auto& o : ScriptCollectors::ObjectsOf(*db->GetObjectObjects(QStringLiteral("StoredProcedures"))).objects)
        if (o->Name() == u"p_gone")
            gone = o;
    ASSERT_TRUE(gone);
    ASSERT_TRUE(project->VSS()->RemoveItem(QFileInfo(gone->FileName()).fileName(), true));

    const auto objects = ScriptCollectors::TimeFrameObjects(*db);
    QStringList names;
    for (const auto& o : objects)
        names << o->Name() + (o->IsDeleted() ? QStringLiteral(" (deleted)") : QString());
    EXPECT_TRUE(names.contains(QStringLiteral("p_live"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("p_gone (deleted)"))) << names.join(u',').toStdString();

    const QDateTime now = QDateTime::currentDateTime();
    ScriptCreator creator;
    const qint32 found = ScriptCollectors::CollectByTimeFrame(objects, {now.addDays(-1), now.addDays(1)},
                                                              creator.ObjectsToScript());
    EXPECT_GE(found, 1);
    const auto result = ScriptWriter::BuildScript(creator, ScriptTypeTimeFrame, now);
    EXPECT_TRUE(result.text.contains(QStringLiteral("CREATE PROCEDURE dbo.p_live AS SELECT 1\r\nGO")));
    EXPECT_TRUE(result.notices.isEmpty()) << result.notices.join(u'|').toStdString();
}
