// tavro-admin demo, run as a user runs it, then read back through the
// workbench's own layers: the project store, both connections and the object
// collections.

#include "admin/AdminRun.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROProjects.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "database/TAVRODatabase.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/RegistryFile.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"
#include "support/Unwritable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The command as the start script runs it: no password in the environment
// unless given, standard input closed.
AdminRun demo(const QString& folder, const QString& password = QString())
{
    return runAdmin({QStringLiteral("demo"), folder}, password, QByteArray(), 300000);
}

enum class State { CheckedIn, OnlyInSql, OnlyInStore, CheckedOutByJill, CheckedOutByMe };

State stateOf(const TAVROVersionedObject& o)
{
    if (!o.InVSS())
        return State::OnlyInSql;
    if (!o.InSQL())
        return State::OnlyInStore;
    if (o.IsCheckedOutByMe())
        return State::CheckedOutByMe;
    return o.IsCheckedOut() ? State::CheckedOutByJill : State::CheckedIn;
}

class DemoCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        s_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", s_dir->filePath(QStringLiteral("config")));
        s_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", s_dir->filePath(QStringLiteral("data")));
        dbserver::registerEmbeddedServer();

        // A project of the user's own comes first, so the demo arrives as
        // number 2 and has to be moved to the top.
        TAVRODatabase db;
        TAVROProject other;
        other.setName(QStringLiteral("Other"));
        other.setSequence(-1);
        other.SQL()->setServer(QStringLiteral("elsewhere"));
        db.SaveProject(other);

        s_first = demo(folder(QStringLiteral("first")));
    }

    static void TearDownTestSuite()
    {
        s_data.reset();
        s_config.reset();
        s_dir.reset();
    }

    static QString folder(const QString& name) { return QDir::cleanPath(s_dir->filePath(name)); }

    // "1 Demo, 2 Other"
    static QString listed(const TAVRODatabase& db)
    {
        QStringList out;
        const auto projects = db.FindAllProjects();
        for (const auto& p : *projects)
            out << QString::number(p->Sequence()) + u' ' + p->Name();
        return out.join(QStringLiteral(", "));
    }

    static QByteArray registryText()
    {
        QFile f(registry::File().path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static std::unique_ptr<ScopedEnv> s_config;
    static std::unique_ptr<ScopedEnv> s_data;
    static AdminRun s_first;

    ui::ScopedScriptedService screen;
};

std::unique_ptr<QTemporaryDir> DemoCommand::s_dir;
std::unique_ptr<ScopedEnv> DemoCommand::s_config;
std::unique_ptr<ScopedEnv> DemoCommand::s_data;
AdminRun DemoCommand::s_first;

} // namespace

