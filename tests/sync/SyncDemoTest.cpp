// The run, the results window and Apply on the demo project that
// tavro-admin demo builds: real engine, real store.
#include "admin/DemoProject.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "database/TAVRODatabase.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"
#include "sync/SyncGrid.h"
#include "sync/SyncTexts.h"
#include "sync/frmSyncProcess.h"
#include "sync/frmSyncResults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QMap>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace SyncRules;

namespace {

// The contrast ratio of two colours, as readability guidelines define it (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class SyncDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        m_data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        openDemoProject(m_dir.filePath(QStringLiteral("demo")), db, project);
    }

    // The records of one run, each "state display type-code".
    QStringList run(frmSyncProcess& w)
    {
        w.InitStepList();
        w.BuildSyncSteps();
        EXPECT_TRUE(w.RunSteps());
        QStringList out;
        for (const SyncRecord& r : w.SyncRecords().mid(1))
            out << QStringLiteral("%1 %2 %3").arg(RowStateOf(r)).arg(r[6], r[2]);
        return out;
    }

    static int rowOf(const frmSyncResults& r, const QString& name)
    {
        for (int row = 1; row <= r.Grid()->Rows(); ++row)
            if (r.Grid()->CellText(row, 1) == name || r.Grid()->CellText(row, 4) == name)
                return row;
        return 0;
    }

    static void setDirection(frmSyncResults& r, const QString& name, qint32 direction)
    {
        const int row = rowOf(r, name);
        ASSERT_GT(row, 0) << name.toStdString();
        while (r.GetRowDirection(row) != direction)
            r.img_MouseUp(row, Qt::LeftButton);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_config, m_data;
    ui::ScopedScriptedService screen;
    std::unique_ptr<TAVRODatabase> db;
    std::shared_ptr<TAVROProject> project;
};

const QStringList kDemoRecords = {
    "1 dbo.usp_DraftMonthlyReport StoredProcedure", "3 dbo.usp_GetCustomer StoredProcedure",
    "2 dbo.usp_OldPriceList StoredProcedure",       "1 dbo.usp_Sandbox StoredProcedure",
    "2 dbo.fn_LegacyTax UserDefinedFunction",       "1 dbo.vw_Scratch View",
    "3 dbo.vw_StockOverview View",
};

} // namespace

TEST_F(SyncDemo, TheRunListsItsStepsAndFindsEveryObjectOutOfSync)
{
    frmSyncProcess w(*db);
    QStringList found = run(w);
    // Type order first: procedures, functions, views, triggers.
    const QStringList typeOrder = {"StoredProcedure", "UserDefinedFunction", "View", "Trigger"};
    for (qsizetype i = 1; i < found.size(); ++i)
        EXPECT_LE(typeOrder.indexOf(found[i - 1].section(u' ', 2)), typeOrder.indexOf(found[i].section(u' ', 2)));
    found.sort();
    QStringList expected = kDemoRecords;
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(w.RecordCount(), 7);

    ASSERT_EQ(w.StepList()->topLevelItemCount(), 8);
    const char* captions[] = {"Find Stored Procedures in SQL and VSS",     "Compare Stored Procedures content",
                              "Find User Defined Functions in SQL and VSS", "Compare User Defined Functions content",
                              "Find Views in SQL and VSS",                 "Compare Views content",
                              "Find Triggers in SQL and VSS",              "Compare Triggers content"};
    for (int i = 0; i < 8; ++i) {
        const QTreeWidgetItem* row = w.StepList()->topLevelItem(i);
        EXPECT_EQ(row->text(1), QStringLiteral("Step %1 - %2").arg(i + 1).arg(QLatin1String(captions[i])));
        EXPECT_EQ(row->text(2), QStringLiteral("Completed"));
        EXPECT_EQ(w.SyncSteps()[i + 1][0] + w.SyncSteps()[i + 1][1], row->data(0, Qt::UserRole).toString());
    }
    EXPECT_EQ(w.Bar()->format(), QStringLiteral("100%"));
    EXPECT_TRUE(screen->boxes.isEmpty());

    // The bulk reads agree with every object's own comparison.
    for (const QString code : {"StoredProcedures", "UserDefinedFunctions", "Views", "Triggers"}) {
        const auto c = db->GetObjectObjects(code);
        SyncTexts texts;
        texts.Load(*c);
        EXPECT_TRUE(texts.Loaded());
        for (const auto& o : c->NewEnum()) {
            auto v = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
            if (v->InSQL() && v->InVSS()) {
                EXPECT_EQ(texts.Differ(*v), v->SQLAndVSSDiffer()) << v->Name().toStdString();
            }
        }
    }
}

