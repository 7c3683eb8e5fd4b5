// Every kind of script made from the demo runs back with tavro-admin sql, into
// a database holding only the demo's tables and users and into the demo
// itself, without an error; the objects, their texts and their permissions
// then are those of the source.
#include "admin/DemoProject.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "core/modParser.h"
#include "database/TAVRODatabase.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "scripts/ScriptCollectors.h"
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptWriter.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Entries = QList<std::shared_ptr<ScriptCreatorObject>>;

// Fixture that redirects config and data folders into a temporary folder and opens the demo
// project. Its helpers build scripts, run them through the admin command line and read back object
// texts and permissions.
class ScriptDemo : public ::testing::Test {
protected:
    // The environment is redirected before the demo opens, so the project's settings and files
    // land in the temporary folder for the life of the fixture.
    void SetUp() override
    {
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        m_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        openDemoProject(m_dir.filePath(QStringLiteral("demo")), db, project);
        // SetUp returns after a fatal failure inside openDemoProject rather than go on to use the
        // project.
        if (HasFatalFailure())
            return;
        // The helpers connect with Windows authentication (-E and setUseWinNTAuth), so the demo
        // must use it too.
        ASSERT_TRUE(project->SQL()->UseWinNTAuth());
    }

    QString server() const { return project->SQL()->Server(); }

    // A database of the demo's server with the demo's users, roles and tables
    // and nothing else: the demo's own script up to its first function.
    void freshDatabase(const QString& name)
    {
        // Cutting the embedded: prefix off the server text gives what dbserver::Server is built
        // from.
        dbserver::Server(server().mid(QStringLiteral("embedded:").size())).createDatabase(name);
        QFile f(QStringLiteral(TAVRO_DEMO_SQL));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(f.readAll());
        // Only the text before the "-- Functions" marker runs. ASSERT_GT fails both when the
        // marker is missing and when it sits at position 0.
        const qsizetype functions = all.indexOf(QStringLiteral("-- Functions"));
        ASSERT_GT(functions, 0);
        runBack(all.left(functions), name);
    }

