/*
 * Keeps a tree of keys and typed values in a line-based text file. parse builds a tree of shared
 * Node objects from the text, and serialize with writeNode writes a tree back. For that reason
 * quote and LineReader::quoted, and also showsAsText and parseValue, must stay inverse pairs.
 * Snapshot wraps a parsed tree read-only. File loads the file anew on every call. Each change goes
 * through change(), which applies an edit lambda to a freshly loaded tree and writes the whole
 * tree back under a lock file only when the edit reports Changed.
 */
#include "platform/registry/RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QtDebug>

#include "platform/base/FileWrite.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <vector>

namespace registry {

// addChild is the only way children are added, and it keeps them sorted by enumeratesBefore.
// Lookups still scan every child with a case-insensitive match.
struct Node {
    QString name;
    QList<Value> values;
    std::vector<std::shared_ptr<Node>> children; // kept in enumeration order
};

namespace {

// The first line that is neither blank nor a comment must equal this exactly.
constexpr const char* kHeader = "tavro-registry 1";
constexpr int kLockTimeoutMs = 10000;

// The registry lists sub-keys by their names in upper case, compared code by code.
bool enumeratesBefore(const QString& a, const QString& b)
{
    // Both names are upper-cased first, and QString's < then compares UTF-16 code units. So "Bar"
    // sorts between "Alpha" and "beta", because "BAR" < "BETA".
    return a.toUpper() < b.toUpper();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringList splitPath(const QString& keyPath)
{
    // Empty parts are dropped, so a leading, trailing or doubled "\" is ignored, and "" names the
    // root.
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

Node* child(const Node& parent, const QString& name)
{
    for (const auto& c : parent.children)
        if (sameName(c->name, name))
            return c.get();
    return nullptr;
}

Node* addChild(Node& parent, const QString& name)
{
    auto node = std::make_shared<Node>();
    node->name = name;
    // The new child goes before the first child that enumerates after it. Callers check child()
    // first, so no name that ties ignoring case reaches this point.
    auto at = std::find_if(parent.children.begin(), parent.children.end(),
                           [&](const auto& c) { return enumeratesBefore(name, c->name); });
    return parent.children.insert(at, std::move(node))->get();
}

const Node* findNode(const Node& root, const QString& keyPath)
{
    const Node* node = &root;
    // A missing part ends the walk with nullptr; an empty path returns the root itself.
    for (const QString& part : splitPath(keyPath)) {
        node = child(*node, part);
        if (!node)
            return nullptr;
    }
    return node;
}

// Creates the missing keys of the path; tells whether any was created.
Node* ensureKey(Node& root, const QString& keyPath, bool* created)
{
    // This is the same walk as findNode, but each missing part is created in its sorted place.
    // created is only ever set to true here, so the caller must start it at false.
    Node* node = &root;
    for (const QString& part : splitPath(keyPath)) {
        Node* next = child(*node, part);
        if (!next) {
            next = addChild(*node, part);
            *created = true;
        }
        node = next;
    }
    return node;
}

// ---- text form -------------------------------------------------------------

QByteArray quote(const QString& text)
{
    // Backslash, quote, newline, CR and tab are escaped by letter, and other control characters as
    // \x plus two upper-case hex digits (U+0001 becomes \x01). A quoted name therefore stays on
    // one line.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (u < 0x20 || u == 0x7F)
                out += QStringLiteral("\\x") + QString::number(uint(u), 16).rightJustified(2, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out.toUtf8();
}

// Text-like values are shown as their text when their bytes are exactly
// UTF-8 text followed by one terminating NUL; all others as hexadecimal bytes.
bool showsAsText(const Value& v, QString* text)
{
    // Only the string types qualify, and they must end in a NUL with no other NUL inside. The body
    // must also survive a UTF-8 round trip: "ab\0" shows as "ab", while the bytes FF 00 fail the
    // round trip and are written as hex.
    if ((v.type != TypeString && v.type != TypeExpandString) || !v.data.endsWith('\0'))
        return false;
    const QByteArray body = v.data.chopped(1);
    if (body.contains('\0'))
        return false;
    *text = QString::fromUtf8(body);
    return text->toUtf8() == body;
}

void writeNode(QByteArray& out, const Node& node, int depth)
{
    // Values are written before sub-keys, two spaces per depth, and each key line is followed by
    // its subtree one level deeper. parse relies on this indentation to rebuild the nesting.
    const QByteArray indent(depth * 2, ' ');
    for (const Value& v : node.values) {
        out += indent + "value " + quote(v.name) + ' ' + QByteArray::number(v.type);
        QString text;
        if (showsAsText(v, &text)) {
            out += " text " + quote(text);
        } else {
            out += " bytes";
            // Empty data is written as the bare word "bytes", which parseValue reads back as
            // empty.
            if (!v.data.isEmpty())
                out += ' ' + v.data.toHex(' ').toUpper();
        }
        out += '\n';
    }
    for (const auto& c : node.children) {
        out += indent + "key " + quote(c->name) + '\n';
        writeNode(out, *c, depth + 1);
    }
}

// A cursor over one line of the file.
class LineReader {
public:
    explicit LineReader(const QString& line) : m_line(line) {}

    bool atEnd() const { return m_pos >= m_line.size(); }
    bool word(QString* out)
    {
        const qsizetype start = m_pos;
        while (!atEnd() && m_line[m_pos] != QLatin1Char(' '))
            ++m_pos;
        *out = m_line.mid(start, m_pos - start);
        return !out->isEmpty();
    }
    bool blank()
    {
        if (atEnd() || m_line[m_pos] != QLatin1Char(' '))
            return false;
        ++m_pos;
        return true;
    }
    // This reverses quote. It returns true only at the closing quote, and false on an unknown
    // escape, a short \x escape, or a line that ends inside the string.
    bool quoted(QString* out)
    {
        if (atEnd() || m_line[m_pos] != QLatin1Char('"'))
            return false;
        ++m_pos;
        out->clear();
        while (!atEnd()) {
            const QChar c = m_line[m_pos++];
            if (c == QLatin1Char('"'))
                return true;
            if (c != QLatin1Char('\\')) {
                out->append(c);
                continue;
            }
            if (atEnd())
                return false;
            const QChar e = m_line[m_pos++];
            switch (e.unicode()) {
            case u'\\': out->append(QLatin1Char('\\')); break;
            case u'"': out->append(QLatin1Char('"')); break;
            case u'n': out->append(QLatin1Char('\n')); break;
            case u'r': out->append(QLatin1Char('\r')); break;
            case u't': out->append(QLatin1Char('\t')); break;
            case u'x': {
                bool ok = false;
                const uint code = m_line.mid(m_pos, 2).toUInt(&ok, 16);
                // The length check catches a \x followed by only one hex digit at the end of the
                // line.
                if (!ok || m_line.mid(m_pos, 2).size() != 2)
                    return false;
                m_pos += 2;
                out->append(QChar(char16_t(code)));
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    QString rest() const { return m_line.mid(m_pos); }

private:
    QString m_line;
    qsizetype m_pos = 0;
};

// Expects, for example, ' "Size" 4 bytes 10 00 00 00' after the keyword. Any unsigned decimal is
// accepted as the type.
bool parseValue(LineReader& r, Value* v)
{
    QString typeWord, form;
    bool ok = false;
    if (!r.blank() || !r.quoted(&v->name) || !r.blank() || !r.word(&typeWord))
        return false;
    v->type = typeWord.toUInt(&ok);
    if (!ok || !r.blank() || !r.word(&form))
        return false;
    if (form == QLatin1String("text")) {
        QString text;
        // The quoted text must end the line. Its data gets back the terminating NUL that
        // showsAsText dropped.
        if (!r.blank() || !r.quoted(&text) || !r.atEnd())
            return false;
        v->data = text.toUtf8() + '\0';
        return true;
    }
    if (form != QLatin1String("bytes"))
        return false;
    if (r.atEnd()) {
        v->data.clear();
        return true;
    }
    if (!r.blank())
        return false;
    // Pairs must be separated by exactly one space: a doubled or trailing space yields an empty
    // part, which fails the two-digit check.
    const QStringList pairs = r.rest().split(QLatin1Char(' '));
    v->data.clear();
    for (const QString& p : pairs) {
        const uint b = p.toUInt(&ok, 16);
        if (!ok || p.size() != 2)
            return false;
        v->data.append(char(b));
    }
    return true;
}

// Parses the whole file; nullptr when any line is not understood.
std::shared_ptr<Node> parse(const QByteArray& bytes)
{
    auto root = std::make_shared<Node>();
    std::vector<Node*> stack{root.get()}; // stack[d] owns the lines indented by d levels
    bool headerSeen = false;
    const QString all = QString::fromUtf8(bytes);
    // A CR before each LF is removed, so files with CRLF line endings read the same.
    for (QString line : all.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == QLatin1Char(' '))
            ++spaces;
        // Blank lines and # comment lines are skipped anywhere, including before the header.
        if (spaces == line.size() || line[spaces] == QLatin1Char('#'))
            continue;
        if (!headerSeen) {
            if (line != QLatin1String(kHeader))
                return nullptr;
            headerSeen = true;
            continue;
        }
        // Indentation must be whole two-space levels, at most one level below the last open key. A
        // depth-1 line with no key opened above it fails because the stack holds only the root.
        if (spaces % 2 != 0)
            return nullptr;
        const std::size_t depth = std::size_t(spaces / 2);
        if (depth >= stack.size())
            return nullptr;
        // Dropping the deeper entries closes the keys that a shallower line leaves behind.
        stack.resize(depth + 1);
        Node& owner = *stack[depth];
        LineReader r(line.mid(spaces));
        QString keyword;
        r.word(&keyword);
        if (keyword == QLatin1String("key")) {
            QString name;
            // Empty names, names containing "\" (which splitPath would split) and names already
            // present ignoring case all mark the file as damaged.
            if (!r.blank() || !r.quoted(&name) || !r.atEnd() || name.isEmpty()
                || name.contains(QLatin1Char('\\')) || child(owner, name))
                return nullptr;
            stack.push_back(addChild(owner, name));
        } else if (keyword == QLatin1String("value")) {
            Value v;
            if (!parseValue(r, &v))
                return nullptr;
            // Value names must also be unique within a key, ignoring case.
            for (const Value& existing : owner.values)
                if (sameName(existing.name, v.name))
                    return nullptr;
            owner.values.append(v);
        } else {
            return nullptr;
        }
    }
    // The header may be missing only when the whole file is whitespace; a file of comment lines
    // alone still needs it.
    return (headerSeen || all.trimmed().isEmpty()) ? root : nullptr;
}

struct Loaded {
    std::shared_ptr<Node> root;
    bool sound = true;
    QString problem; // what is wrong with an unsound file, for the user
};

// Every failed outcome yields an empty tree. A missing file counts as sound, so change may create
// it. An unreadable or damaged file is unsound, so change refuses to overwrite it. quiet keeps
// problem() from logging.
Loaded load(const QString& path, bool quiet = false)
{
    QFile f(path);
    if (!f.exists())
        return {std::make_shared<Node>(), true, {}};
    if (!f.open(QIODevice::ReadOnly)) {
        if (!quiet)
            qWarning().noquote() << "registry: cannot read" << path << ":" << f.errorString();
        return {std::make_shared<Node>(), false, QStringLiteral("The settings file %1 cannot be read.").arg(path)};
    }
    auto root = parse(f.readAll());
    if (!root) {
        if (!quiet)
            qWarning().noquote() << "registry: the file" << path
                                 << "is damaged; it is read as empty and left unchanged";
        return {std::make_shared<Node>(), false, QStringLiteral("The settings file %1 is damaged.").arg(path)};
    }
    return {root, true, {}};
}

QByteArray serialize(const Node& root)
{
    // The header comes first, so parse accepts its own output.
    QByteArray out = QByteArray(kHeader) + '\n';
    writeNode(out, root, 0);
    return out;
}

} // namespace

// ---- Snapshot ----------------------------------------------------------------

Snapshot::Snapshot() : m_root(std::make_shared<Node>()) {}
// The tree is const through this pointer, so a snapshot never changes after it is read.
Snapshot::Snapshot(std::shared_ptr<const Node> root) : m_root(std::move(root)) {}

const Node* Snapshot::find(const QString& keyPath) const
{
    return findNode(*m_root, keyPath);
}

bool Snapshot::keyExists(const QString& keyPath) const
{
    return find(keyPath) != nullptr;
}

std::optional<QList<Value>> Snapshot::values(const QString& keyPath) const
{
    const Node* node = find(keyPath);
    if (!node)
        return std::nullopt;
    return node->values;
}

std::optional<QStringList> Snapshot::subKeys(const QString& keyPath) const
{
    const Node* node = find(keyPath);
    if (!node)
        return std::nullopt;
    QStringList names;
    for (const auto& c : node->children)
        names.append(c->name);
    return names;
}

// ---- File ------------------------------------------------------------------------

QString File::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Kolmstead/registry");
}

File::File(QString path) : m_path(std::move(path)) {}

Snapshot File::read() const
{
    // A damaged or unreadable file gives an empty snapshot and logs a warning.
    return Snapshot(load(m_path).root);
}

QString File::problem() const
{
    return load(m_path, true).problem;
}

QByteArray File::format(const Snapshot& snapshot)
{
    return serialize(*snapshot.m_root);
}

// Runs edit on the latest tree. Most writes store what is already there, so
// they are first tried without the lock and end there when nothing changes.
template <class F> bool File::change(F&& edit)
{
    // Applies the edit to the file as it is now; the tree is kept for saving.
    Loaded current;
    // Reloading here lets the second call see writes made by other processes. An unsound file
    // returns Failed without running the edit.
    const auto attempt = [&] {
        current = load(m_path);
        return current.sound ? edit(*current.root) : Edit::Failed;
    };
    // The first pass runs without the lock. If it reports Unchanged or Failed, the function
    // returns here without touching the file, the folder or m_lastError.
    Edit e = attempt();
    if (e != Edit::Changed)
        return e == Edit::Unchanged;

    const QString folder = QFileInfo(m_path).absolutePath();
    QString error;
    // The lock file sits beside the registry file, so its folder must exist before tryLock.
    if (!platform::makePrivateFolder(folder, &error)) {
        m_lastError = error;
        qWarning().noquote() << "registry:" << error;
        return false;
    }
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // errno is cleared so that a failure which sets no errno is reported as a lock held elsewhere,
    // with no system message.
    errno = 0;
    if (!lock.tryLock(kLockTimeoutMs)) {
        // Held by another process, or the lock file itself could not be made (a full disk).
        const int why = errno;
        m_lastError = lock.error() == QLockFile::LockFailedError || why == 0
            ? QStringLiteral("The lock of the registry file '%1' was not granted").arg(m_path)
            : QStringLiteral("The registry file '%1' could not be written: %2").arg(m_path, qt_error_string(why));
        qWarning().noquote() << "registry:" << m_lastError;
        return false;
    }
    // Because the edit runs again on a fresh tree, an edit lambda must keep no state between
    // calls.
    e = attempt(); // another process may have written meanwhile
    if (e != Edit::Changed)
        return e == Edit::Unchanged;

    // It holds protected passwords: only the owner may read it. A failed write
    // keeps the file as it was.
    if (!platform::writeFileAtomically(m_path, serialize(*current.root), &error, {.mode = S_IRUSR | S_IWUSR})) {
        m_lastError = QStringLiteral("The registry file '%1' could not be written: %2").arg(m_path, error);
        qWarning().noquote() << "registry:" << m_lastError;
        return false;
    }
    // Only a write reaches this line, so returns for Unchanged or Failed edits leave an earlier
    // message in place.
    m_lastError.clear();
    return true;
}

bool File::createKey(const QString& keyPath)
{
    return change([&](Node& root) {
        bool created = false;
        // When every key on the path already exists, the result is Unchanged, so nothing is
        // written.
        ensureKey(root, keyPath, &created);
        return created ? Edit::Changed : Edit::Unchanged;
    });
}

bool File::setValue(const QString& keyPath, const QString& name, quint32 type, const QByteArray& data)
{
    return change([&](Node& root) {
        bool created = false;
        Node* key = ensureKey(root, keyPath, &created);
        for (Value& v : key->values) {
            if (!sameName(v.name, name))
                continue;
            // Identical type and bytes still count as Changed when the walk just created a missing
            // key, because that key has to be saved.
            if (v.type == type && v.data == data)
                return created ? Edit::Changed : Edit::Unchanged;
            v.type = type;
            v.data = data;
            return Edit::Changed;
        }
        // A new name is appended, which keeps values in creation order.
        key->values.append(Value{name, type, data});
        return Edit::Changed;
    });
}

bool File::deleteKey(const QString& keyPath)
{
    return change([&](Node& root) {
        QStringList parts = splitPath(keyPath);
        // An empty path, after splitPath drops its empty parts, is the root, and the root cannot
        // be deleted.
        if (parts.isEmpty())
            return Edit::Failed;
        const QString last = parts.takeLast();
        // The const_cast is needed because findNode works on a const tree, while root here is the
        // mutable tree that was just loaded.
        Node* parent = const_cast<Node*>(findNode(root, parts.join(QLatin1Char('\\'))));
        if (!parent)
            return Edit::Failed;
        auto it = std::find_if(parent->children.begin(), parent->children.end(),
                               [&](const auto& c) { return sameName(c->name, last); });
        // Only a key without sub-keys is removed; its values go with it.
        if (it == parent->children.end() || !(*it)->children.empty())
            return Edit::Failed;
        parent->children.erase(it);
        return Edit::Changed;
    });
}

} // namespace registry
