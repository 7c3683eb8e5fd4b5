/*
 * Implements the item and version operations of the store on a Connection: reads run inside c.read
 * or c.readOne, and changes run inside c.write, whose callback makes up one transaction. Write
 * methods first load the item row, check type, deletion, names and check-outs with readable
 * errors, then issue SQL and log history through addRecord, mostly on the item and, for renames,
 * deletions and additions, on the parent project. Names are compared through the upper-case
 * name_key, as the schema's unique index on live names does. Adding files checks names in batches,
 * hands the rows to Backend::addFiles, and can leave the naming of working files to a thread owned
 * by LocalFiles.
 */
#include "platform/versionstore/Connection.h"

#include "platform/base/Clock.h"
#include "platform/base/FileAttributes.h"

#include <QDir>
#include <QFileInfo>

#include <QHash>
#include <QSet>

#include <exception>
#include <optional>
#include <thread>

namespace versionstore {

namespace {

QStringList checkoutUsers(Connection& c, qint64 item)
{
    // Holders are listed in check-out order (seq), so error texts name the earliest holder first.
    auto q = c.query("SELECT u.name FROM checkouts c JOIN users u ON u.id = c.\"user\" WHERE c.item = ? ORDER BY c.seq");
    q.bind(item);
    QStringList users;
    while (q.step())
        users << q->text(0);
    return users;
}

bool holdsCheckout(Connection& c, qint64 item)
{
    // Only a row for this user counts; a check-out held by someone else gives false.
    auto q = c.query("SELECT 1 FROM checkouts WHERE item = ? AND \"user\" = ?");
    q.bind(item, c.userId);
    return q.step();
}

bool multipleCheckouts(Connection& c)
{
    // A missing meta row counts as disabled: only a value of exactly "1" enables several holders,
    // the same test the checkouts_single trigger makes.
    auto q = c.query("SELECT value FROM meta WHERE key = 'multiple_checkouts'");
    return q.step() && q->text(0) == u"1";
}

void requireLiveFile(Connection& c, const ItemRow& r)
{
    // The type is tested before deletion, so a deleted project reports NotAFile rather than
    // ItemDeleted.
    if (r.type != ItemType::File)
        raise(err::NotAFile, QStringLiteral("'%1' is not a file").arg(c.specOf(r.id)));
    if (r.deleted != 0)
        raise(err::ItemDeleted, QStringLiteral("'%1' is deleted").arg(r.name));
}

void requireProject(Connection& c, const ItemRow& r)
{
    if (r.type != ItemType::Project)
        raise(err::NotAProject, QStringLiteral("'%1' is not a project").arg(c.specOf(r.id)));
}

void requireFreeName(Connection& c, qint64 parent, const QString& name, qint64 self = 0)
{
    // liveChild's first member is the id of the live child with that name, or 0 when there is
    // none.
    const qint64 other = c.liveChild(parent, name).first;
    // Passing self lets an item keep its own key, so renaming "a.txt" to "A.txt" finds itself and
    // is allowed.
    if (other != 0 && other != self)
        raise(err::NameTaken, QStringLiteral("An item named '%1' already exists in '%2'").arg(name, c.specOf(parent)));
}

qint64 insertItem(Connection& c, qint64 parent, const QString& name, ItemType type)
{
    // No latest is given, so the schema default of 0 applies until a record is added.
    auto q = c.query("INSERT INTO items (parent, name, name_key, type) VALUES (?, ?, ?, ?) RETURNING id");
    q.bind(parent, name, name.toUpper(), static_cast<int>(type)).step();
    return q->int64(0);
}

// The check-outs of a project's children, oldest first: item, holder's name, holder.
constexpr const char* kChildCheckouts =
    "SELECT c.item, u.name, c.\"user\" FROM checkouts c JOIN users u ON u.id = c.\"user\" "
    "JOIN items i ON i.id = c.item WHERE i.parent = ? ORDER BY c.seq";

// Adds the holder of a row of kChildCheckouts to a child's state and holders.
void noteHolder(Rows& row, qint64 me, CheckoutState& state, QStringList& users)
{
    // Holders are appended in the row order of kChildCheckouts, oldest first.
    users << row.text(1);
    // CheckedOutByMe wins whatever came before it; CheckedOutByOther is set only over
    // NotCheckedOut. Rows for another user then for me end as CheckedOutByMe.
    if (row.int64(2) == me)
        state = CheckoutState::CheckedOutByMe;
    else if (state == CheckoutState::NotCheckedOut)
        state = CheckoutState::CheckedOutByOther;
}

} // namespace

// ---- Version ----------------------------------------------------------------

QByteArray Version::content() const
{
    Connection& c = connectionOf(m_conn);
    // A content id of 0 marks a record without bytes, such as those of projects or of renames
    // logged on a parent.
    if (m_contentId == 0)
        raise(err::NotAFile, QStringLiteral("Version %1 is a project record and has no content").arg(m_number));
    return c.readOne([&] { return c.content(m_contentId); });
}

Item Version::item() const
{
    Connection& c = connectionOf(m_conn);
    // The item is built with its current type, then pinned to this version's number, so get reads
    // this version instead of the latest.
    Item it = c.readOne([&] { return c.makeItem(m_itemId, c.row(m_itemId).type); });
    it.m_pinnedVersion = m_number;
    return it;
}

// ---- Item -------------------------------------------------------------------

QString Item::name() const
{
    Connection& c = connectionOf(m_conn);
    return c.readOne([&] { return c.row(m_id).name; });
}

void Item::setName(const QString& newName)
{
    Connection& c = connectionOf(m_conn);
    checkName(newName);
    c.write([&] {
        const ItemRow r = c.row(m_id);
        // Only the root has no parent: the schema's CHECK ties a NULL parent to id 1.
        if (r.parent == 0)
            raise(err::NotAllowed, QStringLiteral("The root project cannot be renamed"));
        if (r.deleted != 0)
            raise(err::ItemDeleted, QStringLiteral("'%1' is deleted").arg(r.name));
        // An identical name returns before any update, so no history record is added. A change of
        // case alone goes on and is logged.
        if (r.name == newName)
            return;
        requireFreeName(c, r.parent, newName, m_id);
        auto q = c.query("UPDATE items SET name = ?, name_key = ? WHERE id = ?");
        q.bind(newName, newName.toUpper(), m_id).exec();
        // The rename is logged on the parent project, not on the renamed item, and carries no
        // content.
        c.addRecord(r.parent, QStringLiteral("Renamed %1 to %2").arg(r.name, newName), QString(), 0);
    });
}

QString Item::spec() const
{
    Connection& c = connectionOf(m_conn);
    return c.read([&] { return c.specOf(m_id); });
}

bool Item::isDeleted() const
{
    Connection& c = connectionOf(m_conn);
    return c.readOne([&] { return c.row(m_id).deleted != 0; });
}

void Item::setDeleted(bool deleted)
{
    Connection& c = connectionOf(m_conn);
    c.write([&] {
        const ItemRow r = c.row(m_id);
        // Asking for the state the item already has does nothing and logs nothing.
        if ((r.deleted != 0) == deleted)
            return;
        if (deleted) {
            if (r.type != ItemType::File)
                raise(err::NotAFile, QStringLiteral("'%1' is not a file").arg(c.specOf(m_id)));
            // Tested here to name the holders; the items_delete_checked_out trigger would also
            // abort the update, but only with a generic message.
            const QStringList users = checkoutUsers(c, m_id);
            if (!users.isEmpty())
                raise(err::CheckedOut, QStringLiteral("'%1' is checked out by %2").arg(r.name, users.join(QStringLiteral(", "))));
            // Each deletion gets a number one above the largest in the table, so later deletions
            // sort higher. With every row live (0), the first deleted gets 1; if the largest is 3,
            // the next gets 4.
            auto q = c.query("UPDATE items SET deleted = (SELECT MAX(deleted) + 1 FROM items), deleted_at = ?, "
                             "deleted_by = ? WHERE id = ?");
            q.bind(dateText(platform::clock().now()), c.userId, m_id).exec();
            c.addRecord(r.parent, QStringLiteral("Deleted %1").arg(r.name), QString(), 0);
        } else {
            // A live item may have taken the name since the deletion; the unique index on live
            // names would otherwise abort the recovery.
            requireFreeName(c, r.parent, r.name);
            auto q = c.query("UPDATE items SET deleted = 0, deleted_at = NULL, deleted_by = NULL WHERE id = ?");
            q.bind(m_id).exec();
            c.addRecord(r.parent, QStringLiteral("Recovered %1").arg(r.name), QString(), 0);
        }
    });
}

std::vector<Item> Item::items(bool includeDeleted) const
{
    std::vector<Item> result;
    // The listing is moved out entry by entry, so each Item is taken without a copy.
    for (Entry& e : listing(includeDeleted))
        result.push_back(std::move(e.item));
    return result;
}

std::vector<Entry> Item::listing(bool includeDeleted, const QString& suffix) const
{
    Connection& c = connectionOf(m_conn);
    return c.read([&] {
        std::vector<Entry> entries;
        if (m_type != ItemType::Project)
            return entries;
        // Built on the first check-out row only, so a project with no check-outs costs no hash of
        // its children.
        QHash<qint64, std::size_t> index; // filled only when a child is checked out
        {
            // Two texts, so that each can walk its own index of the live or deleted names.
            auto q = includeDeleted
                ? c.query("SELECT id, name, type, deleted, latest, name_key, 1 FROM items WHERE parent = ?1 AND deleted = 0 "
                          "AND (?2 = '' OR substr(name, length(name) - length(?2) + 1) = ?2) "
                          "UNION ALL SELECT id, name, type, deleted, latest, name_key, 0 FROM items "
                          "WHERE parent = ?1 AND deleted <> 0 AND (?2 = '' OR substr(name, length(name) - length(?2) + 1) = ?2) "
                          "ORDER BY 6, 7 DESC, 4 DESC")
                : c.query("SELECT id, name, type, deleted, latest FROM items WHERE parent = ?1 AND deleted = 0 "
                          "AND (?2 = '' OR substr(name, length(name) - length(?2) + 1) = ?2) ORDER BY name_key");
            // ?2 is the suffix: "" matches every name. For "main.cpp" and ".cpp", substr starts at
            // 8 - 4 + 1 = 5 and yields ".cpp".
            q.bind(m_id, suffix);
            while (q.step()) {
                Entry e;
                // With deleted items included, rows come by name_key, live before deleted (column
                // 7 descending), then the most recently deleted first (column 4 descending).
                e.type = static_cast<ItemType>(q->int32(2));
                e.item = c.makeItem(q->int64(0), e.type);
                e.name = q->text(1);
                e.deleted = q->int64(3) != 0;
                e.latestVersion = q->int32(4);
                entries.push_back(std::move(e));
            }
        }
        auto q = c.query(kChildCheckouts);
        q.bind(m_id);
        while (q.step()) {
            if (index.isEmpty()) {
                for (std::size_t i = 0; i < entries.size(); ++i)
                    index.insert(entries[i].item.m_id, i);
            }
            // Check-outs of children left out by the suffix are skipped.
            const auto it = index.constFind(q->int64(0));
            if (it == index.constEnd())
                continue;
            Entry& e = entries[*it];
            noteHolder(q.rows(), c.userId, e.checkoutState, e.checkoutUsers);
        }
        return entries;
    });
}

void Item::eachLiveChild(const QString& suffix, const std::function<void(const ChildView&)>& each) const
{
    Connection& c = connectionOf(m_conn);
    c.read([&] {
        // Files have no children, so the callback is never called for them.
        if (m_type != ItemType::Project)
            return;
        // The few check-outs first, by item, so that the children need no index.
        struct Held {
            CheckoutState state = CheckoutState::NotCheckedOut;
            QStringList users;
        };
        // Keyed by child id; most children have no entry and get the shared default none.
        QHash<qint64, Held> held;
        {
            auto q = c.query(kChildCheckouts);
            q.bind(m_id);
            while (q.step()) {
                Held& h = held[q->int64(0)];
                noteHolder(q.rows(), c.userId, h.state, h.users);
            }
        }
        auto q = c.query("SELECT id, name, type FROM items WHERE parent = ?1 AND deleted = 0 "
                         "AND (?2 = '' OR substr(name, length(name) - length(?2) + 1) = ?2) ORDER BY name_key");
        q.bind(m_id, suffix);
        const Held none;
        while (q.step()) {
            const QString name = q->text(1);
            // An empty map skips the hash lookup for every child.
            const auto h = held.isEmpty() ? held.cend() : held.constFind(q->int64(0));
            const Held& of = h == held.cend() ? none : *h;
            each(ChildView{name, static_cast<ItemType>(q->int32(2)), of.state, of.users});
        }
    });
}

std::vector<std::pair<QString, QByteArray>> Item::latestContents(const QString& suffix) const
{
    Connection& c = connectionOf(m_conn);
    return c.readOne([&] {
        std::vector<std::pair<QString, QByteArray>> out;
        // A file with latest 0 has no version to join, so it is left out rather than reported with
        // empty bytes.
        if (m_type != ItemType::Project)
            return out;
        // Every version of a file holds a content, so its latest is the one wanted.
        auto q = c.query("SELECT i.name, t.bytes FROM items i JOIN versions v ON v.item = i.id AND v.number = i.latest "
                         "JOIN contents t ON t.id = v.content "
                         "WHERE i.parent = ? AND i.deleted = 0 AND i.type = 1 "
                         "AND (?2 = '' OR substr(i.name, length(i.name) - length(?2) + 1) = ?2) ORDER BY i.name_key");
        q.bind(m_id, suffix);
        while (q.step())
            out.emplace_back(q->text(0), q->blob(1));
        return out;
    });
}

namespace {

// Names asked for in one statement; unused places hold a key no name has.
constexpr int kNamesAtOnce = 200;

// The statement of latestContents(names): the project, then kNamesAtOnce keys.
const char* latestOfNamesSql()
{
    // Built once: the text binds the project as ?1 and the keys as ?2 through ?201, and the static
    // keeps one pointer for every call.
    static const QByteArray sql = [] {
        QByteArray s = "SELECT i.name, t.bytes FROM items i JOIN versions v ON v.item = i.id AND v.number = i.latest "
                       "JOIN contents t ON t.id = v.content "
                       "WHERE i.parent = ?1 AND i.deleted = 0 AND i.type = 1 AND i.name_key IN (";
        for (int k = 0; k < kNamesAtOnce; ++k)
            s += (k ? ", ?" : "?") + QByteArray::number(k + 2);
        return s + ")";
    }();
    return sql.constData();
}

// The live names of a project among kNamesAtOnce keys.
const char* takenNamesSql()
{
    static const QByteArray sql = [] {
        // The same placeholder layout as latestOfNamesSql, here returning the keys that are
        // already taken.
        QByteArray s = "SELECT name_key FROM items WHERE parent = ?1 AND deleted = 0 AND name_key IN (";
        for (int k = 0; k < kNamesAtOnce; ++k)
            s += (k ? ", ?" : "?") + QByteArray::number(k + 2);
        return s + ")";
    }();
    return sql.constData();
}

} // namespace

std::vector<std::pair<QString, QByteArray>> Item::latestContents(const QStringList& names) const
{
    Connection& c = connectionOf(m_conn);
    std::vector<std::pair<QString, QByteArray>> out;
    // Returning early avoids opening a read for nothing.
    if (m_type != ItemType::Project || names.isEmpty())
        return out;
    // One snapshot for every statement.
    return c.read([&] {
        // 450 names take three statements: from 0, 200 and 400, the last binding 50 keys and 150
        // unused places.
        for (qsizetype from = 0; from < names.size(); from += kNamesAtOnce) {
            auto q = c.query(latestOfNamesSql());
            q.bind(m_id);
            for (qsizetype k = from; k < from + kNamesAtOnce; ++k)
                q.bind(k < names.size() ? names[k].toUpper() : QString());
            while (q.step())
                out.emplace_back(q->text(0), q->blob(1));
        }
        // Rows come per statement in no set order, not in the order of names.
        return std::move(out);
    });
}

std::vector<std::pair<QString, QByteArray>> Item::latestContents(const QStringList& names, const QString& suffix) const
{
    Connection& c = connectionOf(m_conn);
    if (m_type != ItemType::Project || names.isEmpty())
        return {};
    // One snapshot for the listing and the contents.
    return c.read([&] {
        QSet<QString> keys;
        // Of the live children, files or not: read from the index of live names.
        auto q = c.query("SELECT name_key FROM items WHERE parent = ?1 AND deleted = 0 "
                         "AND substr(name_key, length(name_key) - length(?2) + 1) = ?2");
        // With an empty suffix every live key is taken, since substr from one past the end gives
        // an empty text.
        q.bind(m_id, suffix.toUpper());
        while (q.step())
            keys.insert(q->text(0));
        // A name ending with the suffix has a key ending with its capitals.
        QStringList asked;
        // Names not ending with the suffix are passed on untested; those ending with it are kept
        // only if a live child has their key, so the second lookup never asks for them in vain.
        for (const QString& name : names)
            if (!name.endsWith(suffix) || (!keys.isEmpty() && keys.contains(name.toUpper())))
                asked << name;
        // Called inside this read, so the contents come from the same snapshot as the keys; an
        // empty list returns at once.
        return latestContents(asked);
    });
}

CheckoutState Item::checkoutState() const
{
    Connection& c = connectionOf(m_conn);
    return c.readOne([&] {
        // COALESCE turns the NULL sum of an item with no check-outs into 0. Two holders, one of
        // them me, give (2, 1) and so CheckedOutByMe.
        auto q = c.query("SELECT COUNT(*), COALESCE(SUM(CASE WHEN \"user\" = ? THEN 1 ELSE 0 END), 0) FROM checkouts WHERE item = ?");
        q.bind(c.userId, m_id);
        q.step();
        if (q->int64(1) > 0)
            return CheckoutState::CheckedOutByMe;
        return q->int64(0) > 0 ? CheckoutState::CheckedOutByOther : CheckoutState::NotCheckedOut;
    });
}

std::vector<Checkout> Item::checkouts() const
{
    Connection& c = connectionOf(m_conn);
    return c.readOne([&] {
        auto q = c.query("SELECT u.name, c.date, c.local_path, c.comment FROM checkouts c JOIN users u ON u.id = c.\"user\" "
                         "WHERE c.item = ? ORDER BY c.seq");
        q.bind(m_id);
        std::vector<Checkout> records;
        while (q.step())
            records.push_back({q->text(0), parseDate(q->text(1)), q->text(2), q->text(3)});
        return records;
    });
}

void Item::get(const QString& localPath) const
{
    Connection& c = connectionOf(m_conn);
    const QByteArray bytes = c.readOne([&] {
        // One statement: the item's type and the content of the pinned or the latest
        // version (every version of a file holds a content).
        auto q = c.query("SELECT i.type, i.name, COALESCE(v.number, 0), COALESCE(t.id, 0), t.bytes FROM items i "
                         "LEFT JOIN versions v ON v.item = ?1 AND v.number = "
                         "(SELECT CASE WHEN ?2 = 0 THEN latest ELSE ?2 END FROM items WHERE id = ?1) "
                         "LEFT JOIN contents t ON t.id = v.content WHERE i.id = ?1");
        // ?2 = 0 chooses the item's latest; any other value is the pinned number.
        q.bind(m_id, m_pinnedVersion);
        // No row means the id itself is gone: the LEFT JOINs keep the item row even when no
        // version or content matches.
        if (!q.step())
            raise(err::NotFound, QStringLiteral("The item was not found"));
        // A project, or an unpinned file with no version at all, is reported as not a file.
        if (static_cast<ItemType>(q->int32(0)) != ItemType::File || (q->int64(2) == 0 && m_pinnedVersion == 0))
            raise(err::NotAFile, QStringLiteral("'%1' is not a file").arg(c.specOf(m_id)));
        // Here the file exists but its pinned version does not, such as version 9 of a file at
        // version 5.
        if (q->int64(2) == 0)
            raise(err::NotFound, QStringLiteral("Version %1 of '%2' was not found").arg(m_pinnedVersion).arg(q->text(1)));
        if (q->int64(3) == 0)
            raise(err::Damaged, QStringLiteral("The SourceSafe database '%1' lacks a content").arg(c.iniPath));
        return q->blob(4);
    });
    // Written after the read returns, outside any transaction, so a failing local write leaves the
    // store unchanged.
    writeLocal(localPath, bytes, true);
}

void Item::checkOut(const QString& comment, const QString& localPath)
{
    Connection& c = connectionOf(m_conn);
    c.write([&] {
        const ItemRow r = c.row(m_id);
        requireLiveFile(c, r);
        const QStringList users = checkoutUsers(c, m_id);
        if (!users.isEmpty() && (holdsCheckout(c, m_id) || !multipleCheckouts(c)))
            raise(err::CheckedOut, QStringLiteral("'%1' is checked out by %2").arg(r.name, users.join(QStringLiteral(", "))));
        auto q = c.query("INSERT INTO checkouts (item, \"user\", date, local_path, comment) VALUES (?, ?, ?, ?, ?)");
        // The stored local path is made absolute, so it does not depend on the working folder at
        // the time of the call.
        q.bind(m_id, c.userId, dateText(platform::clock().now()), QFileInfo(localPath).absoluteFilePath(), comment).exec();
        // Inside the transaction: a local file that cannot be written leaves no check-out.
        writeLocal(localPath, c.content(c.latestContentId(m_id)), false);
    });
}

int Item::checkIn(const QString& comment, const QString& localPath)
{
    Connection& c = connectionOf(m_conn);
    const int number = c.write([&] {
        const ItemRow r = c.row(m_id);
        requireLiveFile(c, r);
        if (!holdsCheckout(c, m_id))
            raise(err::NotCheckedOutToYou, QStringLiteral("'%1' is not checked out to %2").arg(r.name, c.userName));
        // The new content is stored before the record, which then points at it; addRecord returns
        // the new version number.
        const qint64 content = c.storeContent(readLocal(localPath));
        const int n = c.addRecord(m_id, QStringLiteral("Checked in %1").arg(c.specOf(r.parent)), comment, content);
        // Only my check-out ends; other users' check-outs of the same file remain.
        auto q = c.query("DELETE FROM checkouts WHERE item = ? AND \"user\" = ?");
        q.bind(m_id, c.userId).exec();
        return n;
    });
    // Runs only after the write returned, so a failed check-in leaves the local file writable.
    platform::setReadOnly(localPath, true);
    return number;
}

void Item::undoCheckOut(const QString& localPath)
{
    Connection& c = connectionOf(m_conn);
    c.write([&] {
        const ItemRow r = c.row(m_id);
        // Unlike checkOut, deletion is not tested; the items_delete_checked_out trigger keeps a
        // checked-out file from being deleted.
        if (r.type != ItemType::File)
            raise(err::NotAFile, QStringLiteral("'%1' is not a file").arg(c.specOf(m_id)));
        if (!holdsCheckout(c, m_id))
            raise(err::NotCheckedOutToYou, QStringLiteral("'%1' is not checked out to %2").arg(r.name, c.userName));
        auto q = c.query("DELETE FROM checkouts WHERE item = ? AND \"user\" = ?");
        q.bind(m_id, c.userId).exec();
        // An empty path ends the check-out without touching any local file.
        if (!localPath.isEmpty())
            writeLocal(localPath, c.content(c.latestContentId(m_id)), true);
    });
}

void Item::releaseCheckouts()
{
    Connection& c = connectionOf(m_conn);
    // Checked before the transaction, so a refused call opens none.
    if (!c.admin)
        raise(err::NotAllowed, QStringLiteral("Only the administrator may undo another user's check-out"));
    c.write([&] {
        // Removes every holder's check-out of this item, and adds no history record.
        auto q = c.query("DELETE FROM checkouts WHERE item = ?");
        q.bind(m_id).exec();
    });
}

Item Item::add(const QString& localPath, const QString& comment)
{
    // One path yields one item, so front() always has an element to return.
    return add(QStringList{localPath}, comment).front();
}

// Up to this many added files have their names looked up one by one.
constexpr std::size_t kFewFiles = 64;

std::vector<Item> Item::add(const QStringList& localPaths, const QString& comment)
{
    std::vector<std::pair<QString, QByteArray>> files;
    // Every local file is read and every name checked before the store is touched; one bad path
    // aborts the whole call.
    for (const QString& path : localPaths) {
        const QString name = QFileInfo(path).fileName();
        checkName(name);
        files.emplace_back(name, readLocal(path));
    }
    const std::vector<Item> items = addContents(files, comment);
    // Local files become read-only only after the store has taken them all; on failure none is
    // changed.
    for (const QString& path : localPaths)
        platform::setReadOnly(path, true);
    return items;
}

// Owns the files and the working-file writer, so the naming thread can keep using them after
// addContents returns.
struct LocalFiles::Work {
    std::vector<Backend::NewFile> files;
    std::optional<NewLocalFiles> local;
    std::thread thread;
    std::exception_ptr failure;
    // Destroying a joinable std::thread ends the program, so the destructor joins any naming still
    // under way.
    ~Work()
    {
        if (thread.joinable())
            thread.join();
    }
};

LocalFiles::LocalFiles() = default;
LocalFiles::~LocalFiles() = default;
LocalFiles::LocalFiles(LocalFiles&&) noexcept = default;
LocalFiles& LocalFiles::operator=(LocalFiles&&) noexcept = default;

void LocalFiles::wait()
{
    if (!m_work)
        return;
    // Moved out first, so a second wait returns at once and a failure is rethrown only once.
    const std::unique_ptr<Work> work = std::move(m_work);
    if (work->thread.joinable())
        work->thread.join();
    if (work->failure)
        std::rethrow_exception(work->failure);
}

std::vector<Item> Item::addContents(const std::vector<std::pair<QString, QByteArray>>& newFiles, const QString& comment,
                                    const QString& localFolder)
{
    return addContents(newFiles, comment, localFolder, nullptr);
}

std::vector<Item> Item::addContents(const std::vector<std::pair<QString, QByteArray>>& newFiles, const QString& comment,
                                    const QString& localFolder, LocalFiles& local)
{
    return addContents(newFiles, comment, localFolder, &local);
}

std::vector<Item> Item::addContents(const std::vector<std::pair<QString, QByteArray>>& newFiles, const QString& comment,
                                    const QString& localFolder, LocalFiles* later)
{
    Connection& c = connectionOf(m_conn);
    auto work = std::make_unique<LocalFiles::Work>();
    std::vector<Backend::NewFile>& files = work->files;
    for (const auto& [name, bytes] : newFiles) {
        checkName(name);
        // kLargestFile >> 20 turns bytes into MiB: 1,048,576 bytes print as 1.
        if (bytes.size() > kLargestFile)
            raise(err::LocalFile, QStringLiteral("File '%1' is larger than the store takes (%2 MB)")
                                      .arg(name)
                                      .arg(kLargestFile >> 20));
        // Copied into the Work, which a later background thread may still read after newFiles is
        // gone.
        files.emplace_back(name, bytes);
    }
    // The working files are written unnamed while the store takes the files,
    // and named once it has them.
    std::optional<NewLocalFiles>& local = work->local;
    if (!localFolder.isEmpty()) {
        // NewLocalFiles holds a reference to files, which lives in the heap-allocated Work.
        local.emplace(localFolder, files, true);
        local->writeAhead();
    }
    const std::vector<qint64> ids = c.write([&] {
        requireProject(c, c.row(m_id));
        // The names: free in the project, asked one by one for a few files and all
        // at once for many, and different from each other.
        QSet<QString> taken;
        if (files.size() <= kFewFiles) {
            std::vector<std::vector<QVariant>> sets;
            for (const auto& file : files)
                sets.push_back(values(m_id, file.first.toUpper()));
            // One statement per file, each binding the project and one key; a row returned means
            // the name is taken.
            c.backend->runMany("SELECT name_key FROM items WHERE parent = ? AND name_key = ? AND deleted = 0", sets,
                               [&](Rows& rows) {
                                   if (rows.step())
                                       taken.insert(rows.text(0));
                               });
        } else {
            // Only the names given, kNamesAtOnce a statement: a project added
            // a part at a time is not read whole for each part.
            for (std::size_t from = 0; from < files.size(); from += kNamesAtOnce) {
                auto q = c.query(takenNamesSql());
                q.bind(m_id);
                for (std::size_t k = from; k < from + kNamesAtOnce; ++k)
                    q.bind(k < files.size() ? files[k].first.toUpper() : QString());
                while (q.step())
                    taken.insert(q->text(0));
            }
        }
        // Also catches duplicates within the list: "a.txt" then "A.TXT" raise NameTaken on the
        // second, since its key has just been inserted.
        for (const auto& file : files) {
            const QString key = file.first.toUpper();
            if (taken.contains(key))
                raise(err::NameTaken, QStringLiteral("An item named '%1' already exists in '%2'").arg(file.first, c.specOf(m_id)));
            taken.insert(key);
        }
        const std::vector<qint64> added =
            c.backend->addFiles(m_id, files, c.userId, dateText(platform::clock().now()), comment);
        QStringList records;
        for (const auto& file : files)
            records << QStringLiteral("Added %1").arg(file.first);
        // One "Added" record per file is logged on the project, all in the same transaction.
        c.addRecords(m_id, records);
        return added;
    });
    // Named only once the transaction has committed; a failed write never names the working files.
    if (local && !later) {
        local->name();
    } else if (local) {
        LocalFiles::Work& w = *work;
        // Captures the Work by reference: it stays at one heap address while later takes ownership
        // of it below.
        w.thread = std::thread([&w] {
            try {
                w.local->name();
            } catch (...) {
                // The failure is kept for LocalFiles::wait to rethrow on the caller's thread.
                w.failure = std::current_exception();
            }
        });
    }
    std::vector<Item> items;
    for (std::size_t i = 0; i < files.size(); ++i)
        items.push_back(c.makeItem(ids[i], ItemType::File));
    // Handed over last, so later owns the running thread; without later the local unique_ptr joins
    // and frees the Work on return.
    if (later)
        later->m_work = std::move(work);
    return items;
}

Item Item::newSubproject(const QString& name, const QString& comment)
{
    Connection& c = connectionOf(m_conn);
    checkName(name);
    const qint64 id = c.write([&] {
        const ItemRow r = c.row(m_id);
        requireProject(c, r);
        requireFreeName(c, m_id, name);
        const qint64 newId = insertItem(c, m_id, name, ItemType::Project);
        // The new project gets its own first record with content 0, as project records carry no
        // bytes.
        c.addRecord(newId, QStringLiteral("Created"), comment, 0);
        c.addRecord(m_id, QStringLiteral("Added %1").arg(name), QString(), 0);
        return newId;
    });
    return c.makeItem(id, ItemType::Project);
}

std::vector<Version> Item::versions() const
{
    Connection& c = connectionOf(m_conn);
    return c.readOne([&] {
        auto q = c.query("SELECT v.number, u.name, v.date, v.action, v.comment, v.label, v.label_comment, "
                         "COALESCE(v.content, 0) FROM versions v JOIN users u ON u.id = v.\"user\" "
                         "WHERE v.item = ? ORDER BY v.number DESC");
        q.bind(m_id);
        std::vector<Version> result;
        while (q.step())
            result.push_back(c.makeVersion(q.rows(), m_id));
        return result;
    });
}

void Item::label(const QString& label, const QString& comment)
{
    Connection& c = connectionOf(m_conn);
    // Labels must have visible text and no control characters: "  " and "v1\t" are both refused
    // before any transaction.
    if (label.trimmed().isEmpty()
        || std::any_of(label.begin(), label.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; }))
        raise(err::InvalidLabel, QStringLiteral("'%1' is not a valid label").arg(label));
    c.write([&] {
        const ItemRow r = c.row(m_id);
        if (r.deleted != 0)
            raise(err::ItemDeleted, QStringLiteral("'%1' is deleted").arg(r.name));
        // A file's label record carries its latest content id, so the labeled version holds the
        // same bytes; projects carry 0.
        const qint64 content = r.type == ItemType::File ? c.latestContentId(m_id) : 0;
        // The label is a new version record, so it raises the item's latest number like any other
        // record.
        c.addRecord(m_id, QStringLiteral("Labeled '%1'").arg(label), QString(), content, label, comment);
    });
}

} // namespace versionstore
