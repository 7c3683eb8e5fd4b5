#include "platform/versionstore/Connection.h"

#include "platform/base/Clock.h"
#include "platform/base/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace versionstore {

Error::Error(quint32 number, const QString& description)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
{
}

void raise(quint32 number, const QString& description)
{
    throw Error(number, description);
}

Connection& connectionOf(const std::shared_ptr<Connection>& c)
{
    if (!c)
        raise(err::NotOpen, QStringLiteral("The SourceSafe database is not open"));
    c->ensureOpen();
    return *c;
}

void Connection::ensureOpen() const
{
    if (!backend || !backend->isOpen())
        raise(err::NotOpen, QStringLiteral("The SourceSafe database is not open"));
}

Query Connection::query(const char* sql)
{
    return Query(*backend, sql);
}

ItemRow Connection::row(qint64 id)
{
    auto q = query("SELECT parent, name, type, deleted, latest FROM items WHERE id = ?");
    q.bind(id);
    if (!q.step())
        raise(err::NotFound, QStringLiteral("The item was not found"));
    ItemRow r;
    r.id = id;
    r.parent = q->int64(0);
    r.name = q->text(1);
    r.type = static_cast<ItemType>(q->int32(2));
    r.deleted = q->int64(3);
    r.latestVersion = q->int32(4);
    return r;
}

qint64 Connection::rootId()
{
    return 1;
}

QString Connection::specOf(qint64 id)
{
    QStringList names;
    for (ItemRow r = row(id); r.parent != 0; r = row(r.parent))
        names.prepend(r.name);
    return QStringLiteral("$/") + names.join(u'/');
}

std::pair<qint64, ItemType> Connection::liveChild(qint64 parent, const QString& name)
{
    auto q = query("SELECT id, type FROM items WHERE parent = ? AND name_key = ? AND deleted = 0");
    q.bind(parent, name.toUpper());
    if (!q.step())
        return {0, ItemType::Project};
    return {q->int64(0), static_cast<ItemType>(q->int32(1))};
}

std::pair<qint64, ItemType> Connection::resolve(const QString& spec, bool deleted)
{
    const QStringList names = splitSpec(spec);
    const auto notFound = [&] { raise(err::NotFound, QStringLiteral("'%1' was not found").arg(spec)); };
    std::pair<qint64, ItemType> found{rootId(), ItemType::Project};
    if (names.isEmpty()) {
        if (deleted)
            notFound();
        return found;
    }
    // Live names two levels a statement; every item before the last must be a project.
    const qsizetype live = deleted ? names.size() - 1 : names.size();
    for (qsizetype i = 0; i < live;) {
        if (i + 1 < live) {
            auto q = query("SELECT p.type, COALESCE(c.id, 0), COALESCE(c.type, 0) FROM items p "
                           "LEFT JOIN items c ON c.parent = p.id AND c.name_key = ?3 AND c.deleted = 0 "
                           "WHERE p.parent = ?1 AND p.name_key = ?2 AND p.deleted = 0");
            q.bind(found.first, names[i].toUpper(), names[i + 1].toUpper());
            if (!q.step() || static_cast<ItemType>(q->int32(0)) != ItemType::Project || q->int64(1) == 0)
                notFound();
            found = {q->int64(1), static_cast<ItemType>(q->int32(2))};
            i += 2;
        } else {
            found = liveChild(found.first, names[i]);
            i += 1;
        }
        if (found.first == 0 || (i < names.size() && found.second != ItemType::Project))
            notFound();
    }
    if (deleted) {
        auto q = query("SELECT id, type FROM items WHERE parent = ? AND name_key = ? AND deleted <> 0 "
                       "ORDER BY deleted DESC LIMIT 1");
        q.bind(found.first, names.back().toUpper());
        if (!q.step())
            notFound();
        found = {q->int64(0), static_cast<ItemType>(q->int32(1))};
    }
    return found;
}

bool Connection::resolvesAtOnce(const QString& spec, bool deleted)
{
    return splitSpec(spec).size() <= (deleted ? 1 : 2);
}

Item Connection::makeItem(qint64 id, ItemType type)
{
    Item item;
    item.m_conn = shared_from_this();
    item.m_id = id;
    item.m_type = type;
    return item;
}

