// Starts and stops the PostgreSQL cluster that the server-store tests of one
// test run share:  pg_test_cluster start|stop <folder>
#include "support/PgCluster.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 3 || (a[1] != "start" && a[1] != "stop")) {
        std::fprintf(stderr, "usage: pg_test_cluster start|stop <folder>\n");
        return 2;
    }
    if (a[1] == "stop") {
        testsupport::PgCluster::stopFolder(a[2]);
        return 0;
    }
    QString whyNot;
    auto cluster = testsupport::PgCluster::startOwn(a[2], &whyNot);
    if (!cluster) {
        // Not a failure: each test program then tries a cluster of its own, or skips.
        std::printf("no shared PostgreSQL cluster: %s\n", whyNot.toUtf8().constData());
        return 0;
    }
    cluster->keepRunning();
    std::printf("PostgreSQL cluster running in %s\n", a[2].toUtf8().constData());
    return 0;
}
