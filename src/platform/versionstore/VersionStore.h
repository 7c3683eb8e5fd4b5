#pragma once

// The version store: a folder with a text file "srcsafe.ini" whose Data line
// names either a SQLite data file beside it (one machine) or, as
// "postgresql:<connection string>", a PostgreSQL database shared by a team on
// several machines. Several users and processes share one store.
//
// The classes mirror the automation objects the program works with:
//
//   Database   open(ini, user, password), currentProject / setCurrentProject,
//              item(spec, deleted)
//   Item       name / setName (rename), spec, type, isDeleted / setDeleted
//              (delete, recover), items(includeDeleted), checkoutState (0/1/2),
//              checkouts, get, checkOut, checkIn, undoCheckOut, add,
//              newSubproject, versions (newest first), label
//   Version    versionNumber, userName, action, date, comment, label,
//              labelComment, content, item (the file as of that version)
//   Checkout   one check-out record
//
// Every member that touches the store is one transaction and reads the latest
// committed state; nothing is cached between calls except an item's identity and
// type. Every failure throws versionstore::Error.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <stdexcept>
#include <vector>

namespace versionstore {

// Error numbers. The first three are fixed by the callers, which map them to
// their own texts; the others lie in a range of their own.
namespace err {
constexpr quint32 NameTaken = 0x8004D694;     // a live item of that name exists
constexpr quint32 NameStructure = 0x80040000; // separator, ".", ".." or a leading "$"
constexpr quint32 InvalidName = 0x8004D848;   // blank, control or reserved characters, too long
constexpr quint32 CannotOpen = 0x8004F001;
constexpr quint32 UnknownUser = 0x8004F002;
constexpr quint32 WrongPassword = 0x8004F003;
constexpr quint32 NotFound = 0x8004F004;
constexpr quint32 CheckedOut = 0x8004F005;
constexpr quint32 NotCheckedOutToYou = 0x8004F006;
constexpr quint32 ItemDeleted = 0x8004F007;
constexpr quint32 LocalFile = 0x8004F008;
constexpr quint32 NotAFile = 0x8004F009;
constexpr quint32 NotAProject = 0x8004F00A;
constexpr quint32 NotOpen = 0x8004F00B;
constexpr quint32 Busy = 0x8004F00C;
constexpr quint32 NotAllowed = 0x8004F00D; // administrator only, or the root
constexpr quint32 InvalidLabel = 0x8004F00E;
constexpr quint32 StoreExists = 0x8004F00F;
constexpr quint32 Damaged = 0x8004F010; // the data file failed in an unexpected way
constexpr quint32 ConnectionLost = 0x8004F011; // the database server went away during the operation
} // namespace err

// The largest local file the store takes in (added or checked in), held whole in memory on the way.
constexpr qint64 kLargestFile = qint64(256) << 20;

class Error : public std::runtime_error {
public:
    Error(quint32 number, const QString& description);
    quint32 number() const { return m_number; }
    QString source() const { return QStringLiteral("SourceSafe"); }
    const QString& description() const { return m_description; }

private:
    quint32 m_number;
    QString m_description;
};

enum class ItemType { Project = 0, File = 1 };
enum class CheckoutState { NotCheckedOut = 0, CheckedOutByOther = 1, CheckedOutByMe = 2 };

struct Checkout {
    QString userName; // stored spelling
    QDateTime date;
    QString localPath;
    QString comment;
};

class Connection;
class Item;

// Working files of added files being written on a thread (see addContents).
class LocalFiles {
public:
    LocalFiles();
    ~LocalFiles(); // waits for the thread
    LocalFiles(LocalFiles&&) noexcept;
    LocalFiles& operator=(LocalFiles&&) noexcept;
    // Waits until every file is written; throws what writing one failed with.
    void wait();

private:
    friend class Item;
    struct Work;
    std::unique_ptr<Work> m_work;
};

// One version record; immutable once written, so it is a snapshot.
class Version {
public:
    int versionNumber() const { return m_number; }
    const QString& userName() const { return m_user; }
    // "Created", "Checked in $/A", "Labeled 'x'"; project records: "Created",
    // "Added n", "Deleted n", "Recovered n", "Renamed a to b". Only labels start with "Label".
    const QString& action() const { return m_action; }
    const QDateTime& date() const { return m_date; }
    const QString& comment() const { return m_comment; }
    const QString& label() const { return m_label; }
    const QString& labelComment() const { return m_labelComment; }
    bool isLabel() const { return !m_label.isEmpty(); }
    // The file's bytes at this version (a label: the bytes current when labelled).
    QByteArray content() const;
    // The item as of this version: its get() writes this version's bytes.
    Item item() const;

private:
    friend class Connection;
    std::shared_ptr<Connection> m_conn;
    qint64 m_itemId = 0;
    qint64 m_contentId = 0; // 0 for project records
    int m_number = 0;
    QString m_user, m_action, m_comment, m_label, m_labelComment;
    QDateTime m_date;
};

// One child of a project read in one query, for listings over many items.
struct Entry;
struct ChildView;

// A project or file. A handle: cheap to copy; properties are read when asked.
class Item {
public:
    Item() = default;
    bool isValid() const { return m_conn != nullptr; }

