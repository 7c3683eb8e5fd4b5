#pragma once

// The real main window opened by the database object on a project over the
// embedded server and a store project of the test's own.
#include "../../objects/collections/CollectionFixture.h"

#include "app/mdiMain.h"
#include "core/TAVROProject.h"
#include "database/TAVRODatabase.h"
#include "platform/registry/ScopedEnv.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace apptest {

// Counts the collections' reads of SQL Server and the store, by type code: a
// read is a run of progress events that starts with a retrieve event.
struct ReadCounter : TAVRODatabaseEvents {
    QMap<QString, int> reads;
    std::function<void(const QString&)> onRetrieve;
    void RetrieveStatusChange(const QString& type, const QString&, qint32, qint32, bool&) override
    {
        if (!m_inRead.contains(type)) {
            m_inRead.insert(type);
            ++reads[type];
        }
        if (onRetrieve)
            onRetrieve(type);
    }
    void AddingStatusChange(const QString& type, const QString&, qint32, qint32, bool&) override
    {
        m_inRead.remove(type);
    }
    void CompletedCurrentStatus(const QString& type, const QString&) override { m_inRead.remove(type); }

private:
    QSet<QString> m_inRead;
};

class MainWindowTest : public colltest::CollectionTest {
protected:
    void SetUp() override
    {
        CollectionTest::SetUp();
        ui->screen.widthTwips = 1280 * 15;
        ui->screen.heightTwips = 1024 * 15;
        db = std::make_unique<TAVRODatabase>();
        project = std::make_shared<TAVROProject>();
        project->setName("Shop");
        project->setSQL(sql);
        project->setVSS(annaShared());
        window = std::make_shared<mdiMain>();
        setMainWindowProvider([this] { return window; });
        db->addEventListener(&counter);
    }
    void TearDown() override
    {
        db->removeEventListener(&counter);
        db.reset();
        window.reset();
        setMainWindowProvider({});
        CollectionTest::TearDown();
    }

    // The first opening of a project new to the store comes with the
    // synchronisation offer, which is refused; later openings ask nothing.
    void open(bool FirstConnection = true)
    {
        if (FirstConnection)
            ui->answer(ui::Answer::No);
        const qsizetype before = ui->boxes.size();
        ASSERT_TRUE(db->OpenProject(project));
        if (FirstConnection) {
            ASSERT_GT(ui->boxes.size(), before);
            ASSERT_EQ(ui->boxes.at(before).title, "Start Synchronization Process?");
            ui->boxes.removeAt(before);
        }
    }

    QTreeWidget& tree() const { return *window->tvwDBT(); }
    QTreeWidgetItem* node(const QString& key) const { return window->FindNode(key); }
    // Key|tag|text of each root, in order.
    QStringList roots() const
    {
        QStringList out;
        for (int i = 0; i < tree().topLevelItemCount(); ++i) {
            const QTreeWidgetItem* n = tree().topLevelItem(i);
            out << mdiMain::NodeKey(n) + "|" + mdiMain::NodeTag(n) + "|" + n->text(0);
        }
        return out;
    }
    static QStringList childKeys(const QTreeWidgetItem* n)
    {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i)
            out << mdiMain::NodeKey(n->child(i));
        return out;
    }
    static bool loaded(const QTreeWidgetItem* n)
    {
        return n->childCount() == 0 || mdiMain::NodeTag(n->child(0)) != "temp";
    }

    QTemporaryDir home;
    ScopedEnv config{"XDG_CONFIG_HOME", home.filePath("config")};
    ScopedEnv data{"XDG_DATA_HOME", home.filePath("data")};
    std::unique_ptr<TAVRODatabase> db;
    std::shared_ptr<TAVROProject> project;
    std::shared_ptr<mdiMain> window;
    ReadCounter counter;
};

} // namespace apptest