TEST_F(SyncDemo, TheResultsShowBothSidesAndFollowTheChosenDirections)
{
    frmSyncProcess w(*db);
    run(w);
    frmSyncResults r(*db, w.SyncRecords());
    SyncGrid* g = r.Grid();
    ASSERT_EQ(g->Rows(), 7);
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(),
              QStringLiteral("Objects in '%1' Database").arg(project->SQL()->Database()));
    EXPECT_EQ(g->horizontalHeaderItem(3)->text(),
              QStringLiteral("Objects in VSS Project '%1'").arg(project->VSS()->Project()));
    for (int row = 1; row <= 7; ++row) {
        const SyncRecord& rec = w.SyncRecords()[row];
        EXPECT_EQ(r.SyncRowData()[row - 1], qMakePair(rec[1], rec[2]));
        EXPECT_EQ(r.RowTag(row), QStringLiteral("NRM"));
        const qint32 state = RowStateOf(rec);
        EXPECT_EQ(g->RowData(row), state);
        EXPECT_EQ(g->CellText(row, 1), state == RowOnlyInVSS ? QString() : rec[6]);
        EXPECT_EQ(g->CellText(row, 5), state == RowOnlyInSQL ? QString() : rec[7]);
        EXPECT_EQ(g->CellBackColor(row, 4), QColor(27, 20, 100));
        EXPECT_EQ(g->CellForeColor(row, 1), QColor(0, 0, 0));
    }

    // Left clicks cycle one row; the neighbours keep theirs.
    const int sandbox = rowOf(r, "dbo.usp_Sandbox");
    QList<qint32> seen;
    for (int i = 0; i < 4; ++i) {
        r.img_MouseUp(sandbox, Qt::LeftButton);
        seen << r.GetRowDirection(sandbox);
    }
    EXPECT_EQ(seen, QList<qint32>({1, 2, 0, 1}));
    for (int row = 1; row <= 7; ++row)
        if (row != sandbox) {
            EXPECT_EQ(r.GetRowDirection(row), 0);
        }
    EXPECT_EQ(g->CellForeColor(sandbox, 1), QColor(210, 0, 0));

    // Adding a server-only object to the store previews it on the store side.
    r.img_MouseUp(sandbox, Qt::LeftButton);
    EXPECT_EQ(g->CellText(sandbox, 4), QStringLiteral("dbo.usp_Sandbox"));
    EXPECT_EQ(g->CellForeColor(sandbox, 4), QColor(0, 255, 0));
    r.img_MouseUp(sandbox, Qt::LeftButton);
    EXPECT_EQ(g->CellText(sandbox, 4), QString());

    r.MakeAll(DirectionSQL);
    for (int row = 1; row <= 7; ++row) {
        EXPECT_EQ(r.GetRowDirection(row), 1);
        EXPECT_TRUE(r.RowTag(row).startsWith(GetRowActionKey(1, g->RowData(row)))) << r.RowTag(row).toStdString();
    }
    const int oldPrices = rowOf(r, "dbo.usp_OldPriceList");
    EXPECT_EQ(g->CellText(oldPrices, 1), QStringLiteral("dbo.usp_OldPriceList"));
    EXPECT_EQ(g->CellForeColor(oldPrices, 1), QColor(0, 190, 0));
    // The first two procedure rows are only in SQL Server? Neighbours of equal state share a frame.
    for (int row = 2; row <= 7; ++row)
        if (g->RowData(row) == g->RowData(row - 1)) {
            EXPECT_TRUE(r.RowTag(row - 1).contains(":R:L")) << r.RowTag(row - 1).toStdString();
            EXPECT_TRUE(r.RowTag(row).endsWith(":LBR") || r.RowTag(row).endsWith(":LR"));
        }
    r.MakeAll(DirectionVSS);
    const int scratch = rowOf(r, "dbo.vw_Scratch");
    EXPECT_EQ(g->CellText(scratch, 4), QStringLiteral("dbo.vw_Scratch"));
    EXPECT_EQ(g->CellText(oldPrices, 1), QString());
    // Marked for deletion: red, and readable on the dark side's colour as on the light one.
    const QColor deleted = g->CellForeColor(oldPrices, 4);
    EXPECT_TRUE(deleted.red() > 2 * deleted.green() && deleted.red() > 2 * deleted.blue()) << deleted.name().toStdString();
    EXPECT_GE(contrast(deleted, g->CellBackColor(oldPrices, 4)), 4.5) << deleted.name().toStdString();
    r.MakeAll(DirectionSQL);
    const int sandboxDeleted = rowOf(r, "dbo.usp_Sandbox");
    EXPECT_GE(contrast(g->CellForeColor(sandboxDeleted, 1), g->CellBackColor(sandboxDeleted, 1)), 4.5);
    r.MakeAll(DirectionVSS);

    // The arrow column keeps its width; the others can be resized.
    g->horizontalHeader()->resizeSection(2, 120);
    EXPECT_EQ(g->ColumnWidth(3), 66);
    g->horizontalHeader()->resizeSection(0, 150);
    EXPECT_EQ(g->ColumnWidth(1), 150);

    // Closing with rows left asks; No keeps the window as it was.
    screen->answer(ui::Answer::No);
    r.show();
    EXPECT_FALSE(r.close());
    EXPECT_EQ(g->Rows(), 7);
    ASSERT_EQ(screen->boxes.size(), 1);
    EXPECT_EQ(screen->boxes[0].title, QStringLiteral("Close Synchronization Results?"));
    EXPECT_EQ(screen->boxes[0].text, QStringLiteral("There are still items that are not in Sync!\r\n\r\nAre you sure "
                                                    "you want to close the Synchronization Results now?"));
    screen->answer(ui::Answer::Yes);
    EXPECT_TRUE(r.close());
    EXPECT_FALSE(r.Changed());
}

