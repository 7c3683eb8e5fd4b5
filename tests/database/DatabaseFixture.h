#pragma once

#include "database/TAVRODatabase.h"
#include "platform/registry/RegistryFile.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A registry file and a data folder of their own, and a screen of 1024 x 768
// pixels at 96 dpi (15360 x 11520 twips).
class DatabaseFixture : public ::testing::Test {
protected:
    DatabaseFixture()
    {
        screen->screen.widthTwips = 15360;
        screen->screen.heightTwips = 11520;
    }

    // The text of a value as the file holds it; "<missing>" when it does not.
    QString stored(const QString& key, const QString& name) const
    {
        for (const registry::Value& v : file.values(key).value_or(QList<registry::Value>{}))
            if (v.name == name)
                return QString::fromUtf8(v.data.chopped(v.data.endsWith('\0') ? 1 : 0));
        return QStringLiteral("<missing>");
    }

    QTemporaryDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.filePath("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.filePath("data")};
    ui::ScopedScriptedService screen;
    registry::File file;
    TAVRODatabase db;
};

inline const QString kOptionsKey = QStringLiteral("Software\\Kolmstead");