TEST_F(DemoCommand, TheStartUpProjectOpensBothConnectionsAndShowsEveryState)
{
    ASSERT_EQ(s_first.status, 0) << s_first.err.toStdString();
    EXPECT_TRUE(s_first.out.contains(QStringLiteral("Demo (number 1, opened at start-up"))) << s_first.out.toStdString();

    TAVRODatabase db;
    EXPECT_TRUE(db.OpenMostRecent());
    EXPECT_TRUE(db.ShowOwnerNameInProp());
    const std::shared_ptr<TAVROProject> project = db.GetDefaultProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->Name(), QStringLiteral("Demo"));
    EXPECT_EQ(project->Sequence(), 1);
    EXPECT_TRUE(project->SQL()->UseWinNTAuth());
    EXPECT_TRUE(project->VSS()->StorePassword());
    // Opened without a prompt or a box: Windows authentication and the stored password.
    ASSERT_EQ(project->SQL()->OpenConnection({}, {}, {}, {}, -2, true), QString());
    ASSERT_EQ(project->VSS()->OpenConnection({}, {}, {}, {}, {}, true), QString());
    EXPECT_TRUE(screen->loginPrompts.isEmpty());
    EXPECT_FALSE(project->IsFirstUserToConnect());

    db.setProject(project);
    EXPECT_EQ(db.GetObjectObjects(QStringLiteral("Tables"))->Count(), 30);

    struct Counts {
        const char* type;
        int checkedIn, onlyInSql, onlyInStore, byJill, byMe;
    };
    const Counts expected[] = {
        {"StoredProcedures", 24, 2, 1, 1, 1},
        {"Views", 9, 1, 0, 0, 0},
        {"UserDefinedFunctions", 8, 0, 1, 0, 0},
        {"Triggers", 8, 0, 0, 0, 0},
    };
    // Objects by "owner.name" of every type, for the named checks below.
    QHash<QString, std::shared_ptr<TAVROVersionedObject>> byName;
    for (const Counts& e : expected) {
        const auto c = db.GetObjectObjects(QString::fromLatin1(e.type));
        ASSERT_TRUE(c) << e.type;
        int counts[5] = {};
        for (const auto& o : c->NewEnum()) {
            auto item = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
            ASSERT_TRUE(item);
            ++counts[static_cast<int>(stateOf(*item))];
            byName.insert(item->Owner() + u'.' + item->Name(), item);
        }
        EXPECT_EQ(counts[0], e.checkedIn) << e.type;
        EXPECT_EQ(counts[1], e.onlyInSql) << e.type;
        EXPECT_EQ(counts[2], e.onlyInStore) << e.type;
        EXPECT_EQ(counts[3], e.byJill) << e.type;
        EXPECT_EQ(counts[4], e.byMe) << e.type;
    }

    struct Named {
        const char* name;
        State state;
        bool differs;
    };
    const Named named[] = {
        {"dbo.vw_CustomerList", State::CheckedIn, false},
        {"sales.trg_vw_OpenOrders_Insert", State::CheckedIn, false},
        {"sales.fn_OrderTotals", State::CheckedIn, false},
        {"dbo.usp_GetCustomer", State::CheckedIn, true},
        {"dbo.vw_StockOverview", State::CheckedIn, true},
        {"dbo.usp_Sandbox", State::OnlyInSql, false},
        {"dbo.usp_OldPriceList", State::OnlyInStore, false},
        {"sales.usp_AddOrder", State::CheckedOutByJill, false},
        {"dbo.usp_UpdateStock", State::CheckedOutByMe, false},
    };
    for (const Named& n : named) {
        const auto item = byName.value(QString::fromLatin1(n.name));
        ASSERT_TRUE(item) << n.name;
        EXPECT_EQ(stateOf(*item), n.state) << n.name;
        if (n.state == State::CheckedIn) {
            EXPECT_EQ(item->SQLAndVSSDiffer(), n.differs) << n.name;
        }
    }
    // The store text is exactly the server's text of an untouched object.
    const auto list = byName.value(QStringLiteral("dbo.vw_CustomerList"));
    EXPECT_TRUE(list->GetContent(SyncSideSQL).startsWith(QStringLiteral("CREATE VIEW dbo.vw_CustomerList\r\n")));
    EXPECT_EQ(list->GetContent(SyncSideVSS), list->GetContent(SyncSideSQL));
    // Which side has the newer text.
    EXPECT_TRUE(byName.value(QStringLiteral("dbo.usp_GetCustomer"))->GetContent(SyncSideVSS).contains(u"c.CreatedAt"));
    EXPECT_TRUE(byName.value(QStringLiteral("dbo.vw_StockOverview"))->GetContent(SyncSideSQL).contains(u"BinLocation"));
    EXPECT_EQ(byName.value(QStringLiteral("sales.usp_AddOrder"))->CheckedOutBy(), QStringLiteral("jill"));
    EXPECT_TRUE(QFile::exists(project->VSS()->GeneralWorkingFolder()
                              + byName.value(QStringLiteral("dbo.usp_UpdateStock"))->DBID() + QStringLiteral(".sp")));
    EXPECT_FALSE(byName.value(QStringLiteral("sales.vw_OpenOrders"))->Description().isEmpty());
    EXPECT_TRUE(byName.value(QStringLiteral("dbo.usp_GetProduct"))->Description().isEmpty());
    EXPECT_TRUE(screen->boxes.isEmpty());
}

