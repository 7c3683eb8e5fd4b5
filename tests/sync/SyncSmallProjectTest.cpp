// Runs on a small project of one database and one store project made here:
// nothing out of sync, texts longer than one catalogue row, and an Apply that
// brings everything in sync.
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "database/TAVRODatabase.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"
#include "sync/SyncGrid.h"
#include "sync/SyncTexts.h"
#include "sync/frmSyncProcess.h"
#include "sync/frmSyncResults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class SyncSmallProject : public ::testing::Test {
protected:
    // Builds a server with database Small and a store with subproject $/Small, all inside the
    // temporary directory, then opens the project on both. Each step asserts or throws before the
    // next, because the VSS connection needs the $/Small subproject and the work folder made here.
    void SetUp() override
    {
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        m_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        // The embedded server is registered before any Server object is made and before the
        // "embedded:" server name is used below.
        dbserver::registerEmbeddedServer();
        const QString server = m_dir.filePath(QStringLiteral("server"));
        dbserver::Server s(server);
        s.init(QStringLiteral("Sm4ll#pw"));
        s.createDatabase(QStringLiteral("Small"));
        const QString store = m_dir.filePath(QStringLiteral("store"));
        versionstore::Database::create(store, QStringLiteral("adm-pw"));
        {
            // The admin handle is scoped to this block, so it is destroyed before the project
            // opens the same store.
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
        // An empty returned string means the connection opened; ASSERT ends SetUp on anything
        // else.
        ASSERT_EQ(project->SQL()->OpenConnection({}, {}, {}, {}, -2, true), QString());
        ASSERT_EQ(project->VSS()->OpenConnection(store + QStringLiteral("/srcsafe.ini"), QStringLiteral("Admin"),
                                                 QStringLiteral("adm-pw"), QStringLiteral("$/Small"), work, true, true),
                  QString());
        db = std::make_unique<TAVRODatabase>();
        db->setProject(project);
    }

    // Creates the procedure on the server; returns its id.
    QString create(const QString& name, const QString& text)
    {
        // The result of ExecuteSQL is not checked, so a failed create shows up only as an empty id
        // from GetObjectID.
        project->SQL()->ExecuteSQL(text);
        return project->SQL()->GetObjectID(name, QStringLiteral("dbo"));
    }

    // A procedure whose text runs over several 4000-character catalogue rows.
    static QString longText(const QString& name, QChar filler = u'x')
    {
        // For "p_long" the text is 9050 characters: 35 before the filler, 9000 of filler and 15
        // after it. It therefore fills catalogue rows 0–3999, 4000–7999 and 8000–9049.
        return QStringLiteral("CREATE PROCEDURE dbo.%1 AS\r\n/* %2 */\r\nSELECT 1\r\n").arg(name, QString(9000, filler));
    }

    // Reads the store's copy of the sync history; the tests count one "Synchronization: " line per
    // logged run.
    QString syncHistory() { return project->VSS()->ItemContent(TAVROProject::SyncHistoryFile(), false, -1, true); }

    // m_dir is declared first, so it is built before and destroyed after every other member. The
    // environment overrides, screen, project and db are all gone before the temporary directory is
    // removed.
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_config, m_data;
    // Records message boxes instead of showing them; the tests read text, title and icon from
    // screen->boxes.
    ui::ScopedScriptedService screen;
    std::shared_ptr<TAVROProject> project;
    std::unique_ptr<TAVRODatabase> db;
};

} // namespace

TEST_F(SyncSmallProject, NothingOutOfSyncGivesTheMessageAndIsLogged)
{
    // The same text on both sides, the store's with extra line ends and blanks around it.
    const QString text = longText(QStringLiteral("p_long"));
    const QString id = create(QStringLiteral("p_long"), text);
    ASSERT_FALSE(id.isEmpty());
    // The store copy differs only by a leading line end and trailing blanks and line ends. The
    // comparison must ignore these for the run to find nothing.
    ASSERT_TRUE(project->VSS()->AddItem(id + QStringLiteral(".sp"), QStringLiteral("\r\n") + text + QStringLiteral("\r\n \t\r\n"), true));

    // StartSync returns false here because no results window is opened; exactly one information
    // box is recorded.
    EXPECT_FALSE(frmSyncProcess::StartSync(*db));
    ASSERT_EQ(screen->boxes.size(), 1);
    EXPECT_EQ(screen->boxes[0].text, QStringLiteral("Everything is in Sync"));
    EXPECT_EQ(screen->boxes[0].title, QStringLiteral("No Synchronization Needed"));
    EXPECT_EQ(screen->boxes[0].icon, ui::Icon::Information);
    const QString log = syncHistory();
    EXPECT_TRUE(log.startsWith(QStringLiteral("Synchronization: "))) << log.toStdString();
    // A single line end means the history holds exactly one entry after the first run.
    EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);

    // A second run puts its line on top of the first.
    EXPECT_FALSE(frmSyncProcess::StartSync(*db));
    EXPECT_EQ(syncHistory().count(QStringLiteral("Synchronization: ")), 2);
}