TEST_F(SyncDemo, ApplyCarriesOutEachChangeRemovesWhatSucceededAndKeepsTheRest)
{
    // A procedure changed on the server while jill holds its file: the store refuses the change.
    const auto procs = db->GetObjectObjects("StoredProcedures");
    std::shared_ptr<TAVROVersionedObject> addOrder;
    for (const auto& o : procs->NewEnum())
        if (o->Name() == u"usp_AddOrder")
            addOrder = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
    ASSERT_TRUE(addOrder);
    project->SQL()->ExecuteSQL(addOrder->GetContent(SyncSideSQL, -1, true) + QStringLiteral("\r\n-- reviewed\r\n"));

    frmSyncProcess w(*db);
    ASSERT_EQ(run(w).size(), 8);
    frmSyncResults r(*db, w.SyncRecords());
    setDirection(r, "dbo.usp_Sandbox", DirectionVSS);            // add to the store
    setDirection(r, "dbo.usp_DraftMonthlyReport", DirectionSQL); // drop on the server
    setDirection(r, "dbo.usp_OldPriceList", DirectionSQL);       // create on the server
    setDirection(r, "dbo.usp_GetCustomer", DirectionSQL);        // alter on the server
    setDirection(r, "sales.usp_AddOrder", DirectionVSS);         // refused: checked out by jill
    setDirection(r, "dbo.fn_LegacyTax", DirectionVSS);           // removed from the store
    setDirection(r, "dbo.vw_StockOverview", DirectionVSS);       // the store takes the server's text

    QStringList changed;
    frmSyncResults::setObjectChangedHook(
        [&](TAVROVersionedObject& o, const QString&) { changed << o.Owner() + u'.' + o.Name(); });
    r.ApplySyncChanges();
    frmSyncResults::setObjectChangedHook({});

    EXPECT_TRUE(r.Changed());
    EXPECT_EQ(changed.size(), 6);
    ASSERT_EQ(r.Grid()->Rows(), 2);
    const QStringList left = {r.Grid()->CellText(1, 1), r.Grid()->CellText(2, 1)};
    EXPECT_TRUE(left.contains("sales.usp_AddOrder"));
    EXPECT_TRUE(left.contains("dbo.vw_Scratch"));
    const int addOrderRow = rowOf(r, "sales.usp_AddOrder");
    EXPECT_EQ(r.GetRowDirection(addOrderRow), DirectionVSS);
    EXPECT_EQ(r.SyncRowData()[addOrderRow - 1].first, addOrder->DBID());
    EXPECT_EQ(r.GetRowDirection(rowOf(r, "dbo.vw_Scratch")), DirectionNone);
    ASSERT_EQ(r.SyncRowData().size(), 2);
    // The refusal was shown; nothing reported success.
    ASSERT_FALSE(screen->boxes.isEmpty());
    EXPECT_EQ(screen->boxes.last().icon, ui::Icon::Critical);
    for (const auto& b : screen->boxes)
        EXPECT_NE(b.text, QStringLiteral("Everything is now in Sync."));
    EXPECT_FALSE(r.findChild<QProgressBar*>("pbrSync")->isVisibleTo(&r));
    EXPECT_TRUE(r.findChild<QPushButton*>("cmdApply")->isVisibleTo(&r));

    // A new run finds only what was left.
    frmSyncProcess again(*db);
    QStringList rest = run(again);
    rest.sort();
    EXPECT_EQ(rest, QStringList({"1 dbo.vw_Scratch View", "3 sales.usp_AddOrder StoredProcedure"}));
}

