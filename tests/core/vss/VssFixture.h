#pragma once

#include "core/TAVROVSS.h"
#include "platform/base/Clock.h"
#include "platform/base/FileAttributes.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vsstest {

inline const QDateTime kStart(QDate(2004, 3, 5), QTime(14, 7, 9));

// One store for the whole program (every log-in costs a password hash), with
// the users Anna, bob and carl; a fixed clock and fixed random numbers.
struct SharedStore {
    QTemporaryDir dir;
    QString ini;
    std::shared_ptr<platform::FixedClock> clock = std::make_shared<platform::FixedClock>(kStart);
    versionstore::Database admin;

    SharedStore()
    {
        platform::setClock(clock);
        versionstore::Database::create(dir.filePath("store"), "secret");
        ini = dir.filePath("store/srcsafe.ini");
        admin.open(ini, "Admin", "secret");
        admin.addUser("Anna", "a-pw");
        admin.addUser("bob", "b-pw");
        admin.addUser("carl", "c-pw");
    }
};

inline SharedStore& store()
{
    static SharedStore s;
    return s;
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    platform::setReadOnly(path, false);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Every test works in a store project of its own, named after the test, with
// anna and bob connected to it side by side, each with a working folder.
class VssTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.clock->set(kStart);
        platform::setRandom(random);
        const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        s.admin.item("$/").newSubproject(name, "");
        storeProject = "$/" + name;
    }

    void TearDown() override { platform::setRandom(nullptr); }

    // The connections open on first use: a log-in is the expensive part.
    TAVROVSS& anna() { return connect(m_anna, "anna", "a-pw", annaDir); }
    TAVROVSS& bob() { return connect(m_bob, "bob", "b-pw", bobDir); }
    std::shared_ptr<TAVROVSS> annaShared()
    {
        anna();
        return m_anna;
    }
    std::shared_ptr<TAVROVSS> bobShared()
    {
        bob();
        return m_bob;
    }

    QString annaFile(const QString& name) const { return annaDir.path() + "/" + name; }
    QString bobFile(const QString& name) const { return bobDir.path() + "/" + name; }

    // A file added by anna with the given text (version 1).
    void addFile(const QString& name, const QString& text)
    {
        ASSERT_TRUE(anna().AddItem(name, text, true, "created"));
    }

    // The store's own view of a file, through the administrator.
    versionstore::Item storeItem(const QString& name, bool deleted = false)
    {
        return s.admin.item(storeProject + "/" + name, deleted);
    }

    SharedStore& s = store();
    std::shared_ptr<platform::SequenceRandom> random = std::make_shared<platform::SequenceRandom>(std::vector<double>{0.5});
    ui::ScopedScriptedService ui;
    QTemporaryDir annaDir, bobDir;
    QString storeProject;

private:
    TAVROVSS& connect(std::shared_ptr<TAVROVSS>& c, const QString& user, const QString& pw, const QTemporaryDir& wf)
    {
        if (!c) {
            c = std::make_shared<TAVROVSS>();
            c->setGeneralWorkingFolder(wf.path());
            const QString error = c->OpenConnection(s.ini, user, pw, storeProject, {}, true, true);
            EXPECT_EQ(error, "");
        }
        return *c;
    }

    std::shared_ptr<TAVROVSS> m_anna, m_bob;
};

} // namespace vsstest