Version Connection::makeVersion(Rows& st, qint64 itemId)
{
    // Columns: number, user name, date, action, comment, label, label comment, content.
    Version v;
    v.m_conn = shared_from_this();
    v.m_itemId = itemId;
    v.m_number = st.int32(0);
    v.m_user = st.text(1);
    v.m_date = parseDate(st.text(2));
    v.m_action = st.text(3);
    v.m_comment = st.text(4);
    v.m_label = st.text(5);
    v.m_labelComment = st.text(6);
    v.m_contentId = st.int64(7);
    return v;
}

std::pair<int, QString> Connection::nextRecord(qint64 item)
{
    // Dates never go back within one history, even when the clock does; the
    // stored text orders like the time it names.
    // (A subquery, so that both key columns find the version, however long the history.)
    auto q = query("SELECT latest, COALESCE((SELECT date FROM versions WHERE item = ?1 AND number = i.latest), '') "
                   "FROM items i WHERE i.id = ?1");
    q.bind(item);
    if (!q.step())
        raise(err::NotFound, QStringLiteral("The item was not found"));
    const QString now = dateText(platform::clock().now());
    return {q->int32(0), std::max(now, q->text(1))};
}

int Connection::addRecord(qint64 item, const QString& action, const QString& comment, qint64 contentId,
                          const QString& label, const QString& labelComment)
{
    const auto [latest, date] = nextRecord(item);
    const int number = latest + 1;
    {
        auto q = query("INSERT INTO versions (item, number, \"user\", date, action, comment, label, label_comment, content) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(item, number, userId, date, action, comment, label, labelComment,
               contentId ? QVariant(contentId) : QVariant());
        q.exec();
    }
    auto q = query("UPDATE items SET latest = ? WHERE id = ?");
    q.bind(number, item).exec();
    return number;
}

void Connection::addRecords(qint64 item, const QStringList& actions)
{
    if (actions.isEmpty())
        return;
    const auto [latest, date] = nextRecord(item);
    backend->appendRecords(item, latest, userId, date, actions);
}

qint64 Connection::storeContent(const QByteArray& bytes)
{
    auto q = query("INSERT INTO contents (bytes) VALUES (?) RETURNING id");
    // An empty QByteArray may carry no data pointer; bind it as an empty blob, not NULL.
    q.bind(bytes.isNull() ? QByteArray("", 0) : bytes).step();
    return q->int64(0);
}

QByteArray Connection::content(qint64 contentId)
{
    auto q = query("SELECT bytes FROM contents WHERE id = ?");
    q.bind(contentId);
    if (!q.step())
        raise(err::Damaged, QStringLiteral("The SourceSafe database '%1' lacks a content").arg(iniPath));
    return q->blob(0);
}

qint64 Connection::latestContentId(qint64 item)
{
    auto q = query("SELECT content FROM versions WHERE item = ? AND content IS NOT NULL "
                   "ORDER BY number DESC LIMIT 1");
    q.bind(item);
    if (!q.step())
        raise(err::NotAFile, QStringLiteral("'%1' is not a file").arg(specOf(item)));
    return q->int64(0);
}

// ---- local files ------------------------------------------------------------

namespace {

// The process's file creation mask; reading it means setting it, so it is
// read once.
mode_t currentUmask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

} // namespace

QByteArray readLocal(const QString& path)
{
    // A device or a pipe may never end: regular files only, and no more than the store takes.
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isFile())
        raise(err::LocalFile, QStringLiteral("Local file '%1' is not a regular file").arg(path));
    const auto tooLarge = [&] {
        raise(err::LocalFile, QStringLiteral("Local file '%1' is larger than the store takes (%2 MB)")
                                  .arg(path)
                                  .arg(kLargestFile >> 20));
    };
    if (fi.size() > kLargestFile)
        tooLarge();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        raise(err::LocalFile, QStringLiteral("Local file '%1' could not be read").arg(path));
    QByteArray bytes = f.read(kLargestFile + 1); // it may have grown meanwhile
    if (bytes.size() > kLargestFile)
        tooLarge();
    return bytes;
}

