// A script of the differences from another database, run into that
// database, leaves nothing to script: on an embedded server and store.
#include "ScriptProjectFixture.h"

#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROVersionedObject.h"
#include "scripts/ScriptCollectors.h"
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptWriter.h"

#include <QFileInfo>

namespace {

// Adds the two object lists a compare needs: the project's own and another database's.
class ScriptRoundTrip : public ScriptProjectFixture {
protected:
    QList<ScriptTypeObjects> projectObjects()
    {
        QList<ScriptTypeObjects> out;
        // Only stored procedures and views are taken from the project, in that order.
        for (const QString& type : {QStringLiteral("StoredProcedures"), QStringLiteral("Views")})
            out << ScriptCollectors::ObjectsOf(*db->GetObjectObjects(type));
        return out;
    }

    QList<ScriptTypeObjects> otherObjects(const std::shared_ptr<TAVROSQL>& other)
    {
        QList<ScriptTypeObjects> out;
        // Null collections are skipped. Each other one is refreshed from the other database before
        // its objects are taken, and the cancel flag is not read afterwards.
        for (const auto& c : db->SetupAvailableEditableObjectsForAnotherDB(other)) {
            if (!c)
                continue;
            bool cancel = false;
            c->RefreshList(cancel);
            out << ScriptCollectors::ObjectsOf(*c);
        }
        return out;
    }
};

} // namespace

TEST_F(ScriptRoundTrip, CompareScriptRunsIntoTheOtherDatabase)
{
    createStored(QStringLiteral("p_new"), QStringLiteral(".sp"), QStringLiteral("CREATE PROCEDURE dbo.p_new AS\r\nSELECT 1\r\n"));
    createStored(QStringLiteral("p_changed"), QStringLiteral(".sp"),
                 QStringLiteral("CREATE PROCEDURE dbo.p_changed AS\r\nSELECT 2\r\n"));
    createStored(QStringLiteral("v_new"), QStringLiteral(".vw"), QStringLiteral("CREATE VIEW dbo.v_new AS SELECT 3 AS x"));

    ScriptCreator creator;
    // The creator's own connection is pointed at Other, so the script is built against the same
    // connection that the test later runs it through.
    auto other = creator.SQLConnection();
    other->setServer(QStringLiteral("embedded:") + server);
    other->setDatabase(QStringLiteral("Other"));
    other->setUseWinNTAuth(true);
    ASSERT_EQ(other->OpenConnection({}, {}, {}, {}, -2, true), QString());
    // Other now differs from the project three ways: p_changed has another body, p_old exists only
    // there, and p_new and v_new are missing.
    other->ExecuteSQL(QStringLiteral("CREATE PROCEDURE dbo.p_changed AS\r\nSELECT 20\r\n"));
    other->ExecuteSQL(QStringLiteral("CREATE PROCEDURE dbo.p_old AS SELECT 4"));

    const qint32 found =
        ScriptCollectors::CompareToOtherDatabase(projectObjects(), otherObjects(other), creator.ObjectsToScript());
    ASSERT_EQ(found, 4); // p_changed altered, p_new and v_new created, p_old dropped
    // The script is dated with the current time, and an uninterrupted build should raise no
    // notices.
    const auto result = ScriptWriter::BuildScript(creator, ScriptTypeCompare, QDateTime::currentDateTime());
    ASSERT_FALSE(result.interrupted);
    EXPECT_TRUE(result.notices.isEmpty());

    // Once the script has run into Other, comparing again must find no differences.
    runScript(*other, result.text);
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
    // p_gone leaves the store but stays on the server, and the time frame is expected to list it
    // as deleted.
    ASSERT_TRUE(project->VSS()->RemoveItem(QFileInfo(gone->FileName()).fileName(), true));

    const auto objects = ScriptCollectors::TimeFrameObjects(*db);
    QStringList names;
    for (const auto& o : objects)
        names << o->Name() + (o->IsDeleted() ? QStringLiteral(" (deleted)") : QString());
    EXPECT_TRUE(names.contains(QStringLiteral("p_live"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("p_gone (deleted)"))) << names.join(u',').toStdString();

    const QDateTime now = QDateTime::currentDateTime();
    ScriptCreator creator;
    // The frame spans a day on each side of now, so objects stored moments ago fall inside it.
    const qint32 found = ScriptCollectors::CollectByTimeFrame(objects, {now.addDays(-1), now.addDays(1)},
                                                              creator.ObjectsToScript());
    EXPECT_GE(found, 1);
    const auto result = ScriptWriter::BuildScript(creator, ScriptTypeTimeFrame, now);
    // The stored text is expected unchanged, followed directly by a line break and GO.
    EXPECT_TRUE(result.text.contains(QStringLiteral("CREATE PROCEDURE dbo.p_live AS SELECT 1\r\nGO")));
    EXPECT_TRUE(result.notices.isEmpty()) << result.notices.join(u'|').toStdString();
}
