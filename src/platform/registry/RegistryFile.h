#pragma once

// The per-user registry: one tree of keys below HKEY_CURRENT_USER, kept in a
// readable text file. Key paths are written with "\" between the names
// ("Software\Kolmstead\3"); the empty path is the root itself.
//
// Keys and value names are matched ignoring case and keep the spelling they
// were created with. Values keep their type number and their raw bytes, in
// creation order; sub-keys are listed in name order ignoring case.
//
// Every read parses the file as it is at that moment. Every change takes the
// file's lock, reads the latest file, and replaces it atomically (mode 0600)
// only when something changed, so two processes writing at once lose nothing.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace registry {

// Value type numbers as the registry layer knows them.
enum : quint32 {
    TypeNone = 0,
    TypeString = 1,
    TypeExpandString = 2,
    TypeBinary = 3,
    TypeDWord = 4,
    TypeMultiString = 7,
    TypeQWord = 11,
};

struct Value {
    QString name; // "" for the key's unnamed default value
    quint32 type = TypeNone;
    QByteArray data;

    bool operator==(const Value&) const = default;
};

struct Node;

// One reading of the file: an unchanging tree, so a reader that walks several
// keys sees them all at one point in time.
class Snapshot {
public:
    Snapshot();

    bool keyExists(const QString& keyPath) const;
    // The key's values in creation order; nullopt when the key is missing.
    std::optional<QList<Value>> values(const QString& keyPath) const;
    // The names of the keys directly below, in enumeration order; nullopt when the key is missing.
    std::optional<QStringList> subKeys(const QString& keyPath) const;

private:
    friend class File;
    explicit Snapshot(std::shared_ptr<const Node> root);
    const Node* find(const QString& keyPath) const;
    std::shared_ptr<const Node> m_root;
};

class File {
public:
    // The file $XDG_CONFIG_HOME/Kolmstead/registry (~/.config when unset).
    static QString defaultPath();

    explicit File(QString path = defaultPath());
    const QString& path() const { return m_path; }

    // A missing file reads as an empty registry; a damaged one reads as empty
    // too (with a warning) and refuses every change, so it is never overwritten.
    Snapshot read() const;
    // "" while the file can be read (or does not exist yet); else a sentence
    // naming the file and saying what is wrong with it.
    QString problem() const;

    bool keyExists(const QString& keyPath) const { return read().keyExists(keyPath); }
    std::optional<QList<Value>> values(const QString& keyPath) const { return read().values(keyPath); }
    std::optional<QStringList> subKeys(const QString& keyPath) const { return read().subKeys(keyPath); }

    // Each change returns whether it took effect. A change that would alter
    // nothing succeeds without touching the file.
    bool createKey(const QString& keyPath);
    // Creates the key and any missing parents; a value of the name in any
    // letter case is replaced in its place and keeps its spelling.
    bool setValue(const QString& keyPath, const QString& name, quint32 type, const QByteArray& data);
    // Fails for the root, a missing key and a key that still has sub-keys.
    bool deleteKey(const QString& keyPath);
    // Why the last change that failed to write the file failed; empty after one that wrote.
    QString lastError() const { return m_lastError; }

    // The text form of a tree, as the file holds it (for tests and tools).
    static QByteArray format(const Snapshot& snapshot);

private:
    enum class Edit { Changed, Unchanged, Failed };
    template <class F> bool change(F&& edit);

    QString m_path;
    QString m_lastError;
};

} // namespace registry
