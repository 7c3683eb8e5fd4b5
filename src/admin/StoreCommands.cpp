/*
 * Runs the "store" subcommands against a version store. parse() checks the arguments against a
 * per-command table and turns them into positional arguments and option values. run() then opens
 * the store, except for init, which creates one, and dispatches on the command name. runStore()
 * turns a UsageError into exit code 2 and a versionstore::Error into exit code 1, each reported
 * through fail().
 */
#include "admin/AdminCommands.h"

#include "platform/versionstore/VersionStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <iostream>
#include <string>

namespace admin {

namespace {

using versionstore::Database;
using versionstore::Item;

// What each command takes after "store <command>": its positional arguments and
// the options it accepts besides -u.
struct Command {
    // Names of the positional arguments in order; parse() demands exactly this many and joins the
    // names into its usage message.
    QStringList positional;
    QString options; // letters of the value options besides u
    // When set, more positional arguments than listed are accepted, the extra ones being more of
    // the last; add takes several files this way, run() reading them as p.mid(2).
    bool repeatLast = false;
};

// Built once, on the first call, and shared by parse() for every later lookup.
const QHash<QString, Command>& commands()
{
    static const QHash<QString, Command> table = {
        {"init", {{"folder"}, ""}},
        {"add-user", {{"ini", "name"}, ""}},
        {"mkproject", {{"ini", "spec"}, ""}},
        {"dir", {{"ini", "spec"}, ""}},
        {"history", {{"ini", "spec"}, ""}},
        {"cat", {{"ini", "spec"}, "v"}},
        {"status", {{"ini", "spec"}, ""}},
        {"add", {{"ini", "project spec", "file"}, "c", true}},
        {"checkout", {{"ini", "spec", "file"}, ""}},
        {"checkin", {{"ini", "spec", "file"}, "c"}},
        {"undo", {{"ini", "spec"}, ""}},
        {"delete", {{"ini", "spec"}, ""}},
        {"recover", {{"ini", "spec"}, ""}},
        {"rename", {{"ini", "spec", "new name"}, ""}},
        {"label", {{"ini", "spec", "label"}, "c"}},
    };
    return table;
}

struct Args {
    QString command;
    QStringList positional;
    QHash<QChar, QString> options;
    QString server;       // init --server <connection string>
    bool replace = false; // init --replace
};

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

Args parse(QStringList args)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("store: a command is missing"));
    Args a;
    a.command = args.takeFirst();
    const auto it = commands().find(a.command);
    if (it == commands().end())
        throw UsageError(QStringLiteral("store: unknown command '%1'").arg(a.command));
    // Every command but init accepts -u.
    const QString allowed = a.command == u"init" ? it->options : it->options + u'u';
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // After "--" every argument is positional, even one that starts with a dash; a lone "-" is
        // positional anyway.
        if (!optionsEnded && arg == u"--") {
            optionsEnded = true;
        } else if (!optionsEnded && a.command == u"init" && arg == u"--server") {
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty())
                throw UsageError(QStringLiteral("store init: option '--server' needs a connection string"));
            a.server = args[++i];
        } else if (!optionsEnded && a.command == u"init" && arg == u"--replace") {
            a.replace = true;
        } else if (!optionsEnded && arg.size() == 2 && arg[0] == u'-' && arg != u"-") {
            if (!allowed.contains(arg[1]))
                throw UsageError(QStringLiteral("store %1: unknown option '%2'").arg(a.command, arg));
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("store %1: option '%2' needs a value").arg(a.command, arg));
            // A repeated option keeps its last value: "cat s.ini $/a.txt -u ann -v 3" gives
            // positional [s.ini, $/a.txt] and options u=ann, v=3.
            a.options[arg[1]] = args[++i];
        } else {
            a.positional << arg;
        }
    }
    // For add, which lists three names, three or more arguments pass and two fail; every other
    // command needs its exact count. This is why run() may index p[0] to p[2] without checks.
    if (a.positional.size() != it->positional.size() && !(it->repeatLast && a.positional.size() > it->positional.size()))
        throw UsageError(QStringLiteral("store %1: expected <%2>%3")
                             .arg(a.command, it->positional.join(QStringLiteral("> <")), it->repeatLast ? "..." : ""));
    return a;
}

