// Ctrl+C in tavro-admin sql stops the running batch, which says so, and
// nothing after it runs; a second Ctrl+C ends the program at once.

#include "admin/AdminRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Waits (at most a minute) until the condition holds.
template <class Condition>
bool eventually(Condition condition)
{
    const auto end = Clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether a SIGINT sent to the process still waits to be handled: two signals
// sent before the first is taken merge into one.
bool interruptPending(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("ShdPnd:") || line.startsWith("SigPnd:"))
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGINT - 1)))
                return true;
    return false;
}

// tavro-admin writing into a pipe that nobody reads until the test says so, as a
// terminal whose output is held: once the pipe is full the program waits on it.
struct HeldOutput {
    pid_t pid = -1;
    int fd = -1;

    explicit HeldOutput(const QStringList& args)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> strings{TAVRO_ADMIN};
        for (const QString& a : args)
            strings.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGINT, SIG_DFL);
            ::dup2(fds[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        fd = fds[0];
    }
    ~HeldOutput()
    {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Full as far as a writer of short lines can fill it: each page of the pipe
    // takes whole writes only.
    bool full() const
    {
        int queued = 0;
        return ::ioctl(fd, FIONREAD, &queued) == 0 && queued > ::fcntl(fd, F_GETPIPE_SZ) - 4096;
    }
    // Whether the program waits on the full pipe: until it does, a cancelled batch may
    // still have room for its last lines and end on its own.
    bool writerBlocked() const
    {
        bool told = false;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile wchan(tasks.filePath(task) + QStringLiteral("/wchan"));
            if (!wchan.open(QIODevice::ReadOnly))
                continue;
            const QByteArray where = wchan.readAll();
            if (where.contains("pipe_write"))
                return true;
            told = told || (!where.isEmpty() && where != "0");
        }
        if (told)
            return false;
        // No wait channel shown: the output stops growing instead.
        int before = 0, after = 0;
        ::ioctl(fd, FIONREAD, &before);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::ioctl(fd, FIONREAD, &after);
        return before == after;
    }
    // Reads everything up to the end of the output.
    QByteArray drain() const
    {
        QByteArray all;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                all.append(buffer, n);
        }
        return all;
    }
    // The exit status, or -1 for a program that did not exit by itself.
    int wait()
    {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace

TEST(InterruptedSql, CtrlCStopsTheBatchAndTheRest)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/srv");
    const QString server = QStringLiteral("embedded:") + folder;
    ASSERT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 0);
    ASSERT_EQ(runAdmin({"server", "create-database", folder, "Demo"}).status, 0);
    ASSERT_EQ(runAdmin({"sql", "-S", server, "-d", "Demo", "-E", "-Q", "CREATE TABLE t (a int)"}).status, 0);

    QProcess p;
    p.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", server, "-d", "Demo", "-E"});
    ASSERT_TRUE(p.waitForStarted());
    p.write("BEGIN TRAN INSERT t VALUES (1)\r\nPRINT 'running'\r\nWHILE 1 = 1 WAITFOR DELAY '00:00:00.010'\r\nGO\r\n"
            "PRINT 'next batch'\r\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForReadyRead(30000));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QLatin1String("(1 rows affected)\nrunning\n"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QLatin1String("next batch"))) << out.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(out.contains(QLatin1String("Msg 0, Level 16, State 1, Line 3\n[Microsoft][ODBC SQL Server Driver]Operation canceled\n")))
        << out.toStdString();
    // The transaction went with the batch.
    QProcess count;
    count.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", server, "-d", "Demo", "-E", "-h", "-1", "-Q",
                                             "SET NOCOUNT ON SELECT COUNT(*) FROM t"});
    ASSERT_TRUE(count.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(count.readAllStandardOutput()), QStringLiteral("0\n"));
}

TEST(InterruptedSql, SecondCtrlCEndsAtOnceWhileTheFirstIsStillHandled)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/srv");
    const QString server = QStringLiteral("embedded:") + folder;
    ASSERT_EQ(runAdmin({"server", "init", folder}, QStringLiteral("Pw#1")).status, 0);
    ASSERT_EQ(runAdmin({"server", "create-database", folder, "Demo"}).status, 0);

    // The batch prints without end; with its output held the first Ctrl+C cannot finish.
    const struct {
        int presses;
        int status;
    } cases[] = {{1, 1}, {2, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presses);
        HeldOutput admin({"sql", "-S", server, "-d", "Demo", "-E", "-Q", "WHILE 1 = 1 PRINT REPLICATE('x', 100)"});
        ASSERT_GT(admin.pid, 0);
        ASSERT_TRUE(eventually([&] { return admin.full() && admin.writerBlocked(); }));
        for (int i = 0; i < c.presses; ++i) {
            if (i > 0) {
                ASSERT_TRUE(eventually([&] { return !interruptPending(admin.pid); }));
            }
            ASSERT_EQ(::kill(admin.pid, SIGINT), 0);
        }
        if (c.presses == 1) {
            // Still held: only the reader lets the cancelled batch end.
            const QByteArray out = admin.drain();
            EXPECT_TRUE(out.endsWith("[Microsoft][ODBC SQL Server Driver]Operation canceled\n")) << out.right(200).toStdString();
        }
        EXPECT_EQ(admin.wait(), c.status);
    }
}