TEST_F(SyncDemo, StartSyncShowsTheResultsAndLogsTheRun)
{
    int rows = -1;
    std::function<void()> poll = [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<frmSyncResults*>(top); r && r->isVisible()) {
                rows = r->Grid()->Rows();
                screen->answer(ui::Answer::Yes);
                r->close();
                return;
            }
        QTimer::singleShot(20, poll);
    };
    QTimer::singleShot(20, poll);
    EXPECT_FALSE(frmSyncProcess::StartSync(*db));
    EXPECT_EQ(rows, 7);

    const QString log = project->VSS()->ItemContent(TAVROProject::SyncHistoryFile(), false, -1, true);
    const QRegularExpression line(QStringLiteral("^Synchronization: \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - ")
                                  + QRegularExpression::escape(project->VSS()->UserName()) + QStringLiteral("\r\n"));
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
}

// A connection lost during an Apply fails every row still to come, each with
// its own report; nothing is taken as done, and the next run lists them all.
TEST_F(SyncDemo, ApplyWithTheServerConnectionLostHalfway)
{
    frmSyncProcess w(*db);
    ASSERT_EQ(run(w).size(), 7);
    frmSyncResults r(*db, w.SyncRecords());
    // Every kind of change: add, drop, create, alter, and the store side of each.
    setDirection(r, "dbo.usp_Sandbox", DirectionVSS);
    setDirection(r, "dbo.usp_DraftMonthlyReport", DirectionSQL);
    setDirection(r, "dbo.usp_OldPriceList", DirectionSQL);
    setDirection(r, "dbo.usp_GetCustomer", DirectionSQL);
    setDirection(r, "dbo.fn_LegacyTax", DirectionVSS);
    setDirection(r, "dbo.vw_Scratch", DirectionSQL);
    setDirection(r, "dbo.vw_StockOverview", DirectionVSS);

    QStringList changed;
    frmSyncResults::setObjectChangedHook([&](TAVROVersionedObject& o, const QString&) {
        changed << o.Owner() + u'.' + o.Name();
        project->SQL()->CloseConnection();
    });
    r.ApplySyncChanges();
    frmSyncResults::setObjectChangedHook({});

    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(r.Changed());
    ASSERT_EQ(r.Grid()->Rows(), 6);
    EXPECT_EQ(r.SyncRowData().size(), 6);
    // One report per row left, naming what was being done to which object.
    ASSERT_EQ(screen->boxes.size(), 6);
    for (int row = 1; row <= 6; ++row) {
        const QString name = r.Grid()->CellText(row, 1).isEmpty() ? r.Grid()->CellText(row, 4) : r.Grid()->CellText(row, 1);
        EXPECT_NE(r.GetRowDirection(row), DirectionNone);
        int reports = 0;
        for (const auto& b : screen->boxes)
            if (b.text.contains(QStringLiteral(" the item ") + name + u' '))
                ++reports;
        EXPECT_EQ(reports, 1) << name.toStdString();
    }
    for (const auto& b : screen->boxes) {
        EXPECT_EQ(b.icon, ui::Icon::Critical);
        EXPECT_TRUE(b.title.startsWith(QStringLiteral("Item not "))) << b.title.toStdString();
        EXPECT_TRUE(b.text.startsWith(QStringLiteral("Could not "))) << b.text.toStdString();
        EXPECT_TRUE(b.text.endsWith(QStringLiteral("The connection to SQL Server is not open."))) << b.text.toStdString();
    }

    // Closed from the start: one report, nothing tried.
    screen->boxes.clear();
    r.ApplySyncChanges();
    EXPECT_EQ(r.Grid()->Rows(), 6);
    ASSERT_EQ(screen->boxes.size(), 1);
    EXPECT_EQ(screen->boxes[0].text,
              QStringLiteral("The changes cannot be applied: the connection to SQL Server is not open."));

    ASSERT_EQ(project->SQL()->OpenConnection({}, {}, {}, {}, -2, true), QString());
    frmSyncProcess again(*db);
    EXPECT_EQ(run(again).size(), 6);
}

