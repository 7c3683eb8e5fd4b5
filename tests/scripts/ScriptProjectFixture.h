/*
 * Builds a real project for each test: an embedded server with the databases Small and Other, a
 * version store holding a Small subproject, and a TAVROProject connected to both, which a
 * TAVRODatabase wraps for the tests to drive. The configuration and data folders point into the
 * temporary directory. createStored puts an object on the server and its text in the store.
 * runScript plays a generated script back batch by batch.
 */
#pragma once

// A small project on an embedded server ("Small", with a second database
// "Other") and a version store, with the user's files in a folder of its own.
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "database/TAVRODatabase.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class ScriptProjectFixture : public ::testing::Test {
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
            // The admin connection lives only inside this block, so it is destroyed before the
            // project opens the store.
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
        // An empty string means the connection opened; any other text is the error.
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
        // A failed ASSERT returns from this helper only, and the calling test goes on.
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(project->VSS()->AddItem(id + ext, text, true));
    }

    // Runs a script batch by batch, as a query tool splits it at its GO lines.
    static void runScript(TAVROSQL& sql, const QString& script)
    {
        QString batch;
        // A batch ends only at a line that is exactly GO, so a line such as go, or GO with blanks,
        // stays in the batch. Text after the last GO is not run.
        for (const QString& line : script.split(QStringLiteral("\r\n"))) {
            if (line == u"GO") {
                if (!batch.trimmed().isEmpty()) {
                    ASSERT_NO_THROW(sql.ExecuteSQL(batch)) << batch.toStdString();
                }
                batch.clear();
            } else {
                batch += line + QStringLiteral("\r\n");
            }
        }
    }

    // Members are destroyed in reverse order, so db and project go first, then the ScopedEnv
    // objects, and the temporary directory is removed last.
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_config, m_data;
    ui::ScopedScriptedService screen;
    QString server;
    std::shared_ptr<TAVROProject> project;
    std::unique_ptr<TAVRODatabase> db;
};
