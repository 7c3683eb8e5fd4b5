#pragma once

#include "objects/NullCollection.h"

#include "database/TAVRODatabase.h"
#include "docgen/DocGenProject.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A collection holding given objects under a display name.
class ListCollection : public NullCollection {
public:
    ListCollection(QString name, QList<std::shared_ptr<TAVRODBObject>> objects)
        : m_name(std::move(name)), m_objects(std::move(objects))
    {
    }
    QString ObjectDisplayName() const override { return m_name; }
    qint32 Count(bool = false) const override { return static_cast<qint32>(m_objects.size()); }
    QList<std::shared_ptr<TAVRODBObject>> NewEnum() const override { return m_objects; }

private:
    QString m_name;
    QList<std::shared_ptr<TAVRODBObject>> m_objects;
};

// What a documentation run needs: a database object with its four types (no
// connection), a project's settings, folders of its own and scripted boxes.
class RunTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.filePath("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.filePath("data")};
    ui::ScopedScriptedService boxes;
    TAVRODatabase db;
    std::shared_ptr<DocGenProject> project = std::make_shared<DocGenProject>();
};
