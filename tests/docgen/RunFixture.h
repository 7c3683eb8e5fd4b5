#pragma once

#include "ListCollection.h"

#include "database/TAVRODatabase.h"
#include "docgen/DocGenProject.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