    // Runs a script as a user does: tavro-admin sql, batches at GO.
    void runBack(const QString& script, const QString& database)
    {
        // The script goes through a file because the command reads it with -i; Truncate drops any
        // longer script left by an earlier run.
        const QString file = m_dir.filePath(QStringLiteral("run.sql"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script.toUtf8());
        f.close();
        const AdminRun r = runAdmin({QStringLiteral("sql"), QStringLiteral("-S"), server(), QStringLiteral("-d"),
                                     database, QStringLiteral("-E"), QStringLiteral("-i"), file});
        // A zero exit status is not enough, because server errors printed as "Msg " lines in the
        // output also fail the run.
        EXPECT_EQ(r.status, 0) << database.toStdString() << "\n" << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("Msg "))) << database.toStdString() << "\n" << r.out.toStdString();
    }

    std::shared_ptr<TAVROSQL> connect(const QString& database)
    {
        auto sql = std::make_shared<TAVROSQL>();
        sql->setServer(server());
        sql->setDatabase(database);
        sql->setUseWinNTAuth(true);
        // A non-empty result from OpenConnection fails the check and is printed with the failure.
        EXPECT_EQ(sql->OpenConnection({}, {}, {}, {}, -2, true), QString());
        return sql;
    }

    // The live objects of every script type, in the generator's type order.
    QList<ScriptTypeObjects> liveObjects()
    {
        QList<ScriptTypeObjects> out;
        // Types come in GetItemsForScriptGen's order, and the lists built from them keep that
        // order.
        const auto types = db->GetItemsForScriptGen();
        for (const auto& type : types->NewEnum())
            out << ScriptCollectors::LiveObjects(*db, type->Key());
        return out;
    }

    // All objects in SQL Server, created: the all-objects type.
    void collectAll(ScriptCreator& creator)
    {
        creator.ObjectsToScript().Clear();
        // Objects not in SQL are skipped.
        for (const ScriptTypeObjects& t : liveObjects())
            for (const auto& o : t.objects)
                if (o->InSQL()) {
                    auto e = creator.ObjectsToScript().Add();
                    e->setScriptObject(o);
                    e->setAction(ScriptActionCreate);
                }
    }

    // The objects a user ticks in the custom list, in the list's name order.
    void collectCustom(ScriptCreator& creator, const QStringList& names)
    {
        creator.ObjectsToScript().Clear();
        QList<std::shared_ptr<TAVROVersionedObject>> picked;
        for (const ScriptTypeObjects& t : liveObjects())
            for (const auto& o : t.objects)
                if (o->InSQL() && names.contains(o->Owner() + u'.' + o->Name()))
                    picked << o;
        // Sorting is by name alone, ignoring owner. The count of picked objects must then equal
        // the number of ticked names.
        std::sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) { return a->Name() < b->Name(); });
        ASSERT_EQ(picked.size(), names.size());
        for (const auto& o : picked) {
            auto e = creator.ObjectsToScript().Add();
            e->setScriptObject(o);
            e->setAction(ScriptActionCreate);
        }
    }

    QString build(const ScriptCreator& creator, qint32 type)
    {
        const ScriptWriter::Result r = ScriptWriter::BuildScript(creator, type, QDateTime::currentDateTime());
        // Writing must raise no notices. Each batch is then parsed by the server through ParseSQL,
        // and the first one rejected, if any, is reported with its error.
        EXPECT_TRUE(r.notices.isEmpty()) << r.notices.join(u'\n').toStdString();
        // The server parses what was written.
        const auto failure = ScriptWriter::FirstFailingBatch(
            r.text, [&](const QString& sql) { return project->SQL()->ParseSQL(sql); });
        EXPECT_FALSE(failure) << (failure ? failure->error.toStdString() : std::string());
        return r.text;
    }

    // What the scripted objects are in a database: text and permission rows.
    struct State {
        QMap<QString, QString> texts;
        QMap<QString, QStringList> protects;
    };
    // For each create entry (alters and drops are skipped), reads the object's text by its id, or
    // (missing) when no id is found. When asked, it also reads the sp_helprotect rows as
    // grantee|type|action|column. The rows are sorted, so two databases compare regardless of row
    // order.
    State stateOf(TAVROSQL& sql, const ScriptCreator& creator, bool withPermissions)
    {
        State s;
        for (const auto& e : creator.ObjectsToScript().NewEnum()) {
            if (e->Action() != ScriptActionCreate)
                continue;
            const auto o = e->ScriptObject();
            const QString name = TAVROSQL::QuoteName(o->Owner()) + u'.' + TAVROSQL::QuoteName(o->Name());
            const QString id = sql.GetObjectID(o->Name(), o->Owner());
            s.texts[name] = id.isEmpty() ? QStringLiteral("(missing)") : sql.GetObjectText(id).trimmed();
            if (!withPermissions)
                continue;
            QStringList rows;
            try {
                auto rs = sql.OpenRecordset(QStringLiteral("EXECUTE sp_helprotect ") + TAVROSQL::sqlFMTOUT(name, sqlText));
                for (; rs && !rs->Eof(); rs->MoveNext())
                    rows << rs->Fields(QStringLiteral("Grantee")).toString().trimmed() + u'|'
                                + rs->Fields(QStringLiteral("ProtectType")).toString().trimmed() + u'|'
                                + rs->Fields(QStringLiteral("Action")).toString().trimmed() + u'|'
                                + rs->Fields(QStringLiteral("Column")).toString().trimmed();
            } catch (const dbclient::Error&) {
                // none
            }
            rows.sort();
            s.protects[name] = rows;
        }
        return s;
    }

    // The texts the script creates the objects from.
    static QMap<QString, QString> scriptedTexts(const ScriptCreator& creator)
    {
        QMap<QString, QString> out;
        for (const auto& e : creator.ObjectsToScript().NewEnum())
            if (e->Action() == ScriptActionCreate) {
                const auto o = e->ScriptObject();
                out[TAVROSQL::QuoteName(o->Owner()) + u'.' + TAVROSQL::QuoteName(o->Name())] =
                    ScriptWriter::ObjectText(*e, false, nullptr).trimmed();
            }
        return out;
    }

    // Runs the script into a fresh database and compares it with the demo.
    void intoFresh(const QString& what, const ScriptCreator& creator, qint32 type, const QString& database)
    {
        SCOPED_TRACE(what.toStdString());
        freshDatabase(database);
        const QString script = build(creator, type);
        runBack(script, database);
        const auto target = connect(database);
        // Texts in the fresh database must equal the script's texts, not the demo's; permissions,
        // when scripted, must equal the demo's.
        const State got = stateOf(*target, creator, creator.CreatePermission());
        EXPECT_EQ(got.texts, scriptedTexts(creator));
        if (creator.CreatePermission()) {
            EXPECT_EQ(got.protects, stateOf(*project->SQL(), creator, true).protects);
        }
    }

    // m_dir is declared first, so it is destroyed last, after the environment guards, the database
    // and the project that use paths inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_config, m_data;
    // The scripted UI service stands in for real dialogs while the test runs.
    ui::ScopedScriptedService screen;
    std::unique_ptr<TAVRODatabase> db;
    std::shared_ptr<TAVROProject> project;
};

} // namespace