namespace {

// All the store holds of the connection's project, item by item: the
// project's records, then each file (deleted ones too) with every version's
// number, user, action, comment and bytes; dates left out, and so is the
// text of the project's log of runs (a file without an extension, which
// holds times). Object ids differ
// between two demos: each stands as a digest of its file's first version, and
// the files are in the order of those.
QStringList storeHistory(const TAVROVSS& vss)
{
    versionstore::Database store;
    store.open(vss.IniFile(), vss.UserName(), vss.Password());
    const versionstore::Item project = store.item(vss.Project());
    const std::vector<versionstore::Item> items = project.items(true);
    QMap<QString, QString> ids; // id -> digest, the longest ids first when replacing
    for (const versionstore::Item& item : items) {
        const QString id = item.name().section(u'.', 0, 0);
        if (item.type() != versionstore::ItemType::File || !item.name().contains(u'.')
            || (ids.contains(id) && item.name().endsWith(u".desc")))
            continue;
        const auto versions = item.versions();
        ids[id] = QStringLiteral("<%1>").arg(QString::fromLatin1(
            QCryptographicHash::hash(versions.back().content(), QCryptographicHash::Sha1).toHex().left(12)));
    }
    const auto stable = [&](QString text) {
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            text.replace(it.key(), it.value());
        return text;
    };
    const auto versions = [&](const versionstore::Item& item) {
        const bool file = item.type() == versionstore::ItemType::File && item.name().contains(u'.');
        QStringList out;
        for (const versionstore::Version& v : item.versions())
            out << stable(QStringLiteral("  %1 %2 %3 |%4| %5")
                              .arg(v.versionNumber())
                              .arg(v.userName(), v.action(), v.comment(),
                                   file ? QString::fromLatin1(v.content().toBase64()) : QString()));
        return out;
    };
    QStringList out{project.spec()};
    out << versions(project);
    QMap<QString, QStringList> files;
    for (const versionstore::Item& item : items) {
        const QString name = stable(item.name()) + (item.isDeleted() ? QStringLiteral(" (deleted)") : QString());
        files[name] << name << versions(item);
    }
    for (const QStringList& file : files)
        out << file;
    return out;
}

} // namespace

