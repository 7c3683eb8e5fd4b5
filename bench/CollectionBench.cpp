// One object type's refresh and tree listing through the real collections,
// engine, embedded server and version store. For each size (default 5,000 and
// 10,000 procedures) a database gets that many procedures plus a tenth as many
// views, functions and triggers; half of each type have their file checked in,
// a twentieth of those are checked out by another user and a twentieth carry a
// description; a twentieth more exist only in the store.
// Run: build/bench/bench_collections [N ...]
#include "core/TAVROIcons.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "objects/TAVROVersionedCollection.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbserver/Catalog.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"
#include "platform/versionstore/VersionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

struct Figures {
    double firstRefresh = 0, refresh = 0, listing = 0;
    int objects = 0;
};

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
}

template <class C>
Figures measure(const std::shared_ptr<TAVROSQL>& sql, const std::shared_ptr<TAVROVSS>& vss,
                const std::shared_ptr<TAVROIcons>& icons)
{
    Figures f;
    C c;
    c.setActiveDBConnection(sql);
    c.setActiveVSSConnection(vss);
    c.setIcons(icons);
    bool cancel = false;
    QElapsedTimer t;
    t.start();
    c.RefreshList(cancel);
    f.firstRefresh = ms(t);
    // Steady state: the best of three of a refresh and of the whole type-node listing.
    f.refresh = f.listing = 1e12;
    for (int run = 0; run < 3; ++run) {
        t.start();
        c.RefreshList(cancel);
        f.refresh = std::min(f.refresh, ms(t));
        t.start();
        const auto nodes = c.GetItemInfo(true);
        f.listing = std::min(f.listing, ms(t));
        f.objects = nodes->Count();
    }
    return f;
}

std::map<QString, Figures> run(int n)
{
    QTemporaryDir dir;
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
    const QString folder = dir.filePath("server");
    dbserver::Server server(folder);
    server.init("bench#Pw1");
    server.createDatabase("Bench");
    dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
    dbclient::ConnectionString cs;
    cs.set("Server", "embedded:" + folder);
    cs.set("Database", "Bench");
    cs.set("Trusted_Connection", "yes");

    struct Type {
        const char* xtype;
        const char* ext;
        const char* create;
        int count;
    };
    const Type types[] = {{"P", ".sp", "PROCEDURE", n},
                          {"V", ".vw", "VIEW", n / 10},
                          {"FN", ".udf", "FUNCTION", n / 10},
                          {"TR", ".trg", "TRIGGER", n / 10}};
    const QString files = dir.filePath("files");
    QDir().mkpath(files);
    QStringList paths, held;
    qint64 storeOnly = 900000000;
    {
        auto s = server.connect(cs);
        sqlite::Transaction tx(s->db(), sqlite::Transaction::Kind::Immediate);
        const qint64 table = s->catalog().insertObject("Orders", 1, "U");
        for (const Type& type : types) {
            for (int i = 0; i < type.count; ++i) {
                const QString name = QStringLiteral("obj_%1_%2").arg(QLatin1String(type.xtype)).arg(i, 6, 10, QChar(u'0'));
                const qint64 id = s->catalog().insertObject(name, 1, type.xtype, type.xtype[0] == 'T' ? table : 0);
                const QString text = QStringLiteral("CREATE %1 dbo.%2 AS SELECT 1\r\n").arg(type.create, name);
                if (i % 2 == 0) {
                    const QString file = QString::number(id) + type.ext;
                    writeFile(files + "/" + file, text);
                    paths << files + "/" + file;
                    if (i % 40 == 0)
                        held << file;
                    if (i % 40 == 2) {
                        writeFile(files + "/" + file + ".desc", "Description of " + name);
                        paths << files + "/" + file + ".desc";
                    }
                }
                if (i % 20 == 1) {
                    const QString file = QString::number(storeOnly++) + type.ext;
                    writeFile(files + "/" + file, QStringLiteral("CREATE %1 dbo.gone_%2 AS SELECT 1\r\n")
                                                      .arg(type.create)
                                                      .arg(i));
                    paths << files + "/" + file;
                }
            }
        }
        tx.commit();
        s->close();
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

    auto sql = std::make_shared<TAVROSQL>();
    sql->setServer("embedded:" + folder);
    sql->setDatabase("Bench");
    if (!sql->OpenConnection({}, {}, {}, {}, -1, true).isEmpty())
        std::printf("server connection failed\n");
    auto vss = std::make_shared<TAVROVSS>();
    const QString work = dir.filePath("anna");
    QDir().mkpath(work);
    vss->setGeneralWorkingFolder(work);
    if (!vss->OpenConnection(ini, "anna", "a-pw", "$/Bench", {}, true, true).isEmpty())
        std::printf("store connection failed\n");
    auto icons = std::make_shared<TAVROIcons>();
    TAVROStoredProcedures sp;
    TAVROViews vw;
    TAVROUserDefinedFunctions fn;
    TAVROTriggers tr;
    for (TAVROObjectTypeCollection* c : std::initializer_list<TAVROObjectTypeCollection*>{&sp, &vw, &fn, &tr}) {
        c->setIcons(icons);
        c->LoadIcons();
    }

    std::map<QString, Figures> out;
    out["StoredProcedures"] = measure<TAVROStoredProcedures>(sql, vss, icons);
    out["Views"] = measure<TAVROViews>(sql, vss, icons);
    out["UserDefinedFunctions"] = measure<TAVROUserDefinedFunctions>(sql, vss, icons);
    out["Triggers"] = measure<TAVROTriggers>(sql, vss, icons);
    sql->CloseConnection();
    vss->CloseConnection();
    dbclient::setEmbeddedFactory(nullptr);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromUtf8(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {5000, 10000};
    std::map<QString, Figures> previous;
    for (int n : sizes) {
        std::printf("%d procedures, %d of each other type:\n", n, n / 10);
        std::printf("  %-22s %8s %14s %14s %10s %14s\n", "type", "objects", "first refresh", "refresh", "listing",
                    "ms/100 added");
        const auto figures = run(n);
        for (const auto& [type, f] : figures) {
            QString slope = "-";
            const auto p = previous.find(type);
            if (p != previous.end() && f.objects > p->second.objects)
                slope = QString::number((f.listing - p->second.listing) * 100.0 / (f.objects - p->second.objects), 'f',
                                        2);
            std::printf("  %-22s %8d %11.1f ms %11.1f ms %7.1f ms %14s\n", qPrintable(type), f.objects, f.firstRefresh,
                        f.refresh, f.listing, qPrintable(slope));
        }
        std::fflush(stdout);
        previous = figures;
    }
    return 0;
}
