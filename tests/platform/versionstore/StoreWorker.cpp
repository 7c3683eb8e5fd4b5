// A process of its own working on a shared store, for the concurrency and crash
// tests. Every change that the store acknowledged is printed, after the call
// returned, as "ACK <spec> <version> <content>"; an operation that failed
// because the server went away as "LOST <description>", and the work goes on.
// Processes of one user may share a working folder.
//
//   store_worker <ini> <user> <password> mixed <project> <seed> <rounds> <folder>
//       checks files of <project> out and in, or adds new ones
//   store_worker <ini> <user> <password> checkins <file spec> <seed> <rounds> <folder>
//       checks one file in again and again
#include "platform/base/FileAttributes.h"
#include "platform/versionstore/VersionStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <random>

using namespace versionstore;

namespace {

void ack(const QString& spec, int version, const QByteArray& content)
{
    std::printf("ACK %s %d %s\n", spec.toUtf8().constData(), version, content.constData());
    std::fflush(stdout);
}

void writeLocal(const QString& path, const QByteArray& bytes)
{
    platform::setReadOnly(path, false);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw Error(err::LocalFile, "cannot write " + path);
}

// Checks the file in with new content, checking it out first unless a killed
// predecessor left it checked out to this user.
void checkInOnce(Database& db, const QString& spec, const QString& local, const QByteArray& content)
{
    Item item = db.item(spec);
    if (item.checkoutState() != CheckoutState::CheckedOutByMe) {
        item.checkOut("", local);
        const auto records = item.checkouts();
        // Never two check-outs. (One record of another user is no fault: another
        // process of this user may have checked the file in since, and someone
        // else checked it out.)
        if (records.size() > 1) {
            std::printf("VIOLATION %s\n", spec.toUtf8().constData());
            std::fflush(stdout);
        }
    }
    writeLocal(local, content);
    ack(spec, item.checkIn("", local), content);
}

} // namespace

void lost(const Error& e)
{
    std::printf("LOST %s\n", e.description().toUtf8().constData());
    std::fflush(stdout);
    QThread::msleep(50);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 9)
        return 2;
    const QString mode = a[4], target = a[5], folder = a[8];
    const int rounds = a[7].toInt();
    std::mt19937 rng(a[6].toUInt());
    try {
        Database db;
        db.open(a[1], a[2], a[3]);
        const QString me = db.userName();
        const QString seed = a[6];
        const QString work = folder + "/work-" + seed;
        for (int i = 0; i < rounds; ++i) {
            // Unique across the processes of one user.
            const QString tag = QStringLiteral("%1-%2-%3").arg(me, seed).arg(i);
            const QByteArray content = (tag + u'-' + QString::number(rng())).toUtf8();
            try {
                if (mode != "checkins" && rng() % 3 == 0) {
                    const QString local = QStringLiteral("%1/%2.txt").arg(folder, tag);
                    writeLocal(local, content);
                    db.item(target).add(local, "");
                    ack(target + "/" + tag + ".txt", 1, content);
                    continue;
                }
                QString spec = target;
                if (mode != "checkins") {
                    const auto files = db.item(target).listing(false);
                    spec = target + "/" + files[rng() % files.size()].name;
                }
                try {
                    checkInOnce(db, spec, work, content);
                } catch (const Error& e) {
                    // Another user holds it, or another process of this user checked it in first.
                    if (e.number() != err::CheckedOut && e.number() != err::NotCheckedOutToYou)
                        throw;
                }
            } catch (const Error& e) {
                if (e.number() != err::ConnectionLost)
                    throw;
                lost(e);
            }
        }
    } catch (const Error& e) {
        std::printf("ERROR %s\n", e.description().toUtf8().constData());
        return 1;
    }
    return 0;
}