TEST_F(SyncSmallProject, ADifferenceBeyondTheFirstCatalogueRowIsFound)
{
    const QString id = create(QStringLiteral("p_long"), longText(QStringLiteral("p_long")));
    QString changed = longText(QStringLiteral("p_long"));
    // Position 6000 lies in the filler inside the second 4000-character row. The difference is
    // found only if rows after the first are compared too.
    changed[6000] = u'y';
    ASSERT_TRUE(project->VSS()->AddItem(id + QStringLiteral(".sp"), changed, true));

    // Drives the run without the window by calling InitStepList, BuildSyncSteps and RunSteps in
    // that order, then reading the records.
    frmSyncProcess w(*db);
    w.InitStepList();
    w.BuildSyncSteps();
    ASSERT_TRUE(w.RunSteps());
    ASSERT_EQ(w.RecordCount(), 1);
    // Records are read from index 1. Fields 3 to 5 all being "1" means the object is on both sides
    // and the texts differ.
    EXPECT_EQ(w.SyncRecords()[1].mid(1, 5), QStringList({id, "StoredProcedure", "1", "1", "1"}));
    EXPECT_EQ(w.SyncRecords()[1][6], QStringLiteral("dbo.p_long"));
}

// The server gives no text for an object made WITH ENCRYPTION: it is neither offered for the store (as an
// empty text) nor compared, and the user is told which objects were left out.
TEST_F(SyncSmallProject, EncryptedObjectsAreLeftOutAndNamed)
{
    // p_sealed is on both sides with different texts, while p_new is only on the server. Neither
    // may become a record, and the store text of p_sealed must stay unchanged.
    const QString stored = create(QStringLiteral("p_sealed"),
                                  QStringLiteral("CREATE PROCEDURE dbo.p_sealed WITH ENCRYPTION AS SELECT 1"));
    create(QStringLiteral("p_new"), QStringLiteral("CREATE PROCEDURE dbo.p_new WITH ENCRYPTION AS SELECT 2"));
    const QString text = QStringLiteral("CREATE PROCEDURE dbo.p_sealed WITH ENCRYPTION AS SELECT 1 -- kept");
    ASSERT_TRUE(project->VSS()->AddItem(stored + QStringLiteral(".sp"), text, true));

    frmSyncProcess w(*db);
    w.InitStepList();
    w.BuildSyncSteps();
    ASSERT_TRUE(w.RunSteps());
    EXPECT_EQ(w.RecordCount(), 0);
    ASSERT_EQ(screen->boxes.size(), 1);
    EXPECT_EQ(screen->boxes[0].icon, ui::Icon::Information);
    EXPECT_TRUE(screen->boxes[0].text.contains(QStringLiteral("dbo.p_sealed"))) << screen->boxes[0].text.toStdString();
    EXPECT_TRUE(screen->boxes[0].text.contains(QStringLiteral("dbo.p_new"))) << screen->boxes[0].text.toStdString();
    EXPECT_EQ(project->VSS()->ItemContent(stored + QStringLiteral(".sp"), false, -1, true), text);
}

