// Several processes on one store at once, and processes killed in the middle
// of their work: the store must keep every acknowledged change and stay intact.
#include "platform/versionstore/VersionStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace versionstore;

namespace {

struct Ack {
    QString spec;
    int version = 0;
    QByteArray content;
};

class StoreProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Database::create(dir.filePath("store"), "admin-pw");
        ini = dir.filePath("store/srcsafe.ini");
        db.open(ini, "Admin", "admin-pw");
        Item project = db.item("$/").newSubproject("shared", "");
        for (const QString name : {"a.txt", "b.txt"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("start");
            f.close();
            project.add(dir.filePath(name), "");
        }
    }

    std::unique_ptr<QProcess> startWorker(const QString& user, const QString& mode, const QString& target, int seed,
                                          int rounds)
    {
        const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(user).arg(seed));
        QDir().mkpath(folder);
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(STORE_WORKER), {ini, user, user + "-pw", mode, target, QString::number(seed),
                                                QString::number(rounds), folder});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    // The complete lines a worker printed; a line cut by a kill is dropped.
    static std::vector<Ack> acks(QProcess& p, int* violations = nullptr)
    {
        std::vector<Ack> result;
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].split(' ');
            if (f[0] == "ACK" && f.size() == 4)
                result.push_back({QString::fromUtf8(f[1]), f[2].toInt(), f[3]});
            else if (violations && f[0] == "VIOLATION")
                ++*violations;
            else
                ADD_FAILURE() << lines[i].toStdString();
        }
        return result;
    }

    void expectStored(const std::vector<Ack>& all)
    {
        QString report;
        EXPECT_TRUE(db.integrityCheck(&report)) << report.toStdString();
        std::set<std::pair<QString, int>> seen;
        std::map<QString, std::map<int, Version>> stored; // read once per file
        for (const Ack& a : all) {
            SCOPED_TRACE((a.spec + " " + QString::number(a.version)).toStdString());
            EXPECT_TRUE(seen.insert({a.spec.toUpper(), a.version}).second) << "acknowledged twice";
            auto& versions = stored[a.spec.toUpper()];
            if (versions.empty()) {
                for (const Version& v : db.item(a.spec).versions())
                    versions[v.versionNumber()] = v;
            }
            const auto it = versions.find(a.version);
            ASSERT_NE(it, versions.end());
            EXPECT_EQ(it->second.content(), a.content);
        }
    }

    QTemporaryDir dir;
    QString ini;
    Database db;
};

} // namespace

TEST_F(StoreProcessTest, ConcurrentWritersKeepEveryAcknowledgedVersion)
{
    const QStringList users = {"u1", "u2", "u3", "u4"};
    for (const QString& u : users)
        db.addUser(u, u + "-pw");
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < users.size(); ++i)
        workers.push_back(startWorker(users[i], "mixed", "$/shared", i + 1, 40));

    std::vector<Ack> all;
    int violations = 0;
    for (auto& w : workers) {
        ASSERT_TRUE(w->waitForFinished(60000));
        EXPECT_EQ(w->exitCode(), 0) << w->readAllStandardError().toStdString();
        const auto a = acks(*w, &violations);
        all.insert(all.end(), a.begin(), a.end());
    }
    EXPECT_EQ(violations, 0);
    EXPECT_GT(all.size(), 40u);
    expectStored(all);

    // Every file's history is exactly its first version plus the acknowledged check-ins.
    std::map<QString, int> ackedPerFile;
    for (const Ack& a : all)
        ackedPerFile[a.spec.toUpper()] += a.version > 1 ? 1 : 0;
    for (const Entry& e : db.item("$/shared").listing(true)) {
        EXPECT_TRUE(e.checkoutUsers.isEmpty()) << e.name.toStdString();
        EXPECT_EQ(e.latestVersion, 1 + ackedPerFile[("$/shared/" + e.name).toUpper()]) << e.name.toStdString();
    }
}

TEST_F(StoreProcessTest, KilledCheckInsLeaveAnIntactStore)
{
    db.addUser("k", "k-pw");
    std::mt19937 rng(20040305);
    std::vector<Ack> all;
    for (int round = 0; round < 8; ++round) {
        auto w = startWorker("k", "checkins", "$/shared/a.txt", round, 100000);
        // Kill somewhere after the first acknowledged check-in: waiting for it
        // rather than for a fixed time keeps the test meaningful on a loaded machine.
        ASSERT_TRUE(w->waitForReadyRead(30000)) << "the worker acknowledged nothing";
        QThread::msleep(rng() % 300);
        w->kill();
        ASSERT_TRUE(w->waitForFinished(10000));
        const auto a = acks(*w);
        all.insert(all.end(), a.begin(), a.end());

        Database after;
        after.open(ini, "k", "k-pw");
        QString report;
        ASSERT_TRUE(after.integrityCheck(&report)) << report.toStdString();
    }
    EXPECT_GT(all.size(), 8u);
    expectStored(all);
}