// Rows that add objects to the store, applied together, leave the store with
// the history (item by item), the working folder, the objects and the window
// with the rows and boxes that applying them one at a time leaves: on the demo as it is (adds
// between changes, removals and a check-in refused), and on its server with
// an empty store project (a first synchronisation, every object added).
TEST_F(SyncDemo, AddingToTheStoreTogetherLeavesWhatAddingOneByOneLeaves)
{
    std::unique_ptr<TAVRODatabase> db2;
    std::shared_ptr<TAVROProject> project2;
    openDemoProject(m_dir.filePath(QStringLiteral("demo2")), db2, project2);
    ASSERT_FALSE(HasFatalFailure());
    TAVRODatabase* const dbs[2] = {db.get(), db2.get()};
    for (TAVRODatabase* d : dbs) {
        // usp_AddOrder changed on the server while jill holds its file.
        const auto procs = d->GetObjectObjects("StoredProcedures");
        for (const auto& o : procs->NewEnum())
            if (o->Name() == u"usp_AddOrder") {
                auto v = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
                d->Project()->SQL()->ExecuteSQL(v->GetContent(SyncSideSQL, -1, true) + QStringLiteral("\r\n-- reviewed\r\n"));
            }
    }
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "first synchronisation" : "the demo");
        QStringList history[2], rows[2], boxes[2], changed[2], working[2];
        for (int k = 0; k < 2; ++k) {
            const auto vss = dbs[k]->Project()->VSS();
            if (fresh) {
                ASSERT_EQ(vss->CreateNewProject(vss->Project(), QStringLiteral("Fresh")), QString());
                ASSERT_EQ(vss->OpenConnection({}, {}, {}, vss->Project() + QStringLiteral("/Fresh"), {}, true, true),
                          QString());
            }
            screen->boxes.clear();
            frmSyncProcess w(*dbs[k]);
            w.InitStepList();
            w.BuildSyncSteps();
            ASSERT_TRUE(w.RunSteps());
            frmSyncResults r(*dbs[k], w.SyncRecords());
            r.setAddInBulk(k == 1);
            r.MakeAll(DirectionVSS);
            frmSyncResults::setObjectChangedHook([&](TAVROVersionedObject& o, const QString& oldID) {
                changed[k] << o.Owner() + u'.' + o.Name() + u' ' + QString::number(oldID == o.DBID()) + u' '
                                  + QString::number(o.InVSS());
            });
            r.ApplySyncChanges();
            frmSyncResults::setObjectChangedHook({});
            history[k] = storeHistory(*vss);
            // The working files: their bytes and whether they are read-only.
            for (const QFileInfo& f : QDir(vss->GeneralWorkingFolder()).entryInfoList(QDir::Files)) {
                if (f.suffix().isEmpty())
                    continue; // the log of runs, with its times
                QFile file(f.filePath());
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                working[k] << QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex())
                                  + u' ' + f.suffix()
                                  + ((f.permissions() & QFile::WriteOwner) ? QStringLiteral(" writable") : QString());
            }
            working[k].sort();
            for (int row = 1; row <= r.Grid()->Rows(); ++row)
                rows[k] << r.Grid()->CellText(row, 1) + u'|' + r.Grid()->CellText(row, 4) + u'|'
                               + QString::number(r.GetRowDirection(row));
            for (const auto& b : screen->boxes)
                boxes[k] << QString(b.title + u'|' + b.text).replace(QRegularExpression(QStringLiteral("[0-9]{5,}")), QStringLiteral("#"));
            if (fresh) {
                EXPECT_GT(w.RecordCount(), 5);
            }
        }
        const auto text = [](const QStringList& l) { return l.join(u'\n').toStdString(); };
        EXPECT_EQ(text(history[1]), text(history[0]));
        EXPECT_EQ(text(rows[1]), text(rows[0]));
        EXPECT_EQ(text(boxes[1]), text(boxes[0]));
        EXPECT_EQ(text(changed[1]), text(changed[0]));
        EXPECT_EQ(text(working[1]), text(working[0]));
        EXPECT_GT(history[0].size(), 10);
    }
}

