// Several processes on one store at once, and processes killed in the middle
// of their work: the store must keep every acknowledged change and stay intact.
#include "platform/versionstore/VersionStore.h"
#include "support/PgCluster.h"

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

class StoreProcessBase : public ::testing::Test {
protected:
    void makeStore(testsupport::PgCluster* on)
    {
        connInfo = on->newDatabase();
        ASSERT_FALSE(connInfo.isEmpty());
        Database::createOnServer(dir.filePath("store"), connInfo, "admin-pw");
        open();
    }

    void open()
    {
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

    // Workers of one user share a working folder.
    std::unique_ptr<QProcess> startWorker(const QString& user, const QString& mode, const QString& target, int seed,
                                          int rounds)
    {
        const QString folder = dir.filePath(user);
        QDir().mkpath(folder);
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(STORE_WORKER), {ini, user, user + "-pw", mode, target, QString::number(seed),
                                                QString::number(rounds), folder});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    // The complete lines a worker printed; a line cut by a kill is dropped.
    static std::vector<Ack> acks(QProcess& p, int* violations = nullptr, QStringList* lost = nullptr)
    {
        return acks(p.readAllStandardOutput(), violations, lost);
    }
    static std::vector<Ack> acks(const QByteArray& output, int* violations = nullptr, QStringList* lost = nullptr)
    {
        std::vector<Ack> result;
        const QList<QByteArray> lines = output.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const QList<QByteArray> f = lines[i].split(' ');
            if (f[0] == "ACK" && f.size() == 4)
                result.push_back({QString::fromUtf8(f[1]), f[2].toInt(), f[3]});
            else if (f[0] == "VIOLATION" && violations)
                ++*violations;
            else if (f[0] == "VIOLATION")
                continue; // counted where it matters
            else if (f[0] == "LOST" && lost)
                *lost << QString::fromUtf8(lines[i]);
            else if (f[0] == "LOST")
                continue; // counted where it matters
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
    QString connInfo;
    testsupport::PgCluster* cluster = nullptr;
    Database db;
};

// The same runs on a store in a file (false) and on a server (true).
class StoreProcessTest : public StoreProcessBase, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            QString whyNot;
            cluster = testsupport::PgCluster::instance(&whyNot);
            if (!cluster)
                GTEST_SKIP() << "server store not tested: " << whyNot.toStdString();
            makeStore(cluster);
        } else {
            Database::create(dir.filePath("store"), "admin-pw");
            open();
        }
    }
};

// A server of the test's own, stopped and started while clients work.
class ServerRestartTest : public StoreProcessBase {
protected:
    void SetUp() override
    {
        QString whyNot;
        own = testsupport::PgCluster::startOwn(QString(), &whyNot);
        if (!own)
            GTEST_SKIP() << "server store not tested: " << whyNot.toStdString();
        makeStore(own.get());
    }

    std::unique_ptr<testsupport::PgCluster> own;
};

} // namespace

TEST_P(StoreProcessTest, ConcurrentWritersKeepEveryAcknowledgedVersion)
{
    // Eight processes as two users, each user's processes in one working folder.
    const QStringList users = {"u1", "u2"};
    for (const QString& u : users)
        db.addUser(u, u + "-pw");
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < 8; ++i)
        workers.push_back(startWorker(users[i % 2], "mixed", "$/shared", i + 1, 30));

    std::vector<Ack> all;
    int violations = 0;
    QStringList lost;
    for (auto& w : workers) {
        ASSERT_TRUE(w->waitForFinished(120000));
        EXPECT_EQ(w->exitCode(), 0) << w->readAllStandardError().toStdString();
        const auto a = acks(*w, &violations, &lost);
        all.insert(all.end(), a.begin(), a.end());
    }
    EXPECT_EQ(violations, 0);
    EXPECT_EQ(lost, QStringList());
    EXPECT_GT(all.size(), 30u);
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

TEST_P(StoreProcessTest, KilledCheckInsLeaveAnIntactStore)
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

TEST_F(ServerRestartTest, ARestartDuringCheckInsLosesNoAcknowledgedOneAndClientsCarryOn)
{
    db.addUser("k", "k-pw");
    db.addUser("m", "m-pw");
    // Two processes of one user on each file.
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < 4; ++i)
        workers.push_back(startWorker(i % 2 ? "k" : "m", "checkins", i % 2 ? "$/shared/a.txt" : "$/shared/b.txt", i, 100000));
    std::vector<QByteArray> output(workers.size());
    // Reads what each worker printed until every one acknowledged a check-in beyond ackedBefore.
    const auto untilEachAcks = [&](const std::vector<std::size_t>& ackedBefore) {
        for (std::size_t w = 0; w < workers.size(); ++w) {
            for (int tries = 0; tries < 300 && acks(output[w] + "\n").size() <= ackedBefore[w] + 1; ++tries) {
                workers[w]->waitForReadyRead(100);
                output[w] += workers[w]->readAllStandardOutput();
            }
            EXPECT_GT(acks(output[w] + "\n").size(), ackedBefore[w] + 1) << "worker " << w << " stopped acknowledging";
        }
    };
    untilEachAcks(std::vector<std::size_t>(workers.size(), 0));

    std::mt19937 rng(20040305);
    for (int restart = 0; restart < 2; ++restart) {
        QThread::msleep(rng() % 200);
        own->restartImmediate();
        std::vector<std::size_t> before;
        for (std::size_t w = 0; w < workers.size(); ++w) {
            output[w] += workers[w]->readAllStandardOutput();
            before.push_back(acks(output[w] + "\n").size());
        }
        untilEachAcks(before);
    }

    std::vector<Ack> all;
    QStringList lost;
    int violations = 0;
    for (std::size_t w = 0; w < workers.size(); ++w) {
        workers[w]->kill();
        ASSERT_TRUE(workers[w]->waitForFinished(10000));
        const auto a = acks(output[w] + workers[w]->readAllStandardOutput(), &violations, &lost);
        all.insert(all.end(), a.begin(), a.end());
    }
    EXPECT_EQ(violations, 0);
    // The clients said what happened, in one line each.
    EXPECT_FALSE(lost.isEmpty());
    for (const QString& line : lost)
        EXPECT_TRUE(line.contains("was lost")) << line.toStdString();
    // This connection went away too: the next call connects again.
    expectStored(all);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreProcessTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return std::string(p.param ? "Server" : "File"); });