TEST_F(ScriptDemo, EveryScriptRunsBackWithoutAnError)
{
    const QStringList custom = {"sales.trg_vw_OpenOrders_Insert", "sales.vw_OpenOrders", "dbo.fn_ProductsBelowReorder",
                                "sales.fn_OrderTotals", "dbo.fn_NetPrice", "sales.usp_CreateInvoice"};
    struct Case {
        const char* what;
        qint32 type;
        bool drops;
        bool permissions;
    };
    // Each kind of script gets its own fresh database, Fresh1 to Fresh5, numbered by n.
    const Case cases[] = {
        {"all objects", ScriptTypeAll, false, false},
        {"all objects, drops and permissions", ScriptTypeAll, true, true},
        {"custom", ScriptTypeCustom, true, true},
        {"time frame", ScriptTypeTimeFrame, false, true},
        {"compare", ScriptTypeCompare, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        ScriptCreator creator;
        creator.setDropObjects(c.drops);
        creator.setCreatePermission(c.permissions);
        const QString database = QStringLiteral("Fresh%1").arg(++n);
        switch (c.type) {
        case ScriptTypeAll: collectAll(creator); break;
        case ScriptTypeCustom: collectCustom(creator, custom); break;
        case ScriptTypeTimeFrame: {
            const QDateTime now = QDateTime::currentDateTime();
            // The window spans a day either side of now, and at least one demo object must have a
            // version inside it.
            EXPECT_GT(ScriptCollectors::CollectByTimeFrame(ScriptCollectors::TimeFrameObjects(*db),
                                                           {now.addDays(-1), now.addDays(1)},
                                                           creator.ObjectsToScript()),
                      0);
            break;
        }
        // The compare case diffs the demo against the fresh database, so that database must exist
        // first. The script runs straight into it, and the case then skips intoFresh, which would
        // create the database again.
        case ScriptTypeCompare: {
            freshDatabase(database);
            const auto other = connect(database);
            QList<ScriptTypeObjects> otherObjects;
            for (const auto& coll : db->SetupAvailableEditableObjectsForAnotherDB(other)) {
                if (!coll)
                    continue;
                bool cancel = false;
                // RefreshList loads each collection's objects from the other database before
                // ObjectsOf reads them.
                coll->RefreshList(cancel);
                otherObjects << ScriptCollectors::ObjectsOf(*coll);
            }
            EXPECT_GT(ScriptCollectors::CompareToOtherDatabase(liveObjects(), otherObjects, creator.ObjectsToScript()), 0);
            // The comparing connection is closed before the script runs into the same database.
            other->CloseConnection();
            const QString script = build(creator, c.type);
            runBack(script, database);
            const auto target = connect(database);
            // stateOf looks only at create entries, so alters and drops in the compare script are
            // not checked here.
            EXPECT_EQ(stateOf(*target, creator, true).protects, stateOf(*project->SQL(), creator, true).protects);
            EXPECT_EQ(stateOf(*target, creator, false).texts, scriptedTexts(creator));
            continue;
        }
        }
        intoFresh(QString::fromLatin1(c.what), creator, c.type, database);
    }

    // Into the demo itself, the scripts that drop first: the same objects,
    // texts and permissions as before.
    for (const Case& c : cases) {
        // Only the cases that drop first run here, since the demo already holds every object the
        // script creates.
        if (!c.drops)
            continue;
        SCOPED_TRACE(c.what);
        ScriptCreator creator;
        creator.setDropObjects(true);
        creator.setCreatePermission(c.permissions);
        // Only the all and custom cases have drops, so no other type reaches this branch.
        if (c.type == ScriptTypeAll)
            collectAll(creator);
        else
            collectCustom(creator, custom);
        // before is read ahead of the run, so after must show that dropping and recreating left
        // the permissions as they were.
        const State before = stateOf(*project->SQL(), creator, true);
        const QMap<QString, QString> texts = scriptedTexts(creator);
        const QString script = build(creator, c.type);
        runBack(script, project->SQL()->Database());
        const State after = stateOf(*project->SQL(), creator, true);
        EXPECT_EQ(after.texts, texts);
        EXPECT_EQ(after.protects, before.protects);
    }
}

// The texts and permissions read per type give the script that reading them
// object by object gives, byte for byte, for each kind of entry: created from
// the store or (not in the store) from SQL Server, altered, dropped.
TEST_F(ScriptDemo, ReadingInBulkWritesTheScriptReadingObjectByObjectWrites)
{
    ScriptCreator all;
    all.setDropObjects(true);
    all.setCreatePermission(true);
    collectAll(all);
    // More than ten objects are needed so the every-third and every-fifth pattern below yields
    // both alters and drops.
    ASSERT_GT(all.ObjectsToScript().Count(), 10);

    // A difference script: every third object altered, every fifth dropped.
    ScriptCreator mixed;
    mixed.setDropObjects(true);
    mixed.setCreatePermission(true);
    int i = 0;
    bool notInStore = false;
    for (const ScriptTypeObjects& t : liveObjects())
        for (const auto& o : t.objects) {
            notInStore = notInStore || (o->InSQL() && !o->InVSS());
            auto e = mixed.ObjectsToScript().Add();
            e->setScriptObject(o);
            // i counts from 1. Multiples of 3 alter, other multiples of 5 drop, and the rest
            // create: entry 15 alters, 10 drops and 7 creates.
            e->setAction(++i % 3 == 0 ? ScriptActionAlter : i % 5 == 0 ? ScriptActionDrop : ScriptActionCreate);
        }
    // At least one object must be in SQL but not in the store, so the path that creates from SQL
    // text is covered.
    EXPECT_TRUE(notInStore) << "the demo has objects only in SQL Server";

    // Both builds get the same fixed time, so a time written into the text cannot make them
    // differ.
    const QDateTime created(QDate(2024, 5, 6), QTime(7, 8, 9));
    const struct {
        const char* what;
        const ScriptCreator& creator;
        qint32 type;
    } cases[] = {{"all objects, drops, permissions", all, ScriptTypeAll},
                 {"created, altered and dropped", mixed, ScriptTypeCompare}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptWriter::Hooks oneByOne;
        // With readInBulk off, the writer reads each object's text and permissions on its own; the
        // default call below reads them per type.
        oneByOne.readInBulk = false;
        const ScriptWriter::Result before = ScriptWriter::BuildScript(c.creator, c.type, created, oneByOne);
        const ScriptWriter::Result bulk = ScriptWriter::BuildScript(c.creator, c.type, created);
        // The demo's grants and denials are in it.
        EXPECT_TRUE(before.text.contains(QStringLiteral("GRANT SELECT ON ")));
        // A compare script may hold no DENY, so that check binds only the all-objects case.
        EXPECT_TRUE(before.text.contains(QStringLiteral("DENY ")) || c.type == ScriptTypeCompare);
        // Text and notices must match exactly between the two ways of reading.
        EXPECT_EQ(bulk.text, before.text);
        EXPECT_EQ(bulk.notices, before.notices);
    }
}
