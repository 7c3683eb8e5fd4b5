#pragma once

// The database the benchmarks of the object layers and the tree share: n
// procedures plus a tenth as many views, functions and triggers on the
// embedded server; half of each type have their file checked in, a twentieth
// of those are checked out by another user and a twentieth carry a
// description (with allDescribed every object has its file and a
// description); a twentieth more exist only in the store. anna is the
// connected user, bob holds the check-outs.
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/versionstore/VersionStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <memory>
#include <vector>

namespace bench {

// Wall time and the process's CPU time since start(), in milliseconds:
// on a shared machine the CPU time is the steadier figure.
class Stopwatch {
public:
    Stopwatch() { start(); }
    void start()
    {
        m_cpu = cpuNs();
        m_faults = faults();
        m_wall.start();
    }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return double(cpuNs() - m_cpu) / 1e6; }
    // Page faults of the process since the start: on a virtual machine each
    // costs microseconds, so fresh memory shows in the times.
    long pageFaults() const { return faults() - m_faults; }

private:
    static long faults()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_minflt + u.ru_majflt;
    }
    static qint64 cpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
    long m_faults = 0;
};

inline void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
}

struct BenchDatabase {
    std::unique_ptr<QTemporaryDir> dir; // the folder it was made in, when it is a temporary one
    std::shared_ptr<TAVROSQL> sql;
    std::shared_ptr<TAVROVSS> vss;
};

// A new embedded server in the server's folder with one database, reached
// with Windows authentication through the connection string returned.
inline dbclient::ConnectionString makeBenchServer(dbserver::Server& server, const QString& database)
{
    server.init("bench#Pw1");
    server.createDatabase(database);
    dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
    dbclient::ConnectionString cs;
    cs.set("Server", "embedded:" + server.folder());
    cs.set("Database", database);
    cs.set("Trusted_Connection", "yes");
    return cs;
}

// One kind of object the benchmarks put into the catalogue.
struct BenchType {
    const char* xtype;
    const char* ext;
    const char* create;
    int count;
};

// Inserts count objects of each type into the catalogue in one transaction,
// named obj_<xtype>_<number>, the triggers on a table "Orders", and calls
// made(session, type, number, name, id) for each inside the transaction.
template <class Made>
void insertBenchObjects(dbserver::Server& server, const dbclient::ConnectionString& cs,
                        const std::vector<BenchType>& types, Made made)
{
    auto s = server.connect(cs);
    sqlite::Transaction tx(s->db(), sqlite::Transaction::Kind::Immediate);
    const qint64 table = s->catalog().insertObject("Orders", 1, "U");
    for (const BenchType& type : types) {
        for (int i = 0; i < type.count; ++i) {
            const QString name = QStringLiteral("obj_%1_%2").arg(QLatin1String(type.xtype)).arg(i, 6, 10, QChar(u'0'));
            const qint64 id = s->catalog().insertObject(name, 1, type.xtype, type.xtype[0] == 'T' ? table : 0);
            made(*s, type, i, name, id);
        }
    }
    tx.commit();
    s->close();
}

// Builds the bench database of n procedures in folder (store, server and files).
inline void buildBenchDatabase(const QString& folder, int n, bool allDescribed = false)
{
    const QDir dir(folder);
    // The store: anna lists, bob holds the check-outs.
    versionstore::Database::create(dir.filePath("store"), "bench");
    const QString ini = dir.filePath("store/srcsafe.ini");
    {
        versionstore::Database admin;
        admin.open(ini, "Admin", "bench");
        admin.addUser("anna", "a-pw");
        admin.addUser("bob", "b-pw");
        admin.item("$/").newSubproject("Bench", "");
    }

    // The server: n procedures and n/10 of each other type, then their files.
    dbserver::Server server(dir.filePath("server"));
    const dbclient::ConnectionString cs = makeBenchServer(server, "Bench");
    const std::vector<BenchType> types = {{"P", ".sp", "PROCEDURE", n},
                                          {"V", ".vw", "VIEW", n / 10},
                                          {"FN", ".udf", "FUNCTION", n / 10},
                                          {"TR", ".trg", "TRIGGER", n / 10}};
    const QString files = dir.filePath("files");
    QDir().mkpath(files);
    QStringList paths, held;
    // Store-only files get numbers the server did not hand out, chosen once
    // every id is known.
    QSet<qint64> ids;
    std::vector<std::pair<const BenchType*, int>> storeOnlyFiles;
    insertBenchObjects(server, cs, types, [&](dbserver::EngineSession&, const BenchType& type, int i,
                                              const QString& name, qint64 id) {
        ids.insert(id);
        const QString text = QStringLiteral("CREATE %1 dbo.%2 AS SELECT 1\r\n").arg(type.create, name);
        if (allDescribed || i % 2 == 0) {
            const QString file = QString::number(id) + type.ext;
            writeFile(files + "/" + file, text);
            paths << files + "/" + file;
            if (i % 40 == 0)
                held << file;
            if (allDescribed || i % 40 == 2) {
                writeFile(files + "/" + file + ".desc", "Description of " + name);
                paths << files + "/" + file + ".desc";
            }
        }
        if (i % 20 == 1)
            storeOnlyFiles.emplace_back(&type, i);
    });
    qint64 storeOnly = 900000000;
    for (const auto& [type, i] : storeOnlyFiles) {
        while (ids.contains(storeOnly))
            ++storeOnly;
        const QString file = QString::number(storeOnly++) + type->ext;
        writeFile(files + "/" + file,
                  QStringLiteral("CREATE %1 dbo.gone_%2 AS SELECT 1\r\n").arg(type->create).arg(i));
        paths << files + "/" + file;
    }
    {
        versionstore::Database anna;
        anna.open(ini, "anna", "a-pw");
        anna.item("$/Bench").add(paths, "");
        versionstore::Database bob;
        bob.open(ini, "bob", "b-pw");
        const QString bobDir = dir.filePath("bob");
        QDir().mkpath(bobDir);
        for (const QString& file : held)
            bob.item("$/Bench/" + file).checkOut("", bobDir + "/" + file);
    }
}

// Opens both connections on the bench database built in folder, as anna.
inline BenchDatabase openBenchDatabase(const QString& folder)
{
    BenchDatabase db;
    const QDir dir(folder);
    dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
    db.sql = std::make_shared<TAVROSQL>();
    db.sql->setServer("embedded:" + dir.filePath("server"));
    db.sql->setDatabase("Bench");
    if (!db.sql->OpenConnection({}, {}, {}, {}, -1, true).isEmpty())
        std::printf("server connection failed\n");
    db.vss = std::make_shared<TAVROVSS>();
    const QString work = dir.filePath("anna");
    QDir().mkpath(work);
    db.vss->setGeneralWorkingFolder(work);
    if (!db.vss->OpenConnection(dir.filePath("store/srcsafe.ini"), "anna", "a-pw", "$/Bench", {}, true, true).isEmpty())
        std::printf("store connection failed\n");
    return db;
}

// A new bench database in a temporary folder, both connections open on return.
inline BenchDatabase makeBenchDatabase(int n, bool allDescribed = false)
{
    auto temp = std::make_unique<QTemporaryDir>();
    buildBenchDatabase(temp->path(), n, allDescribed);
    BenchDatabase db = openBenchDatabase(temp->path());
    db.dir = std::move(temp);
    return db;
}

} // namespace bench