TEST_F(DemoCommand, AFolderInUseIsRefusedAndNothingChanges)
{
    ASSERT_EQ(s_first.status, 0) << s_first.err.toStdString();
    const QByteArray before = registryText();
    const QString file = folder(QStringLiteral("a file"));
    QFile(file).open(QIODevice::WriteOnly);
    for (const QString& target : {folder(QStringLiteral("first")), file}) {
        const AdminRun again = demo(target);
        EXPECT_EQ(again.status, 2) << target.toStdString();
        EXPECT_TRUE(again.err.contains(QStringLiteral("is not an empty folder"))) << again.err.toStdString();
    }
    EXPECT_EQ(registryText(), before);
}

TEST_F(DemoCommand, AFailedRunLeavesNothingBehind)
{
    ASSERT_EQ(s_first.status, 0) << s_first.err.toStdString();
    const QByteArray before = registryText();
    const QString empty = folder(QStringLiteral("empty"));
    QDir().mkpath(empty);
    for (const QString& target : {folder(QStringLiteral("new")), empty}) {
        const AdminRun run = demo(target, QStringLiteral(""));
        EXPECT_EQ(run.status, 1) << target.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("TAVRO_PASSWORD"))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder(QStringLiteral("new"))));
    EXPECT_TRUE(QDir(empty).isEmpty());
    EXPECT_EQ(registryText(), before);
}

TEST_F(DemoCommand, ARunIntoANewFolderReplacesTheDemoProject)
{
    ASSERT_EQ(s_first.status, 0) << s_first.err.toStdString();
    TAVRODatabase db;
    db.MoveProjectToTop(2);
    ASSERT_EQ(listed(db), QStringLiteral("1 Other, 2 Demo"));

    // An empty folder is taken; the given password serves sa, Admin and the demo user.
    const QString second = folder(QStringLiteral("second"));
    QDir().mkpath(second);
    const QString password = QStringLiteral("Given#pw-4711");
    const AdminRun run = demo(second, password);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(password));
    EXPECT_FALSE(run.err.contains(password));
    EXPECT_FALSE(registryText().contains(password.toUtf8()));

    EXPECT_EQ(listed(db), QStringLiteral("1 Demo, 2 Other"));
    const auto project = db.GetDefaultProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->SQL()->Server(), QStringLiteral("embedded:") + second + QStringLiteral("/server"));
    EXPECT_EQ(project->VSS()->IniFile(), second + QStringLiteral("/store/srcsafe.ini"));
    EXPECT_EQ(project->VSS()->GeneralWorkingFolder(), second + QStringLiteral("/work/"));
    EXPECT_EQ(project->VSS()->Password(), password);

    versionstore::Database store;
    EXPECT_NO_THROW(store.open(project->VSS()->IniFile(), versionstore::Database::adminName(), password));
    EXPECT_EQ(project->SQL()->OpenConnection({}, {}, QStringLiteral("sa"), password, 0, true), QString());
}

TEST_F(DemoCommand, ARegistryThatKeepsNothingEndsTheRunNamingItsFile)
{
    enum Setup { Damaged, FolderNotWritable };
    const struct {
        const char* label;
        Setup setup;
        QString message; // after the file's path
    } cases[] = {
        // A damaged file is read as empty and never written: refused before anything is built.
        {"a damaged file", Damaged, " is damaged. Nothing can be stored in it until it is repaired or moved away"},
        // Writes that do not take: what was stored is read back and found missing.
        {"a folder that cannot be written", FolderNotWritable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir home;
        ScopedEnv config("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
        const QString file = registry::File().path();
        QDir().mkpath(QFileInfo(file).absolutePath());
        const QByteArray damaged = "tavro-registry 1\nkey \"Software\n";
        std::optional<Unwritable> readOnly;
        if (c.setup == Damaged) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        } else {
            readOnly.emplace(QFileInfo(file).absolutePath());
            if (readOnly->writable())
                continue; // no way to take the write right from this process
        }

        const QString target = folder(QStringLiteral("unkept"));
        const AdminRun run = demo(target);
        EXPECT_EQ(run.status, 1);
        const QString expected = c.message.isEmpty()
                                     ? QStringLiteral("the project could not be stored in the settings file ") + file
                                     : QStringLiteral("The settings file ") + file + c.message;
        EXPECT_TRUE(run.err.contains(expected)) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("project:"))) << run.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        readOnly.reset();
        EXPECT_EQ(registryText(), c.setup == Damaged ? damaged : QByteArray());
    }
}
