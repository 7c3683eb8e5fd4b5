#pragma once

// Scripts run through tavro-admin sql on a server of their own, each with the
// exact standard output and exit status a user sees.

#include "admin/AdminRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

struct Script {
    const char* name;
    const char* sql;
    const char* expected; // the whole standard output
    int status;
};

class TsqlScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        const AdminRun init = runAdmin({"server", "init", folder()}, QStringLiteral("Pw#1"));
        ASSERT_EQ(init.status, 0) << init.err.toStdString();
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    static QString folder() { return s_dir->path() + QStringLiteral("/srv"); }

    // The script as one batch file; as the process owner (-E) unless a login and its password are given.
    static AdminRun run(const QString& sql, const QString& login = QString(), const QString& password = QString())
    {
        const QString file = s_dir->filePath(QStringLiteral("script.sql"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(sql.toUtf8());
        f.close();
        QStringList args{"sql", "-S", "embedded:" + folder(), "-i", file};
        if (login.isEmpty())
            args << "-E";
        else
            args << "-U" << login;
        return runAdmin(args, password);
    }

    static void check(const std::vector<Script>& scripts, const QString& login = QString(),
                      const QString& password = QString())
    {
        for (const Script& s : scripts) {
            const AdminRun r = run(QString::fromUtf8(s.sql), login, password);
            EXPECT_FALSE(r.out.contains(QLatin1String("Msg 8624,"))) << s.name << ": an internal error";
            EXPECT_EQ(r.out.toStdString(), std::string(s.expected)) << s.name;
            EXPECT_EQ(r.status, s.status) << s.name << "\n" << r.err.toStdString();
        }
    }

    static void setUp(const char* sql)
    {
        const AdminRun r = run(QString::fromUtf8(sql));
        ASSERT_EQ(r.status, 0) << r.out.toStdString();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
};
