#pragma once

// A throwaway PostgreSQL cluster for the server-store tests: initdb into a
// temporary folder, a Unix socket in that folder, no TCP port, stopped when the
// test program ends. Run as root, the server runs as "nobody".
//
// TAVRO_TEST_PG, when set, names a running server instead: a libpq connection
// string without dbname whose user may create databases, or the socket folder
// of a cluster made by pg_test_cluster. Restarts are then not available.

#include <QString>

#include <memory>

namespace testsupport {

class PgCluster {
public:
    // The cluster of this test program, started on first use; nullptr (and the
    // reason) when PostgreSQL is not installed or does not start.
    static PgCluster* instance(QString* whyNot = nullptr);
    // Tests run with fsync off and small buffers (they kill servers, never
    // machines); a benchmark runs with the server's defaults, as deployed.
    enum class Settings { Test, Deployed };
    // A cluster of the caller's own, for tests that stop and start the server.
    // In folder, or in a new temporary one when folder is empty.
    static std::unique_ptr<PgCluster> startOwn(const QString& folder, QString* whyNot,
                                               Settings settings = Settings::Test);
    // Leaves an own cluster running after the program ends (a shared cluster of the test run).
    void keepRunning() { m_keep = true; }
    // Stops the cluster in folder and removes the folder.
    static void stopFolder(const QString& folder);

    // A new empty database; its connection string.
    QString newDatabase();
    // Runs one statement as the cluster's superuser; the server's error, or "" on success.
    QString exec(const QString& connInfo, const QString& sql);

    bool canRestart() const { return m_own; }
    // The server stopped in immediate mode (like a crash) and started again.
    void restartImmediate();
    void stopImmediate();
    void start();

    ~PgCluster();

private:
    PgCluster() = default;
    bool initOwn(const QString& folder, QString* whyNot);
    bool pgCtl(const QStringList& args, QString* output = nullptr);

    Settings m_settings = Settings::Test;
    bool m_own = false;
    bool m_keep = false;
    QString m_base;   // connection string without dbname
    QString m_folder; // own cluster: socket, data and log below it
    QString m_bin;
    int m_databases = 0;
};

} // namespace testsupport