TEST_F(SyncSmallProject, ApplyingEveryRowBringsAllInSyncAndClosesTheWindow)
{
    create(QStringLiteral("p_one"), QStringLiteral("CREATE PROCEDURE dbo.p_one AS SELECT 1"));
    create(QStringLiteral("p_two"), QStringLiteral("CREATE PROCEDURE dbo.p_two AS SELECT 2"));

    // Set inside the poll after Apply is clicked, so the test can check that Apply hid the results
    // window.
    bool closed = false;
    // The results window appears while StartSync is still running, so the poll is armed first. It
    // re-arms itself every 20 ms until a visible results window exists. The lambda is a
    // std::function so it can name itself when rescheduling.
    std::function<void()> poll = [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<frmSyncResults*>(top); r && r->isVisible()) {
                // Sets every row to DirectionVSS, which here carries both server-only procedures
                // into the store.
                r->MakeAll(SyncRules::DirectionVSS);
                r->findChild<QPushButton*>(QStringLiteral("cmdApply"))->click();
                closed = !r->isVisible();
                return;
            }
        QTimer::singleShot(20, poll);
    };
    QTimer::singleShot(20, poll);
    EXPECT_TRUE(frmSyncProcess::StartSync(*db));
    EXPECT_TRUE(closed);
    // The success box must be the only box, so no error was reported during Apply.
    ASSERT_EQ(screen->boxes.size(), 1) << screen->boxes.last().text.toStdString();
    EXPECT_EQ(screen->boxes[0].text, QStringLiteral("Everything is now in Sync."));
    EXPECT_EQ(screen->boxes[0].title, QStringLiteral("In Sync"));

    // Both are in the store now: the next run finds nothing.
    EXPECT_FALSE(frmSyncProcess::StartSync(*db));
    EXPECT_EQ(screen->boxes.last().text, QStringLiteral("Everything is in Sync"));
    // Both runs are logged: the run that applied changes and the run that found nothing.
    EXPECT_EQ(syncHistory().count(QStringLiteral("Synchronization: ")), 2);
}

// What the synchronisation moves from the server into the store is the server's
// text byte for byte, its line ends included, for a new file and a changed one.
TEST_F(SyncSmallProject, TextsMovedIntoTheStoreKeepTheServersLineEnds)
{
    const QStringList texts = {
        QStringLiteral("CREATE PROCEDURE dbo.p_lf AS\nSELECT 1\nSELECT 2\n"),
        QStringLiteral("CREATE PROCEDURE dbo.p_crlf AS\r\nSELECT 1\r\n"),
        QStringLiteral("CREATE PROCEDURE dbo.p_mixed AS\nSELECT 1\r\nSELECT 2"),
        // Over several catalogue rows, with lines longer than sp_helptext's rows.
        QStringLiteral("CREATE PROCEDURE dbo.p_long AS\n/* %1 */\n%2SELECT 1\n")
            .arg(QString(600, u'x'), QStringLiteral("SELECT 'line'\n").repeated(400)),
        QStringLiteral("CREATE PROCEDURE dbo.p_changed AS\nSELECT 3\n"),
    };
    QStringList ids;
    for (const QString& text : texts)
        ids << create(text.section(u'.', 1, 1).section(u' ', 0, 0), text);
    ASSERT_FALSE(ids.contains(QString()));
    // Only p_changed gets a store copy, with CRLF line ends and another body. It therefore becomes
    // a changed row, while the other four are new.
    ASSERT_TRUE(project->VSS()->AddItem(ids.last() + QStringLiteral(".sp"),
                                        QStringLiteral("CREATE PROCEDURE dbo.p_changed AS\r\nSELECT 0\r\n"), true));

    std::function<void()> poll = [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<frmSyncResults*>(top); r && r->isVisible()) {
                r->MakeAll(SyncRules::DirectionVSS);
                r->findChild<QPushButton*>(QStringLiteral("cmdApply"))->click();
                return;
            }
        QTimer::singleShot(20, poll);
    };
    QTimer::singleShot(20, poll);
    EXPECT_TRUE(frmSyncProcess::StartSync(*db));
    EXPECT_EQ(screen->boxes.last().text, QStringLiteral("Everything is now in Sync."));

    versionstore::Database admin;
    admin.open(m_dir.filePath(QStringLiteral("store/srcsafe.ini")), QStringLiteral("Admin"), QStringLiteral("adm-pw"));
    // The server text must be unchanged, and the first entry of versions() must hold exactly its
    // UTF-8 bytes. For p_changed that entry must be the synced text, not the older "SELECT 0" one.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_EQ(project->SQL()->GetObjectText(ids[i]), texts[i]);
        const auto versions = admin.item(QStringLiteral("$/Small/") + ids[i] + QStringLiteral(".sp")).versions();
        ASSERT_FALSE(versions.empty());
        EXPECT_EQ(versions.front().content(), texts[i].toUtf8());
    }
    // Both sides alike: the next run finds nothing.
    EXPECT_FALSE(frmSyncProcess::StartSync(*db));
    EXPECT_EQ(screen->boxes.last().text, QStringLiteral("Everything is in Sync"));
}