    QString name() const;
    // Renames. Refused for a deleted item or the root; case-only changes are allowed.
    void setName(const QString& newName);
    // "$/A/B"; the root is "$/".
    QString spec() const;
    ItemType type() const { return m_type; }
    bool isDeleted() const;
    // True deletes a live file (refused while checked out); false recovers a
    // deleted item (refused when a live sibling has its name). No change otherwise.
    void setDeleted(bool deleted);

    // Children ordered by name ignoring case, the live one before deleted ones
    // of the same name, most recently deleted first.
    std::vector<Item> items(bool includeDeleted) const;
    // The same children as one read, only those whose name ends with the suffix
    // (letter case counting; "" for all).
    std::vector<Entry> listing(bool includeDeleted, const QString& suffix = QString()) const;
    // The live children of listing(false, suffix), in its order and read in one
    // go, handed to each one after another and kept nowhere: for long listings
    // that the caller keeps in a form of its own.
    void eachLiveChild(const QString& suffix, const std::function<void(const ChildView&)>& each) const;
    // On a project: the name and latest bytes of every live file child whose
    // name ends with the suffix (letter case counting; "" for all), in one
    // read, for work that compares many files at once.
    std::vector<std::pair<QString, QByteArray>> latestContents(const QString& suffix = QString()) const;
    // On a project: the name and latest bytes of the live files among names
    // (letter case ignored, as in look-ups), a few statements for any number;
    // names that are no live file are left out.
    std::vector<std::pair<QString, QByteArray>> latestContents(const QStringList& names) const;
    // The same for names that mostly end with the suffix while few live files
    // do: the live files with that ending (letter case ignored) are listed
    // first and only those of names asked; a name without it is asked as is.
    std::vector<std::pair<QString, QByteArray>> latestContents(const QStringList& names, const QString& suffix) const;

    CheckoutState checkoutState() const;
    std::vector<Checkout> checkouts() const; // in check-out order

    // Writes the latest bytes (or a pinned version's) to a local path, replacing
    // what is there, and leaves the file read-only. The folder must exist.
    void get(const QString& localPath) const;
    // Records the check-out and writes the latest bytes to localPath, writable.
    void checkOut(const QString& comment, const QString& localPath);
    // Stores localPath's bytes as a new version and ends the user's check-out;
    // localPath stays, read-only. Returns the new version number.
    int checkIn(const QString& comment, const QString& localPath);
    // Ends the user's check-out and writes the latest bytes to localPath,
    // read-only; an empty localPath writes nothing.
    void undoCheckOut(const QString& localPath);
    // Administrator: ends every check-out of the file, whoever holds it.
    void releaseCheckouts();