namespace {

// The general working folder: each file's digest, extension and whether it is
// writable, hidden files too; the log of runs (no extension) left out.
QStringList workingFiles(const TAVROVSS& vss)
{
    QStringList out;
    for (const QFileInfo& f : QDir(vss.GeneralWorkingFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (f.suffix().isEmpty())
            continue;
        QFile file(f.filePath());
        out << (file.open(QIODevice::ReadOnly)
                    ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex())
                    : QStringLiteral("<unreadable>"))
                   + u' ' + f.suffix() + ((f.permissions() & QFile::WriteOwner) ? QStringLiteral(" writable") : QString());
    }
    out.sort();
    return out;
}

} // namespace

// A first synchronisation of more objects than one part of the bar takes:
// applied together, the store's history and the working files are those that
// applying them one at a time leaves. A store closed after the first part
// leaves the rows of the parts not done, and a sound store whose files are
// exactly the working files written.
TEST_F(SyncDemo, ManyObjectsAddedTogetherLeaveWhatOneByOneLeavesAndAClosedStoreStaysSound)
{
    std::unique_ptr<TAVRODatabase> more[2];
    std::shared_ptr<TAVROProject> projects[2];
    for (int k = 0; k < 2; ++k) {
        openDemoProject(m_dir.filePath(QStringLiteral("demo%1").arg(k + 2)), more[k], projects[k]);
        ASSERT_FALSE(HasFatalFailure());
    }
    TAVRODatabase* const dbs[3] = {db.get(), more[0].get(), more[1].get()};
    QStringList history[3], working[3], before, after;
    int left[3] = {0, 0, 0}, records[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const auto vss = dbs[k]->Project()->VSS();
        for (int i = 0; i < 150; ++i)
            dbs[k]->Project()->SQL()->ExecuteSQL(
                QStringLiteral("CREATE PROCEDURE dbo.usp_Bulk%1 AS\r\nSELECT %1 AS Number\r\n").arg(i));
        ASSERT_EQ(vss->CreateNewProject(vss->Project(), QStringLiteral("Fresh")), QString());
        ASSERT_EQ(vss->OpenConnection({}, {}, {}, vss->Project() + QStringLiteral("/Fresh"), {}, true, true), QString());
        frmSyncProcess w(*dbs[k]);
        w.InitStepList();
        w.BuildSyncSteps();
        ASSERT_TRUE(w.RunSteps());
        records[k] = w.RecordCount();
        EXPECT_GT(records[k], 150);
        frmSyncResults r(*dbs[k], w.SyncRecords());
        r.setAddInBulk(k > 0);
        r.MakeAll(DirectionVSS);
        if (k == 2) {
            before = QDir(vss->GeneralWorkingFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            frmSyncResults::setObjectChangedHook([&](TAVROVersionedObject&, const QString&) { vss->CloseConnection(); });
        }
        r.ApplySyncChanges();
        frmSyncResults::setObjectChangedHook({});
        history[k] = storeHistory(*vss);
        working[k] = workingFiles(*vss);
        left[k] = r.Grid()->Rows();
        if (k == 2)
            after = QDir(vss->GeneralWorkingFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    const auto text = [](const QStringList& l) { return l.join(u'\n').toStdString(); };
    EXPECT_EQ(text(history[1]), text(history[0]));
    EXPECT_EQ(text(working[1]), text(working[0]));
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 0);

    // Closed after the first part: its files in the store and in the folder
    // (nothing else new beside those of the demo's own project), the other
    // rows still to apply.
    const TAVROVSS& closed = *dbs[2]->Project()->VSS();
    versionstore::Database store;
    store.open(closed.IniFile(), closed.UserName(), closed.Password());
    QString report;
    EXPECT_TRUE(store.integrityCheck(&report)) << report.toStdString();
    QStringList stored;
    for (const auto& [name, bytes] : store.item(closed.Project()).latestContents()) {
        if (!name.contains(u'.'))
            continue;
        QFile file(QDir(closed.GeneralWorkingFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), bytes) << name.toStdString();
        stored << name;
    }
    for (const QString& name : after)
        EXPECT_TRUE(before.contains(name) || stored.contains(name)) << name.toStdString();
    EXPECT_GT(stored.size(), 0);
    EXPECT_LT(stored.size(), 150);
    EXPECT_EQ(left[2] + stored.size(), records[2]);
}