TEST_F(SyncSmallProject, TheStoreReadInBulkGivesTheLatestTextOfEveryLiveFileOfTheType)
{
    const auto vss = project->VSS();
    ASSERT_TRUE(vss->AddItem(QStringLiteral("1.sp"), QStringLiteral("first"), true));
    ASSERT_TRUE(vss->ChangeItemContent(QStringLiteral("1.sp"), QStringLiteral("second"), QString(), true));
    ASSERT_TRUE(vss->AddItem(QStringLiteral("2.sp"), QString(), true));
    ASSERT_TRUE(vss->AddItem(QStringLiteral("3.SP"), QStringLiteral("other case"), true));
    ASSERT_TRUE(vss->AddItem(QStringLiteral("4.vw"), QStringLiteral("a view"), true));
    ASSERT_TRUE(vss->AddItem(QStringLiteral("5.sp"), QStringLiteral("gone"), true));
    ASSERT_TRUE(vss->RemoveItem(QStringLiteral("5.sp"), true));
    ASSERT_TRUE(vss->AddItem(QStringLiteral("1.sp.desc"), QStringLiteral("a description"), true));

    const QString working = vss->GeneralWorkingFolder() + QStringLiteral("4.vw");
    // The working copy is made writable first so that the remove succeeds even if it was
    // read-only.
    QFile(working).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::remove(working));

    // Only live files ending exactly in ".sp" count. 3.SP differs in case, 5.sp was removed and
    // 1.sp.desc has a further suffix. 1.sp gives its latest text, and 2.sp gives its empty text.
    const QHash<QString, QString> texts = vss->ItemContents(QStringLiteral("*.sp"));
    EXPECT_EQ(texts, (QHash<QString, QString>{{QStringLiteral("1.sp"), QStringLiteral("second")},
                                               {QStringLiteral("2.sp"), QString()}}));
    // 4.vw is read although its working copy was deleted, so the texts do not depend on the
    // working folder.
    EXPECT_EQ(vss->ItemContents(QStringLiteral("*.vw")).value(QStringLiteral("4.vw")), QStringLiteral("a view"));
    // The working folder is left alone.
    EXPECT_FALSE(QFile::exists(working));
}

TEST_F(SyncSmallProject, ARowWhoseObjectIsGoneStaysWithItsDirectionAndTheErrorIsShown)
{
    create(QStringLiteral("p_gone"), QStringLiteral("CREATE PROCEDURE dbo.p_gone AS SELECT 1"));
    frmSyncProcess w(*db);
    w.InitStepList();
    w.BuildSyncSteps();
    ASSERT_TRUE(w.RunSteps());
    // The results window is built directly from the records, without StartSync.
    frmSyncResults r(*db, w.SyncRecords());
    ASSERT_EQ(r.Grid()->Rows(), 1);
    // Two left clicks on row 1 move its direction on twice, ending at DirectionVSS.
    r.img_MouseUp(1, Qt::LeftButton);
    r.img_MouseUp(1, Qt::LeftButton);
    ASSERT_EQ(r.GetRowDirection(1), SyncRules::DirectionVSS);

    // Dropped behind the window's back; the collection no longer knows the id.
    project->SQL()->ExecuteSQL(QStringLiteral("DROP PROCEDURE dbo.p_gone"));
    // Reloads the stored-procedure collection so that it no longer holds the dropped id when Apply
    // runs.
    db->GetObjectObjects(QStringLiteral("StoredProcedures"));
    r.ApplySyncChanges();

    // After the failed Apply, the row, its direction and its data are all kept and Changed stays
    // false. One critical box is shown, and Apply remains available with the grid drawing again.
    EXPECT_EQ(r.Grid()->Rows(), 1);
    EXPECT_EQ(r.GetRowDirection(1), SyncRules::DirectionVSS);
    EXPECT_EQ(r.SyncRowData().size(), 1);
    EXPECT_FALSE(r.Changed());
    ASSERT_EQ(screen->boxes.size(), 1);
    EXPECT_EQ(screen->boxes[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(r.findChild<QPushButton*>(QStringLiteral("cmdApply"))->isVisibleTo(&r));
    EXPECT_TRUE(r.Grid()->Redraw());
}

TEST_F(SyncSmallProject, ARunWithoutAnOpenServerConnectionIsAnErrorNotEverythingInSync)
{
    // With no open server connection, StartSync must report a critical error and create no history
    // file, instead of showing the in-sync message.
    project->SQL()->CloseConnection();
    EXPECT_FALSE(frmSyncProcess::StartSync(*db));
    ASSERT_EQ(screen->boxes.size(), 1);
    EXPECT_EQ(screen->boxes[0].icon, ui::Icon::Critical);
    EXPECT_FALSE(project->VSS()->ItemExists(TAVROProject::SyncHistoryFile()));
}
