#pragma once

#include "app/startup/modStatup.h"
#include "core/HelpIntegration.h"
#include "core/TAVROProject.h"
#include "core/TAVROProjects.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "database/RecordingMainWindow.h"
#include "database/TAVRODatabase.h"
#include "platform/dbclient/Backend.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// One embedded server (sa, databases Shop and Depot) and one version store
// (users Admin, anna and bob, whose password has blanks at both ends; folders
// $/Depot, $/Shop, $/Shop/Sub) for the whole program. Each test gets its own
// registry file and data folder, scripted boxes, a recording main window, a
// fresh project database object and an existing working folder.
class ProjectFixture : public ::testing::Test {
protected:
    static constexpr const char* kSaPassword = "Sa#Secret1";
    static constexpr const char* kAnnaPassword = "a-pw";
    static constexpr const char* kBobPassword = " b pw ";

    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        dbserver::Server server(serverFolder());
        server.init(kSaPassword);
        server.createDatabase("Shop");
        server.createDatabase("Depot");
        versionstore::Database::create(s_dir->filePath("store"), "secret");
        versionstore::Database admin;
        admin.open(iniFile(), "Admin", "secret");
        admin.addUser("anna", kAnnaPassword);
        admin.addUser("bob", kBobPassword);
        admin.item("$/").newSubproject("Shop", "");
        admin.item("$/").newSubproject("Depot", "");
        admin.item("$/Shop").newSubproject("Sub", "");
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        dbclient::setEmbeddedFactory(std::make_shared<dbserver::EmbeddedSessionFactory>());
        gHelp = std::make_unique<HelpIntegration>(QString(), std::chrono::milliseconds(0));
        m_profile.emplace();
        QDir().mkpath(workFolder());
        gDatabase = std::make_shared<TAVRODatabase>();
    }
    void TearDown() override
    {
        gDatabase.reset();
        m_profile.reset();
        gHelp.reset();
        dbclient::setEmbeddedFactory(nullptr);
    }

    static QString server() { return "embedded:" + serverFolder(); }
    static QString serverFolder() { return s_dir->filePath("server"); }
    static QString iniFile() { return s_dir->filePath("store/srcsafe.ini"); }
    QString workFolder() const { return m_profile->dir.filePath("work"); }

    ui::ScriptedService& boxes() { return *m_profile->ui; }
    RecordingMainWindow& mainWindow() { return *m_profile->main.window; }
    int mainWindowsMade() const { return m_profile->main.made; }

    // A project that works on both sides, with both passwords stored.
    std::shared_ptr<TAVROProject> shop(const QString& name = QStringLiteral("Shop")) const
    {
        auto p = std::make_shared<TAVROProject>();
        p->setName(name);
        p->SQL()->setServer(server());
        p->SQL()->setDatabase("Shop");
        p->SQL()->setUserName("sa");
        p->SQL()->setPassword(kSaPassword);
        p->SQL()->setStorePassword(true);
        p->VSS()->setIniFile(iniFile());
        p->VSS()->setUserName("anna");
        p->VSS()->setPassword(kAnnaPassword);
        p->VSS()->setStorePassword(true);
        p->VSS()->setProject("$\\Shop\\");
        p->VSS()->setGeneralWorkingFolder(workFolder());
        p->setSequence(-1);
        return p;
    }
    // Stores the project last and answers it as stored.
    std::shared_ptr<TAVROProject> store(const std::shared_ptr<TAVROProject>& p)
    {
        gDatabase->SaveProject(*p);
        return p;
    }
    QStringList storedNames() const
    {
        QStringList names;
        const std::shared_ptr<TAVROProjects> projects = gDatabase->FindAllProjects(true, true);
        for (const auto& p : *projects)
            names << p->Name();
        return names;
    }
    QStringList boxTitles()
    {
        QStringList out;
        for (const ui::MessageBox& b : boxes().boxes)
            out << b.title;
        return out;
    }

private:
    struct Profile {
        QTemporaryDir dir;
        ScopedEnv config{"XDG_CONFIG_HOME", dir.filePath("config")};
        ScopedEnv data{"XDG_DATA_HOME", dir.filePath("data")};
        ui::ScopedScriptedService ui;
        ScopedMainWindow main;
    };
    std::optional<Profile> m_profile;

    static inline std::unique_ptr<QTemporaryDir> s_dir;
};