    // On a project: adds localPath as a new file named after its file name.
    Item add(const QString& localPath, const QString& comment);
    // Adds several files in one transaction: all of them or, on any failure, none.
    std::vector<Item> add(const QStringList& localPaths, const QString& comment);
    // The same from names and bytes: the store holds what add() of files with
    // those names and bytes leaves. Once they are in, with a localFolder, each
    // is written there read-only, as get() writes it.
    std::vector<Item> addContents(const std::vector<std::pair<QString, QByteArray>>& files, const QString& comment,
                                  const QString& localFolder = {});
    // The same, but returns once the store has the files: their working files
    // are written on a thread meanwhile, until local.wait() (a LocalFiles given
    // still writing is waited for, its failure dropped).
    std::vector<Item> addContents(const std::vector<std::pair<QString, QByteArray>>& files, const QString& comment,
                                  const QString& localFolder, LocalFiles& local);
    Item newSubproject(const QString& name, const QString& comment);

    std::vector<Version> versions() const; // newest first
    // A label record on a file or project; on a file it counts as a version.
    void label(const QString& label, const QString& comment);

private:
    std::vector<Item> addContents(const std::vector<std::pair<QString, QByteArray>>& files, const QString& comment,
                                  const QString& localFolder, LocalFiles* later);

    friend class Connection;
    friend class Database;
    friend class Version;
    std::shared_ptr<Connection> m_conn;
    qint64 m_id = 0;
    ItemType m_type = ItemType::Project;
    int m_pinnedVersion = 0; // set on Version::item(); only get() uses it
};

struct Entry {
    Item item;
    QString name;
    ItemType type = ItemType::File;
    bool deleted = false;
    CheckoutState checkoutState = CheckoutState::NotCheckedOut;
    QStringList checkoutUsers; // in check-out order
    int latestVersion = 0;
};

// A live child as eachLiveChild hands it over; valid during the call only.
struct ChildView {
    QStringView name;
    ItemType type = ItemType::File;
    CheckoutState checkoutState = CheckoutState::NotCheckedOut;
    const QStringList& checkoutUsers; // in check-out order
};

class Database {
public:
    Database();
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates srcsafe.ini and the data file in an existing or new folder, with
    // the user "Admin". Refused when the folder already holds a store.
    static void create(const QString& folder, const QString& adminPassword);
    // The same with the data in a PostgreSQL database: makes the store's schema
    // there and an ini naming connInfo. A database that already holds a store is
    // refused unless replace is set, which drops that store. connInfo must not
    // hold a password: the log-in comes from libpq's password file, environment
    // or the server's own authentication.
    static void createOnServer(const QString& folder, const QString& connInfo, const QString& adminPassword,
                               bool replace = false);
    // Removes the store that the database connInfo names holds, with all its
    // items, versions and users; the rest of the database is left alone. For a
    // store just made whose set-up failed.
    static void removeFromServer(const QString& connInfo);
    static QString adminName() { return QStringLiteral("Admin"); }

    // Opens the store whose srcsafe.ini is iniPath and logs in. The current
    // project is then the root.
    void open(const QString& iniPath, const QString& userName, const QString& password);
    // Items taken from this database fail with err::NotOpen afterwards.
    void close();
    bool isOpen() const;

    QString iniPath() const;
    QString userName() const; // stored spelling
    bool isAdmin() const;

    QString currentProject() const;
    void setCurrentProject(const QString& spec);

    // "$", "$/", "$\" name the root; "/" and "\" both separate, repeated and
    // trailing separators are ignored, names match ignoring case. With deleted,
    // the most recently deleted item of that name under live projects.
    Item item(const QString& spec, bool deleted = false) const;

    // Many writes in a row (a whole project added a part at a time): while
    // held, the embedded store does not copy its log into the data file after
    // every few commits; once the last hold ends, its next commit (or its
    // close) copies all of it. Each commit stays whole and lasting as before.
    void holdCheckpoints(bool hold);

    // Administrator only.
    void addUser(const QString& name, const QString& password);
    void setMultipleCheckouts(bool allowed);

    // The engine's own check plus the store's rules (one check-out per file unless
    // allowed, version numbers without gaps, contents present).
    bool integrityCheck(QString* report = nullptr) const;

private:
    std::shared_ptr<Connection> m_conn;
};

// Name rules for every item name; throws err::InvalidName or err::NameStructure.
void checkName(const QString& name);
// The names of a spec below the root, or err::NotFound for a spec without "$".
QStringList splitSpec(const QString& spec);

} // namespace versionstore
