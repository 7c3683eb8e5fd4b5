#pragma once

// A small embedded server with one database, and the project connection
// object the query window hands to its result grid.
#include "core/TAVROSQL.h"
#include "editors/multiGrid.h"
#include "platform/dbserver/Server.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qtest {

class QueryServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dbserver::registerEmbeddedServer();
        s_dir = std::make_unique<QTemporaryDir>();
        dbserver::Server server(folder());
        server.init(QStringLiteral("Sa#Secret1"));
        server.createDatabase(QStringLiteral("Query"));
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    static QString folder() { return s_dir->path() + QStringLiteral("/server"); }

    void SetUp() override
    {
        sql = std::make_unique<TAVROSQL>();
        sql->setServer(QStringLiteral("embedded:") + folder());
        sql->setDatabase(QStringLiteral("Query"));
        sql->setUseWinNTAuth(true);
    }

    // Lets the window's events run until the grid's run has ended.
    static void waitForRun(const multiGrid& grid)
    {
        while (grid.IsRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    std::unique_ptr<TAVROSQL> sql;
};

} // namespace qtest
