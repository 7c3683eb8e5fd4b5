#include "admin/AdminCommands.h"

#include "core/TAVRODBObject.h"
#include "core/TAVRODescription.h"
#include "core/TAVROError.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROProjects.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "core/modParser.h"
#include "core/modWindowsUser.h"
#include "database/TAVRODatabase.h"
#include "objects/TAVROObjectType.h"
#include "platform/base/FileWrite.h"
#include "platform/dbclient/Connection.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/SqlError.h"
#include "platform/registry/RegistryFile.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/versionstore/VersionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTextStream>

#include <stdexcept>

namespace admin {

namespace {

const QString kDatabase = QStringLiteral("Demo");
const QString kProjectName = QStringLiteral("Demo");
const QString kStoreProject = QStringLiteral("$/Demo");
const QString kComment = QStringLiteral("Demo set-up");

// A step that failed; the text is for the user and never holds a password.
class DemoError : public std::runtime_error {
public:
    explicit DemoError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// 24 characters of letters, digits and a few signs that need no quoting in a
// connection string.
QString randomPassword()
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789#-_!");
    QRandomGenerator* r = QRandomGenerator::system();
    QString out;
    for (int i = 0; i < 24; ++i)
        out += alphabet[static_cast<qsizetype>(r->bounded(static_cast<int>(alphabet.size())))];
    return out;
}

// The script's text with every line ending CR LF, the form the object texts
// take on the server whatever the file's line endings are.
QString demoScript()
{
    QFile f(QStringLiteral(":/demo/demo.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw DemoError(QStringLiteral("the demo script is missing from the program"));
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

// Runs the script batch by batch as the sql command splits it; the first error
// ends the run with its line in the script. Leading blank lines of a batch are
// left out so the object texts start with their first line.
void runScript(dbclient::Connection& connection, const QString& script)
{
    const QStringList batches = modParser::SplitBatches(script).mid(1); // as the query window splits it
    qsizetype start = 0;
    for (qsizetype b = 0; b < batches.size(); ++b) {
        const qsizetype batchStart = start;
        start += batches[b].size() + 2; // the batch and its GO
        const QString batch = modParser::TrimLeadingBlanks(batches[b]);
        if (batch.trimmed().isEmpty())
            continue;
        const qsizetype firstLine =
            script.left(batchStart + (batches[b].size() - batch.size())).count(u'\n') + 1;
        auto failure = [&](int line, const QString& text) {
            return DemoError(QStringLiteral("the demo script failed at line %1: %2").arg(firstLine + line - 1).arg(text));
        };
        dbclient::BatchResult result;
        try {
            result = connection.ExecuteBatch(batch);
        } catch (const dbclient::Error& e) {
            throw failure(e.line() > 0 ? e.line() : 1, e.description());
        }
        if (const dbclient::ServerMessage* e = result.firstError())
            throw failure(e->line, e->text);
    }
}

// What the demo makes of particular objects, by owner and name; every other
// programmable object is checked in as the server gives it.
enum class Role { OnlyInSql, OnlyInStore, NewerInStore, AlteredOnServer, CheckedOutByOther, CheckedOutByMe };

struct Planned {
    const char* owner;
    const char* name;
    Role role;
};

const Planned kPlan[] = {
    {"dbo", "usp_Sandbox", Role::OnlyInSql},
    {"dbo", "usp_DraftMonthlyReport", Role::OnlyInSql},
    {"dbo", "vw_Scratch", Role::OnlyInSql},
    {"dbo", "usp_OldPriceList", Role::OnlyInStore},
    {"dbo", "fn_LegacyTax", Role::OnlyInStore},
    {"dbo", "usp_GetCustomer", Role::NewerInStore},
    {"dbo", "vw_StockOverview", Role::AlteredOnServer},
    {"sales", "usp_AddOrder", Role::CheckedOutByOther},
    {"dbo", "usp_UpdateStock", Role::CheckedOutByMe},
};

struct Described {
    const char* owner;
    const char* name;
    const char* text;
};

const Described kDescriptions[] = {
    {"dbo", "usp_AddCustomer",
     "Creates a customer and returns its new id. Fails when the customer code is taken."},
    {"sales", "vw_OpenOrders",
     "Orders that are new or in progress, with the customer's name. New rows are inserted through the "
     "INSTEAD OF trigger."},
};

// One text change of the demo: the fragment must be found, so a changed
// script cannot quietly leave the object as it was.
QString changed(const QString& text, const QString& from, const QString& to, const QString& object)
{
    if (!text.contains(from))
        throw DemoError(QStringLiteral("the text of %1 is not what the demo expects").arg(object));
    return QString(text).replace(from, to);
}

class Demo {
public:
    // storeServer: a PostgreSQL connection string for the store, "" for an embedded one;
    // storeMade is set once the store exists there.
    Demo(const QString& folder, const QString& storeServer, bool& storeMade)
        : m_folder(folder), m_storeServer(storeServer), m_storeMade(storeMade)
    {
    }

    void run()
    {
        // The boxes the layers would show land here; a failed step reports the last one.
        m_ui = std::make_shared<ui::ScriptedService>();
        ui::setService(m_ui);
        // Nothing is built that could not be kept.
        if (const QString problem = registry::File().problem(); !problem.isEmpty())
            throw DemoError(unkept(problem));
        choosePasswords();
        makeServer();
        makeStore();
        openProject();
        fillStore();
        const QString summary = summarise();
        storeProject();
        checkStored();
        report(summary);
    }

private:
    QString path(const QString& name) const { return m_folder + u'/' + name; }

    void choosePasswords()
    {
        m_me = modWindowsUser::GetWindowsUserName();
        // A process owner who has one of the demo's own store names keeps it;
        // the other user then gets a name of its own.
        m_other = m_me.compare(QStringLiteral("jill"), Qt::CaseInsensitive) == 0 ? QStringLiteral("jack")
                                                                                  : QStringLiteral("jill");
        if (qEnvironmentVariableIsSet("TAVRO_PASSWORD")) {
            const QString given = qEnvironmentVariable("TAVRO_PASSWORD");
            if (given.isEmpty())
                throw DemoError(QStringLiteral("TAVRO_PASSWORD is set but empty"));
            m_saPassword = m_adminPassword = m_myPassword = given;
        } else {
            m_saPassword = randomPassword();
            m_adminPassword = randomPassword();
            m_myPassword = randomPassword();
        }
        if (isAdmin(m_me))
            m_myPassword = m_adminPassword;
        m_otherPassword = randomPassword();
    }

    static bool isAdmin(const QString& user)
    {
        return user.compare(versionstore::Database::adminName(), Qt::CaseInsensitive) == 0;
    }

    void makeServer()
    {
        const QString folder = path(QStringLiteral("server"));
        dbserver::Server server(folder);
        server.init(m_saPassword);
        server.createDatabase(kDatabase);
        // The second owner and the role members log in with passwords nobody is told.
        for (const char* login : {"sales", "ann", "bob"})
            server.createLogin(QString::fromLatin1(login), randomPassword(), false, false, kDatabase);

        dbclient::ConnectionString cs;
        cs.set(QStringLiteral("Driver"), QStringLiteral("{SQL Server}"));
        cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
        cs.set(QStringLiteral("Database"), kDatabase);
        cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
        dbclient::Connection connection;
        connection.Open(cs.toString());
        runScript(connection, demoScript());
    }

    void makeStore()
    {
        const QString folder = path(QStringLiteral("store"));
        if (m_storeServer.isEmpty())
            versionstore::Database::create(folder, m_adminPassword);
        else
            versionstore::Database::createOnServer(folder, m_storeServer, m_adminPassword);
        m_storeMade = true;
        versionstore::Database db;
        db.open(folder + QStringLiteral("/srcsafe.ini"), versionstore::Database::adminName(), m_adminPassword);
        if (!isAdmin(m_me))
            db.addUser(m_me, m_myPassword);
        db.addUser(m_other, m_otherPassword);
        db.item(QStringLiteral("$/")).newSubproject(kStoreProject.mid(2), kComment);
    }

    void openProject()
    {
        m_project = std::make_shared<TAVROProject>();
        m_project->setName(kProjectName);
        TAVROSQL& sql = *m_project->SQL();
        sql.setServer(QStringLiteral("embedded:") + path(QStringLiteral("server")));
        sql.setDatabase(kDatabase);
        sql.setUseWinNTAuth(true);
        TAVROVSS& vss = *m_project->VSS();
        vss.setIniFile(path(QStringLiteral("store/srcsafe.ini")));
        vss.setUserName(m_me);
        vss.setPassword(m_myPassword);
        vss.setStorePassword(true);
        vss.setProject(kStoreProject);
        vss.setGeneralWorkingFolder(path(QStringLiteral("work")));
        platform::makePrivateFolder(path(QStringLiteral("work")));

        QString error = sql.OpenConnection({}, {}, {}, {}, -2, true);
        if (!error.isEmpty())
            throw DemoError(QStringLiteral("the demo database cannot be opened: %1").arg(error));
        error = vss.OpenConnection({}, {}, {}, {}, {}, true);
        if (!error.isEmpty())
            throw DemoError(QStringLiteral("the demo store cannot be opened: %1").arg(error));
    }

    // The box a failed step showed, else a general text.
    void check(bool ok, const QString& what)
    {
        if (ok)
            return;
        const QString shown = m_ui->boxes.isEmpty() ? QString() : m_ui->boxes.back().text;
        throw DemoError(shown.isEmpty() ? what : what + QStringLiteral(": ") + shown.simplified());
    }

    void fillStore()
    {
        TAVROSQL& sql = *m_project->SQL();
        TAVROVSS& vss = *m_project->VSS();
        QHash<QString, Role> plan;
        for (const Planned& p : kPlan)
            plan.insert(QString::fromLatin1(p.owner) + u'.' + QString::fromLatin1(p.name), p.role);

        auto rows = sql.OpenRecordset(QStringLiteral(
            "SELECT so.id, so.name, so.xtype, USER_NAME(so.uid) AS owner FROM sysobjects so "
            "WHERE so.xtype IN (N'P', N'V', N'FN', N'IF', N'TF', N'TR') AND so.category <> 2 ORDER BY so.name"));
        if (!rows)
            throw DemoError(QStringLiteral("the demo database cannot be read"));

        auto other = std::make_shared<TAVROVSS>();
        // Passed to the connection as it is, so with its closing "/".
        const QString otherFolder = path(m_other) + u'/';
        platform::makePrivateFolder(otherFolder);
        const QString error = other->OpenConnection(vss.IniFile(), m_other, m_otherPassword, kStoreProject,
                                                    otherFolder, true);
        if (!error.isEmpty())
            throw DemoError(QStringLiteral("the demo store cannot be opened as %1: %2").arg(m_other, error));

        int planned = 0;
        QHash<QString, QString> files; // store file by owner.name
        for (; !rows->Eof(); rows->MoveNext()) {
            const QString id = rows->Fields(QStringLiteral("id")).toString();
            const QString name = rows->Fields(QStringLiteral("name")).toString();
            const QString owner = rows->Fields(QStringLiteral("owner")).toString();
            const QString xtype = rows->Fields(QStringLiteral("xtype")).toString().trimmed();
            const TAVROObjectType* type = nullptr;
            for (VersionedObjectKind kind : TAVROObjectType::Kinds())
                if (TAVROObjectType::Get(kind).XTypes().contains(xtype))
                    type = &TAVROObjectType::Get(kind);
            if (!type)
                continue;
            const QString qualified = owner + u'.' + name;
            const QString file = id + type->VSSExt();
            files.insert(qualified, file);
            const auto role = plan.constFind(qualified);
            if (role != plan.cend())
                ++planned;
            if (role != plan.cend() && *role == Role::OnlyInSql)
                continue;

            const QString text = sql.GetObjectText(id);
            check(vss.AddItem(file, text, false, kComment), QStringLiteral("%1 could not be added to the store").arg(qualified));
            if (role == plan.cend())
                continue;
            const QString quoted = TAVROSQL::QuoteName(owner) + u'.' + TAVROSQL::QuoteName(name);
            switch (*role) {
            case Role::OnlyInSql:
                break;
            case Role::OnlyInStore:
                // Dropped on the server after it was added, as a colleague might have.
                sql.ExecuteSQL(type->DropWords().trimmed() + u' ' + quoted);
                break;
            case Role::NewerInStore:
                check(vss.ChangeItemContent(
                          file,
                          changed(text, QStringLiteral("c.IsBlocked\r\nFROM"),
                                  QStringLiteral("c.IsBlocked, c.CreatedAt\r\nFROM"), qualified),
                          QStringLiteral("Shows when the customer was created"), false),
                      QStringLiteral("a new version of %1 could not be stored").arg(qualified));
                break;
            case Role::AlteredOnServer:
                sql.ExecuteSQL(changed(modParser::ReplaceFirstKeyword(text, QStringLiteral("CREATE"),
                                                                      QStringLiteral("ALTER")),
                                       QStringLiteral("s.QtyOnHand - s.QtyReserved AS Available"),
                                       QStringLiteral("s.QtyOnHand - s.QtyReserved AS Available, s.BinLocation"),
                                       qualified));
                break;
            case Role::CheckedOutByOther:
                check(other->CheckOut(file, false), QStringLiteral("%1 could not be checked out").arg(qualified));
                break;
            case Role::CheckedOutByMe:
                check(vss.CheckOut(file, false), QStringLiteral("%1 could not be checked out").arg(qualified));
                break;
            }
        }
        if (planned != static_cast<int>(std::size(kPlan)))
            throw DemoError(QStringLiteral("the demo database lacks objects the demo expects"));

        for (const Described& d : kDescriptions) {
            const QString qualified = QString::fromLatin1(d.owner) + u'.' + QString::fromLatin1(d.name);
            if (!files.contains(qualified))
                throw DemoError(QStringLiteral("the demo database lacks %1").arg(qualified));
            TAVRODescription description;
            description.setActiveVSSConnection(m_project->VSS());
            description.setVSSItemName(files.value(qualified));
            check(description.setDescription(QString::fromUtf8(d.text)),
                  QStringLiteral("the description of %1 could not be stored").arg(qualified));
        }

        // Somebody has synchronised before: nobody is offered a first synchronisation.
        const qsizetype shown = m_ui->boxes.size();
        m_project->ProjectWasSyncronized();
        check(m_ui->boxes.size() == shown, QStringLiteral("the synchronisation log could not be written"));
        other->CloseConnection();
    }

    // Stored under the number of an earlier "Demo" (a new number otherwise),
    // then made number 1 and the project that start-up opens. The tree shows
    // each object's owner: the demo has two.
    void storeProject()
    {
        m_project->setSequence(storedNumber());
        m_registry.SaveProject(*m_project);
        m_registry.MoveProjectToTop(storedNumber());
        m_registry.setOpenMostRecent(true);
        m_registry.setShowOwnerNameInProp(true);
        // The renumbering moved the stored records, not this one.
        m_project->setSequence(storedNumber());
    }

    // What start-up reads must be there: a registry that refuses changes (a
    // damaged file is never overwritten) would leave the user going round.
    void checkStored()
    {
        const std::shared_ptr<TAVROProject> opened = m_registry.GetDefaultProject();
        if (opened && opened->Name() == kProjectName && opened->Sequence() == m_project->Sequence()
            && opened->SQL()->Server() == m_project->SQL()->Server())
            return;
        const registry::File file;
        const QString problem = file.problem();
        throw DemoError(problem.isEmpty()
                            ? QStringLiteral("the project could not be stored in the settings file %1").arg(file.path())
                            : unkept(problem));
    }

    static QString unkept(const QString& problem)
    {
        return problem
               + QStringLiteral(" Nothing can be stored in it until it is repaired or moved away; then run the demo "
                                "again.");
    }

    // The number of the stored project named like the demo's; -1 without one.
    qint32 storedNumber() const
    {
        const auto projects = m_registry.FindAllProjects();
        for (const auto& p : *projects)
            if (p->Name().compare(kProjectName, Qt::CaseInsensitive) == 0)
                return p->Sequence();
        return -1;
    }

    // The objects per type and state, read back through the workbench's own collections.
    QString summarise()
    {
        m_registry.setProject(m_project);
        QString text;
        QTextStream out(&text);
        if (const auto tables = m_registry.GetObjectObjects(QStringLiteral("Tables")))
            out << "  Tables: " << tables->Count() << '\n';
        for (VersionedObjectKind kind : TAVROObjectType::Kinds()) {
            const TAVROObjectType& type = TAVROObjectType::Get(kind);
            const auto c = m_registry.GetObjectObjects(type.ParentObjectType());
            if (!c)
                continue;
            int inBoth = 0, differ = 0, onlySql = 0, onlyStore = 0, byOther = 0, byMe = 0;
            for (const auto& o : c->NewEnum()) {
                auto item = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
                if (!item)
                    continue;
                if (!item->InVSS())
                    ++onlySql;
                else if (!item->InSQL())
                    ++onlyStore;
                else if (item->IsCheckedOutByMe())
                    ++byMe;
                else if (item->IsCheckedOut())
                    ++byOther;
                else {
                    ++inBoth;
                    if (item->SQLAndVSSDiffer())
                        ++differ;
                }
            }
            out << "  " << type.CollectionDisplayName() << ": " << c->Count() << " (" << inBoth << " checked in, "
                << differ << " of them with another text in the store; " << onlySql << " only in SQL Server; "
                << onlyStore << " only in the store; " << byOther << " checked out by " << m_other << "; " << byMe
                << " checked out by " << m_me << ")\n";
        }
        return text;
    }

    void report(const QString& summary)
    {
        QTextStream out(stdout);
        out << "Demo created in " << m_folder << '\n'
            << "  server:         " << path(QStringLiteral("server")) << " (database " << kDatabase << ")\n"
            << "  store:          " << m_project->VSS()->IniFile() << " (project " << kStoreProject << "; users "
            << versionstore::Database::adminName();
        if (!isAdmin(m_me))
            out << ", " << m_me;
        out << ", " << m_other << ")\n"
            << "  working folder: " << m_project->VSS()->GeneralWorkingFolder() << '\n'
            << "  project:        " << kProjectName << " (number " << m_project->Sequence()
            << ", opened at start-up, Windows authentication as " << dbserver::Server::processUserName()
            << "; owners shown in the tree)\n"
            << summary;
    }

    QString m_folder;
    QString m_storeServer;
    bool& m_storeMade;
    QString m_me, m_other;
    QString m_saPassword, m_adminPassword, m_myPassword, m_otherPassword;
    std::shared_ptr<ui::ScriptedService> m_ui;
    std::shared_ptr<TAVROProject> m_project;
    TAVRODatabase m_registry;
};

int demoUsage()
{
    fail(QStringLiteral("usage: demo [--store-server \"<connection string>\"] <folder>"));
    return 2;
}

} // namespace

int runDemo(const QStringList& arguments)
{
    QStringList args = arguments;
    QString storeServer;
    if (args.size() == 3 && args[0] == u"--store-server") {
        storeServer = args[1];
        args = args.mid(2);
        if (storeServer.trimmed().isEmpty())
            return demoUsage();
    }
    if (args.size() != 1 || args[0].isEmpty())
        return demoUsage();
    const QFileInfo info(args[0]);
    const QString folder = QDir::cleanPath(info.absoluteFilePath());
    const bool existed = info.exists();
    // Set while the demo is being made: a run killed part way leaves it, and the folder is never taken for a demo.
    const QString unfinished = QDir(folder).filePath(QStringLiteral(".demo-unfinished"));
    if (existed && QFileInfo::exists(unfinished)) {
        fail(QStringLiteral("%1 holds a demo whose set-up was interrupted; delete the folder and run the demo again")
                 .arg(folder));
        return 2;
    }
    if (existed && (!info.isDir() || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))) {
        fail(QStringLiteral("%1 exists and is not an empty folder; the demo needs a new or empty one").arg(folder));
        return 2;
    }
    if (!platform::makePrivateFolder(folder)) {
        fail(QStringLiteral("cannot create %1").arg(folder));
        return 1;
    }

    QString error;
    bool storeMade = false;
    try {
        QFile marker(unfinished);
        if (!marker.open(QIODevice::WriteOnly))
            throw DemoError(QStringLiteral("cannot write in %1").arg(folder));
        marker.close();
        dbserver::registerEmbeddedServer();
        Demo(folder, storeServer, storeMade).run();
        if (!QFile::remove(unfinished))
            throw DemoError(QStringLiteral("cannot write in %1").arg(folder));
        return 0;
    } catch (const DemoError& e) {
        error = e.text();
    } catch (const dbserver::SqlError& e) {
        error = e.text();
    } catch (const dbclient::Error& e) {
        error = e.description();
    } catch (const versionstore::Error& e) {
        error = e.description();
    } catch (const TAVROError& e) {
        error = e.description();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Nothing half made stays behind: the store the run made on a server goes
    // (its connections closed with the demo), the folder is as it was found,
    // and the registry is written only by the last step.
    if (storeMade && !storeServer.isEmpty()) {
        try {
            versionstore::Database::removeFromServer(storeServer);
        } catch (const versionstore::Error& e) {
            error += QStringLiteral("; the store it made on the server could not be removed: %1").arg(e.description());
        }
    }
    if (existed) {
        QDir dir(folder);
        for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            QFileInfo(dir.filePath(entry)).isDir() ? (void)QDir(dir.filePath(entry)).removeRecursively()
                                                   : (void)dir.remove(entry);
    } else {
        QDir(folder).removeRecursively();
    }
    fail(QStringLiteral("demo: ") + error);
    return 1;
}

} // namespace admin