QString nextStdinLine()
{
    std::string line;
    std::getline(std::cin, line);
    // A CRLF-terminated line gives the same text as an LF one; at end of input the result is
    // empty.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The system's date text of the tool's listings.
QString dateText(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString oneLine(QString text)
{
    // \r\n is replaced first so that it becomes one \n marker, not two: "a\r\nb" gives "a\nb"
    // written with a literal backslash.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\n"))
        .replace(u'\n', QStringLiteral("\\n"));
}

// The live item, else the most recently deleted one of that name: history and
// contents of deleted files stay readable.
Item liveOrDeleted(const Database& db, const QString& spec)
{
    try {
        return db.item(spec, false);
    } catch (const versionstore::Error& e) {
        // Only a not-found error falls back to the deleted items; any other error propagates as it
        // is.
        if (e.number() != versionstore::err::NotFound)
            throw;
        try {
            return db.item(spec, true);
        } catch (const versionstore::Error&) {
            // If there is no deleted item either, the first not-found error is the one reported.
            throw e;
        }
    }
}

void writeBytes(const QByteArray& bytes)
{
    QFile out;
    // A failed open, a short write or a failed flush all become a store error, so runStore() exits
    // with 1.
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        throw versionstore::Error(versionstore::err::LocalFile, QStringLiteral("Standard output could not be written"));
}

int run(const Args& a)
{
    QTextStream out(stdout);
    const QStringList& p = a.positional;
    const QString comment = a.options.value(u'c');

    if (a.command == u"init") {
        // The password is read before --replace is checked against --server.
        const QString password = readPassword();
        if (password.isEmpty())
            throw UsageError(QStringLiteral("store init: the Admin password must not be empty"));
        if (a.replace && a.server.isEmpty())
            throw UsageError(QStringLiteral("store init: '--replace' replaces a store on a server (--server)"));
        if (a.server.isEmpty())
            Database::create(p[0], password);
        else
            Database::createOnServer(p[0], a.server, password, a.replace);
        // The absolute path of the new store's srcsafe.ini is printed.
        out << QFileInfo(p[0] + QStringLiteral("/srcsafe.ini")).absoluteFilePath() << Qt::endl;
        return 0;
    }

    if (!a.options.contains(u'u'))
        throw UsageError(QStringLiteral("store %1: no user given (-u <name>)").arg(a.command));
    Database db;
    db.open(p[0], a.options.value(u'u'), readPassword());
    // Every command past init has at least two positional arguments, so p[1] exists; for add-user
    // it is the new user's name.
    const QString& spec = p[1];

    if (a.command == u"add-user") {
        // The new user's password is the next line of standard input, read separately from the
        // password used to open the store.
        const QString password = nextStdinLine();
        if (password.isEmpty())
            throw UsageError(QStringLiteral("store add-user: the new user's password must not be empty"));
        db.addUser(p[1], password);
    } else if (a.command == u"mkproject") {
        const QStringList names = versionstore::splitSpec(spec);
        if (names.isEmpty())
            throw versionstore::Error(versionstore::err::NameTaken, QStringLiteral("The root project exists already"));
        // The parent is looked up from every name but the last, and the last is created in it; an
        // empty list from splitSpec is the root itself.
        db.item(QStringLiteral("$/") + names.mid(0, names.size() - 1).join(u'/')).newSubproject(names.back(), QString());
    } else if (a.command == u"dir") {
        for (const versionstore::Entry& e : db.item(spec).listing(false)) {
            out << e.name << '\t' << (e.type == versionstore::ItemType::Project ? "project" : "file") << '\t'
                << e.checkoutUsers.join(u',') << '\n';
        }
    } else if (a.command == u"history") {
        for (const versionstore::Version& v : liveOrDeleted(db, spec).versions()) {
            out << v.versionNumber() << '\t' << v.userName() << '\t' << dateText(v.date()) << '\t' << v.action() << '\t'
                << oneLine(v.isLabel() ? v.labelComment() : v.comment()) << '\n';
        }
    } else if (a.command == u"cat") {
        const Item item = liveOrDeleted(db, spec);
        const auto versions = item.versions();
        if (item.type() != versionstore::ItemType::File || versions.empty())
            throw versionstore::Error(versionstore::err::NotAFile, QStringLiteral("'%1' is not a file").arg(spec));
        if (!a.options.contains(u'v')) {
            // Without -v, the first version in the list is written.
            writeBytes(versions.front().content());
            return 0;
        }
        bool ok = false;
        // A -v that is not a number leaves ok false, so nothing matches and the not-found error
        // below quotes the text as given.
        const int wanted = a.options.value(u'v').toInt(&ok);
        for (const versionstore::Version& v : versions) {
            if (ok && v.versionNumber() == wanted) {
                writeBytes(v.content());
                return 0;
            }
        }
        throw versionstore::Error(versionstore::err::NotFound,
                                  QStringLiteral("Version %1 of '%2' was not found").arg(a.options.value(u'v'), spec));
    } else if (a.command == u"status") {
        const Item item = liveOrDeleted(db, spec);
        const auto versions = item.versions();
        // An item with no versions shows version 0.
        out << item.spec() << '\t' << (item.type() == versionstore::ItemType::Project ? "project" : "file") << '\t'
            << (versions.empty() ? 0 : versions.front().versionNumber()) << '\t'
            << (item.isDeleted() ? "deleted" : "live") << '\n';
        for (const versionstore::Checkout& c : item.checkouts())
            out << c.userName << '\t' << dateText(c.date) << '\t' << c.localPath << '\n';
    } else if (a.command == u"add") {
        // Several files are added in one transaction: all of them or none.
        db.item(spec).add(p.mid(2), comment);
    } else if (a.command == u"checkout") {
        db.item(spec).checkOut(QString(), p[2]);
    } else if (a.command == u"checkin") {
        out << db.item(spec).checkIn(comment, p[2]) << '\n';
    } else if (a.command == u"undo") {
        // An administrator who holds no check-out of the file releases the others'.
        Item item = db.item(spec);
        // Otherwise, including for an administrator who holds the check-out, only the caller's own
        // check-out is undone.
        if (db.isAdmin() && item.checkoutState() != versionstore::CheckoutState::CheckedOutByMe)
            item.releaseCheckouts();
        else
            item.undoCheckOut(QString());
    } else if (a.command == u"delete") {
        db.item(spec).setDeleted(true);
    } else if (a.command == u"recover") {
        // Looks the item up among deleted ones, since a live lookup would not find it.
        db.item(spec, true).setDeleted(false);
    } else if (a.command == u"rename") {
        db.item(spec).setName(p[2]);
    } else if (a.command == u"label") {
        db.item(spec).label(p[2], comment);
    }
    return 0;
}

} // namespace

int runStore(const QStringList& args)
{
    try {
        // A usage error exits with 2 and a store error with 1; any other exception is not caught
        // here.
        return run(parse(args));
    } catch (const UsageError& e) {
        fail(QString::fromStdString(e.what()));
        return 2;
    } catch (const versionstore::Error& e) {
        fail(e.description());
        return 1;
    }
}

} // namespace admin
