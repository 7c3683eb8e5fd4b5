#pragma once

// The demo project that tavro-admin demo builds in a folder of a test, opened
// as the workbench opens it. The test sets XDG_CONFIG_HOME and XDG_DATA_HOME
// to folders of its own first.
#include "admin/AdminRun.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "database/TAVRODatabase.h"
#include "platform/dbserver/Server.h"

#include <gtest/gtest.h>

#include <memory>

// Opens the stored default project (the demo's) with both connections.
inline void openDefaultProject(std::unique_ptr<TAVRODatabase>& db, std::shared_ptr<TAVROProject>& project)
{
    db = std::make_unique<TAVRODatabase>();
    project = db->GetDefaultProject();
    ASSERT_TRUE(project);
    ASSERT_EQ(project->SQL()->OpenConnection({}, {}, {}, {}, -2, true), QString());
    ASSERT_EQ(project->VSS()->OpenConnection({}, {}, {}, {}, {}, true), QString());
    db->setProject(project);
}

inline void openDemoProject(const QString& folder, std::unique_ptr<TAVRODatabase>& db,
                            std::shared_ptr<TAVROProject>& project)
{
    dbserver::registerEmbeddedServer();
    const AdminRun r = runAdmin({QStringLiteral("demo"), folder}, QString(), QByteArray(), 300000);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    openDefaultProject(db, project);
}