void writeLocal(const QString& path, const QByteArray& bytes, bool readOnly)
{
    const auto failed = [&] { raise(err::LocalFile, QStringLiteral("Local file '%1' could not be written").arg(path)); };
    const QFileInfo fi(path);
    if (path.isEmpty() || fi.isDir() || !fi.absoluteDir().exists())
        failed();
    // A new file beside the old one, renamed over it: readers never see half a
    // file, a read-only file is replaced like any other, and the umask applies.
    // No sync: working copies can be fetched again, the store holds the bytes.
    const QByteArray target = QFile::encodeName(fi.absoluteFilePath());
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = QFile::encodeName(fi.absolutePath()) + "/.tavro-"
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        failed();
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::chmod(temp.constData(), readOnly ? 0444 & ~currentUmask() : 0666 & ~currentUmask()) == 0
            && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        failed();
    }
}

// A new file is written as an unnamed one in the folder and named once it is
// whole: no reader sees half of it, a crash leaves nothing behind, and nothing
// is renamed or has its mode set afterwards (the umask applies at creation).
// A name already taken, or a system without unnamed files, goes through
// writeLocal.
NewLocalFiles::NewLocalFiles(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& files,
                             bool readOnly)
    : m_dir(folder), m_files(files), m_mode(readOnly ? 0444 : 0666), m_readOnly(readOnly)
{
    if (!m_files.empty() && !folder.isEmpty() && QFileInfo(folder).isDir())
        m_dirFd = ::open(QFile::encodeName(m_dir.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_unnamed = m_dirFd >= 0;
    m_ready.assign(m_files.size(), -1);
}

NewLocalFiles::~NewLocalFiles()
{
    stopAhead();
    // Unnamed files not named go with their descriptors.
    for (const int fd : m_ready)
        if (fd >= 0)
            ::close(fd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

int NewLocalFiles::unnamedFile(const QByteArray& bytes) const
{
    const int fd = ::openat(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, m_mode);
    if (fd < 0)
        return -1;
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -2;
        }
        written += n;
    }
    return fd;
}

void NewLocalFiles::writeAhead()
{
    if (!m_unnamed || m_thread.joinable())
        return;
    // Each file held open until it is named: a quarter of the process's
    // descriptors at most, so that the store's own files still open.
    rlimit limit{};
    const std::size_t most = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        ? std::size_t(limit.rlim_cur / 4)
        : std::size_t(1024);
    const std::size_t count = std::min({m_files.size(), most, std::size_t(1024)});
    m_thread = std::thread([this, count] {
        for (std::size_t i = 0; i < count && !m_stop.load(std::memory_order_relaxed); ++i) {
            const int fd = unnamedFile(m_files[i].second);
            // A failure is met again, in its turn, when the files are named.
            if (fd < 0)
                return;
            m_ready[i] = fd;
            m_readyCount = i + 1;
        }
    });
}

void NewLocalFiles::stopAhead() noexcept
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    m_thread.join();
}

bool NewLocalFiles::linkUnnamed(int fd, const QByteArray& target)
{
    // The descriptor itself where the system lets a process name its own
    // unnamed files (no path through /proc to resolve for each), else its
    // /proc link; a name taken fails both alike.
    if (m_linkEmptyPath) {
        if (::linkat(fd, "", m_dirFd, target.constData(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno == EEXIST)
            return false;
        m_linkEmptyPath = false;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), m_dirFd, target.constData(), AT_SYMLINK_FOLLOW) == 0;
}

void NewLocalFiles::name()
{
    if (m_thread.joinable())
        m_thread.join();
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const auto& [name, bytes] = m_files[i];
        bool done = false;
        int fd = -1;
        if (i < m_readyCount) {
            std::swap(fd, m_ready[i]);
        } else if (m_unnamed) {
            fd = unnamedFile(bytes);
            if (fd == -1)
                m_unnamed = false;
        }
        if (fd >= 0) {
            if (!name.contains(u'/') && linkUnnamed(fd, QFile::encodeName(name)))
                done = true;
            else if (errno != EEXIST)
                m_unnamed = false; // no /proc, or no links in this folder
            ::close(fd);
        }
        // Neither are the files written ahead of one not named this way.
        if (!m_unnamed) {
            for (std::size_t k = i + 1; k < m_readyCount; ++k)
                if (m_ready[k] >= 0) {
                    ::close(m_ready[k]);
                    m_ready[k] = -1;
                }
            m_readyCount = 0;
        }
        if (!done)
            writeLocal(m_dir.filePath(name), bytes, m_readOnly);
    }
}

QString dateText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QDateTime parseDate(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace versionstore
