#pragma once

// The demo project (server, store and working folder as tavro-admin demo
// makes them), fresh for every test: made once into the build tree, then
// copied into a folder of the test's own and opened through the workbench's
// layers, with a registry and data folder of its own and the scripted ui.

#include "admin/AdminRun.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "core/modWindowsUser.h"
#include "database/TAVRODatabase.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace demotest {

inline const QString kPassword = QStringLiteral("Demo#Pw1");

// Copies a folder tree; files keep their permissions.
inline bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// The demo made once per build of tavro-admin; later runs and parallel test
// processes take the finished one.
inline QString pristineDemo()
{
    const QString root = QStringLiteral(TAVRO_DEMO_CACHE);
    QDir().mkpath(root);
    QLockFile lock(root + QStringLiteral("/make.lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        return {};
    const QString demo = root + QStringLiteral("/demo");
    const QByteArray stamp =
        QFileInfo(QStringLiteral(TAVRO_ADMIN)).lastModified().toString(Qt::ISODateWithMs).toUtf8();
    QFile ready(root + QStringLiteral("/ready"));
    const bool fresh = ready.open(QIODevice::ReadOnly) && ready.readAll() == stamp;
    ready.close();
    if (!fresh) {
        QFile::remove(ready.fileName());
        QDir(demo).removeRecursively();
        QDir(root + QStringLiteral("/home")).removeRecursively();
        ScopedEnv config("XDG_CONFIG_HOME", root + QStringLiteral("/home/config"));
        ScopedEnv data("XDG_DATA_HOME", root + QStringLiteral("/home/data"));
        const AdminRun run = runAdmin({QStringLiteral("demo"), demo}, kPassword, QByteArray(), 600000);
        if (run.status != 0)
            return {};
        if (!ready.open(QIODevice::WriteOnly) || ready.write(stamp) != stamp.size())
            return {};
    }
    return demo;
}

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString pristine = pristineDemo();
        ASSERT_FALSE(pristine.isEmpty()) << "tavro-admin demo failed";
        ASSERT_TRUE(copyTree(pristine, folder()));
        dbserver::registerEmbeddedServer();

        project = std::make_shared<TAVROProject>();
        project->setName(QStringLiteral("Demo"));
        TAVROSQL& sql = *project->SQL();
        sql.setServer(QStringLiteral("embedded:") + folder() + QStringLiteral("/server"));
        sql.setDatabase(QStringLiteral("Demo"));
        sql.setUseWinNTAuth(true);
        TAVROVSS& vss = *project->VSS();
        vss.setIniFile(folder() + QStringLiteral("/store/srcsafe.ini"));
        vss.setUserName(modWindowsUser::GetWindowsUserName());
        vss.setPassword(kPassword);
        vss.setStorePassword(true);
        vss.setProject(QStringLiteral("$/Demo"));
        vss.setGeneralWorkingFolder(folder() + QStringLiteral("/work"));
        ASSERT_EQ(sql.OpenConnection({}, {}, {}, {}, -2, true), QString());
        ASSERT_EQ(vss.OpenConnection({}, {}, {}, {}, {}, true), QString());
        db = std::make_unique<TAVRODatabase>();
        db->setProject(project);
    }

    void TearDown() override
    {
        db.reset();
        if (project) {
            project->SQL()->CloseConnection();
            project.reset();
        }
    }

    QString folder() const { return home.path() + QStringLiteral("/demo"); }
    TAVROSQL& sql() { return *project->SQL(); }

    // The object "owner.name" of the type code, from a fresh read of its collection.
    std::shared_ptr<TAVROVersionedObject> object(const QString& typeCode, const QString& qualified)
    {
        const auto c = db->GetObjectObjects(typeCode);
        for (const auto& o : c->NewEnum()) {
            auto v = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
            if (v && v->Owner() + u'.' + v->Name() == qualified)
                return v;
        }
        return nullptr;
    }

    // "icon|title|text" of every box shown so far.
    QStringList boxes()
    {
        QStringList out;
        for (const ui::MessageBox& b : ui->boxes)
            out << ui::iconName(b.icon) + u'|' + b.title + u'|' + b.text;
        return out;
    }

    QTemporaryDir home;
    ScopedEnv config{"XDG_CONFIG_HOME", home.filePath(QStringLiteral("config"))};
    ScopedEnv data{"XDG_DATA_HOME", home.filePath(QStringLiteral("data"))};
    ui::ScopedScriptedService ui;
    std::shared_ptr<TAVROProject> project;
    std::unique_ptr<TAVRODatabase> db;
};

} // namespace demotest
