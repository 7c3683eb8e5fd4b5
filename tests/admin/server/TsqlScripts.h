/*
 * Sets up one server per test suite in a temporary folder by running tavro-admin server init with
 * a password. run writes each SQL script to one batch file and passes that file to tavro-admin sql
 * as the process owner (-E). check compares every script's whole standard output and exit status
 * with the expected ones. s_dir lives from SetUpTestSuite to TearDownTestSuite, so all tests of
 * the suite share that server.
 */
#pragma once

// Scripts run through tavro-admin sql against one server made for the suite,
// each compared with the exact output a user sees.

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

class TsqlScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        const AdminRun init = runAdmin({"server", "init", folder()}, QStringLiteral("Pw#1"));
        ASSERT_EQ(init.status, 0) << init.err.toStdString();
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    static QString folder() { return s_dir->path() + QStringLiteral("/srv"); }

    static AdminRun run(const QString& sql)
    {
        // Every run truncates and rewrites this same file, so runs must not overlap.
        const QString file = s_dir->filePath(QStringLiteral("script.sql"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(sql.toUtf8());
        f.close();
        return runAdmin({"sql", "-S", "embedded:" + folder(), "-E", "-i", file});
    }

    static void check(const std::vector<Script>& scripts)
    {
        for (const Script& s : scripts) {
            const AdminRun r = run(QString::fromUtf8(s.sql));
            EXPECT_EQ(r.out.toStdString(), std::string(s.expected)) << s.name;
            EXPECT_EQ(r.status, s.status) << s.name << "\n" << r.err.toStdString();
        }
    }
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};
